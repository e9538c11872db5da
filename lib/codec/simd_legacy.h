// A wide path for the Shift_JIS and EUC-JP readers' run loops (legacy.h):
// sixteen two-byte codes in a row, toward UTF-8, UTF-16 and UTF-32, on
// x86-64 with AVX2 (the run-time choice of judge/isa.h).  Elsewhere (arm64,
// WebAssembly, processors without AVX2) the run loops go their scalar way,
// which is what this kernel must give.
//
// A step loads 32 bytes, tests that the bytes at even offsets are first
// bytes, gathers the sixteen table entries and stores them as sixteen
// units, or as sixteen three-byte UTF-8 forms with fixed shuffles.  It
// takes the codes up to the first whose first byte is not one, whose entry
// is not a character of the BMP (0, beyond FFFF, a JIS X 0213 pair) or,
// toward UTF-16, is a surrogate code; then the single bytes the run loop
// takes there (ASCII, half-width katakana), one at a time, and goes on
// with the codes after them.  What it does not take, the run loop does.
// Like the scalar run, a character it takes starts below `lim` (which
// leaves the second byte of a code inside the block) and the output before
// it is at most `olim`; its vector stores end at or below `olim` too.
#ifndef TKV_CODEC_SIMD_LEGACY_H
#define TKV_CODEC_SIMD_LEGACY_H

#include "codec/simd_utf.h"

namespace tkv::simd {

// The readers whose codes the kernel takes.
enum class PairFamily { Sjis, Euc };

#ifdef TKV_SIMD_UTF_TARGET
#define TKV_SIMD_LEGACY 1

// The entries of codes c, each 0x8000 or above (below the table's size
// where `in` is set; 0 elsewhere).  A table of 16-bit entries is read 32
// bits at a time, ending at the entry: the entry before it is in the table.
template <class Entry>
TKV_SIMD_UTF_TARGET inline __m256i gather_entries(const Entry *t, __m256i c, __m256i in) {
    const __m256i z = _mm256_setzero_si256();
    if constexpr (sizeof(Entry) == 2) {
        const __m256i g = _mm256_mask_i32gather_epi32(z, reinterpret_cast<const int *>(t),
                                                      _mm256_sub_epi32(c, _mm256_set1_epi32(1)), in, 2);
        return _mm256_srli_epi32(g, 16);
    } else {
        static_assert(sizeof(Entry) == 4, "entries of 16 or 32 bits");
        return _mm256_mask_i32gather_epi32(z, reinterpret_cast<const int *>(t), c, in, 4);
    }
}

// Bit i set when byte i of x is the first byte of a two-byte code that the
// run takes: Shift_JIS 80..A0 and E0..FF; EUC-JP A1..FF, and 8E (SS2 with
// a half-width katakana) when `kana`.
template <PairFamily F>
TKV_SIMD_UTF_TARGET inline uint32_t lead_bytes(__m256i x, bool kana) {
    if constexpr (F == PairFamily::Sjis) {
        const __m256i k = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(0xA1)));
        const __m256i single = _mm256_cmpeq_epi8(_mm256_min_epu8(k, _mm256_set1_epi8(0x3E)), k);
        return static_cast<uint32_t>(_mm256_movemask_epi8(x)) & ~static_cast<uint32_t>(_mm256_movemask_epi8(single));
    } else {
        const __m256i below = _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(static_cast<char>(0xA0))), x);
        uint32_t m = ~static_cast<uint32_t>(_mm256_movemask_epi8(below));
        if (kana)
            m |= static_cast<uint32_t>(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0x8E)))));
        return m;
    }
}

// One character's value u (taken: 1..FFFF, not a surrogate toward UTF-16)
// at o, as the run loop writes it.
template <Target T, int Unit, bool BE>
inline unsigned char *put_value(unsigned char *o, unsigned u) {
    if constexpr (T == Target::Utf8)
        return utf8_put_bmp(o, u);
    else {
        put_unit<Unit, BE>(o, u);
        return o + Unit;
    }
}

// Two-byte codes from p through the table t of n entries, written as units
// of `Unit` bytes (big-endian when BE) or, for Target::Utf8, as UTF-8.
// Between them it takes the single bytes the run loop takes (ASCII but CR
// and LF unless `keep_lines`; Shift_JIS half-width katakana, through the
// table, when `kana`); a longer run of ASCII goes back to the run loop's
// own.  EUC-JP with `kana`: SS2 codes are taken like the others (unless
// their second byte is ASCII).  Returns where it stopped in the input and
// the output.
template <PairFamily F, class Entry, Target T, int Unit, bool BE>
TKV_SIMD_UTF_TARGET Span legacy_pairs(const unsigned char *p, const unsigned char *lim, unsigned char *o,
                                      const unsigned char *olim, const Entry *t, size_t n, bool keep_lines,
                                      bool kana) {
    static_assert(T == Target::Utf8 || T == Target::Utf16 || T == Target::Utf32, "a Unicode target");
    // Stores: 16 units, 48 bytes of three-byte forms, or up to 52 bytes of
    // mixed forms (units16_to_utf8).
    constexpr long kStore = T == Target::Utf8 ? 52 : 16 * Unit;
    const ToUtf8Consts k = to_utf8_consts();
    const __m256i size = _mm256_set1_epi32(static_cast<int>(n < 0x10000 ? n : 0x10000));
    const __m256i z = _mm256_setzero_si256();
    const __m256i ffff = _mm256_set1_epi32(0xFFFF);
    // Code 15 starts at p + 30, below lim.
    while (lim - p > 30 && olim - o >= kStore) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const uint32_t others = ~lead_bytes<F>(x, kana);
        if (others & 1) break;
        // The codes (first byte high) in order, zero-extended to 32 bits.
        // A first byte has its top bit set; in the lanes that hold no code
        // it is set too, for gather_entries (their entries are not taken).
        const __m256i codes = _mm256_shuffle_epi8(x, k.swap16);
        const __m256i top = _mm256_or_si256(codes, _mm256_set1_epi16(-0x8000));
        const __m256i c0 = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(top));
        const __m256i c1 = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(top, 1));
        const __m256i e0 = gather_entries(t, c0, _mm256_cmpgt_epi32(size, c0));
        const __m256i e1 = gather_entries(t, c1, _mm256_cmpgt_epi32(size, c1));
        // Entries the run does not take: 0 (and codes beyond the table),
        // beyond the BMP; toward UTF-16 the surrogate codes.
        __m256i bad0 = _mm256_or_si256(_mm256_cmpeq_epi32(e0, z), _mm256_cmpgt_epi32(e0, ffff));
        __m256i bad1 = _mm256_or_si256(_mm256_cmpeq_epi32(e1, z), _mm256_cmpgt_epi32(e1, ffff));
        if constexpr (T == Target::Utf16) {
            const __m256i f800 = _mm256_set1_epi32(0xF800), d800 = _mm256_set1_epi32(0xD800);
            bad0 = _mm256_or_si256(bad0, _mm256_cmpeq_epi32(_mm256_and_si256(e0, f800), d800));
            bad1 = _mm256_or_si256(bad1, _mm256_cmpeq_epi32(_mm256_and_si256(e1, f800), d800));
        }
        uint32_t bad = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(bad0))) |
                       static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(bad1))) << 8 |
                       _pext_u32(others, 0x55555555u);
        if constexpr (F == PairFamily::Euc) {
            // SS2 with an ASCII second byte: a lone SS2, whatever the table says.
            const __m256i lone = _mm256_cmpeq_epi16(_mm256_and_si256(codes, _mm256_set1_epi16(-0x80)),
                                                    _mm256_set1_epi16(0x8E00));
            bad |= _pext_u32(static_cast<uint32_t>(_mm256_movemask_epi8(lone)), 0x55555555u);
        }
        const int m = bad & 0xFFFFu ? __builtin_ctz(bad) : 16; // codes taken
        if (m == 0) break;
        // Output bytes per code in the fixed forms (units, three-byte UTF-8).
        constexpr int kOut = T == Target::Utf8 ? 3 : Unit;
        bool fixed = true;
        if constexpr (T == Target::Utf32) {
            __m256i u0 = e0, u1 = e1;
            if constexpr (BE) {
                u0 = _mm256_shuffle_epi8(u0, k.swap32);
                u1 = _mm256_shuffle_epi8(u1, k.swap32);
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), u0);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o + 32), u1);
        } else {
            // Sixteen 16-bit values (those not taken may be saturated).
            const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi32(e0, e1), 0xD8);
            if constexpr (T == Target::Utf16) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(o), BE ? _mm256_shuffle_epi8(v, k.swap16) : v);
            } else {
                // Bits 2i and 2i + 1: value i is not taken.
                const uint32_t after = m == 16 ? 0u : ~0u << 2 * m;
                const uint32_t short_forms = static_cast<uint32_t>(
                    _mm256_movemask_epi8(_mm256_cmpeq_epi16(_mm256_and_si256(v, k.f800), _mm256_setzero_si256())));
                if ((short_forms & ~after) == 0) {
                    // All of three bytes (a surrogate code too, as the
                    // scalar run writes it).
                    store_three16(k, utf8_b01_3(k, v), utf8_low6(k, v), o);
                } else {
                    int bytes;
                    const int taken = units16_to_utf8<true>(k, v, after, o, &bytes);
                    o += bytes;
                    if (taken < m) {
                        p += 2 * taken;
                        break;
                    }
                    fixed = false;
                }
            }
        }
        if (fixed) {
            // By constants while all sixteen are taken, so that the next
            // step's loads do not wait for this one's gathers.
            if (m == 16) {
                p += 32;
                o += 16 * kOut;
                continue;
            }
            o += kOut * m;
        }
        p += 2 * m;
        // The single bytes up to the next code, each under the run's two
        // conditions; more than eight ASCII bytes in a row go back to the
        // run loop, which takes them sixteen at a time.
        for (int ascii = 0; p < lim && o <= olim; ++p) {
            const unsigned b = *p;
            if (b < 0x80) {
                if ((!keep_lines && (b == 0x0A || b == 0x0D)) || ++ascii > 8) return {p, o};
                o = put_value<T, Unit, BE>(o, b);
            } else if (F == PairFamily::Sjis && kana && b - 0xA1u < 0x3Fu) {
                const uint32_t v = b < n ? t[b] : 0u;
                if (v - 1u >= 0xFFFFu || (T == Target::Utf16 && v - 0xD800u < 0x800u)) return {p, o};
                o = put_value<T, Unit, BE>(o, v);
            } else {
                break;
            }
        }
    }
    return {p, o};
}

#endif

} // namespace tkv::simd

#endif // TKV_CODEC_SIMD_LEGACY_H
