// ISO-2022-JP to UTF-16LE (unit 5) or UTF-32LE (unit 9).
#include "codec/jis.h"
#include "codec/unicode_writers.h"

using namespace tkv;

extern "C" int _jisto_unile(TkvInfo *ctx, int bom, int unit) {
    switch (unit) {
    case 5: return run_conversion<JisReader, Utf16Writer<false>>(ctx, bom);
    case 9: return run_conversion<JisReader, Utf32Writer<false>>(ctx, bom);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
