// Judging on two threads: the counts, the judgement and what a call leaves
// are those of one pass, wherever the cut falls in a character or a vector
// and whether the halves' states agree at the cut or not.
#include <random>

#include "judge/split.h"
#include "judge_util.h"

namespace {

using namespace judge_test;
using tkv::judge::SplitOutcome;

constexpr size_t kNever = ~size_t{0};

struct SplitRun {
    Judged j;
    std::string counts;
    SplitOutcome outcome;
};

enum class Via { Buffer, File, Stream };

// Counts compare only with every scanner running to the end (UTF-16 text
// may otherwise stop the others, at other places on one thread and on two;
// judge_prune_test.cpp compares the answers of that).
SplitRun judge_via(const Bytes &b, size_t split_from, Via via, int hint = 0) {
    SplitFrom s(split_from);
    NoPruning no_pruning;
    SplitRun r;
    r.j = via == Via::Buffer ? judge_buffer(b, hint) : via == Via::File ? judge_file(b, hint) : judge_stream(b, hint);
    r.counts = counts(tkv::judge::last_judged_state());
    r.outcome = tkv::judge::last_split_outcome();
    return r;
}

Bytes grow(const Bytes &unit, size_t n) {
    Bytes out;
    while (out.size() < n) out += unit;
    return out.substr(0, n);
}

// About six blocks: the cut lands after the third.
constexpr size_t kLong = 6 * TKV_BLOCK_FILL_END;

struct Text {
    std::string name;
    Bytes bytes;
    bool agrees; // the halves' states agree at the cut for every padding
};

std::vector<Text> texts() {
    std::vector<Text> v;
    for (const char *f : {"prose.sjis", "prose.eucjp", "prose.txt", "prose.jis", "prose.utf16le", "prose.utf16be"})
        v.push_back({f, grow(read_data(f), kLong), true});
    // Half-width katakana runs (the Shift_JIS scanner's look-behind), SS2
    // and SS3 in EUC-JP, UTF-8 bases with combining marks and pairs.
    v.push_back({"kana runs", grow(lit("\xB1\xB2\xB3 \x82\xA0\xB1\x82\xA0\xB1\xB2\n"), kLong), true});
    v.push_back({"euc ss2 ss3", grow(lit("\x8E\xB1\xA4\xA2\x8F\xB0\xA1\x8E\xB2\x8E\xB3 a\n"), kLong), true});
    v.push_back({"utf-8 marks",
                 grow(lit("\xE3\x81\x8B\xE3\x82\x99\xD0\xB5\xCC\x88\xF0\xA0\x80\x8B\xE6\xBC\xA2 "), kLong), true});
    // NULs at both parities (the NUL watch and the UTF-16 readings).
    v.push_back({"nul", grow(lit("\0a\x30\x42\0\0b\x82\xA0"), kLong), false});
    // SO/SI runs and a shift-out without its SI (a flag that lasts).
    v.push_back({"so si", grow(lit("\x0E\x31\x32\x0Fxy\x0E\x41\x42 \x82\xA0"), kLong), false});
    // ESC $ ( Q in the second half: only the counts before it decide what it
    // means, so the second thread's work is dropped.
    Bytes q = grow(read_data("prose.sjis"), kLong);
    q.insert(kLong - 9000, "\x1B$(Q\x21\x21\x1B(B");
    v.push_back({"esc $ ( Q late", q, false});
    std::mt19937 rng(7);
    Bytes soup(kLong, '\0');
    for (auto &c : soup) c = static_cast<char>(rng() % 256);
    v.push_back({"bytes", soup, false});
    Bytes high(kLong, '\0');
    for (auto &c : high) c = static_cast<char>(0x81 + rng() % 0x7C);
    v.push_back({"high bytes", high, false});
    return v;
}

TEST(JudgeSplit, EqualsOnePassAtEveryOffsetOfTheCut) {
    for (const auto &t : texts()) {
        // Padding moves every character and every 64-byte window across the cut.
        for (size_t pad = 0; pad < 64; ++pad) {
            const Bytes b = Bytes(pad, ' ') + t.bytes;
            const SplitRun one = judge_via(b, kNever, Via::Buffer);
            EXPECT_EQ(one.outcome, SplitOutcome::NotTried);
            const SplitRun two = judge_via(b, 1, Via::Buffer);
            EXPECT_EQ(two.j, one.j) << t.name << " pad " << pad;
            EXPECT_EQ(two.counts, one.counts) << t.name << " pad " << pad;
            if (t.agrees) EXPECT_EQ(two.outcome, SplitOutcome::Merged) << t.name << " pad " << pad;
            else EXPECT_NE(two.outcome, SplitOutcome::NotTried) << t.name << " pad " << pad;
        }
    }
}

// Windows has no positioned read: only buffers are judged on two threads there.
#ifdef _WIN32
constexpr bool kFilesSplit = false;
#else
constexpr bool kFilesSplit = true;
#endif

TEST(JudgeSplit, FilesAndStreamsAndLengthsAroundTheLastBlock) {
    const Bytes prose = read_data("prose.sjis") + read_data("prose.txt");
    constexpr size_t n = TKV_BLOCK_FILL_END - TKV_BLOCK_HEADROOM;
    // Ends one byte into, exactly at the end of, and one byte short of a block.
    for (size_t len : {TKV_BLOCK_FILL_END + 3 * n + 1, TKV_BLOCK_FILL_END + 4 * n, TKV_BLOCK_FILL_END + 5 * n - 1,
                       size_t{200000}}) {
        const Bytes b = grow(prose, len);
        const SplitRun one = judge_via(b, kNever, Via::Buffer);
        for (Via via : {Via::Buffer, Via::File, Via::Stream}) {
            const SplitRun two = judge_via(b, 1, via);
            EXPECT_EQ(two.j, one.j) << len << " via " << int(via);
            EXPECT_EQ(two.counts, one.counts) << len << " via " << int(via);
            EXPECT_EQ(two.outcome, via == Via::Buffer || kFilesSplit ? SplitOutcome::Merged : SplitOutcome::NotTried)
                << len << " via " << int(via);
        }
    }
}

TEST(JudgeSplit, ShortInputStaysOnOneThread) {
    const Bytes b = grow(read_data("prose.sjis"), 3 * TKV_BLOCK_FILL_END);
    EXPECT_EQ(judge_via(b, 1, Via::Buffer).outcome, SplitOutcome::NotTried);
    EXPECT_EQ(judge_via(grow(b, 100000), kNever - 1, Via::Buffer).outcome, SplitOutcome::NotTried);
}

} // namespace
