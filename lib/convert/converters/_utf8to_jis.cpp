// UTF-8 to ISO-2022-JP.
#include "codec/jis.h"
#include "codec/utf8.h"

using namespace tkv;

extern "C" int _utf8to_jis(TkvInfo *ctx) {
    // No mark is asked for; finish adds ESC ( B if the output is not in ASCII at the end.
    return run_conversion<Utf8Reader, JisWriter>(ctx, 0);
}
