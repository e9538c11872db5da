// Copying the input with a byte-order mark put in front of it.
#include "copy_loop.h"

using namespace tkv;

extern "C" int _add_bom(TkvInfo *ctx, int type) {
    CopyRun run(ctx);
    const Mark m = type_mark(type);
    run.put(m.bytes, static_cast<size_t>(m.length));
    // An input that carries the same mark itself keeps only one.
    if (m.length && run.starts_with(m.bytes, m.length)) run.skip(m.length);
    const int r = run.copy(type_unit(type), kCopyUnitLimit);
    ctx->status = r;
    return r;
}
