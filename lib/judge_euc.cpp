// EUC-JP scanner: scores EUC-JP and its four variants (CP20932, CP51932,
// eucJP-ms, EUC-JIS-2004) by the characters the common set lacks.
#include "judge.h"

namespace tkv::judge {
namespace {

inline bool is_kana_byte(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

} // namespace

void scan_euc(State &st, const uint8_t *d, int from, int end, bool eoi) {
    const uint8_t *const e2 = tables().euc2;
    const uint8_t *const e3 = tables().euc3;
    // Counters of types 9..13 in the record order.
    int64_t v[5] = {0, 0, 0, 0, 0}, inv[5] = {0, 0, 0, 0, 0};
    int64_t k9 = 0, h9 = 0, q9 = 0;
    bool prev_kana = st.euc_prev_kana;
    bool sel2004 = false;
    int p = from;
    int pending = 0;

    while (p < end) {
        uint8_t b = d[p];
        if (b < 0x80) {
            ++p;
            while (p < end && d[p] < 0x80) ++p;
            prev_kana = false;
            continue;
        }
        if (b == 0x8E) {
            if (p + 1 >= end) {
                if (eoi) {
                    for (auto &x : inv) x += 2;
                    p = end;
                    break;
                }
                pending = 1;
                break;
            }
            if (!is_kana_byte(d[p + 1])) {
                inv[0] += 2;
                prev_kana = false;
                p += 2;
                continue;
            }
            // Is another SS2 katakana right after it?
            bool followed;
            if (p + 2 >= end) {
                if (!eoi) {
                    pending = end - p;
                    break;
                }
                followed = false;
            } else if (d[p + 2] != 0x8E) {
                followed = false;
            } else if (p + 3 >= end) {
                if (!eoi) {
                    pending = end - p;
                    break;
                }
                followed = false;
            } else {
                followed = is_kana_byte(d[p + 3]);
            }
            v[0] += 2;
            h9 += 1;
            if (!prev_kana && !followed) q9 += 2;
            prev_kana = true;
            p += 2;
            continue;
        }

        prev_kana = false;
        int len;
        uint8_t m;
        if (b == 0x8F) {
            if (end - p < 3) {
                if (eoi) {
                    inv[1] += 3;
                    inv[3] += 3;
                    inv[4] += 3;
                    p = end;
                    break;
                }
                pending = end - p;
                break;
            }
            len = 3;
            m = e3[(unsigned(d[p + 1]) << 8) | d[p + 2]];
        } else {
            if (p + 1 >= end) {
                if (eoi) {
                    for (auto &x : inv) x += 2;
                    p = end;
                    break;
                }
                pending = 1;
                break;
            }
            len = 2;
            m = e2[(unsigned(b) << 8) | d[p + 1]];
        }

        if (m & EU_COMMON) {
            v[0] += len;
            if (m & EU_KANA) k9 += 2;
        } else {
            inv[0] += len;
            if (m & EU_20932) v[1] += len; else inv[1] += len;
            if (len == 2 && (m & EU_51932)) v[2] += len; else inv[2] += len;
            if (m & EU_MS) v[3] += len;
            else if (!(m & EU_MS_SILENT)) inv[3] += len;
            if (m & EU_2004) {
                v[4] += len;
                st.ext_mask |= FLAG_EUC_2004;
            } else {
                inv[4] += len;
            }
            sel2004 = true;
        }
        p += len;
    }

    for (int t = 0; t < 5; ++t) {
        st.rec[C_EUC + t].valid += v[t];
        st.rec[C_EUC + t].invalid += inv[t];
    }
    st.rec[C_EUC].kana += k9;
    st.rec[C_EUC].hankana += h9;
    st.rec[C_EUC].hankana_penalty += q9;
    if (sel2004) st.euc2004_selected = true;
    st.euc_prev_kana = prev_kana;
    st.pending[S_EUC] = pending;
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
