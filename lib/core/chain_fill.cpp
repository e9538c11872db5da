// Reading the rest of the input into the block chain after an early
// decision, and the surrogate / decomposed-sequence scan of UTF-16 and
// UTF-32 input.
#include <cstring>

#include "judge/judge.h"
#include "core/code_types.h"
#include "core/internal.h"

namespace {

using namespace tkv;

bool is_mark(uint32_t v) { return v == 0x0306 || v == 0x0308 || v == 0x3099 || v == 0x309A; }

uint32_t load(const unsigned char *p, int unit, bool big) {
    if (unit == 2) return big ? (uint32_t(p[0]) << 8) | p[1] : (uint32_t(p[1]) << 8) | p[0];
    return big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
               : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

} // namespace

namespace tkv {

// Sets srg_exists and utfmac_exists from the units of the whole chain (or of
// the rest of a streaming call's input).
void scan_unit_flags(TkvInfo *ctx, int type) {
    const int unit = code_type(type).unit;
    const bool big = code_type(type).big_endian;
    const uint16_t *def = ctx->uni_def_table;
    const size_t def_size = def ? ctx->uni_def_size : 0;
    ChainCursor c;
    chain_begin(ctx, c);
    while (!(ctx->srg_exists && ctx->utfmac_exists)) {
        if (c.end - c.p < 2 * unit) chain_refill(ctx, c, 2 * unit);
        if (c.end - c.p < unit) break;
        const uint32_t v = load(c.p, unit, big);
        const bool surrogate = unit == 2 ? (v >= 0xD800 && v <= 0xDBFF) : v >= 0x10000;
        if (surrogate) ctx->srg_exists = 1;
        if (!surrogate && v < def_size && (def[v] & kPropTakesMark) && c.end - c.p >= 2 * unit &&
            is_mark(load(c.p + unit, unit, big))) {
            ctx->utfmac_exists = 1;
            c.p += 2 * unit;
            continue;
        }
        c.p += unit;
    }
}

} // namespace tkv

namespace {

} // namespace

extern "C" int _fill_buffer(TkvInfo *ctx, int type) {
    if (!ctx) return EALLOC;
    bool at_end = false;
    while (!at_end) {
        InputBlock &blk = ctx->block;
        std::memset(&blk, 0, sizeof blk);
        blk.start = kHeadroom;
        int pos = kHeadroom;
        while (ctx->pushback_top > ctx->pushback_base) {
            const int16_t v = *--ctx->pushback_top;
            if (v < 0) {
                at_end = true; // a pushed-back end of input
                break;
            }
            blk.data[pos++] = static_cast<unsigned char>(v);
        }
        if (!at_end) {
            const int got = judge::read_bulk(ctx, blk.data + pos, kFillEnd - pos, &at_end);
            if (got < 0) {
                if (ctx->blocks) ll_clear(ctx->blocks);
                return got;
            }
            pos += got;
        }
        blk.end = pos;
        const int s = judge::append_block(ctx);
        if (s < 0) return s;
    }
    if (type < TYPE_UTF16BE || type > TYPE_UTF32LE_BOM) return SUCCESS;
    if (ctx->srg_exists && ctx->utfmac_exists) return SUCCESS;
    scan_unit_flags(ctx, type);
    return SUCCESS;
}
