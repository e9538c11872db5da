// The conversion driver: entry points, the observer, when options make it
// convert instead of copy, the tables it installs, and the dispatch of
// every pair of types.
#include <cerrno>
#include <cstdio>
#include <map>

#include <unistd.h>

#include "convert_harness.h"
#include "core/mapping_tables.h"
#include "core/platform.h"
#include "temp_stream.h"

using namespace tkvtest;

namespace {

// Observer and writer share one user value.
struct Call {
    // Collects every piece the writer receives, through capture_writer, so a test can check the
    // bytes, the number of calls and the size of each piece.
    Capture out;
    // The types the observer is told, in call order; the tests expect one entry per successful
    // call, and none when the call fails on its types.
    std::vector<int> seen;
    // Returned by the observer each time; a nonzero answer makes the driver stop after judging,
    // return the judged type and write nothing.
    int observer_answer = 0;
};
// Unpacks the shared Call from the user value and forwards to capture_writer with its Capture, so
// one pointer serves both callbacks.
int call_writer(const char *d, size_t n, void *ud) { return capture_writer(d, n, &static_cast<Call *>(ud)->out); }
// Records the judged type and answers with observer_answer, which lets a test stop the call after
// judging.
int call_observer(int type, void *ud) {
    auto *c = static_cast<Call *>(ud);
    c->seen.push_back(type);
    return c->observer_answer;
}

// Pairs the driver's return code with the Call it filled; each convert builds a fresh one, so no
// capture carries over between calls on the same Context.
struct Conv {
    int rc;
    Call call;
};

// force defaults to 1, under which the given input type is taken as is; with 0 the driver judges
// the input itself, and the observer then sees the judged type.
Conv convert(TkvInfo *ctx, const std::string &in, int in_type, int out_type, int force = 1, int observer_answer = 0) {
    Conv r;
    r.call.observer_answer = observer_answer;
    r.rc = tkv_convert_buffer(ctx, in.data(), in.size(), in_type, out_type, force, call_observer, call_writer, &r.call);
    return r;
}

// The UTF-8 byte-order mark, put in front of the text for TYPE_UTF8_BOM inputs and outputs.
const std::string kBomUtf8 = bytes({0xEF, 0xBB, 0xBF});

// Even when the input is judged, an empty buffer reaches the observer once as TYPE_EMPTY, returns
// 0, leaves status 0 and never calls the writer.
TEST(ConvertDriver, EmptyInputIsJudgedEmptyAndWritesNothing) {
    Context c;
    const Conv r = convert(c, "", TYPE_UTF8, TYPE_UTF16LE, 0);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.call.seen, std::vector<int>{TYPE_EMPTY});
    EXPECT_EQ(r.call.out.calls, 0);
    EXPECT_EQ(c->status, 0);
}

TEST(ConvertDriver, ObserverSeesTheJudgementAndMayStopTheCall) {
    Context c;
    // Judging is on (force 0) and the observer answers 1, so the call returns the judged TYPE_UTF8
    // instead of 0 and the same value lands in status.
    Conv r = convert(c, u8(U"日本語のテキスト"), TYPE_UTF8, TYPE_UTF16LE, 0, 1);
    EXPECT_EQ(r.rc, TYPE_UTF8);
    EXPECT_EQ(r.call.seen, std::vector<int>{TYPE_UTF8});
    EXPECT_EQ(r.call.out.calls, 0);
    EXPECT_EQ(c->status, TYPE_UTF8);
    // An output type outside the families fails before anything is read,
    // observed or written; so does a forced input type outside them.
    for (int out : {0, 15, 19, 30, 63, 999, -3}) {
        // ECTYPE shows in both the return and status, and an empty seen shows that the type check
        // comes before judging.
        r = convert(c, "abc", TYPE_UTF8, out);
        EXPECT_EQ(r.rc, ECTYPE) << out;
        EXPECT_EQ(c->status, ECTYPE) << out;
        EXPECT_TRUE(r.call.seen.empty()) << out;
        EXPECT_EQ(r.call.out.calls, 0) << out;
    }
    for (int in : {0, 14, 30, 63, 999}) {
        // force is 1 here, so the bad input type is used as given rather than replaced by a judged
        // one.
        r = convert(c, "abc", in, TYPE_UTF8, 1);
        EXPECT_EQ(r.rc, ECTYPE) << in;
        EXPECT_TRUE(r.call.seen.empty()) << in;
    }
    // ASCII stays a type to convert to and from.
    r = convert(c, "abc", TYPE_ASCII, TYPE_ASCII, 1);
    EXPECT_EQ(r.rc, SUCCESS);
    EXPECT_EQ(r.call.out.bytes, "abc");
    // Without callbacks the call still runs.
    EXPECT_EQ(tkv_convert_buffer(c, "abc", 3, TYPE_UTF8, TYPE_UTF16BE, 1, nullptr, nullptr, nullptr), 0);
}

// Even with an ltype set and an input long enough to fill several blocks, a call must hand back
// the context as it got it.
TEST(ConvertDriver, CallLeavesNoSourceBitsAndNoBlocks) {
    Context c;
    c->mode = LTYPE_CRLF;
    // Each line is five kana and LF, six characters; with CRLF output it becomes seven UTF-16
    // units, 14 bytes, so 3000 lines give 3000 * 7 * 2 = 42000 bytes.
    const std::string big = repeat(u8(U"あいうえお\n"), 3000);
    const Conv r = convert(c, big, TYPE_UTF8, TYPE_UTF16LE);
    EXPECT_EQ(r.rc, 0);
    // mode still equals LTYPE_CRLF exactly, so any source bits set during the call were cleared
    // again.
    EXPECT_EQ(c->mode, LTYPE_CRLF);
    // After the call the block list holds no blocks and no data.
    EXPECT_EQ(c->blocks->header->count, 0u);
    EXPECT_EQ(c->blocks->data, nullptr);
    EXPECT_EQ(r.call.out.bytes.size(), 3000u * 7 * 2);
}

// Which operation runs shows in what it does with bytes that a converter
// would replace (an invalid UTF-8 byte) and in the size of the pieces
// (8159 for the byte copy, 8187 for UTF-8 output, 8189 for Shift_JIS).
TEST(ConvertDriver, OptionsDecideBetweenCopyAndConversion) {
    // The 0xFF byte stays in a copy but becomes "?" in a conversion, and the 20000 x's make the
    // output span more than one piece, so the first piece size can be read.
    const std::string text = "ab\xFF" "c\n" + repeat("x", 20000);
    const std::string converted = "ab?c\n" + repeat("x", 20000);
    struct Row {
        const char *name;
        int in, out;
        std::string input;
        std::function<void(TkvInfo *)> setup;
        std::string expected;
        // Size of the first piece the writer receives, which tells which operation ran.
        size_t first_piece;
    };
    // A plain copy survives utfmac_to alone; an ltype or hankana_to forces the converter; adding
    // or dropping the mark alone keeps 0xFF, while an ltype with either mark type runs the
    // converter and still writes or keeps the one mark.
    const Row rows[] = {
        {"UTF-8 to UTF-8: copy", TYPE_UTF8, TYPE_UTF8, text, {}, text, 8160},
        {"UTF-8 to UTF-8 with ltype 0 and no options", TYPE_UTF8, TYPE_UTF8, text,
         [](TkvInfo *c) { c->utfmac_to = 1; }, text, 8160},
        {"UTF-8 to UTF-8 with ltype LF: converter", TYPE_UTF8, TYPE_UTF8, text,
         [](TkvInfo *c) { c->mode |= LTYPE_LF; }, converted, 8188},
        {"UTF-8 to UTF-8 widening: converter", TYPE_UTF8, TYPE_UTF8, text, [](TkvInfo *c) { c->hankana_to = 1; },
         converted, 8188},
        {"UTF-8 to the mark form: _add_bom", TYPE_UTF8, TYPE_UTF8_BOM, text, {}, kBomUtf8 + text, 8188},
        {"the mark form to UTF-8: _delete_bom", TYPE_UTF8_BOM, TYPE_UTF8, kBomUtf8 + text, {}, text, 8188},
        {"UTF-8 to the mark form with ltype: converter with the mark", TYPE_UTF8, TYPE_UTF8_BOM, text,
         [](TkvInfo *c) { c->mode |= LTYPE_LF; }, kBomUtf8 + converted, 8188},
        {"the mark form to UTF-8 with ltype: converter without", TYPE_UTF8_BOM, TYPE_UTF8, kBomUtf8 + text,
         [](TkvInfo *c) { c->mode |= LTYPE_LF; }, converted, 8188},
        {"the mark form to itself: copy with one mark", TYPE_UTF8_BOM, TYPE_UTF8_BOM, kBomUtf8 + text, {},
         kBomUtf8 + text, 8188},
        {"the mark form to itself with ltype keeps its mark", TYPE_UTF8_BOM, TYPE_UTF8_BOM, kBomUtf8 + text,
         [](TkvInfo *c) { c->mode |= LTYPE_LF; }, kBomUtf8 + converted, 8188},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Context c;
        // Each row gets a fresh Context, so options from one row never reach the next.
        if (row.setup) row.setup(c);
        const Conv r = convert(c, row.input, row.in, row.out);
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.call.out.bytes, row.expected);
        // ASSERT stops the row before pieces[0] is read from an empty list.
        ASSERT_FALSE(r.call.out.pieces.empty());
        EXPECT_EQ(r.call.out.pieces[0], row.first_piece);
    }
}

TEST(ConvertDriver, AsciiIsShiftJis) {
    // 1200 lines of 17 bytes give 20400 bytes, more than one piece, so the size of the first piece
    // can be checked.
    const std::string text = repeat("plain ascii text\n", 1200);
    Context c;
    Conv r = convert(c, text, TYPE_ASCII, TYPE_SJIS, 0);
    // Judging is on, and pure ASCII is judged TYPE_ASCII, which the driver then treats as
    // Shift_JIS.
    EXPECT_EQ(r.call.seen, std::vector<int>{TYPE_ASCII});
    EXPECT_EQ(r.call.out.bytes, text);
    EXPECT_EQ(r.call.out.pieces[0], 8160u); // copied
    r = convert(c, text, TYPE_ASCII, TYPE_SJIS_CP932, 0);
    EXPECT_EQ(r.call.out.bytes, text);
    EXPECT_EQ(r.call.out.pieces[0], 8190u); // _sjisto_sjis
    r = convert(c, text, TYPE_ASCII, TYPE_ASCII, 0);
    EXPECT_EQ(r.call.out.pieces[0], 8160u); // output type 1 is 6: copied
    // With force 1 the other direction, Shift_JIS to ASCII, is a copy too.
    r = convert(c, text, TYPE_SJIS, TYPE_ASCII, 1);
    EXPECT_EQ(r.call.out.pieces[0], 8160u);
}

TEST(ConvertDriver, Utf16ToUtf32NeverTakesTheMarkPath) {
    Context c;
    // A lone high surrogate between "a" and "b", written big-endian with no mark.
    const Conv r = convert(c, u16(U"a\xD800" U"b", true), TYPE_UTF16BE, TYPE_UTF32BE);
    // The converter: the ill-formed surrogate becomes "?" and is recorded.
    EXPECT_EQ(r.call.out.bytes, u32(U"a?b", true));
    // The one ill-formed unit is counted once.
    EXPECT_EQ(c->nochar_count, 1);
}

// One Context serves four conversions, so each call must set every table field again; the nullptr
// and 0 checks show that tables left by an earlier call are cleared when the new pair does not use
// them.
TEST(ConvertDriver, InstallsTheTablesOfSourceAndTarget) {
    Context c;
    convert(c, bytes({0xB0, 0xA1}), TYPE_EUC_CP20932, TYPE_EUC_MS);
    EXPECT_EQ(c->euc2uni_table, _euc2unibe20932_table00);
    EXPECT_EQ(c->euc2uni_size, _euc2unibe20932_table00_size);
    EXPECT_EQ(c->euc2uni_table8f, _euc2unibe20932_table8f);
    EXPECT_EQ(c->euc2uni_8f_offset, _euc2unibe20932_table8f_offset);
    EXPECT_EQ(c->euc2uni_8f_size, _euc2unibe20932_table8f_size);
    EXPECT_EQ(c->uni2euc_table, nullptr);
    EXPECT_EQ(c->uni2euc_size, 0u);
    EXPECT_EQ(c->uni2euc_table32, _unibe2eucms_table);
    EXPECT_EQ(c->uni2euc32_size, _unibe2eucms_table_size);

    convert(c, bytes({0xB0, 0xA1}), TYPE_EUC, TYPE_JIS_2004);
    EXPECT_EQ(c->euc2uni_table, _euc2unibecommon_table00);
    EXPECT_EQ(c->euc2uni_table8f, nullptr);
    EXPECT_EQ(c->euc2uni_8f_size, 0u);
    EXPECT_EQ(c->uni2jis_table, _unibe2jis2022jp2004_table);
    EXPECT_EQ(c->uni2jis_srg, _unibe2jis2022jp2004_table_srg);
    EXPECT_EQ(c->uni2jis_srg_bits_size, _unibe2jis2022jp2004_table_srg_bits_size);

    convert(c, bytes({0x88, 0x9F}), TYPE_SJIS_2004, TYPE_JIS_CP50221);
    EXPECT_EQ(c->sjis2uni_table, _sjis2unibe2004_table);
    EXPECT_EQ(c->uni2jis_table, _unibe2jis50221_table);
    EXPECT_EQ(c->uni2jis_srg, nullptr);
    EXPECT_EQ(c->uni2jis_srg_size, 0u);

    convert(c, bytes({0x1B, 0x24, 0x42, 0x30, 0x21}), TYPE_JIS_3, TYPE_SJIS_CP932);
    EXPECT_EQ(c->jis2uni_offset, 0u);
    EXPECT_EQ(c->uni2sjis_table, _unibe2sjis932_table);
    EXPECT_EQ(c->uni2sjis_size, _unibe2sjis932_table_size);
}

// A character beyond U+FFFF found by judging selects the ISO-2022-JP-3
// tables for a plain ISO-2022-JP target.
TEST(ConvertDriver, SupplementaryInputSelectsTheJis3Tables) {
    Context c;
    // Twenty repetitions, with or without one character beyond U+FFFF at the end, so that judging
    // has to find it.
    std::string with = u16(repeat(U"日本語の文章です。", 20) + U"\U00020089", true);
    std::string without = u16(repeat(U"日本語の文章です。", 20), true);
    // The FE FF prefix with force 0 makes judging report TYPE_UTF16BE_BOM, as seen checks.
    Conv r = convert(c, bytes({0xFE, 0xFF}) + with, TYPE_UTF16BE, TYPE_JIS, 0);
    EXPECT_EQ(r.call.seen, std::vector<int>{TYPE_UTF16BE_BOM});
    EXPECT_EQ(c->uni2jis_table, _unibe2jis2022jp3_table);
    EXPECT_EQ(c->uni2jis_srg, _unibe2jis2022jp3_table_srg);
    // On the same context, input with no such character must switch back to the plain ISO-2022-JP
    // table and clear the surrogate table.
    r = convert(c, bytes({0xFE, 0xFF}) + without, TYPE_UTF16BE, TYPE_JIS, 0);
    EXPECT_EQ(c->uni2jis_table, _unibe2jis2022jp_table);
    EXPECT_EQ(c->uni2jis_srg, nullptr);
}

// Every pair of the 22 types: a short text converts to its form in the
// target type.
TEST(ConvertDriver, DispatchesEveryPairOfTypes) {
    // Hiragana, katakana, a kanji, ASCII a and LF; every entry of form below is this text in one
    // type.
    const std::u32string text = U"あア亜a\n";
    const std::string jis_body = bytes({0x24, 0x22, 0x25, 0x22, 0x30, 0x21, 0x1B, 0x28, 0x42, 0x61, 0x0A});
    const std::string sjis = bytes({0x82, 0xA0, 0x83, 0x41, 0x88, 0x9F, 0x61, 0x0A});
    const std::string euc = bytes({0xA4, 0xA2, 0xA5, 0xA2, 0xB0, 0xA1, 0x61, 0x0A});
    std::map<int, std::string> form;
    // The ISO-2022-JP variants share jis_body and differ only in the escape sequence in front of
    // it.
    for (int t : {TYPE_JIS, TYPE_JIS_CP50221}) form[t] = bytes({0x1B, 0x24, 0x42}) + jis_body;
    form[TYPE_JIS_2004] = bytes({0x1B, 0x24, 0x28, 0x51}) + jis_body;
    form[TYPE_JIS_3] = bytes({0x1B, 0x24, 0x28, 0x4F}) + jis_body;
    // These loops, like the one for EUC-JP, depend on the variants of a family being consecutive
    // type values.
    for (int t = TYPE_SJIS; t <= TYPE_SJIS_2004; ++t) form[t] = sjis;
    for (int t = TYPE_EUC; t <= TYPE_EUC_2004; ++t) form[t] = euc;
    form[TYPE_UTF8] = u8(text);
    form[TYPE_UTF16BE] = u16(text, true);
    form[TYPE_UTF16LE] = u16(text, false);
    form[TYPE_UTF32BE] = u32(text, true);
    form[TYPE_UTF32LE] = u32(text, false);
    form[TYPE_UTF8_BOM] = kBomUtf8 + form[TYPE_UTF8];
    form[TYPE_UTF16BE_BOM] = bytes({0xFE, 0xFF}) + form[TYPE_UTF16BE];
    form[TYPE_UTF16LE_BOM] = bytes({0xFF, 0xFE}) + form[TYPE_UTF16LE];
    form[TYPE_UTF32BE_BOM] = bytes({0, 0, 0xFE, 0xFF}) + form[TYPE_UTF32BE];
    form[TYPE_UTF32LE_BOM] = bytes({0xFF, 0xFE, 0, 0}) + form[TYPE_UTF32LE];
    // The ISO-2022-JP input is written with ESC $ B, which every variant reads.
    ASSERT_EQ(form.size(), 22u);
    // Any JIS variant as source reads the TYPE_JIS form, so when source and target are the same
    // the expected output is that input, unchanged, instead of the variant's own form.
    auto input_of = [&](int t) { return t >= TYPE_JIS && t <= TYPE_JIS_3 ? form[TYPE_JIS] : form[t]; };

    Context c;
    for (const auto &[src, src_bytes] : form) {
        for (const auto &[dst, dst_bytes] : form) {
            SCOPED_TRACE(std::to_string(src) + " -> " + std::to_string(dst));
            const Conv r = convert(c, input_of(src), src, dst);
            EXPECT_EQ(r.rc, 0);
            // With force 1 the observer sees exactly the given source type.
            EXPECT_EQ(r.call.seen, std::vector<int>{src});
            const std::string expected = src == dst ? input_of(src) : dst_bytes;
            EXPECT_EQ(r.call.out.bytes, expected);
            EXPECT_EQ(c->nochar_count, 0);
        }
    }
}

// The Unicode forms of a text, byte-order mark included for the mark types.
std::string unicode_form(const std::u32string &text, int type) {
    // The default case serves TYPE_UTF32LE_BOM; any other type also ends up there.
    switch (type) {
    case TYPE_UTF8: return u8(text);
    case TYPE_UTF8_BOM: return kBomUtf8 + u8(text);
    case TYPE_UTF16BE: return u16(text, true);
    case TYPE_UTF16BE_BOM: return bytes({0xFE, 0xFF}) + u16(text, true);
    case TYPE_UTF16LE: return u16(text, false);
    case TYPE_UTF16LE_BOM: return bytes({0xFF, 0xFE}) + u16(text, false);
    case TYPE_UTF32BE: return u32(text, true);
    case TYPE_UTF32BE_BOM: return bytes({0, 0, 0xFE, 0xFF}) + u32(text, true);
    case TYPE_UTF32LE: return u32(text, false);
    default: return bytes({0xFF, 0xFE, 0, 0}) + u32(text, false);
    }
}

// Characters of planes 1, 2, 4, 14 and 16 cross every pair of Unicode types
// whole, by copy, mark change or conversion (an ltype forces the converter
// even between equal types).
TEST(ConvertDriver, EveryPlaneCrossesEveryUnicodePair) {
    // ASCII a, one character each from planes 1, 2, 4, 14 and 16 (U+10FFFD among them), then LF.
    const std::u32string text = U"a\U0001F600\U00020B9F\U0004E00A\U000E0100\U00100000\U0010FFFD\n";
    Context c;
    for (unsigned lt : {0u, unsigned(LTYPE_LF)}) {
        // Only the ltype bits change; the rest of mode stays as the context holds it.
        c->mode = (c->mode & ~LTYPE_MASK) | lt;
        // Loops over the consecutive Unicode types TYPE_UTF8 to TYPE_UTF32LE_BOM; the text's LF is
        // already what LTYPE_LF writes, so both ltype passes expect the same bytes.
        for (int src = TYPE_UTF8; src <= TYPE_UTF32LE_BOM; ++src) {
            for (int dst = TYPE_UTF8; dst <= TYPE_UTF32LE_BOM; ++dst) {
                SCOPED_TRACE(std::to_string(src) + " -> " + std::to_string(dst) + " ltype " + std::to_string(lt));
                const Conv r = convert(c, unicode_form(text, src), src, dst);
                EXPECT_EQ(r.rc, 0);
                EXPECT_EQ(r.call.out.bytes, unicode_form(text, dst));
                EXPECT_EQ(c->nochar_count, 0);
            }
        }
    }
}

// A character that the target cannot hold is counted and recorded by its
// code point at its first unit, whether or not `suppress` keeps its
// substitute out, from every Unicode reader to every legacy family.
TEST(ConvertDriver, UnconvertibleSupplementaryCharactersAreRecordedByCodePoint) {
    // The substitute expected in ISO-2022-JP output, in place of the one-byte "?" of the other
    // targets.
    const std::string jis_subst = bytes({0x1B, 0x24, 0x42, 0x21, 0x29, 0x1B, 0x28, 0x42});
    Context c;
    for (char32_t ch : {U'\U0001F600', U'\U000E0100', U'\U00020000'}) {
        const std::u32string text = std::u32string(U"x") + ch + U"y";
        for (int src : {TYPE_UTF8, TYPE_UTF16BE, TYPE_UTF16LE, TYPE_UTF32BE, TYPE_UTF32LE}) {
            // Byte index of ch in the input: it follows "x", which takes 1 byte in UTF-8, 2 in
            // UTF-16 and 4 in UTF-32, and the plain types carry no mark.
            const long at = src == TYPE_UTF8 ? 1 : src <= TYPE_UTF16LE ? 2 : 4;
            for (int dst : {TYPE_SJIS, TYPE_SJIS_CP932, TYPE_EUC, TYPE_EUC_MS, TYPE_JIS, TYPE_JIS_3}) {
                // The skip covers every target from TYPE_EUC onward in this list, the ISO-2022-JP
                // ones included.
                if (ch == U'\U00020000' && dst >= TYPE_EUC) continue; // EUC-JP and ISO-2022-JP-3 hold it
                for (int quiet : {0, 1}) {
                    SCOPED_TRACE(std::to_string(uint32_t(ch)) + ": " + std::to_string(src) + " -> " +
                                 std::to_string(dst) + (quiet ? " suppressed" : ""));
                    // suppress is set on the one shared context on every pass, so each pass sets
                    // it explicitly.
                    c->suppress = static_cast<unsigned char>(quiet);
                    const Conv r = convert(c, unicode_form(text, src), src, dst);
                    // Suppression drops the substitute from the output, but the character is still
                    // counted and recorded, as the checks below show.
                    const std::string subst = quiet ? "" : dst >= TYPE_JIS && dst <= TYPE_JIS_3 ? jis_subst : "?";
                    EXPECT_EQ(r.rc, 0);
                    EXPECT_EQ(r.call.out.bytes, "x" + subst + "y");
                    EXPECT_EQ(c->nochar_count, 1);
                    // first_nochar holds the code point itself, not the units it was read from.
                    EXPECT_EQ(c->first_nochar, uint64_t(ch));
                    EXPECT_EQ(c->first_nochar_index, at);
                    EXPECT_EQ(c->last_nochar_index, at);
                }
            }
        }
    }
    // Puts suppress back to 0 on the shared context.
    c->suppress = 0;
}

TEST(ConvertDriver, StreamAndFileEntryPoints) {
    const std::string text = u8(U"ファイルの中身\r\n");
    const std::string path = ::testing::TempDir() + "tkv_convert_driver_input.txt";
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    Context c;
    Call call;
    // The file entry point with force 1; source bits set while reading the file must be gone
    // afterwards.
    int rc = tkv_convert_file(c, path.c_str(), TYPE_UTF8, TYPE_UTF16LE, 1, call_observer, call_writer, &call);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(call.out.bytes, u16(U"ファイルの中身\r\n", false));
    EXPECT_EQ(c->mode & MODE_SOURCE_MASK, 0u);

    Call call2;
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The stream has just been opened, so it stands at the start of the file.
    rc = tkv_convert_stream(c, f, TYPE_UTF8, TYPE_UTF32BE, 1, call_observer, call_writer, &call2);
    std::fclose(f);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(call2.out.bytes, u32(U"ファイルの中身\r\n", true));
    std::remove(path.c_str());

    Call none;
    // A null stream fails with EREAD before the writer is called and leaves no source bits.
    EXPECT_EQ(tkv_convert_stream(c, nullptr, TYPE_UTF8, TYPE_UTF8, 1, call_observer, call_writer, &none), EREAD);
    EXPECT_EQ(none.out.calls, 0);
    EXPECT_EQ(c->mode & MODE_SOURCE_MASK, 0u);

    Call call3;
    // The missing file fails with EROPEN; status and saved_errno keep the failure, and the
    // observer is never called.
    rc = tkv_convert_file(c, (path + ".missing").c_str(), TYPE_UTF8, TYPE_UTF8, 1, call_observer, call_writer, &call3);
    EXPECT_EQ(rc, EROPEN);
    EXPECT_EQ(c->status, EROPEN);
    EXPECT_EQ(c->saved_errno, ENOENT);
    EXPECT_TRUE(call3.seen.empty());
}

TEST(ConvertDriver, StreamStandingPast4GiBIsJudgedAndConvertedFromThere) {
    // The stream is read twice from where it stands (judging, then
    // converting): a position cut to 32 bits (`long` on Windows) would take
    // it back to the start of the file.  The file is sparse where the
    // system allows it.
    const std::string text = "\xEF\xBB\xBF" + u8(U"四ギガの先\r\n");
    // 2^32 + 7 = 4294967303; cut to 32 bits it would be 7.
    const int64_t at = (int64_t(1) << 32) + 7;
    const std::string path = ::testing::TempDir() + "tkv_convert_driver_far.txt";
    FILE *f = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    // Seeking before the write leaves a gap before the text; the second seek puts the stream back
    // where the text starts.
    ASSERT_EQ(tkv::seek_file(f, at), 0);
    ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
    ASSERT_EQ(tkv::seek_file(f, at), 0);
    Context c;
    Call call;
    // Input type 0 with force 0 leaves the type to judging, which finds the mark; the plain
    // UTF-16BE output then carries no mark.
    const int rc = tkv_convert_stream(c, f, 0, TYPE_UTF16BE, 0, call_observer, call_writer, &call);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(call.seen, std::vector<int>{TYPE_UTF8_BOM});
    EXPECT_EQ(call.out.bytes, u16(U"四ギガの先\r\n", true));
}

TEST(ConvertDriver, ConverterStatusesPassThrough) {
    Context c;
    // Odd UTF-16: everything before the last byte arrives, then -22.
    Conv r = convert(c, u16(U"ab", false) + "x", TYPE_UTF16LE, TYPE_UTF8);
    // The bytes before the odd last byte are already written when the error comes back.
    EXPECT_EQ(r.rc, EUEXPEOD);
    EXPECT_EQ(r.call.out.bytes, "ab");
    EXPECT_EQ(c->status, EUEXPEOD);
    // A writer's refusal.
    Call call;
    // The writer answers EWRITE, and that status comes back as the return value and in status.
    call.out.answers = {EWRITE};
    const std::string text = u8(U"テキスト");
    EXPECT_EQ(tkv_convert_buffer(c, text.data(), text.size(), TYPE_UTF8, TYPE_UTF16BE, 1, nullptr, call_writer, &call),
              EWRITE);
    EXPECT_EQ(c->status, EWRITE);
}

} // namespace

// Output type 17 fails with ECTYPE while the caller's stream still stands at 0, so nothing was
// read from it.
TEST(ConvertDriver, BadTypesLeaveTheCallersStreamUnread) {
    Context c;
    FILE *f = temp_stream();
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::rewind(f);
    // Even with the input type left to judging, the bad output type fails before any read.
    EXPECT_EQ(tkv_convert_stream(c, f, 0, 17, 0, nullptr, nullptr, nullptr), ECTYPE);
    EXPECT_EQ(std::ftell(f), 0L);
    EXPECT_EQ(c->mode & MODE_SOURCE_MASK, 0u);
    std::fclose(f);
}

TEST(ConvertDriver, FileCallsLeaveNoStaleErrnoAndNoSourceBits) {
    Context c;
    // A failed open: saved_errno from the open, no source bits left.
    EXPECT_EQ(tkv_convert_file(c, "/nonexistent/dir/f.txt", 0, TYPE_UTF8, 0, nullptr, nullptr, nullptr), EROPEN);
    EXPECT_EQ(c->saved_errno, ENOENT);
    EXPECT_EQ(c->mode & MODE_SOURCE_MASK, 0u);
    // A good call after it, with a stale errno around, leaves 0.
    char path[] = "/tmp/tkv-driver-test-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abc\n", 4), 4);
    close(fd);
    // A stale errno is set before a call that succeeds; saved_errno must come out 0, not ENOSPC.
    errno = ENOSPC;
    Call call;
    EXPECT_EQ(tkv_convert_file(c, path, TYPE_UTF8, TYPE_UTF16LE, 1, call_observer, call_writer, &call), SUCCESS);
    EXPECT_EQ(c->saved_errno, 0);
    EXPECT_EQ(c->mode & MODE_SOURCE_MASK, 0u);
    // "abc\n" in UTF-16LE is each byte followed by a zero byte, 8 bytes; the length is given
    // because the string holds nulls.
    EXPECT_EQ(call.out.bytes, std::string("a\0b\0c\0\n\0", 8));
    std::remove(path);
}
