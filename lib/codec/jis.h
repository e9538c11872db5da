// ISO-2022-JP: the reader of the ISO-2022-JP family (ISO-2022-JP, CP50221,
// ISO-2022-JP-2004, ISO-2022-JP-3) and the writer of ISO-2022-JP targets.
//
// Reading is a state machine over escape sequences and the shift codes SO
// and SI:
//   ESC ( B, ESC ( H, ESC ( J   ASCII          single bytes
//   ESC ( I                     katakana       21..5F half-width katakana
//   ESC $ @, ESC $ B, ESC $ J   JIS X 0208     pairs
//   ESC $ ( D                   JIS X 0212     pairs (CP50221 second table)
//   ESC $ ( O / Q               JIS X 0213 plane 1 (2000 / 2004)
//   ESC $ ( P                   JIS X 0213 plane 2
// A designation of a two-byte set puts the matching table into the
// context's `jis2uni_table` slot, where it stays after the conversion.  SO
// opens a run of half-width katakana that SI closes, in any mode; both are
// shift codes and never reach the output.  ESC, CR and LF end the run and
// are read in the mode.  A byte that the mode (or the run) cannot read
// becomes "?" and is recorded with its value; CR and LF in the katakana mode
// are line endings.  Escape sequences that are not recognised are written
// out as ASCII characters.
//
// Writing keeps the character set the output is in and writes an escape
// sequence in front of a character that needs another one; the set of each
// character comes from the `_bits` companion of the encoding table.
#ifndef TKV_CODEC_JIS_H
#define TKV_CODEC_JIS_H

#include "codec/legacy.h"

namespace tkv {

constexpr unsigned kEsc = 0x1B;

struct JisWriter {
    static constexpr int kThreshold = 8159;
    static constexpr Target kTarget = Target::Jis;
    static constexpr bool kRetryWidened = true;

    unsigned state = 0; // character set the output is in
    const uint16_t *tab = nullptr;
    size_t size = 0;
    const uint8_t *bits = nullptr;
    size_t bits_size = 0;
    const uint16_t *srg = nullptr;
    size_t srg_size = 0;
    const uint8_t *srg_bits = nullptr;
    size_t srg_bits_size = 0;
    PairJoin join;

    void start(Loop &L, int) {
        const TkvInfo *ctx = L.ctx;
        state = 0;
        tab = ctx->uni2jis_table;
        size = tab ? ctx->uni2jis_size : 0;
        bits = ctx->uni2jis_bits;
        bits_size = bits ? ctx->uni2jis_bits_size : 0;
        srg = ctx->uni2jis_srg;
        srg_size = srg ? ctx->uni2jis_srg_size : 0;
        srg_bits = ctx->uni2jis_srg_bits;
        srg_bits_size = srg_bits ? ctx->uni2jis_srg_bits_size : 0;
        join.on = tab == _unibe2jis2022jp2004_table || tab == _unibe2jis2022jp3_table;
    }

    // Enters the character set s, writing its escape sequence when the
    // output is in another one.  Sets without a sequence (5, 10 and up)
    // become the state silently.
    void enter(Loop &L, unsigned s) {
        if (s == state) return;
        state = s;
        switch (s) {
        case 0: L.put(kEsc); L.put2('(', 'B'); break;
        case 1: L.put(kEsc); L.put2('(', 'I'); break;
        case 2: L.put(kEsc); L.put2('(', 'J'); break;
        case 3: L.put(kEsc); L.put2('$', '@'); break;
        case 4: L.put(kEsc); L.put2('$', 'B'); break;
        case 6: L.put2(kEsc, '$'); L.put2('(', 'D'); break;
        case 7: L.put2(kEsc, '$'); L.put2('(', 'O'); break;
        case 8: L.put2(kEsc, '$'); L.put2('(', 'Q'); break;
        case 9: L.put2(kEsc, '$'); L.put2('(', 'P'); break;
        default: break;
        }
    }
    void finish(Loop &L) {
        join.release(L);
        enter(L, 0);
    }

    void byte(Loop &L, unsigned b) {
        join.release(L);
        if (state != 0) enter(L, 0);
        L.put(b);
    }
    unsigned lookup(unsigned u) const {
        return (u < size && u - 0xD800u >= 0x800u) ? tab[u] : 0u;
    }
    // The full-width question mark of JIS X 0208.
    void put_substitute(Loop &L) {
        enter(L, 4);
        L.put2(0x21, 0x29);
    }
    void bmp(Loop &L, unsigned u, int64_t pos) {
        if (join.base) [[unlikely]] {
            if (const unsigned c = join.join(L, u)) { // same set as the base
                L.out[-2] = static_cast<unsigned char>(c >> 8);
                L.out[-1] = static_cast<unsigned char>(c);
                return;
            }
        }
        if (is_hankana(u)) { // the half-width set, never the table
            enter(L, 1);
            L.put(u - 0xFF40);
            return;
        }
        const unsigned v = lookup(u);
        if (v) [[likely]] {
            if (u < bits_size) {
                enter(L, bits[u]);
                if (v > 0xFF) {
                    L.put2(v >> 8, v & 0xFF);
                    join.wrote(L, u);
                } else {
                    L.put(v);
                }
            } else {
                enter(L, 4);
                L.put2(v >> 8, v & 0xFF);
            }
            return;
        }
        L.record(pos, u);
        subst(L); // under `suppress` no escape sequence either
    }
    void pair(Loop &L, unsigned base, unsigned mark, int64_t pos) {
        bmp(L, base, pos);
        bmp(L, mark, pos);
    }
    void supp(Loop &L, uint32_t cp, int64_t pos) {
        join.release(L);
        const uint32_t i = cp - 0x20000;
        const unsigned v = (i < 0x10000 && i < srg_size) ? srg[i] : 0;
        if (v) {
            enter(L, i < srg_bits_size ? srg_bits[i] : 4);
            L.put2(v >> 8, v & 0xFF);
            return;
        }
        L.record(pos, cp);
        subst(L);
    }
    void subst(Loop &L) {
        join.release(L);
        if (!L.suppress) put_substitute(L);
    }
    void hankana(Loop &L, unsigned b) {
        join.release(L);
        enter(L, 1);
        L.put(b & 0x7F);
    }
    bool maps_bmp(Loop &, unsigned u) { return is_hankana(u) || lookup(u) != 0; }
    static bool wide_wa_ok(const TkvInfo *ctx) {
        return ctx->uni2jis_table == _unibe2jis2022jp2004_table || ctx->uni2jis_table == _unibe2jis2022jp3_table;
    }
};

struct JisReader {
    static constexpr int kWindow = 4;

    enum : unsigned char { kAscii, kKana, kDouble };
    static constexpr unsigned kSO = 0x0E;
    static constexpr unsigned kSI = 0x0F;
    unsigned char mode = kAscii;
    bool so = false;           // inside an SO ... SI run
    unsigned char pending = 0; // ASCII byte still to write (UTF-32 output)

    const void *tab = nullptr;
    size_t off = 0;
    size_t size = 0;
    int variant = TYPE_JIS; // the type the table belongs to
    bool t16 = false;       // the CP50221 tables have 16-bit entries

    void use_table(int v, const void *t, size_t o, size_t s) {
        variant = v;
        tab = t;
        off = o;
        size = t ? s : 0;
        t16 = !code_type(v).decode.wide;
    }
    // The slot and the installed type (`source_type`) change together, so
    // that a later conversion reads the table with its own width.
    void designate(Loop &L, int v, const void *t, size_t o, size_t s) {
        TkvInfo *ctx = L.ctx;
        ctx->jis2uni_table = t;
        ctx->jis2uni_offset = o;
        ctx->jis2uni_size = s;
        ctx->source_type = v;
        use_table(v, t, o, s);
        mode = kDouble;
    }

    template <class W>
    void begin(Loop &L, W &) {
        const TkvInfo *ctx = L.ctx;
        use_table(installed_source(ctx, Family::Jis, TYPE_JIS), ctx->jis2uni_table, ctx->jis2uni_offset,
                  ctx->jis2uni_size);
    }

    int need(const Loop &L) const {
        if (pending) return 0;
        const unsigned char *p = L.p;
        if (p == L.end) return 1;
        const unsigned b = *p;
        if (b == kSO || b == kSI) return 1;
        if (so) {
            if (b - 0x21u < 0x3Fu) return L.hankana ? 2 : 1;
            if (b != kEsc && b != 0x0A && b != 0x0D) return 1;
        }
        if (b == kEsc) return L.end - p >= 3 && p[1] == '$' && p[2] == '(' ? 4 : 3;
        if (mode == kDouble) return 2;
        if (b == 0x0D) return line_end_need(L, b);
        if (mode == kKana && b - 0x21u < 0x3Fu) return L.hankana ? 2 : 1;
        return 1;
    }

    // Bytes of an escape sequence that is not recognised, written as ASCII
    // characters.  UTF-32 output keeps a third one for the next step, so
    // that one step never writes more than two units (8 bytes).
    template <class W>
    void write_literal(Loop &L, W &w, const unsigned char *s, int n) {
        if constexpr (W::kTarget == Target::Utf32) {
            if (n > 2) {
                pending = s[2];
                n = 2;
            }
        }
        for (int i = 0; i < n; ++i) w.byte(L, s[i]);
    }

    // An ESC at L.p.
    template <class W>
    int escape(Loop &L, W &w) {
        const unsigned char *p = L.p;
        const long avail = L.end - p;
        if (avail < 3) { // cut off by the end of the input: written as it is
            write_literal(L, w, p, static_cast<int>(avail));
            L.p = L.end;
            return kGo;
        }
        const unsigned c1 = p[1];
        const unsigned f = p[2];
        if (c1 == '(') {
            if (f == 'B' || f == 'H' || f == 'J') {
                mode = kAscii;
                L.p = p + 3;
            } else if (f == 'I') {
                mode = kKana;
                L.p = p + 3;
            } else {
                write_literal(L, w, p, 2);
                L.p = p + 2;
            }
            return kGo;
        }
        if (c1 == '$') {
            if (f == '@' || f == 'B' || f == 'J') {
                if (variant == TYPE_JIS_CP50221)
                    designate(L, TYPE_JIS_CP50221, _jis2unibe50221_table01, 0, _jis2unibe50221_table01_size);
                else
                    designate(L, TYPE_JIS, _jis2unibe2022jp_table, 0, _jis2unibe2022jp_table_size);
                L.p = p + 3;
                return kGo;
            }
            if (f != '(') {
                write_literal(L, w, p, 2);
                L.p = p + 2;
                return kGo;
            }
            if (avail < 4) {
                write_literal(L, w, p, 3);
                L.p = L.end;
                return kGo;
            }
            switch (p[3]) {
            case 'D':
                designate(L, TYPE_JIS_CP50221, _jis2unibe50221_table02, _jis2unibe50221_table02_offset,
                          _jis2unibe50221_table02_size);
                break;
            case 'O':
                designate(L, TYPE_JIS_3, _jis2unibe2022jp3_table01, 0, _jis2unibe2022jp3_table01_size);
                break;
            case 'Q':
                designate(L, TYPE_JIS_2004, _jis2unibe2022jp2004_table01, 0, _jis2unibe2022jp2004_table01_size);
                break;
            case 'P':
                if (variant == TYPE_JIS_2004)
                    designate(L, TYPE_JIS_2004, _jis2unibe2022jp2004_table02, _jis2unibe2022jp2004_table02_offset,
                              _jis2unibe2022jp2004_table02_size);
                else
                    designate(L, TYPE_JIS_3, _jis2unibe2022jp3_table02, _jis2unibe2022jp3_table02_offset,
                              _jis2unibe2022jp3_table02_size);
                break;
            default:
                write_literal(L, w, p, 3);
                L.p = p + 3;
                return kGo;
            }
            L.p = p + 4;
            return kGo;
        }
        write_literal(L, w, p, 1);
        L.p = p + 1;
        return kGo;
    }

    // A half-width katakana byte (21..5F) at p, in the katakana mode or an
    // SO run.
    template <class W>
    const unsigned char *kana(Loop &L, W &w, const unsigned char *p) {
        const unsigned b = *p;
        if (L.hankana) {
            unsigned mark = 0;
            if (p + 1 < L.end) {
                if (p[1] == 0x5E)
                    mark = kHanVoiced;
                else if (p[1] == 0x5F)
                    mark = kHanSemiVoiced;
            }
            const int64_t pos = L.pos(p);
            return p + (write_widened(L, w, kHanFirst + (b - 0x21), mark, pos, pos) ? 2 : 1);
        }
        w.hankana(L, b);
        return p + 1;
    }

    // A byte at p that the mode does not allow: "?" as an ASCII character,
    // recorded with the byte's value.
    template <class W>
    static void replace(Loop &L, W &w, const unsigned char *p) {
        L.record(L.pos(p), *p);
        if (!L.suppress) w.byte(L, '?');
    }

    // Pairs of a two-byte set, as long as the loop would let steps go on.
    template <class E, class W>
    int pairs(Loop &L, W &w, const unsigned char *p) {
        const StepPos at(L);
        const E *t = static_cast<const E *>(tab);
        const size_t o = off;
        const size_t n = size;
        for (;;) {
            if (p + 1 >= L.end) [[unlikely]] {
                L.p = p;
                return EUEXPEOD;
            }
            const unsigned code = static_cast<unsigned>(*p) << 8 | p[1];
            const size_t i = static_cast<size_t>(code) - o;
            const uint32_t v = i < n ? t[i] : 0;
            emit_decoded(L, w, v, code, at(p));
            p += 2;
            L.p = p;
            if (!L.fast_ok(p) || *p == kEsc || *p == kSO || *p == kSI) return kGo;
        }
    }

    template <class W>
    int step(Loop &L, W &w) {
        if constexpr (W::kTarget == Target::Utf32) {
            if (pending) [[unlikely]] {
                w.byte(L, pending);
                pending = 0;
                return kGo;
            }
        }
        const unsigned char *p = L.p;
        const unsigned b = *p;
        if (b == kSO || b == kSI) [[unlikely]] { // shift codes, in every mode
            so = b == kSO;
            L.p = p + 1;
            return kGo;
        }
        if (so) [[unlikely]] {
            if (b - 0x21u < 0x3Fu) {
                L.p = kana(L, w, p);
                return kGo;
            }
            if (b != kEsc && b != 0x0A && b != 0x0D) {
                replace(L, w, p);
                L.p = p + 1;
                return kGo;
            }
            so = false; // ESC, CR and LF end the run and are read in the mode
        }
        if (b == kEsc) return escape(L, w);
        if (mode == kDouble) {
            if (t16) return pairs<uint16_t>(L, w, p);
            return pairs<uint32_t>(L, w, p);
        }
        if (mode == kKana) {
            if (b - 0x21u < 0x3Fu) {
                L.p = kana(L, w, p);
            } else if (b == 0x0A || b == 0x0D) {
                L.p = read_line_end(L, w, p);
            } else {
                replace(L, w, p);
                L.p = p + 1;
            }
            return kGo;
        }
        const AsciiStops<kEsc, kSO, kSI> ascii{L.ltype == 0};
        for (;;) { // ASCII mode
            const unsigned c = *p;
            if (c == 0x0A || c == 0x0D) {
                p = read_line_end(L, w, p);
            } else if (c == kSO || c == kSI) {
                L.p = p; // the next step shifts
                return kGo;
            } else if (c >= 0x80) {
                replace(L, w, p);
                ++p;
            } else {
                p = ascii_run(L, w, p, ascii);
            }
            L.p = p;
            if (!L.fast_ok(p) || *p == kEsc) return kGo;
        }
    }

    template <class W>
    int at_end(Loop &L, W &w) {
        if constexpr (W::kTarget == Target::Utf32) {
            if (pending) {
                w.byte(L, pending);
                pending = 0;
                return kGo;
            }
        }
        (void)L;
        (void)w;
        return kDone;
    }
};

} // namespace tkv

#endif // TKV_CODEC_JIS_H
