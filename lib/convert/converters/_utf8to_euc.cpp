// UTF-8 to EUC-JP.
#include "codec/euc.h"
#include "codec/utf8.h"

using namespace tkv;

extern "C" int _utf8to_euc(TkvInfo *ctx) {
    // Returns SUCCESS, EUEXPEOD for a cut-off last character, ECHAR under strict, or the
    // callback's nonzero result.
    return run_conversion<Utf8Reader, EucWriter>(ctx, 0);
}
