// Shift_JIS scanner: scores the three Shift_JIS types, and watches for
// ISO-2022-JP escape sequences, SO/SI runs and NUL bytes.
#include <initializer_list>

#include "judge.h"
#include "judge_bits.h"

namespace tkv::judge {
namespace {

// Classes of the byte loop's switch: one per kind of item a byte can start.
enum : uint8_t { B_PLAIN = 0, B_KANA, B_LEAD, B_ESC, B_SO, B_NUL };

struct ByteClass {
    uint8_t c[256];
    constexpr ByteClass() : c() {
        for (int b = 0; b < 256; ++b) {
            // The kana range is tested before the high range, so 0xA1..0xDF bytes never count as
            // leads.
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
// Bytes accepted inside a shift-out run.
inline bool in_so_run(uint8_t b) { return b >= 0x21 && b <= 0x5F; }

// Continues the shift-out watch at p.  Returns the position to go on at;
// when the block ends inside the watch the state stays for the next block.
int so_continue(State &st, const uint8_t *d, int p, int end) {
    // SO_FIRST: the SO byte was the last byte read. An SI right after it closes an empty run and
    // sets no flag.
    if (st.sj_so_state == SO_FIRST) {
        if (p >= end) return end;
        const uint8_t x = d[p];
        if (x == 0x0F) {
            st.sj_so_state = SO_NONE;
            return p + 1;
        }
        // A first byte outside the run range sets sj_so_flag and is handed back unread, to be
        // scanned as an item of its own.
        if (!in_so_run(x)) {
            st.sj_so_flag = true;
            st.sj_so_state = SO_NONE;
            return p;
        }
        st.sj_so_state = SO_RUN;
        ++p;
    }
    while (p < end && in_so_run(d[p])) ++p;
    // The block ends inside the run: the state stays SO_RUN and the next block goes on with it.
    if (p >= end) return end;
    st.sj_so_state = SO_NONE;
    // Only a non-empty run closed by SI marks both ISO-2022-JP types.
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
    // With no bytes, the quotient is NaN and the comparison false. Example: for 10000 bytes, fewer
    // than 50 invalid bytes are low.
    return static_cast<double>(st.rec[C_SJIS].invalid) / (total * total) < 5e-7;
}

// Score of one two-byte item by its lookup bits, packed in 16-bit fields:
// mapped in the base table | kana | CP932 only | Shift_JIS-2004 only.
struct LeadScore {
    // Same packing as the EUC-JP item scores, indexed by the 4-bit lookup result of a lead and
    // trail byte.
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

// Returns true when an ESC $ ( Q sequence appears while the error density is low; scanning then
// stops at once, with pending and sj_prev_byte left as they were.
bool scan_sjis(State &st, const uint8_t *d, int from, int end, bool eoi) {
    using namespace bits;
    const Paged &sj = tables().sjis;
    const Paged &ucls = tables().ucls;
    int64_t v6 = 0, i6 = 0, k6 = 0, h6 = 0, q6 = 0, v7 = 0, i7 = 0, v8 = 0, i8 = 0;
    int64_t even_nul = 0, odd_nul = 0, even_char = 0, odd_char = 0;
    // Two-byte items of the fast path: their number and packed scores.
    int64_t leads = 0;
    uint64_t lead_score = 0;
    bool high = false;
    bool prev_kana = st.sj_prev_kana;
    bool early = false;
    // Parity of the block's input position, so NUL tests use input positions: with an odd
    // block_base, block offset 1 is even.
    const int par = static_cast<int>(st.block_base & 1);
    int p = from;
    int pending = 0;

    // A shift-out watch begun in an earlier block finishes first; if it reads any byte, the
    // katakana run is broken.
    if (st.sj_so_state != SO_NONE) {
        const int q = so_continue(st, d, p, end);
        if (q > p) prev_kana = false;
        p = q;
    }

    // Turns item counts into byte counts (two per item) and adds them to the records, then clears
    // them, so it can run both before the density check and at the end. For example, 10 items (7
    // base, 2 CP932-only, 1 Shift_JIS-2004-only) give v6=14, i6=6, v7=4, i7=2, v8=2, i8=4.
    auto flush = [&] {
        const int64_t base = static_cast<int64_t>(lead_score & 0xFFFF);
        const int64_t kana = static_cast<int64_t>((lead_score >> 16) & 0xFFFF);
        const int64_t cp932 = static_cast<int64_t>((lead_score >> 32) & 0xFFFF);
        const int64_t s2004 = static_cast<int64_t>(lead_score >> 48);
        v6 += 2 * base;
        k6 += 2 * kana;
        i6 += 2 * (leads - base);
        v7 += 2 * cp932;
        i7 += 2 * (leads - base - cp932);
        v8 += 2 * s2004;
        i8 += 2 * (leads - base - s2004);
        if (s2004) st.ext_mask |= FLAG_SJIS_2004;
        leads = 0;
        lead_score = 0;
        Record *r = st.rec;
        r[C_SJIS].valid += v6;
        r[C_SJIS].invalid += i6;
        r[C_SJIS].kana += k6;
        r[C_SJIS].hankana += h6;
        r[C_SJIS].hankana_penalty += q6;
        r[C_SJIS_CP932].valid += v7;
        r[C_SJIS_CP932].invalid += i7;
        r[C_SJIS_2004].valid += v8;
        r[C_SJIS_2004].invalid += i8;
        st.sjis2004_own_valid += v8;
        v6 = i6 = k6 = h6 = q6 = v7 = i7 = v8 = i8 = 0;
    };

    for (;;) {
        // Fast path, 64 bytes at a time, up to an ESC or SO that opens an
        // item (the byte after the window must exist).  A NUL at an even
        // offset takes its partner byte like a lead byte.
        int limit = end;
        // More than 64 bytes are needed, since an item opened at offset 63 and the katakana test
        // read byte 64.
        while (end - p > 64) {
            const Window w(d + p);
            const uint64_t hi = w.high();
            const uint64_t nul = w.equal(0x00);
            const uint64_t special = w.equal(0x0E) | w.equal(0x1B);
            if (!(hi | nul | special)) {
                p += 64;
                prev_kana = false;
                continue;
            }
            const uint64_t kana = w.range(0xA1, 0xDF);
            // even selects the window's bits at even input positions.
            const uint64_t even = ((p + par) & 1) ? kOdd : kEven;
            const uint64_t opening = opening_leads((hi & ~kana) | (nul & even));
            // starts marks bytes that begin something, that is, bytes not taken as the trail of an
            // opening.
            const uint64_t starts = ~(opening << 1);
            const uint64_t stop = starts & special;
            // The window is used only up to the first ESC or SO that is not a trail byte.
            const int cut = stop ? lowest(stop) : 64;
            const uint64_t in = cut == 64 ? ~0ull : (1ull << cut) - 1;
            // Even-position NUL pairs are counted apart and are not scored as Shift_JIS items.
            const uint64_t lead = opening & ~nul & in;
            const uint64_t alone = starts & kana & in;
            if (lead | alone) high = true;
            leads += popcount(lead);
            for (uint64_t m = lead; m; m &= m - 1) {
                const int i = lowest(m);
                lead_score += kLeadScore.v[sj(d[p + i], d[p + i + 1])];
            }
            if (nul & in) {
                for (uint64_t m = opening & nul & in; m; m &= m - 1) {
                    const int i = lowest(m);
                    ++even_nul;
                    if (ucls[d[p + i + 1]] & U_JP) ++even_char;
                }
                // An odd NUL that is not a trail byte is judged by the byte before it, which may
                // lie in the previous window or in the previous block.
                for (uint64_t m = starts & nul & ~even & in; m; m &= m - 1) {
                    const int i = lowest(m);
                    ++odd_nul;
                    const uint8_t before = i > 0 ? d[p + i - 1] : p > from ? d[p - 1] : st.sj_prev_byte;
                    if (ucls[before] & U_JP) ++odd_char;
                }
            }
            if (alone) {
                const uint64_t next = (kana >> 1) | (uint64_t(is_kana_byte(d[p + 64])) << 63);
                const uint64_t prev = (alone << 1) | (prev_kana ? 1u : 0u);
                const int n = popcount(alone);
                v6 += n;
                h6 += n;
                // One penalty byte for each katakana byte with no katakana byte right before or
                // after it.
                q6 += popcount(alone & ~prev & ~next);
            }
            if (cut < 64) {
                // The escape sequence or shift-out byte goes byte by byte.
                p += cut;
                // The byte loop handles only the item at the stop and then returns to the fast
                // path; the item may run past limit.
                limit = p + 1;
                break;
            }
            prev_kana = (alone >> 63) != 0;
            // An opening at bit 63 has its trail byte at offset 64, so p skips one byte more.
            p += 64 + static_cast<int>(opening >> 63);
        }
        if (p >= end) break;

        // Byte by byte: the item at a stop, or the end of the block.
        if (limit > end) limit = end;
        while (p < limit) {
            const uint8_t b = d[p];
            switch (kClass.c[b]) {
            case B_PLAIN:
                ++p;
                while (p < end && kClass.c[d[p]] == B_PLAIN) ++p;
                prev_kana = false;
                break;

            case B_LEAD: {
                high = true;
                // A lead byte at the end of the input counts two invalid base bytes; otherwise it
                // waits for the next block.
                if (p + 1 >= end) {
                    if (eoi) {
                        i6 += 2;
                        p = end;
                    } else {
                        pending = 1;
                        goto done;
                    }
                    break;
                }
                ++leads;
                lead_score += kLeadScore.v[sj(b, d[p + 1])];
                p += 2;
                prev_kana = false;
                break;
            }

            case B_KANA: {
                high = true;
                bool next_kana;
                if (p + 1 < end) {
                    next_kana = is_kana_byte(d[p + 1]);
                } else if (eoi) {
                    next_kana = false;
                } else {
                    // Whether it stands alone is known only with the next byte.
                    pending = 1;
                    goto done;
                }
                v6 += 1;
                h6 += 1;
                if (!prev_kana && !next_kana) q6 += 1;
                prev_kana = true;
                ++p;
                break;
            }

            case B_ESC: {
                prev_kana = false;
                // A truncated escape sequence at the end of the input is passed over without a
                // flag.
                if (p + 3 > end) {
                    if (eoi) {
                        p = end;
                        break;
                    }
                    pending = end - p;
                    goto done;
                }
                const uint8_t b1 = d[p + 1], b2 = d[p + 2];
                if (b1 == '$' && (b2 == '@' || b2 == 'B')) {
                    st.block_mask |= FLAG_JIS;
                    p += 3;
                } else if (b1 == '(' && (b2 == 'B' || b2 == 'H' || b2 == 'I' || b2 == 'J')) {
                    st.block_mask |= FLAG_JIS;
                    p += 3;
                } else if (b1 == '$' && b2 == '(') {
                    if (p + 4 > end) {
                        if (eoi) {
                            p = end;
                            break;
                        }
                        pending = end - p;
                        goto done;
                    }
                    const uint8_t b3 = d[p + 3];
                    if (b3 == 'D') {
                        st.block_mask |= FLAG_JIS_CP50221;
                        p += 4;
                    } else if (b3 == 'O' || b3 == 'P') {
                        st.block_mask |= FLAG_JIS_3;
                        p += 4;
                    } else if (b3 == 'Q') {
                        // The counts must be in the records before the density test reads them.
                        flush();
                        if (low_error_density(st)) {
                            early = true;
                            p += 4;
                            goto done;
                        }
                        st.block_mask |= FLAG_JIS_2004 | FLAG_JIS_3;
                        st.ext_mask |= FLAG_JIS_2004;
                        p += 4;
                    } else {
                        p += 3;
                    }
                } else if (b1 == '$' || b1 == '(') {
                    p += 2;
                } else {
                    p += 1;
                }
                break;
            }

            case B_SO:
                prev_kana = false;
                // While sj_so_flag is set, an SO byte starts no watch.
                if (st.sj_so_flag) {
                    ++p;
                    break;
                }
                st.sj_so_state = SO_FIRST;
                p = so_continue(st, d, p + 1, end);
                break;

            case B_NUL:
                prev_kana = false;
                // A NUL at an even input position takes its partner byte and is judged by it; a
                // NUL that is the input's last byte is passed over.
                if (((p + par) & 1) == 0) {
                    if (p + 1 >= end) {
                        if (eoi) {
                            // A NUL that ends the input has no partner.
                            p = end;
                            break;
                        }
                        pending = 1;
                        goto done;
                    }
                    ++even_nul;
                    if (ucls[d[p + 1]] & U_JP) ++even_char;
                    p += 2;
                } else {
                    ++odd_nul;
                    const uint8_t before = p > from ? d[p - 1] : st.sj_prev_byte;
                    if (ucls[before] & U_JP) ++odd_char;
                    ++p;
                }
                break;
            }
        }
        if (p >= end) break;
    }

done:
    flush();
    // Any high byte read in this call marks the input as not 7-bit.
    if (high) {
        st.seven_bit = false;
        st.block_high = true;
    }
    st.blk_even_nul += even_nul;
    st.blk_odd_nul += odd_nul;
    st.blk_even_nul_char += even_char;
    st.blk_odd_nul_char += odd_char;
    st.sj_prev_kana = prev_kana;
    if (!early) {
        // resume is the first byte left for the next block. For example, with end=100 and
        // pending=1, sj_prev_byte becomes d[98], the byte before the pending one, for the next
        // block's odd-NUL test.
        const int resume = end - pending;
        if (resume > from) st.sj_prev_byte = d[resume - 1];
        st.pending[S_SJIS] = pending;
    }
    return early;
}

int finish_sjis(State &st, int hint) {
    Record &r6 = st.rec[C_SJIS];
    // Both variant records get the base counts, the katakana penalty included, since the scanner
    // gave them only their own items.
    for (int c : {C_SJIS_CP932, C_SJIS_2004}) {
        Record &r = st.rec[c];
        r.valid += r6.valid;
        r.kana += r6.kana;
        r.hankana += r6.hankana;
        r.hankana_penalty += r6.hankana_penalty;
    }
    if (!st.seven_bit) st.block_mask &= ~FLAG_ASCII;
    // Shift_JIS-2004 stays only when hinted or when it had valid items of its own.
    if (hint != TYPE_SJIS_2004 && st.sjis2004_own_valid == 0) st.block_mask &= ~FLAG_SJIS_2004;

    const uint32_t seen = st.acc_mask | st.block_mask;
    // At low error density, any escape flag seen in this or an earlier block gives an ISO-2022-JP
    // type, in the order 2004, 3, CP50221, plain. Otherwise the JIS flags are dropped and 0 is
    // returned.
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
