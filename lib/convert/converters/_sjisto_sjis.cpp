// Shift_JIS to Shift_JIS: double-byte codes are copied; line endings and,
// when asked, half-width katakana change.
#include "codec/sjis.h"

using namespace tkv;

extern "C" int _sjisto_sjis(TkvInfo *ctx) {
    return run_sjis_source<2, SjisWriter>(ctx, 0);
}
