// Writers of the Unicode targets: UTF-8, and UTF-16 / UTF-32 in either byte
// order.  Every character has a form, so these writers never substitute by
// themselves, except for values above U+10FFFF, which UTF-8 and UTF-16
// cannot express, and, in UTF-16, a surrogate code on its own, which would
// make the output ill-formed (substitute, recorded with the value).  The
// protocol is described in convert/loop.h.
#ifndef TKV_CODEC_UTF_WRITERS_H
#define TKV_CODEC_UTF_WRITERS_H

#include "convert/loop.h"

namespace tkv {

// Encodes u (< 0x10000) as UTF-8 at o; returns the end.
inline unsigned char *utf8_put_bmp(unsigned char *o, unsigned u) {
    if (u < 0x80) {
        *o++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        o += 2;
    } else {
        o[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
        o += 3;
    }
    return o;
}

struct Utf8Writer {
    static constexpr int kThreshold = 8187;
    static constexpr Target kTarget = Target::Utf8;
    static constexpr bool kRetryWidened = false;

    // The mark of a pair that did not fit after its base (a step may write
    // only 5 bytes, a kana with its mark takes 6): written first thing
    // after the flush that follows.
    unsigned due = 0;

    bool room(const Loop &L, int n) const { return L.out + n <= L.base + kBlockSize; }
    void put_due(Loop &L) {
        if (room(L, 3)) {
            L.out = utf8_put_bmp(L.out, due);
            due = 0;
        }
    }

    void start(Loop &L, int bom) {
        if (bom & 1) {
            L.put(0xEF);
            L.put(0xBB);
            L.put(0xBF);
        }
    }
    // A mark still due here means the writer callback asked to stop with
    // the area full; what was cut off is lost anyway.
    void finish(Loop &L) {
        if (due) put_due(L);
    }
    void byte(Loop &L, unsigned b) {
        if (due) [[unlikely]] put_due(L);
        L.put(b);
    }
    void bmp(Loop &L, unsigned u, int64_t) {
        if (due) [[unlikely]] put_due(L);
        L.out = utf8_put_bmp(L.out, u);
    }
    void pair(Loop &L, unsigned base, unsigned mark, int64_t pos) {
        bmp(L, base, pos);
        if (room(L, 3))
            L.out = utf8_put_bmp(L.out, mark);
        else
            due = mark;
    }
    void supp(Loop &L, uint32_t cp, int64_t pos) {
        if (due) [[unlikely]] put_due(L);
        if (cp > 0x10FFFF) {
            L.record(pos, cp);
            if (!L.suppress) L.put('?');
            return;
        }
        unsigned char *o = L.out;
        o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        L.out = o + 4;
    }
    void subst(Loop &L) {
        if (due) [[unlikely]] put_due(L);
        if (!L.suppress) L.put('?');
    }
    void hankana(Loop &L, unsigned b) { bmp(L, 0xFF40 + (b & 0x7F), 0); }
    bool maps_bmp(Loop &, unsigned) { return true; }
    static bool wide_wa_ok(const TkvInfo *) { return true; }
};

// Stores one unit of Bytes bytes in the given byte order.
template <int Bytes, bool BE>
inline void put_unit(unsigned char *o, uint32_t v) {
    if constexpr (Bytes == 2) {
        if constexpr (BE) {
            o[0] = static_cast<unsigned char>(v >> 8);
            o[1] = static_cast<unsigned char>(v);
        } else {
            o[0] = static_cast<unsigned char>(v);
            o[1] = static_cast<unsigned char>(v >> 8);
        }
    } else {
        if constexpr (BE) {
            o[0] = static_cast<unsigned char>(v >> 24);
            o[1] = static_cast<unsigned char>(v >> 16);
            o[2] = static_cast<unsigned char>(v >> 8);
            o[3] = static_cast<unsigned char>(v);
        } else {
            o[0] = static_cast<unsigned char>(v);
            o[1] = static_cast<unsigned char>(v >> 8);
            o[2] = static_cast<unsigned char>(v >> 16);
            o[3] = static_cast<unsigned char>(v >> 24);
        }
    }
}

// UTF-16 (Bytes 2) or UTF-32 (Bytes 4), big-endian when BE.
template <int Bytes, bool BE>
struct UnitWriter {
    static_assert(Bytes == 2 || Bytes == 4, "unit of 2 or 4 bytes");
    static constexpr int kThreshold = 8187;
    static constexpr Target kTarget = Bytes == 2 ? Target::Utf16 : Target::Utf32;
    static constexpr bool kBigEndian = BE;
    static constexpr int kUnitBytes = Bytes;
    static constexpr bool kRetryWidened = false;

    void unit(Loop &L, uint32_t v) {
        put_unit<Bytes, BE>(L.out, v);
        L.out += Bytes;
    }
    void start(Loop &L, int bom) {
        if (bom & 1) unit(L, 0xFEFF);
    }
    void finish(Loop &) {}
    void byte(Loop &L, unsigned b) { unit(L, b); }
    void bmp(Loop &L, unsigned u, int64_t pos) {
        if constexpr (Bytes == 2) {
            if (u - 0xD800u < 0x800u) [[unlikely]] { // pairs come through `supp`
                L.record(pos, u);
                subst(L);
                return;
            }
        }
        unit(L, u);
    }
    void pair(Loop &L, unsigned base, unsigned mark, int64_t) {
        unit(L, base);
        unit(L, mark);
    }
    void supp(Loop &L, uint32_t cp, int64_t pos) {
        if constexpr (Bytes == 2) {
            if (cp > 0x10FFFF) {
                L.record(pos, cp);
                subst(L);
                return;
            }
            const uint32_t v = cp - 0x10000;
            unit(L, 0xD800 + (v >> 10));
            unit(L, 0xDC00 + (v & 0x3FF));
        } else {
            (void)pos;
            unit(L, cp);
        }
    }
    void subst(Loop &L) {
        if (!L.suppress) unit(L, '?');
    }
    void hankana(Loop &L, unsigned b) { unit(L, 0xFF40 + (b & 0x7F)); }
    bool maps_bmp(Loop &, unsigned) { return true; }
    static bool wide_wa_ok(const TkvInfo *) { return true; }
};

template <bool BE>
using Utf16Writer = UnitWriter<2, BE>;
template <bool BE>
using Utf32Writer = UnitWriter<4, BE>;

} // namespace tkv

#endif // TKV_CODEC_UTF_WRITERS_H
