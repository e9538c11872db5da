// EUC-JP to UTF-8.
#include "codec/euc.h"
#include "codec/unicode_writers.h"

using namespace tkv;

extern "C" int _eucto_utf8(TkvInfo *ctx, int bom) {
    // bom is 1 when the target type chosen by plan_conversion carries a byte-order mark.
    return run_euc_source<Utf8Writer>(ctx, bom);
}
