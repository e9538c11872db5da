// Line-ending detection over the block chain.
#include "core/code_types.h"
#include "core/internal.h"

namespace {

using namespace tkv;

// The LF and CR units of each unit size and byte order.
struct Units {
    int size;
    unsigned char lf[4];
    unsigned char cr[4];
};

Units units_of(int type) {
    const CodeTypeInfo &t = code_type(type);
    Units u{t.unit, {}, {}};
    const int low = t.big_endian ? t.unit - 1 : 0; // where the unit's low byte goes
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
