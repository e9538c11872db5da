// Shift_JIS to ISO-2022-JP.
#include "codec/jis.h"
#include "codec/sjis.h"

using namespace tkv;

extern "C" int _sjisto_jis(TkvInfo *ctx) {
    // A plain ISO-2022-JP target gets the ISO-2022-JP-3 tables when srg_exists is set.
    return run_sjis_source<2, JisWriter>(ctx, 0);
}
