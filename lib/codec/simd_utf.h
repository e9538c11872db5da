// Wide paths between UTF-8 and UTF-16 (and from UTF-32 to UTF-8) for runs of
// characters of three bytes in UTF-8 (U+0800..U+FFFF, one UTF-16 unit each): eight characters at a
// time with byte shuffles.  They are compiled for the processor's AVX2
// target (judge/isa.h makes the one run-time choice); elsewhere (no such
// processor, other architectures, WebAssembly) `wide_utf()` is false and
// the readers go one character per step, which is what these kernels must
// give.  Each kernel converts the longest prefix of up to eight characters
// it can and says how many; the caller keeps the conversion loop's per-item
// conditions for all eight before it calls.
#ifndef TKV_CODEC_SIMD_UTF_H
#define TKV_CODEC_SIMD_UTF_H

#include <cstdint>
#include <cstring>

#include "judge/isa.h"

namespace tkv::simd {

#ifdef TKV_JUDGE_AVX2
#define TKV_SIMD_UTF 1

inline bool wide_utf() { return judge::use_avx2(); }

// Reads 24 bytes at p, writes 16 at o: the UTF-16 units (big-endian when
// `be`) of the three-byte sequences at p, p + 3, ... up to the first byte
// that does not fit the pattern lead 0xE0..0xEF, two continuation bytes.
// Returns the number of such sequences (0..8); the units after them are
// garbage for the caller to overwrite.  The value is taken from the bits as
// the scalar reader takes it (no check of overlong forms); a sequence that
// gives a surrogate code ends the run, since the writer substitutes it.
__attribute__((target("avx2"))) inline int utf8_run3_to_utf16(const unsigned char *p, unsigned char *o, bool be) {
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
    if (be) u = _mm_or_si128(_mm_slli_epi16(u, 8), _mm_srli_epi16(u, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), u);
    return n < m ? n : m;
}

// Writes 24 bytes at o: the three-byte UTF-8 sequences of the eight 16-bit
// values in v up to the first that is below U+0800, a surrogate or marked
// in `bad` (a lane of all ones).  Returns how many (0..8).
__attribute__((target("avx2"))) inline int units_to_utf8_3(__m128i v, __m128i bad, unsigned char *o) {
    const __m128i below800 = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x7FF)), _mm_setzero_si128());
    const __m128i surrogate = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)), _mm_set1_epi16(-0x2800));
    const unsigned stop =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(below800, surrogate), bad))) | 0x10000u;
    const int n = __builtin_ctz(stop) / 2;
    if (n == 0) return 0;
    const __m128i b0 = _mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(0xE0));
    const __m128i b1 =
        _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i b2 = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
    const __m128i b01 = _mm_or_si128(b0, _mm_slli_epi16(b1, 8));
    // Each 32-bit lane holds one character's three bytes and a zero; the
    // shuffle packs four of them into twelve bytes.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i lo = _mm_shuffle_epi8(_mm_unpacklo_epi16(b01, b2), pack);
    const __m128i hi = _mm_shuffle_epi8(_mm_unpackhi_epi16(b01, b2), pack);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o), lo);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(o + 12), hi);
    const uint32_t tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(hi, 8)));
    std::memcpy(o + 20, &tail, 4);
    return n;
}

// Reads 16 bytes (eight UTF-16 units, big-endian when `be`) at p, writes 24
// at o: the three-byte UTF-8 sequences of the units up to the first that is
// below U+0800 or a surrogate.  Returns the number of such units (0..8).
__attribute__((target("avx2"))) inline int utf16_run3_to_utf8(const unsigned char *p, unsigned char *o, bool be) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if (be) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    return units_to_utf8_3(v, _mm_setzero_si128(), o);
}

// The same for eight UTF-32 units (32 bytes at p); values of U+10000 and
// above stop the run too.
__attribute__((target("avx2"))) inline int utf32_run3_to_utf8(const unsigned char *p, unsigned char *o, bool be) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
    if (be) {
        const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        a = _mm_shuffle_epi8(a, swap);
        b = _mm_shuffle_epi8(b, swap);
    }
    const __m128i z = _mm_setzero_si128();
    // All ones where the upper half is not zero (packed to 16-bit lanes).
    const __m128i big = _mm_packs_epi32(_mm_xor_si128(_mm_cmpeq_epi32(_mm_srli_epi32(a, 16), z), _mm_set1_epi32(-1)),
                                        _mm_xor_si128(_mm_cmpeq_epi32(_mm_srli_epi32(b, 16), z), _mm_set1_epi32(-1)));
    return units_to_utf8_3(_mm_packus_epi32(a, b), big, o);
}

#else

inline bool wide_utf() { return false; }
inline int utf8_run3_to_utf16(const unsigned char *, unsigned char *, bool) { return 0; }
inline int utf16_run3_to_utf8(const unsigned char *, unsigned char *, bool) { return 0; }
inline int utf32_run3_to_utf8(const unsigned char *, unsigned char *, bool) { return 0; }

#endif

} // namespace tkv::simd

#endif // TKV_CODEC_SIMD_UTF_H
