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
    // the next window.  Window starts are always sequence starts.
    const Tables &tb = tables();
    const bool keep_run = tb.u8_keep_lo <= tb.u8_keep_hi;
    while (end - p > 66) {
        const Window w(d + p);
        const uint64_t hi = w.high();
        if (!hi) {
            p += 64;
            continue;
        }
        // Read as signed bytes: 0x80..0xBF are -128..-65, 0xC0..0xDF up to
        // -33, 0xE0..0xEF up to -17, 0xF0..0xF7 up to -9.
        const uint64_t ge_c0 = hi & w.above_signed(-65);
        const uint64_t ge_e0 = hi & w.above_signed(-33);
        const uint64_t ge_f0 = hi & w.above_signed(-17);
        const uint64_t ge_f8 = hi & w.above_signed(-9);
        const uint64_t cb = hi & ~ge_c0;
        const uint64_t l2 = ge_c0 & ~ge_e0, l3 = ge_e0 & ~ge_f0, l4 = ge_f0 & ~ge_f8;
        const uint64_t ahead = uint64_t(cont(d[p + 64])) | uint64_t(cont(d[p + 65])) << 1 |
                               uint64_t(cont(d[p + 66])) << 2;
        const uint64_t c1 = (cb >> 1) | (ahead << 63);
        const uint64_t c2 = (cb >> 2) | (ahead << 62);
        const uint64_t c3 = (cb >> 3) | (ahead << 61);
        uint64_t good2 = l2 & c1, good3 = l3 & c1 & c2, good4 = l4 & c1 & c2 & c3;
        // Two- and three-byte leads without their continuation bytes take
        // the next one or two bytes whatever they are.  Other sequences hold
        // only continuation bytes after their lead, so every lead opens a
        // sequence unless a bad lead before it took it.
        uint64_t bad2 = l2 & ~good2, bad3 = l3 & ~good3;
        uint64_t taken_by_bad = (bad2 << 1) | (bad3 << 1) | (bad3 << 2);
        if ((bad2 | bad3) & taken_by_bad) {
            uint64_t open = 0;
            for (uint64_t m = bad2 | bad3; m;) {
                const int e = lowest(m);
                open |= 1ull << e;
                m &= from_bit(e + 2 + static_cast<int>((bad3 >> e) & 1));
            }
            bad2 &= open;
            bad3 &= open;
            taken_by_bad = (bad2 << 1) | (bad3 << 1) | (bad3 << 2);
        }
        good2 &= ~taken_by_bad;
        good3 &= ~taken_by_bad;
        good4 &= ~taken_by_bad;
        const uint64_t taken = good2 | (good2 << 1) | good3 | (good3 << 1) | (good3 << 2) | good4 |
                               (good4 << 1) | (good4 << 2) | (good4 << 3) | bad2 | bad3 | taken_by_bad;
        // Every other byte of 0x80 or above stands alone.
        c.inv += 2 * popcount(bad2) + 3 * popcount(bad3) + popcount(hi & ~taken);
        // The last sequence may end beyond the window.
        int reach = 64;
        if (const uint64_t opened = good2 | good3 | good4 | bad2 | bad3) {
            const int top = highest(opened);
            const int len = ((good2 | bad2) >> top) & 1 ? 2 : ((good4 >> top) & 1) ? 4 : 3;
            if (top + len > reach) reach = top + len;
        }
        const int n4 = popcount(good4);
        c.v += 4 * n4;
        c.beyond += 4 * n4;
        // Sequences whose lead alone tells what they score.
        if (keep_run && good3) {
            const uint64_t plain = good3 & w.range(tb.u8_keep_lo, tb.u8_keep_hi);
            c.v += 3 * popcount(plain);
            good3 &= ~plain;
        }
        unsigned waiting = c.waiting ? 1u : 0u;
        uint64_t packed = 0;
        unsigned decomposed = 0;
        for (uint64_t m = good2 | good3; m; m &= m - 1) {
            const int i = lowest(m);
            const uint8_t *q = d + p + i;
            const unsigned is3 = static_cast<unsigned>(good3 >> i) & 1;
            // (b0 & 0x1F) is the lead's payload for both lengths.
            const unsigned cp = ((((q[0] & 0x1Fu) << 6) | (q[1] & 0x3Fu)) << (6 * is3)) |
                                ((q[2] & 0x3Fu) & (0u - is3));
            const unsigned idx = ((ucls[cp] >> 1) & 0x3F) | (is3 << 6);
            packed += kItem.add[idx];
            const unsigned ctl = kItem.ctl[idx];
            decomposed += (ctl >> 4) & (0u - waiting);
            waiting = (waiting & ctl) | ((ctl >> 1) & 1);
        }
        c.waiting = waiting != 0;
        c.decomposed += decomposed;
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
