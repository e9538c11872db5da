// UTF-32 scanner: reads every four bytes big-endian and little-endian at
// once and scores types 26 and 28.
#include <bit>
#include <initializer_list>

#include "judge/judge.h"
#include "judge/bits.h"

namespace tkv::judge {
namespace {

struct Reading {
    int64_t valid = 0, invalid = 0, kana = 0, hankana = 0, decomposed = 0;
    bool beyond = false;
};

inline bool takes_mark(const Paged &ucls, uint32_t v) {
    return v < 0x10000 && (ucls[v] & U_JP) && (ucls[v] & (U_VOICE | U_CYR));
}

inline bool is_mark(uint32_t v) {
    return v == 0x0306 || v == 0x0308 || v == 0x3099 || v == 0x309A;
}

inline uint32_t load_be(const uint8_t *s) {
    return (uint32_t(s[0]) << 24) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 8) | s[3];
}
inline uint32_t load_le(const uint8_t *s) {
    return (uint32_t(s[3]) << 24) | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
}

inline void score(const Paged &ucls, Reading &r, uint32_t v, bool paired) {
    if (v < 0x10000) {
        const uint8_t c = ucls[v];
        if (c & U_JP) {
            if (c & U_KANA) r.kana += 4;
            else if (c & U_HANKANA) r.hankana += 1;
        }
        if (paired) {
            r.valid += 8;
            r.decomposed += 8;
        } else {
            r.valid += 4;
        }
    } else if (v <= 0x10FFFF) {
        r.valid += 4;
        r.beyond = true;
    } else {
        r.invalid += 4;
    }
}

// Sixteen bytes as four units, for the runs of scan_utf32: which units
// (four mask bits each, one per byte) are above U+10FFFF read big-endian or
// little-endian, and whether any is a combining mark read one way.  SSE2 or
// WebAssembly SIMD.
#if defined(TKV_JUDGE_SSE2)
#define TKV_UTF32_RUNS 1
using Lanes = __m128i;
inline Lanes load16(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
// Above U+10FFFF as signed compares: flip the sign bits first.
inline unsigned above(Lanes v) {
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i limit = _mm_set1_epi32(static_cast<int>(0x10FFFFu ^ 0x80000000u));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi32(_mm_xor_si128(v, flip), limit)));
}
inline unsigned le_above(Lanes x) { return above(x); }
// b0 << 24 | b1 << 16: the big-endian value without its low half.
inline unsigned be_above(Lanes x) {
    return above(_mm_or_si128(_mm_slli_epi32(x, 24), _mm_and_si128(_mm_slli_epi32(x, 8), _mm_set1_epi32(0x00FF0000))));
}
inline bool marks(Lanes n, bool big_endian) {
    if (big_endian) // the byte-swapped values
        n = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(n, 24), _mm_srli_epi32(n, 24)),
                         _mm_or_si128(_mm_and_si128(_mm_slli_epi32(n, 8), _mm_set1_epi32(0x00FF0000)),
                                      _mm_and_si128(_mm_srli_epi32(n, 8), _mm_set1_epi32(0xFF00))));
    __m128i m = _mm_setzero_si128();
    for (const int mark : {0x0306, 0x0308, 0x3099, 0x309A}) m = _mm_or_si128(m, _mm_cmpeq_epi32(n, _mm_set1_epi32(mark)));
    return _mm_movemask_epi8(m) != 0;
}
#elif defined(TKV_JUDGE_WASM_SIMD)
#define TKV_UTF32_RUNS 1
using Lanes = v128_t;
inline Lanes load16(const uint8_t *p) { return wasm_v128_load(p); }
inline unsigned above(Lanes v) { return wasm_i8x16_bitmask(wasm_u32x4_gt(v, wasm_i32x4_splat(0x10FFFF))); }
inline unsigned le_above(Lanes x) { return above(x); }
inline unsigned be_above(Lanes x) {
    return above(wasm_v128_or(wasm_i32x4_shl(x, 24), wasm_v128_and(wasm_i32x4_shl(x, 8), wasm_i32x4_splat(0x00FF0000))));
}
inline bool marks(Lanes n, bool big_endian) {
    if (big_endian)
        n = wasm_v128_or(wasm_v128_or(wasm_i32x4_shl(n, 24), wasm_u32x4_shr(n, 24)),
                         wasm_v128_or(wasm_v128_and(wasm_i32x4_shl(n, 8), wasm_i32x4_splat(0x00FF0000)),
                                      wasm_v128_and(wasm_u32x4_shr(n, 8), wasm_i32x4_splat(0xFF00))));
    v128_t m = wasm_i32x4_splat(0);
    for (const int mark : {0x0306, 0x0308, 0x3099, 0x309A}) m = wasm_v128_or(m, wasm_i32x4_eq(n, wasm_i32x4_splat(mark)));
    return wasm_v128_any_true(m);
}
#endif

} // namespace

void scan_utf32(State &st, const uint8_t *d, int from, int end, bool eoi) {
    const Paged &ucls = tables().ucls;
    Reading be, le;
    int p = from;
    int pending = 0;

    while (end - p >= 4) {
#ifdef TKV_UTF32_RUNS
        // Runs of units that are above U+10FFFF read both ways, 16 bytes at
        // a time: the big-endian value is above when b0 > 0 or b1 > 0x10,
        // the little-endian one when b3 > 0 or b2 > 0x10.
        if (end - p >= 16) {
            // Without a zero byte no unit is below 0x1000000 either way.
            int clear = 0;
            while (end - p - clear >= 64 && !bits::Window(d + p + clear).equal(0)) clear += 64;
            if (clear) {
                be.invalid += clear;
                le.invalid += clear;
                p += clear;
                continue;
            }
            int run = 0;
            while (end - p - run >= 16) {
                const Lanes x = load16(d + p + run);
                const unsigned m = be_above(x) & le_above(x);
                if (m != 0xFFFF) {
                    // The units before the first one that may score.
                    run += std::countr_zero(~m) & ~3;
                    break;
                }
                run += 16;
            }
            if (run) {
                be.invalid += run;
                le.invalid += run;
                p += run;
                continue;
            }
            // Text of one byte order: four units at a time while every
            // reading the other way is above U+10FFFF and no unit of this
            // way, nor the unit after the four, is a combining mark.  Then
            // no unit pairs either way, and each scores on its own.
            int one_way = 0;
            while (end - p - one_way >= 20) {
                const Lanes x = load16(d + p + one_way);
                // The four units after the first.
                const Lanes n = load16(d + p + one_way + 4);
                bool little;
                if (be_above(x) == 0xFFFF && !marks(n, false)) little = true;
                else if (le_above(x) == 0xFFFF && !marks(n, true)) little = false;
                else break;
                Reading &r = little ? le : be;
                Reading &other = little ? be : le;
                for (int i = 0; i < 16; i += 4) {
                    const uint8_t *u = d + p + one_way + i;
                    score(ucls, r, little ? load_le(u) : load_be(u), false);
                }
                other.invalid += 16;
                one_way += 16;
            }
            if (one_way) {
                p += one_way;
                continue;
            }
        }
#endif
        const uint32_t vb = load_be(d + p), vl = load_le(d + p);
        if (vb > 0x10FFFF && vl > 0x10FFFF) {
            be.invalid += 4;
            le.invalid += 4;
            p += 4;
            continue;
        }
        // A base that may take a combining mark needs the next value; when
        // it lies beyond this block, the base waits for the next block.
        bool wait = false, be_pair = false, le_pair = false;
        if (takes_mark(ucls, vb)) {
            if (end - p >= 8) be_pair = is_mark(load_be(d + p + 4));
            else if (!eoi) wait = true;
        }
        const int q = p + 4 + (be_pair ? 4 : 0);
        if (!wait && takes_mark(ucls, vl)) {
            if (end - q >= 4) le_pair = is_mark(load_le(d + q));
            else if (!eoi) wait = true;
        }
        if (wait) {
            pending = end - p;
            break;
        }
        score(ucls, be, vb, be_pair);
        score(ucls, le, vl, le_pair);
        p += 4 + (be_pair ? 4 : 0) + (le_pair ? 4 : 0);
    }
    if (!pending && p < end && end - p < 4) {
        if (eoi) {
            be.invalid += 4;
            le.invalid += 4;
        } else {
            pending = end - p;
        }
    }

    Record &rb = st.rec[C_UTF32BE];
    Record &rl = st.rec[C_UTF32LE];
    rb.valid += be.valid;
    rb.invalid += be.invalid;
    rb.kana += be.kana;
    rb.hankana += be.hankana;
    rl.valid += le.valid;
    rl.invalid += le.invalid;
    rl.kana += le.kana;
    rl.hankana += le.hankana;
    st.u32be_decomposed += be.decomposed;
    st.u32le_decomposed += le.decomposed;
    if (be.beyond) st.u32be_beyond_bmp = true;
    if (le.beyond) st.u32le_beyond_bmp = true;
    st.pending[S_UTF32] = pending;
}

} // namespace tkv::judge
