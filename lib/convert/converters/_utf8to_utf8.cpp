// UTF-8 to UTF-8, for line endings, composition and widening.
#include "codec/utf16_utf32.h"

using namespace tkv;

extern "C" int _utf8to_utf8(TkvInfo *ctx, int bom) {
    return run_conversion<Utf8Reader, Utf8Writer>(ctx, bom);
}
