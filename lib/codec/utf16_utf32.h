// Reading UTF-16 and UTF-32 in either byte order: line endings, surrogate
// pairs and their ill-formed cases (which differ by target), composition of
// decomposed sequences and widening of half-width katakana.
#ifndef TKV_CODEC_UTF16_H
#define TKV_CODEC_UTF16_H

#include "codec/utf8.h"

namespace tkv {

template <int Bytes, bool BE>
inline uint32_t get_unit(const unsigned char *p) {
    if constexpr (Bytes == 2) {
        if constexpr (BE)
            return (uint32_t(p[0]) << 8) | p[1];
        else
            return (uint32_t(p[1]) << 8) | p[0];
    } else {
        if constexpr (BE)
            return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        else
            return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
}

#if defined(__SSE2__)
// The eight UTF-16 units at p as the low eight bytes of a vector: each unit
// as a byte, units above 7F as bytes with the high bit set (all ones).
template <bool BE>
inline Bytes16 utf16_units_as_bytes(const unsigned char *p) {
    const __m128i z = _mm_setzero_si128();
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    if constexpr (BE) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    const __m128i wide =
        _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x80)), z), _mm_set1_epi16(-1));
    return _mm_or_si128(_mm_packus_epi16(_mm_andnot_si128(wide, v), z), _mm_packs_epi16(wide, z));
}
// The low eight bytes of b as units of N bytes at o, in the order OBE.
template <int N, bool OBE>
inline void store_low8_as_units(unsigned char *o, Bytes16 b) {
    const __m128i z = _mm_setzero_si128();
    if constexpr (N == 1) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(o), b);
    } else {
        const __m128i u16 = OBE ? _mm_unpacklo_epi8(z, b) : _mm_unpacklo_epi8(b, z);
        if constexpr (N == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), u16);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o), OBE ? _mm_unpacklo_epi16(z, u16) : _mm_unpacklo_epi16(u16, z));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(o + 16),
                             OBE ? _mm_unpackhi_epi16(z, u16) : _mm_unpackhi_epi16(u16, z));
        }
    }
}
#elif defined(__wasm_simd128__)
template <bool BE>
inline Bytes16 utf16_units_as_bytes(const unsigned char *p) {
    const v128_t z = wasm_i16x8_splat(0);
    v128_t v = wasm_v128_load(p);
    if constexpr (BE) v = wasm_v128_or(wasm_i16x8_shl(v, 8), wasm_u16x8_shr(v, 8));
    const v128_t wide = wasm_u16x8_gt(v, wasm_i16x8_splat(0x7F));
    return wasm_v128_or(wasm_u8x16_narrow_i16x8(wasm_v128_andnot(v, wide), z), wasm_i8x16_narrow_i16x8(wide, z));
}
template <int N, bool OBE>
inline void store_low8_as_units(unsigned char *o, Bytes16 b) {
    if constexpr (N == 1) {
        wasm_v128_store64_lane(o, b, 0);
    } else {
        // Each byte widened to a unit with its value in the low byte.
        const v128_t u16 = wasm_u16x8_extend_low_u8x16(b);
        if constexpr (N == 2) {
            wasm_v128_store(o, OBE ? wasm_v128_or(wasm_i16x8_shl(u16, 8), wasm_u16x8_shr(u16, 8)) : u16);
        } else {
            const v128_t lo = wasm_u32x4_extend_low_u16x8(u16), hi = wasm_u32x4_extend_high_u16x8(u16);
            wasm_v128_store(o, OBE ? wasm_i32x4_shl(lo, 24) : lo);
            wasm_v128_store(o + 16, OBE ? wasm_i32x4_shl(hi, 24) : hi);
        }
    }
}
#endif

// UTF-16 input: the ASCII unit at p (the caller has checked it), then the
// ASCII units after it that start below `lim` (the whole unit inside the
// block) while the loop would let each start, 8 at a time with SSE2 or
// WebAssembly SIMD.  The same output as `w.byte` per unit.
template <bool BE, class W, class Stops>
inline const unsigned char *utf16_ascii_run(Loop &L, W &w, const unsigned char *p, const unsigned char *lim,
                                            Stops stops) {
    constexpr int N = ascii_unit_bytes<W>();
    constexpr bool OBE = [] {
        if constexpr (N == 1) return false;
        else return W::kBigEndian;
    }();
    w.byte(L, get_unit<2, BE>(p));
    p += 2;
    if (p >= lim || L.out > L.out_limit || get_unit<2, BE>(p) >= 0x80 || stops.stops(get_unit<2, BE>(p))) return p;
    long n = (lim - p + 1) / 2;
    const long by_output = (L.out_limit - L.out) / N + 1;
    if (by_output < n) n = by_output;
    unsigned char *o = L.out;
#ifdef TKV_LOOP_VECTORS
    for (; n >= 8; n -= 8) {
        const Bytes16 b = utf16_units_as_bytes<BE>(p);
        const unsigned m = stops.mask(b) & 0xFF;
        store_low8_as_units<N, OBE>(o, b);
        if (m) {
            const int k = __builtin_ctz(m);
            L.out = o + k * N;
            return p + 2 * k;
        }
        p += 16;
        o += 8 * N;
    }
#endif
    for (; n > 0; --n) {
        const uint32_t v = get_unit<2, BE>(p);
        if (v >= 0x80 || stops.stops(v)) break;
        put_ascii_unit<N, OBE>(o, v);
        o += N;
        p += 2;
    }
    L.out = o;
    return p;
}

// UTF-16 input, UTF-8 output without the wide kernels (SSE2, the x86-64
// baseline): eight units at a time while all eight are three-byte
// characters (U+0800..U+FFFF, no surrogate) that the loop would let start,
// below `lim`.  Returns where the first unit it left starts (p when it took
// none); the caller goes on one unit at a time from there.
template <bool BE>
inline const unsigned char *utf16_to_utf8_run3(Loop &L, const unsigned char *p, const unsigned char *lim) {
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    unsigned char *o = L.out;
    // Unit 7 starts at p + 14 (below lim) and writes from o + 21 (under the
    // flush threshold); all 24 bytes fit in the area.
    while (lim - p > 14 && o + 21 <= L.out_limit) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        if constexpr (BE) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        const __m128i below800 = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(0x7FF)), z);
        const __m128i surrogate =
            _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(-0x800)), _mm_set1_epi16(-0x2800));
        if (_mm_movemask_epi8(_mm_or_si128(below800, surrogate))) break;
        const __m128i b0 = _mm_or_si128(_mm_srli_epi16(v, 12), _mm_set1_epi16(0xE0));
        const __m128i b1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(v, 6), _mm_set1_epi16(0x3F)),
                                        _mm_set1_epi16(0x80));
        const __m128i b2 = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi16(0x3F)), _mm_set1_epi16(0x80));
        const __m128i b01 = _mm_or_si128(b0, _mm_slli_epi16(b1, 8));
        // Each 32-bit lane: the three bytes of one character and a zero.
        uint32_t seq[8];
        _mm_storeu_si128(reinterpret_cast<__m128i *>(seq), _mm_unpacklo_epi16(b01, b2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(seq + 4), _mm_unpackhi_epi16(b01, b2));
        for (int i = 0; i < 8; ++i) std::memcpy(o + 3 * i, &seq[i], 3);
        o += 24;
        p += 16;
    }
    L.out = o;
#else
    (void)L;
    (void)lim;
#endif
    return p;
}

// Bytes: 2 for UTF-16 input, 4 for UTF-32 input.
template <int Bytes, bool BE>
struct UnitReader {
    static_assert(Bytes == 2 || Bytes == 4, "unit of 2 or 4 bytes");
    static constexpr int kWindow = 2 * Bytes;
    static constexpr int U = Bytes;

    // A BMP character after the legacy pre-rules.
    template <class W>
    static void put_bmp(Loop &L, W &w, unsigned c, int64_t pos) {
        if constexpr (W::kTarget == Target::Sjis || W::kTarget == Target::Jis) {
            if (c == 0xA5) {
                w.byte(L, 0x5C);
                return;
            }
        }
        if constexpr (is_legacy_target<W>()) {
            if (c == 0x203E) {
                w.byte(L, 0x7E);
                return;
            }
        }
        w.bmp(L, c, pos);
    }

    // "?" in place of the character, recorded with `code` (suppress keeps it
    // out of the output, the record is made all the same).
    template <class W>
    static void subst_recorded(Loop &L, W &w, int64_t pos, uint64_t code) {
        L.record(pos, code);
        w.subst(L);
    }

    // The common units without composition, widening or surrogates: ASCII
    // (line endings only when they stay as they are) and other BMP
    // characters.  Stops at anything else, which the general path handles;
    // every item starts under the loop's own two conditions.
    template <class W>
    void fast(Loop &L, W &w) {
        const unsigned char *p = L.p;
        const unsigned char *lim = L.step_end;
        if (L.end - lim < U - 1) lim = L.end - p >= U ? L.end - (U - 1) : p;
        const AsciiStops<> ascii{L.ltype == 0};
        [[maybe_unused]] const bool wide =
            (W::kTarget == Target::Utf8 || is_unit_target<W>()) && simd::wide_utf();
        [[maybe_unused]] const bool baseline = !wide && simd::utf_kernels_allowed();
        while (p < lim && L.out <= L.out_limit) {
            if constexpr (W::kTarget == Target::Utf8 || is_unit_target<W>()) {
                // Runs of everything but surrogates (and, from UTF-32,
                // values beyond the BMP) eight or sixteen units at a time.
                if (wide) {
                    simd::Span r;
                    if constexpr (is_unit_target<W>())
                        r = simd::units_to_units<U, BE, W::kUnitBytes, W::kBigEndian>(p, lim, L.out, L.out_limit,
                                                                                     ascii.keep_lines);
                    else if constexpr (U == 2)
                        r = simd::utf16_to_utf8<BE>(p, lim, L.out, L.out_limit, ascii.keep_lines);
                    else
                        r = simd::utf32_to_utf8<BE>(p, lim, L.out, L.out_limit, ascii.keep_lines);
                    if (r.p != p) {
                        p = r.p;
                        L.out = r.o;
                        continue;
                    }
                }
            }
            const uint32_t v = get_unit<U, BE>(p);
            if (v < 0x80) {
                if (ascii.stops(v)) break;
                if constexpr (U == 2) {
                    p = utf16_ascii_run<BE>(L, w, p, lim, ascii);
                    continue;
                }
                w.byte(L, v);
            } else {
                if (v - 0xD800 < 0x800 || v >= 0x10000) break;
                if constexpr (U == 2 && W::kTarget == Target::Utf8) {
                    if (v >= 0x800 && baseline) {
                        const unsigned char *q = utf16_to_utf8_run3<BE>(L, p, lim);
                        if (q != p) {
                            p = q;
                            continue;
                        }
                    }
                }
                if constexpr (is_legacy_target<W>()) {
                    if (v == 0xA5 || v == 0x203E) break;
                }
                w.bmp(L, v, L.pos(p));
            }
            p += U;
        }
        L.p = p;
    }

    template <class W>
    int step(Loop &L, W &w) {
        for (;;) {
            if (!L.utfmac && !L.hankana) {
                fast(L, w);
                if (!L.fast_ok(L.p)) return kGo;
            }
            const int r = one(L, w);
            if (r != kGo) return r;
            if (!L.fast_ok(L.p)) return kGo;
        }
    }

    int need(const Loop &L) const {
        const unsigned char *p = L.p;
        if (L.end - p < U) return U;
        const uint32_t v = get_unit<U, BE>(p);
        if (v < 0x80) return v == 0x0D && L.ltype != 0 ? 2 * U : U;
        if (v >= 0x10000) return U;
        if (L.hankana && is_hankana(v)) return 2 * U;   // a mark may follow
        if (U == 2 && v - 0xD800 < 0x400) return 2 * U; // a high surrogate
        if (v - 0xD800 < 0x800) return U;
        if (L.utfmac && unit_def(L.ctx, v) & 0xF0) return 2 * U;
        return U;
    }

    // One character at L.p.
    template <class W>
    int one(Loop &L, W &w) {
        {
            const unsigned char *p = L.p;
            if (L.end - p < U) return EUEXPEOD; // a partial unit ends the input
            const uint32_t v = get_unit<U, BE>(p);
            const bool has_next = L.end - p >= 2 * U;

            if (v < 0x80) {
                if (v == 0x0D) {
                    if (has_next && get_unit<U, BE>(p + U) == 0x0A) {
                        line_end(L, w, kCRLF);
                        L.p = p + 2 * U;
                    } else {
                        line_end(L, w, kCR);
                        L.p = p + U;
                    }
                } else if (v == 0x0A) {
                    line_end(L, w, kLF);
                    L.p = p + U;
                } else {
                    w.byte(L, v);
                    L.p = p + U;
                }
                return kGo;
            }

            if constexpr (U == 4) {
                if (v >= 0x10000) {
                    w.supp(L, v, L.pos(p));
                    L.p = p + U;
                    return kGo;
                }
            }

            if (L.hankana && is_hankana(v)) {
                unsigned mark = 0;
                if (has_next) {
                    const uint32_t n = get_unit<U, BE>(p + U);
                    if (n == kHanVoiced || n == kHanSemiVoiced) mark = n;
                }
                const bool joined = write_widened(L, w, v, mark, L.pos(p + U), L.pos(p));
                L.p = p + (joined ? 2 * U : U);
                return kGo;
            }

            if (v - 0xD800 < 0x800) {
                if constexpr (U == 2) {
                    if (v < 0xDC00) { // high surrogate
                        // The end of the input cuts the pair: nothing is
                        // written for it.
                        if (!has_next) return EUEXPEOD;
                        const uint32_t n = get_unit<U, BE>(p + U);
                        if (n - 0xDC00 < 0x400) {
                            w.supp(L, 0x10000 + ((v - 0xD800) << 10) + (n - 0xDC00), L.pos(p));
                            L.p = p + 2 * U;
                            return kGo;
                        }
                        // Followed by something else: the substitute, and
                        // the next unit is read on its own.
                        subst_recorded(L, w, L.pos(p), v);
                        L.p = p + U;
                        return kGo;
                    }
                    // lone low surrogate: an ordinary BMP unit (below), which
                    // no target holds but UTF-8 and UTF-32
                } else {
                    // UTF-32 value in the surrogate range
                    if constexpr (!is_unit_target<W>()) {
                        if (v >= 0xD8C0 && v < 0xDC00) {
                            subst_recorded(L, w, L.pos(p), v);
                            L.p = p + U;
                            return kGo;
                        }
                    }
                }
                w.bmp(L, v, L.pos(p));
                L.p = p + U;
                return kGo;
            }

            if (L.utfmac && has_next) {
                const unsigned def = unit_def(L.ctx, v);
                if (def & 0xF0) {
                    const uint32_t n = get_unit<U, BE>(p + U);
                    const unsigned k = n < 0x10000 ? compose_mark(v, def, n) : 0;
                    if (k) {
                        put_bmp(L, w, k, L.pos(p + U));
                        L.p = p + 2 * U;
                        return kGo;
                    }
                }
            }

            put_bmp(L, w, v, L.pos(p));
            L.p = p + U;
        }
        return kGo;
    }
};

template <bool BE>
using Utf16Reader = UnitReader<2, BE>;
template <bool BE>
using Utf32Reader = UnitReader<4, BE>;

} // namespace tkv

#endif // TKV_CODEC_UTF16_H
