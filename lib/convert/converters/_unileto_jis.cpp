// UTF-16LE (unit 5) or UTF-32LE (unit 6) to ISO-2022-JP.
#include "codec/jis.h"
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _unileto_jis(TkvInfo *ctx, int unit) {
    switch (unit) {
    case 5: return run_conversion<Utf16Reader<false>, JisWriter>(ctx, 0);
    case 6: return run_conversion<Utf32Reader<false>, JisWriter>(ctx, 0);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
