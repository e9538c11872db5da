// Wide paths between UTF-8 and UTF-16 and from UTF-32 to UTF-8, eight
// characters at a time with byte shuffles.  They are compiled for the
// processor's AVX2 target (judge/isa.h makes the one run-time choice);
// elsewhere (no such processor, other architectures, WebAssembly)
// `wide_utf()` is false and the readers go one character per step, which is
// what these kernels must give.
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

#include <cstdint>
#include <cstring>

#include "judge/isa.h"

namespace tkv::simd {

// Where a kernel stopped.
struct Span {
    const unsigned char *p;
    unsigned char *o;
};

#ifdef TKV_JUDGE_AVX2
#define TKV_SIMD_UTF 1
#define TKV_SIMD_UTF_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

inline bool wide_utf() { return judge::use_avx2(); }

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

// The eight 16-bit values of v as UTF-8 (one to three bytes each) at o, up
// to the first that is a surrogate code or marked in `stop` (a lane of all
// ones).  Stores 28 bytes at most.  Returns how many values it took (0..8)
// and their bytes in *bytes.
TKV_SIMD_UTF_TARGET inline int units_to_utf8(__m128i v, __m128i stop, unsigned char *o, int *bytes) {
    const __m128i z = _mm_setzero_si128();
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)), _mm_set1_epi16(-0x2800));
    const int n = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(surrogate, stop))) | 0x10000u) / 2;
    if (n == 0) {
        *bytes = 0;
        return 0;
    }
    const __m128i lt80 = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x80)), z);
    const __m128i lt800 = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)), z);
    const __m128i low6 = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i mid6 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i lead3 = _mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(0xE0));
    const __m128i lead2 = _mm_or_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0xC0));
    const __m128i first = _mm_blendv_epi8(_mm_blendv_epi8(lead3, lead2, lt800), v, lt80);
    const __m128i second = _mm_blendv_epi8(mid6, low6, lt800);
    // Each 32-bit lane: one character's bytes (first, second, low6, 0).
    const __m128i b01 = _mm_or_si128(first, _mm_slli_epi16(second, 8));
    const __m128i lo = _mm_unpacklo_epi16(b01, low6);
    const __m128i hi = _mm_unpackhi_epi16(b01, low6);
    // Bit 2i: value i is 0x80 or above; bit 2i + 1: 0x800 or above.
    const unsigned code =
        ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_and_si128(lt80, _mm_set1_epi16(0x00FF)),
                                                              _mm_and_si128(lt800, _mm_set1_epi16(-0x100))))) &
        0xFFFFu;
    const unsigned i0 = code & 0xFF;
    const unsigned i1 = code >> 8;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                     _mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i *>(kPack3.shuffle[i0]))));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + kPack3.length[i0]),
                     _mm_shuffle_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i *>(kPack3.shuffle[i1]))));
    *bytes = n + __builtin_popcount(code & ((1u << (2 * n)) - 1));
    return n;
}

// CR and LF lanes of eight 16-bit values: they end a run when the line
// endings change.
TKV_SIMD_UTF_TARGET inline __m128i line_lanes16(__m128i v) {
    return _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16(0x0A)), _mm_cmpeq_epi16(v, _mm_set1_epi16(0x0D)));
}

TKV_SIMD_UTF_TARGET inline __m128i swap16(__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// UTF-16 (big-endian when BE) to UTF-8: every unit but surrogates, and CR
// and LF unless `keep_lines`.
template <bool BE>
TKV_SIMD_UTF_TARGET inline Span utf16_to_utf8(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                              const unsigned char *out_limit, bool keep_lines) {
    // Unit 7 starts at p + 14; the stores end by o + 28.
    while (lim - p > 14 && out_limit - o >= 28) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if constexpr (BE) v = swap16(v);
        int bytes;
        const int n = units_to_utf8(v, keep_lines ? _mm_setzero_si128() : line_lanes16(v), o, &bytes);
        p += 2 * n;
        o += bytes;
        if (n < 8) break;
    }
    return {p, o};
}

// UTF-32 (big-endian when BE) to UTF-8: values below U+10000 but
// surrogates, and CR and LF unless `keep_lines`.
template <bool BE>
TKV_SIMD_UTF_TARGET inline Span utf32_to_utf8(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                              const unsigned char *out_limit, bool keep_lines) {
    const __m128i z = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi32(-1);
    // Unit 7 starts at p + 28; the stores end by o + 28.
    while (lim - p > 28 && out_limit - o >= 28) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
        if constexpr (BE) {
            const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
            a = _mm_shuffle_epi8(a, swap);
            b = _mm_shuffle_epi8(b, swap);
        }
        // All ones where the upper half is not zero (packed to 16-bit lanes).
        const __m128i big = _mm_packs_epi32(_mm_xor_si128(_mm_cmpeq_epi32(_mm_srli_epi32(a, 16), z), ones),
                                            _mm_xor_si128(_mm_cmpeq_epi32(_mm_srli_epi32(b, 16), z), ones));
        const __m128i v = _mm_packus_epi32(a, b);
        int bytes;
        const int n = units_to_utf8(v, keep_lines ? big : _mm_or_si128(big, line_lanes16(v)), o, &bytes);
        p += 4 * n;
        o += bytes;
        if (n < 8) break;
    }
    return {p, o};
}

// Reads 24 bytes at p, writes 16 at o: the UTF-16 units (big-endian when
// BE) of the three-byte sequences at p, p + 3, ... up to the first byte
// that does not fit the pattern lead 0xE0..0xEF, two continuation bytes.
// Returns the number of such sequences (0..8).  The value is taken from the
// bits as the scalar reader takes it (no check of overlong forms); a
// sequence that gives a surrogate code ends the run, since the writer
// substitutes it.
template <bool BE>
TKV_SIMD_UTF_TARGET inline int utf8_run3_to_utf16(const unsigned char *p, unsigned char *o) {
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
    __m128i u = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead_mid, _mm_set1_epi16(0x0F00)), 4),
                             _mm_slli_epi16(_mm_and_si128(lead_mid, _mm_set1_epi16(0x3F)), 6));
    u = _mm_or_si128(u, _mm_and_si128(last, _mm_set1_epi16(0x3F)));
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(-0x800)), _mm_set1_epi16(-0x2800));
    const int m = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(surrogate)) | 0x10000u) / 2;
    if constexpr (BE) u = swap16(u);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), u);
    return n < m ? n : m;
}

// 16 bytes at lo and 16 at hi as the two lanes of one vector.
TKV_SIMD_UTF_TARGET inline __m256i load2(const unsigned char *lo, const unsigned char *hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// The same for sixteen characters: reads 48 bytes at p, writes 32 at o;
// returns 0..16.  The two halves are the eight-character kernel's, one per
// 128-bit lane.
template <bool BE>
TKV_SIMD_UTF_TARGET inline int utf8_run3_to_utf16_x16(const unsigned char *p, unsigned char *o) {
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
    __m256i u = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(lead_mid, _mm256_set1_epi16(0x0F00)), 4),
                                _mm256_slli_epi16(_mm256_and_si256(lead_mid, _mm256_set1_epi16(0x3F)), 6));
    u = _mm256_or_si256(u, _mm256_and_si256(last, _mm256_set1_epi16(0x3F)));
    const __m256i surrogate =
        _mm256_cmpeq_epi16(_mm256_and_si256(u, _mm256_set1_epi16(-0x800)), _mm256_set1_epi16(-0x2800));
    const int m =
        __builtin_ctzll(uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(surrogate))} | (uint64_t{1} << 32)) / 2;
    if constexpr (BE) u = _mm256_or_si256(_mm256_slli_epi16(u, 8), _mm256_srli_epi16(u, 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), u);
    return n < m ? n : m;
}

// UTF-8 to UTF-16 (big-endian when BE): ASCII (CR and LF only when
// `keep_lines`), and well-formed sequences of two bytes and of three bytes
// that do not give a surrogate code.  `lim` leaves four bytes of every
// sequence that starts below it inside the block.
template <bool BE>
TKV_SIMD_UTF_TARGET inline Span utf8_to_utf16(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                              const unsigned char *out_limit, bool keep_lines) {
    const __m128i z = _mm_setzero_si128();
    while (p < lim && o <= out_limit) {
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            // Byte 15 starts below lim; the stores end by o + 32.
            if (lim - p <= 15 || out_limit - o < 32) break;
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            __m128i ends = x;
            if (!keep_lines)
                ends = _mm_or_si128(ends, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x0A)),
                                                       _mm_cmpeq_epi8(x, _mm_set1_epi8(0x0D))));
            const int k = __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(ends)) | 0x10000u);
            if (k == 0) break;
            __m128i lo = _mm_unpacklo_epi8(x, z);
            __m128i hi = _mm_unpackhi_epi8(x, z);
            if constexpr (BE) {
                lo = swap16(lo);
                hi = swap16(hi);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16), hi);
            p += k;
            o += 2 * k;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            // Character 15 (7) starts at p + 45 (21); the store ends by
            // o + 32 (16).
            int n;
            if (lim - p > 45 && out_limit - o >= 32)
                n = utf8_run3_to_utf16_x16<BE>(p, o);
            else if (lim - p > 21 && out_limit - o >= 16)
                n = utf8_run3_to_utf16<BE>(p, o);
            else
                break;
            if (n == 0) break;
            p += 3 * n;
            o += 2 * n;
        } else if (b0 >= 0xC0 && b0 <= 0xDF && (p[1] & 0xC0) == 0x80) {
            const unsigned c = ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
            o[BE ? 1 : 0] = static_cast<unsigned char>(c);
            o[BE ? 0 : 1] = static_cast<unsigned char>(c >> 8);
            p += 2;
            o += 2;
        } else {
            break;
        }
    }
    return {p, o};
}

#else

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
template <bool BE>
inline Span utf8_to_utf16(const unsigned char *p, const unsigned char *, unsigned char *o, const unsigned char *,
                          bool) {
    return {p, o};
}

#endif

} // namespace tkv::simd

#endif // TKV_CODEC_SIMD_UTF_H
