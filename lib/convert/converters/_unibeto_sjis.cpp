// UTF-16BE (unit 5) or UTF-32BE (unit 6) to Shift_JIS.
#include "codec/sjis.h"
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _unibeto_sjis(TkvInfo *ctx, int unit) {
    switch (unit) {
    case 5: return run_conversion<Utf16Reader<true>, SjisWriter>(ctx, 0);
    case 6: return run_conversion<Utf32Reader<true>, SjisWriter>(ctx, 0);
    default: break;
    }
    ctx->status = SUCCESS; // no such unit combination: nothing is written
    return SUCCESS;
}
