// UTF-8 scanner: scores type 20 and counts decomposed sequences and
// characters beyond the Basic Multilingual Plane.
#include <cstring>

#include "judge/judge.h"
#include "judge/bits.h"
#include "judge/isa.h"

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

namespace {
namespace utf8_base {
using namespace bits;
#include "judge/scan_utf8.inc"
} // namespace utf8_base
} // namespace

#ifdef TKV_JUDGE_AVX2
TKV_AVX2_BEGIN
namespace {
namespace utf8_avx2 {
using namespace bits;
#include "judge/bits_avx2.inc"
#define TKV_JUDGE_BMI2 1
#include "judge/scan_utf8.inc"
#undef TKV_JUDGE_BMI2
} // namespace utf8_avx2
} // namespace
TKV_AVX2_END
#endif

void scan_utf8(State &st, const uint8_t *d, int from, int end, bool eoi) {
#ifdef TKV_JUDGE_AVX2
    if (use_avx2()) return utf8_avx2::scan(st, d, from, end, eoi);
#endif
    utf8_base::scan(st, d, from, end, eoi);
}

} // namespace tkv::judge
