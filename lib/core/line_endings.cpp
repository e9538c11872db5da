// Line-ending detection over the block chain.
#include <cstdint>
#include <cstring>

#include "core/code_types.h"
#include "core/internal.h"
#include "judge/bits.h"

namespace {

using namespace tkv;

// The LF and CR units of each unit size and byte order.
struct Units {
    int size;
    int low;           // where the unit's low byte is
    uint64_t low_bits; // bit 7 of the low bytes of eight bytes of units
    uint64_t low_mask; // bit i for each low byte of 64 bytes of units
    unsigned char lf[4];
    unsigned char cr[4];
};

Units units_of(int type) {
    const CodeTypeInfo &t = code_type(type);
    const int low = t.big_endian ? t.unit - 1 : 0;
    unsigned char pattern[8] = {};
    for (int i = low; i < 8; i += t.unit) pattern[i] = 0x80;
    Units u{t.unit, low, 0, 0, {}, {}};
    std::memcpy(&u.low_bits, pattern, 8);
    for (int i = low; i < 64; i += t.unit) u.low_mask |= 1ull << i;
    u.lf[low] = 0x0A;
    u.cr[low] = 0x0D;
    return u;
}

int check_bytes(TkvInfo *ctx) {
    ChainCursor c;
    chain_begin(ctx, c);
    int found = 0;
    for (;;) {
        if (c.end - c.p < 2) chain_refill(ctx, c, 2);
        if (c.end - c.p < 1) return found;
        if (c.end - c.p >= 2) {
            // Skip to the next CR or LF that has a byte after it here.
            const unsigned char *stop = c.end - 1;
            const unsigned char *p = c.p;
            while (p < stop && *p != 0x0A && *p != 0x0D) ++p;
            c.p = p;
            if (p == stop) continue; // one byte left: the block change first
        }
        if (*c.p == 0x0A) {
            found |= LTYPE_LF;
            ++c.p;
        } else if (*c.p == 0x0D) {
            if (c.end - c.p < 2) return found | LTYPE_CR;
            if (c.p[1] == 0x0A) {
                found |= LTYPE_CRLF;
                c.p += 2;
            } else {
                found |= LTYPE_CR;
                ++c.p;
            }
        } else {
            ++c.p;
        }
        if (found == 7) return 7;
    }
}

bool unit_is(const unsigned char *p, const unsigned char *u, int size) {
    for (int i = 0; i < size; ++i)
        if (p[i] != u[i]) return false;
    return true;
}

int check_units(TkvInfo *ctx, const Units &u) {
    ChainCursor c;
    chain_begin(ctx, c);
    const int n = u.size;
    int found = 0;
    for (;;) {
        if (c.end - c.p < 2 * n) chain_refill(ctx, c, 2 * n);
        if (c.end - c.p < n) return found;
        if (c.end - c.p >= 2 * n) {
            // Skip to the next unit whose low byte is that of CR or LF and
            // that has a unit after it here.
            const unsigned char *stop = c.end - 2 * n;
            const unsigned char *p = c.p;
#ifdef TKV_JUDGE_LANES
            // 64 bytes at a time up to the first unit whose low byte is 0A or 0D.
            while (c.end - p >= 64 + n) {
                const uint64_t m = tkv::judge::bits::Window(p).equal_any(0x0A, 0x0D, 0x0A, 0x0D) & u.low_mask;
                if (m) {
                    p += tkv::judge::bits::lowest(m) - u.low;
                    break;
                }
                p += 64;
            }
#endif
            // Eight bytes at a time while no low byte is 0A or 0D (a zero
            // byte test on x ^ 0A... and x ^ 0D...; it may flag a byte above
            // a match, never miss one).
            while (c.end - p >= 8 + n) {
                uint64_t x;
                std::memcpy(&x, p, 8);
                const uint64_t a = x ^ 0x0A0A0A0A0A0A0A0Aull, d = x ^ 0x0D0D0D0D0D0D0D0Dull;
                const uint64_t zero = ((a - 0x0101010101010101ull) & ~a) | ((d - 0x0101010101010101ull) & ~d);
                if (zero & u.low_bits) break;
                p += 8;
            }
            while (p <= stop && p[u.low] != 0x0A && p[u.low] != 0x0D) p += n;
            c.p = p;
            if (p > stop) continue; // the block change first
        }
        if (unit_is(c.p, u.lf, n)) {
            found |= LTYPE_LF;
            c.p += n;
        } else if (unit_is(c.p, u.cr, n)) {
            if (c.end - c.p < 2 * n) return found | LTYPE_CR;
            if (unit_is(c.p + n, u.lf, n)) {
                found |= LTYPE_CRLF;
                c.p += 2 * n;
            } else {
                found |= LTYPE_CR;
                c.p += n;
            }
        } else {
            c.p += n;
        }
        if (found == 7) return 7;
    }
}

} // namespace

extern "C" int _check_ln(TkvInfo *ctx, int type) {
    if (type >= 64) return ECTYPE;
    if (!ctx) return 0;
    const Units u = units_of(type);
    return u.size == 1 ? check_bytes(ctx) : check_units(ctx, u);
}
