// Internal helpers shared by the library's modules (C++ only).
#ifndef TKV_INTERNAL_H
#define TKV_INTERNAL_H

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/mapping_tables.h"
#include "tkv.h"

namespace tkv {

constexpr int kBlockSize = TKV_BLOCK_SIZE;
constexpr int kHeadroom = TKV_BLOCK_HEADROOM;
constexpr int kFillEnd = TKV_BLOCK_FILL_END;

inline InputBlock *block_of(const LLNode *node) {
    return node ? static_cast<InputBlock *>(node->data) : nullptr;
}

// A walker's position in the block chain, or in the window of blocks of a
// streaming call (core/input.h), which the walker cannot tell apart.
struct ChainCursor {
    LLNode *node = nullptr;           // node of the current block (chain)
    bool window = false;              // walking the streaming window
    InputBlock *blk = nullptr;        // the current block
    const unsigned char *p = nullptr; // read position
    const unsigned char *end = nullptr;
};

struct InputState;
int window_begin(TkvInfo *ctx, ChainCursor &c);
bool window_refill(TkvInfo *ctx, ChainCursor &c, int need);
bool window_has_next(const TkvInfo *ctx);
bool replaying(const TkvInfo *ctx);

// Whether another block follows the current one.
inline bool chain_has_next(const TkvInfo *ctx, const ChainCursor &c) {
    if (c.window) return window_has_next(ctx);
    return c.node && c.node->next && c.node->next->data;
}

// Places the cursor at the first data byte of the first block (an empty chain
// gives p == end == nullptr).  Positions count from here: consumed = 0 and
// block_data = that byte.  A streaming call in its second pass walks the
// window instead.
inline void chain_begin(TkvInfo *ctx, ChainCursor &c) {
    if (replaying(ctx)) {
        window_begin(ctx, c);
        return;
    }
    c.window = false;
    c.node = ctx->blocks;
    c.blk = block_of(c.node);
    if (c.blk) {
        c.p = c.blk->data + c.blk->start;
        c.end = c.blk->data + c.blk->end;
    } else {
        c.p = c.end = nullptr;
    }
    ctx->consumed = 0;
    ctx->block_data = c.p;
}

// The block change: when fewer than `need` bytes are left in the current
// block and a successor exists, the left bytes move into the successor's head
// room and the walk continues there.  Repeats over blocks that are too short
// themselves.  Returns whether the cursor moved.
inline bool chain_refill(TkvInfo *ctx, ChainCursor &c, int need) {
    if (c.window) return window_refill(ctx, c, need);
    bool moved = false;
    while (c.end - c.p < need && c.node && c.node->next && c.node->next->data) {
        const int n = static_cast<int>(c.end - c.p);
        c.blk->end -= n;
        ctx->consumed += c.blk->end - c.blk->start;
        LLNode *next = c.node->next;
        InputBlock *nb = block_of(next);
        nb->start -= n;
        std::memmove(nb->data + nb->start, c.p, static_cast<size_t>(n));
        c.node = next;
        c.blk = nb;
        c.p = nb->data + nb->start;
        c.end = nb->data + nb->end;
        ctx->block_data = c.p;
        moved = true;
    }
    return moved;
}

// Input position of the byte at address a.
inline int64_t chain_position(const TkvInfo *ctx, const unsigned char *a) {
    return static_cast<int64_t>(a - ctx->block_data) + ctx->consumed;
}

// The record of unconvertible characters.
inline void record_reset(TkvInfo *ctx) {
    ctx->consumed = 0;
    ctx->nochar_count = 0;
    ctx->first_nochar_index = -1;
    ctx->last_nochar_index = -1;
    ctx->first_nochar = ~static_cast<uint64_t>(0);
    ctx->last_nochar = ~static_cast<uint64_t>(0);
}

// Whether the character was recorded.
inline bool record_nochar(TkvInfo *ctx, int64_t pos, uint64_t code) {
    if (code == 63) return false; // "?" stands for a character already recorded
    if (ctx->first_nochar_index < 0) {
        ctx->first_nochar_index = pos;
        ctx->first_nochar = code;
    }
    ctx->last_nochar_index = pos;
    ctx->last_nochar = code;
    if (ctx->nochar_count < INT_MAX) ctx->nochar_count++; // saturates instead of wrapping
    return true;
}

// A conversion that runs on pushed input (the coder): the conversion loop
// or the copy, made by the converter that the driver chose and handed to
// the coder instead of being run.  Each `pump` runs it until it ends (true,
// with its result) or until the pushed input or the caller's room is used
// up (false: `pending()` says whether output waits for room).
struct PushRun {
    virtual ~PushRun() = default;
    virtual bool pump(int *result) = 0;
    virtual size_t pending() const = 0;
    // Input bytes taken in but not read yet.
    virtual size_t unread() const = 0;
    // All input is in: the conversion will end without another push.
    virtual bool input_ended() const = 0;
    // Before the push call returns: nothing may point into its piece.
    virtual void park() = 0;
    bool push = false;           // pushed (else: run over the chain or window)
    unsigned char *dst = nullptr; // the caller's room for this call
    size_t room = 0;
    size_t written = 0;
};

// When the running call is a coder's: where a converter leaves its run, and
// the coder's output area.  NULL otherwise.
PushRun **push_capture(TkvInfo *ctx);
unsigned char *push_area(TkvInfo *ctx);
// Frees the buffers a closed coder left with the context.
void coder_release_spare(TkvInfo *ctx);
// Before a push call returns: the walk's block leaves the caller's piece.
// A short unread tail (a walk waiting for more input stops short of a
// window) is carried in the block as a piece's tail always is; a longer
// one (the room ran out, or the conversion stopped) is given back as the
// unread rest of the piece.
void push_park(TkvInfo *ctx, ChainCursor &c);

// The conversion proper of input judged (or given) as `judged`: the copy,
// the mark operations or a converter, chosen and run (or handed to the
// coder).
int convert_judged(TkvInfo *ctx, int judged, int out_type);

// The srg_exists and utfmac_exists flags of UTF-16/32 text, from the walk.
void scan_unit_flags(TkvInfo *ctx, int type);

// Default table slots of a new context and of every judgement.
void reset_table_slots(TkvInfo *ctx);

} // namespace tkv

#endif // TKV_INTERNAL_H
