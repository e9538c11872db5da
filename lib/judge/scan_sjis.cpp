// Shift_JIS scanner: scores the three Shift_JIS types, and watches for
// ISO-2022-JP escape sequences, SO/SI runs and NUL bytes.
#include <initializer_list>

#include "judge/judge.h"
#include "judge/bits.h"
#include "judge/isa.h"

namespace tkv::judge {
namespace {

enum : uint8_t { B_PLAIN = 0, B_KANA, B_LEAD, B_ESC, B_SO, B_NUL };

struct ByteClass {
    uint8_t c[256];
    constexpr ByteClass() : c() {
        for (int b = 0; b < 256; ++b) {
            if (b >= 0xA1 && b <= 0xDF) c[b] = B_KANA;
            else if (b >= 0x80) c[b] = B_LEAD;
            else if (b == 0x1B) c[b] = B_ESC;
            else if (b == 0x0E) c[b] = B_SO;
            else if (b == 0x00) c[b] = B_NUL;
            else c[b] = B_PLAIN;
        }
    }
};
constexpr ByteClass kClass;

inline bool is_kana_byte(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }
inline bool in_so_run(uint8_t b) { return b >= 0x21 && b <= 0x5F; }

// Continues the shift-out watch at p.  Returns the position to go on at;
// when the block ends inside the watch the state stays for the next block.
int so_continue(State &st, const uint8_t *d, int p, int end) {
    if (st.sj_so_state == SO_FIRST) {
        if (p >= end) return end;
        const uint8_t x = d[p];
        if (x == 0x0F) {
            st.sj_so_state = SO_NONE;
            return p + 1;
        }
        if (!in_so_run(x)) {
            st.sj_so_flag = true;
            st.sj_so_state = SO_NONE;
            return p;
        }
        st.sj_so_state = SO_RUN;
        ++p;
    }
    while (p < end && in_so_run(d[p])) ++p;
    if (p >= end) return end;
    st.sj_so_state = SO_NONE;
    if (d[p] == 0x0F) {
        st.block_mask |= FLAG_JIS | FLAG_JIS_CP50221;
        st.sj_so_flag = false;
        return p + 1;
    }
    st.sj_so_flag = true;
    return p;
}

} // namespace

// Shift_JIS errors per square byte below 5e-7: escape sequences are taken
// for ISO-2022-JP.  (No bytes at all: never.)
bool low_error_density(const State &st) {
    const double total = static_cast<double>(st.total);
    return static_cast<double>(st.rec[C_SJIS].invalid) / (total * total) < 5e-7;
}

// Score of one two-byte item by its lookup bits, packed in 16-bit fields:
// mapped in the base table | kana | CP932 only | Shift_JIS-2004 only.
struct LeadScore {
    uint64_t v[16];
    constexpr LeadScore() : v() {
        for (int m = 0; m < 16; ++m) {
            if (m & SJ_BASE) {
                v[m] = 1 | ((m & SJ_KANA) ? 1ull << 16 : 0);
            } else {
                v[m] = ((m & SJ_CP932) ? 1ull << 32 : 0) | ((m & SJ_2004) ? 1ull << 48 : 0);
            }
        }
    }
};
constexpr LeadScore kLeadScore;

namespace {
namespace sjis_base {
using namespace bits;
#include "judge/scan_sjis.inc"
} // namespace sjis_base
} // namespace

#ifdef TKV_JUDGE_AVX2
TKV_AVX2_BEGIN
namespace {
namespace sjis_avx2 {
using namespace bits;
#include "judge/bits_avx2.inc"
#include "judge/scan_sjis.inc"
} // namespace sjis_avx2
} // namespace
TKV_AVX2_END
#endif

bool scan_sjis(State &st, const uint8_t *d, int from, int end, bool eoi) {
#ifdef TKV_JUDGE_AVX2
    if (use_avx2()) return sjis_avx2::scan(st, d, from, end, eoi);
#endif
    return sjis_base::scan(st, d, from, end, eoi);
}

int finish_sjis(State &st, int hint) {
    Record &r6 = st.rec[C_SJIS];
    for (int c : {C_SJIS_CP932, C_SJIS_2004}) {
        Record &r = st.rec[c];
        r.valid += r6.valid;
        r.kana += r6.kana;
        r.hankana += r6.hankana;
        r.hankana_penalty += r6.hankana_penalty;
    }
    if (!st.seven_bit) st.block_mask &= ~FLAG_ASCII;
    if (hint != TYPE_SJIS_2004 && st.sjis2004_own_valid == 0) st.block_mask &= ~FLAG_SJIS_2004;

    const uint32_t seen = st.acc_mask | st.block_mask;
    if (low_error_density(st) && (seen & kJisFlags)) {
        if (seen & FLAG_JIS_2004) return TYPE_JIS_2004;
        if (seen & FLAG_JIS_3) return TYPE_JIS_3;
        if (seen & FLAG_JIS_CP50221) return TYPE_JIS_CP50221;
        return TYPE_JIS;
    }
    st.block_mask &= ~kJisFlags;
    return 0;
}

} // namespace tkv::judge
