// Bad input: random bytes, NULs, cut sequences and lengths around the block
// limit are judged without a crash, and every answer is well formed.
#include <random>

#include "judge_util.h"

namespace {

using namespace judge_test;

// Flags a set of candidates can hold.
constexpr uint32_t kKnownFlags = 0x7FE7FFC0u;

void expect_well_formed(const Judged &j, const Bytes &b, bool lines = true) {
    const auto what = testing::PrintToString(b.substr(0, 24)) + " size " + std::to_string(b.size());
    if (j.result >= 64) {
        EXPECT_EQ(static_cast<uint32_t>(j.result) & ~kKnownFlags, 0u) << what;
        if (lines) {
            EXPECT_EQ(j.ltype, ECTYPE) << what;
        }
    } else {
        EXPECT_GE(j.result, 0) << what;
        EXPECT_LE(j.result, TYPE_UTF32LE_BOM) << what;
        EXPECT_TRUE(j.result <= TYPE_EUC_2004 || j.result >= TYPE_UTF8) << what;
        EXPECT_GE(j.ltype, 0) << what;
        EXPECT_LE(j.ltype, 7) << what;
    }
    EXPECT_EQ(j.type, j.result) << what;
}

std::vector<Bytes> bad_inputs() {
    std::vector<Bytes> v;
    std::mt19937 rng(20240501);
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 33u, 8159u, 8160u, 8161u, 16288u, 16289u, 30000u}) {
        for (int seed = 0; seed < 2; ++seed) {
            Bytes b(n, '\0');
            for (auto &c : b) c = static_cast<char>(rng());
            v.push_back(b);
        }
        v.push_back(Bytes(n, '\0'));
        v.push_back(Bytes(n, '\x1B'));
        v.push_back(Bytes(n, '\x8F'));
        v.push_back(Bytes(n, '\xFF'));
    }
    // Cut at the end of the input, and across the block limit.
    const Bytes tails[] = {
        "\x1B", "\x1B$", "\x1B$(", "\x1B(", "\x0E", "\x0E\x21", "\x82", "\x8E", "\x8F", "\x8F\xA2",
        "\xE3", "\xE3\x81", "\xF0\x9F\x98", "\xC3", lit("\0"), lit("\xD8\x42"),
        lit("\x00\x00\x30"), "\xB1",
    };
    for (const Bytes &t : tails) {
        v.push_back("abc" + t);
        v.push_back(t);
        for (size_t pad : {8157u, 8158u, 8159u, 8160u}) v.push_back(Bytes(pad, 'a') + t);
    }
    return v;
}

TEST(JudgeRobust, BadInputIsJudgedSafely) {
    for (const Bytes &b : bad_inputs()) {
        const Judged j = judge_buffer(b);
        expect_well_formed(j, b);
        expect_well_formed(judge_buffer(b, 0, false), b, false);
        expect_well_formed(judge_buffer(b, TYPE_EUC_MS), b);
        EXPECT_EQ(judge_stream(b), j) << b.size();
    }
}

TEST(JudgeRobust, ForcedAndHintedAnswersOnRandomInput) {
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        Bytes b(static_cast<size_t>(rng() % 20000), '\0');
        for (auto &c : b) c = static_cast<char>(rng() % 4 ? rng() % 256 : "\r\n\x1B\x8E"[rng() % 4]);
        for (int hint : {0, 1, 6, 8, 13, 20, 22, 28, 29, 64, -5}) {
            const Judged j = judge_buffer(b, hint);
            expect_well_formed(j, b);
            // A hint can only ever be returned where the candidates allow it.
            if (j.result == hint) {
                EXPECT_TRUE(hint == 0 || (hint >= 6 && hint <= 28)) << hint;
            }
        }
    }
}

} // namespace
