// The candidate decision: the worked examples, ISO-2022-JP, hints, the
// srg_exists finishing rule, short texts of every family and real prose.
#include "judge_util.h"

namespace {

using namespace judge_test;
using tkv::judge::Record;

// これは日本語のテキストです。漢字とかなを含みます。 and a line feed.
const Bytes kSentenceSjis =
    "\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65\x83\x4C\x83\x58\x83\x67"
    "\x82\xC5\x82\xB7\x81\x42\x8A\xBF\x8E\x9A\x82\xC6\x82\xA9\x82\xC8\x82\xF0\x8A\xDC\x82\xDD"
    "\x82\xDC\x82\xB7\x81\x42\x0A";
const Bytes kSentenceEuc =
    "\xA4\xB3\xA4\xEC\xA4\xCF\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6\xA5\xAD\xA5\xB9\xA5\xC8"
    "\xA4\xC7\xA4\xB9\xA1\xA3\xB4\xC1\xBB\xFA\xA4\xC8\xA4\xAB\xA4\xCA\xA4\xF2\xB4\xDE\xA4\xDF"
    "\xA4\xDE\xA4\xB9\xA1\xA3\x0A";
const Bytes kSentenceUtf8 =
    "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3"
    "\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82\xE6\xBC"
    "\xA2\xE5\xAD\x97\xE3\x81\xA8\xE3\x81\x8B\xE3\x81\xAA\xE3\x82\x92\xE5\x90\xAB\xE3\x81\xBF"
    "\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\x0A";

struct Case {
    const char *what;
    Bytes bytes;
    int hint;
    int result;
    int srg;
};

void check_cases(const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        const Judged j = judge_buffer(c.bytes, c.hint);
        EXPECT_EQ(j.result, c.result) << c.what << " " << j;
        EXPECT_EQ(j.type, c.result) << c.what;
        EXPECT_EQ(j.srg, c.srg) << c.what;
        // A set of flags has no line-ending type.
        if (c.result >= 64) {
            EXPECT_EQ(j.ltype, ECTYPE) << c.what;
        }
    }
}

TEST(JudgeDecision, WorkedExamples) {
    check_cases({
        // Both UTF-16 readings of the 34 bytes have errors: seven-bit text.
        {"hello", "Hello, world. This is plain text.\n", 0, TYPE_ASCII, 0},
        // Every UTF-16BE unit of these 20 bytes is a Japanese character.
        {"fox", "The quick brown fox.", 0, 0x800040, 0},
        {"61 62", "ab", 0, 0x2800040, 0},
        // Shift_JIS: types 7 and 8 inherit type 6's counts and are equal to
        // it; the lower index leads and the walk drops the rest of the
        // family unless it meets the hint first.
        {"S sjis", kSentenceSjis, 0, TYPE_SJIS, 0},
        {"S sjis hint 7", kSentenceSjis, TYPE_SJIS_CP932, TYPE_SJIS_CP932, 0},
        {"S sjis hint 8", kSentenceSjis, TYPE_SJIS_2004, TYPE_SJIS_2004, 0},
        {"S euc", kSentenceEuc, 0, TYPE_EUC, 0},
        {"S euc hint 11", kSentenceEuc, TYPE_EUC_CP51932, TYPE_EUC_CP51932, 0},
        // srg_exists follows the extended mask however the type is reached
        // ("decide for the best" here, the walk with the hint): no four-byte
        // sequence, so the plain ISO-2022-JP tables serve this text.
        {"S utf8", kSentenceUtf8, 0, TYPE_UTF8, 0},
        {"S utf8 hint 20", kSentenceUtf8, TYPE_UTF8, TYPE_UTF8, 0},
        // With one four-byte character (U+20B9F) it is set.
        {"S utf8 and U+20B9F", kSentenceUtf8 + "\xF0\xA0\xAE\x9F", 0, TYPE_UTF8, 1},
        // これは日本語: the UTF-16BE reading has as many valid bytes and no errors.
        {"kore", "\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96\x7B\x8C\xEA", 0, 0x800800, 0},
    });
}

TEST(JudgeDecision, IsoEscapes) {
    check_cases({
        {"ESC $ ( D", "\x1B$(D!!\x1B(Babc", 0, TYPE_JIS_CP50221, 0},
        {"ESC $ ( O", "\x1B$(O!!\x1B(B", 0, TYPE_JIS_3, 0},
        {"ESC $ ( P", "\x1B$(P!!\x1B(B", 0, TYPE_JIS_3, 0},
        {"SO run and SI", "a\x0E\x31\x32\x0F" "b", 0, TYPE_JIS_CP50221, 0},
        // No run between SO and SI, or no SI after the run: no ISO-2022-JP
        // flag, and the bytes are seven-bit text (both UTF-16 readings fail).
        {"SO then SI at once", "a\x0E\x0F" "b", 0, TYPE_ASCII, 0},
        {"SO run without SI", "a\x0E\x31\x32\x7E" "b", 0, TYPE_ASCII, 0},
        {"ESC $ B", "\x1B$B$3$l\x1B(B\n", 0, TYPE_JIS, 0},
        {"ESC $ @", "\x1B$@$3$l\x1B(J\n", 0, TYPE_JIS, 0},
        {"ESC ( I", "\x1B(I12\x1B(B", 0, TYPE_JIS, 0},
        // The JIS X 0213:2004 designation ends the judgement at once.
        {"ESC $ ( Q", "\x1B$(Q!!\x1B(B", 0, TYPE_JIS_2004, 1},
        // Escape sequences among high bytes: the errors of the Shift_JIS
        // reading are too dense (2 / 8^2), the ISO-2022-JP flags go, and of
        // the candidates only the UTF-16 readings (2/6 each) are left: the
        // first in the fixed order wins by the penalty check.
        {"ESC $ B with high bytes", "\x1B$B\xFF\xFF\x1B(B", 0, TYPE_UTF16BE, 0},
    });
}

// Two records of different families with the same counts and no errors:
// the sort keeps the fixed order, and the decision takes the first.
TEST(JudgeDecision, EqualCountsAcrossFamiliesKeepTheFixedOrder) {
    tkv::judge::State st;
    tkv::judge::state_init(st);
    st.seven_bit = false;
    st.acc_mask = FLAG_EUC | FLAG_UTF8;
    for (int c : {tkv::judge::C_EUC, tkv::judge::C_UTF8}) {
        Record &r = st.rec[c];
        r.valid = 12;
        r.kana = 4;
        r.hankana = 1;
        r.hankana_penalty = 1;
    }
    st.rec[tkv::judge::C_UTF16BE].invalid = st.rec[tkv::judge::C_UTF16LE].invalid = 2;
    // best = EUC-JP, second = UTF-8: equal valid and invalid, equal kana,
    // penalty not above: best's type.
    EXPECT_EQ(tkv::judge::decide(st, 0).result, TYPE_EUC);
}

TEST(JudgeDecision, ComparisonOfTheSort) {
    auto r = [](int type, int64_t v, int64_t i, int64_t k, int64_t h = 0, int64_t q = 0) {
        return Record{type, tkv::judge::flag_of(type), v, i, k, h, q};
    };
    const struct {
        const char *what;
        Record m, p;
        bool better;
    } cases[] = {
        {"dominance by valid", r(20, 10, 0, 0), r(9, 8, 0, 0), true},
        {"dominated", r(20, 8, 2, 0), r(9, 8, 0, 0), false},
        {"dominance by kana", r(22, 8, 0, 0), r(6, 8, 0, 2), false},
        {"same family, lower index", r(6, 8, 0, 2), r(7, 8, 0, 2), true},
        {"same family, higher index", r(8, 8, 0, 2), r(7, 8, 0, 2), false},
        {"other family, equal: not better", r(9, 8, 0, 2), r(6, 8, 0, 2), false},
        {"errors against none", r(20, 30, 2, 0), r(9, 10, 0, 0), false},
        {"none against errors", r(20, 10, 0, 0), r(9, 30, 2, 0), true},
        // Both without errors, neither dominating: lower penalty per byte.
        {"penalty ratio", r(6, 20, 0, 0, 4, 1), r(9, 10, 0, 2, 0, 1), true},
        {"penalty ratio reversed", r(9, 10, 0, 2, 0, 1), r(6, 20, 0, 0, 4, 1), false},
        // Equal penalty ratio: lower hankana ratio.
        {"hankana ratio", r(6, 20, 0, 0, 2, 0), r(9, 10, 0, 2, 2, 0), true},
        // Way A: M with more errors than valid bytes is not better.
        {"way A, M mostly errors", r(20, 3, 5, 9), r(9, 8, 2, 0), false},
        // Way B: P with as many errors as valid bytes goes to the ratio test.
        {"way B ratio", r(20, 3, 3, 2, 0, 0), r(9, 4, 4, 0, 0, 1), true},
        // Way B: M with fewer errors than valid bytes is better.
        {"way B, M mostly valid", r(20, 5, 4, 0), r(9, 3, 6, 1), true},
        // Way B, P more errors than valid: the penalty ratio decides.
        {"way B, ratio of P", r(20, 2, 4, 1, 0, 3), r(9, 2, 4, 1, 0, 0), false},
        // Way B with nothing valid in P: the sum of penalty and errors ...
        {"sum test", r(20, 0, 4, 0, 0, 1), r(9, 0, 6, 1, 0, 0), true},
        {"sum test reversed", r(20, 0, 4, 0, 0, 3), r(9, 0, 6, 1, 0, 0), false},
        // ... and with equal sums the fewer errors.
        {"final test", r(20, 0, 4, 0, 0, 2), r(9, 0, 6, 1, 0, 0), true},
    };
    for (const auto &c : cases) EXPECT_EQ(tkv::judge::better(c.m, c.p), c.better) << c.what;
}

// Texts of 10 to 40 bytes, as in a CSV field, a file name or one log line.
// Each comment gives the counts (valid/invalid/kana) that decide.
TEST(JudgeDecision, ShortTexts) {
    check_cases({
        // ｶﾀｶﾅのﾃｽﾄです: Shift_JIS 13/0, half-width katakana in runs (no
        // penalty); UTF-8 8/6 and UTF-16 far behind.
        {"hankana sjis", "\xB6\xC0\xB6\xC5\x82\xCC\xC3\xBD\xC4\x82\xC5\x82\xB7", 0, TYPE_SJIS, 0},
        // 品番ｱｲｳ-001: Shift_JIS 7/0, the rest have errors.
        {"hankana product code", "\x95\x69\x94\xD4\xB1\xB2\xB3\x2D\x30\x30\x31", 0, TYPE_SJIS, 0},
        // 髙橋さんと山﨑さん with the IBM codes FBFC and FAB1 that Windows
        // writes: CP932 18/0 (type 6 14/4), Shift_JIS-2004 equal to CP932
        // and behind it in the fixed order.
        {"CP932 IBM 髙 﨑",
         "\xFB\xFC\x8B\xB4\x82\xB3\x82\xF1\x82\xC6\x8E\x52\xFA\xB1\x82\xB3\x82\xF1", 0,
         TYPE_SJIS_CP932, 0},
        // The same with the NEC-selected IBM codes EEE0 and ED95: the CP932
        // table leaves that range unmapped, JIS X 0213 maps both codes, so
        // Shift_JIS-2004 18/0 wins; the JIS X 0213 codes set srg_exists.
        {"NEC-selected IBM 髙 﨑",
         "\xEE\xE0\x8B\xB4\x82\xB3\x82\xF1\x82\xC6\x8E\x52\xED\x95\x82\xB3\x82\xF1", 0,
         TYPE_SJIS_2004, 1},
        // ㈱山田商事 ①: NEC row 13, CP932 12/0 against UTF-16 10/4.
        {"CP932 NEC row 13", "\x87\x8A\x8E\x52\x93\x63\x8F\xA4\x8E\x96\x20\x87\x40", 0,
         TYPE_SJIS_CP932, 0},
        // ⅰⅱの纊と褜 (IBM rows FA40..FA5D) and ㈱テスト①②: every unit read
        // as UTF-16BE is a CJK character, 12/0 like CP932; CP932 leads by
        // kana, but "decide for the best" gives both flags when the second
        // has no errors and the same valid and hankana counts.
        {"CP932 IBM rows", "\xFA\x40\xFA\x41\x82\xCC\xFA\x5C\x82\xC6\xFA\x5D", 0, 0x801000, 0},
        {"CP932 NEC with kana", "\x87\x8A\x83\x65\x83\x58\x83\x67\x87\x40\x87\x41", 0, 0x801000, 0},
        // 俱楽部の剝製と頰 in the three JIS X 0213 encodings.
        {"Shift_JIS-2004", "\x87\x9F\x8A\x79\x95\x94\x82\xCC\x88\x9E\x90\xBB\x82\xC6\xEF\x9A", 0,
         TYPE_SJIS_2004, 1},
        {"EUC-JIS-2004", "\xAE\xA1\xB3\xDA\xC9\xF4\xA4\xCE\xAF\xFE\xC0\xBD\xA4\xC8\xFD\xFA", 0,
         TYPE_EUC_2004, 1},
        {"ISO-2022-JP-2004",
         "\x1B\x24\x28\x51\x2E\x21\x1B\x24\x42\x33\x5A\x49\x74\x24\x4E\x1B\x24\x28\x51\x2F\x7E"
         "\x1B\x24\x42\x40\x3D\x24\x48\x1B\x24\x28\x51\x7D\x7A\x1B\x28\x42",
         0, TYPE_JIS_2004, 1},
        // これはテストです without a byte-order mark: the right reading is
        // 16/0 with 16 kana bytes, reached by "decide for the best"; no
        // surrogate pair, so srg_exists stays 0.
        {"UTF-16LE", "\x53\x30\x8C\x30\x6F\x30\xC6\x30\xB9\x30\xC8\x30\x67\x30\x59\x30", 0,
         TYPE_UTF16LE, 0},
        {"UTF-16BE", "\x30\x53\x30\x8C\x30\x6F\x30\xC6\x30\xB9\x30\xC8\x30\x67\x30\x59", 0,
         TYPE_UTF16BE, 0},
        // The same with U+20B9F (D842 DF9F) after it.
        {"UTF-16BE and U+20B9F",
         "\x30\x53\x30\x8C\x30\x6F\x30\xC6\x30\xB9\x30\xC8\x30\x67\x30\x59\xD8\x42\xDF\x9F", 0,
         TYPE_UTF16BE, 1},
        // file.txt in UTF-16LE: LE 16/0, BE 14/2 (U+2E00 is no character).
        {"UTF-16LE file name", lit("f\0i\0l\0e\0.\0t\0x\0t\0"), 0, TYPE_UTF16LE, 0},
        // 東京都千代田区,営業部 in four encodings.
        {"csv sjis",
         "\x93\x8C\x8B\x9E\x93\x73\x90\xE7\x91\xE3\x93\x63\x8B\xE6\x2C\x89\x63\x8B\xC6\x95\x94", 0,
         TYPE_SJIS, 0},
        {"csv euc",
         "\xC5\xEC\xB5\xFE\xC5\xD4\xC0\xE9\xC2\xE5\xC5\xC4\xB6\xE8\x2C\xB1\xC4\xB6\xC8\xC9\xF4", 0,
         TYPE_EUC, 0},
        // UTF-8 30/0 ties with Shift_JIS-2004 30/0 (the bytes read as
        // half-width katakana and JIS X 0213 codes), which has a katakana
        // penalty of 8: UTF-8 sorts first, the kana tie gives its type, and
        // the extended mask (no four-byte sequence) leaves srg_exists 0.
        {"csv utf8",
         "\xE6\x9D\xB1\xE4\xBA\xAC\xE9\x83\xBD\xE5\x8D\x83\xE4\xBB\xA3\xE7\x94\xB0\xE5\x8C\xBA\x2C"
         "\xE5\x96\xB6\xE6\xA5\xAD\xE9\x83\xA8",
         0, TYPE_UTF8, 0},
        {"csv jis",
         "\x1B\x24\x42\x45\x6C\x35\x7E\x45\x54\x40\x69\x42\x65\x45\x44\x36\x68\x1B\x28\x42\x2C\x1B"
         "\x24\x42\x31\x44\x36\x48\x49\x74\x1B\x28\x42",
         0, TYPE_JIS, 0},
        // 2024-05-01 エラー: 接続失敗 and a line feed.
        {"log utf8",
         "2024-05-01 \xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC: \xE6\x8E\xA5\xE7\xB6\x9A\xE5\xA4\xB1\xE6"
         "\x95\x97\n",
         0, TYPE_UTF8, 0},
        {"log sjis", "2024-05-01 \x83\x47\x83\x89\x81\x5B: \x90\xDA\x91\xB1\x8E\xB8\x94\x73\n", 0,
         TYPE_SJIS, 0},
        // EUC-JP 14/0 with 4 kana bytes dominates Shift_JIS 14/0 without.
        {"log euc", "2024-05-01 \xA5\xA8\xA5\xE9\xA1\xBC: \xC0\xDC\xC2\xB3\xBC\xBA\xC7\xD4\n", 0,
         TYPE_EUC, 0},
        // 報告書_最終版.txt in Shift_JIS: 12/0, and the UTF-16LE reading is
        // 12/6.  The errors decide for the best at once, but "decide for the
        // best" gives both flags when valid, hankana and kana are all equal,
        // whatever the second's errors.
        {"file name sjis", "\x95\xF1\x8D\x90\x8F\x91\x5F\x8D\xC5\x8F\x49\x94\xC5.txt", 0, 0x2000800,
         0},
        // The same name in EUC-JP: read as Shift_JIS, the lead bytes F0..F3
        // open CP932 user-defined characters and the other bytes are
        // half-width katakana in one run (no penalty), 13/0, which
        // dominates EUC-JP 12/0: the rules give CP932.
        {"file name euc", "\xCA\xF3\xB9\xF0\xBD\xF1\x5F\xBA\xC7\xBD\xAA\xC8\xC7.txt", 0,
         TYPE_SJIS_CP932, 0},
        {"file name euc, hint 9", "\xCA\xF3\xB9\xF0\xBD\xF1\x5F\xBA\xC7\xBD\xAA\xC8\xC7.txt",
         TYPE_EUC, TYPE_EUC, 0},
        {"file name utf8",
         "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8\x5F\xE6\x9C\x80\xE7\xB5\x82\xE7\x89\x88.txt", 0,
         TYPE_UTF8, 0},
    });
}

// A few kilobytes of ordinary prose, in one block and repeated over several.
TEST(JudgeDecision, RealProse) {
    const struct {
        const char *file;
        int family;
    } files[] = {
        {"prose.sjis", TYPE_SJIS},       {"prose.eucjp", TYPE_EUC},
        {"prose.jis", TYPE_JIS},         {"prose.txt", TYPE_UTF8},
        {"prose.utf16le", TYPE_UTF16LE}, {"prose.utf16be", TYPE_UTF16BE},
    };
    for (const auto &f : files) {
        const Bytes text = read_data(f.file);
        ASSERT_GT(text.size(), 2000u) << f.file;
        EXPECT_EQ(judge_buffer(text).result, f.family) << f.file;
        const Judged many = judge_buffer(repeat(text, 6));
        EXPECT_EQ(many.result, f.family) << f.file << " x6";
        EXPECT_EQ(many.ltype, LTYPE_LF) << f.file;
    }
}

} // namespace
