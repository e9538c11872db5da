// Copying the input unchanged, adding and removing byte-order marks.
#include "convert_harness.h"

using namespace tkvtest;

namespace {

// Binds the target type so that `_tkv_copy` fits the one-argument `Converter` that `run` takes;
// `add_bom` and `delete_bom` below do the same for the mark functions.
Converter copy_as(int type) {
    return [type](TkvInfo *c) { return _tkv_copy(c, type); };
}
Converter add_bom(int type) {
    return [type](TkvInfo *c) { return _add_bom(c, type); };
}
Converter delete_bom(int type) {
    return [type](TkvInfo *c) { return _delete_bom(c, type); };
}

// Empty input hands the writer no piece, counts no unconvertible character and leaves
// `first_index` at -1.
TEST(ConvertCopy, EmptyInputWritesNothing) {
    for (const Converter &f : {copy_as(TYPE_UTF8), copy_as(TYPE_UTF16LE), delete_bom(TYPE_UTF32BE)}) {
        const Result r = run(f, "");
        EXPECT_EQ(r.rc, 0);
        EXPECT_TRUE(r.pieces.empty());
        EXPECT_EQ(r.nochar_count, 0);
        EXPECT_EQ(r.first_index, -1);
    }
    // A mark alone is still written.
    EXPECT_EQ(run(add_bom(TYPE_UTF16BE_BOM), "").out, bytes({0xFE, 0xFF}));
}

// Each case gives the input, the exact bytes expected and the code expected both as the return
// value and as the stored status.
TEST(ConvertCopy, TypesAndMarks) {
    const std::string bad_utf8 = bytes({0x61, 0xFF, 0x80, 0x0D, 0x0A, 0x62});
    const std::string sjis = bytes({0x88, 0x9F, 0x81, 0x0A, 0xFF, 0xFF});
    const std::string esc_b = bytes({0x1B, 0x28, 0x42});
    const std::string jis = esc_b + "ab" + esc_b + "c";
    const struct {
        const char *name;
        Converter f;
        std::string in;
        std::string out;
        int rc;
    } cases[] = {
        {"UTF-8 byte for byte", copy_as(TYPE_UTF8), bad_utf8, bad_utf8, 0},
        {"CP932 byte for byte", copy_as(TYPE_SJIS_CP932), sjis, sjis, 0},
        {"ASCII", copy_as(TYPE_ASCII), "a\r\nb", "a\r\nb", 0},
        {"EUC-JIS-2004", copy_as(TYPE_EUC_2004), sjis, sjis, 0},
        {"ISO-2022-JP-3 loses a leading ESC ( B only", copy_as(TYPE_JIS_3), jis, "ab" + esc_b + "c", 0},
        {"ISO-2022-JP without it", copy_as(TYPE_JIS), "ab" + esc_b, "ab" + esc_b, 0},
        {"UTF-8 with mark", copy_as(TYPE_UTF8_BOM), "abc", bytes({0xEF, 0xBB, 0xBF}) + "abc", 0},
        {"UTF-32LE with mark", copy_as(TYPE_UTF32LE_BOM), u32(U"a", false), bytes({0xFF, 0xFE, 0, 0}) + u32(U"a", false), 0},
        {"UTF-16BE", copy_as(TYPE_UTF16BE), u16(U"ab", true), u16(U"ab", true), 0},
        {"other type: nothing", copy_as(TYPE_EMPTY), "abc", "", 0},
        {"type 15: nothing", copy_as(15), "abc", "", 0},
        {"UTF-16LE without its mark", delete_bom(TYPE_UTF16LE), bytes({0x41, 0, 0x0D, 0, 0x0A, 0}),
         bytes({0x41, 0, 0x0D, 0, 0x0A, 0}), 0},
        {"UTF-8 mark added", add_bom(TYPE_UTF8_BOM), "abc", bytes({0xEF, 0xBB, 0xBF}) + "abc", 0},
        {"mark of the input kept once", add_bom(TYPE_UTF16LE_BOM), bytes({0xFF, 0xFE, 0x41, 0}),
         bytes({0xFF, 0xFE, 0x41, 0}), 0},
        {"other mark kept as text", add_bom(TYPE_UTF16LE_BOM), bytes({0xFE, 0xFF, 0x41, 0}),
         bytes({0xFF, 0xFE, 0xFE, 0xFF, 0x41, 0}), 0},
        {"UTF-32BE mark added", add_bom(TYPE_UTF32BE_BOM), u32(U"a", true), bytes({0, 0, 0xFE, 0xFF}) + u32(U"a", true), 0},
        {"odd UTF-16BE to the mark form", add_bom(TYPE_UTF16BE_BOM), bytes({0x00, 0x41, 0x00}),
         bytes({0xFE, 0xFF, 0x00, 0x41}), EUEXPEOD},
        {"partial UTF-32 unit", delete_bom(TYPE_UTF32LE), u32(U"ab", false) + "x", u32(U"ab", false), EUEXPEOD},
        {"partial UTF-32 unit in a copy", copy_as(TYPE_UTF32BE), u32(U"ab", true) + "xy", u32(U"ab", true), EUEXPEOD},
    };
    // `SCOPED_TRACE` names the failing case, since every case runs through the same checks.
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.name);
        const Result r = run(tc.f, tc.in);
        EXPECT_EQ(r.rc, tc.rc);
        EXPECT_EQ(r.status, tc.rc);
        EXPECT_EQ(r.out, tc.out);
        EXPECT_EQ(r.nochar_count, 0);
    }
}

// Block sizes such as 1..11 and 4090+cut put boundaries inside four-byte units (the text holds
// kanji and a character outside the BMP), and each unit must still come out whole.
TEST(ConvertCopy, UnitsSplitAcrossBlocksStayWhole) {
    const std::string text = u32(U"漢字𠀋abc" + std::u32string(3000, U'x'), true);
    for (size_t cut = 1; cut < 12; ++cut) {
        SCOPED_TRACE(cut);
        const Result r = run(copy_as(TYPE_UTF32BE), text, {cut, 4090 + cut, 9001});
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.out, text);
        // `cut % 4` gives 0..3, so some runs split the UTF-16LE mark itself; the mark must still
        // be seen as the input's own and be written only once.
        const Result m = run(add_bom(TYPE_UTF16LE_BOM), bytes({0xFF, 0xFE}) + u16(U"ab", false), {cut % 4});
        EXPECT_EQ(m.out, bytes({0xFF, 0xFE}) + u16(U"ab", false));
    }
}

TEST(ConvertCopy, PiecesFollowTheCopyLimits) {
    // The plain byte copy flushes when more than 8159 bytes are pending.
    const std::string text = repeat("0123456789", 2000);
    // 20000 ASCII bytes give pieces of 8160, 8160 and 3680, which add up to 20000.
    Result r = run(copy_as(TYPE_UTF8), text, {100, 5000});
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(r.pieces, (std::vector<size_t>{8160, 8160, 3680}));
    // Unit copies and marks flush above 8187.
    r = run(copy_as(TYPE_UTF8_BOM), text);
    // The three-byte mark plus 20000 bytes makes 20003 = 8188 + 8188 + 3627.
    EXPECT_EQ(r.pieces, (std::vector<size_t>{8188, 8188, 3627}));
    r = run(delete_bom(TYPE_UTF16LE), u16(std::u32string(10000, U'a'), false));
    // 10000 UTF-16 units are 20000 bytes; since 8188 is a multiple of 4, no piece splits a unit.
    EXPECT_EQ(r.pieces, (std::vector<size_t>{8188, 8188, 3624}));
    r = run(add_bom(TYPE_UTF32LE_BOM), u32(std::u32string(5000, U'a'), false));
    // 5000 UTF-32 units plus the four-byte mark make 20004 = 8188 + 8188 + 3628.
    EXPECT_EQ(r.pieces, (std::vector<size_t>{8188, 8188, 3628}));
    // A partial unit at the end costs only itself: every whole unit before
    // it is handed over, then the copy reports the cut.
    const std::string units = u16(std::u32string(5000, U'a'), true);
    // 10001 bytes: 8188 + 1812 = 10000 whole bytes are handed over, and the lone trailing byte
    // only causes `EUEXPEOD`.
    r = run(delete_bom(TYPE_UTF16BE), units + "x");
    EXPECT_EQ(r.rc, EUEXPEOD);
    EXPECT_EQ(r.out, units);
    EXPECT_EQ(r.pieces, (std::vector<size_t>{8188, 1812}));
}

TEST(ConvertCopy, WriterRefusalEndsTheCopy) {
    const std::string text = repeat("z", 30000);
    // Whatever nonzero code the writer returns, including an arbitrary 5, ends the copy after the
    // first piece, and that code is both returned and stored as the status.
    for (int answer : {EWRITE, EUEXPEOD, 5}) {
        const Result r = run(copy_as(TYPE_SJIS), text, {}, {}, true, {answer});
        EXPECT_EQ(r.rc, answer);
        EXPECT_EQ(r.status, answer);
        EXPECT_EQ(r.pieces.size(), 1u);
    }
    // With no writer the copy still runs to its end.
    EXPECT_EQ(run(copy_as(TYPE_SJIS), text, {}, {}, false).rc, 0);
}

} // namespace
