// Judging entry points and the judging routine: the byte-order-mark check,
// the block loop that feeds the scanners, and the final decision.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "judge/judge.h"
#include "judge/split.h"
#include "core/input.h"
#include "core/internal.h"
#include "core/platform.h"

namespace {

using namespace tkv;
using namespace tkv::judge;

int fail(TkvInfo *ctx, int status) {
    if (ctx->blocks) ll_clear(ctx->blocks);
    return status;
}

// Line-ending type (when asked) and type of a finished judgement.  A
// streaming call reads the text again for the line endings.
int give(TkvInfo *ctx, int *type_out, int *ltype_out, int result) {
    if (ltype_out) {
        if (InputState *in = input_of(ctx)) {
            const int s = input_replay(ctx, in->text_start);
            if (s < 0) return fail(ctx, s);
            const int lt = _check_ln(ctx, result);
            if (in->failed) return fail(ctx, in->failed == EALLOC ? EALLOC : EREAD);
            *ltype_out = lt;
        } else {
            *ltype_out = _check_ln(ctx, result);
        }
    }
    if (type_out) *type_out = result;
    return result;
}

// Bytes of a byte-order mark.  Reads bytes one at a time into block.data
// from offset 0; returns the mark's type, 0 for none, or EREAD.  *n is the
// number of bytes left in the block, *at_end whether the input ended.
int check_bom(TkvInfo *ctx, int *n, bool *at_end) {
    unsigned char *d = ctx->block.data;
    int got[4] = {-1, -1, -1, -1};
    int count = 0;
    auto next = [&]() -> int {
        if (*at_end) return -1;
        const int c = read_one(ctx);
        if (c == -2) return -2;
        if (c < 0) {
            *at_end = true;
            return -1;
        }
        d[count] = static_cast<unsigned char>(c);
        got[count++] = c;
        return c;
    };
    *n = 0;
    if (next() == -2) return EREAD;
    if (count == 0) return 0;
    if (next() == -2) return EREAD;
    int type = 0;
    if (count == 2) {
        const int b0 = got[0], b1 = got[1];
        if (b0 == 0x00 && b1 == 0x00) {
            if (next() == -2 || next() == -2) return EREAD;
            if (got[2] == 0xFE && got[3] == 0xFF) type = TYPE_UTF32BE_BOM;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            type = TYPE_UTF16BE_BOM;
        } else if (b0 == 0xFF && b1 == 0xFE) {
            if (next() == -2 || next() == -2) return EREAD;
            if (got[2] == 0x00 && got[3] == 0x00) {
                type = TYPE_UTF32LE_BOM;
            } else {
                // Read again after the mark: the fourth byte first, then the third.
                *ctx->pushback_top++ = static_cast<int16_t>(got[3]);
                *ctx->pushback_top++ = static_cast<int16_t>(got[2]);
                type = TYPE_UTF16LE_BOM;
            }
        } else if (b0 == 0xEF && b1 == 0xBB) {
            if (next() == -2) return EREAD;
            if (got[2] == 0xBF) type = TYPE_UTF8_BOM;
        }
    }
    *n = count;
    return type;
}

} // namespace

extern "C" {

int _tkv_judges(TkvInfo *ctx, int *type_out, int *ltype_out, int hint, int force, int fill) {
    if (!ctx) return EALLOC;
    if (type_out) *type_out = -1;
    if (ltype_out) *ltype_out = 0;
    InputBlock &blk = ctx->block;
    InputState *const in = input_of(ctx);
    if (force && in) {
        // Only the mark is read into the block, and nothing after it: a
        // short forced conversion (the coder's) need not clear 8 KiB.
        blk.start = blk.end = 0;
        std::memset(blk.scan_pos, 0, sizeof blk.scan_pos);
    } else {
        std::memset(&blk, 0, sizeof blk);
    }
    ctx->srg_exists = 0;
    ctx->utfmac_exists = 0;
    ctx->pushback_top = ctx->pushback_base = ctx->pushback;
    reset_table_slots(ctx);
    // A streaming call keeps no chain: what follows judging reads the input
    // again (core/input.h).
    const bool want_chain = !in && (fill || ltype_out);

    // Byte-order mark.
    int pos = 0;
    bool at_end = false;
    const int bom = check_bom(ctx, &pos, &at_end);
    if (bom < 0) return fail(ctx, bom);
    if (pos == 0) {
        // Empty input: no line-ending type either.
        if (type_out) *type_out = TYPE_EMPTY;
        return TYPE_EMPTY;
    }
    if (bom > 0) {
        if (in) {
            in->text_start = static_cast<uint64_t>(code_type(bom).mark_length);
            if ((fill || ltype_out) && code_type(bom).unit > 1) {
                // The flags of UTF-16/32 text come from all of it.
                in->walk_live = true;
                scan_unit_flags(ctx, bom);
                in->walk_live = false;
                if (in->failed) return fail(ctx, in->failed == EALLOC ? EALLOC : EREAD);
            }
        } else if (want_chain) {
            const int s = _fill_buffer(ctx, bom);
            if (s < 0) return fail(ctx, s);
        }
        return give(ctx, type_out, ltype_out, bom);
    }

    // Block loop.  The first block keeps the bytes of the check at offset 0.
    // Text of one family may be judged with the other scanners stopped (prune.cpp);
    // when the end does not bear that out, the input is read again from its
    // start and judged in full.
    State st;
    bool may_prune = !force && !want_chain && hint_allows_pruning(hint) && in && rereadable(*in) && pruning_allowed();
again:
    if (!force) state_init(st); // a given type is not judged
    st.may_prune = may_prune;
    bool first = true;
    SplitScan split;
    if (!force && !want_chain) split.start(ctx, in, pos, hint, may_prune);
    for (;;) {
        while (ctx->pushback_top > ctx->pushback_base) {
            const int16_t v = *--ctx->pushback_top;
            if (v < 0) {
                at_end = true;
                break;
            }
            blk.data[pos++] = static_cast<unsigned char>(v);
        }
        if (!at_end) {
            const int got = read_bulk(ctx, blk.data + pos, kFillEnd - pos, &at_end);
            if (got < 0) return fail(ctx, got);
            pos += got;
        }
        if (!at_end && pos == kFillEnd) {
            // A full block: look one byte ahead, so that a stream whose end
            // falls on a block boundary ends in this block, as the same
            // bytes given as a buffer do (the end-of-input rules act on the
            // last block's mask, so an extra empty block would change the
            // answer).  The byte goes back on the pushback stack.
            const int c = read_one(ctx);
            if (c == -2) return fail(ctx, EREAD);
            if (c < 0) at_end = true;
            else *ctx->pushback_top++ = static_cast<int16_t>(c);
        }
        blk.end = pos;
        const bool has_new = pos > (first ? 0 : kHeadroom);
        if (want_chain) {
            const int s = append_block(ctx);
            if (s < 0) return fail(ctx, s);
        }

        if (force) {
            // The given type stands; a streaming call reads the rest later.
            if (at_end || in) return give(ctx, type_out, ltype_out, hint);
            blk.start = kHeadroom;
            for (int &s : blk.scan_pos) s = kHeadroom;
            pos = kHeadroom;
            first = false;
            continue;
        }

        const int r = scan_block(st, blk, at_end, has_new, hint);
        if (decomposed_seen(st)) ctx->utfmac_exists = 1;
        if (st.euc2004_selected) {
            // Testing EUC-JIS-2004 selects its output tables.
            ctx->uni2euc_table = nullptr;
            ctx->uni2euc_table32 = _unibe2euc2004_table;
            ctx->uni2euc32_size = static_cast<size_t>(_unibe2euc2004_table_size);
        }
        // An answer of the Shift_JIS scanner before the decision stands
        // with other scanners stopped only when the watch saw nothing they
        // act on: else the input is judged again, below.
        if (r != BLOCK_GO_ON && st.unsure) break;
        if (r == BLOCK_JIS2004_EARLY) {
            ctx->srg_exists = 1;
            if (want_chain && !at_end) {
                const int s = _fill_buffer(ctx, TYPE_JIS_2004);
                if (s < 0) return fail(ctx, s);
            }
            return give(ctx, type_out, ltype_out, TYPE_JIS_2004);
        }
        if (r > 0) return give(ctx, type_out, ltype_out, r);
        if (at_end) break;
        const int filled = blk.end;
        carry_over(st, blk);
        split.after_block(ctx, st, blk);
        // (carry_over moved the tail into the head room: the new bytes from
        // its end on are as read.)
        if (!st.pruned) try_prune(st, blk.data + kHeadroom, filled - kHeadroom);
        pos = kHeadroom;
        first = false;
    }
    if (st.pruned && !pruned_answer_holds(st, hint)) {
        // (Going back to `again` ends `split`: its thread is stopped.)
        if (in->kind == InputState::Kind::Buffer) {
            ctx->src_cur = in->buf;
        } else if (seek_file(in->fp, in->fp_start) != 0) {
            ctx->saved_errno = errno;
            return fail(ctx, EREAD);
        } else {
            std::clearerr(in->fp);
        }
        in->taken = 0;
        in->source_ended = false;
        ctx->pushback_top = ctx->pushback_base;
        std::memset(&blk, 0, sizeof blk);
        pos = 0;
        at_end = false;
        may_prune = false;
        goto again;
    }

    keep_judged_state(st);
    const Decision d = decide(st, hint);
    if (d.finish != FIN_NONE && !ctx->srg_exists) ctx->srg_exists = srg_after(st, d) ? 1 : 0;
    return give(ctx, type_out, ltype_out, d.result);
}

} // extern "C"

namespace {

// The end of every entry point: source bits cleared, chain emptied, status.
int end_call(TkvInfo *ctx, int result) {
    ctx->mode &= ~MODE_SOURCE_MASK;
    if (ctx->blocks) ll_clear(ctx->blocks);
    ctx->input = nullptr;
    ctx->status = result;
    return result;
}

void set_source(TkvInfo *ctx, uint32_t bits) {
    if (!(ctx->mode & MODE_SOURCE_MASK)) ctx->mode |= bits;
}

// Judges with `in` as the call's input.  The line endings need a second
// reading of the text; input that cannot give it twice is kept meanwhile.
int judge_input(TkvInfo *ctx, InputState &in, int *type_out, int *ltype_out, int hint) {
    input_attach(ctx, in, ltype_out != nullptr);
    int r = _tkv_judges(ctx, type_out, ltype_out, hint, 0, 0);
    if (in.failed && r >= 0) r = in.failed; // the kept input could not be written
    return r;
}

} // namespace

extern "C" {

int tkv_judges_buffer(TkvInfo *ctx, int *type_out, int *ltype_out, const void *buf, size_t length,
                      int hint) {
    if (!ctx) return EALLOC;
    const auto *b = static_cast<const unsigned char *>(buf);
    ctx->src_cur = b;
    ctx->src_end = b ? b + length : b;
    set_source(ctx, MODE_BUFFER);
    InputState in;
    input_from_buffer(in, b, length);
    return end_call(ctx, judge_input(ctx, in, type_out, ltype_out, hint));
}

int tkv_judges_stream(TkvInfo *ctx, int *type_out, int *ltype_out, FILE *fp, int hint) {
    if (!ctx) return EALLOC;
    set_source(ctx, MODE_STREAM);
    if (!fp) {
        ctx->saved_errno = EBADF;
        return end_call(ctx, EREAD);
    }
    ctx->fp = fp;
    InputState in;
    input_from_stdio(in, fp);
    return end_call(ctx, judge_input(ctx, in, type_out, ltype_out, hint));
}

int tkv_judges_file(TkvInfo *ctx, int *type_out, int *ltype_out, const char *path, int hint) {
    if (!ctx) return EALLOC;
    std::unique_ptr<char[]> buffer; // outlives fp
    FILE *fp = open_input_file(ctx, path, &buffer);
    if (!fp) return EROPEN;
    ctx->fp = fp;
    set_source(ctx, MODE_STREAM | MODE_OWNED_FILE);
    int r;
    {
        InputState in;
        input_from_stdio(in, fp);
        r = judge_input(ctx, in, type_out, ltype_out, hint);
        ctx->input = nullptr;
    }
    ctx->mode &= ~MODE_SOURCE_MASK;
    if (ctx->blocks) ll_clear(ctx->blocks);
    std::fclose(fp);
    ctx->fp = nullptr;
    ctx->status = r;
    return r;
}

int tkv_judges_reader(TkvInfo *ctx, int *type_out, int *ltype_out, TkvRead read, void *reader_data, int hint) {
    if (!ctx) return EALLOC;
    ctx->mode &= ~MODE_SOURCE_MASK; // read only through `read`
    if (!read) {
        ctx->saved_errno = EINVAL;
        return end_call(ctx, EREAD);
    }
    InputState in;
    in.kind = InputState::Kind::Callback;
    in.read_fn = read;
    in.read_data = reader_data;
    return end_call(ctx, judge_input(ctx, in, type_out, ltype_out, hint));
}

} // extern "C"
