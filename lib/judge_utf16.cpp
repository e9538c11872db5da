// UTF-16 scanner: reads every unit big-endian and little-endian at once and
// scores types 22 and 24.
#include "judge.h"

namespace tkv::judge {
namespace {

// Counts of one reading, packed as valid | invalid << 16 | kana << 32 |
// hankana << 48 (a block holds at most 8192 bytes, so no field overflows).
constexpr uint64_t pack(uint64_t v, uint64_t i, uint64_t k, uint64_t h) {
    return v | (i << 16) | (k << 32) | (h << 48);
}
constexpr uint64_t kScore[5] = {
    pack(0, 2, 0, 0), // K16_INVALID
    pack(2, 0, 0, 0), // K16_JP
    pack(2, 0, 2, 0), // K16_KANA
    pack(2, 0, 0, 1), // K16_HANKANA
    pack(2, 0, 0, 0), // K16_FFFD
};

void unpack_into(Record &r, uint64_t s) {
    r.valid += static_cast<int64_t>(s & 0xFFFF);
    r.invalid += static_cast<int64_t>((s >> 16) & 0xFFFF);
    r.kana += static_cast<int64_t>((s >> 32) & 0xFFFF);
    r.hankana += static_cast<int64_t>(s >> 48);
}

// Whether unit u (which needs a follower) pairs with the unit n.
inline bool pairs(const Paged &ucls, unsigned u, unsigned n) {
    if (ucls[u] & U_HIGH) return n >= 0xDC00 && n <= 0xDFFF;
    return (ucls[n] & U_MARK) != 0;
}

// Score of a unit that needs a follower; `paired` says it found one.
inline uint64_t follow_score(const Paged &ucls, unsigned u, bool paired, int64_t &decomposed,
                             int64_t &surrogates) {
    const uint8_t c = ucls[u];
    if (c & U_HIGH) {
        if (!paired) return 0; // a lone high surrogate scores nothing
        surrogates += 4;
        return pack(4, 0, 0, 0);
    }
    uint64_t s = (c & U_KANA) ? pack(0, 0, 2, 0) : (c & U_HANKANA) ? pack(0, 0, 0, 1) : 0;
    if (paired) {
        decomposed += 4;
        return s + pack(4, 0, 0, 0);
    }
    return s + pack(2, 0, 0, 0);
}

} // namespace

void scan_utf16(State &st, const uint8_t *d, int from, int end, bool eoi) {
    const Paged &kind = tables().u16kind;
    const Paged &ucls = tables().ucls;
    uint64_t sbe = 0, sle = 0;
    int64_t be_dec = 0, le_dec = 0, be_srg = 0, le_srg = 0;
    int p = from;
    int pending = 0;

    for (;;) {
        // Units that score on their own, two at a time.
        uint64_t be_sum = 0, le_sum = 0;
        while (end - p >= 4) {
            const uint8_t k0 = kind(d[p], d[p + 1]), l0 = kind(d[p + 1], d[p]);
            const uint8_t k1 = kind(d[p + 2], d[p + 3]), l1 = kind(d[p + 3], d[p + 2]);
            if (((k0 == K16_FOLLOW) | (l0 == K16_FOLLOW) | (k1 == K16_FOLLOW) | (l1 == K16_FOLLOW)) != 0)
                break;
            be_sum += kScore[k0] + kScore[k1];
            le_sum += kScore[l0] + kScore[l1];
            p += 4;
        }
        sbe += be_sum;
        sle += le_sum;
        if (end - p < 2) break;
        const uint8_t kb = kind(d[p], d[p + 1]), kl = kind(d[p + 1], d[p]);
        if (kb != K16_FOLLOW && kl != K16_FOLLOW) {
            sbe += kScore[kb];
            sle += kScore[kl];
            p += 2;
            continue;
        }
        // A surrogate or a base that may take a combining mark: look at the
        // next unit of each reading.  When it lies beyond this block, the
        // unit waits for the next block.
        const unsigned be = (unsigned(d[p]) << 8) | d[p + 1];
        const unsigned le = (unsigned(d[p + 1]) << 8) | d[p];
        bool wait = false;
        bool be_pair = false, le_pair = false;
        if (kb == K16_FOLLOW) {
            if (end - p >= 4) be_pair = pairs(ucls, be, (unsigned(d[p + 2]) << 8) | d[p + 3]);
            else if (!eoi) wait = true;
        }
        const int q = p + 2 + (be_pair ? 2 : 0);
        if (!wait && kl == K16_FOLLOW) {
            if (end - q >= 2) le_pair = pairs(ucls, le, (unsigned(d[q + 1]) << 8) | d[q]);
            else if (!eoi) wait = true;
        }
        if (wait) {
            pending = end - p;
            break;
        }
        sbe += kb == K16_FOLLOW ? follow_score(ucls, be, be_pair, be_dec, be_srg) : kScore[kb];
        sle += kl == K16_FOLLOW ? follow_score(ucls, le, le_pair, le_dec, le_srg) : kScore[kl];
        p += 2 + (be_pair ? 2 : 0) + (le_pair ? 2 : 0);
    }
    if (!pending && end - p == 1) {
        if (eoi) {
            sbe += kScore[K16_INVALID];
            sle += kScore[K16_INVALID];
        } else {
            pending = 1;
        }
    }

    unpack_into(st.rec[C_UTF16BE], sbe);
    unpack_into(st.rec[C_UTF16LE], sle);
    st.u16be_decomposed += be_dec;
    st.u16le_decomposed += le_dec;
    st.u16be_surrogates += be_srg;
    st.u16le_surrogates += le_srg;
    st.pending[S_UTF16] = pending;
}

} // namespace tkv::judge
