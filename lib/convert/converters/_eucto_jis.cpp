// EUC-JP to ISO-2022-JP.
#include "codec/euc.h"
#include "codec/jis.h"

using namespace tkv;

extern "C" int _eucto_jis(TkvInfo *ctx) {
    // Passes 0, so no byte-order mark; finish writes ESC ( B when output ends outside ASCII.
    return run_euc_source<JisWriter>(ctx, 0);
}
