// ISO-2022-JP to UTF-16BE (unit 5) or UTF-32BE (unit 9).
#include "codec/jis.h"
#include "codec/unicode_writers.h"

using namespace tkv;

extern "C" int _jisto_unibe(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_conversion<JisReader, Utf16Writer<true>>(ctx, bom);
    case 9: return run_conversion<JisReader, Utf32Writer<true>>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
