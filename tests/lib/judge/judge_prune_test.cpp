// UTF-16 text judged with the other scanners stopped gives the answers of
// the full scan: the judgement, the line endings and the flags a call
// leaves, also when something late in the text undoes the stop.
#include "judge_util.h"

namespace {

using namespace judge_test;

Bytes swap_units(Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

// Prose of about eight blocks, little-endian.
Bytes long_prose() {
    const Bytes p = read_data("prose.utf16le");
    Bytes out;
    while (out.size() < 8 * TKV_BLOCK_FILL_END) out += p;
    return out;
}

enum class Via { Buffer, File, Stream, Split };

Judged judge_via(const Bytes &b, Via via, int hint) {
    switch (via) {
    case Via::Buffer: return judge_buffer(b, hint);
    case Via::File: return judge_file(b, hint);
    case Via::Stream: return judge_stream(b, hint);
    case Via::Split: {
        SplitFrom s(1);
        return judge_buffer(b, hint);
    }
    }
    return {};
}

// Little-endian bytes put into the prose late (after the stop), each of
// which a stopped scanner acts on or which makes the UTF-16 reading less
// than spotless.
const std::vector<std::pair<const char *, Bytes>> &late_bytes() {
    static const std::vector<std::pair<const char *, Bytes>> v = {
        {"nothing", Bytes()},
        // Both are also clean UTF-16LE (U+95D0 U+88CC; U+81E3 U+308B U+82E3 U+4E99).
        {"UTF-8 Cyrillic E with U+0308", lit("\xD0\x95\xCC\x88")},
        {"UTF-8 ka, then U+3099", lit("\xE3\x81\x8B\x30\xE3\x82\x99\x4E")},
        {"UTF-32LE e with U+0308", lit("\x35\x04\0\0\x08\x03\0\0")},
        {"UTF-32BE ka with U+3099", lit("\0\0\x30\x4B\0\0\x30\x99")},
        {"ESC $ B", lit("\x1B\x24\x42\x30")},
        {"ESC $ ( Q", lit("\x1B\x24\x28\x51")},
        {"shift-out", lit("\x0E\x30\x31\x30\x0F\x30")},
        {"lone low surrogate", lit("\x00\xDC")},
        {"lone high surrogate", lit("\x00\xD8\x42\x30")},
        {"surrogate pair", lit("\x40\xD8\x0B\xDC")},
    };
    return v;
}

TEST(JudgePrune, SameAnswersAsTheFullScan) {
    const Bytes prose = long_prose();
    // Late places: within a block, and around the boundaries of the blocks
    // (new bytes are 8128 a block after the first), at both parities.
    std::vector<size_t> places = {prose.size() / 2, prose.size() - 6};
    for (int k = 3; k <= 5; ++k)
        for (int d = -8; d <= 4; ++d) places.push_back(TKV_BLOCK_FILL_END + k * (TKV_BLOCK_FILL_END - TKV_BLOCK_HEADROOM) + d);
    for (const auto &[name, late] : late_bytes()) {
        for (size_t at : places) {
            Bytes le = prose;
            le.insert(at, late);
            for (const Bytes &text : {le, swap_units(le), le + "x"}) {
                // (The tool's hint is ASCII.)
                for (int hint : {0, int(TYPE_ASCII)}) {
                    Judged full;
                    {
                        NoPruning off;
                        full = judge_buffer(text, hint);
                    }
                    for (Via via : {Via::Buffer, Via::File, Via::Stream, Via::Split})
                        EXPECT_EQ(judge_via(text, via, hint), full) << name << " at " << at << " via " << int(via);
                }
            }
        }
    }
}

// The stop is taken on clean text (else the test above proves little), and
// dropped where the end does not bear it out.
TEST(JudgePrune, TakenOnCleanTextOnly) {
    const Bytes prose = long_prose();
    judge_buffer(prose);
    EXPECT_TRUE(tkv::judge::last_judged_state().pruned);
    judge_buffer(swap_units(prose));
    EXPECT_TRUE(tkv::judge::last_judged_state().pruned);
    judge_buffer(prose + "x");
    EXPECT_FALSE(tkv::judge::last_judged_state().pruned);
    judge_buffer(read_data("prose.sjis") + prose);
    EXPECT_FALSE(tkv::judge::last_judged_state().pruned);
    // With a hint that names a candidate every scanner runs.
    judge_buffer(prose, TYPE_SJIS);
    EXPECT_FALSE(tkv::judge::last_judged_state().pruned);
    judge_buffer(prose, TYPE_ASCII);
    EXPECT_TRUE(tkv::judge::last_judged_state().pruned);
}

} // namespace
