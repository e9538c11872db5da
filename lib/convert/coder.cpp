// The coder: a conversion that the caller pushes input into and that writes
// into the caller's buffers.  It runs the very converter (or copy) that the
// driver chooses for the whole input; the converter's loop is an object
// (convert/loop.h) that stops where the pushed input or the room runs out.
//
// Until the input type is known the coder holds the input: all of it when
// it is to be judged (in memory up to the spill budget, then in an unlinked
// temporary file, as the reader path keeps unseekable input), or the first
// bytes when the type is given, for the byte-order-mark check: until they
// can no longer begin a mark, four at most.  It is
// then judged exactly as the driver judges it (with the held bytes as the
// input), and the held bytes are converted first, from where the text
// begins, followed by what is pushed afterwards.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/code_types.h"
#include "core/input.h"
#include "core/internal.h"

namespace {

using tkv::InputState;

// Bytes of input the walk's block takes at once.
constexpr size_t kPushBlock = 32 * 1024;

// The buffers of a closed coder, kept with its context for the next one:
// opening a coder then allocates nothing large, which is most of what a
// short conversion would cost.
struct SpareBuffers {
    unsigned char *block = nullptr; // the walk's block (kPushBlock)
    unsigned char *out = nullptr;   // the output area
    unsigned char *stage = nullptr; // held input on its way (kPushBlock), when there was any
};

// The options a coder takes when it is opened.
struct Options {
    uint32_t ltype;
    unsigned char hankana_to, utfmac_to, suppress;
    int errors;
    size_t spill_budget;
};

} // namespace

struct TkvCoder {
    enum class Phase { Hold, Run, Done };

    TkvInfo *ctx = nullptr;
    int in_type = 0;
    int out_type = 0;
    bool force = false;
    Options opts{};
    Phase phase = Phase::Hold;

    // Holding: the held bytes are the spill of `held` (read back through
    // its callback while judging, and again to be converted).
    InputState held;
    uint64_t held_len = 0;
    unsigned char head[4] = {}; // the first bytes, when a type is given
    bool hold_all = false;     // hold until the end (or the hold limit)
    uint64_t hold_limit = 0;
    bool early = false;        // judged at the hold limit

    // Running: the converter's run and its pushed input.
    InputState in;
    tkv::PushRun *run = nullptr;
    unsigned char *stage = nullptr; // held bytes on their way to the run
    bool feeding_held = false;
    bool input_complete = false;    // the decision was made at the end of the input

    int type = -1;
    int ltype = 0;
    int result = SUCCESS;

    bool judge_only() const { return out_type == TYPE_EMPTY; }
};

namespace {

ptrdiff_t read_held(unsigned char *dst, size_t length, void *data) {
    auto *c = static_cast<TkvCoder *>(data);
    if (!c->hold_all) {
        // The first bytes of a given type: only in `head`.
        uint64_t &at = c->held.spill.read_pos;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, c->held_len - std::min(at, c->held_len)));
        std::memcpy(dst, c->head + at, n);
        at += n;
        return static_cast<ptrdiff_t>(n);
    }
    int err = 0;
    const int n = c->held.spill.get(dst, length, &err);
    if (n < 0) c->ctx->saved_errno = err;
    return n;
}

// Whether the n (< 4) bytes at h may still be the start of a byte-order
// mark that the check would take (EF BB BF, FE FF, FF FE, FF FE 00 00,
// 00 00 FE FF): the check reads the first two bytes, and the third and
// fourth only after EF BB, FF FE and 00 00.
bool may_begin_mark(const unsigned char *h, uint64_t n) {
    if (n == 0) return true;
    const unsigned b0 = h[0];
    if (n == 1) return b0 == 0x00 || b0 == 0xEF || b0 == 0xFE || b0 == 0xFF;
    const unsigned b1 = h[1];
    const bool three = (b0 == 0xEF && b1 == 0xBB) || (b0 == 0xFF && b1 == 0xFE) || (b0 == 0x00 && b1 == 0x00);
    if (n == 2) return three; // FE FF is a whole mark
    return b0 != 0xEF && three; // n == 3: only the four-byte checks read on
}

void apply_options(TkvInfo *ctx, const Options &o) {
    ctx->mode = (ctx->mode & ~(LTYPE_MASK | MODE_SOURCE_MASK)) | o.ltype;
    ctx->hankana_to = o.hankana_to;
    ctx->utfmac_to = o.utfmac_to;
    ctx->suppress = o.suppress;
    ctx->errors = o.errors;
    ctx->spill_budget = o.spill_budget;
}

void end_with(TkvCoder *c, int r) {
    c->result = r;
    c->phase = TkvCoder::Phase::Done;
    c->ctx->status = r;
}

// Judges the held bytes as the driver would judge the whole input, and
// sets up the conversion.  `complete`: the held bytes are all the input.
void decide(TkvCoder *c, bool complete) {
    TkvInfo *ctx = c->ctx;
    apply_options(ctx, c->opts);
    InputState &h = c->held;
    h.kind = InputState::Kind::Callback;
    h.read_fn = read_held;
    h.read_data = c;
    h.record = false; // the spill itself is read again
    h.taken = 0;
    h.source_ended = false;
    h.replaying = false;
    h.failed = 0;
    h.text_start = 0;
    h.spill.read_pos = 0;
    h.spill.reading = false;
    ctx->input = &h;
    int t;
    if (c->judge_only()) {
        int lt = 0;
        t = _tkv_judges(ctx, nullptr, &lt, c->in_type, 0, 0);
        c->ltype = t >= 0 ? lt : 0;
    } else {
        t = _tkv_judges(ctx, nullptr, nullptr, c->in_type, c->force ? 1 : 0, 1);
    }
    if (h.failed && t >= 0) t = h.failed == EALLOC ? EALLOC : EREAD;
    ctx->input = nullptr;
    ctx->mode &= ~MODE_SOURCE_MASK;
    if (ctx->blocks) ll_clear(ctx->blocks);
    c->early = !complete && c->hold_all;

    // A given type that turned out to carry a UTF-16/32 mark: the flags of
    // the whole text choose composition and the ISO-2022-JP tables, so the
    // whole text is held first when they matter.
    if (!complete && !c->hold_all && t >= TYPE_UTF16BE && t <= TYPE_UTF32LE_BOM &&
        (c->opts.utfmac_to || c->out_type == TYPE_JIS)) {
        // The spill holds the input from here on, its first bytes too.
        int err = 0;
        const int st = h.spill.put(c->head, static_cast<size_t>(c->held_len), &err);
        if (st != 0) {
            ctx->saved_errno = err;
            end_with(c, st);
            return;
        }
        c->hold_all = true;
        return;
    }
    c->type = t;
    if (t < 0 || static_cast<unsigned>(t) > 63 || c->judge_only()) {
        end_with(c, t);
        return;
    }

    // The converter for this input, handed over instead of run.
    InputState &in = c->in;
    in.kind = InputState::Kind::Push;
    in.replaying = true;
    in.push_capturing = true;
    ctx->input = &in;
    const int r = tkv::convert_judged(ctx, t, c->out_type);
    in.push_capturing = false;
    c->run = in.push_run;
    if (!c->run) {
        ctx->input = nullptr;
        end_with(c, r); // nothing to convert (empty input)
        return;
    }
    h.spill.read_pos = h.text_start;
    h.spill.reading = false;
    c->input_complete = complete;
    c->phase = TkvCoder::Phase::Run;
}

} // namespace

extern "C" TkvCoder *tkv_coder_open(TkvInfo *ctx, int in_type, int out_type, int force) {
    using tkv::Family;
    if (!ctx) return nullptr;
    if ((out_type != TYPE_EMPTY && tkv::family_of(out_type) == Family::None) ||
        (force && out_type != TYPE_EMPTY && tkv::family_of(in_type) == Family::None)) {
        ctx->status = ECTYPE;
        return nullptr;
    }
    auto *c = new (std::nothrow) TkvCoder;
    if (c) {
        // The buffers the context's last coder left, else new ones.
        auto *spare = static_cast<SpareBuffers *>(ctx->coder_spare);
        if (spare && spare->block) {
            c->in.push_buf = std::exchange(spare->block, nullptr);
            c->in.push_out = std::exchange(spare->out, nullptr);
            c->stage = std::exchange(spare->stage, nullptr);
        } else {
            c->in.push_buf = static_cast<unsigned char *>(std::malloc(kPushBlock));
            c->in.push_out = static_cast<unsigned char *>(std::malloc(TKV_BLOCK_SIZE));
        }
    }
    if (!c || !c->in.push_buf || !c->in.push_out) {
        if (c) {
            std::free(c->in.push_buf);
            std::free(c->in.push_out);
            std::free(c->stage);
            delete c;
        }
        ctx->status = EALLOC;
        return nullptr;
    }
    c->in.push_cap = kPushBlock;
    c->ctx = ctx;
    c->in_type = in_type;
    c->out_type = out_type;
    c->force = force != 0 && out_type != TYPE_EMPTY;
    c->opts = {ctx->mode & LTYPE_MASK, ctx->hankana_to, ctx->utfmac_to, ctx->suppress, ctx->errors,
               ctx->spill_budget};
    c->hold_all = !c->force;
    c->held.spill.budget = ctx->spill_budget ? ctx->spill_budget : TKV_DEFAULT_SPILL_BUDGET;
    ctx->status = SUCCESS;
    return c;
}

extern "C" void tkv_coder_set_hold_limit(TkvCoder *coder, uint64_t bytes) {
    if (coder) coder->hold_limit = bytes;
}

extern "C" int tkv_coder_convert(TkvCoder *c, const void *src, size_t *src_len, void *dst, size_t *dst_len,
                                 int last) {
    if (!c || !src_len || !dst_len) return EALLOC;
    const auto *s = static_cast<const unsigned char *>(src);
    size_t left = s ? *src_len : 0;
    const size_t given = left;
    auto *out = static_cast<unsigned char *>(dst);
    const size_t room = out ? *dst_len : 0;
    size_t written = 0;
    auto give = [&](int r) {
        *src_len = given - left;
        *dst_len = written;
        return r;
    };

    for (;;) {
        switch (c->phase) {
        case TkvCoder::Phase::Hold: {
            size_t take = left;
            if (!c->hold_all) take = static_cast<size_t>(std::min<uint64_t>(take, 4 - std::min<uint64_t>(c->held_len, 4)));
            else if (c->hold_limit && c->held_len < c->hold_limit)
                take = static_cast<size_t>(std::min<uint64_t>(take, c->hold_limit - c->held_len));
            if (take) {
                int err = 0;
                const int st = c->hold_all ? c->held.spill.put(s, take, &err) : 0;
                if (st != 0) {
                    c->ctx->saved_errno = err;
                    end_with(c, st);
                    return give(st);
                }
                if (!c->hold_all) std::memcpy(c->head + c->held_len, s, take);
                s += take;
                left -= take;
                c->held_len += take;
            }
            const bool complete = last && left == 0;
            const bool at_limit = c->hold_all ? (c->hold_limit && c->held_len >= c->hold_limit)
                                              : c->held_len >= 4 || !may_begin_mark(c->head, c->held_len);
            if (!complete && !at_limit) return give(TKV_INPUT_EMPTY);
            decide(c, complete);
            continue;
        }
        case TkvCoder::Phase::Run: {
            InputState &in = c->in;
            tkv::PushRun *run = c->run;
            // Held bytes first, then the caller's.
            uint64_t &held_at = c->held.spill.read_pos;
            if (in.push_len == 0 && held_at < c->held_len) {
                if (!c->hold_all) {
                    // The first bytes of a given type go from `head` itself.
                    in.push_src = c->head + held_at;
                    in.push_len = static_cast<size_t>(c->held_len - held_at);
                    held_at = c->held_len;
                } else {
                    if (!c->stage) c->stage = static_cast<unsigned char *>(std::malloc(kPushBlock));
                    const int n = c->stage ? static_cast<int>(read_held(c->stage, kPushBlock, c)) : EALLOC;
                    if (n <= 0) {
                        const int st = n == EALLOC ? EALLOC : EREAD;
                        end_with(c, st);
                        return give(st);
                    }
                    in.push_src = c->stage;
                    in.push_len = static_cast<size_t>(n);
                }
                c->feeding_held = true;
            }
            if (c->feeding_held && in.push_len > 0) {
                in.push_last = c->input_complete && c->held.spill.read_pos >= c->held_len;
            } else {
                c->feeding_held = false;
                in.push_src = s;
                in.push_len = left;
                in.push_last = c->input_complete || last;
            }
            c->ctx->input = &in;
            run->dst = out;
            run->room = room;
            run->written = written;
            int r = SUCCESS;
            const bool ended = run->pump(&r);
            run->park();
            written = run->written;
            if (!c->feeding_held) {
                s += left - in.push_len;
                left = in.push_len;
                in.push_src = nullptr;
                in.push_len = 0;
            }
            if (ended) {
                end_with(c, r);
                if (r == ECHAR) return give(ECHAR);
                continue;
            }
            if (run->pending() > 0) return give(TKV_OUTPUT_FULL);
            if (c->feeding_held) continue; // the next held bytes, or the caller's
            return give(TKV_INPUT_EMPTY);
        }
        case TkvCoder::Phase::Done:
            // A stopped conversion says so again; input after the end is
            // taken and dropped.
            if (c->result == ECHAR || c->result == EALLOC || c->result == EREAD || c->result == EWOPEN ||
                c->result == EWRITE)
                return give(c->result);
            left = 0;
            return give(TKV_INPUT_EMPTY);
        }
    }
}

extern "C" size_t tkv_coder_max_output(const TkvCoder *c, size_t src_len) {
    using tkv::Family;
    if (!c || c->judge_only() || c->phase == TkvCoder::Phase::Done) return c && c->run ? c->run->pending() : 0;
    // Output bytes per input byte at most: a CR written as CR LF in UTF-32,
    // or a byte between ASCII characters that ISO-2022-JP writes in a set of
    // its own (escape sequence, character, escape sequence back).
    size_t per_byte;
    switch (tkv::family_of(c->out_type)) {
    case Family::Jis: per_byte = 8; break;
    case Family::Sjis:
    case Family::Euc: per_byte = 2; break;
    case Family::Utf8: per_byte = 3; break;
    default: per_byte = tkv::is_utf32(c->out_type) ? 8 : 4; break;
    }
    uint64_t input = src_len;
    input += c->held_len - std::min<uint64_t>(c->held_len, c->held.spill.read_pos);
    size_t pending = 0;
    if (c->run) {
        input += c->run->unread() + c->in.push_len;
        pending = c->run->pending();
    }
    const uint64_t bound = input * per_byte + pending + 16; // a mark, ESC ( B
    return bound > SIZE_MAX / 2 ? SIZE_MAX : static_cast<size_t>(bound);
}

extern "C" int tkv_coder_type(const TkvCoder *c) { return c ? c->type : -1; }
extern "C" int tkv_coder_ltype(const TkvCoder *c) { return c ? c->ltype : 0; }
extern "C" int tkv_coder_judged_early(const TkvCoder *c) { return c && c->early ? 1 : 0; }

extern "C" size_t tkv_coder_unread(const TkvCoder *c) {
    if (!c || c->phase == TkvCoder::Phase::Done) return 0;
    uint64_t n = c->held_len - std::min<uint64_t>(c->held_len, c->held.spill.read_pos);
    if (c->run) n += c->run->unread() + c->in.push_len;
    return n > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(n);
}

extern "C" int tkv_coder_close(TkvCoder *c, int *type_out) {
    if (!c) return EALLOC;
    // A coder closed before the end of its input ends as input cut short.
    const int r = c->phase == TkvCoder::Phase::Done ? c->result : EUEXPEOD;
    if (type_out) *type_out = c->type;
    TkvInfo *ctx = c->ctx;
    ctx->input = nullptr;
    ctx->mode &= ~MODE_SOURCE_MASK;
    ctx->status = r;
    delete c->run;
    // The buffers stay with the context for its next coder.
    auto *spare = static_cast<SpareBuffers *>(ctx->coder_spare);
    if (!spare) ctx->coder_spare = spare = new (std::nothrow) SpareBuffers;
    if (spare && !spare->block) {
        spare->block = c->in.push_buf;
        spare->out = c->in.push_out;
        spare->stage = c->stage;
    } else {
        std::free(c->in.push_buf);
        std::free(c->in.push_out);
        std::free(c->stage);
    }
    c->in.push_buf = c->in.push_out = nullptr;
    delete c;
    return r;
}

void tkv::coder_release_spare(TkvInfo *ctx) {
    auto *spare = static_cast<SpareBuffers *>(ctx->coder_spare);
    if (!spare) return;
    std::free(spare->block);
    std::free(spare->out);
    std::free(spare->stage);
    delete spare;
    ctx->coder_spare = nullptr;
}
