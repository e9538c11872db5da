// Bit masks over 64 input bytes for the fast paths of the judging scanners:
// bit i of a mask stands for byte i of the window.  SSE2 where available
// (every x86-64), WebAssembly SIMD where the build enables it, NEON on
// arm64, plain loops elsewhere.
#ifndef TKV_JUDGE_BITS_H
#define TKV_JUDGE_BITS_H

#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TKV_JUDGE_SSE2 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define TKV_JUDGE_WASM_SIMD 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define TKV_JUDGE_NEON 1
#endif

namespace tkv::judge::bits {

constexpr uint64_t kEven = 0x5555555555555555ull;
constexpr uint64_t kOdd = 0xAAAAAAAAAAAAAAAAull;

// The kinds of bytes that the judging stop counts in the bytes it does not
// scan (prune.cpp; the kernels are in unread.inc).
// K_E3_8X: 0x80..0x83 after 0xE3, the start of a kana in UTF-8 (counted at
// the second byte, which may be the first of the range).
enum ByteKind : int { K_HIGH, K_82_83, K_8F, K_A4_A5, K_30, K_ZERO, K_E3_8X, kByteKinds };

// Lanes of 16 bytes: a compare gives 0xFF per byte where it holds, `bits` a
// bit per such byte, read from its top bit (NEON, which has no byte mask
// instruction, gathers four compares at once: `bits4`), `sum` the sum of
// the bytes.  The 64-byte windows below and the judging stop's kernels
// (unread.inc) are written over them.
#if defined(TKV_JUDGE_SSE2)
#define TKV_JUDGE_LANES 1
struct Lanes {
    using V = __m128i;
    static constexpr int kWidth = 16;
    static V load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static V splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    // Bytes of a above those of b, both read as signed.
    static V gt(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V high(V x) { return _mm_cmplt_epi8(x, _mm_setzero_si128()); }
    // Bytes in [lo, hi]: x - lo <= hi - lo unsigned, that is max(x - lo, hi - lo) == hi - lo.
    static V range(V x, uint8_t lo, uint8_t hi) {
        const V top = splat(static_cast<uint8_t>(hi - lo));
        return _mm_cmpeq_epi8(_mm_max_epu8(_mm_sub_epi8(x, splat(lo)), top), top);
    }
    static V and_(V a, V b) { return _mm_and_si128(a, b); }
    static V zero() { return _mm_setzero_si128(); }
    static V sub(V a, V b) { return _mm_sub_epi8(a, b); }
    static uint64_t bits(V m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); }
    static uint64_t sum(V v) {
        const V s = _mm_sad_epu8(v, _mm_setzero_si128());
        return static_cast<uint64_t>(_mm_cvtsi128_si32(s)) + static_cast<uint64_t>(_mm_extract_epi16(s, 4));
    }
};
#elif defined(TKV_JUDGE_WASM_SIMD)
// WebAssembly SIMD: the plain loops below would cost several times the whole
// scan there (the engines do not vectorise them).
#define TKV_JUDGE_LANES 1
struct Lanes {
    using V = v128_t;
    static constexpr int kWidth = 16;
    static V load(const uint8_t *p) { return wasm_v128_load(p); }
    static V splat(uint8_t b) { return wasm_i8x16_splat(static_cast<int8_t>(b)); }
    static V eq(V a, V b) { return wasm_i8x16_eq(a, b); }
    static V gt(V a, V b) { return wasm_i8x16_gt(a, b); }
    static V or_(V a, V b) { return wasm_v128_or(a, b); }
    static V high(V x) { return wasm_i8x16_lt(x, wasm_i8x16_splat(0)); }
    static V range(V x, uint8_t lo, uint8_t hi) {
        return wasm_u8x16_le(wasm_i8x16_sub(x, splat(lo)), splat(static_cast<uint8_t>(hi - lo)));
    }
    static V and_(V a, V b) { return wasm_v128_and(a, b); }
    static V zero() { return wasm_i8x16_splat(0); }
    static V sub(V a, V b) { return wasm_i8x16_sub(a, b); }
    static uint64_t bits(V m) { return static_cast<uint32_t>(wasm_i8x16_bitmask(m)); }
    static uint64_t sum(V v) {
        const V w = wasm_u32x4_extadd_pairwise_u16x8(wasm_u16x8_extadd_pairwise_u8x16(v));
        return static_cast<uint64_t>(wasm_u32x4_extract_lane(w, 0)) + wasm_u32x4_extract_lane(w, 1) +
               wasm_u32x4_extract_lane(w, 2) + wasm_u32x4_extract_lane(w, 3);
    }
};
#elif defined(TKV_JUDGE_NEON)
#define TKV_JUDGE_LANES 1
struct Lanes {
    using V = uint8x16_t;
    static constexpr int kWidth = 16;
    static V load(const uint8_t *p) { return vld1q_u8(p); }
    static V splat(uint8_t b) { return vdupq_n_u8(b); }
    static V eq(V a, V b) { return vceqq_u8(a, b); }
    static V gt(V a, V b) { return vcgtq_s8(vreinterpretq_s8_u8(a), vreinterpretq_s8_u8(b)); }
    static V or_(V a, V b) { return vorrq_u8(a, b); }
    static V high(V x) { return vcgeq_u8(x, vdupq_n_u8(0x80)); }
    static V range(V x, uint8_t lo, uint8_t hi) {
        return vcleq_u8(vsubq_u8(x, vdupq_n_u8(lo)), vdupq_n_u8(static_cast<uint8_t>(hi - lo)));
    }
    static V and_(V a, V b) { return vandq_u8(a, b); }
    static V zero() { return vdupq_n_u8(0); }
    static V sub(V a, V b) { return vsubq_u8(a, b); }
    // The bits of four compares, those of m[i] at 16 * i: each byte keeps
    // its bit of its group of eight, and three pairwise additions gather
    // the groups into the 64 bits.
    static uint64_t bits4(const V (&m)[4]) {
        static constexpr uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t b = vld1q_u8(kBits);
        const uint8x16_t s = vpaddq_u8(vpaddq_u8(vandq_u8(m[0], b), vandq_u8(m[1], b)),
                                       vpaddq_u8(vandq_u8(m[2], b), vandq_u8(m[3], b)));
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(s, s)), 0);
    }
    static uint64_t sum(V v) { return vaddlvq_u8(v); }
};
#endif

#ifdef TKV_JUDGE_LANES

// 64 bytes as four lanes.
struct Window {
    using L = Lanes;
    using V = L::V;
    V v[4];
    explicit Window(const uint8_t *p) {
        for (int i = 0; i < 4; ++i) v[i] = L::load(p + 16 * i);
    }
    // The bits of f's compare of each lane, and the bytes of 0x80 or above.
#ifdef TKV_JUDGE_NEON
    template <typename F>
    uint64_t collect(F f) const {
        const V m[4] = {f(v[0]), f(v[1]), f(v[2]), f(v[3])};
        return L::bits4(m);
    }
    uint64_t high() const {
        return collect([](V x) { return L::high(x); });
    }
#else
    template <typename F>
    uint64_t collect(F f) const {
        uint64_t m = 0;
        for (int i = 0; i < 4; ++i) m |= L::bits(f(v[i])) << (16 * i);
        return m;
    }
    // The byte mask reads the top bit of each byte: no compare is needed.
    uint64_t high() const {
        return collect([](V x) { return x; });
    }
#endif
    // Bytes in [lo, hi].
    uint64_t range(uint8_t lo, uint8_t hi) const {
        return collect([&](V x) { return L::range(x, lo, hi); });
    }
    uint64_t equal(uint8_t b) const {
        const V c = L::splat(b);
        return collect([&](V x) { return L::eq(x, c); });
    }
    // Bytes whose value read as signed is above s: with s = -65 (0xBF), the
    // bytes 0x00..0x7F and 0xC0..0xFF.  One compare per lane.
    uint64_t above_signed(int8_t s) const {
        const V c = L::splat(static_cast<uint8_t>(s));
        return collect([&](V x) { return L::gt(x, c); });
    }
    // Bytes equal to any of four values (one mask taken, not four).
    uint64_t equal_any(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const {
        const V ca = L::splat(a), cb = L::splat(b), cc = L::splat(c), cd = L::splat(d);
        return collect(
            [&](V x) { return L::or_(L::or_(L::eq(x, ca), L::eq(x, cb)), L::or_(L::eq(x, cc), L::eq(x, cd))); });
    }
};

#else

// Plain loops where there are no lanes.
struct Window {
    const uint8_t *p;
    explicit Window(const uint8_t *q) : p(q) {}
    template <typename F>
    uint64_t collect(F f) const {
        uint64_t m = 0;
        for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(f(p[i]) ? 1 : 0) << i;
        return m;
    }
    uint64_t high() const {
        return collect([](uint8_t b) { return b >= 0x80; });
    }
    uint64_t range(uint8_t lo, uint8_t hi) const {
        return collect([&](uint8_t b) { return b >= lo && b <= hi; });
    }
    uint64_t equal(uint8_t c) const {
        return collect([&](uint8_t b) { return b == c; });
    }
    uint64_t above_signed(int8_t v) const {
        return collect([&](uint8_t b) { return static_cast<int8_t>(b) > v; });
    }
    uint64_t equal_any(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const {
        return collect([&](uint8_t x) { return x == a || x == b || x == c || x == d; });
    }
};

#endif

// Lead bytes of two-byte items.  `lead` marks the bytes that open a two-byte
// item (and take the next byte, whatever it is); bit 0 is the start of an
// item.  Returns the leads that really open an item: in every run of marked
// bytes the first, third, ... open items, and the others are taken as the
// second byte of the one before.
inline uint64_t opening_leads(uint64_t lead) {
    const uint64_t run_starts = lead & ~(lead << 1);
    const uint64_t even_starts = run_starts & kEven;
    // Adding the even-started run starts carries through those runs and
    // clears them.
    const uint64_t even_runs = lead & ~(lead + even_starts);
    const uint64_t odd_runs = lead & ~even_runs;
    return (even_runs & kEven) | (odd_runs & kOdd);
}

inline int popcount(uint64_t x) {
#if defined(__POPCNT__) || defined(__aarch64__) || defined(__wasm__)
    return std::popcount(x);
#else
    // Without the instruction the library call costs more than this.
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
#endif
}
inline int lowest(uint64_t x) { return std::countr_zero(x); }
inline int highest(uint64_t x) { return 63 - std::countl_zero(x); }

// Bits from position `from` (0..64) on.
inline uint64_t from_bit(int from) { return from >= 64 ? 0 : ~0ull << from; }

} // namespace tkv::judge::bits

#endif // TKV_JUDGE_BITS_H
