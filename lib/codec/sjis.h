// Shift_JIS: the reader of the Shift_JIS family (plain Shift_JIS, CP932,
// Shift_JIS-2004) and the writer of Shift_JIS targets.
//
// Reading: 00..7F are single-byte characters (CR and LF line endings),
// A1..DF half-width katakana, every other byte the first byte of a
// double-byte code.  A second byte that makes no mapped character and is
// ASCII is not taken: the lead byte alone is the substitute (recorded with
// its own value) and the ASCII byte is read again; any other second byte is
// taken whatever its value.  Codes go through `sjis2uni_table` (16-bit
// entries; 32-bit code points for the Shift_JIS-2004 table).  Shift_JIS ->
// Shift_JIS copies the other double-byte codes unchanged.
//
// Writing: ASCII bytes as they are, U+FF61..U+FF9F as the single bytes
// A1..DF, other BMP characters through `uni2sjis_table`, plane 2 through the
// Shift_JIS-2004 supplementary table whatever the target variant; "?" for
// what has no mapping.
#ifndef TKV_CODEC_SJIS_H
#define TKV_CODEC_SJIS_H

#include "codec/legacy.h"

namespace tkv {

struct SjisWriter {
    static constexpr int kThreshold = 8189;
    static constexpr Target kTarget = Target::Sjis;
    static constexpr bool kRetryWidened = true;

    const uint16_t *tab = nullptr;
    size_t size = 0;
    const uint32_t *srg = nullptr;
    size_t srg_size = 0;
    PairJoin join;

    void start(Loop &L, int) {
        const TkvInfo *ctx = L.ctx;
        tab = ctx->uni2sjis_table;
        size = tab ? ctx->uni2sjis_size : 0;
        srg = ctx->uni2sjis_srg;
        srg_size = srg ? ctx->uni2sjis_srg_size : 0;
        join.on = tab == _unibe2sjis2004_table;
    }
    void finish(Loop &L) { join.release(L); }
    void byte(Loop &L, unsigned b) {
        join.release(L);
        L.put(b);
    }

    // Table entry of a BMP character; surrogate codes never map.
    unsigned lookup(unsigned u) const {
        return (u < size && u - 0xD800u >= 0x800u) ? tab[u] : 0u;
    }
    void bmp(Loop &L, unsigned u, int64_t pos) {
        if (join.base) [[unlikely]] {
            if (const unsigned c = join.join(L, u)) {
                const unsigned s = jis_to_sjis(c);
                L.out[-2] = static_cast<unsigned char>(s >> 8);
                L.out[-1] = static_cast<unsigned char>(s);
                return;
            }
        }
        if (u - kHanFirst <= kHanLast - kHanFirst) {
            L.put(u - 0xFEC0);
            return;
        }
        const unsigned v = lookup(u);
        if (v) [[likely]] {
            if (v > 0xFF) {
                L.put2(v >> 8, v & 0xFF);
                join.wrote(L, u);
            } else {
                L.put(v);
            }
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
        L.put((b & 0x7F) | 0x80);
    }
    // For the readers' run loops: whether nothing is held (JIS X 0213
    // targets go the one-item way, a base may join the next character).
    bool run_ready() const { return !join.on; }
    // Writes the BMP character u at o as `bmp` does when it has a mapping
    // (nothing recorded) and returns true; false when it has none.
    bool run_put(unsigned char *&o, unsigned u) const {
        if (u - kHanFirst <= kHanLast - kHanFirst) {
            *o++ = static_cast<unsigned char>(u - 0xFEC0);
            return true;
        }
        const unsigned v = lookup(u);
        if (v > 0xFF) {
            o[0] = static_cast<unsigned char>(v >> 8);
            o[1] = static_cast<unsigned char>(v);
            o += 2;
            return true;
        }
        if (v == 0) return false;
        *o++ = static_cast<unsigned char>(v);
        return true;
    }
    bool maps_bmp(Loop &, unsigned u) {
        if (is_hankana(u)) return true;
        const unsigned v = lookup(u);
        return v != 0 && v != '?';
    }
    static bool wide_wa_ok(const TkvInfo *ctx) { return ctx->uni2sjis_table == _unibe2sjis2004_table; }
};

// Entry: uint16_t, or uint32_t for the Shift_JIS-2004 table.  Window: the
// carry window of the converter (2 for legacy targets, 4 for Unicode ones).
template <class Entry, int Window>
struct SjisReader {
    static constexpr int kWindow = Window;

    const Entry *tab = nullptr;
    size_t size = 0;

    template <class W>
    void begin(Loop &L, W &) {
        tab = static_cast<const Entry *>(L.ctx->sjis2uni_table);
        size = tab ? L.ctx->sjis2uni_size : 0;
    }

    int need(const Loop &L) const {
        if (L.p == L.end) return 1;
        const unsigned b = *L.p;
        if (b < 0x80) return line_end_need(L, b);
        if (b - 0xA1u < 0x3Fu) return L.hankana ? 2 : 1; // a mark may follow
        return 2;
    }

    // A half-width katakana byte (A1..DF) at p.
    template <class W>
    const unsigned char *kana(Loop &L, W &w, const unsigned char *p) {
        const unsigned b = *p;
        if (L.hankana) {
            unsigned k = kHanFirst + (b - 0xA1);
            if constexpr (is_unicode_target(W::kTarget)) {
                // These members start from what the table gives.
                const uint32_t v = b < size ? tab[b] : 0;
                if (!is_hankana(v)) {
                    emit_decoded(L, w, v, b, L.pos(p));
                    return p + 1;
                }
                k = v;
            }
            unsigned mark = 0;
            if (p + 1 < L.end) {
                if (p[1] == 0xDE)
                    mark = kHanVoiced;
                else if (p[1] == 0xDF)
                    mark = kHanSemiVoiced;
            }
            const int64_t pos = L.pos(p);
            return p + (write_widened(L, w, k, mark, pos, pos) ? 2 : 1);
        }
        if constexpr (is_unicode_target(W::kTarget)) {
            const uint32_t v = b < size ? tab[b] : 0;
            emit_decoded(L, w, v, b, L.pos(p));
        } else {
            w.hankana(L, b);
        }
        return p + 1;
    }

    // First bytes of two-byte codes: 80..A0 and E0..FF.
    struct Lead {
        static constexpr simd::PairFamily kFamily = simd::PairFamily::Sjis;
        static bool lead(unsigned b) { return b >= 0x80 && b - 0xA1u >= 0x3Fu; }
#if defined(__SSE2__)
        static unsigned others(__m128i v) {
            const __m128i k = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(0xA1)));
            const __m128i kana = _mm_cmpeq_epi8(_mm_min_epu8(k, _mm_set1_epi8(0x3E)), k);
            return (~static_cast<unsigned>(_mm_movemask_epi8(v)) & 0xFFFFu) |
                   static_cast<unsigned>(_mm_movemask_epi8(kana));
        }
#elif defined(__wasm_simd128__)
        static unsigned others(v128_t v) {
            const v128_t kana = wasm_u8x16_le(wasm_i8x16_sub(v, wasm_i8x16_splat(static_cast<int8_t>(0xA1))),
                                              wasm_i8x16_splat(0x3E));
            return (~wasm_i8x16_bitmask(v) & 0xFFFFu) | wasm_i8x16_bitmask(kana);
        }
#endif
    };

    // The run loop (legacy.h), from p; returns where it stopped.  Half-width
    // katakana only toward Unicode (legacy writers take them by their byte).
    template <class W>
    const unsigned char *run(Loop &L, W &w, const unsigned char *p, AsciiStops<> ascii) const {
        const Entry *const t = tab;
        const size_t n = size;
        const bool kana = !L.hankana && is_unicode_target(W::kTarget);
        return run_codes<Lead>(L, w, p, ascii, t, n, kana, [=](const unsigned char *q, unsigned char *&o, const W &wt) {
            const unsigned b = q[0];
            if (kana && b - 0xA1u < 0x3Fu && run_put(wt, o, b < n ? t[b] : 0u)) return q + 1;
            return q;
        });
    }

    template <class W>
    int step(Loop &L, W &w) {
        const StepPos at(L);
        const unsigned char *p = L.p;
        const AsciiStops<> ascii{L.ltype == 0};
        // Shift_JIS to Shift_JIS copies the codes: no run loop.
        constexpr bool kRuns = has_run_loop<W>() && W::kTarget != Target::Sjis;
        [[maybe_unused]] const bool runs = kRuns && legacy_runs();
        for (;;) {
            if constexpr (kRuns) {
                if (step_run(*this, L, w, p, ascii, runs)) return kGo;
            }
            const unsigned b = *p;
            if (b < 0x80) {
                if (ascii.stops(b))
                    p = read_line_end(L, w, p);
                else
                    p = ascii_run(L, w, p, ascii);
            } else if (b - 0xA1u < 0x3Fu) {
                p = kana(L, w, p);
            } else {
                if (p + 1 >= L.end) [[unlikely]] {
                    L.p = p;
                    return EUEXPEOD;
                }
                const unsigned c = p[1];
                const unsigned code = b << 8 | c;
                // The entry first: a test of the second byte alone would be
                // a branch taken at random (a third of the second bytes of
                // Japanese text are below 0x80).
                const uint32_t v = code < size ? tab[code] : 0;
                if (v == 0 && c < 0x80) [[unlikely]] {
                    // No character ends in this ASCII byte: the substitute
                    // stands for the lead byte alone and the byte is read
                    // again as its own character (a quote or a line feed
                    // is never swallowed).
                    emit_decoded(L, w, 0, b, at(p));
                    ++p;
                } else {
                    if constexpr (W::kTarget == Target::Sjis) {
                        L.put2(b, c);
                    } else {
                        emit_decoded(L, w, v, code, at(p));
                    }
                    p += 2;
                }
            }
            L.p = p;
            if (!L.fast_ok(p)) return kGo;
        }
    }
};

// Whether the installed Shift_JIS decoding table has 32-bit entries.
inline bool sjis_source_wide(const TkvInfo *ctx) { return source_tables_wide(ctx, Family::Sjis, TYPE_SJIS); }

// Runs a Shift_JIS source converter with the writer W, choosing the table
// width once.
template <int Window, class W>
inline int run_sjis_source(TkvInfo *ctx, int bom) {
    if (sjis_source_wide(ctx)) return run_conversion<SjisReader<uint32_t, Window>, W>(ctx, bom);
    return run_conversion<SjisReader<uint16_t, Window>, W>(ctx, bom);
}

} // namespace tkv

#endif // TKV_CODEC_SJIS_H
