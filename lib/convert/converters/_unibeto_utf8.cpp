// UTF-16BE (unit 5) or UTF-32BE (unit 6) to UTF-8.
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _unibeto_utf8(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_conversion<Utf16Reader<true>, Utf8Writer>(ctx, bom);
    case 6: return run_conversion<Utf32Reader<true>, Utf8Writer>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
