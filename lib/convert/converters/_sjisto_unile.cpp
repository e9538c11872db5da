// Shift_JIS to UTF-16LE (unit 5) or UTF-32LE (unit 9).
#include "codec/sjis.h"
#include "codec/unicode_writers.h"

using namespace tkv;

extern "C" int _sjisto_unile(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_sjis_source<4, Utf16Writer<false>>(ctx, bom);
    case 9: return run_sjis_source<4, Utf32Writer<false>>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
