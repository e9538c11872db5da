// The copy loop behind _tkv_copy, _add_bom and _delete_bom: the input chain
// goes to the writer unchanged, in whole units of the type, through the
// context's output area.
#ifndef TKV_COPY_LOOP_H
#define TKV_COPY_LOOP_H

#include "core/code_types.h"
#include "core/internal.h"

namespace tkv {

// The byte-order mark of a mark-carrying type; length 0 for other types.
struct Mark {
    unsigned char bytes[4];
    int length;
};
inline Mark type_mark(int type) {
    const CodeTypeInfo &t = code_type(type);
    return {{t.mark[0], t.mark[1], t.mark[2], t.mark[3]}, t.mark_length};
}

// Flush limits: the plain byte copy and every other copy.
constexpr int kCopyByteLimit = 8159;
constexpr int kCopyUnitLimit = 8187;

struct CopyRun {
    TkvInfo *ctx;
    ChainCursor cur;
    unsigned char *base;
    size_t pending = 0;

    explicit CopyRun(TkvInfo *c) : ctx(c), base(c->block.data) {
        record_reset(c);
        chain_begin(c, cur);
    }

    void put(const unsigned char *src, size_t n) {
        std::memcpy(base + pending, src, n);
        pending += n;
    }

    // Whether the input starts with the `n` bytes at `s` (n <= 4); the
    // bytes are brought into one block first.
    bool starts_with(const unsigned char *s, int n) {
        if (cur.end - cur.p < n) chain_refill(ctx, cur, n);
        return cur.end - cur.p >= n && std::memcmp(cur.p, s, static_cast<size_t>(n)) == 0;
    }
    void skip(int n) { cur.p += n; }

    // Copies the rest of the input in units of `unit` bytes.  Before each
    // unit, more than `limit` pending bytes go to the writer.
    int copy(int unit, size_t limit) {
        const TkvWriter writer = ctx->writer;
        void *const ud = ctx->user_data;
        for (;;) {
            if (cur.end - cur.p < unit) chain_refill(ctx, cur, unit);
            const size_t avail_units = cur.p ? static_cast<size_t>(cur.end - cur.p) / unit : 0;
            if (pending > limit) {
                if (avail_units == 0) break; // the final call hands it over
                if (writer) {
                    const int r = writer(reinterpret_cast<const char *>(base), pending, ud);
                    if (r != 0) return r;
                }
                pending = 0;
            }
            if (avail_units == 0) break;
            // Units that may be copied before the next flush test fires.
            const size_t room = (limit - pending) / unit + 1;
            const size_t n = (avail_units < room ? avail_units : room) * unit;
            put(cur.p, n);
            cur.p += n;
        }
        // An incomplete last unit costs only itself: the whole units before
        // it are handed over, then the input is reported cut.
        const int result = cur.p != cur.end ? EUEXPEOD : SUCCESS;
        if (writer && pending) {
            const int r = writer(reinterpret_cast<const char *>(base), pending, ud);
            if (r != 0) return r;
        }
        return result;
    }
};

} // namespace tkv

#endif // TKV_COPY_LOOP_H
