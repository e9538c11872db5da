// UTF-8 to Shift_JIS.
#include "codec/sjis.h"
#include "codec/utf8.h"

using namespace tkv;

extern "C" int _utf8to_sjis(TkvInfo *ctx) {
    // A character the target cannot hold gets a substitute and is recorded at its input position.
    return run_conversion<Utf8Reader, SjisWriter>(ctx, 0);
}
