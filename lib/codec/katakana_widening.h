// Widening of half-width katakana (U+FF61..U+FF9F) to full-width, joining a
// following half-width voiced (U+FF9E) or semi-voiced (U+FF9F) sound mark.
// Shared by every reader: the reader finds the katakana k and, where the
// input goes on, whether a mark stands directly after it (in its own form:
// Shift_JIS DE/DF, EUC-JP 8E DE/8E DF, ISO-2022-JP 5E/5F, the character
// U+FF9E/U+FF9F in Unicode input), and calls `write_widened`, which tells
// whether the mark was consumed with the katakana.
#ifndef TKV_HANKANA_H
#define TKV_HANKANA_H

#include "convert/loop.h"

namespace tkv {

constexpr unsigned kHanFirst = 0xFF61;
constexpr unsigned kHanLast = 0xFF9F;
constexpr unsigned kHanVoiced = 0xFF9E;
constexpr unsigned kHanSemiVoiced = 0xFF9F;

inline bool is_hankana(unsigned u) { return u - kHanFirst <= kHanLast - kHanFirst; }

// The full-width form of k alone (marks become U+309B / U+309C).
inline unsigned hankana_wide(unsigned k) {
    const uint64_t i = k - kHanFirst;
    return i < _han_to_zen_size ? _han_to_zen[i] : k;
}

// The precomposed full-width character of k with `mark` (U+FF9E or U+FF9F),
// or 0 when they do not join.  U+30F7 and U+30FA (from U+FF9C and U+FF66)
// are produced only when `wa_ok` (the target holds them).
inline unsigned hankana_join(unsigned k, unsigned mark, bool wa_ok) {
    if (mark == kHanSemiVoiced) {
        const uint64_t i = k - 0xFF8Au;
        return i < _han_to_zen_h_size ? _han_to_zen_h[i] : 0;
    }
    if (mark == kHanVoiced) {
        const uint64_t i = k - 0xFF66u;
        if (i >= _han_to_zen_d_size) return 0;
        const unsigned j = _han_to_zen_d[i];
        if ((j == 0x30F7 || j == 0x30FA) && !wa_ok) return 0;
        return j;
    }
    return 0;
}

// Widens k (with the mark `mark`, 0 when none follows) and writes it.
// pos_join: where a joined character is recorded when the target lacks it;
// pos_single: where the widened katakana alone is recorded.  Returns true
// when the mark was consumed together with k.
//
// Shift_JIS and ISO-2022-JP targets (W::kRetryWidened): a joined character
// that the target cannot hold is recorded and the katakana alone is written in its place; the mark is
// then read again as a character of its own.  Other targets write the joined
// character through `bmp`, which substitutes and records it when unmapped.
template <class W>
inline bool write_widened(Loop &L, W &w, unsigned k, unsigned mark, int64_t pos_join, int64_t pos_single) {
    const unsigned j = mark ? hankana_join(k, mark, W::wide_wa_ok(L.ctx)) : 0;
    if (j) {
        if constexpr (W::kRetryWidened) {
            if (!w.maps_bmp(L, j)) {
                L.record(pos_join, j);
                w.bmp(L, hankana_wide(k), pos_single);
                return false;
            }
        }
        w.bmp(L, j, pos_join);
        return true;
    }
    w.bmp(L, hankana_wide(k), pos_single);
    return false;
}

// Composition of decomposed sequences (UTF8-MAC): the base u with the
// combining mark m.  `def` is the base's uni_def_table entry.  Returns the
// composed character, or 0 when they do not compose.
inline unsigned compose_mark(unsigned u, unsigned def, unsigned m) {
    switch (m) {
    case 0x3099:
        if (!(def & kPropTakesVoiced)) return 0;
        switch (u) {
        case 0x3046: return 0x3094;
        case 0x30A6: return 0x30F4;
        case 0x30EF: return 0x30F7;
        case 0x30F0: return 0x30F8;
        case 0x30F1: return 0x30F9;
        case 0x30F2: return 0x30FA;
        default: return u + 1;
        }
    case 0x309A: return (def & kPropTakesSemiVoiced) ? u + 2 : 0;
    case 0x0308:
        if (!(def & kPropTakesDiaeresis)) return 0;
        return u == 0x0435 ? 0x0451 : u == 0x0415 ? 0x0401 : 0;
    case 0x0306:
        if (!(def & kPropTakesBreve)) return 0;
        return u == 0x0438 ? 0x0439 : u == 0x0418 ? 0x0419 : 0;
    default: return 0;
    }
}

// The uni_def_table entry of a BMP unit (0 outside the table).
inline unsigned unit_def(const TkvInfo *ctx, unsigned u) {
    return (ctx->uni_def_table && u < ctx->uni_def_size) ? ctx->uni_def_table[u] : 0;
}

} // namespace tkv

#endif // TKV_HANKANA_H
