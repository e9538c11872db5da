// UTF-16LE/UTF-32LE to UTF-16BE/UTF-32BE; unit: 1 or 2 for 16- or 32-bit input, plus 4 or 8 for 16- or 32-bit output.
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _unileto_unibe(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_conversion<Utf16Reader<false>, Utf16Writer<true>>(ctx, bom);
    case 6: return run_conversion<Utf32Reader<false>, Utf16Writer<true>>(ctx, bom);
    case 9: return run_conversion<Utf16Reader<false>, Utf32Writer<true>>(ctx, bom);
    case 10: return run_conversion<Utf32Reader<false>, Utf32Writer<true>>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
