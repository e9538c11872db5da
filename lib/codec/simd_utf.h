// Wide paths between UTF-8, UTF-16 and UTF-32 (to UTF-8 only from UTF-16
// and UTF-32), eight or sixteen characters at a time with byte shuffles.
// On x86-64 they are compiled for the processor's AVX2 target (judge/isa.h
// makes the one run-time choice); on arm64 with NEON and in the
// WebAssembly build with its SIMD, which are always there.  Elsewhere
// `wide_utf()` is false and the readers go one character per step, which
// is what these kernels must give.
//
// Each kernel converts from p while the characters are of the kinds it
// takes, and returns where it stopped in the input and the output; the
// caller goes on one character at a time from there.  A kernel keeps the
// conversion loop's two per-item conditions for every character it takes:
// the character starts below `lim` (the caller's bound, which leaves the
// whole character inside the block), and the output before it is at most
// `out_limit`.  Its stores end at or below `out_limit` too, so they stay
// inside the output area; its loads end below `lim` + 3 (the block's data).
#ifndef TKV_CODEC_SIMD_UTF_H
#define TKV_CODEC_SIMD_UTF_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include "codec/unicode_writers.h"
#include "judge/isa.h"

#if defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace tkv::simd {

// Where a kernel stopped.
struct Span {
    const unsigned char *p;
    unsigned char *o;
};

// For tests: false keeps the Unicode readers on one character per step
// wherever a kernel (wide or baseline) would run, so that the two can be
// compared.
inline std::atomic<bool> g_utf_kernels{true};
inline void allow_utf_kernels(bool allow) { g_utf_kernels.store(allow, std::memory_order_relaxed); }
inline bool utf_kernels_allowed() { return g_utf_kernels.load(std::memory_order_relaxed); }

// Packing four 32-bit lanes that hold a character's UTF-8 form in their low
// one to three bytes into consecutive bytes.  The index has two bits per
// lane: 00 one byte, 01 two, 11 three.
struct Pack3 {
    alignas(16) unsigned char shuffle[256][16];
    unsigned char length[256];
};

constexpr Pack3 make_pack3() {
    Pack3 t{};
    for (int idx = 0; idx < 256; ++idx) {
        int n = 0;
        for (int i = 0; i < 4; ++i) {
            const int code = (idx >> (2 * i)) & 3;
            const int len = code == 0 ? 1 : code == 1 ? 2 : 3; // 10 never occurs
            for (int k = 0; k < len; ++k) t.shuffle[idx][n++] = static_cast<unsigned char>(4 * i + k);
        }
        t.length[idx] = static_cast<unsigned char>(n);
        for (int k = n; k < 16; ++k) t.shuffle[idx][k] = 0x80;
    }
    return t;
}

inline constexpr Pack3 kPack3 = make_pack3();

#ifdef TKV_JUDGE_AVX2
#define TKV_SIMD_UTF 1
#define TKV_SIMD_UTF_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

inline bool wide_utf() { return judge::use_avx2() && utf_kernels_allowed(); }

// Keeps a vector constant in a register (or a stack slot) across a loop:
// the empty asm hides its value, so the compiler can no longer rebuild it
// from immediates in every iteration, which g++ otherwise does for most of
// the constants below (some fifteen instructions per step).
template <class V>
TKV_SIMD_UTF_TARGET inline V pinned(V v) {
    asm("" : "+x"(v));
    return v;
}

// The constants of the kernels to UTF-8, made once per run.
struct ToUtf8Consts {
    __m256i f800, d800, ff80, x3f, x80, x3f00, x80e0, xc0, lf, cr, swap16, swap32;
    // Sixteen units of three bytes each: per 128-bit lane, bytes 0..15 and
    // 8..23 of the lane's 24 from the first two bytes (b01) and the third
    // (b2, in the low byte of each 16-bit lane).
    __m256i first16_b01, first16_b2, last16_b01, last16_b2;
};

// The 16 bytes at t in both lanes.
TKV_SIMD_UTF_TARGET inline __m256i both_lanes(const char *t) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t)));
}

// Rows a and b of the packing table as the two lanes of one vector.
TKV_SIMD_UTF_TARGET inline __m256i pack3_rows(unsigned a, unsigned b) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(kPack3.shuffle[a]))),
        _mm_load_si128(reinterpret_cast<const __m128i *>(kPack3.shuffle[b])), 1);
}

TKV_SIMD_UTF_TARGET inline ToUtf8Consts to_utf8_consts() {
    ToUtf8Consts k;
    k.f800 = pinned(_mm256_set1_epi16(-0x800));
    k.d800 = pinned(_mm256_set1_epi16(-0x2800));
    k.ff80 = pinned(_mm256_set1_epi16(-0x80));
    k.x3f = pinned(_mm256_set1_epi16(0x3F));
    k.x80 = pinned(_mm256_set1_epi16(0x80));
    k.x3f00 = pinned(_mm256_set1_epi16(0x3F00));
    k.x80e0 = pinned(_mm256_set1_epi16(-0x7F20)); // 0x80E0
    k.xc0 = pinned(_mm256_set1_epi16(0xC0));
    k.lf = pinned(_mm256_set1_epi16(0x0A));
    k.cr = pinned(_mm256_set1_epi16(0x0D));
    k.swap16 = pinned(_mm256_broadcastsi128_si256(_mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14)));
    k.swap32 = pinned(_mm256_broadcastsi128_si256(_mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)));
    // Byte j of a lane's 24 is byte j % 3 of unit j / 3: bytes 0 and 1 from
    // b01 (2i, 2i + 1), byte 2 from b2 (2i).
    alignas(16) char b01[2][16], b2[2][16];
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 16; ++j) {
            const int at = 8 * h + j, i = at / 3, r = at % 3;
            b01[h][j] = static_cast<char>(r < 2 ? 2 * i + r : -1);
            b2[h][j] = static_cast<char>(r == 2 ? 2 * i : -1);
        }
    k.first16_b01 = pinned(both_lanes(b01[0]));
    k.first16_b2 = pinned(both_lanes(b2[0]));
    k.last16_b01 = pinned(both_lanes(b01[1]));
    k.last16_b2 = pinned(both_lanes(b2[1]));
    return k;
}

TKV_SIMD_UTF_TARGET inline void store_lane(unsigned char *o, __m256i v, int lane) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                     lane ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v));
}

// Per 16-bit value: its last UTF-8 byte (of a form of two or three bytes).
TKV_SIMD_UTF_TARGET inline __m256i utf8_low6(const ToUtf8Consts &k, __m256i v) {
    return _mm256_or_si256(_mm256_and_si256(v, k.x3f), k.x80);
}
// Per 16-bit value: the lead byte and the second byte of its three-byte form.
TKV_SIMD_UTF_TARGET inline __m256i utf8_b01_3(const ToUtf8Consts &k, __m256i v) {
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(v, 12), _mm256_and_si256(_mm256_slli_epi16(v, 2), k.x3f00)), k.x80e0);
}

// Sixteen values of three bytes each in UTF-8 at o (48 bytes, fixed
// shuffles, 24 bytes per 128-bit lane), from their forms' first two bytes
// (utf8_b01_3) and last byte (utf8_low6).
TKV_SIMD_UTF_TARGET inline void store_three16(const ToUtf8Consts &k, __m256i b01_3, __m256i low6, unsigned char *o) {
    const __m256i first =
        _mm256_or_si256(_mm256_shuffle_epi8(b01_3, k.first16_b01), _mm256_shuffle_epi8(low6, k.first16_b2));
    const __m256i last =
        _mm256_or_si256(_mm256_shuffle_epi8(b01_3, k.last16_b01), _mm256_shuffle_epi8(low6, k.last16_b2));
    store_lane(o, first, 0);
    store_lane(o + 8, last, 0);
    store_lane(o + 24, first, 1);
    store_lane(o + 32, last, 1);
}

// The sixteen 16-bit values of v as UTF-8 (one to three bytes each) at o,
// up to the first that is a surrogate code, a line ending unless
// `KeepLines`, or marked in `ends` (bit 2i or 2i + 1 for value i).  Stores
// 52 bytes at most.  Returns how many values it took (0..16) and their
// bytes in *bytes.
template <bool KeepLines>
TKV_SIMD_UTF_TARGET inline int units16_to_utf8(const ToUtf8Consts &k, __m256i v, uint32_t ends, unsigned char *o,
                                               int *bytes) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i top5 = _mm256_and_si256(v, k.f800);
    const __m256i lt800 = _mm256_cmpeq_epi16(top5, z);
    ends |= static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(top5, k.d800)));
    const uint32_t m800 = static_cast<uint32_t>(_mm256_movemask_epi8(lt800));
    const __m256i low6 = utf8_low6(k, v);
    const __m256i b01_3 = utf8_b01_3(k, v);
    if ((ends | m800) == 0) {
        store_three16(k, b01_3, low6, o);
        *bytes = 48;
        return 16;
    }
    if constexpr (!KeepLines)
        ends |= static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi16(v, k.lf), _mm256_cmpeq_epi16(v, k.cr))));
    const int n = __builtin_ctzll(uint64_t{ends} | (uint64_t{1} << 32)) / 2;
    if (n == 0) {
        *bytes = 0;
        return 0;
    }
    const __m256i lt80 = _mm256_cmpeq_epi16(_mm256_and_si256(v, k.ff80), z);
    const uint32_t m80 = static_cast<uint32_t>(_mm256_movemask_epi8(lt80));
    if (m80 == 0xFFFFFFFFu) {
        // All ASCII (the run may end at a line ending among them).
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                         _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
        *bytes = n;
        return n;
    }
    // Lead byte and second byte of a two-byte form.
    const __m256i b01_2 = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(v, 6), k.xc0), _mm256_slli_epi16(low6, 8));
    const __m256i b01 = _mm256_blendv_epi8(_mm256_blendv_epi8(b01_3, b01_2, lt800), v, lt80);
    // Each 32-bit lane: one character's bytes (first, second, third, 0);
    // units 0..3 and 8..11 in lo, 4..7 and 12..15 in hi.
    const __m256i lo = _mm256_unpacklo_epi16(b01, low6);
    const __m256i hi = _mm256_unpackhi_epi16(b01, low6);
    // Bit 2i: value i is 0x80 or above; bit 2i + 1: 0x800 or above.
    const uint32_t code = ~(m800 & (m80 | 0xAAAAAAAAu));
    const unsigned g0 = code & 0xFF, g1 = (code >> 8) & 0xFF, g2 = (code >> 16) & 0xFF, g3 = code >> 24;
    const __m256i plo = _mm256_shuffle_epi8(lo, pack3_rows(g0, g2));
    const __m256i phi = _mm256_shuffle_epi8(hi, pack3_rows(g1, g3));
    unsigned char *q = o;
    store_lane(q, plo, 0);
    q += kPack3.length[g0];
    store_lane(q, phi, 0);
    q += kPack3.length[g1];
    store_lane(q, plo, 1);
    q += kPack3.length[g2];
    store_lane(q, phi, 1);
    *bytes = n + __builtin_popcountll(code & ((uint64_t{1} << (2 * n)) - 1));
    return n;
}

// Sixteen units of InU bytes (big-endian when BE) at p as 16-bit values.
// From UTF-32, *beyond marks (bits 2i and 2i + 1) the values beyond the BMP
// (and beyond U+10FFFF), which end a run.
template <int InU, bool BE>
TKV_SIMD_UTF_TARGET inline __m256i load_units16(const ToUtf8Consts &k, const unsigned char *p, uint32_t *beyond) {
    if constexpr (InU == 2) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        *beyond = 0;
        return BE ? _mm256_shuffle_epi8(v, k.swap16) : v;
    } else {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        if constexpr (BE) {
            a = _mm256_shuffle_epi8(a, k.swap32);
            b = _mm256_shuffle_epi8(b, k.swap32);
        }
        // The packs interleave the two inputs by 128-bit lane; the
        // permutation puts the units back in order.
        const __m256i upper = _mm256_permute4x64_epi64(
            _mm256_packus_epi32(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16)), 0xD8);
        *beyond = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(upper, _mm256_setzero_si256())));
        return _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
    }
}

template <int InU, bool BE, bool KeepLines>
TKV_SIMD_UTF_TARGET inline Span units_to_utf8_run(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                                  const unsigned char *out_limit) {
    const ToUtf8Consts k = to_utf8_consts();
    // Unit 15 starts below lim; the stores end by o + 52.
    while (lim - p > 15 * InU && out_limit - o >= 52) {
        uint32_t beyond;
        const __m256i v = load_units16<InU, BE>(k, p, &beyond);
        int bytes;
        const int n = units16_to_utf8<KeepLines>(k, v, beyond, o, &bytes);
        p += InU * n;
        o += bytes;
        if (n < 16) break;
    }
    return {p, o};
}

// UTF-16 (big-endian when BE) to UTF-8: every unit but surrogates, and CR
// and LF unless `keep_lines`; sixteen units per step.
template <bool BE>
TKV_SIMD_UTF_TARGET inline Span utf16_to_utf8(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                              const unsigned char *out_limit, bool keep_lines) {
    return keep_lines ? units_to_utf8_run<2, BE, true>(p, lim, o, out_limit)
                      : units_to_utf8_run<2, BE, false>(p, lim, o, out_limit);
}

// UTF-32 (big-endian when BE) to UTF-8: values below U+10000 but
// surrogates, and CR and LF unless `keep_lines`; sixteen per step.
template <bool BE>
TKV_SIMD_UTF_TARGET inline Span utf32_to_utf8(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                              const unsigned char *out_limit, bool keep_lines) {
    return keep_lines ? units_to_utf8_run<4, BE, true>(p, lim, o, out_limit)
                      : units_to_utf8_run<4, BE, false>(p, lim, o, out_limit);
}

TKV_SIMD_UTF_TARGET inline __m128i swap16(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Eight 16-bit values as units of OutU bytes (big-endian when BE) at o.
template <int OutU, bool BE>
TKV_SIMD_UTF_TARGET inline void store_units8(unsigned char *o, __m128i v) {
    if constexpr (OutU == 2) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), BE ? swap16(v) : v);
    } else {
        __m256i w = _mm256_cvtepu16_epi32(v);
        if constexpr (BE)
            w = _mm256_shuffle_epi8(w, _mm256_broadcastsi128_si256(
                                           _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), w);
    }
}

// UTF-16 or UTF-32 (units of InU bytes, big-endian when InBE) to units of
// OutU bytes (OutBE): values below U+10000 but surrogates, and CR and LF
// unless `keep_lines`; sixteen per step.
template <int InU, bool InBE, int OutU, bool OutBE>
TKV_SIMD_UTF_TARGET inline Span units_to_units(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                               const unsigned char *out_limit, bool keep_lines) {
    const ToUtf8Consts k = to_utf8_consts();
    // Unit 15 starts below lim; the stores end by o + 16 OutU.
    while (lim - p > 15 * InU && out_limit - o >= 16 * OutU) {
        uint32_t ends;
        const __m256i v = load_units16<InU, InBE>(k, p, &ends);
        __m256i stop = _mm256_cmpeq_epi16(_mm256_and_si256(v, k.f800), k.d800);
        if (!keep_lines)
            stop = _mm256_or_si256(stop, _mm256_or_si256(_mm256_cmpeq_epi16(v, k.lf), _mm256_cmpeq_epi16(v, k.cr)));
        ends |= static_cast<uint32_t>(_mm256_movemask_epi8(stop));
        const int n = __builtin_ctzll(uint64_t{ends} | (uint64_t{1} << 32)) / 2;
        if (n == 0) break;
        store_units8<OutU, OutBE>(o, _mm256_castsi256_si128(v));
        store_units8<OutU, OutBE>(o + 8 * OutU, _mm256_extracti128_si256(v, 1));
        p += InU * n;
        o += OutU * n;
        if (n < 16) break;
    }
    return {p, o};
}

// Reads 24 bytes at p: the three-byte sequences at p, p + 3, ... up to the
// first byte that does not fit the pattern lead 0xE0..0xEF, two
// continuation bytes, or the first that gives a surrogate code (which the
// UTF-16 writer substitutes).  Returns the number of such sequences (0..8)
// and their values in *u.  The value is taken from the bits as the scalar
// reader takes it (no check of overlong forms).
TKV_SIMD_UTF_TARGET inline int utf8_run3_x8(const unsigned char *p, __m128i *u) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8));
    // Characters 0..4 are bytes 0..14 of a, characters 5..7 bytes 7..15 of b.
    const __m128i mask_a = _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0);
    const __m128i want_a = _mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, -32,
                                         -128, -128, 0);
    const __m128i mask_b = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, -16, -64, -64, -16, -64, -64, -16, -64, -64);
    const __m128i want_b = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, -32, -128, -128, -32, -128, -128, -32, -128, -128);
    const unsigned ok_a = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a, mask_a), want_a)));
    const unsigned ok_b = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, mask_b), want_b)));
    // Bit i: byte i of the 24 does not fit.
    const uint32_t bad = ((ok_a ^ 0xFFFFu) | ((ok_b ^ 0xFFFFu) << 8)) | (1u << 24);
    const int n = __builtin_ctz(bad) / 3;
    if (n == 0) return 0;
    // Per 16-bit lane: lead << 8 | second byte, and the third byte.
    const __m128i lead_mid = _mm_or_si128(
        _mm_shuffle_epi8(a, _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, 13, 12, -1, -1, -1, -1, -1, -1)),
        _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 7, 11, 10, 14, 13)));
    const __m128i last = _mm_or_si128(
        _mm_shuffle_epi8(a, _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1)),
        _mm_shuffle_epi8(b, _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1)));
    __m128i v = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead_mid, _mm_set1_epi16(0x0F00)), 4),
                             _mm_slli_epi16(_mm_and_si128(lead_mid, _mm_set1_epi16(0x3F)), 6));
    v = _mm_or_si128(v, _mm_and_si128(last, _mm_set1_epi16(0x3F)));
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)), _mm_set1_epi16(-0x2800));
    const int m = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(surrogate)) | 0x10000u) / 2;
    *u = v;
    return n < m ? n : m;
}

// 16 bytes at lo and 16 at hi as the two lanes of one vector.
TKV_SIMD_UTF_TARGET inline __m256i load2(const unsigned char *lo, const unsigned char *hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// The same for sixteen characters: reads 48 bytes at p; returns 0..16.  The
// two halves are the eight-character kernel's, one per 128-bit lane.
TKV_SIMD_UTF_TARGET inline int utf8_run3_x16(const unsigned char *p, __m256i *u) {
    // Characters 0..4 and 8..12 are bytes 0..14 of a's lanes, characters
    // 5..7 and 13..15 bytes 7..15 of b's.
    const __m256i a = load2(p, p + 24);
    const __m256i b = load2(p + 8, p + 32);
    const __m256i mask_a = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0));
    const __m256i want_a = _mm256_broadcastsi128_si256(_mm_setr_epi8(-32, -128, -128, -32, -128, -128, -32, -128,
                                                                     -128, -32, -128, -128, -32, -128, -128, 0));
    const __m256i mask_b = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, -16, -64, -64, -16, -64, -64, -16, -64, -64));
    const __m256i want_b = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, -32, -128, -128, -32, -128, -128, -32, -128, -128));
    const uint32_t bad_a =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(a, mask_a), want_a)));
    const uint32_t bad_b =
        ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(b, mask_b), want_b)));
    // Bit i: byte i of the 48 does not fit.
    const uint64_t bad = (uint64_t{(bad_a & 0xFFFFu) | ((bad_b & 0xFFFFu) << 8)}) |
                         (uint64_t{(bad_a >> 16) | ((bad_b >> 16) << 8)} << 24) | (uint64_t{1} << 48);
    const int n = __builtin_ctzll(bad) / 3;
    if (n == 0) return 0;
    const __m256i lead_mid = _mm256_or_si256(
        _mm256_shuffle_epi8(a, _mm256_broadcastsi128_si256(
                                   _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, 13, 12, -1, -1, -1, -1, -1, -1))),
        _mm256_shuffle_epi8(b, _mm256_broadcastsi128_si256(
                                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 8, 7, 11, 10, 14, 13))));
    const __m256i last = _mm256_or_si256(
        _mm256_shuffle_epi8(a, _mm256_broadcastsi128_si256(
                                   _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1))),
        _mm256_shuffle_epi8(b, _mm256_broadcastsi128_si256(
                                   _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, -1, 12, -1, 15, -1))));
    __m256i v = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(lead_mid, _mm256_set1_epi16(0x0F00)), 4),
                                _mm256_slli_epi16(_mm256_and_si256(lead_mid, _mm256_set1_epi16(0x3F)), 6));
    v = _mm256_or_si256(v, _mm256_and_si256(last, _mm256_set1_epi16(0x3F)));
    const __m256i surrogate =
        _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(-0x800)), _mm256_set1_epi16(-0x2800));
    const int m =
        __builtin_ctzll(uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(surrogate))} | (uint64_t{1} << 32)) / 2;
    *u = v;
    return n < m ? n : m;
}

// UTF-8 to UTF-16 or UTF-32 (units of OutU bytes, big-endian when BE):
// ASCII (CR and LF only when `keep_lines`), and well-formed sequences of
// two bytes and of three bytes that do not give a surrogate code.  `lim`
// leaves four bytes of every sequence that starts below it inside the
// block.
template <int OutU, bool BE>
TKV_SIMD_UTF_TARGET inline Span utf8_to_units(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                              const unsigned char *out_limit, bool keep_lines) {
    const __m128i z = _mm_setzero_si128();
    while (p < lim && o <= out_limit) {
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            // Byte 15 starts below lim; the stores end by o + 16 OutU.
            if (lim - p <= 15 || out_limit - o < 16 * OutU) break;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            __m128i ends = x;
            if (!keep_lines)
                ends = _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x0A)),
                                                       _mm_cmpeq_epi8(x, _mm_set1_epi8(0x0D))));
            const int k = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(ends)) | 0x10000u);
            if (k == 0) break;
            store_units8<OutU, BE>(o, _mm_unpacklo_epi8(x, z));
            store_units8<OutU, BE>(o + 8 * OutU, _mm_unpackhi_epi8(x, z));
            p += k;
            o += OutU * k;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            // Character 15 (7) starts at p + 45 (21); the stores end by
            // o + 16 OutU (8 OutU).
            int n;
            if (lim - p > 45 && out_limit - o >= 16 * OutU) {
                __m256i u;
                n = utf8_run3_x16(p, &u);
                if (n == 0) break;
                store_units8<OutU, BE>(o, _mm256_castsi256_si128(u));
                store_units8<OutU, BE>(o + 8 * OutU, _mm256_extracti128_si256(u, 1));
            } else if (lim - p > 21 && out_limit - o >= 8 * OutU) {
                __m128i u;
                n = utf8_run3_x8(p, &u);
                if (n == 0) break;
                store_units8<OutU, BE>(o, u);
            } else {
                break;
            }
            p += 3 * n;
            o += OutU * n;
        } else if (b0 >= 0xC0 && b0 <= 0xDF && (p[1] & 0xC0) == 0x80) {
            put_unit<OutU, BE>(o, ((b0 & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            o += OutU;
        } else {
            break;
        }
    }
    return {p, o};
}

#elif defined(__aarch64__) && defined(__ARM_NEON)
// arm64: NEON is always there, so only the test switch decides.
#define TKV_SIMD_UTF 1
#define TKV_SIMD_UTF_EIGHT 1

using Units8 = uint16x8_t;

inline bool wide_utf() { return utf_kernels_allowed(); }

// The first lane of m (lanes all ones or zeros) that is set, 8 when none.
inline int first_lane16(uint16x8_t m) {
    const uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(vmovn_u16(m)), 0);
    return bits ? __builtin_ctzll(bits) / 8 : 8;
}
// The same for 16 byte lanes, 16 when none.
inline int first_lane8(uint8x16_t m) {
    const uint64_t bits = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(m), 4)), 0);
    return bits ? __builtin_ctzll(bits) / 4 : 16;
}

// The eight 16-bit values of v as UTF-8 (one to three bytes each) at o, up
// to the first that is a surrogate code or marked in `stop` (a lane of all
// ones).  Stores 28 bytes at most.  Returns how many values it took (0..8)
// and their bytes in *bytes.
inline int units8_to_utf8(uint16x8_t v, uint16x8_t stop, unsigned char *o, int *bytes) {
    const uint16x8_t top5 = vandq_u16(v, vdupq_n_u16(0xF800));
    const uint16x8_t lt800 = vceqzq_u16(top5);
    const uint16x8_t ends = vorrq_u16(stop, vceqq_u16(top5, vdupq_n_u16(0xD800)));
    const uint8x8_t low6 = vorr_u8(vand_u8(vmovn_u16(v), vdup_n_u8(0x3F)), vdup_n_u8(0x80));
    if (vmaxvq_u16(vorrq_u16(ends, lt800)) == 0) {
        // All eight of three bytes: an interleaving store.
        uint8x8x3_t t;
        t.val[0] = vorr_u8(vmovn_u16(vshrq_n_u16(v, 12)), vdup_n_u8(0xE0));
        t.val[1] = vorr_u8(vand_u8(vshrn_n_u16(v, 6), vdup_n_u8(0x3F)), vdup_n_u8(0x80));
        t.val[2] = low6;
        vst3_u8(o, t);
        *bytes = 24;
        return 8;
    }
    const int n = first_lane16(ends);
    if (n == 0) {
        *bytes = 0;
        return 0;
    }
    const uint16x8_t lt80 = vcltq_u16(v, vdupq_n_u16(0x80));
    const uint16x8_t low6w = vmovl_u8(low6);
    // Lead and second byte of the three-byte and of the two-byte form.
    const uint16x8_t b01_3 = vorrq_u16(vorrq_u16(vshrq_n_u16(v, 12), vandq_u16(vshlq_n_u16(v, 2), vdupq_n_u16(0x3F00))),
                                       vdupq_n_u16(0x80E0));
    const uint16x8_t b01_2 = vorrq_u16(vorrq_u16(vshrq_n_u16(v, 6), vdupq_n_u16(0xC0)), vshlq_n_u16(low6w, 8));
    const uint16x8_t b01 = vbslq_u16(lt80, v, vbslq_u16(lt800, b01_2, b01_3));
    // Each 32-bit lane: one character's bytes (first, second, third, 0).
    const uint8x16_t lo = vreinterpretq_u8_u16(vzip1q_u16(b01, low6w));
    const uint8x16_t hi = vreinterpretq_u8_u16(vzip2q_u16(b01, low6w));
    // Bit 2i: value i is 0x80 or above; bit 2i + 1: 0x800 or above.
    static const uint16_t kWeight[8] = {1, 4, 16, 64, 256, 1024, 4096, 16384};
    const uint16x8_t w = vld1q_u16(kWeight);
    const unsigned code =
        vaddvq_u16(vaddq_u16(vbicq_u16(w, lt80), vbicq_u16(vshlq_n_u16(w, 1), lt800)));
    const unsigned i0 = code & 0xFF;
    const unsigned i1 = code >> 8;
    vst1q_u8(o, vqtbl1q_u8(lo, vld1q_u8(kPack3.shuffle[i0])));
    vst1q_u8(o + kPack3.length[i0], vqtbl1q_u8(hi, vld1q_u8(kPack3.shuffle[i1])));
    *bytes = n + __builtin_popcount(code & ((1u << (2 * n)) - 1));
    return n;
}

inline uint16x8_t units_or(uint16x8_t a, uint16x8_t b) { return vorrq_u16(a, b); }

// CR and LF lanes: they end a run when the line endings change.
inline uint16x8_t line_lanes16(uint16x8_t v) {
    return vorrq_u16(vceqq_u16(v, vdupq_n_u16(0x0A)), vceqq_u16(v, vdupq_n_u16(0x0D)));
}

inline uint16x8_t surrogate_lanes16(uint16x8_t v) {
    return vceqq_u16(vandq_u16(v, vdupq_n_u16(0xF800)), vdupq_n_u16(0xD800));
}

// Eight units of InU bytes (big-endian when BE) at p as 16-bit values.
// From UTF-32, *beyond marks (all ones) the values beyond the BMP (and
// beyond U+10FFFF), which end a run.
template <int InU, bool BE>
inline uint16x8_t load_units8(const unsigned char *p, uint16x8_t *beyond) {
    if constexpr (InU == 2) {
        uint8x16_t raw = vld1q_u8(p);
        if constexpr (BE) raw = vrev16q_u8(raw);
        *beyond = vdupq_n_u16(0);
        return vreinterpretq_u16_u8(raw);
    } else {
        uint8x16_t ra = vld1q_u8(p), rb = vld1q_u8(p + 16);
        if constexpr (BE) {
            ra = vrev32q_u8(ra);
            rb = vrev32q_u8(rb);
        }
        const uint32x4_t a = vreinterpretq_u32_u8(ra), b = vreinterpretq_u32_u8(rb);
        const uint16x8_t upper = vcombine_u16(vshrn_n_u32(a, 16), vshrn_n_u32(b, 16));
        *beyond = vtstq_u16(upper, upper);
        // Saturated to 0xFFFF beyond the BMP.
        return vcombine_u16(vqmovn_u32(a), vqmovn_u32(b));
    }
}

// Eight 16-bit values as units of OutU bytes (big-endian when BE) at o.
template <int OutU, bool BE>
inline void store_units8(unsigned char *o, uint16x8_t v) {
    if constexpr (OutU == 2) {
        uint8x16_t r = vreinterpretq_u8_u16(v);
        if constexpr (BE) r = vrev16q_u8(r);
        vst1q_u8(o, r);
    } else {
        uint8x16_t lo = vreinterpretq_u8_u32(vmovl_u16(vget_low_u16(v)));
        uint8x16_t hi = vreinterpretq_u8_u32(vmovl_high_u16(v));
        if constexpr (BE) {
            lo = vrev32q_u8(lo);
            hi = vrev32q_u8(hi);
        }
        vst1q_u8(o, lo);
        vst1q_u8(o + 16, hi);
    }
}

// Reads 48 bytes at p: the three-byte sequences at p, p + 3, ... up to the
// first that does not fit the pattern lead 0xE0..0xEF, two continuation
// bytes, or gives a surrogate code (which the UTF-16 writer substitutes).
// Returns the number of such sequences (0..16) and their values in u[0]
// (0..7) and u[1] (8..15).  The value is taken from the bits as the scalar
// reader takes it (no check of overlong forms).
constexpr int kRun3 = 16;
inline int utf8_run3(const unsigned char *p, uint16x8_t u[2]) {
    const uint8x16x3_t b = vld3q_u8(p); // byte k of every sequence in val[k]
    const uint8x16_t c0 = vdupq_n_u8(0xC0), c80 = vdupq_n_u8(0x80);
    const uint8x16_t ok = vandq_u8(vceqq_u8(vandq_u8(b.val[0], vdupq_n_u8(0xF0)), vdupq_n_u8(0xE0)),
                                   vandq_u8(vceqq_u8(vandq_u8(b.val[1], c0), c80),
                                            vceqq_u8(vandq_u8(b.val[2], c0), c80)));
    const int n = first_lane8(vmvnq_u8(ok));
    if (n == 0) return 0;
    const uint8x16_t x3f = vdupq_n_u8(0x3F);
    const uint8x16_t mid = vandq_u8(b.val[1], x3f), last = vandq_u8(b.val[2], x3f);
    // Shift-and-insert: the lead's low four bits on top of the rest.
    u[0] = vsliq_n_u16(vsliq_n_u16(vmovl_u8(vget_low_u8(last)), vmovl_u8(vget_low_u8(mid)), 6),
                       vmovl_u8(vget_low_u8(b.val[0])), 12);
    u[1] = vsliq_n_u16(vsliq_n_u16(vmovl_high_u8(last), vmovl_high_u8(mid), 6), vmovl_high_u8(b.val[0]), 12);
    const uint16x8_t f800 = vdupq_n_u16(0xF800), d800 = vdupq_n_u16(0xD800);
    const uint16x8_t s0 = vceqq_u16(vandq_u16(u[0], f800), d800), s1 = vceqq_u16(vandq_u16(u[1], f800), d800);
    const int m = first_lane8(vcombine_u8(vmovn_u16(s0), vmovn_u16(s1)));
    return n < m ? n : m;
}

// The sixteen bytes at p as units, and how many of them are ASCII that a
// run takes (CR and LF only when `keep_lines`) before the first that is not.
inline int ascii16(const unsigned char *p, bool keep_lines, uint16x8_t u[2]) {
    const uint8x16_t x = vld1q_u8(p);
    uint8x16_t ends = vcgeq_u8(x, vdupq_n_u8(0x80));
    if (!keep_lines) ends = vorrq_u8(ends, vorrq_u8(vceqq_u8(x, vdupq_n_u8(0x0A)), vceqq_u8(x, vdupq_n_u8(0x0D))));
    u[0] = vmovl_u8(vget_low_u8(x));
    u[1] = vmovl_high_u8(x);
    return first_lane8(ends);
}

#elif defined(__wasm_simd128__)
// WebAssembly: the module is built with SIMD or not at all, so only the
// test switch decides.
#define TKV_SIMD_UTF 1
#define TKV_SIMD_UTF_EIGHT 1

using Units8 = v128_t;

inline bool wide_utf() { return utf_kernels_allowed(); }

inline v128_t swap16(v128_t v) { return wasm_v128_or(wasm_i16x8_shl(v, 8), wasm_u16x8_shr(v, 8)); }
inline v128_t swap32(v128_t v) { return wasm_i8x16_shuffle(v, v, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12); }
inline v128_t splat16(unsigned x) { return wasm_i16x8_splat(static_cast<int16_t>(x)); }

// Bit i at bit 2i.
inline unsigned spread8(unsigned x) {
    x = (x | (x << 4)) & 0x0F0Fu;
    x = (x | (x << 2)) & 0x3333u;
    return (x | (x << 1)) & 0x5555u;
}

// The first lane of m (lanes all ones or zeros) that is set, 8 when none.
inline int first_lane16(v128_t m) { return __builtin_ctz(wasm_i16x8_bitmask(m) | 0x100u); }

inline v128_t units_or(v128_t a, v128_t b) { return wasm_v128_or(a, b); }

// CR and LF lanes: they end a run when the line endings change.
inline v128_t line_lanes16(v128_t v) {
    return wasm_v128_or(wasm_i16x8_eq(v, splat16(0x0A)), wasm_i16x8_eq(v, splat16(0x0D)));
}

inline v128_t surrogate_lanes16(v128_t v) { return wasm_i16x8_eq(wasm_v128_and(v, splat16(0xF800)), splat16(0xD800)); }

// The eight 16-bit values of v as UTF-8 (one to three bytes each) at o, up
// to the first that is a surrogate code or marked in `stop` (a lane of all
// ones).  Stores 28 bytes at most.  Returns how many values it took (0..8)
// and their bytes in *bytes.
inline int units8_to_utf8(v128_t v, v128_t stop, unsigned char *o, int *bytes) {
    const v128_t lt800 = wasm_i16x8_eq(wasm_v128_and(v, splat16(0xF800)), splat16(0));
    const v128_t ends = wasm_v128_or(stop, surrogate_lanes16(v));
    const v128_t low6 = wasm_v128_or(wasm_v128_and(v, splat16(0x3F)), splat16(0x80));
    // Lead and second byte of the three-byte form.
    const v128_t b01_3 = wasm_v128_or(
        wasm_v128_or(wasm_u16x8_shr(v, 12), wasm_v128_and(wasm_i16x8_shl(v, 2), splat16(0x3F00))), splat16(0x80E0));
    if (!wasm_v128_any_true(wasm_v128_or(ends, lt800))) {
        // All eight of three bytes: each unit's b01 (bytes 0..15) and its
        // third byte (low bytes of low6, 16..31) in order.
        const v128_t first =
            wasm_i8x16_shuffle(b01_3, low6, 0, 1, 16, 2, 3, 18, 4, 5, 20, 6, 7, 22, 8, 9, 24, 10);
        const v128_t rest = wasm_i8x16_shuffle(b01_3, low6, 11, 26, 12, 13, 28, 14, 15, 30, 0, 0, 0, 0, 0, 0, 0, 0);
        wasm_v128_store(o, first);
        wasm_v128_store64_lane(o + 16, rest, 0);
        *bytes = 24;
        return 8;
    }
    const int n = first_lane16(ends);
    if (n == 0) {
        *bytes = 0;
        return 0;
    }
    const v128_t lt80 = wasm_u16x8_lt(v, splat16(0x80));
    // Lead and second byte of the two-byte form.
    const v128_t b01_2 = wasm_v128_or(wasm_v128_or(wasm_u16x8_shr(v, 6), splat16(0xC0)), wasm_i16x8_shl(low6, 8));
    const v128_t b01 = wasm_v128_bitselect(v, wasm_v128_bitselect(b01_2, b01_3, lt800), lt80);
    // Each 32-bit lane: one character's bytes (first, second, third, 0).
    const v128_t lo = wasm_i16x8_shuffle(b01, low6, 0, 8, 1, 9, 2, 10, 3, 11);
    const v128_t hi = wasm_i16x8_shuffle(b01, low6, 4, 12, 5, 13, 6, 14, 7, 15);
    // Bit 2i: value i is 0x80 or above; bit 2i + 1: 0x800 or above.
    const unsigned code = spread8(~wasm_i16x8_bitmask(lt80) & 0xFFu) | (spread8(~wasm_i16x8_bitmask(lt800) & 0xFFu) << 1);
    const unsigned i0 = code & 0xFF;
    const unsigned i1 = code >> 8;
    wasm_v128_store(o, wasm_i8x16_swizzle(lo, wasm_v128_load(kPack3.shuffle[i0])));
    wasm_v128_store(o + kPack3.length[i0], wasm_i8x16_swizzle(hi, wasm_v128_load(kPack3.shuffle[i1])));
    *bytes = n + __builtin_popcount(code & ((1u << (2 * n)) - 1));
    return n;
}

// Eight units of InU bytes (big-endian when BE) at p as 16-bit values.
// From UTF-32, *beyond marks (all ones) the values beyond the BMP (and
// beyond U+10FFFF), which end a run.
template <int InU, bool BE>
inline v128_t load_units8(const unsigned char *p, v128_t *beyond) {
    if constexpr (InU == 2) {
        const v128_t v = wasm_v128_load(p);
        *beyond = wasm_i16x8_splat(0);
        return BE ? swap16(v) : v;
    } else {
        v128_t a = wasm_v128_load(p), b = wasm_v128_load(p + 16);
        if constexpr (BE) {
            a = swap32(a);
            b = swap32(b);
        }
        const v128_t upper = wasm_u16x8_narrow_i32x4(wasm_u32x4_shr(a, 16), wasm_u32x4_shr(b, 16));
        *beyond = wasm_v128_not(wasm_i16x8_eq(upper, wasm_i16x8_splat(0)));
        // Saturated (to 0 or 0xFFFF) beyond the BMP.
        return wasm_u16x8_narrow_i32x4(a, b);
    }
}

// Eight 16-bit values as units of OutU bytes (big-endian when BE) at o.
template <int OutU, bool BE>
inline void store_units8(unsigned char *o, v128_t v) {
    if constexpr (OutU == 2) {
        wasm_v128_store(o, BE ? swap16(v) : v);
    } else {
        const v128_t lo = wasm_u32x4_extend_low_u16x8(v), hi = wasm_u32x4_extend_high_u16x8(v);
        wasm_v128_store(o, BE ? swap32(lo) : lo);
        wasm_v128_store(o + 16, BE ? swap32(hi) : hi);
    }
}

// Reads 24 bytes at p: the three-byte sequences at p, p + 3, ... up to the
// first byte that does not fit the pattern lead 0xE0..0xEF, two
// continuation bytes, or the first that gives a surrogate code (which the
// UTF-16 writer substitutes).  Returns the number of such sequences (0..8)
// and their values in *u.  The value is taken from the bits as the scalar
// reader takes it (no check of overlong forms).
constexpr int kRun3 = 8;
inline int utf8_run3(const unsigned char *p, v128_t *u) {
    const v128_t a = wasm_v128_load(p);
    const v128_t b = wasm_v128_load(p + 8);
    // Characters 0..4 are bytes 0..14 of a, characters 5..7 bytes 7..15 of b.
    const v128_t mask_a = wasm_i8x16_const(-16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, -16, -64, -64, 0);
    const v128_t want_a =
        wasm_i8x16_const(-32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, -32, -128, -128, 0);
    const v128_t mask_b = wasm_i8x16_const(0, 0, 0, 0, 0, 0, 0, -16, -64, -64, -16, -64, -64, -16, -64, -64);
    const v128_t want_b = wasm_i8x16_const(0, 0, 0, 0, 0, 0, 0, -32, -128, -128, -32, -128, -128, -32, -128, -128);
    const unsigned ok_a = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_and(a, mask_a), want_a));
    const unsigned ok_b = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_and(b, mask_b), want_b));
    // Bit i: byte i of the 24 does not fit.
    const uint32_t bad = ((ok_a ^ 0xFFFFu) | ((ok_b ^ 0xFFFFu) << 8)) | (1u << 24);
    const int n = __builtin_ctz(bad) / 3;
    if (n == 0) return 0;
    // Per 16-bit lane: lead << 8 | second byte, and the third byte (index
    // 16 and above reads the second vector).
    const v128_t lead_mid = wasm_i8x16_shuffle(a, b, 1, 0, 4, 3, 7, 6, 10, 9, 13, 12, 24, 23, 27, 26, 30, 29);
    const v128_t last = wasm_v128_and(wasm_i8x16_shuffle(a, b, 2, 0, 5, 0, 8, 0, 11, 0, 14, 0, 25, 0, 28, 0, 31, 0),
                                      splat16(0x3F));
    v128_t v = wasm_v128_or(wasm_i16x8_shl(wasm_v128_and(lead_mid, splat16(0x0F00)), 4),
                            wasm_i16x8_shl(wasm_v128_and(lead_mid, splat16(0x3F)), 6));
    v = wasm_v128_or(v, last);
    const int m = first_lane16(surrogate_lanes16(v));
    *u = v;
    return n < m ? n : m;
}

// The sixteen bytes at p as units, and how many of them are ASCII that a
// run takes (CR and LF only when `keep_lines`) before the first that is not.
inline int ascii16(const unsigned char *p, bool keep_lines, v128_t u[2]) {
    const v128_t x = wasm_v128_load(p);
    unsigned ends = wasm_i8x16_bitmask(x);
    if (!keep_lines)
        ends |= wasm_i8x16_bitmask(
            wasm_v128_or(wasm_i8x16_eq(x, wasm_i8x16_splat(0x0A)), wasm_i8x16_eq(x, wasm_i8x16_splat(0x0D))));
    u[0] = wasm_u16x8_extend_low_u8x16(x);
    u[1] = wasm_u16x8_extend_high_u8x16(x);
    return __builtin_ctz(ends | 0x10000u);
}

#endif

#ifdef TKV_SIMD_UTF_EIGHT
// The loops of the kernels with eight 16-bit lanes (NEON, WebAssembly SIMD),
// over the primitives of either above.

template <int InU, bool BE>
inline Span units_to_utf8(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                          const unsigned char *out_limit, bool keep_lines) {
    // Unit 7 starts below lim; the stores end by o + 28.
    while (lim - p > 7 * InU && out_limit - o >= 28) {
        Units8 stop;
        const Units8 v = load_units8<InU, BE>(p, &stop);
        if (!keep_lines) stop = units_or(stop, line_lanes16(v));
        int bytes;
        const int n = units8_to_utf8(v, stop, o, &bytes);
        p += InU * n;
        o += bytes;
        if (n < 8) break;
    }
    return {p, o};
}

// UTF-16 (big-endian when BE) to UTF-8: every unit but surrogates, and CR
// and LF unless `keep_lines`; eight units per step.
template <bool BE>
inline Span utf16_to_utf8(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                          const unsigned char *out_limit, bool keep_lines) {
    return units_to_utf8<2, BE>(p, lim, o, out_limit, keep_lines);
}

// UTF-32 (big-endian when BE) to UTF-8: values below U+10000 but
// surrogates, and CR and LF unless `keep_lines`; eight per step.
template <bool BE>
inline Span utf32_to_utf8(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                          const unsigned char *out_limit, bool keep_lines) {
    return units_to_utf8<4, BE>(p, lim, o, out_limit, keep_lines);
}

// UTF-16 or UTF-32 (units of InU bytes, big-endian when InBE) to units of
// OutU bytes (OutBE): values below U+10000 but surrogates, and CR and LF
// unless `keep_lines`; eight per step.
template <int InU, bool InBE, int OutU, bool OutBE>
inline Span units_to_units(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                           const unsigned char *out_limit, bool keep_lines) {
    // Unit 7 starts below lim; the stores end by o + 8 OutU.
    while (lim - p > 7 * InU && out_limit - o >= 8 * OutU) {
        Units8 stop;
        const Units8 v = load_units8<InU, InBE>(p, &stop);
        stop = units_or(stop, surrogate_lanes16(v));
        if (!keep_lines) stop = units_or(stop, line_lanes16(v));
        const int n = first_lane16(stop);
        if (n == 0) break;
        store_units8<OutU, OutBE>(o, v);
        p += InU * n;
        o += OutU * n;
        if (n < 8) break;
    }
    return {p, o};
}

// UTF-8 to UTF-16 or UTF-32 (units of OutU bytes, big-endian when BE):
// ASCII (CR and LF only when `keep_lines`), and well-formed sequences of
// two bytes and of three bytes that do not give a surrogate code, up to
// kRun3 of them per step.  `lim` leaves four bytes of every sequence that
// starts below it inside the block.
template <int OutU, bool BE>
inline Span utf8_to_units(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                          const unsigned char *out_limit, bool keep_lines) {
    while (p < lim && o <= out_limit) {
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            // Byte 15 starts below lim; the stores end by o + 16 OutU.
            if (lim - p <= 15 || out_limit - o < 16 * OutU) break;
            Units8 u[2];
            const int k = ascii16(p, keep_lines, u);
            if (k == 0) break;
            store_units8<OutU, BE>(o, u[0]);
            store_units8<OutU, BE>(o + 8 * OutU, u[1]);
            p += k;
            o += OutU * k;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            // The last sequence starts below lim; the stores end by
            // o + kRun3 OutU.
            if (lim - p <= 3 * kRun3 - 3 || out_limit - o < kRun3 * OutU) break;
            Units8 u[kRun3 / 8];
            const int n = utf8_run3(p, u);
            if (n == 0) break;
            for (int i = 0; i < kRun3 / 8; ++i) store_units8<OutU, BE>(o + 8 * OutU * i, u[i]);
            p += 3 * n;
            o += OutU * n;
        } else if (b0 >= 0xC0 && b0 <= 0xDF && (p[1] & 0xC0) == 0x80) {
            put_unit<OutU, BE>(o, ((b0 & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            o += OutU;
        } else {
            break;
        }
    }
    return {p, o};
}

#elif !defined(TKV_SIMD_UTF)
// No kernels: the readers go one character per step.

inline bool wide_utf() { return false; }
template <bool BE>
inline Span utf16_to_utf8(const unsigned char *p, const unsigned char *, unsigned char *o, const unsigned char *,
                          bool) {
    return {p, o};
}
template <bool BE>
inline Span utf32_to_utf8(const unsigned char *p, const unsigned char *, unsigned char *o, const unsigned char *,
                          bool) {
    return {p, o};
}
template <int OutU, bool BE>
inline Span utf8_to_units(const unsigned char *p, const unsigned char *, unsigned char *o, const unsigned char *,
                          bool) {
    return {p, o};
}

template <int InU, bool InBE, int OutU, bool OutBE>
inline Span units_to_units(const unsigned char *p, const unsigned char *, unsigned char *o, const unsigned char *,
                           bool) {
    return {p, o};
}

#endif

} // namespace tkv::simd

#endif // TKV_CODEC_SIMD_UTF_H
