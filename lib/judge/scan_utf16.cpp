// UTF-16 scanner: reads every unit big-endian and little-endian at once and
// scores types 22 and 24.
#include <bit>
#include <cstring>

#include "judge/judge.h"
#include "judge/isa.h"

namespace tkv::judge {
namespace {

// Counts of one reading, packed as valid | invalid << 16 | kana << 32 |
// hankana << 48 (a block holds at most 8192 bytes, so no field overflows).
constexpr uint64_t pack(uint64_t v, uint64_t i, uint64_t k, uint64_t h) {
    return v | (i << 16) | (k << 32) | (h << 48);
}
// What a unit scores outside a pair, by the low bits of its class.
constexpr uint64_t kScore[8] = {
    pack(0, 2, 0, 0), // invalid
    pack(2, 0, 0, 0), // Japanese character
    pack(2, 0, 2, 0), // kana
    pack(2, 0, 0, 1), // half-width katakana
    pack(2, 0, 0, 0), // U+FFFD
    0,                // a lone high surrogate
    0,
    0,
};

// Scores of two units by their classes (a | b << 3).
struct PairScore {
    uint64_t v[64];
    constexpr PairScore() : v() {
        for (int i = 0; i < 64; ++i) v[i] = kScore[i & 7] + kScore[i >> 3];
    }
};
constexpr PairScore kScore2;

void unpack_into(Record &r, uint64_t s) {
    r.valid += static_cast<int64_t>(s & 0xFFFF);
    r.invalid += static_cast<int64_t>((s >> 16) & 0xFFFF);
    r.kana += static_cast<int64_t>((s >> 32) & 0xFFFF);
    r.hankana += static_cast<int64_t>(s >> 48);
}

// Whether a unit of class a and the next unit of class b form a pair: a
// base and a combining mark, or a high and a low surrogate.
inline unsigned pair_bit(unsigned a, unsigned b) {
    static_assert(K16_BASE == 0x08 && K16_HIGH == 0x10 && K16_MARK == 0x20 && K16_LOW == 0x40);
    return (a >> 3) & (b >> 5) & 3;
}
inline bool pairs(uint8_t a, uint8_t b) { return pair_bit(a, b) != 0; }

// Score of a unit that forms a pair (or not, when `paired` is false).
inline uint64_t score(uint8_t a, bool paired, int64_t &decomposed, int64_t &surrogates) {
    if (!paired) return kScore[a & K16_SCORE];
    if (a & K16_HIGH) {
        surrogates += 4;
        return pack(4, 0, 0, 0);
    }
    decomposed += 4;
    // The base's own kana or half-width count, and 4 valid bytes.
    return (kScore[a & K16_SCORE] & ~uint64_t(0xFFFF)) + pack(4, 0, 0, 0);
}

#ifdef TKV_JUDGE_AVX2
// Adds the byte fields of the eight lanes (valid / 2, invalid / 2, kana / 2,
// hankana) to a kScore-packed sum.
__attribute__((target("avx2"))) void add_lanes(__m256i acc, uint64_t *sum) {
    alignas(32) uint32_t lane[8];
    _mm256_store_si256(reinterpret_cast<__m256i *>(lane), acc);
    for (uint32_t x : lane)
        *sum += pack(2 * (x & 0xFF), 2 * ((x >> 8) & 0xFF), 2 * ((x >> 16) & 0xFF), x >> 24);
}

// Sixteen units at a time while none pairs with the next one: the classes
// come from the table by two gathers, the scores from an eight-entry table
// per lane.  Returns the position reached; adds the scores, packed as
// kScore, to *be and *le.
__attribute__((target("avx2"))) int run16(const uint16_t *both, const uint8_t *d, int p, int end,
                                          uint64_t *be, uint64_t *le) {
    // Per class, one byte each: valid / 2, invalid / 2, kana / 2, hankana.
    const __m256i lut = _mm256_setr_epi32(0x00000100, 0x00000001, 0x00010001, 0x01000001, 0x00000001, 0, 0, 0);
    const __m256i low16 = _mm256_set1_epi32(0xFFFF);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i pairbits = _mm256_set1_epi32(0x0303);
    const __m256i next_idx = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
    const int *base = reinterpret_cast<const int *>(both);
    __m256i acc_be = _mm256_setzero_si256(), acc_le = _mm256_setzero_si256();
    int steps = 0;
    while (end - p >= 34) {
        const __m256i ua = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d + p)));
        const __m256i ub = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d + p + 16)));
        const __m256i ta = _mm256_and_si256(_mm256_i32gather_epi32(base, ua, 2), low16);
        const __m256i tb = _mm256_and_si256(_mm256_i32gather_epi32(base, ub, 2), low16);
        const int t16 = both[d[p + 32] | (d[p + 33] << 8)];
        // The class of each unit's next unit.
        const __m256i na = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(ta, next_idx),
                                              _mm256_permutevar8x32_epi32(tb, _mm256_setzero_si256()), 0x80);
        const __m256i nb = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(tb, next_idx), _mm256_set1_epi32(t16), 0x80);
        const __m256i pa = _mm256_and_si256(_mm256_srli_epi32(ta, 3), _mm256_srli_epi32(na, 5));
        const __m256i pb = _mm256_and_si256(_mm256_srli_epi32(tb, 3), _mm256_srli_epi32(nb, 5));
        if (!_mm256_testz_si256(_mm256_or_si256(pa, pb), pairbits)) break;
        acc_le = _mm256_add_epi32(acc_le, _mm256_permutevar8x32_epi32(lut, _mm256_and_si256(ta, seven)));
        acc_le = _mm256_add_epi32(acc_le, _mm256_permutevar8x32_epi32(lut, _mm256_and_si256(tb, seven)));
        acc_be = _mm256_add_epi32(acc_be, _mm256_permutevar8x32_epi32(lut, _mm256_and_si256(_mm256_srli_epi32(ta, 8), seven)));
        acc_be = _mm256_add_epi32(acc_be, _mm256_permutevar8x32_epi32(lut, _mm256_and_si256(_mm256_srli_epi32(tb, 8), seven)));
        p += 32;
        // Each byte field grows by at most 2 per step.
        if (++steps == 120) {
            add_lanes(acc_be, be);
            add_lanes(acc_le, le);
            acc_be = acc_le = _mm256_setzero_si256();
            steps = 0;
        }
    }
    add_lanes(acc_be, be);
    add_lanes(acc_le, le);
    return p;
}
#endif

} // namespace

void scan_utf16(State &st, const uint8_t *d, int from, int end, bool eoi) {
    const Paged &kind = tables().u16kind;
    uint64_t sbe = 0, sle = 0;
    int64_t be_dec = 0, le_dec = 0, be_srg = 0, le_srg = 0;
    int p = from;
    int pending = 0;

    while (end - p >= 2) {
        // Units that form no pair with the next unit score on their own;
        // the classes of the next unit carry over to the next step.
        if (end - p >= 4) {
            // Both classes of a unit in one load: the little-endian reading's
            // in the low byte, the big-endian one's in the high byte.
            const uint16_t *both = tables().u16both;
            auto at = [&](int q) { return both[d[q] | (d[q + 1] << 8)]; };
            constexpr unsigned kPairs = (K16_BASE | K16_HIGH) * 0x101u;
            constexpr unsigned kSeconds = (K16_MARK | K16_LOW) * 0x101u;
            uint64_t be_sum = 0, le_sum = 0;
#ifdef TKV_JUDGE_AVX2
            if (use_avx2() && end - p >= 34) p = run16(both, d, p, end, &be_sum, &le_sum);
#endif
            // Four units at a time while none pairs with the next.
            while (end - p >= 10) {
                uint64_t w;
                uint16_t n;
                std::memcpy(&w, d + p, 8);
                std::memcpy(&n, d + p + 8, 2);
                if constexpr (std::endian::native == std::endian::big) {
                    w = __builtin_bswap64(w);
                    n = static_cast<uint16_t>((n >> 8) | (n << 8));
                }
                const unsigned t0 = both[w & 0xFFFF], t1 = both[(w >> 16) & 0xFFFF];
                const unsigned t2 = both[(w >> 32) & 0xFFFF], t3 = both[w >> 48], t4 = both[n];
                // Marks and low surrogates are rare: look for them first.
                if ((t1 | t2 | t3 | t4) & kSeconds) {
                    if ((((t0 >> 3) & (t1 >> 5)) | ((t1 >> 3) & (t2 >> 5)) | ((t2 >> 3) & (t3 >> 5)) |
                         ((t3 >> 3) & (t4 >> 5))) &
                        0x0303u)
                        break;
                }
                // The score classes of two units side by side: bits 0..5 for
                // the little-endian reading, 8..13 for the big-endian one.
                const unsigned c01 = (t0 & 0x0707u) | ((t1 & 0x0707u) << 3);
                const unsigned c23 = (t2 & 0x0707u) | ((t3 & 0x0707u) << 3);
                le_sum += kScore2.v[c01 & 63] + kScore2.v[c23 & 63];
                be_sum += kScore2.v[c01 >> 8] + kScore2.v[c23 >> 8];
                p += 8;
            }
            unsigned t = at(p);
            while (end - p >= 6) {
                const unsigned tn = at(p + 2), tm = at(p + 4);
                // pair_bit for both readings at once.
                if (((t | tn) & kPairs) && ((((t >> 3) & (tn >> 5)) | ((tn >> 3) & (tm >> 5))) & 0x0303u))
                    break;
                be_sum += kScore[(t >> 8) & K16_SCORE] + kScore[(tn >> 8) & K16_SCORE];
                le_sum += kScore[t & K16_SCORE] + kScore[tn & K16_SCORE];
                t = tm;
                p += 4;
            }
            while (end - p >= 4) {
                const unsigned tn = at(p + 2);
                if (((t >> 3) & (tn >> 5)) & 0x0303u) break;
                be_sum += kScore[(t >> 8) & K16_SCORE];
                le_sum += kScore[t & K16_SCORE];
                t = tn;
                p += 2;
            }
            sbe += be_sum;
            sle += le_sum;
            if (end - p < 2) break;
        }
        // One unit with all checks.  The little-endian reading looks for its
        // second unit after the units the big-endian reading took.  When a
        // second unit lies beyond this block, the unit waits for the next.
        const uint8_t kb = kind(d[p], d[p + 1]), kl = kind(d[p + 1], d[p]);
        bool wait = false;
        bool be_pair = false, le_pair = false;
        if (kb & (K16_BASE | K16_HIGH)) {
            if (end - p >= 4) be_pair = pairs(kb, kind(d[p + 2], d[p + 3]));
            else if (!eoi) wait = true;
        }
        const int q = p + 2 + (be_pair ? 2 : 0);
        if (!wait && (kl & (K16_BASE | K16_HIGH))) {
            if (end - q >= 2) le_pair = pairs(kl, kind(d[q + 1], d[q]));
            else if (!eoi) wait = true;
        }
        if (wait) {
            pending = end - p;
            break;
        }
        sbe += score(kb, be_pair, be_dec, be_srg);
        sle += score(kl, le_pair, le_dec, le_srg);
        p = q + (le_pair ? 2 : 0);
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
