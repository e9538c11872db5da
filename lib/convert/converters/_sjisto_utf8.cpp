// Shift_JIS to UTF-8.
#include "codec/sjis.h"
#include "codec/unicode_writers.h"

using namespace tkv;

extern "C" int _sjisto_utf8(TkvInfo *ctx, int bom) {
    // bom comes from plan_conversion and is 1 only for a mark-carrying UTF-8 target.
    return run_sjis_source<4, Utf8Writer>(ctx, bom);
}
