// Reading UTF-8, UTF-16 and UTF-32 and writing the Unicode forms: decoding,
// composition, widening, the ill-formed cases of each target, byte-order
// marks.  One table of cases per reader.
#include "convert_harness.h"
#include "core/mapping_tables.h"

using namespace tkvtest;

namespace {

// One row of a table, filled positionally in field order: name, converter, input, expected output,
// then optionally a context setup, the expected return code and the expected record of
// unconvertible characters. For example {..., {}, 0, 2, 0, 0, 3} means no setup, rc 0, two
// records, the first at index 0 with code 0, the last at index 3. Rows that stop after the output
// expect success and no record.
struct Case {
    const char *name;
    Converter conv;
    std::string in;
    std::string out;
    CtxSetup setup = {};
    int rc = SUCCESS;
    int count = 0;          // nochar_count
    long first_index = -1;  // checked when count > 0
    uint64_t first_code = 0;
    long last_index = -1;   // checked when >= 0
};

// Runs each row and expects both the return code and the context's status to equal the row's rc,
// so a result reported only one way is caught. first_index and first_code are compared only when a
// record is expected, and last_index only when the row sets it, so rows that leave them at their
// defaults check nothing about them. Streaming r into each failure message shows the whole result.
void check(const std::vector<Case> &cases) {
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.name);
        const Result r = run(tc.conv, tc.in, {}, tc.setup);
        EXPECT_EQ(r.rc, tc.rc);
        EXPECT_EQ(r.status, tc.rc);
        EXPECT_EQ(r.out, tc.out);
        EXPECT_EQ(r.nochar_count, tc.count) << r;
        if (tc.count > 0) {
            EXPECT_EQ(r.first_index, tc.first_index) << r;
            EXPECT_EQ(r.first_code, tc.first_code) << r;
        }
        if (tc.last_index >= 0) {
            EXPECT_EQ(r.last_index, tc.last_index) << r;
        }
    }
}

// Settings.
const CtxSetup utfmac = [](TkvInfo *c) {
    // Both flags are needed for composition: utfmac_not_found sets only utfmac_to, and its row
    // below keeps か and U+3099 apart.
    c->utfmac_to = 1;
    c->utfmac_exists = 1;
};
const CtxSetup utfmac_not_found = [](TkvInfo *c) { c->utfmac_to = 1; };
const CtxSetup hankana = [](TkvInfo *c) { c->hankana_to = 1; };
const CtxSetup suppress = [](TkvInfo *c) { c->suppress = 1; };
const CtxSetup lf = [](TkvInfo *c) { c->mode |= LTYPE_LF; };
const CtxSetup cr = [](TkvInfo *c) { c->mode |= LTYPE_CR; };
// The table and its size are swapped together; the overlong backslash row under Decoding reaches
// 81 5F only through this table.
const CtxSetup sjis2004 = [](TkvInfo *c) {
    c->uni2sjis_table = _unibe2sjis2004_table;
    c->uni2sjis_size = _unibe2sjis2004_table_size;
};
// Widening with the CP932 table: under it ﾜﾞ comes out as ワ plus a separate voiced mark (83 8F 81
// 4A), while for Unicode targets the same input joins into ヷ.
const CtxSetup hankana_cp932 = [](TkvInfo *c) {
    c->hankana_to = 1;
    c->uni2sjis_table = _unibe2sjis932_table;
    c->uni2sjis_size = _unibe2sjis932_table_size;
};
// Sets the same two fields as utfmac; the rows that expect a Shift_JIS record of the composed ゔ
// (0x3094) use it.
const CtxSetup utfmac_sjis = [](TkvInfo *c) {
    c->utfmac_to = 1;
    c->utfmac_exists = 1;
};

// Converters (the default tables of a new context are the plain Shift_JIS,
// EUC-JP and ISO-2022-JP ones).
const Converter u8_8 = [](TkvInfo *c) { return _utf8to_utf8(c, 0); };
// The last argument chooses unit widths, as the rows below show: from UTF-8, 5 gives 16-bit and 9
// gives 32-bit units; the readers of big-endian units take 5 for 16-bit and 6 for 32-bit input
// toward UTF-8 and the legacy targets, and 5, 9, 6 and 10 for 16 to 16, 16 to 32, 32 to 16 and 32
// to 32 bits. The writer tests show an unmatched value writing nothing.
const Converter u8_16be = [](TkvInfo *c) { return _utf8to_unibe(c, 0, 5); };
const Converter u8_32le = [](TkvInfo *c) { return _utf8to_unile(c, 0, 9); };
const Converter u8_32be = [](TkvInfo *c) { return _utf8to_unibe(c, 0, 9); };
const Converter u8_sjis = [](TkvInfo *c) { return _utf8to_sjis(c); };
const Converter u8_jis = [](TkvInfo *c) { return _utf8to_jis(c); };
const Converter b16_8 = [](TkvInfo *c) { return _unibeto_utf8(c, 0, 5); };
const Converter b16_16le = [](TkvInfo *c) { return _unibeto_unile(c, 0, 5); };
const Converter b16_32be = [](TkvInfo *c) { return _unibeto_unibe(c, 0, 9); };
const Converter b16_sjis = [](TkvInfo *c) { return _unibeto_sjis(c, 5); };
const Converter b16_euc = [](TkvInfo *c) { return _unibeto_euc(c, 5); };
const Converter b16_jis = [](TkvInfo *c) { return _unibeto_jis(c, 5); };
const Converter b32_16be = [](TkvInfo *c) { return _unibeto_unibe(c, 0, 6); };
const Converter b32_32le = [](TkvInfo *c) { return _unibeto_unile(c, 0, 10); };
const Converter b32_8 = [](TkvInfo *c) { return _unibeto_utf8(c, 0, 6); };
const Converter b32_sjis = [](TkvInfo *c) { return _unibeto_sjis(c, 6); };
const Converter b32_jis = [](TkvInfo *c) { return _unibeto_jis(c, 6); };
const Converter l16_8 = [](TkvInfo *c) { return _unileto_utf8(c, 0, 5); };

// ESC $ B enters JIS X 0208, where 21 29 is the full-width question mark used as the substitute;
// ESC ( B returns to ASCII, which the writer emits before later ASCII and at the end of the
// output.
const std::string kJisSubst = bytes({0x1B, 0x24, 0x42, 0x21, 0x29});
const std::string kToAscii = bytes({0x1B, 0x28, 0x42});

// F0 A0 82 89 decodes to U+20089; UTF-16 subtracts 0x10000 to get 0x10089, then high = 0xD800 +
// (0x10089 >> 10) = 0xD840 and low = 0xDC00 + 0x89 = 0xDC89, and UTF-32LE writes 89 00 02 00. In
// the UTF-8 to UTF-8 row, the overlong E0 81 81 is re-encoded as 41, while the two- and four-byte
// forms, even C1 9C and F5 80 80 80, pass through unchanged.
TEST(ConvertUtf8, Decoding) {
    check({
        {"ascii and two, three, four bytes", u8_16be, u8(U"aё漢𠂉"), u16(U"aё漢𠂉", true)},
        {"four bytes to Shift_JIS", u8_sjis, bytes({0xF0, 0xA0, 0x82, 0x89}), bytes({0xF0, 0x40})},
        {"four bytes to UTF-16BE", u8_16be, bytes({0xF0, 0xA0, 0x82, 0x89}), bytes({0xD8, 0x40, 0xDC, 0x89})},
        {"four bytes to UTF-32LE", u8_32le, bytes({0xF0, 0xA0, 0x82, 0x89}), bytes({0x89, 0x00, 0x02, 0x00})},
        {"four bytes to UTF-32BE", u8_32be, bytes({0xF0, 0xA0, 0x82, 0x89}), bytes({0x00, 0x02, 0x00, 0x89})},
        {"overlong NUL", u8_16be, bytes({0xC0, 0x80}), bytes({0x00, 0x00})},
        {"overlong backslash through the 2004 table", u8_sjis, bytes({0xC1, 0x9C}), bytes({0x81, 0x5F}), sjis2004},
        {"overline to Shift_JIS", u8_sjis, u8(U"a‾"), "a~"},
        {"overline to UTF-16", u8_16be, u8(U"‾"), u16(U"‾", true)},
        {"encoded surrogate to UTF-16", u8_16be, bytes({0x41, 0xED, 0xA0, 0x80}), u16(U"A?", true), {}, 0, 1, 1,
         0xD800},
        {"UTF-8 keeps two- and four-byte forms, re-encodes three-byte ones", u8_8,
         bytes({0xC1, 0x9C, 0xE0, 0x81, 0x81, 0xF0, 0xA0, 0x82, 0x89, 0xF5, 0x80, 0x80, 0x80}),
         bytes({0xC1, 0x9C, 0x41, 0xF0, 0xA0, 0x82, 0x89, 0xF5, 0x80, 0x80, 0x80}), lf},
    });
}

// A run of invalid bytes yields one substitute per three bytes, rounded up: 3 bytes give one, 4
// give two with the last record at byte 3, and 7 give three with the last at byte 6. Under
// suppress nothing is written but the records stay the same. A sequence cut by the end of input
// returns EUEXPEOD and adds no record, while one cut by ASCII (E3 81 41) becomes one substitute
// recorded at 0. A lone A5 becomes an unrecorded backslash only for ISO-2022-JP.
TEST(ConvertUtf8, InvalidRunsAndTheIncompleteEnd) {
    const std::string q16 = u16(U"?", true);
    check({
        {"three invalid, then A", u8_16be, bytes({0x80, 0x80, 0x80, 0x41}), q16 + u16(U"A", true), {}, 0, 1, 0, 0},
        {"four invalid: two substitutes", u8_16be, bytes({0x80, 0x80, 0x80, 0x80}), q16 + q16, {}, 0, 2, 0, 0, 3},
        {"seven invalid: three", u8_8, std::string(7, '\x80'), "???", {}, 0, 3, 0, 0, 6},
        {"runs split by a character", u8_8, bytes({0x80, 0x41, 0x80}), "?A?", {}, 0, 2, 0, 0, 2},
        {"suppressed to Shift_JIS: records only", u8_sjis, std::string(4, '\x80'), "", suppress, 0, 2, 0, 0, 3},
        {"suppressed to ISO-2022-JP: records only", u8_jis, std::string(4, '\x80'), "", suppress, 0, 2, 0, 0, 3},
        {"suppressed to UTF-8: records only", u8_8, std::string(4, '\x80'), "", suppress, 0, 2, 0, 0, 3},
        {"suppressed to UTF-16: records only", u8_16be, std::string(4, '\x80'), "", suppress, 0, 2, 0, 0, 3},
        {"suppressed to UTF-32: units stay whole", u8_32le, bytes({0x80, 0x41}), u32(U"A", false), suppress, 0, 1, 0, 0},
        {"lone A5 to ISO-2022-JP is a backslash", u8_jis, bytes({0x41, 0xA5, 0x42}), "A\\B"},
        {"lone A5 to Shift_JIS", u8_sjis, bytes({0x41, 0xA5, 0x42}), "A?B", {}, 0, 1, 1, 0},
        {"lone A5 to UTF-8", u8_8, bytes({0x41, 0xA5, 0x42}), "A?B", {}, 0, 1, 1, 0},
        {"lone A5 to UTF-16", u8_16be, bytes({0x41, 0xA5}), u16(U"A?", true), {}, 0, 1, 1, 0},
        {"invalid to ISO-2022-JP: full-width question mark", u8_jis, bytes({0x80, 0x41}),
         kJisSubst + kToAscii + "A", {}, 0, 1, 0, 0},
        {"incomplete end", u8_16be, bytes({0x41, 0xE3, 0x81}), u16(U"A", true), {}, EUEXPEOD},
        {"incomplete end suppressed", u8_16be, bytes({0x41, 0xE3, 0x81}), u16(U"A", true), suppress, EUEXPEOD},
        {"incomplete four-byte end", u8_8, bytes({0x41, 0xF0, 0xA0, 0x82}), "A", {}, EUEXPEOD},
        {"incomplete end to Shift_JIS", u8_sjis, bytes({0x41, 0xE3, 0x81}), "A", {}, EUEXPEOD},
        {"lead alone at the end", u8_8, bytes({0x41, 0xE3}), "A", {}, EUEXPEOD},
        {"invalid byte then A at the end", u8_16be, bytes({0x80, 0x41}), q16 + u16(U"A", true), {}, 0, 1, 0, 0},
        {"run, then incomplete end", u8_8, bytes({0x80, 0x80, 0xE3, 0x81}), "?", {}, EUEXPEOD, 1, 0, 0, 0},
        {"cut sequence followed by ASCII", u8_8, bytes({0xE3, 0x81, 0x41}), "?A", {}, 0, 1, 0, 0},
    });
}

// Composition joins kana with U+3099 or U+309A, and Cyrillic letters with combining marks, only
// where a composed form exists, so あ keeps its mark. A composed ゔ that Shift_JIS lacks is recorded
// with code 0x3094 at byte 1, where its base starts in the UTF-8 input. Widening turns half-width
// katakana full-width and joins a following voiced mark; ｱﾞ has no joined form, so the mark widens
// on its own to ゛. Without hankana_to, Shift_JIS keeps the half-width bytes B6 DE.
TEST(ConvertUtf8, CompositionAndWidening) {
    check({
        {"ka + voiced mark", u8_16be, u8(U"か\u3099"), u16(U"が", true), utfmac},
        {"not composed without decomposed input found", u8_16be, u8(U"か\u3099"), u16(U"か\u3099", true),
         utfmac_not_found},
        {"not composed without the option", u8_8, u8(U"か\u3099"), u8(U"か\u3099"), lf},
        {"u + voiced mark", u8_8, u8(U"う\u3099ウ\u3099ワ\u3099ヰ\u3099ヱ\u3099ヲ\u3099"), u8(U"ゔヴヷヸヹヺ"), utfmac},
        {"ha + semi-voiced", u8_8, u8(U"は\u309Aハ\u309A"), u8(U"ぱパ"), utfmac},
        {"a does not take the mark", u8_8, u8(U"あ\u3099"), u8(U"あ\u3099"), utfmac},
        {"i + breve", u8_16be, bytes({0xD0, 0xB8, 0xCC, 0x86}), u16(U"й", true), utfmac},
        {"e + diaeresis", u8_16be, bytes({0xD0, 0xB5, 0xCC, 0x88}), u16(U"ё", true), utfmac},
        {"composed u unmapped in Shift_JIS: recorded at the base", u8_sjis, u8(U"xう\u3099"), "x?", utfmac_sjis, 0,
         1, 1, 0x3094},
        {"half-width ka + voiced", u8_16be, u8(U"ｶﾞ"), u16(U"ガ", true), hankana},
        {"half-width ha + semi-voiced, ha + voiced", u8_8, u8(U"ﾊﾟﾊﾞ"), u8(U"パバ"), hankana},
        {"half-width a + voiced", u8_8, u8(U"ｱﾞ"), u8(U"ア゛"), hankana},
        {"wa + voiced always joins for Unicode", u8_8, u8(U"ﾜﾞｦﾞ"), u8(U"ヷヺ"), hankana},
        {"katakana at the end", u8_8, u8(U"ｱｶ"), u8(U"アカ"), hankana},
        {"lone marks and punctuation", u8_8, u8(U"ﾞﾟ｡｢｣､･ｰ"), u8(U"゛゜。「」、・ー"), hankana},
        {"wa + voiced to CP932: the mark on its own", u8_sjis, u8(U"ﾜﾞ"), bytes({0x83, 0x8F, 0x81, 0x4A}),
         hankana_cp932},
        {"not widened without the option", u8_8, u8(U"ｶﾞ"), u8(U"ｶﾞ"), lf},
        {"half-width kept for Shift_JIS", u8_sjis, u8(U"ｶﾞ"), bytes({0xB6, 0xDE})},
    });
}

// A high surrogate not followed by a low one becomes the substitute, recorded as 0xD840 at index
// 0, and the next unit still converts; one at the end returns EUEXPEOD with no record. A lone low
// surrogate passes unchanged to UTF-8 and UTF-32 with no record, but is substituted for the other
// targets. DB40 DC00 decodes as 0x10000 + (0x340 << 10) + 0 = 0xE0000. In the last row x takes
// bytes 0 and 1, so U+1F600 is recorded at byte 2.
TEST(ConvertUtf16, SurrogatesByTarget) {
    const std::string high_a = bytes({0xD8, 0x40, 0x00, 0x41});
    const std::string a_high = bytes({0x00, 0x41, 0xD8, 0x40});
    const std::string low = bytes({0xDC, 0x89});
    const std::string plane14 = bytes({0xDB, 0x40, 0xDC, 0x00});
    const std::string pair = bytes({0xD8, 0x40, 0xDC, 0x89});
    const CtxSetup jis_quiet = suppress;
    check({
        // high surrogate followed by a unit that is not a low surrogate
        // high surrogate followed by a unit that is not a low surrogate: the
        // substitute, recorded with the surrogate, for every target
        {"high+A to Shift_JIS", b16_sjis, high_a, "?A", {}, 0, 1, 0, 0xD840},
        {"high+A to Shift_JIS suppressed", b16_sjis, high_a, "A", suppress, 0, 1, 0, 0xD840},
        {"high+A to EUC-JP", b16_euc, high_a, "?A", {}, 0, 1, 0, 0xD840},
        {"high+A to ISO-2022-JP", b16_jis, high_a, kJisSubst + kToAscii + "A", {}, 0, 1, 0, 0xD840},
        {"high+A to ISO-2022-JP suppressed", b16_jis, high_a, "A", jis_quiet, 0, 1, 0, 0xD840},
        {"high+A to UTF-8", b16_8, high_a, "?A", {}, 0, 1, 0, 0xD840},
        {"high+A to UTF-8 suppressed", b16_8, high_a, "A", suppress, 0, 1, 0, 0xD840},
        {"high+A to UTF-16", b16_16le, high_a, bytes({0x3F, 0x00, 0x41, 0x00}), {}, 0, 1, 0, 0xD840},
        {"high+A to UTF-32", b16_32be, high_a, u32(U"?A", true), {}, 0, 1, 0, 0xD840},
        // high surrogate at the end: a cut pair, for every target
        {"high at end to Shift_JIS", b16_sjis, a_high, "A", {}, EUEXPEOD},
        {"high at end to EUC-JP", b16_euc, a_high, "A", {}, EUEXPEOD},
        {"high at end to ISO-2022-JP", b16_jis, a_high, "A", {}, EUEXPEOD},
        {"high at end to UTF-8", b16_8, a_high, "A", {}, EUEXPEOD},
        {"high at end to UTF-16", b16_16le, a_high, bytes({0x41, 0x00}), {}, EUEXPEOD},
        {"high at end to UTF-32", b16_32be, a_high, u32(U"A", true), {}, EUEXPEOD},
        // lone low surrogate
        {"low to Shift_JIS", b16_sjis, low, "?", {}, 0, 1, 0, 0xDC89},
        {"low to ISO-2022-JP", b16_jis, low, kJisSubst + kToAscii, {}, 0, 1, 0, 0xDC89},
        {"low to UTF-8", b16_8, low, bytes({0xED, 0xB2, 0x89})},
        {"low to UTF-16", b16_16le, low, bytes({0x3F, 0x00}), {}, 0, 1, 0, 0xDC89},
        {"low to UTF-16 suppressed", b16_16le, low, "", suppress, 0, 1, 0, 0xDC89},
        {"low to UTF-32", b16_32be, low, bytes({0, 0, 0xDC, 0x89})},
        // planes 4 to 16
        {"plane 14 to UTF-16", b16_16le, plane14, bytes({0x40, 0xDB, 0x00, 0xDC})},
        {"plane 14 to UTF-8", b16_8, plane14, bytes({0xF3, 0xA0, 0x80, 0x80})},
        {"plane 14 to UTF-32", b16_32be, plane14, bytes({0, 0x0E, 0, 0})},
        {"plane 14 to Shift_JIS", b16_sjis, plane14, "?", {}, 0, 1, 0, 0xE0000},
        {"plane 14 to Shift_JIS suppressed", b16_sjis, plane14, "", suppress, 0, 1, 0, 0xE0000},
        // pairs
        {"pair to Shift_JIS", b16_sjis, pair, bytes({0xF0, 0x40})},
        {"pair to UTF-16", b16_16le, pair, bytes({0x40, 0xD8, 0x89, 0xDC})},
        {"pair to UTF-8", b16_8, pair, bytes({0xF0, 0xA0, 0x82, 0x89})},
        {"pair to UTF-32", b16_32be, pair, bytes({0, 0x02, 0, 0x89})},
        {"plane 1 pair to Shift_JIS: its code point at the high surrogate", b16_sjis,
         bytes({0x00, 0x78, 0xD8, 0x3D, 0xDE, 0x00}), "x?", {}, 0, 1, 2, 0x1F600},
    });
}

// CR followed by the unit 0A00 stays a lone CR, because line endings are judged by whole units,
// not by the 0x0A byte inside U+0A00. An odd trailing byte is dropped with EUEXPEOD. With a UTF-16
// source the composed ゔ is recorded at byte 2, the mark, whereas the UTF-8 row records it at its
// base. ¥ becomes a backslash for both legacy targets.
TEST(ConvertUtf16, UnitsLineEndingsAndComposition) {
    check({
        {"CR LF with ltype LF", b16_8, bytes({0x00, 0x0D, 0x00, 0x0A}), "\n", lf},
        {"CR followed by U+0A00", b16_8, bytes({0x00, 0x0D, 0x0A, 0x00}), "\r" + u8(U"\u0A00")},
        {"odd length", b16_8, bytes({0x00, 0x41, 0x00}), "A", {}, EUEXPEOD},
        {"little-endian units", l16_8, bytes({0x41, 0x00, 0x42, 0x30}), u8(U"Aあ")},
        {"ka + voiced mark", b16_8, u16(U"か\u3099", true), u8(U"が"), utfmac},
        {"not composed without the option", b16_8, u16(U"か\u3099", true), u8(U"か\u3099")},
        {"composed u recorded at the mark", b16_sjis, u16(U"う\u3099", true), "?", utfmac_sjis, 0, 1, 2, 0x3094},
        {"yen to Shift_JIS", b16_sjis, u16(U"¥", true), "\\"},
        {"yen to ISO-2022-JP", b16_jis, u16(U"¥", true), "\\"},
        {"overline to Shift_JIS", b16_sjis, u16(U"‾", true), "~"},
        {"half-width ka + voiced", b16_8, u16(U"ｶﾞ", true), u8(U"ガ"), hankana},
        {"wa + voiced", b16_8, u16(U"ﾜﾞ", true), u8(U"ヷ"), hankana},
        {"wa + voiced to CP932", b16_sjis, u16(U"ﾜﾞ", true), bytes({0x83, 0x8F, 0x81, 0x4A}), hankana_cp932},
        {"a + voiced", b16_16le, u16(U"ｱﾞ", true), u16(U"ア゛", false), hankana},
    });
}

// U+2A6D6 minus 0x10000 is 0x1A6D6; 0x1A6D6 >> 10 = 0x69 and 0x1A6D6 & 0x3FF = 0x2D6, giving D869
// DED6. A value above U+10FFFF is substituted and recorded for UTF-16, and DB40 for UTF-8, UTF-16
// and the legacy targets, while UTF-32 keeps DB40 as it is. Composition compares the whole 32-bit
// value, so U+13099 is not taken as the mark. In the last row the record falls at byte 8, the
// mark's unit.
TEST(ConvertUtf32, ValuesByTarget) {
    check({
        {"plane 2 to UTF-16", b32_16be, bytes({0x00, 0x02, 0xA6, 0xD6}), bytes({0xD8, 0x69, 0xDE, 0xD6})},
        {"plane 14 to UTF-16", b32_16be, bytes({0x00, 0x0E, 0x01, 0x00}), bytes({0xDB, 0x40, 0xDD, 0x00})},
        {"above U+10FFFF to UTF-16", b32_16be, bytes({0x00, 0x11, 0x00, 0x00}), u16(U"?", true), {}, 0, 1, 0,
         0x110000},
        {"plane 14 to UTF-8", b32_8, bytes({0x00, 0x0E, 0x01, 0x00}), u8(U"\U000E0100")},
        {"plane 14 to UTF-32", b32_32le, bytes({0x00, 0x0E, 0x01, 0x00}), bytes({0x00, 0x01, 0x0E, 0x00})},
        {"plane 1 to Shift_JIS", b32_sjis, bytes({0x00, 0x01, 0xF6, 0x00}), "?", {}, 0, 1, 0, 0x1F600},
        {"plane 2 to Shift_JIS", b32_sjis, bytes({0x00, 0x02, 0x00, 0x89}), bytes({0xF0, 0x40})},
        {"DB40 to Shift_JIS", b32_sjis, bytes({0, 0, 0xDB, 0x40}), "?", {}, 0, 1, 0, 0xDB40},
        {"DB40 to ISO-2022-JP", b32_jis, bytes({0, 0, 0xDB, 0x40}), kJisSubst + kToAscii, {}, 0, 1, 0, 0xDB40},
        {"DB40 to ISO-2022-JP suppressed: still recorded", b32_jis, bytes({0, 0, 0xDB, 0x40}), "", suppress, 0, 1, 0,
         0xDB40},
        {"DB40 to UTF-8", b32_8, bytes({0, 0, 0xDB, 0x40}), "?", {}, 0, 1, 0, 0xDB40},
        {"DB40 to UTF-16", b32_16be, bytes({0, 0, 0xDB, 0x40}), u16(U"?", true), {}, 0, 1, 0, 0xDB40},
        {"DC89 to UTF-16", b32_16be, bytes({0, 0, 0xDC, 0x89}), u16(U"?", true), {}, 0, 1, 0, 0xDC89},
        {"DB40 to UTF-32", b32_32le, bytes({0, 0, 0xDB, 0x40}), bytes({0x40, 0xDB, 0, 0})},
        {"DC89 to Shift_JIS", b32_sjis, bytes({0, 0, 0xDC, 0x89}), "?", {}, 0, 1, 0, 0xDC89},
        {"D800 to UTF-8", b32_8, bytes({0, 0, 0xD8, 0x00}), bytes({0xED, 0xA0, 0x80})},
        {"CR LF with ltype CR", b32_8, u32(U"\r\n", true), "\r", cr},
        {"CR then U+0A00", b32_8, u32(U"\r\u0A00", true), "\r" + u8(U"\u0A00"), cr},
        {"partial last unit", b32_8, u32(U"A", true) + bytes({0, 0}), "A", {}, EUEXPEOD},
        {"ka + voiced", b32_8, u32(U"か\u3099", true), u8(U"が"), utfmac},
        {"mark must match all 32 bits", b32_8, u32(U"か\U00013099", true), u8(U"か\U00013099"), utfmac},
        {"half-width ho + semi-voiced", b32_16be, u32(U"ﾎﾟ", true), u16(U"ポ", true), hankana},
        {"record at the last unit of a pair: the mark", b32_sjis, u32(U"xう\u3099", true), "x?", utfmac_sjis, 0, 1, 8,
         0x3094},
    });
}

// Each writer given 1 as its first argument puts the byte-order mark of its form before the text:
// EF BB BF, FE FF, FF FE, 00 00 FE FF or FF FE 00 00. Line-ending conversion still applies after
// the mark, so a LF b becomes a CR LF b.
TEST(ConvertUnicodeWriters, FormsMarksAndLineEndings) {
    const std::string a = "A";
    check({
        {"UTF-8 mark", [](TkvInfo *c) { return _utf8to_utf8(c, 1); }, a, bytes({0xEF, 0xBB, 0xBF, 0x41})},
        {"UTF-16BE mark", [](TkvInfo *c) { return _utf8to_unibe(c, 1, 5); }, a, bytes({0xFE, 0xFF, 0x00, 0x41})},
        {"UTF-16LE mark", [](TkvInfo *c) { return _utf8to_unile(c, 1, 5); }, a, bytes({0xFF, 0xFE, 0x41, 0x00})},
        {"UTF-32BE mark", [](TkvInfo *c) { return _utf8to_unibe(c, 1, 9); }, a,
         bytes({0, 0, 0xFE, 0xFF, 0, 0, 0, 0x41})},
        {"UTF-32LE mark", [](TkvInfo *c) { return _unibeto_unile(c, 1, 10); }, u32(U"A", true),
         bytes({0xFF, 0xFE, 0, 0, 0x41, 0, 0, 0})},
        {"UTF-16 same form with mark", [](TkvInfo *c) { return _unibeto_unibe(c, 1, 5); }, u16(U"A", true),
         bytes({0xFE, 0xFF, 0x00, 0x41})},
        {"mark and ltype", [](TkvInfo *c) { return _utf8to_utf8(c, 1); }, "a\nb",
         bytes({0xEF, 0xBB, 0xBF, 0x61, 0x0D, 0x0A, 0x62}), [](TkvInfo *c) { c->mode |= LTYPE_CRLF; }},
        {"UTF-32LE CR LF", u8_32le, "\n", bytes({0x0D, 0, 0, 0, 0x0A, 0, 0, 0}),
         [](TkvInfo *c) { c->mode |= LTYPE_CRLF; }},
        {"U+20089 in UTF-16LE", [](TkvInfo *c) { return _utf8to_unile(c, 0, 5); }, u8(U"\U00020089"),
         bytes({0x40, 0xD8, 0x89, 0xDC})},
        {"bad unit argument writes nothing", [](TkvInfo *c) { return _utf8to_unile(c, 1, 6); }, a, ""},
        {"bad unit argument writes nothing (UTF-16 source)", [](TkvInfo *c) { return _unibeto_utf8(c, 1, 9); }, a,
         ""},
    });
    // The mark and the letter come in one call.
    const Result r = run([](TkvInfo *c) { return _utf8to_unile(c, 1, 9); }, a);
    // Exactly one output piece is expected, so the mark is not delivered apart from the text.
    EXPECT_EQ(r.pieces.size(), 1u);
}

} // namespace
