// Judging with the scanners of the trailing families stopped.
//
// On text of one family most of the scanners' work goes to families that
// lose: the EUC-JP, UTF-8, UTF-16 and UTF-32 scanners on Shift_JIS text,
// and so on.  Once one family (the lead) has a record without error and
// every record of another scanner has at least one, that scanner may stop,
// between blocks.  Every answer stays the full scan's, by this argument.
//
// The decision.  A record without error (clean) is always better than one
// with errors, and never the other way (dominance needs as few errors;
// rule 3 of the comparison settles it).  So each insertion pass of the
// shell sort moves the clean records of a chain ahead of the others, in an
// order that depends on the clean records alone: the clean records come
// first, in the same order, whatever the stopped counts are.  A stopped
// record has errors at the end too (errors only grow).  The walk keeps the
// first clean record (best), drops the clean ones of its family, and stops
// at the first record with errors unless another clean one follows.  When
// the second is clean the rules see two exact records.  When it has errors,
// "more than five times the best's errors" holds (the best has none) and
// the best is taken -- unless the second has the same valid, kana and
// half-width counts, which makes a set.  So the answer is the full scan's
// when (a) the decision, with each stopped record replaced by a removed
// one, takes its best by that rule, and (b) no record with errors can tie
// with the best in those three counts.  A hint that names a candidate could
// be met in the walk: then nothing stops.
//
// No tie.  For a running scanner the counts are exact.  A stopped record
// has at least the counts it had at the stop (its valid, kana and
// half-width counts only grow; the decision lowers only the UTF-16 valid
// counts) and gains at most what the bytes it did not read allow, counted
// by the watch below: a valid UTF-8 sequence is all bytes of 0x80 or above,
// and a kana starts E3 80..E3 83; a valid EUC-JP code has
// every byte of 0x80 or above (the two-byte tables map nothing else, as
// euc_fast says) but for the two after 0x8F, and a kana is a code with lead
// 0xA4 or 0xA5; a valid Shift_JIS item has a byte of 0x80 or above per two
// bytes, a kana lead 0x82 or 0x83, a half-width katakana is one byte of
// 0xA1..0xDF; a UTF-16 kana unit holds the byte 0x30, a half-width katakana
// the byte 0xFF, and the decision may add a reading's surrogate bytes to
// its valid count; a UTF-32 unit that scores holds a zero byte.  Besides,
// a record's valid and invalid bytes never pass the input's length.  A
// record with more kana or half-width katakana than the best, or one that
// cannot reach the best's counts, cannot tie.
//
// What the stopped scanners do besides counting is watched in the bytes
// they no longer read: ESC $, ESC ( and a shift-out run with its SI (the
// ISO-2022-JP rules, which would need the Shift_JIS counts; a superset of
// what that scanner marks), a combining mark that a base before it takes
// in UTF-8 (CC 86, CC 88, E3 82 99, E3 82 9A: the bytes before it are read
// again from a place where a UTF-8 item surely starts, with a base taken as
// waiting there) or in either UTF-16 reading (decomposed text changes what
// a conversion does), and any zero byte while the UTF-32 scanner stops,
// unless UTF-16 leads: a UTF-32 unit below U+10000 has two zero bytes at an
// even offset, U+0000, an error of both UTF-16 readings, which then cannot
// lead.  An answer that the Shift_JIS scanner gives before the end (the
// ISO-2022-JP rules, while it runs) stands only when the watch saw nothing.  The EUC-JP scanner stops only
// once it has selected the EUC-JIS-2004 output tables.  When the watch sees
// any of these, or the end of the input does not bear the stop out, the
// judgement is made again with every scanner (entry_points.cpp), so every
// answer is the full scan's.  The stop is taken only for input that can be
// read again, and only for a scanner whose bounds are likely to hold by
// the rates of the block just scanned.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>

#include "judge/judge.h"
#include "judge/bits.h"
#include "judge/isa.h"

namespace tkv::judge {

namespace {

std::atomic<bool> g_allowed{true};

constexpr unsigned kEveryScanner = (1u << kScannerCount) - 1;

constexpr Scanner kScannerOf[kCandCount] = {S_SJIS, S_SJIS,  S_SJIS,  S_EUC,   S_EUC,   S_EUC,  S_EUC,
                                            S_EUC,  S_UTF8,  S_UTF16, S_UTF16, S_UTF32, S_UTF32};

using Unread = State::Unread;

// What the watch looks for, by the scanners stopped.
enum : unsigned { W_JIS = 1, W_U8_MARK = 2, W_U16_MARK = 4 };
using namespace bits;
static_assert(std::size(Unread{}.kind) == kByteKinds);

namespace unread_base {
#include "judge/unread.inc"
} // namespace unread_base

} // namespace

#ifdef TKV_JUDGE_AVX2
TKV_AVX2_BEGIN
namespace {
namespace unread_avx2 {
using namespace bits;
#include "judge/bits_avx2.inc"
#include "judge/unread.inc"
} // namespace unread_avx2
} // namespace
TKV_AVX2_END
#endif

namespace {

void count_unread(const uint8_t *p, int n, int64_t *out) {
#ifdef TKV_JUDGE_AVX2
    if (use_avx2()) return unread_avx2::count_unread(p, n, out);
#endif
    unread_base::count_unread(p, n, out);
}

int find_bytes(const uint8_t *p, int n, const uint8_t *v, uint64_t *masks) {
#ifdef TKV_JUDGE_AVX2
    if (use_avx2()) return unread_avx2::find_bytes(p, n, v, masks);
#endif
    return unread_base::find_bytes(p, n, v, masks);
}

// Whether the UTF-8 scanner may count a combining mark (CC 86, CC 88, E3 82
// 99, E3 82 9A) at i, with d[lo..end) at hand.  It reads the bytes before
// it again from a place where an item surely starts, with a base waiting
// there (which counts at least what the scanner counted): a byte below 0x80
// after two more, which only a bad lead just before could take; else from
// each of four places, one of which starts an item (no item is longer).  A
// count for any mark before i is taken for one at i.
bool u8_mark_counted(const uint8_t *d, int lo, int i, int end) {
    const int stop = std::min(end, i + (d[i] == 0xCC ? 2 : 3));
    auto counts_more = [&](int from) {
        State a, b;
        state_init(a);
        state_init(b);
        a.u8_base_waiting = b.u8_base_waiting = true;
        scan_utf8(a, d, from, i, false);
        scan_utf8(b, d, from, stop, false);
        return b.utf8_decomposed > a.utf8_decomposed;
    };
    auto sure_start = [d](int j) { return d[j] < 0x80 && d[j - 1] < 0x80 && d[j - 2] < 0x80; };
    for (int j = i - 1; j >= lo + 2; --j) {
        if (!sure_start(j)) continue;
        if (!counts_more(j)) return false;
        // Read from further back: an item that clears the waiting base may
        // come before j.
        for (int e = lo + 2; e < j; ++e)
            if (sure_start(e)) return counts_more(e);
        return true;
    }
    for (int k = 0; k < 4; ++k)
        if (lo + k < i && counts_more(lo + k)) return true;
    return lo + 4 > i; // too close to tell
}

// The same for a mark that starts at i of the block, with the bytes before
// the block that the state keeps when the mark is near its start.
bool u8_mark_counted(const State &st, const uint8_t *d, int i, int end) {
    const int h = st.u8_history_len;
    if (i >= kHeadroomBytes + kU8History || h == 0) return u8_mark_counted(d, kHeadroomBytes - kKeptBytes, i, end);
    // The history ends where the block's new bytes begin.
    uint8_t buf[2 * kU8History + 4];
    const int stop = std::min(end, i + 3);
    std::memcpy(buf, st.u8_history + kU8History - h, static_cast<size_t>(h));
    std::memcpy(buf + h, d + kHeadroomBytes, static_cast<size_t>(std::max(0, stop - kHeadroomBytes)));
    return u8_mark_counted(buf, 0, h + i - kHeadroomBytes, h + stop - kHeadroomBytes);
}

// Whether the byte at i (0x06, 0x08, 0x99 or 0x9A) is the low byte of a
// combining mark that the UTF-16 scanner would pair with a base before it,
// in either reading.  Units sit at even input offsets.  The big-endian
// reading pairs a unit with the next; the little-endian one looks for its
// second unit after what the big-endian reading took, one or two units on.
// (A superset: the units' own pairing with earlier ones is not followed.)
// Reads back at most four bytes, which carry_over keeps.
bool u16_mark_after_base(const State &st, const uint8_t *d, int i, int end) {
    const Paged &kind = tables().u16kind;
    auto be = [&](int u) { return kind(d[u], d[u + 1]); };
    auto le = [&](int u) { return kind(d[u + 1], d[u]); };
    const uint8_t high = d[i] == 0x06 || d[i] == 0x08 ? 0x03 : 0x30;
    if (((st.block_base + i) & 1) != 0) {
        const int u = i - 1;
        return d[u] == high && (be(u) & K16_MARK) && (be(u - 2) & K16_BASE);
    }
    const int u = i;
    if (u + 1 >= end || d[u + 1] != high || !(le(u) & K16_MARK)) return false;
    if (le(u - 2) & K16_BASE) return true;
    return (le(u - 4) & K16_BASE) && (be(u - 4) & (K16_BASE | K16_HIGH)) && (be(u - 2) & (K16_MARK | K16_LOW));
}

// Whether the bytes at d[i] (one the watch looks for) are one of the
// sequences it watches.  What reaches past end is seen again with the next
// block (carry_over keeps the last bytes, and the watch starts three bytes
// before the new ones); UTF-16 marks are found by their low byte.
bool watched_at(const State &st, const uint8_t *d, int i, int end, unsigned watch) {
    const uint8_t b = d[i];
    if (b == 0x1B) {
        // Only ESC $ and ESC ( begin a sequence the Shift_JIS scanner marks.
        return (watch & W_JIS) && i + 1 < end && (d[i + 1] == 0x24 || d[i + 1] == 0x28);
    }
    if (b == 0x0E) {
        // A shift-out marks only when its run of 0x21..0x5F ends with SI;
        // one that runs to the end of the block is taken as doing so.  After
        // a shift-out without its SI the scanner passes over every other one
        // (the flag never clears).
        if (!(watch & W_JIS) || st.sj_so_flag) return false;
        int j = i + 1;
        while (j < end && d[j] >= 0x21 && d[j] <= 0x5F) ++j;
        return j == end || d[j] == 0x0F;
    }
    if (watch & W_U8_MARK) {
        if (b == 0xCC && i + 1 < end && (d[i + 1] == 0x86 || d[i + 1] == 0x88)) return u8_mark_counted(st, d, i, end);
        if (b == 0xE3 && i + 2 < end && d[i + 1] == 0x82 && (d[i + 2] == 0x99 || d[i + 2] == 0x9A))
            return u8_mark_counted(st, d, i, end);
    }
    return (watch & W_U16_MARK) && (b == 0x06 || b == 0x08 || b == 0x99 || b == 0x9A) &&
           u16_mark_after_base(st, d, i, end);
}

// Counts of a record as the end of the input leaves them: the Shift_JIS and
// EUC-JP variants add the counts of the family's first type.
Record as_finished(const State &st, int c) {
    Record r = st.rec[c];
    int base = -1;
    if (c == C_SJIS_CP932 || c == C_SJIS_2004) base = C_SJIS;
    if (c > C_EUC && c <= C_EUC_2004) base = C_EUC;
    if (base >= 0) {
        r.valid += st.rec[base].valid;
        r.kana += st.rec[base].kana;
        r.hankana += st.rec[base].hankana;
    }
    return r;
}

// The scanner of the one family with a record without error, or -1.
int lead_of(const State &st) {
    int lead = -1;
    for (int c = 0; c < kCandCount; ++c) {
        const Record r = as_finished(st, c);
        if (r.invalid != 0 || r.valid <= 0) continue;
        if (lead >= 0 && lead != kScannerOf[c]) return -1;
        lead = kScannerOf[c];
    }
    return lead;
}

struct Gain {
    int64_t v, k, h;
};

// At most what a stopped scanner's records gain in the bytes counted in u
// (see the top of this file).
Gain gain_in(int s, const State &st) {
    const Unread &u = st.unread;
    const int64_t *n = u.kind;
    // (Under UTF-16 the kinds are not counted: the length of the input
    // bounds the others well enough.)
    if (st.lead == S_UTF16) return {4 * u.bytes, 4 * u.bytes, 4 * u.bytes};
    switch (s) {
    case S_SJIS: return {2 * n[K_HIGH], 2 * n[K_82_83], u.bytes};
    case S_EUC: return {(tables().euc_fast ? 1 : 2) * n[K_HIGH] + 2 * n[K_8F], 2 * n[K_A4_A5], n[K_HIGH]};
    case S_UTF8: return {n[K_HIGH], 3 * n[K_E3_8X], n[K_HIGH]};
    case S_UTF16: return {2 * u.bytes, 2 * n[K_30], u.bytes}; // valid: its own bytes and the surrogates added
    default:
        // Without a zero byte no UTF-32 unit scores; the watch undoes the
        // stop at the first one.
        return {0, 0, 0};
    }
}

int64_t surrogates_of(const State &st, int c) {
    return c == C_UTF16BE ? st.u16be_surrogates : c == C_UTF16LE ? st.u16le_surrogates : 0;
}

// Whether a stopped record x (its counts at the stop) cannot end with the
// valid, kana and half-width counts of the best, b.
bool cannot_tie(const State &st, int c, const Record &x, const Record &b) {
    if (x.kana > b.kana || x.hankana > b.hankana) return true;
    const int s = kScannerOf[c];
    const Gain g = gain_in(s, st);
    if (x.kana + g.k < b.kana || x.hankana + g.h < b.hankana) return true;
    int64_t most = st.input_len - x.invalid;
    if (s == S_UTF16) {
        most = std::min(2 * most, x.valid + surrogates_of(st, c) + g.v);
    } else {
        if (x.valid > b.valid) return true;
        most = std::min(most, x.valid + g.v);
    }
    return most < b.valid;
}

// Whether the rest of the input, if it is like the sample (`sample`: a
// state whose unread counts are the sample's len bytes), likely keeps x
// apart from b (counts of n bytes so far).
bool likely_apart(int s, const Record &x, const Record &b, const State &sample, int64_t len, int64_t n) {
    const Gain g = gain_in(s, sample);
    // The gain's rate below seven eighths of the best's rate so far.
    auto slower = [&](int64_t gain, int64_t have) { return gain * n * 8 < have * len * 7; };
    if (slower(g.k, b.kana) || slower(g.h, b.hankana)) return true;
    if (s == S_UTF16) return false;
    if (slower(g.v, b.valid)) return true;
    // The best misses (almost) no byte while x has errors.
    return (n - b.valid) * 64 < x.invalid;
}

// Keeps the last bytes of p[0..n) (input in order) for the next block.
void keep_u8_history(State &st, const uint8_t *p, int n) {
    if (n < kU8History) {
        st.u8_history_len = 0; // (only the last block is shorter)
        return;
    }
    std::memcpy(st.u8_history, p + n - kU8History, kU8History);
    st.u8_history_len = kU8History;
}

} // namespace

void watch_stopped(State &st, const uint8_t *d, int end) {
    const int from = st.prune_from;
    st.prune_from = kHeadroomBytes;
    if (st.unsure) return; // judged again anyway
    const unsigned stopped = ~st.running & kEveryScanner;
    unsigned watch = 0;
    uint8_t bytes[8];
    int n = 0;
    auto look_for = [&](unsigned w, std::initializer_list<uint8_t> list) {
        watch |= w;
        for (uint8_t b : list)
            if (std::find(bytes, bytes + n, b) == bytes + n) bytes[n++] = b;
    };
    if (stopped & (1u << S_SJIS)) look_for(W_JIS, {0x1B, 0x0E});
    if (stopped & (1u << S_UTF8)) look_for(W_U8_MARK, {0xCC, 0xE3});
    if (stopped & (1u << S_UTF16)) look_for(W_U16_MARK, {0x06, 0x08, 0x99, 0x9A});
    if (n > 0) {
        for (int k = n; k < 8; ++k) bytes[k] = bytes[0];
        // Sequences that began in the block before are looked at again.
        const int look = std::min(from, kHeadroomBytes - 3);
        uint64_t masks[(TKV_BLOCK_FILL_END + 63) / 64 + 1];
        const int count = find_bytes(d + look, end - look, bytes, masks);
        for (int k = 0; k < count; ++k) {
            for (uint64_t m = masks[k]; m; m &= m - 1) {
                if (watched_at(st, d, look + 64 * k + lowest(m), end, watch)) {
                    st.unsure = true;
                    return;
                }
            }
        }
    }
    if (watch & W_U8_MARK) keep_u8_history(st, d + kHeadroomBytes - kKeptBytes, end - (kHeadroomBytes - kKeptBytes));
    if (end > from) {
        const int64_t zeros = st.unread.kind[K_ZERO];
        st.unread.bytes += end - from;
        if (st.lead != S_UTF16) count_unread(d + from, end - from, st.unread.kind);
        // A zero byte may start a UTF-32 unit that scores, or a combining mark.
        if ((stopped & (1u << S_UTF32)) && st.lead != S_UTF16 && st.unread.kind[K_ZERO] != zeros) st.unsure = true;
    }
}

bool hint_allows_pruning(int hint) {
    // A hint that names no candidate (none, ASCII, an ISO-2022-JP type, a
    // form with a mark) never meets one in the decision's walk.
    static constexpr int kCandidates[] = {TYPE_SJIS, TYPE_SJIS_CP932, TYPE_SJIS_2004, TYPE_EUC,
                                          TYPE_EUC_CP20932, TYPE_EUC_CP51932, TYPE_EUC_MS, TYPE_EUC_2004,
                                          TYPE_UTF8, TYPE_UTF16BE, TYPE_UTF16LE, TYPE_UTF32BE, TYPE_UTF32LE};
    for (int t : kCandidates)
        if (hint == t) return false;
    return true;
}

void try_prune(State &st, const uint8_t *sample_bytes, int len) {
    if (!st.may_prune || st.pruned || st.seven_bit || len <= 0) return;
    // No escape sequence or shift-out so far, none running over the cut.
    if (((st.acc_mask | st.block_mask) & kJisFlags) || st.sj_so_state != SO_NONE) return;
    const int lead = lead_of(st);
    if (lead < 0) return;
    Record best{};
    for (int c = 0; c < kCandCount; ++c) {
        const Record r = as_finished(st, c);
        if (kScannerOf[c] == lead && r.invalid == 0 && r.valid > best.valid) best = r;
    }
    State sample;
    state_init(sample);
    sample.lead = static_cast<uint8_t>(lead);
    sample.unread.bytes = len;
    count_unread(sample_bytes, len, sample.unread.kind);
    // (Before any stop the Shift_JIS scanner has counted every byte.)
    const int64_t n = std::max<int64_t>(st.total, 1);
    unsigned running = 1u << lead;
    for (int s = 0; s < kScannerCount; ++s) {
        if (s == lead) continue;
        bool stop = s != S_EUC || st.euc2004_selected;
        for (int c = 0; c < kCandCount && stop; ++c) {
            if (kScannerOf[c] != s) continue;
            const Record x = as_finished(st, c);
            stop = x.invalid > 0 && likely_apart(s, x, best, sample, len, n);
        }
        if (!stop) running |= 1u << s;
    }
    if (running == kEveryScanner) return;
    st.pruned = true;
    st.running = static_cast<uint8_t>(running);
    st.lead = static_cast<uint8_t>(lead);
    // The stopped scanners' unfinished tails are counted as unread.
    int back = 3;
    for (int s = 0; s < kScannerCount; ++s)
        if (!(running & (1u << s))) back = std::max(back, st.pending[s]);
    st.prune_from = kHeadroomBytes - back;
    keep_u8_history(st, sample_bytes, len);
}

bool pruned_answer_holds(const State &st, int hint) {
    if (st.unsure || ((st.acc_mask | st.block_mask) & kJisFlags) || st.seven_bit) return false;
    auto stopped = [&st](int c) { return !((st.running >> kScannerOf[c]) & 1); };
    // The decision with each stopped record removed: its best must be clean
    // and taken by "decide for the best".
    State dummy = st;
    for (int c = 0; c < kCandCount; ++c) {
        if (!stopped(c)) continue;
        Record &r = dummy.rec[c];
        r.valid = kDeadValid;
        r.invalid = kDeadInvalid;
        r.kana = r.hankana = r.hankana_penalty = 0;
    }
    const Decision d = decide(dummy, hint);
    if (d.finish != FIN_BEST || d.result >= 64) return false;
    int bi = -1;
    for (int c = 0; c < kCandCount; ++c)
        if (dummy.rec[c].type == d.result) bi = c;
    if (bi < 0 || stopped(bi) || dummy.rec[bi].invalid != 0) return false;
    const Record &b = dummy.rec[bi];
    // No record with errors may tie with the best.
    const bool sjis_stopped = !(st.running & (1u << S_SJIS));
    for (int c = 0; c < kCandCount; ++c) {
        if (c == bi) continue;
        if (stopped(c)) {
            if (!cannot_tie(st, c, st.rec[c], b)) return false;
            continue;
        }
        const Record &x = dummy.rec[c];
        if (x.invalid == 0) continue; // exact, and ahead of every record with errors
        if (x.kana != b.kana || x.hankana != b.hankana) continue;
        // The decision lowers a UTF-16 reading's valid count by NULs that a
        // stopped Shift_JIS scanner counted no more: at most its own count
        // and its surrogates.
        if (kScannerOf[c] == S_UTF16 && sjis_stopped) {
            if (st.rec[c].valid + surrogates_of(st, c) >= b.valid) return false;
        } else if (x.valid == b.valid) {
            return false;
        }
    }
    return true;
}

void allow_pruning(bool allow) { g_allowed.store(allow, std::memory_order_relaxed); }
bool pruning_allowed() { return g_allowed.load(std::memory_order_relaxed); }

} // namespace tkv::judge
