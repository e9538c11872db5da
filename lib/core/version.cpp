/*
 * Reports the library's version as a float, always 3.0.
 */
#include "tkv.h"

extern "C" TKV_API float tkv_get_version(void) { return 3.0f; }
