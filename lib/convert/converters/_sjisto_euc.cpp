// Shift_JIS to EUC-JP.
#include "codec/euc.h"
#include "codec/sjis.h"

using namespace tkv;

extern "C" int _sjisto_euc(TkvInfo *ctx) {
    // The EUC-JP writer uses whichever 16-bit or 32-bit table install_target_tables put in ctx.
    return run_sjis_source<2, EucWriter>(ctx, 0);
}
