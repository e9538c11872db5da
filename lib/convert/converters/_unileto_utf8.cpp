// UTF-16LE (unit 5) or UTF-32LE (unit 6) to UTF-8.
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _unileto_utf8(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_conversion<Utf16Reader<false>, Utf8Writer>(ctx, bom);
    case 6: return run_conversion<Utf32Reader<false>, Utf8Writer>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
