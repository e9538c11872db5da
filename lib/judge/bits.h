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

#ifdef TKV_JUDGE_SSE2

struct Window {
    __m128i v[4];
    explicit Window(const uint8_t *p) {
        for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
    }
    template <typename F>
    uint64_t collect(F f) const {
        uint64_t m = 0;
        for (int i = 0; i < 4; ++i)
            m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(f(v[i])))) << (16 * i);
        return m;
    }
    // Bytes of 0x80 or above.
    uint64_t high() const {
        return collect([](__m128i x) { return x; });
    }
    // Bytes in [lo, hi].
    uint64_t range(uint8_t lo, uint8_t hi) const {
        const __m128i top = _mm_set1_epi8(static_cast<char>((hi - lo) ^ 0x80));
        return collect([&](__m128i x) {
            // x - lo, compared as unsigned with hi - lo: flip the sign bits.
            const __m128i d = _mm_xor_si128(_mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo))),
                                            _mm_set1_epi8(static_cast<char>(0x80)));
            return _mm_or_si128(_mm_cmplt_epi8(d, top), _mm_cmpeq_epi8(d, top));
        });
    }
    uint64_t equal(uint8_t b) const {
        const __m128i c = _mm_set1_epi8(static_cast<char>(b));
        return collect([&](__m128i x) { return _mm_cmpeq_epi8(x, c); });
    }
    // Bytes whose value read as signed is above v: with v = -65 (0xBF), the
    // bytes 0x00..0x7F and 0xC0..0xFF.  One compare per 16 bytes.
    uint64_t above_signed(int8_t v) const {
        const __m128i c = _mm_set1_epi8(static_cast<char>(v));
        return collect([&](__m128i x) { return _mm_cmpgt_epi8(x, c); });
    }
    // Bytes equal to any of four values (one mask taken, not four).
    uint64_t equal_any(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const {
        const __m128i ca = _mm_set1_epi8(static_cast<char>(a)), cb = _mm_set1_epi8(static_cast<char>(b));
        const __m128i cc = _mm_set1_epi8(static_cast<char>(c)), cd = _mm_set1_epi8(static_cast<char>(d));
        return collect([&](__m128i x) {
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, ca), _mm_cmpeq_epi8(x, cb)),
                                _mm_or_si128(_mm_cmpeq_epi8(x, cc), _mm_cmpeq_epi8(x, cd)));
        });
    }
};

#elif defined(TKV_JUDGE_WASM_SIMD)

// The same masks in WebAssembly SIMD (the plain loops below cost several
// times the whole scan there: the engines do not vectorise them).
struct Window {
    v128_t v[4];
    explicit Window(const uint8_t *p) {
        for (int i = 0; i < 4; ++i) v[i] = wasm_v128_load(p + 16 * i);
    }
    template <typename F>
    uint64_t collect(F f) const {
        uint64_t m = 0;
        for (int i = 0; i < 4; ++i) m |= static_cast<uint64_t>(wasm_i8x16_bitmask(f(v[i]))) << (16 * i);
        return m;
    }
    uint64_t high() const {
        return collect([](v128_t x) { return x; });
    }
    uint64_t range(uint8_t lo, uint8_t hi) const {
        const v128_t l = wasm_i8x16_splat(static_cast<int8_t>(lo));
        const v128_t span = wasm_i8x16_splat(static_cast<int8_t>(hi - lo));
        return collect([&](v128_t x) { return wasm_u8x16_le(wasm_i8x16_sub(x, l), span); });
    }
    uint64_t equal(uint8_t b) const {
        const v128_t c = wasm_i8x16_splat(static_cast<int8_t>(b));
        return collect([&](v128_t x) { return wasm_i8x16_eq(x, c); });
    }
    uint64_t above_signed(int8_t v) const {
        const v128_t c = wasm_i8x16_splat(v);
        return collect([&](v128_t x) { return wasm_i8x16_gt(x, c); });
    }
    uint64_t equal_any(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const {
        const v128_t ca = wasm_i8x16_splat(static_cast<int8_t>(a)), cb = wasm_i8x16_splat(static_cast<int8_t>(b));
        const v128_t cc = wasm_i8x16_splat(static_cast<int8_t>(c)), cd = wasm_i8x16_splat(static_cast<int8_t>(d));
        return collect([&](v128_t x) {
            return wasm_v128_or(wasm_v128_or(wasm_i8x16_eq(x, ca), wasm_i8x16_eq(x, cb)),
                                wasm_v128_or(wasm_i8x16_eq(x, cc), wasm_i8x16_eq(x, cd)));
        });
    }
};

#elif defined(TKV_JUDGE_NEON)

// The same masks in NEON, which has no byte mask instruction: each byte of
// a compare result keeps its bit of its group of eight, and three pairwise
// additions gather the groups into the 64 bits.
struct Window {
    uint8x16_t v[4];
    explicit Window(const uint8_t *p) {
        for (int i = 0; i < 4; ++i) v[i] = vld1q_u8(p + 16 * i);
    }
    template <typename F>
    uint64_t collect(F f) const {
        static constexpr uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t bits = vld1q_u8(kBits);
        uint8x16_t m[4];
        for (int i = 0; i < 4; ++i) m[i] = vandq_u8(f(v[i]), bits);
        const uint8x16_t s = vpaddq_u8(vpaddq_u8(m[0], m[1]), vpaddq_u8(m[2], m[3]));
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(s, s)), 0);
    }
    uint64_t high() const {
        return collect([](uint8x16_t x) { return vcgeq_u8(x, vdupq_n_u8(0x80)); });
    }
    uint64_t range(uint8_t lo, uint8_t hi) const {
        const uint8x16_t l = vdupq_n_u8(lo), span = vdupq_n_u8(static_cast<uint8_t>(hi - lo));
        return collect([&](uint8x16_t x) { return vcleq_u8(vsubq_u8(x, l), span); });
    }
    uint64_t equal(uint8_t b) const {
        const uint8x16_t c = vdupq_n_u8(b);
        return collect([&](uint8x16_t x) { return vceqq_u8(x, c); });
    }
    uint64_t above_signed(int8_t s) const {
        const int8x16_t c = vdupq_n_s8(s);
        return collect([&](uint8x16_t x) { return vcgtq_s8(vreinterpretq_s8_u8(x), c); });
    }
    uint64_t equal_any(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const {
        const uint8x16_t ca = vdupq_n_u8(a), cb = vdupq_n_u8(b), cc = vdupq_n_u8(c), cd = vdupq_n_u8(d);
        return collect([&](uint8x16_t x) {
            return vorrq_u8(vorrq_u8(vceqq_u8(x, ca), vceqq_u8(x, cb)), vorrq_u8(vceqq_u8(x, cc), vceqq_u8(x, cd)));
        });
    }
};

#else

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

// The kinds of bytes that the judging stop counts in the bytes it does not
// scan (prune.cpp; the kernels are in unread.inc).
// K_E3_8X: 0x80..0x83 after 0xE3, the start of a kana in UTF-8 (counted at
// the second byte, which may be the first of the range).
enum ByteKind : int { K_HIGH, K_82_83, K_8F, K_A4_A5, K_30, K_ZERO, K_E3_8X, kByteKinds };

// Lanes of 16 bytes for unread.inc: a compare gives 0xFF per byte where it
// holds, `bits` a bit per such byte, `sum` the sum of the bytes.
#if defined(TKV_JUDGE_SSE2)
#define TKV_JUDGE_LANES 1
struct Lanes {
    using V = __m128i;
    static constexpr int kWidth = 16;
    static V load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static V splat(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
    static V eq(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V or_(V a, V b) { return _mm_or_si128(a, b); }
    static V high(V x) { return _mm_cmplt_epi8(x, _mm_setzero_si128()); }
    static V range(V x, uint8_t lo, uint8_t hi) {
        const V t = _mm_sub_epi8(x, splat(lo));
        return _mm_cmpeq_epi8(_mm_min_epu8(t, splat(static_cast<uint8_t>(hi - lo))), t);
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
#define TKV_JUDGE_LANES 1
struct Lanes {
    using V = v128_t;
    static constexpr int kWidth = 16;
    static V load(const uint8_t *p) { return wasm_v128_load(p); }
    static V splat(uint8_t b) { return wasm_i8x16_splat(static_cast<int8_t>(b)); }
    static V eq(V a, V b) { return wasm_i8x16_eq(a, b); }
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
    static V or_(V a, V b) { return vorrq_u8(a, b); }
    static V high(V x) { return vcgeq_u8(x, vdupq_n_u8(0x80)); }
    static V range(V x, uint8_t lo, uint8_t hi) {
        return vcleq_u8(vsubq_u8(x, vdupq_n_u8(lo)), vdupq_n_u8(static_cast<uint8_t>(hi - lo)));
    }
    static V and_(V a, V b) { return vandq_u8(a, b); }
    static V zero() { return vdupq_n_u8(0); }
    static V sub(V a, V b) { return vsubq_u8(a, b); }
    static uint64_t bits(V m) {
        // A bit per byte: each byte keeps its bit of its group of eight,
        // and pairwise additions gather them.
        static constexpr uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t b = vandq_u8(m, vld1q_u8(kBits));
        const uint8x16_t s = vpaddq_u8(vpaddq_u8(b, b), vpaddq_u8(b, b));
        const uint8x16_t t = vpaddq_u8(s, s);
        return vgetq_lane_u16(vreinterpretq_u16_u8(t), 0);
    }
    static uint64_t sum(V v) { return vaddlvq_u8(v); }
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
