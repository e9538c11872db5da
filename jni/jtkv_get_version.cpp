// Tkv.getVersion(): the library version.
#include "jtkv.h"

extern "C" JNIEXPORT jfloat JNICALL Java_pelkin_tkv_Tkv_getVersion(JNIEnv *, jclass) {
    return tkv_get_version();
}
