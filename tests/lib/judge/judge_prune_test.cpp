// Text judged with the scanners of the trailing families stopped gives the
// answers of the full scan: the judgement, the line endings and the flags a
// call leaves, also when something late in the text undoes the stop.
#include "judge_util.h"

namespace {

using namespace judge_test;

Bytes swap_units(Bytes b) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

// Prose of about eight blocks.
Bytes long_text(const Bytes &p) {
    Bytes out;
    while (out.size() < 8 * TKV_BLOCK_FILL_END) out += p;
    return out;
}
Bytes long_prose() { return long_text(read_data("prose.utf16le")); }

// UTF-32 of UTF-8 text (well formed).
Bytes utf32_of(const Bytes &u8, bool big) {
    Bytes out;
    for (size_t i = 0; i < u8.size();) {
        const auto b = static_cast<uint8_t>(u8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<uint8_t>(u8[i + k]) & 0x3F);
        i += n;
        for (int k = 0; k < 4; ++k) out += static_cast<char>(cp >> (big ? 24 - 8 * k : 8 * k));
    }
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

// Bytes, of each family's text, that a stopped scanner acts on or that
// undo the stop, put into the text late.
struct Family {
    const char *name;
    Bytes text;
    std::vector<std::pair<const char *, Bytes>> late;
};

std::vector<Family> families() {
    const Bytes prose = read_data("prose.txt");
    // Clean in the Shift_JIS, EUC-JP and UTF-8 text (ASCII), and a UTF-16LE
    // kana with U+0308 at an even offset.
    const Bytes u16_pair = lit("K0\x08\x03");
    const Bytes common[] = {lit("\x1B\x24\x42"), lit("\x0E\x30\x31\x0F"), lit("\0"), u16_pair};
    std::vector<Family> v = {
        {"Shift_JIS", long_text(read_data("prose.sjis")),
         {{"UTF-8 Cyrillic e with U+0308, clean Shift_JIS", lit("\xD0\xB5\xCC\x88\x9F")},
          {"UTF-32BE ka with U+3099, clean Shift_JIS", lit("\0\0\x30\x4B\0\0\x30\x99\x40")},
          {"ESC $ ( Q", lit("\x1B\x24\x28\x51")},
          {"UTF-8 Cyrillic e with U+0308, then ESC $ ( Q", lit("\xD0\xB5\xCC\x88\x9F\x1B\x24\x28\x51")},
          {"lone lead", lit("\x81")},
          // Clean half-width katakana in Shift_JIS, EUC-JP hiragana: EUC-JP
          // gains valid bytes and kana.
          {"EUC-JP hiragana run", repeat(lit("\xA4\xA2"), 3000)}}},
        {"EUC-JP", long_text(read_data("prose.eucjp")),
         {{"SS2 katakana", lit("\x8E\xB1")}, {"SS3", lit("\x8F\xA1\xA1")}, {"lone lead", lit("\xA4")}}},
        {"UTF-8", long_text(prose),
         {{"ka with U+3099", lit("\xE3\x81\x8B\xE3\x82\x99")},
          {"stray continuation", lit("\x80")},
          {"Shift_JIS hiragana run", repeat(lit("\x82\xA0"), 3000)}}},
        {"UTF-32LE", long_text(utf32_of(prose, false)),
         {{"ka with U+3099", utf32_of(lit("\xE3\x81\x8B\xE3\x82\x99"), false)},
          {"beyond U+10FFFF", lit("\x00\x00\x11\x00")},
          {"UTF-16LE pair", lit("K0\x08\x03")}}},
        {"UTF-32BE", long_text(utf32_of(prose, true)), {{"surrogate plane", utf32_of(lit("\xF0\x9F\x98\x80"), true)}}},
    };
    for (Family &f : v) {
        f.late.push_back({"nothing", Bytes()});
        for (const Bytes &c : common) f.late.push_back({"common", c});
    }
    return v;
}

TEST(JudgePrune, SameAnswersForEveryFamily) {
    for (const Family &f : families()) {
        const Bytes &text = f.text;
        // Late places: within a block, near the end, and around two block
        // boundaries at both parities (and, for UTF-32, every alignment).
        std::vector<size_t> places = {text.size() / 2, text.size() - 8};
        for (int k = 3; k <= 4; ++k)
            for (int d = -5; d <= 2; ++d)
                places.push_back(TKV_BLOCK_FILL_END + k * (TKV_BLOCK_FILL_END - TKV_BLOCK_HEADROOM) + d);
        // The same places moved to the next line, at a multiple of four
        // bytes (the bytes put in then keep the text clean, and UTF-32
        // units in them are read as such).
        const bool utf32 = f.name[0] == 'U' && f.name[4] == '3';
        for (size_t i = 0, n = places.size(); i < n; ++i) {
            size_t at = text.find('\n', places[i]);
            if (at == Bytes::npos) continue;
            at = (at + 4) & ~size_t{3};
            places.push_back(utf32 ? at : ~at); // ~: pad with spaces to there from the line's start
        }
        for (const auto &[name, late] : f.late) {
            for (size_t place : places) {
                Bytes t = text;
                if (static_cast<ptrdiff_t>(place) < 0) {
                    const size_t at = ~place, line = text.find('\n', at - 4) + 1;
                    t.insert(line, Bytes(at - line, ' ') + late);
                } else {
                    t.insert(place, late);
                }
                const size_t at = place;
                for (int hint : {0, int(TYPE_ASCII)}) {
                    Judged full;
                    {
                        NoPruning off;
                        full = judge_buffer(t, hint);
                    }
                    for (Via via : {Via::Buffer, Via::File, Via::Stream, Via::Split})
                        EXPECT_EQ(judge_via(t, via, hint), full)
                            << f.name << ", " << name << " at " << at << " via " << int(via);
                }
            }
        }
    }
}

// A candidate whose scanner stopped may end with the counts of the best:
// UTF-8 prose followed by ASCII pairs that are kana and kanji in UTF-16LE,
// as many as make its valid and kana counts those of UTF-8.  The answer is
// then the set of the two.
TEST(JudgePrune, StoppedCandidateTiesAtTheEnd) {
    using namespace tkv::judge;
    Bytes text = long_text(read_data("prose.txt"));
    int64_t kana = -1, kanji = -1;
    // (UTF-8 kanji, a byte to an even length, until UTF-8 leads in valid
    // bytes by enough to leave room for the kana.)
    for (int round = 0; round < 16 && (kanji < 0 || kana < 0); ++round) {
        if (round > 0 && kanji < -1) text += repeat(lit("\xE6\xBC\xA2"), 3000);
        if (text.size() % 2) text += "a";
        State st;
        {
            NoPruning off;
            judge_buffer(text);
            st = last_judged_state();
        }
        const Record &u8 = st.rec[C_UTF8], &le = st.rec[C_UTF16LE];
        // (Kana bytes of UTF-8 come in threes, as may its valid bytes: one
        // more character of either kind evens them.)
        if ((u8.kana - le.kana) % 2 || (u8.valid - le.valid) % 2) {
            text += (u8.kana - le.kana) % 2 ? lit("\xE3\x81\x82") : lit("\xE6\xBC\xA2");
            kana = kanji = -1;
            continue;
        }
        kana = (u8.kana - le.kana) / 2;
        kanji = (u8.valid - le.valid) / 2 - kana;
    }
    ASSERT_GE(kana, 0);
    ASSERT_GE(kanji, 0);
    // U+3041 and U+4E45 little-endian (no zero byte: that would undo the
    // stop of the UTF-32 scanner).
    text += repeat(lit("\x41\x30"), static_cast<size_t>(kana)) + repeat(lit("\x45\x4E"), static_cast<size_t>(kanji));
    Judged full;
    {
        NoPruning off;
        full = judge_buffer(text);
    }
    EXPECT_EQ(full.result, int(FLAG_UTF8 | FLAG_UTF16LE));
    for (Via via : {Via::Buffer, Via::File, Via::Split}) EXPECT_EQ(judge_via(text, via, 0), full) << int(via);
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
    // Text of each family: the stop is taken and borne out, also with the
    // second thread's counts taken at the cut.
    for (const Family &f : families()) {
        judge_buffer(f.text);
        EXPECT_TRUE(tkv::judge::last_judged_state().pruned) << f.name;
        SplitFrom split(1);
        judge_buffer(f.text);
        EXPECT_TRUE(tkv::judge::last_judged_state().pruned) << f.name;
        EXPECT_EQ(tkv::judge::last_split_outcome(), tkv::judge::SplitOutcome::Merged) << f.name;
    }
}

} // namespace
