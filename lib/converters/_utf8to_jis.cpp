// UTF-8 to ISO-2022-JP.
#include "codec_jis.h"
#include "codec_utf8.h"

using namespace tkv;

// Pairs the UTF-8 reader with the ISO-2022-JP writer and returns run_conversion's result
// unchanged.
extern "C" int _utf8to_jis(TkvInfo *ctx) {
    return run_conversion<Utf8Reader, JisWriter>(ctx, 0);
}
