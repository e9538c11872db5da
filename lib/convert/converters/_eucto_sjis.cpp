// EUC-JP to Shift_JIS.
#include "codec/euc.h"
#include "codec/sjis.h"

using namespace tkv;

extern "C" int _eucto_sjis(TkvInfo *ctx) {
    // Passes 0, so the writer's start writes no byte-order mark before the Shift_JIS output.
    return run_euc_source<SjisWriter>(ctx, 0);
}
