// UTF-8 to UTF-16BE (unit 5) or UTF-32BE (unit 9).
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _utf8to_unibe(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_conversion<Utf8Reader, Utf16Writer<true>>(ctx, bom);
    case 9: return run_conversion<Utf8Reader, Utf32Writer<true>>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
