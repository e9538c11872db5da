// EUC-JP scanner: scores EUC-JP and its four variants (CP20932, CP51932,
// eucJP-ms, EUC-JIS-2004) by the characters the common set lacks.
#include "judge/judge.h"
#include "judge/bits.h"
#include "judge/isa.h"

namespace tkv::judge {
namespace {

inline bool is_kana_byte(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Score of one multibyte item by its lookup bits, in two words of 16-bit
// fields: common | kana | CP20932 | CP51932, and eucJP-ms | eucJP-ms silent |
// EUC-JIS-2004 | not in the common set.
struct ItemScore {
    uint64_t a[128];
    uint64_t b[128];
    constexpr ItemScore() : a(), b() {
        for (int m = 0; m < 128; ++m) {
            if (m & EU_COMMON) {
                a[m] = 1 | ((m & EU_KANA) ? 1ull << 16 : 0);
                b[m] = 0;
            } else {
                a[m] = ((m & EU_20932) ? 1ull << 32 : 0) | ((m & EU_51932) ? 1ull << 48 : 0);
                b[m] = ((m & EU_MS) ? 1ull : 0) | ((m & EU_MS_SILENT) ? 1ull << 16 : 0) |
                       ((m & EU_2004) ? 1ull << 32 : 0) | (1ull << 48);
            }
        }
    }
};
constexpr ItemScore kItem;

inline int64_t field(uint64_t w, int n) { return static_cast<int64_t>((w >> (16 * n)) & 0xFFFF); }

} // namespace

namespace {
namespace euc_base {
using namespace bits;
#include "judge/scan_euc.inc"
} // namespace euc_base
} // namespace

#ifdef TKV_JUDGE_AVX2
TKV_AVX2_BEGIN
namespace {
namespace euc_avx2 {
using namespace bits;
#include "judge/bits_avx2.inc"
#include "judge/scan_euc.inc"
} // namespace euc_avx2
} // namespace
TKV_AVX2_END
#endif

void scan_euc(State &st, const uint8_t *d, int from, int end, bool eoi) {
#ifdef TKV_JUDGE_AVX2
    if (use_avx2()) return euc_avx2::scan(st, d, from, end, eoi);
#endif
    return euc_base::scan(st, d, from, end, eoi);
}

void finish_euc(State &st, int hint) {
    Record *r = st.rec;
    const Record &r9 = r[C_EUC];
    for (int c = C_EUC_CP20932; c <= C_EUC_2004; ++c) {
        r[c].valid += r9.valid;
        r[c].kana += r9.kana;
        r[c].hankana += r9.hankana;
    }
    auto same = [&](int c, const Record &x) {
        return (st.block_mask & r[c].flag) && r[c].valid == x.valid && r[c].invalid == x.invalid;
    };
    // Variants that explain nothing beyond the common set go.
    if (hint != TYPE_EUC_CP20932 && r[C_EUC_CP20932].valid == r9.valid)
        st.block_mask &= ~FLAG_EUC_CP20932;
    if (hint != TYPE_EUC_CP51932 && r[C_EUC_CP51932].valid == r9.valid)
        st.block_mask &= ~FLAG_EUC_CP51932;
    if (hint != TYPE_EUC_MS) {
        const Record &ms = r[C_EUC_MS];
        if (ms.valid == r9.valid ||
            (ms.valid > r9.valid && (same(C_EUC_CP20932, ms) || same(C_EUC_CP51932, ms))))
            st.block_mask &= ~FLAG_EUC_MS;
    }
    if (hint != TYPE_EUC_2004) {
        const Record &x = r[C_EUC_2004];
        if (x.valid == r9.valid ||
            (x.valid > r9.valid &&
             (same(C_EUC_CP20932, x) || same(C_EUC_CP51932, x) || same(C_EUC_MS, x))))
            st.block_mask &= ~FLAG_EUC_2004;
    }
}

} // namespace tkv::judge
