// EUC-JP: the reader of the EUC-JP family (EUC-JP, CP20932, CP51932,
// eucJP-ms, EUC-JIS-2004) and the writer of EUC-JP targets.
//
// Reading: A1..FF start a two-byte character, 8E (SS2) a half-width
// katakana pair, 8F (SS3) a three-byte character; CR and LF are line
// endings and every other byte (00..7F, 80..8D, 90..A0) is a character of
// its own: ASCII, or the C1 control or NBSP of the same value (copied to
// EUC-JP, U+0080..U+00A0 in Unicode, the substitute in Shift_JIS and
// ISO-2022-JP).  An ASCII byte where a character's next byte should be, that makes no
// mapped character, is never taken into it: the bytes before it stand for
// one substitute and it is read again.  Two-byte codes go through `euc2uni_table`, three-byte codes through
// `euc2uni_table8f` (16-bit entries; 32-bit code points for EUC-JIS-2004).
//
// Writing: ASCII bytes as they are, BMP characters through the 32-bit table
// when one is installed (codes of one, two or three bytes) or else the
// 16-bit table, plane 2 through the EUC-JIS-2004 supplementary table
// whatever the target variant; "?" for what has no mapping.
#ifndef TKV_CODEC_EUC_H
#define TKV_CODEC_EUC_H

#include "codec/legacy.h"

namespace tkv {

struct EucWriter {
    static constexpr int kThreshold = 8188;
    static constexpr Target kTarget = Target::Euc;
    static constexpr bool kRetryWidened = false;

    const uint16_t *t16 = nullptr;
    const uint32_t *t32 = nullptr;
    size_t size = 0;
    const uint32_t *srg = nullptr;
    size_t srg_size = 0;
    PairJoin join;

    void start(Loop &L, int) {
        const TkvInfo *ctx = L.ctx;
        t32 = ctx->uni2euc_table32;
        if (t32) {
            size = ctx->uni2euc32_size;
        } else {
            t16 = ctx->uni2euc_table;
            size = t16 ? ctx->uni2euc_size : 0;
        }
        srg = ctx->uni2euc_srg;
        srg_size = srg ? ctx->uni2euc_srg_size : 0;
        join.on = t32 == _unibe2euc2004_table;
    }
    void finish(Loop &L) { join.release(L); }
    void byte(Loop &L, unsigned b) {
        join.release(L);
        L.put(b);
    }

    uint32_t lookup(unsigned u) const {
        if (u >= size || u - 0xD800u < 0x800u) return 0;
        return t32 ? t32[u] : t16[u];
    }
    static void put_code(Loop &L, uint32_t v) {
        if (v > 0xFFFF) {
            L.put((v >> 16) & 0xFF);
            L.put2((v >> 8) & 0xFF, v & 0xFF);
        } else if (v > 0xFF) {
            L.put2(v >> 8, v & 0xFF);
        } else {
            L.put(v);
        }
    }
    void bmp(Loop &L, unsigned u, int64_t pos) {
        if (join.base) [[unlikely]] {
            if (const unsigned c = join.join(L, u)) {
                L.out[-2] = static_cast<unsigned char>((c >> 8) | 0x80);
                L.out[-1] = static_cast<unsigned char>((c & 0xFF) | 0x80);
                return;
            }
        }
        const uint32_t v = lookup(u);
        if (v) [[likely]] {
            put_code(L, v);
            if (v - 0x100u <= 0xFEFFu) join.wrote(L, u);
            return;
        }
        L.record(pos, u);
        if (!L.suppress) L.put('?');
    }
    void pair(Loop &L, unsigned base, unsigned mark, int64_t pos) {
        bmp(L, base, pos);
        bmp(L, mark, pos);
    }
    void supp(Loop &L, uint32_t cp, int64_t pos) {
        join.release(L);
        const uint32_t i = cp - 0x20000;
        const uint32_t v = (i < 0x10000 && i < srg_size) ? srg[i] : 0;
        if (v) {
            if (((v >> 16) & 0xFF) == 0x8F) L.put(0x8F);
            L.put2((v >> 8) & 0xFF, v & 0xFF);
            return;
        }
        L.record(pos, cp);
        if (!L.suppress) L.put('?');
    }
    void subst(Loop &L) {
        join.release(L);
        if (!L.suppress) L.put('?');
    }
    void hankana(Loop &L, unsigned b) {
        join.release(L);
        L.put2(0x8E, (b & 0x7F) | 0x80);
    }
    // For the readers' run loops: whether nothing is held (JIS X 0213
    // targets go the one-item way, a base may join the next character).
    bool run_ready() const { return !join.on; }
    // Writes the BMP character u at o as `bmp` does when it has a mapping
    // (nothing recorded) and returns true; false when it has none.
    bool run_put(unsigned char *&o, unsigned u) const {
        const uint32_t v = lookup(u);
        if (v - 0x100u <= 0xFEFFu) {
            o[0] = static_cast<unsigned char>(v >> 8);
            o[1] = static_cast<unsigned char>(v);
            o += 2;
            return true;
        }
        if (v == 0) return false;
        if (v > 0xFFFF) {
            o[0] = static_cast<unsigned char>(v >> 16);
            o[1] = static_cast<unsigned char>(v >> 8);
            o[2] = static_cast<unsigned char>(v);
            o += 3;
        } else {
            *o++ = static_cast<unsigned char>(v);
        }
        return true;
    }
    bool maps_bmp(Loop &, unsigned u) { return lookup(u) != 0; }
    static bool wide_wa_ok(const TkvInfo *ctx) { return ctx->uni2euc_table32 == _unibe2euc2004_table; }
};

// Entry: uint16_t, or uint32_t for the EUC-JIS-2004 tables.
template <class Entry>
struct EucReader {
    static constexpr int kWindow = 4;

    const Entry *tab = nullptr;
    size_t size = 0;
    const Entry *tab8f = nullptr;
    size_t off8f = 0;
    size_t size8f = 0;

    template <class W>
    void begin(Loop &L, W &) {
        const TkvInfo *ctx = L.ctx;
        tab = static_cast<const Entry *>(ctx->euc2uni_table);
        size = tab ? ctx->euc2uni_size : 0;
        tab8f = static_cast<const Entry *>(ctx->euc2uni_table8f);
        size8f = tab8f ? ctx->euc2uni_8f_size : 0;
        off8f = ctx->euc2uni_8f_offset;
    }

    int need(const Loop &L) const {
        const unsigned char *p = L.p;
        if (p == L.end) return 1;
        const unsigned b = *p;
        if (b < 0x80) return line_end_need(L, b);
        if (b >= 0xA1) return 2;
        if (b == 0x8E) {
            if (L.end - p < 2) return 2;
            return L.hankana && p[1] - 0xA1u < 0x3Fu ? 4 : 2; // 8E DE or 8E DF may follow
        }
        if (b == 0x8F) return L.end - p >= 2 && p[1] < 0x80 ? 2 : 3;
        return 1;
    }

    // A lead byte at p whose next byte is ASCII and makes no character with
    // it: the substitute stands for the lead byte alone (recorded with its
    // value) and the ASCII byte is read again as its own character.
    template <class W>
    static const unsigned char *lone_lead(Loop &L, W &w, const unsigned char *p, unsigned b, long pos) {
        emit_decoded(L, w, 0, b, pos);
        return p + 1;
    }

    // First bytes of two-byte codes of the main set: A1..FF.
    struct Lead {
        static constexpr simd::PairFamily kFamily = simd::PairFamily::Euc;
        static bool lead(unsigned b) { return b >= 0xA1; }
#if defined(__SSE2__)
        static unsigned others(__m128i v) {
            const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(0xA0))), v);
            return static_cast<unsigned>(_mm_movemask_epi8(below));
        }
#elif defined(__wasm_simd128__)
        static unsigned others(v128_t v) {
            return wasm_i8x16_bitmask(wasm_u8x16_le(v, wasm_i8x16_splat(static_cast<int8_t>(0xA0))));
        }
#endif
    };

    // The run loop (legacy.h), from p; returns where it stopped.  SS2
    // codes are taken when not widened (their entries are the half-width
    // katakana), SS3 codes are not.
    template <class W>
    const unsigned char *run(Loop &L, W &w, const unsigned char *p, AsciiStops<> ascii) const {
        const Entry *const t = tab;
        const size_t n = size;
        const bool kana = !L.hankana;
        return run_codes<Lead>(L, w, p, ascii, t, n, kana, [=](const unsigned char *q, unsigned char *&o, const W &wt) {
            const unsigned code = load_pair(q);
            if (kana && code >> 8 == 0x8E && (code & 0x80) && run_put(wt, o, code < n ? t[code] : 0u)) return q + 2;
            return q;
        });
    }

    template <class W>
    int step(Loop &L, W &w) {
        const StepPos at(L);
        const unsigned char *p = L.p;
        const AsciiStops<> ascii{L.ltype == 0};
        [[maybe_unused]] const bool runs = has_run_loop<W>() && legacy_runs();
        for (;;) {
            if constexpr (has_run_loop<W>()) {
                if (step_run(*this, L, w, p, ascii, runs)) return kGo;
            }
            const unsigned b = *p;
            if (b >= 0xA1) {
                if (p + 1 >= L.end) [[unlikely]] {
                    L.p = p;
                    return EUEXPEOD;
                }
                const unsigned code = b << 8 | p[1];
                const uint32_t v = code < size ? tab[code] : 0;
                if (v == 0 && p[1] < 0x80) [[unlikely]] {
                    p = lone_lead(L, w, p, b, at(p));
                } else {
                    emit_decoded(L, w, v, code, at(p));
                    p += 2;
                }
            } else if (b < 0x80) {
                if (ascii.stops(b))
                    p = read_line_end(L, w, p);
                else
                    p = ascii_run(L, w, p, ascii);
            } else if (b == 0x8E) {
                if (p + 1 >= L.end) [[unlikely]] {
                    L.p = p;
                    return EUEXPEOD;
                }
                const unsigned c = p[1];
                if (c < 0x80) [[unlikely]] {
                    p = lone_lead(L, w, p, b, at(p)); // no table maps 8E 00..8E 7F
                } else if (L.hankana && c - 0xA1u < 0x3Fu) {
                    unsigned mark = 0;
                    if (p + 3 < L.end && p[2] == 0x8E) {
                        if (p[3] == 0xDE)
                            mark = kHanVoiced;
                        else if (p[3] == 0xDF)
                            mark = kHanSemiVoiced;
                    }
                    const int64_t pos = L.pos(p);
                    p += write_widened(L, w, kHanFirst + (c - 0xA1), mark, pos, pos) ? 4 : 2;
                } else {
                    if constexpr (W::kTarget == Target::Jis) {
                        w.hankana(L, c); // no table: the second byte's 7 bits
                    } else {
                        const unsigned code = 0x8E00 | c;
                        const uint32_t v = code < size ? tab[code] : 0;
                        emit_decoded(L, w, v, code, at(p));
                    }
                    p += 2;
                }
            } else if (b == 0x8F) {
                if (p + 1 < L.end && p[1] < 0x80) [[unlikely]] {
                    p = lone_lead(L, w, p, b, at(p));
                } else {
                    if constexpr (W::kTarget == Target::Jis) {
                        // ISO-2022-JP output drops an SS3 that no character
                        // byte follows and reads that byte afresh.
                        if (p + 1 < L.end && p[1] < 0xA1) {
                            ++p;
                            L.p = p;
                            if (!L.fast_ok(p)) return kGo;
                            continue;
                        }
                    }
                    if (L.end - p < 3) [[unlikely]] {
                        L.p = p;
                        return EUEXPEOD;
                    }
                    const unsigned c = p[1] << 8 | p[2];
                    const size_t i = static_cast<size_t>(c) - off8f;
                    const uint32_t v = i < size8f ? tab8f[i] : 0;
                    if (v == 0 && p[2] < 0x80) [[unlikely]] {
                        // 8F and its second byte stand for one substitute;
                        // the ASCII third byte is read again.
                        emit_decoded(L, w, 0, 0x8F00u | p[1], at(p));
                        p += 2;
                    } else {
                        emit_decoded(L, w, v, 0x8F0000u | c, at(p));
                        p += 3;
                    }
                }
            } else {
                // 80..8D, 90..A0: the code points of the same value.  EUC-JP
                // output copies them; in Shift_JIS and ISO-2022-JP output
                // they would start or break a character, so they are the
                // substitute there.
                if constexpr (W::kTarget == Target::Sjis || W::kTarget == Target::Jis)
                    emit_decoded(L, w, 0, b, at(p));
                else if constexpr (W::kTarget == Target::Utf8)
                    w.bmp(L, b, at(p));
                else
                    w.byte(L, b);
                ++p;
            }
            L.p = p;
            if (!L.fast_ok(p)) return kGo;
        }
    }
};

// Whether the installed EUC-JP decoding tables (both halves) have 32-bit entries.
inline bool euc_source_wide(const TkvInfo *ctx) { return source_tables_wide(ctx, Family::Euc, TYPE_EUC); }

template <class W>
inline int run_euc_source(TkvInfo *ctx, int bom) {
    if (euc_source_wide(ctx)) return run_conversion<EucReader<uint32_t>, W>(ctx, bom);
    return run_conversion<EucReader<uint16_t>, W>(ctx, bom);
}

} // namespace tkv

#endif // TKV_CODEC_EUC_H
