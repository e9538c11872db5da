// UTF-8 scanner: scores type 20 and counts decomposed sequences and
// characters beyond the Basic Multilingual Plane.
#include "judge.h"

namespace tkv::judge {
namespace {

inline bool cont(uint8_t b) { return (b & 0xC0) == 0x80; }

} // namespace

void scan_utf8(State &st, const uint8_t *d, int from, int end, bool eoi) {
    const uint8_t *const ucls = tables().ucls;
    int64_t v = 0, inv = 0, k = 0, h = 0, decomposed = 0, beyond = 0;
    bool waiting = st.u8_base_waiting;
    int p = from;
    int pending = 0;

    while (p < end) {
        const uint8_t b = d[p];
        if (b < 0x80) {
            ++p;
            continue;
        }
        const int left = end - p;
        if (left == 1) {
            if (eoi) {
                inv += 2;
                p = end;
            } else {
                pending = 1;
            }
            break;
        }
        if (b >= 0xC0 && b <= 0xDF) {
            const uint8_t b1 = d[p + 1];
            const unsigned cp = ((b & 0x1Fu) << 6) | (b1 & 0x3Fu);
            const uint8_t u = ucls[cp];
            if (cont(b1) && (u & U_KNOWN)) {
                v += 2;
                if (u & U_CYR) {
                    waiting = true;
                } else {
                    if (waiting && (cp == 0x0306 || cp == 0x0308)) decomposed += 4;
                    waiting = false;
                }
            } else {
                inv += 2;
            }
            p += 2;
            continue;
        }
        if (left == 2) {
            if (eoi) {
                inv += 3;
                p = end;
            } else {
                pending = 2;
            }
            break;
        }
        if (b >= 0xE0 && b <= 0xEF) {
            const uint8_t b1 = d[p + 1], b2 = d[p + 2];
            const unsigned cp = ((b & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            const uint8_t u = ucls[cp];
            if (cont(b1) && cont(b2) && (u & U_KNOWN)) {
                v += 3;
                if (u & U_KANA) {
                    k += 3;
                    if (u & U_VOICE) {
                        waiting = true;
                    } else {
                        if (waiting && (cp == 0x3099 || cp == 0x309A)) decomposed += 6;
                        waiting = false;
                    }
                } else if (u & U_HANKANA) {
                    h += 1;
                    waiting = false;
                }
            } else {
                inv += 3;
            }
            p += 3;
            continue;
        }
        if (left == 3) {
            if (eoi) {
                inv += 4;
                p = end;
            } else {
                pending = 3;
            }
            break;
        }
        if (b >= 0xF0 && b <= 0xF7 && cont(d[p + 1]) && cont(d[p + 2]) && cont(d[p + 3])) {
            v += 4;
            beyond += 4;
            p += 4;
            continue;
        }
        inv += 1;
        ++p;
    }

    Record &r = st.rec[C_UTF8];
    r.valid += v;
    r.invalid += inv;
    r.kana += k;
    r.hankana += h;
    st.utf8_decomposed += decomposed;
    st.utf8_beyond_bmp += beyond;
    st.u8_base_waiting = waiting;
    st.pending[S_UTF8] = pending;
}

} // namespace tkv::judge
