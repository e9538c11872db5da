// Copying the input without a byte-order mark (judging has taken the
// input's mark off the chain already).
#include "copy_loop.h"

using namespace tkv;

extern "C" int _delete_bom(TkvInfo *ctx, int type) {
    CopyRun run(ctx);
    const int r = run.copy(type_unit(type), kCopyUnitLimit);
    ctx->status = r;
    return r;
}
