// Judging UTF-16 text with the other scanners stopped.
//
// On UTF-16 text the Shift_JIS, EUC-JP, UTF-8 and UTF-32 scanners do most of
// the work and decide nothing.  Once one UTF-16 reading (W) has no error and
// every other candidate has at least one, they can stop: if W still has no
// error at the end, the decision takes W whatever those counts are, as long
// as no other candidate can have as many valid bytes as W.  A candidate's
// valid and invalid bytes together are at most the bytes of the input, and
// its errors only grow, so the input's length less its errors at the stop
// bounds its valid bytes.  Then no candidate is better than W, W comes first
// in the sort, the second has errors (so the best is taken at once) and no
// tie of counts with W is possible.  Nor does the hint matter: the stop is
// taken only when it names no candidate.
//
// The stopped scanners also act through other paths, and a cheap watch over
// the bytes they no longer read covers those: ESC $, ESC ( and a shift-out
// run with its SI (the ISO-2022-JP rules, whose counts would then be
// needed; a superset of what the Shift_JIS scanner marks), and the bytes of a
// combining mark in UTF-8 (CC 86, CC 88, E3 82 99, E3 82 9A): decomposed
// text changes what a conversion does.  A combining mark in UTF-32, or any
// unit below U+10000, has two zero bytes at an even offset: U+0000, an
// error of both UTF-16 readings, so the stop is undone anyway.  When the watch sees any of them, or the
// end of the input does not bear the stop out, the judgement is made again
// with every scanner (entry_points.cpp), so every answer is the full scan's.
// The stop is taken only for input that can be read again.
#include <atomic>

#include "judge/judge.h"
#include "judge/bits.h"

namespace tkv::judge {

namespace {

std::atomic<bool> g_allowed{true};

constexpr Cand kStopped[] = {C_SJIS, C_SJIS_CP932, C_SJIS_2004, C_EUC, C_EUC_CP20932, C_EUC_CP51932,
                             C_EUC_MS, C_EUC_2004, C_UTF8, C_UTF32BE, C_UTF32LE};

bool others_have_errors(const State &st) {
    for (Cand c : kStopped)
        if (st.rec[c].invalid == 0) return false;
    return true;
}

// The UTF-16 reading with no error while the other has some, or -1.
int clean_reading(const State &st) {
    const Record &be = st.rec[C_UTF16BE], &le = st.rec[C_UTF16LE];
    if (le.invalid == 0 && be.invalid > 0) return C_UTF16LE;
    if (be.invalid == 0 && le.invalid > 0) return C_UTF16BE;
    return -1;
}

// Whether the bytes from d[i] on (up to end) are one the watch looks for.
// What reaches past end is seen again with the next block (carry_over keeps
// the last three bytes).
bool watched_at(const uint8_t *d, int i, int end, bool so_ignored) {
    const uint8_t b = d[i];
    // Only ESC $ and ESC ( begin a sequence the Shift_JIS scanner marks.
    if (b == 0x1B) return i + 1 < end && (d[i + 1] == 0x24 || d[i + 1] == 0x28);
    if (b == 0x0E) {
        // A shift-out marks only when its run of 0x21..0x5F ends with SI;
        // one that runs to the end of the block is taken as doing so.
        if (so_ignored) return false;
        int j = i + 1;
        while (j < end && d[j] >= 0x21 && d[j] <= 0x5F) ++j;
        return j == end || d[j] == 0x0F;
    }
    if (b == 0xCC) return i + 1 < end && (d[i + 1] == 0x86 || d[i + 1] == 0x88);
    return b == 0xE3 && i + 2 < end && d[i + 1] == 0x82 && (d[i + 2] == 0x99 || d[i + 2] == 0x9A);
}

} // namespace

void watch_stopped(State &st, const uint8_t *d, int from, int end) {
    // After a shift-out without its SI the scanner passes over every other
    // one (the flag never clears).
    const bool so_ignored = st.sj_so_flag;
    int q = from;
    for (; end - q >= 64; q += 64) {
        for (uint64_t m = bits::Window(d + q).equal_any(0x1B, 0x0E, 0xCC, 0xE3); m; m &= m - 1) {
            if (watched_at(d, q + bits::lowest(m), end, so_ignored)) {
                st.unsure = true;
                return;
            }
        }
    }
    for (; q < end; ++q) {
        if (watched_at(d, q, end, so_ignored)) {
            st.unsure = true;
            return;
        }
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

void try_prune(State &st) {
    if (!st.may_prune || st.pruned || st.seven_bit || !st.euc2004_selected) return;
    // No escape sequence or shift-out so far, none running over the cut.
    if (((st.acc_mask | st.block_mask) & kJisFlags) || st.sj_so_state != SO_NONE) return;
    if (clean_reading(st) < 0 || !others_have_errors(st)) return;
    st.pruned = true;
}

bool pruned_answer_holds(const State &st) {
    if (st.unsure || ((st.acc_mask | st.block_mask) & kJisFlags) || st.seven_bit) return false;
    const int w = clean_reading(st);
    if (w < 0 || !others_have_errors(st)) return false;
    // No other candidate can reach W's valid bytes: the other UTF-16
    // reading runs to the end (the decision only lowers its count), and a
    // stopped one has at most the bytes of the input without its errors so
    // far.
    const int64_t valid = st.rec[w].valid;
    if (st.rec[w == C_UTF16LE ? C_UTF16BE : C_UTF16LE].valid >= valid) return false;
    for (Cand c : kStopped)
        if (st.input_len - st.rec[c].invalid >= valid) return false;
    return true;
}

void allow_pruning(bool allow) { g_allowed.store(allow, std::memory_order_relaxed); }
bool pruning_allowed() { return g_allowed.load(std::memory_order_relaxed); }

} // namespace tkv::judge
