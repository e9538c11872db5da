// Reading UTF-8: decoding, composition of decomposed kana and Cyrillic
// letters (UTF8-MAC), widening of half-width katakana, and the substitutes
// for ill-formed input.  Used with every writer through run_conversion.
#ifndef TKV_CODEC_UTF8_H
#define TKV_CODEC_UTF8_H

#include "codec/unicode_writers.h"
#include "codec/katakana_widening.h"
#include "codec/legacy.h"
#include "codec/simd_utf.h"

namespace tkv {

template <class W>
constexpr bool is_legacy_target() {
    return W::kTarget == Target::Sjis || W::kTarget == Target::Euc || W::kTarget == Target::Jis;
}
template <class W>
constexpr bool is_unit_target() {
    return W::kTarget == Target::Utf16 || W::kTarget == Target::Utf32;
}

inline bool utf8_cont(unsigned b) { return (b & 0xC0) == 0x80; }

struct Utf8Reader {
    static constexpr int kWindow = 6;

    // Invalid bytes seen since the last decoded character.
    int64_t run_pos = 0;
    long run_len = 0;
    // Substitutes of a closed run still to be written, and where the next
    // one is recorded.
    long subs_pending = 0;
    int64_t subs_pos = 0;

    void close_run() {
        subs_pending += (run_len + 2) / 3;
        subs_pos = run_pos;
        run_len = 0;
    }

    // One substitute of a run, recorded whether or not `suppress` keeps it
    // out of the output.
    template <class W>
    void emit_sub(Loop &L, W &w) {
        L.record(subs_pos, 0);
        w.subst(L);
        subs_pos += 3;
        --subs_pending;
    }

    // A decoded BMP character (not a line ending, not ASCII of one byte).
    template <class W>
    static void put_bmp(Loop &L, W &w, unsigned c, int64_t pos) {
        if constexpr (is_legacy_target<W>()) {
            if (c == 0x203E) {
                w.byte(L, 0x7E);
                return;
            }
        }
        w.bmp(L, c, pos);
    }

    // Toward Shift_JIS and EUC-JP: the run loop of the legacy readers
    // (legacy.h) turned round.  ASCII, and sequences of two and three bytes
    // that the writer maps (`run_put`), with the positions in registers;
    // stops where `fast` would go on with something else, at a character
    // without a mapping (which the one-item way records) and at the bounds.
    template <class W>
    static const unsigned char *legacy_run(Loop &L, W &w, const unsigned char *p, const unsigned char *lim,
                                           AsciiStops<> ascii) {
        const unsigned char *const olim = L.out_limit;
        unsigned char *o = L.out;
        const W tables = w; // a copy the stores cannot reach: its fields stay in registers
        while (p < lim && o <= olim) {
            const unsigned b0 = p[0];
            if (b0 - 0xE0u <= 0x0Fu) {
                if (!utf8_cont(p[1]) || !utf8_cont(p[2])) break;
                const unsigned c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                if (c == 0x203E || !tables.run_put(o, c)) break;
                p += 3;
            } else if (b0 < 0x80) {
                if (ascii.stops(b0)) break;
                L.out = o;
                p = ascii_run(L, w, p, ascii);
                o = L.out;
            } else if (b0 - 0xC0u <= 0x1Fu && utf8_cont(p[1])) {
                if (!tables.run_put(o, ((b0 & 0x1F) << 6) | (p[1] & 0x3F))) break;
                p += 2;
            } else {
                break;
            }
        }
        L.out = o;
        return p;
    }

    // The common characters without composition, widening or pending
    // substitutes: ASCII (line endings only when they stay as they are),
    // and well-formed two-, three- and four-byte sequences.  Stops at
    // anything else, which the general path below handles.  Every item
    // starts under the loop's own two conditions, so the result is the
    // same as one item per step.
    template <class W>
    void fast(Loop &L, W &w) {
        const unsigned char *p = L.p;
        // All four bytes of a sequence are inside the block below `lim`.
        const unsigned char *lim = L.step_end;
        if (L.end - lim < 3) lim = L.end - p >= 4 ? L.end - 3 : p;
        const AsciiStops<> ascii{L.ltype == 0};
        [[maybe_unused]] const bool wide = is_unit_target<W>() && simd::wide_utf();
        [[maybe_unused]] bool runs = false;
        if constexpr (W::kTarget == Target::Sjis || W::kTarget == Target::Euc) runs = legacy_runs() && w.run_ready();
        while (p < lim && L.out <= L.out_limit) {
            if constexpr (W::kTarget == Target::Sjis || W::kTarget == Target::Euc) {
                if (runs) {
                    p = legacy_run(L, w, p, lim, ascii);
                    if (p >= lim || L.out > L.out_limit) break;
                }
            }
            if constexpr (is_unit_target<W>()) {
                // Runs of ASCII and of two- and three-byte characters eight
                // or sixteen at a time.
                if (wide) {
                    const simd::Span r = simd::utf8_to_units<W::kUnitBytes, W::kBigEndian>(p, lim, L.out, L.out_limit,
                                                                                         ascii.keep_lines);
                    if (r.p != p) {
                        p = r.p;
                        L.out = r.o;
                        continue;
                    }
                }
            }
            const unsigned b0 = p[0];
            if (b0 < 0x80) {
                if (ascii.stops(b0)) break;
                p = ascii_run(L, w, p, ascii);
                continue;
            }
            if (b0 >= 0xE0 && b0 <= 0xEF) {
                if (!utf8_cont(p[1]) || !utf8_cont(p[2])) break;
                const unsigned c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
                if constexpr (is_legacy_target<W>()) {
                    if (c == 0x203E) break;
                }
                w.bmp(L, c, L.pos(p));
                p += 3;
                continue;
            }
            if (b0 >= 0xC0 && b0 <= 0xDF) {
                if (!utf8_cont(p[1])) break;
                if constexpr (W::kTarget == Target::Utf8) {
                    L.put2(p[0], p[1]);
                } else {
                    w.bmp(L, ((b0 & 0x1F) << 6) | (p[1] & 0x3F), L.pos(p));
                }
                p += 2;
                continue;
            }
            if (b0 >= 0xF0 && b0 <= 0xF7 && utf8_cont(p[1]) && utf8_cont(p[2]) && utf8_cont(p[3])) {
                if constexpr (W::kTarget == Target::Utf8) {
                    L.put2(p[0], p[1]);
                    L.put2(p[2], p[3]);
                } else {
                    const uint32_t c = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                                       (p[3] & 0x3Fu);
                    if (c < 0x10000) break;
                    w.supp(L, c, L.pos(p));
                }
                p += 4;
                continue;
            }
            break;
        }
        L.p = p;
    }

    template <class W>
    int step(Loop &L, W &w) {
        for (;;) {
            if (run_len == 0 && subs_pending == 0 && !L.utfmac && !L.hankana) {
                fast(L, w);
                if (!L.fast_ok(L.p)) return kGo;
            }
            const int r = one(L, w);
            if (r != kGo) return r;
            if (!L.fast_ok(L.p)) return kGo;
        }
    }

    int need(const Loop &L) const {
        if (subs_pending) return 0; // one substitute per step
        const unsigned char *p = L.p;
        const long avail = L.end - p;
        if (avail == 0) return 1;
        const unsigned b0 = p[0];
        // A run closed here goes on with the character at p in the same step.
        if (b0 < 0x80) return b0 == 0x0D && L.ltype != 0 ? 2 : 1;
        const long n = b0 >= 0xC0 && b0 <= 0xDF ? 2 : b0 >= 0xE0 && b0 <= 0xEF ? 3 : b0 >= 0xF0 && b0 <= 0xF7 ? 4 : 1;
        for (long i = 1; i < n && i < avail; ++i)
            if (!utf8_cont(p[i])) return 1; // not a character: one invalid byte
        if (avail < n) return static_cast<int>(n);
        // A mark that may follow: composed, or joined to a widened katakana.
        if (n == 2 && L.utfmac && (unit_def(L.ctx, ((b0 & 0x1F) << 6) | (p[1] & 0x3F)) & 0xC0)) return 4;
        if (n == 3) {
            const unsigned c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (L.hankana && is_hankana(c)) return 6;
            if (L.utfmac && (unit_def(L.ctx, c) & (kPropTakesVoiced | kPropTakesSemiVoiced))) return 6;
        }
        return static_cast<int>(n);
    }

    // One item (or one pending substitute) at L.p.
    template <class W>
    int one(Loop &L, W &w) {
        if (subs_pending) {
            emit_sub(L, w);
            return kGo;
        }
        const unsigned char *p = L.p;
        const unsigned b0 = p[0];
        if (b0 < 0x80) {
            if (run_len) {
                close_run();
                return kGo;
            }
            if (b0 == 0x0D) {
                if (p + 1 < L.end && p[1] == 0x0A) {
                    line_end(L, w, kCRLF);
                    L.p = p + 2;
                } else {
                    line_end(L, w, kCR);
                    L.p = p + 1;
                }
            } else if (b0 == 0x0A) {
                line_end(L, w, kLF);
                L.p = p + 1;
            } else {
                w.byte(L, b0);
                L.p = p + 1;
            }
            return kGo;
        }
        const long avail = L.end - p;
        if (b0 >= 0xC0 && b0 <= 0xDF && avail >= 2 && utf8_cont(p[1])) {
            if (run_len) {
                close_run();
                return kGo;
            }
            const unsigned c = ((b0 & 0x1F) << 6) | (p[1] & 0x3F);
            if (L.utfmac && avail >= 4 && p[2] >= 0xC0 && p[2] <= 0xDF && utf8_cont(p[3])) {
                const unsigned def = unit_def(L.ctx, c);
                if (def & 0xC0) {
                    const unsigned m = ((p[2] & 0x1F) << 6) | (p[3] & 0x3F);
                    const unsigned k = compose_mark(c, def, m);
                    if (k) {
                        put_bmp(L, w, k, L.pos(p));
                        L.p = p + 4;
                        return kGo;
                    }
                }
            }
            if constexpr (W::kTarget == Target::Utf8) {
                L.put2(p[0], p[1]);
            } else {
                put_bmp(L, w, c, L.pos(p));
            }
            L.p = p + 2;
            return kGo;
        }
        if (b0 >= 0xE0 && b0 <= 0xEF && avail >= 3 && utf8_cont(p[1]) && utf8_cont(p[2])) {
            if (run_len) {
                close_run();
                return kGo;
            }
            const unsigned c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (L.utfmac && avail >= 6 && p[3] >= 0xE0 && p[3] <= 0xEF && utf8_cont(p[4]) &&
                utf8_cont(p[5])) {
                const unsigned def = unit_def(L.ctx, c);
                if (def & (kPropTakesVoiced | kPropTakesSemiVoiced)) {
                    const unsigned m = ((p[3] & 0x0F) << 12) | ((p[4] & 0x3F) << 6) | (p[5] & 0x3F);
                    const unsigned k = compose_mark(c, def, m);
                    if (k) {
                        put_bmp(L, w, k, L.pos(p));
                        L.p = p + 6;
                        return kGo;
                    }
                }
            }
            if (L.hankana && is_hankana(c)) {
                unsigned mark = 0;
                if (avail >= 6 && p[3] == 0xEF && p[4] == 0xBE && (p[5] == 0x9E || p[5] == 0x9F))
                    mark = 0xFF80u | (p[5] & 0x3Fu);
                const int64_t pos = L.pos(p);
                L.p = p + (write_widened(L, w, c, mark, pos, pos) ? 6 : 3);
                return kGo;
            }
            put_bmp(L, w, c, L.pos(p));
            L.p = p + 3;
            return kGo;
        }
        if (b0 >= 0xF0 && b0 <= 0xF7 && avail >= 4 && utf8_cont(p[1]) && utf8_cont(p[2]) &&
            utf8_cont(p[3])) {
            if (run_len) {
                close_run();
                return kGo;
            }
            if constexpr (W::kTarget == Target::Utf8) {
                L.put2(p[0], p[1]);
                L.put2(p[2], p[3]);
            } else {
                const uint32_t c = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) |
                                   ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
                if (c < 0x10000)
                    put_bmp(L, w, c, L.pos(p)); // an overlong form of a BMP character
                else
                    w.supp(L, c, L.pos(p));
            }
            L.p = p + 4;
            return kGo;
        }
        // Not a complete sequence.
        if (b0 >= 0xC0 && b0 <= 0xF7) {
            const long need = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
            if (avail < need) {
                bool all_cont = true;
                for (const unsigned char *q = p + 1; q < L.end; ++q)
                    if (!utf8_cont(*q)) {
                        all_cont = false;
                        break;
                    }
                if (all_cont) {
                    // The input ends inside this character: the substitutes
                    // of a run before it are written first, then the cut
                    // character ends the conversion, writing nothing.
                    if (run_len) {
                        close_run();
                        return kGo;
                    }
                    return EUEXPEOD;
                }
            }
        }
        if constexpr (W::kTarget == Target::Jis) {
            if (b0 == 0xA5) {
                if (run_len) {
                    close_run();
                    return kGo;
                }
                w.byte(L, 0x5C);
                L.p = p + 1;
                return kGo;
            }
        }
        if (run_len == 0) run_pos = L.pos(p);
        ++run_len;
        L.p = p + 1;
        return kGo;
    }

    template <class W>
    int at_end(Loop &L, W &w) {
        if (run_len) close_run();
        if (subs_pending) {
            emit_sub(L, w);
            return kGo;
        }
        return kDone;
    }
};

} // namespace tkv

#endif // TKV_CODEC_UTF8_H
