// UTF-8 scanner: scores type 20 and counts decomposed sequences and
// characters beyond the Basic Multilingual Plane.
#include "judge.h"
#include "judge_bits.h"

namespace tkv::judge {
namespace {

inline bool cont(uint8_t b) { return (b & 0xC0) == 0x80; }

struct Counts {
    int64_t v = 0, inv = 0, k = 0, h = 0, decomposed = 0, beyond = 0;
    bool waiting = false;
};

// A two-byte sequence whose second byte is a continuation byte.
inline void two(Counts &c, const Paged &ucls, const uint8_t *s) {
    const unsigned cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    const uint8_t u = ucls[cp];
    if (!(u & U_KNOWN)) {
        c.inv += 2;
        return;
    }
    c.v += 2;
    if (u & U_CYR) {
        c.waiting = true;
    } else {
        if (c.waiting && (u & U_MARK)) c.decomposed += 4;
        c.waiting = false;
    }
}

// A three-byte sequence whose last two bytes are continuation bytes.
inline void three(Counts &c, const Paged &ucls, const uint8_t *s) {
    const unsigned cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    const uint8_t u = ucls[cp];
    if (!(u & U_KNOWN)) {
        c.inv += 3;
        return;
    }
    c.v += 3;
    if (u & U_KANA) {
        c.k += 3;
        if (u & U_VOICE) {
            c.waiting = true;
        } else {
            if (c.waiting && (u & U_MARK)) c.decomposed += 6;
            c.waiting = false;
        }
    } else if (u & U_HANKANA) {
        c.h += 1;
        c.waiting = false;
    }
}

// What one well-formed sequence scores, by its length and the property
// class of its code point: packed counts valid | invalid << 16 | kana << 32
// | hankana << 48, and the effect on "base waiting": bit 0 keeps it, bit 1
// sets it, bits 4..7 are the decomposed bytes counted when it was set.
struct ItemTable {
    uint64_t add[256];
    uint8_t ctl[256];
    constexpr ItemTable() : add(), ctl() {
        for (int idx = 0; idx < 256; ++idx) {
            const unsigned u = (idx & 0x3F) << 1;
            const bool len3 = idx & 0x40, len4 = idx & 0x80;
            if (len4) {
                add[idx] = 4;
                ctl[idx] = 1;
            } else if (!(u & U_KNOWN)) {
                add[idx] = uint64_t(len3 ? 3 : 2) << 16;
                ctl[idx] = 1;
            } else if (!len3) {
                add[idx] = 2;
                ctl[idx] = (u & U_CYR) ? 2 : (u & U_MARK) ? 4 << 4 : 0;
            } else if (u & U_KANA) {
                add[idx] = 3 | (3ull << 32);
                ctl[idx] = (u & U_VOICE) ? 2 : (u & U_MARK) ? 6 << 4 : 0;
            } else if (u & U_HANKANA) {
                add[idx] = 3 | (1ull << 48);
                ctl[idx] = 0;
            } else {
                add[idx] = 3;
                ctl[idx] = 1;
            }
        }
    }
};
constexpr ItemTable kItem;

} // namespace

void scan_utf8(State &st, const uint8_t *d, int from, int end, bool eoi) {
    using namespace bits;
    const Paged &ucls = tables().ucls;
    Counts c;
    c.waiting = st.u8_base_waiting;
    int p = from;
    int pending = 0;

    // Fast path, 64 bytes at a time; a sequence may reach three bytes into
    // the next window.
    while (end - p > 66) {
        const Window w(d + p);
        const uint64_t hi = w.high();
        if (!hi) {
            p += 64;
            continue;
        }
        const uint64_t cb = w.range(0x80, 0xBF);
        const uint64_t l2 = w.range(0xC0, 0xDF), l3 = w.range(0xE0, 0xEF), l4 = w.range(0xF0, 0xF7);
        const uint64_t ahead = uint64_t(cont(d[p + 64])) | uint64_t(cont(d[p + 65])) << 1 |
                               uint64_t(cont(d[p + 66])) << 2;
        const uint64_t c1 = (cb >> 1) | (ahead << 63);
        const uint64_t c2 = (cb >> 2) | (ahead << 62);
        const uint64_t c3 = (cb >> 3) | (ahead << 61);
        const uint64_t good2 = l2 & c1, good3 = l3 & c1 & c2, good4 = l4 & c1 & c2 & c3;
        // Two- and three-byte leads take their bytes whatever they are.
        const uint64_t bad = (l2 & ~good2) | (l3 & ~good3);
        const uint64_t single = (hi & ~cb & ~l2 & ~l3 & ~l4) | (l4 & ~good4); // F8..FF, short F0..F7
        int s = 0;
        int reach = 64;
        uint64_t packed = 0;
        uint64_t taken = 0; // bytes of two- to four-byte sequences
        unsigned waiting = c.waiting ? 1u : 0u;
        while (s < 64) {
            const uint64_t bads = bad & (~0ull << s);
            const int e = bads ? lowest(bads) : 64;
            const uint64_t range = (~0ull << s) & ~from_bit(e);
            const uint64_t g2 = good2 & range, g3 = good3 & range, g4 = good4 & range;
            taken |= g2 | (g2 << 1) | g3 | (g3 << 1) | (g3 << 2) | g4 | (g4 << 1) | (g4 << 2) | (g4 << 3);
            for (uint64_t m = g2 | g3 | g4; m; m &= m - 1) {
                const int i = lowest(m);
                const uint8_t *q = d + p + i;
                const unsigned is3 = static_cast<unsigned>(g3 >> i) & 1;
                const unsigned is4 = static_cast<unsigned>(g4 >> i) & 1;
                const unsigned cp2 = ((q[0] & 0x1Fu) << 6) | (q[1] & 0x3Fu);
                const unsigned cp3 = ((q[0] & 0x0Fu) << 12) | ((q[1] & 0x3Fu) << 6) | (q[2] & 0x3Fu);
                const unsigned cp = is3 ? cp3 : cp2;
                const unsigned idx = ((ucls[cp] >> 1) & 0x3F) | (is3 << 6) | (is4 << 7);
                packed += kItem.add[idx];
                c.beyond += 4 * is4;
                const unsigned ctl = kItem.ctl[idx];
                c.decomposed += (ctl >> 4) & (0u - waiting);
                waiting = (waiting & ctl) | ((ctl >> 1) & 1);
            }
            if (e == 64) {
                const uint64_t g = g2 | g3 | g4;
                if (g) {
                    const int top = highest(g);
                    const int len = (g2 >> top) & 1 ? 2 : (g3 >> top) & 1 ? 3 : 4;
                    if (top + len > reach) reach = top + len;
                }
                break;
            }
            // A lead without its continuation bytes takes them anyway.
            const int len = (l2 >> e) & 1 ? 2 : 3;
            taken |= ((1ull << len) - 1) << e;
            c.inv += len;
            s = e + len;
            if (s > reach) reach = s;
        }
        c.inv += popcount((cb | single) & ~taken);
        c.waiting = waiting != 0;
        c.v += static_cast<int64_t>(packed & 0xFFFF);
        c.inv += static_cast<int64_t>((packed >> 16) & 0xFFFF);
        c.k += static_cast<int64_t>((packed >> 32) & 0xFFFF);
        c.h += static_cast<int64_t>(packed >> 48);
        p += reach;
    }

    while (p < end) {
        const uint8_t b = d[p];
        if (b < 0x80) {
            ++p;
            continue;
        }
        const int left = end - p;
        if (left == 1) {
            if (eoi) {
                c.inv += 2;
                p = end;
            } else {
                pending = 1;
            }
            break;
        }
        if (b >= 0xC0 && b <= 0xDF) {
            if (cont(d[p + 1])) two(c, ucls, d + p);
            else c.inv += 2;
            p += 2;
            continue;
        }
        if (left == 2) {
            if (eoi) {
                c.inv += 3;
                p = end;
            } else {
                pending = 2;
            }
            break;
        }
        if (b >= 0xE0 && b <= 0xEF) {
            if (cont(d[p + 1]) && cont(d[p + 2])) three(c, ucls, d + p);
            else c.inv += 3;
            p += 3;
            continue;
        }
        if (left == 3) {
            if (eoi) {
                c.inv += 4;
                p = end;
            } else {
                pending = 3;
            }
            break;
        }
        if (b >= 0xF0 && b <= 0xF7 && cont(d[p + 1]) && cont(d[p + 2]) && cont(d[p + 3])) {
            c.v += 4;
            c.beyond += 4;
            p += 4;
            continue;
        }
        c.inv += 1;
        ++p;
    }

    Record &r = st.rec[C_UTF8];
    r.valid += c.v;
    r.invalid += c.inv;
    r.kana += c.k;
    r.hankana += c.h;
    st.utf8_decomposed += c.decomposed;
    st.utf8_beyond_bmp += c.beyond;
    st.u8_base_waiting = c.waiting;
    st.pending[S_UTF8] = pending;
}

} // namespace tkv::judge
