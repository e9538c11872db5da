// Shift_JIS to UTF-16BE (unit 5) or UTF-32BE (unit 9).
#include "codec/sjis.h"
#include "codec/unicode_writers.h"

using namespace tkv;

extern "C" int _sjisto_unibe(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_sjis_source<4, Utf16Writer<true>>(ctx, bom);
    case 9: return run_sjis_source<4, Utf32Writer<true>>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
