// ISO-2022-JP to UTF-8.
#include "codec/jis.h"
#include "codec/unicode_writers.h"

using namespace tkv;

extern "C" int _jisto_utf8(TkvInfo *ctx, int bom) {
    // When bom is 1, the writer's start writes the mark once before any character.
    return run_conversion<JisReader, Utf8Writer>(ctx, bom);
}
