// The 25 JIS X 0213 plane-1 characters that stand for a base and a combining
// mark (1-4-87 is U+304B U+309A, 1-11-69 U+02E9 U+02E5).
//
// Decoding: the tables of the JIS X 0213 variants hold such a code as
// mark << 16 | base, a value above U+10FFFF that no code point takes; the
// reader hands both code points to the writer (`pair` of the writer
// protocol).
//
// Encoding: a writer whose tables are those of a JIS X 0213 variant writes a
// base at once with its own code and remembers where (`PairJoin`).  When the
// next character is a mark that joins that base, the base's two code bytes
// are replaced by the pair's code, which has the same length and character
// set.  Until the next character comes, a flush keeps those two bytes back
// (Loop::rewrite), so that base and mark may arrive in different steps,
// blocks or output pieces.  A base that no joining mark follows keeps its
// own code, at the end of the input too.
#ifndef TKV_CODEC_JISX0213_PAIRS_H
#define TKV_CODEC_JISX0213_PAIRS_H

#include "convert/loop.h"

namespace tkv {

inline bool is_pair_entry(uint32_t v) { return v > 0x10FFFF; }
inline unsigned pair_entry_base(uint32_t v) { return v & 0xFFFF; }
inline unsigned pair_entry_mark(uint32_t v) { return v >> 16; }

// Plane-1 code of base followed by mark, 0 when they make no character.
inline unsigned jisx0213_pair_code(unsigned base, unsigned mark) {
    const uint32_t key = base << 16 | mark;
    size_t lo = 0, hi = _unibe2jisx0213pair_table_size;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (_unibe2jisx0213pair_table[mid] < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < _unibe2jisx0213pair_table_size && _unibe2jisx0213pair_table[lo] == key
               ? _unibe2jisx0213pair_table_code[lo]
               : 0;
}

inline bool is_jisx0213_pair_base(unsigned u) {
    const size_t i = u >> 3;
    return i < _unibe2jisx0213pair_table_base_size && ((_unibe2jisx0213pair_table_base[i] >> (u & 7)) & 1);
}

// Plane-1 JIS code to Shift_JIS.
inline unsigned jis_to_sjis(unsigned jis) {
    const unsigned b1 = jis >> 8, b2 = jis & 0xFF;
    const unsigned lead = (b1 + 1) / 2 + (b1 > 0x5E ? 0xB0 : 0x70);
    unsigned trail;
    if (b1 & 1)
        trail = b2 + (b2 >= 0x60 ? 0x20 : 0x1F);
    else
        trail = b2 + 0x7E;
    return lead << 8 | trail;
}

// The joining state of a Shift_JIS, EUC-JP or ISO-2022-JP writer.
struct PairJoin {
    bool on = false;   // the target's tables are a JIS X 0213 variant's
    unsigned base = 0; // the base just written, 0 when none

    // u was just written as two code bytes ending at L.out.
    void wrote(Loop &L, unsigned u) {
        if (on && is_jisx0213_pair_base(u)) {
            base = u;
            L.rewrite = L.out - 2;
        }
    }
    // Something else comes: the base keeps its own code.
    void release(Loop &L) {
        if (base) {
            base = 0;
            L.rewrite = nullptr;
        }
    }
    // u comes right after the base: the plane-1 code of the two when they
    // join (its bytes go to L.out - 2), else 0.  The base is released.
    unsigned join(Loop &L, unsigned u) {
        const unsigned b = base;
        const bool adjacent = L.rewrite && L.rewrite + 2 == L.out;
        release(L);
        return adjacent ? jisx0213_pair_code(b, u) : 0;
    }
};

} // namespace tkv

#endif // TKV_CODEC_JISX0213_PAIRS_H
