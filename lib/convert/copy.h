// The copy loop behind _tkv_copy, _add_bom and _delete_bom: the input chain
// goes to the writer unchanged, in whole units of the type, through the
// context's output area.
#ifndef TKV_COPY_LOOP_H
#define TKV_COPY_LOOP_H

#include <algorithm>
#include <new>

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

// The copy as an object, like the conversion loop (convert/loop.h): run to
// its end at once over the chain or a stream's window, or, for a coder,
// stopped where the pushed input or the room runs out and taken up again.
// Its parts, in order: the bytes `put` before it starts (a mark), an
// optional prefix dropped when the input starts with it, the units.
struct CopyRun final : PushRun {
    TkvInfo *ctx;
    ChainCursor cur;
    unsigned char *base;
    size_t filled = 0;
    size_t drain = 0;             // pushed: first filled byte not handed over
    unsigned char skip_bytes[4] = {};
    int skip_length = 0;          // 0: no prefix to drop (or it is settled)
    int unit = 1;
    size_t limit = kCopyByteLimit;
    bool done = false;
    int result = SUCCESS;

    CopyRun(TkvInfo *c, unsigned char *area) : ctx(c), base(area) {
        record_reset(c);
        chain_begin(c, cur);
    }

    void put(const unsigned char *src, size_t n) {
        std::memcpy(base + filled, src, n);
        filled += n;
    }
    // Drops the `n` bytes at `s` (n <= 4) when the input starts with them.
    void skip_prefix(const unsigned char *s, int n) {
        std::memcpy(skip_bytes, s, static_cast<size_t>(n));
        skip_length = n;
    }
    void units(int u, size_t lim) {
        unit = u;
        limit = lim;
    }

    size_t pending() const override { return filled - drain; }
    size_t unread() const override { return static_cast<size_t>(cur.end - cur.p); }
    bool input_ended() const override { return !chain_has_next(ctx, cur); }
    void park() override { push_park(ctx, cur); }

    // Pushed: the filled bytes into the caller's room; whether all went.
    bool hand_over() {
        const size_t k = std::min(filled - drain, room - written);
        if (k) std::memcpy(dst + written, base + drain, k);
        written += k;
        drain += k;
        if (drain != filled) return false;
        filled = drain = 0;
        return true;
    }

    bool pump(int *res) override {
        if (done) {
            *res = result;
            return true;
        }
        if (skip_length) {
            if (cur.end - cur.p < skip_length) chain_refill(ctx, cur, skip_length);
            if (cur.end - cur.p < skip_length && chain_has_next(ctx, cur)) {
                hand_over();
                return false; // pushed: not enough input to tell yet
            }
            if (cur.end - cur.p >= skip_length &&
                std::memcmp(cur.p, skip_bytes, static_cast<size_t>(skip_length)) == 0)
                cur.p += skip_length;
            skip_length = 0;
        }
        const TkvWriter writer = ctx->writer;
        void *const ud = ctx->user_data;
        for (;;) {
            if (cur.end - cur.p < unit) chain_refill(ctx, cur, unit);
            const size_t avail_units = cur.p ? static_cast<size_t>(cur.end - cur.p) / unit : 0;
            if (avail_units == 0 && chain_has_next(ctx, cur)) {
                hand_over();
                return false; // pushed: the next piece is needed
            }
            if (filled > limit) {
                if (avail_units == 0) break; // the final call hands it over
                if (push) {
                    if (!hand_over()) return false;
                } else {
                    if (writer) {
                        const int r = writer(reinterpret_cast<const char *>(base), filled, ud);
                        if (r != 0) return finish(r, res);
                    }
                    filled = 0;
                }
            }
            if (avail_units == 0) break;
            // Units that may be copied before the next flush test fires.
            const size_t room_units = (limit - filled) / unit + 1;
            const size_t n = (avail_units < room_units ? avail_units : room_units) * unit;
            put(cur.p, n);
            cur.p += n;
        }
        // Everything complete goes out, then an incomplete last unit is
        // reported.
        const int cut = cur.p != cur.end ? EUEXPEOD : SUCCESS;
        if (push) {
            if (!hand_over()) return false;
            return finish(cut, res);
        }
        if (writer && filled) {
            const int r = writer(reinterpret_cast<const char *>(base), filled, ud);
            filled = 0;
            if (r != 0) return finish(r, res);
        }
        return finish(cut, res);
    }

    bool finish(int r, int *res) {
        done = true;
        result = r;
        ctx->status = r;
        *res = r;
        return true;
    }
};

// Runs a copy set up by `setup(run)`, or hands it to the coder whose call
// is running.
template <class Setup>
int run_copy(TkvInfo *ctx, Setup setup) {
    if (PushRun **slot = push_capture(ctx)) {
        auto *run = new (std::nothrow) CopyRun(ctx, push_area(ctx));
        if (!run) return EALLOC;
        run->push = true;
        setup(*run);
        *slot = run;
        return SUCCESS;
    }
    CopyRun run(ctx, ctx->block.data);
    setup(run);
    int r = SUCCESS;
    run.pump(&r);
    return r;
}

} // namespace tkv

#endif // TKV_COPY_LOOP_H
