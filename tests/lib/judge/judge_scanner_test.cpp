// The five scanners: what they count, and that a character, an escape
// sequence or a CR LF pair cut by a block boundary counts as if whole.
#include <random>

#include "judge_util.h"

namespace {

using namespace judge_test;
using tkv::judge::State;

State scan(const Bytes &b, int hint = 0) { return scan_with_cuts(b, {}, hint); }

TEST(JudgeScanner, ShiftJis) {
    // All in the base table: type 7 inherits type 6's counts and adds nothing.
    const Bytes base = "\x82\xB1\x82\xEA\x93\xFA\x96\x7B";
    State st = scan(base);
    EXPECT_EQ(rec(st, 6).valid, 8);
    EXPECT_EQ(rec(st, 6).kana, 4);
    EXPECT_EQ(rec(st, 7).valid, rec(st, 6).valid);
    EXPECT_EQ(rec(st, 7).invalid, 0);
    EXPECT_EQ(rec(st, 7).kana, rec(st, 6).kana);
    EXPECT_EQ(st.block_mask & FLAG_SJIS_2004, 0u); // no character of its own
    EXPECT_NE(scan(base, TYPE_SJIS_2004).block_mask & FLAG_SJIS_2004, 0u);

    // ① (0x8740, NEC row 13) is CP932's and Shift_JIS-2004's only.
    st = scan(base + "\x87\x40");
    EXPECT_EQ(rec(st, 6).invalid, 2);
    EXPECT_EQ(rec(st, 7).valid, 10);
    EXPECT_EQ(rec(st, 7).invalid, 0);
    EXPECT_GT(rec(st, 7).valid, rec(st, 6).valid);
    EXPECT_NE(st.ext_mask & FLAG_SJIS_2004, 0u);

    // Half-width katakana: the penalty is for one standing alone; the start
    // of the input counts as following a katakana.
    const struct {
        Bytes bytes;
        int64_t hankana, penalty;
    } kana[] = {
        {"a\xB1" "b", 1, 1}, {"a\xB1\xB2" "b", 2, 0}, {"\xB1" "b", 1, 0}, {"a\xB1", 1, 1},
        {"a\xB1" "b\xB2" "c\xB3", 3, 3}, {"\x82\xA0\xB1\x82\xA0", 1, 1},
    };
    for (const auto &c : kana) {
        st = scan(c.bytes);
        EXPECT_EQ(rec(st, 6).hankana, c.hankana) << testing::PrintToString(c.bytes);
        EXPECT_EQ(rec(st, 6).hankana_penalty, c.penalty) << testing::PrintToString(c.bytes);
        EXPECT_EQ(rec(st, 8).hankana_penalty, c.penalty);
    }

    // A lead byte that ends the input.
    st = scan("ab\x82");
    EXPECT_EQ(rec(st, 6).invalid, 2);
    EXPECT_EQ(rec(st, 7).invalid, 0);
}

TEST(JudgeScanner, ShiftJisNulBytes) {
    // Even NULs take their partner byte with them; odd NULs look back.
    State st = scan(lit("\0a\0b"));
    EXPECT_EQ(st.even_nul, 2);
    EXPECT_EQ(st.even_nul_char, 2);
    EXPECT_EQ(st.odd_nul, 0);
    EXPECT_FALSE(st.seven_bit);
    EXPECT_EQ(st.block_mask & (FLAG_ASCII | tkv::judge::kJisFlags), 0u);
    st = scan(lit("a\0\0\0"));
    EXPECT_EQ(st.odd_nul, 1);
    EXPECT_EQ(st.odd_nul_char, 1); // 'a' is a character
    EXPECT_EQ(st.even_nul, 1);
    EXPECT_EQ(st.even_nul_char, 0); // U+0000 is none
    // An even NUL that ends the input has no partner and is not counted.
    st = scan(lit("ab\0"));
    EXPECT_EQ(st.even_nul + st.odd_nul, 0);
    EXPECT_TRUE(st.seven_bit);
    // The partner of an even NUL is skipped, even a lead byte: 0xA0 is then
    // a lead byte alone at the end of the input.
    st = scan(lit("\0\x82\xA0"));
    EXPECT_EQ(rec(st, 6).valid, 0);
    EXPECT_EQ(rec(st, 6).invalid, 2);
}

TEST(JudgeScanner, EscapeSequencesAndShiftOut) {
    const struct {
        Bytes bytes;
        uint32_t mask;
    } cases[] = {
        {"\x1B$@", FLAG_JIS}, {"\x1B$B", FLAG_JIS}, {"\x1B(B", FLAG_JIS}, {"\x1B(H", FLAG_JIS},
        {"\x1B(I", FLAG_JIS}, {"\x1B(J", FLAG_JIS}, {"\x1B$(D", FLAG_JIS_CP50221},
        {"\x1B$(O", FLAG_JIS_3}, {"\x1B$(P", FLAG_JIS_3}, {"\x1B$(X", 0}, {"\x1B$A", 0},
        {"\x1B(Z", 0}, {"\x1BX", 0}, {"\x1B$", 0}, {"\x1B", 0},
        {"a\x0E\x21\x5F\x0F", FLAG_JIS | FLAG_JIS_CP50221}, {"a\x0E\x0F", 0}, {"a\x0E\x20\x0F", 0},
        {"a\x0E\x21\x60\x0F", 0},
        // After an SO without a run, later SOs are not watched.
        {"a\x0E\x20\x0E\x21\x0F", 0},
    };
    for (const auto &c : cases) {
        const Bytes text = c.bytes + "  ";
        State st;
        tkv::judge::state_init(st);
        InputBlock blk{};
        std::memcpy(blk.data, text.data(), text.size());
        blk.end = static_cast<int>(text.size());
        // Not the end of the input: the flags stay in the block mask.
        tkv::judge::scan_block(st, blk, false, true, 0);
        EXPECT_EQ(st.block_mask & tkv::judge::kJisFlags, c.mask) << testing::PrintToString(c.bytes);
    }
    // ESC $ ( Q ends at once while the Shift_JIS reading is nearly error-free;
    // after many errors it only marks the flags.
    int early = 0;
    scan_with_cuts("abc\x1B$(Q!!", {}, 0, &early);
    EXPECT_EQ(early, tkv::judge::BLOCK_JIS2004_EARLY);
    State st = scan_with_cuts(repeat("\xFF\xFF", 10) + "\x1B$(Q!!", {}, 0, &early);
    EXPECT_EQ(early, 0);
    EXPECT_NE(st.ext_mask & FLAG_JIS_2004, 0u);
}

TEST(JudgeScanner, EucJp) {
    const Bytes sentence = "\xA4\xB3\xA4\xEC\xC6\xFC\xCB\xDC";
    State st = scan(sentence);
    EXPECT_EQ(rec(st, 9).valid, 8);
    EXPECT_EQ(rec(st, 9).kana, 4);
    // Only JIS X 0208: the variants go, unless one is the hint.
    EXPECT_EQ(st.block_mask & 0x78000u, 0u);
    EXPECT_EQ(scan(sentence, TYPE_EUC_MS).block_mask & 0x78000u, static_cast<uint32_t>(FLAG_EUC_MS));
    for (int t = 10; t <= 13; ++t) EXPECT_EQ(rec(st, t).valid, 8) << t;

    // SS2 katakana, alone and in a run, and an SS2 without katakana.
    st = scan("a\x8E\xB1" "b\x8E\xB1\x8E\xB2\x8E\x41");
    EXPECT_EQ(rec(st, 9).hankana, 3);
    EXPECT_EQ(rec(st, 9).hankana_penalty, 2);
    EXPECT_EQ(rec(st, 9).valid, 6);
    EXPECT_EQ(rec(st, 9).invalid, 2);
    EXPECT_EQ(rec(st, 10).hankana, 3);
    EXPECT_EQ(rec(st, 10).invalid, 0);

    // JIS X 0212 in three bytes: CP20932 and eucJP-ms know ¦ (8F A2 C3).
    st = scan(sentence + "\x8F\xA2\xC3");
    EXPECT_EQ(rec(st, 9).invalid, 3);
    EXPECT_EQ(rec(st, 10).valid, 11);
    EXPECT_EQ(rec(st, 11).invalid, 3);
    EXPECT_EQ(rec(st, 12).valid, 11);

    // A lone SS2 at the end: 2 more errors for every record; an unfinished
    // three-byte code: 3 more for types 10, 12 and 13.
    st = scan(sentence + "\x8E");
    for (int t = 9; t <= 13; ++t) EXPECT_EQ(rec(st, t).invalid, 2) << t;
    // The cut three-byte code counts so wherever a block ends, with one or
    // two of its bytes; a complete code that no variant maps (row 2 of
    // neither JIS X 0212 nor plane 2 holds 8F A2 A1) counts 3 against all five.
    const size_t n = sentence.size();
    for (const Bytes &cut : {Bytes("\x8F"), Bytes("\x8F\xA2")}) {
        for (const std::vector<size_t> &blocks : {std::vector<size_t>{}, {n}, {n + 1}, {n - 1, n + 1}}) {
            st = scan_with_cuts(sentence + cut, blocks);
            for (int t : {10, 12, 13}) EXPECT_EQ(rec(st, t).invalid, 3) << t << " " << cut.size();
            EXPECT_EQ(rec(st, 9).invalid, 0) << cut.size();
            EXPECT_EQ(rec(st, 11).invalid, 0) << cut.size();
        }
    }
    st = scan(sentence + "\x8F\xA2\xA1");
    for (int t = 9; t <= 13; ++t) EXPECT_EQ(rec(st, t).invalid, 3) << t;
    st = scan(sentence + "\xA4");
    for (int t = 9; t <= 13; ++t) EXPECT_EQ(rec(st, t).invalid, 2) << t;
}

// The JIS X 0213 characters that stand for a base and a combining mark
// (か゚ is Shift_JIS-2004 82 F5, EUC-JIS-2004 A4 F7) are characters of the
// 2004 variants like any other of their own.
TEST(JudgeScanner, BaseAndMarkCharactersOfJisX0213) {
    State st = scan("\x82\xA9\x82\xF5\x83\x9E");
    EXPECT_EQ(rec(st, 6).valid, 2);
    EXPECT_EQ(rec(st, 6).invalid, 4);
    EXPECT_EQ(rec(st, 8).valid, 6);
    EXPECT_EQ(rec(st, 8).invalid, 0);
    EXPECT_NE(st.ext_mask & FLAG_SJIS_2004, 0u);

    st = scan("\xA4\xAB\xA4\xF7\xAB\xE5");
    EXPECT_EQ(rec(st, 9).valid, 2);
    EXPECT_EQ(rec(st, 9).invalid, 4);
    EXPECT_EQ(rec(st, 13).valid, 6);
    EXPECT_EQ(rec(st, 13).invalid, 0);
    EXPECT_NE(st.ext_mask & FLAG_EUC_2004, 0u);
    for (int t = 10; t <= 12; ++t) EXPECT_EQ(rec(st, t).invalid, 4) << t;
}

TEST(JudgeScanner, Utf8) {
    // か + U+3099 (decomposed) and F0 9F 98 80 beyond the BMP.
    State st = scan("\xE3\x81\x8B\xE3\x82\x99");
    EXPECT_EQ(st.utf8_decomposed, 6);
    EXPECT_EQ(rec(st, 20).valid, 6);
    EXPECT_EQ(rec(st, 20).kana, 6);
    st = scan("\xF0\x9F\x98\x80");
    EXPECT_EQ(rec(st, 20).valid, 4);
    EXPECT_EQ(st.utf8_beyond_bmp, 4);
    EXPECT_NE(st.ext_mask & FLAG_UTF8, 0u);
    // Cyrillic е + U+0308; a kanji between base and mark breaks nothing,
    // a Latin letter does.
    EXPECT_EQ(scan("\xD0\xB5\xCC\x88").utf8_decomposed, 4);
    EXPECT_EQ(scan("\xE3\x81\x8B\xE6\x97\xA5\xE3\x82\x99").utf8_decomposed, 6);
    EXPECT_EQ(scan("\xE3\x81\x8B\xC3\xA9\xE3\x82\x99").utf8_decomposed, 0);
    // Errors: stray continuation 1, bad two-byte 2, bad three-byte 3; at
    // the end an unfinished sequence counts one more than its bytes.
    const struct {
        Bytes bytes;
        int64_t valid, invalid;
    } cases[] = {
        {"\x80xyz", 0, 1}, {"\xC3(xyz", 0, 2}, {"\xE3\x81(xyz", 0, 3}, {"\xF0\x9F\x98(xyz", 0, 3},
        {"\xFFxyz", 0, 1},  {"ab\xC3", 0, 2},    {"ab\xE3\x81", 0, 3},   {"ab\xF0\x9F\x98", 0, 4},
        {"ab\x80", 0, 2},   {"\xC3\xA9", 2, 0},   {"\xEF\xBF\xBD", 0, 3},
    };
    for (const auto &c : cases) {
        st = scan(c.bytes);
        EXPECT_EQ(rec(st, 20).valid, c.valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(rec(st, 20).invalid, c.invalid) << testing::PrintToString(c.bytes);
    }
    // Nothing valid: the flag leaves the block mask at the end.
    EXPECT_EQ(scan("\x80\x80\x80\x80").block_mask & FLAG_UTF8, 0u);
}

TEST(JudgeScanner, Utf16) {
    // か + U+3099 in UTF-16BE: one pair of 4 valid bytes.
    State st = scan(lit("\x30\x4B\x30\x99"));
    EXPECT_EQ(st.u16be_decomposed, 4);
    EXPECT_EQ(rec(st, 22).valid, 4);
    EXPECT_EQ(rec(st, 22).kana, 2);
    // Odd length: 2 more errors for both readings.
    const Bytes even = "\x30\x42\x30\x44";
    EXPECT_EQ(rec(scan(even + "\x30"), 22).invalid, rec(scan(even), 22).invalid + 2);
    EXPECT_EQ(rec(scan(even + "\x30"), 24).invalid, rec(scan(even), 24).invalid + 2);
    // U+FFFD in either order.
    EXPECT_EQ(rec(scan("\xFD\xFF"), 24).valid, 2);
    EXPECT_EQ(rec(scan("\xFF\xFD"), 22).valid, 2);
    // Surrogates: a pair scores 4; a lone high one nothing; a lone low one
    // is an error.
    st = scan("\xD8\x42\xDF\x9F");
    EXPECT_EQ(rec(st, 22).valid, 4);
    EXPECT_EQ(st.u16be_surrogates, 4);
    EXPECT_NE(st.ext_mask & FLAG_UTF16BE, 0u);
    st = scan("\xD8\x42\x30\x42");
    EXPECT_EQ(rec(st, 22).valid, 2);
    EXPECT_EQ(rec(st, 22).invalid, 0);
    EXPECT_EQ(rec(scan("\xDF\x9F"), 22).invalid, 2);
    // Half-width katakana ｱ (U+FF71).
    EXPECT_EQ(rec(scan("\x71\xFF"), 24).hankana, 1);
}

TEST(JudgeScanner, Utf32) {
    const struct {
        Bytes bytes;
        int64_t be_valid, be_invalid, le_valid, le_invalid;
    } cases[] = {
        {lit("\x00\x00\x00\x41"), 4, 0, 0, 4},       // A / 0x41000000
        {lit("\x00\x00\x04\x00"), 4, 0, 4, 0},       // Cyrillic / U+40000: both valid
        {lit("\x00\x01\xF6\x00"), 4, 0, 0, 4},       // U+1F600
        {lit("\x00\x11\x00\x00"), 0, 4, 4, 0},       // above 0x10FFFF / U+1100
        {lit("\x00\x00\x30"), 0, 4, 0, 4},           // cut short at the end
    };
    for (const auto &c : cases) {
        const State st = scan(c.bytes);
        EXPECT_EQ(rec(st, 26).valid, c.be_valid) << testing::PrintToString(c.bytes);
        EXPECT_EQ(rec(st, 26).invalid, c.be_invalid);
        EXPECT_EQ(rec(st, 28).valid, c.le_valid);
        EXPECT_EQ(rec(st, 28).invalid, c.le_invalid);
    }
    const State st = scan(lit("\x00\x00\x30\x4B\x00\x00\x30\x99\x00\x02\x0B\x9F"));
    EXPECT_EQ(st.u32be_decomposed, 8);
    EXPECT_EQ(rec(st, 26).valid, 12);
    EXPECT_EQ(rec(st, 26).kana, 4);
    EXPECT_TRUE(st.u32be_beyond_bmp);
    EXPECT_NE(st.ext_mask & FLAG_UTF32BE, 0u);
}

// Texts that exercise every kind of sequence of every scanner.
std::vector<std::pair<const char *, Bytes>> split_texts() {
    std::vector<std::pair<const char *, Bytes>> v;
    v.push_back({"shift_jis",
                 lit("\x82\xB1\x82\xEA a\xB1" "b\xB1\xB2\xB3\x87\x40\xFC\xFC\x1B$B\x1B(B"
                       "\x1B$(D\x1B$(Ox\x0E\x31\x32\x33\x0Fy\x0E\x20z\x0E\x21\x0F\r\n\x82\xA0") +
                     lit("\0a\0\x82\xA0\0") + "\x82\xB1\r\n"});
    v.push_back({"euc-jp", "\xA4\xB3\xA4\xEC\x8E\xB1 \x8E\xB1\x8E\xB2\x8E\xB3\x8F\xA2\xC3\x8E\x41"
                           "\xC6\xFC\r\n\x8F\xF3\xF3\xAE\xA1\xA4\xCF"});
    v.push_back({"utf-8", "\xE3\x81\x93\xE3\x82\x8C\xC3\xA9\xD0\xB5\xCC\x88\xE3\x81\x8B\xE3\x82"
                          "\x99\xF0\x9F\x98\x80\x80\xC3(\xE3\x81(\xF0\x9F\x98(\r\n\xEF\xBD\xB1"
                          "\xE6\x97\xA5"});
    v.push_back({"utf-16be", lit("\x30\x53\x30\x4B\x30\x99\xD8\x42\xDF\x9F\xFF\xFD\x04\x35\x03"
                                   "\x08\x00\x0D\x00\x0A\xD8\x42\x30\x42\xDF\x9F\xFF\x71\x00")});
    v.push_back({"utf-16le", lit("\x53\x30\x4B\x30\x99\x30\x42\xD8\x9F\xDF\xFD\xFF\x35\x04\x08"
                                   "\x03\x0D\x00\x0A\x00\x42\xD8\x42\x30")});
    v.push_back({"utf-32be", lit("\x00\x00\x30\x4B\x00\x00\x30\x99\x00\x02\x0B\x9F\x00\x00\x04"
                                   "\x35\x00\x00\x03\x08\x00\x11\x00\x00\x00\x00\x30\x4B\x00\x00")});
    v.push_back({"utf-32le", lit("\x4B\x30\x00\x00\x99\x30\x00\x00\x9F\x0B\x02\x00\x35\x04\x00"
                                   "\x00\x08\x03\x00\x00\x71\xFF\x00\x00")});
    std::mt19937 rng(4);
    Bytes noise;
    for (int i = 0; i < 160; ++i) {
        static const unsigned char pick[] = {0x00, 0x0A, 0x0D, 0x0E, 0x0F, 0x1B, 0x24, 0x28, 0x30,
                                             0x42, 0x8E, 0x8F, 0x82, 0xA4, 0xB1, 0xE3, 0xF0, 0xFF};
        noise += static_cast<char>(rng() % 3 ? pick[rng() % sizeof pick] : rng() % 256);
    }
    v.push_back({"noise", noise});
    return v;
}

TEST(JudgeScanner, BlockCutsChangeNoCount) {
    for (const auto &[name, text] : split_texts()) {
        const std::string whole = counts(scan(text));
        // One cut at every offset; then every byte in a block of its own.
        for (size_t k = 1; k < text.size(); ++k) {
            EXPECT_EQ(counts(scan_with_cuts(text, {k})), whole) << name << " cut at " << k;
            EXPECT_EQ(counts(scan_with_cuts(text, {k, k + 1, k + 2})), whole) << name << " at " << k;
        }
        std::vector<size_t> all;
        for (size_t k = 1; k < text.size(); ++k) all.push_back(k);
        EXPECT_EQ(counts(scan_with_cuts(text, all)), whole) << name << " byte by byte";
    }
}

// Whole blocks take the scanners' word-at-a-time paths; blocks of one new
// byte take the byte-by-byte paths.  Both count the same.
TEST(JudgeScanner, WholeBlocksCountAsByteByByte) {
    std::vector<Bytes> texts;
    for (const char *f : {"prose.sjis", "prose.eucjp", "prose.txt", "prose.jis", "prose.utf16le"})
        texts.push_back(read_data(f).substr(0, 1500));
    std::mt19937 rng(99);
    // Byte soups drawn from the ranges that matter to the scanners.
    const std::vector<std::vector<std::pair<int, int>>> soups = {
        {{0x20, 0x7E}, {0x81, 0x9F}, {0xE0, 0xFC}, {0x40, 0x7E}, {0xA1, 0xDF}},
        {{0x20, 0x7E}, {0xA1, 0xFE}, {0x8E, 0x8F}, {0xA1, 0xDF}},
        {{0x20, 0x7E}, {0x80, 0xBF}, {0xC0, 0xDF}, {0xE0, 0xEF}, {0xF0, 0xF7}, {0xE3, 0xE3}},
        {{0x00, 0x00}, {0x0E, 0x0F}, {0x1B, 0x1B}, {0x24, 0x28}, {0x80, 0xFF}, {0x20, 0x7E}},
        {{0x00, 0xFF}},
    };
    for (const auto &soup : soups) {
        for (int n = 0; n < 3; ++n) {
            Bytes b(1200 + rng() % 600, '\0');
            for (auto &c : b) {
                const auto &r = soup[rng() % soup.size()];
                c = static_cast<char>(r.first + static_cast<int>(rng() % (r.second - r.first + 1)));
            }
            texts.push_back(b);
        }
    }
    for (const Bytes &text : texts) {
        std::vector<size_t> all;
        for (size_t k = 1; k < text.size(); ++k) all.push_back(k);
        for (int hint : {0, int(TYPE_SJIS_2004), int(TYPE_EUC_MS)}) {
            int early_whole = 0, early_cut = 0;
            const State whole = scan_with_cuts(text, {}, hint, &early_whole);
            const State cut = scan_with_cuts(text, all, hint, &early_cut);
            EXPECT_EQ(early_cut, early_whole);
            // (A judgement that ends early stops the scanners at different
            // places.)
            if (early_whole == 0) {
                EXPECT_EQ(counts(cut), counts(whole)) << testing::PrintToString(text.substr(0, 40));
            }
        }
    }
}

TEST(JudgeScanner, EarlyDecisionAtEveryCut) {
    const Bytes text = "abc\x82\xA0\x1B$(Q!!";
    for (size_t k = 1; k < text.size(); ++k) {
        int early = 0;
        scan_with_cuts(text, {k}, 0, &early);
        EXPECT_EQ(early, tkv::judge::BLOCK_JIS2004_EARLY) << k;
    }
}

// The real block boundary at 8160: padding moves each character of a text
// across it, and the judgement stays that of the text's family.
TEST(JudgeScanner, CharactersAcrossTheBlockBoundary) {
    const struct {
        const char *file;
        int unit;
        int type;
    } files[] = {
        {"prose.sjis", 1, TYPE_SJIS},       {"prose.eucjp", 1, TYPE_EUC},
        {"prose.txt", 1, TYPE_UTF8},        {"prose.jis", 1, TYPE_JIS},
        {"prose.utf16le", 2, TYPE_UTF16LE}, {"prose.utf16be", 2, TYPE_UTF16BE},
    };
    for (const auto &f : files) {
        const Bytes text = read_data(f.file).substr(0, 240);
        for (size_t k = 0; k <= 60; k += f.unit) {
            // Padding of spaces in the text's own encoding keeps the
            // readings aligned.
            const Bytes space = f.unit == 1 ? " " : f.type == TYPE_UTF16LE ? lit(" \0") : lit("\0 ");
            const Bytes input = repeat(space, (8160 - k) / f.unit) + text;
            const Judged j = judge_buffer(input);
            EXPECT_EQ(j.result, f.type) << f.file << " at " << k;
            EXPECT_EQ(judge_stream(input), j) << f.file << " at " << k;
        }
    }
}

} // namespace
