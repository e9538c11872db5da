// EUC-JP to EUC-JP: characters are decoded and encoded again, so a
// conversion between two variants maps each one through both tables.
#include "codec/euc.h"

using namespace tkv;

extern "C" int _eucto_euc(TkvInfo *ctx) {
    return run_euc_source<EucWriter>(ctx, 0);
}
