// EUC-JP scanner: scores EUC-JP and its four variants (CP20932, CP51932,
// eucJP-ms, EUC-JIS-2004) by the characters the common set lacks.
#include "judge.h"
#include "judge_bits.h"

namespace tkv::judge {
namespace {

// True for the bytes 0xA1..0xDF, which make a half-width katakana item when they follow SS2
// (0x8E).
inline bool is_kana_byte(uint8_t b) { return b >= 0xA1 && b <= 0xDF; }

// Score of one multibyte item by its lookup bits, in two words of 16-bit
// fields: common | kana | CP20932 | CP51932, and eucJP-ms | eucJP-ms silent |
// EUC-JIS-2004 | not in the common set.
struct ItemScore {
    // Indexed by the lookup bits of one item (0..127); summing entries over many items counts each
    // flag in its own 16-bit field, which stays exact only while every field's count in one call
    // stays below 65536.
    uint64_t a[128];
    uint64_t b[128];
    constexpr ItemScore() : a(), b() {
        for (int m = 0; m < 128; ++m) {
            if (m & EU_COMMON) {
                // A common item adds one to field 0 and, when kana, one to field 1:
                // EU_COMMON|EU_KANA gives 1 | 1<<16. Common items add nothing to the variant
                // fields, since finish_euc adds the base counts to every variant.
                a[m] = 1 | ((m & EU_KANA) ? 1ull << 16 : 0);
                b[m] = 0;
            } else {
                // Any item outside the common set always adds one to field 3 of b, whatever its
                // other bits, so that field counts all uncommon items.
                a[m] = ((m & EU_20932) ? 1ull << 32 : 0) | ((m & EU_51932) ? 1ull << 48 : 0);
                b[m] = ((m & EU_MS) ? 1ull : 0) | ((m & EU_MS_SILENT) ? 1ull << 16 : 0) |
                       ((m & EU_2004) ? 1ull << 32 : 0) | (1ull << 48);
            }
        }
    }
};
constexpr ItemScore kItem;

// Field n of a packed word, as a count: field(w, 2) reads bits 32..47.
inline int64_t field(uint64_t w, int n) { return static_cast<int64_t>((w >> (16 * n)) & 0xFFFF); }

} // namespace

void scan_euc(State &st, const uint8_t *d, int from, int end, bool eoi) {
    using namespace bits;
    const Paged &e2 = tables().euc2;
    const Paged &e3 = tables().euc3;
    // Counters of types 9..13 in the record order.
    int64_t v[5] = {0, 0, 0, 0, 0}, inv[5] = {0, 0, 0, 0, 0};
    // k9 counts common kana items, h9 SS2 katakana items, and q9 the penalty bytes of katakana
    // items standing alone.
    int64_t k9 = 0, h9 = 0, q9 = 0;
    // Packed scores of two-byte and three-byte items.
    uint64_t a2 = 0, b2 = 0, a3 = 0, b3 = 0;
    // Carried from the block before, so an SS2 item at the start of this block knows whether one
    // ended right before it.
    bool prev_kana = st.euc_prev_kana;
    int p = from;
    // Bytes of an item cut off by the block's end; they are left in st.pending[S_EUC] to be
    // scanned again with the next block.
    int pending = 0;

    // Fast path, 64 bytes at a time; the three bytes after the window must
    // exist (an item may reach into them, and the SS2 run test looks at them).
    while (end - p > 66) {
        const Window w(d + p);
        const uint64_t hi = w.high();
        // A window without high bytes has no items, and it breaks any katakana run.
        if (!hi) {
            p += 64;
            prev_kana = false;
            continue;
        }
        const uint64_t ss2 = w.equal(0x8E), ss3 = w.equal(0x8F);
        uint64_t open = opening_leads(hi);
        // An SS3 item takes three bytes: the items after it are found anew.
        for (uint64_t s3 = open & ss3; s3;) {
            const int i = lowest(s3);
            const uint64_t upto = (2ull << i) - 1;
            // The shift is skipped when i+3 reaches 64, since the item then runs past the window
            // and no opening after it lies inside it.
            const uint64_t rest = i + 3 < 64 ? opening_leads(hi >> (i + 3)) << (i + 3) : 0;
            open = (open & upto) | rest;
            s3 = open & ss3 & ~upto;
        }

        // SS2: half-width katakana, in runs or standing alone.
        const uint64_t kana_byte = w.range(0xA1, 0xDF);
        // Bit i tells whether byte i+1 is a kana byte; bit 63 looks at the byte just past the
        // window.
        const uint64_t next_kana = (kana_byte >> 1) | (uint64_t(is_kana_byte(d[p + 64])) << 63);
        const uint64_t s2 = open & ss2;
        if (s2) {
            const uint64_t kana = s2 & next_kana;
            const uint64_t run = ss2 & next_kana; // SS2 katakana at any offset
            const uint64_t r64 = d[p + 64] == 0x8E && is_kana_byte(d[p + 65]);
            const uint64_t r65 = d[p + 65] == 0x8E && is_kana_byte(d[p + 66]);
            // Bit i is set when another SS2 katakana starts at i+2; bits 62 and 63 come from bytes
            // 64..66 past the window.
            const uint64_t followed = (run >> 2) | (r64 << 62) | (r65 << 63);
            // Bit i is set when a katakana item started at i-2; bit 0 comes from the previous
            // window or block.
            const uint64_t after = (kana << 2) | (prev_kana ? 1u : 0u);
            const int n = popcount(kana);
            v[0] += 2 * n;
            h9 += n;
            q9 += 2 * popcount(kana & ~after & ~followed);
            inv[0] += 2 * popcount(s2 & ~kana);
            // Only an item at offset 62 ends exactly at the window's end.
            prev_kana = (kana >> 62) != 0;
        } else {
            prev_kana = false;
        }
        for (uint64_t m = open & ss3; m; m &= m - 1) {
            const int i = lowest(m);
            const uint8_t x = e3(d[p + i + 1], d[p + i + 2]);
            a3 += kItem.a[x];
            b3 += kItem.b[x];
        }
        for (uint64_t m = open & ~ss2 & ~ss3; m; m &= m - 1) {
            const int i = lowest(m);
            const uint8_t x = e2(d[p + i], d[p + i + 1]);
            a2 += kItem.a[x];
            b2 += kItem.b[x];
        }
        const int last = highest(open);
        // The next window starts after the last item: for a two-byte lead at offset 63, reach is
        // 65, so p moves 65 bytes.
        const int reach = last + ((ss3 >> last) & 1 ? 3 : 2);
        p += reach > 64 ? reach : 64;
    }

    while (p < end) {
        uint8_t b = d[p];
        if (b < 0x80) {
            ++p;
            while (p < end && d[p] < 0x80) ++p;
            prev_kana = false;
            continue;
        }
        if (b == 0x8E) {
            // A lone SS2 at the end of the input counts two invalid bytes for all five types;
            // otherwise it waits for the next block.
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
            // Telling whether another item follows needs up to three more bytes; without them
            // before the input's end, the whole item waits.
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
            // Two penalty bytes only for a katakana item with no SS2 katakana right before or
            // after it.
            if (!prev_kana && !followed) q9 += 2;
            prev_kana = true;
            p += 2;
            continue;
        }

        prev_kana = false;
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
            const uint8_t x = e3(d[p + 1], d[p + 2]);
            a3 += kItem.a[x];
            b3 += kItem.b[x];
            p += 3;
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
            const uint8_t x = e2(b, d[p + 1]);
            a2 += kItem.a[x];
            b2 += kItem.b[x];
            p += 2;
        }
    }

    // The packed scores: fields 0..3 of a = common, kana, CP20932, CP51932;
    // of b = eucJP-ms, eucJP-ms silent, EUC-JIS-2004, not common.
    const int64_t other2 = field(b2, 3), other3 = field(b3, 3);
    v[0] += 2 * field(a2, 0);
    k9 += 2 * field(a2, 1);
    // Base EUC-JP counts every uncommon item as invalid. Example: three uncommon two-byte items,
    // one flagged CP20932, give inv[0] += 6, v[1] += 2, inv[1] += 4.
    inv[0] += 2 * other2 + 3 * other3;
    v[1] += 2 * field(a2, 2) + 3 * field(a3, 2);
    inv[1] += 2 * (other2 - field(a2, 2)) + 3 * (other3 - field(a3, 2));
    v[2] += 2 * field(a2, 3);
    // CP51932 takes no three-byte items: all of them count invalid there.
    inv[2] += 2 * (other2 - field(a2, 3)) + 3 * other3;
    v[3] += 2 * field(b2, 0) + 3 * field(b3, 0);
    // Items flagged eucJP-ms silent count neither valid nor invalid for eucJP-ms.
    inv[3] += 2 * (other2 - field(b2, 0) - field(b2, 1)) + 3 * (other3 - field(b3, 0) - field(b3, 1));
    v[4] += 2 * field(b2, 2) + 3 * field(b3, 2);
    inv[4] += 2 * (other2 - field(b2, 2)) + 3 * (other3 - field(b3, 2));
    if (field(b2, 2) + field(b3, 2) > 0) st.ext_mask |= FLAG_EUC_2004;
    // Set by any item outside the common set, not only by EUC-JIS-2004 ones.
    if (other2 + other3 > 0) st.euc2004_selected = true;

    for (int t = 0; t < 5; ++t) {
        st.rec[C_EUC + t].valid += v[t];
        st.rec[C_EUC + t].invalid += inv[t];
    }
    st.rec[C_EUC].kana += k9;
    st.rec[C_EUC].hankana += h9;
    st.rec[C_EUC].hankana_penalty += q9;
    st.euc_prev_kana = prev_kana;
    st.pending[S_EUC] = pending;
}

// The scanner added only uncommon items to the variants, so the base record's valid and kana
// counts are added to each of them here, before any variant is judged against the base.
void finish_euc(State &st, int hint) {
    Record *r = st.rec;
    const Record &r9 = r[C_EUC];
    for (int c = C_EUC_CP20932; c <= C_EUC_2004; ++c) {
        r[c].valid += r9.valid;
        r[c].kana += r9.kana;
        r[c].hankana += r9.hankana;
    }
    // Variant c is still in block_mask and has exactly the valid and invalid counts of x, so x
    // adds nothing over it. Because CP20932 and CP51932 are cleared first, a variant dropped above
    // never makes a later one go.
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
        // eucJP-ms goes when it explains no more than the base set, or when it explains more but
        // exactly as much as a remaining CP20932 or CP51932 record; a hint for it keeps it.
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
