// ISO-2022-JP to Shift_JIS.
#include "codec/jis.h"
#include "codec/sjis.h"

using namespace tkv;

extern "C" int _jisto_sjis(TkvInfo *ctx) {
    // The Shift_JIS writer writes U+FF61..U+FF9F as single bytes A1..DF, with no table lookup.
    return run_conversion<JisReader, SjisWriter>(ctx, 0);
}
