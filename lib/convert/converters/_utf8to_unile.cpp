// UTF-8 to UTF-16LE (unit 5) or UTF-32LE (unit 9).
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _utf8to_unile(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_conversion<Utf8Reader, Utf16Writer<false>>(ctx, bom);
    case 9: return run_conversion<Utf8Reader, Utf32Writer<false>>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
