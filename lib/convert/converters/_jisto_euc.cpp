// ISO-2022-JP to EUC-JP.
#include "codec/euc.h"
#include "codec/jis.h"

using namespace tkv;

extern "C" int _jisto_euc(TkvInfo *ctx) {
    // When the call belongs to a coder, the loop is handed over to it instead of run here.
    return run_conversion<JisReader, EucWriter>(ctx, 0);
}
