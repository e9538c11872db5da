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

// Bytes: 2 for UTF-16 input, 4 for UTF-32 input.
template <int Bytes, bool BE>
struct UnitReader {
    static_assert(Bytes == 2 || Bytes == 4, "unit of 2 or 4 bytes");
    static constexpr int kWindow = 2 * Bytes;
    static constexpr int U = Bytes;

    // A BMP character after the legacy pre-rules.
    template <class W>
    static void put_bmp(Loop &L, W &w, unsigned c, long pos) {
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
    static void subst_recorded(Loop &L, W &w, long pos, uint64_t code) {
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
        const bool keep_lines = L.ltype == 0;
        while (p < lim && L.out <= L.out_limit) {
            const uint32_t v = get_unit<U, BE>(p);
            if (v < 0x80) {
                if (!keep_lines && (v == 0x0D || v == 0x0A)) break;
                w.byte(L, v);
            } else {
                if (v - 0xD800 < 0x800 || v >= 0x10000) break;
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
                    if constexpr (W::kTarget == Target::Utf16) {
                        if (v >= 0x40000) {
                            subst_recorded(L, w, L.pos(p), 0xD800 + ((v - 0x10000) >> 10));
                        } else {
                            w.supp(L, v, L.pos(p), 0, false);
                        }
                    } else {
                        w.supp(L, v, L.pos(p), 0, false);
                    }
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
                        if constexpr (W::kTarget == Target::Utf16) {
                            if (v >= 0xD8C0) {
                                subst_recorded(L, w, L.pos(p), v);
                                L.p = p + U;
                                return kGo;
                            }
                            if (has_next) {
                                const uint32_t n = get_unit<U, BE>(p + U);
                                if (n - 0xDC00 < 0x400) {
                                    w.bmp(L, v, 0);
                                    w.bmp(L, n, 0);
                                    L.p = p + 2 * U;
                                    return kGo;
                                }
                            }
                            w.bmp(L, v, 0);
                            L.p = p + U;
                            return kGo;
                        } else {
                            if (has_next) {
                                const uint32_t n = get_unit<U, BE>(p + U);
                                if (n - 0xDC00 < 0x400) {
                                    const uint32_t cp = 0x10000 + ((v - 0xD800) << 10) + (n - 0xDC00);
                                    w.supp(L, cp, L.pos(p), 0, false);
                                    L.p = p + 2 * U;
                                    return kGo;
                                }
                                // followed by something else
                                if constexpr (W::kTarget == Target::Jis) {
                                    if (!L.suppress) subst_recorded(L, w, L.pos(p), 0);
                                } else if constexpr (W::kTarget == Target::Utf8 ||
                                                     W::kTarget == Target::Utf32) {
                                    subst_recorded(L, w, L.pos(p), v);
                                }
                                // Shift_JIS, EUC-JP: dropped silently
                                L.p = p + U;
                                return kGo;
                            }
                            // at the end of the input
                            if constexpr (W::kTarget == Target::Jis) {
                                if (!L.suppress) subst_recorded(L, w, L.pos(p), 0);
                                L.p = p + U;
                                return kGo;
                            } else {
                                return EUEXPEOD;
                            }
                        }
                    }
                    // lone low surrogate: an ordinary BMP unit (below)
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
