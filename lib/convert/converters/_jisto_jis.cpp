// ISO-2022-JP to ISO-2022-JP: every character goes through the writer again.
#include "codec/jis.h"

using namespace tkv;

extern "C" int _jisto_jis(TkvInfo *ctx) {
    return run_conversion<JisReader, JisWriter>(ctx, 0);
}
