// The 25 JIS X 0213 characters that stand for a base and a combining mark
// (か゚ is U+304B U+309A, ˩˥ U+02E9 U+02E5): they decode to the two code
// points, and the writers of the JIS X 0213 variants join a base and the
// mark right after it into the one code again, wherever input blocks and
// output pieces fall.  Where Python's shift_jis_2004, euc_jis_2004,
// iso2022_jp_2004 and iso2022_jp_3 codecs take the text, the expected bytes
// are theirs; where they refuse it, ours are the substitute and its record.
// legacy_python_test.cpp runs a whole text of them against the codecs.
#include <gtest/gtest.h>

#include "convert_harness.h"
#include "core/code_types.h"
#include "legacy_util.h"

using namespace tkvtest;
using legacy_test::H;
using legacy_test::hex;
using legacy_test::kSuppress;

namespace {

const int S4 = TYPE_SJIS_2004, E4 = TYPE_EUC_2004, J4 = TYPE_JIS_2004, J3 = TYPE_JIS_3, U8 = TYPE_UTF8;

struct Case {
    const char *name;
    int from, to;
    std::string in;
    const char *out; // hexadecimal
    int count = 0;      // -1: the record is not checked
    uint64_t code = 0;  // first recorded code
    long index = -1;    // its position
    unsigned opts = 0;
};

TEST(JisX0213Pairs, ConvertLikePythonsCodecs) {
    const Case cases[] = {
        // Encoding: a base and its mark become one code.
        {"ka+semi to Shift_JIS-2004", U8, S4, u8(U"か\u309A"), "82 F5"},
        {"ka+semi to EUC-JIS-2004", U8, E4, u8(U"か\u309A"), "A4 F7"},
        {"ka+semi to ISO-2022-JP-2004", U8, J4, u8(U"か\u309A"), "1B 24 28 51 24 77 1B 28 42"},
        {"ka+semi to ISO-2022-JP-3", U8, J3, u8(U"か\u309A"), "1B 24 28 4F 24 77 1B 28 42"},
        {"ae+grave, all 25 sorts of base", U8, E4, u8(U"\u00E6\u0300\u31F7\u309A\u02E5\u02E9"), "AB C4 A6 F8 AB E6"},
        {"from UTF-16", TYPE_UTF16BE, S4, H("30 C8 30 9A"), "83 9E"},
        {"from UTF-32", TYPE_UTF32LE, E4, H("E9 02 00 00 E5 02 00 00"), "AB E5"},
        // Greedy from the left: a joined mark is no base for the next one.
        {"tone letters 11-55-11", U8, E4, u8(U"\u02E9\u02E5\u02E9"), "AB E5 AB E4"},
        {"tone letters 11-11-55", U8, E4, u8(U"\u02E9\u02E9\u02E5"), "AB E4 AB E5"},
        {"open o, grave, acute", U8, S4, u8(U"\u0254\u0300\u0301"), "86 67 86 79"},
        // A base without its mark keeps its own code.
        {"ka at the end", U8, E4, u8(U"か"), "A4 AB"},
        {"ka before ASCII", U8, S4, u8(U"かa"), "82 A9 61"},
        {"ka before ka+semi", U8, E4, u8(U"かか\u309A"), "A4 AB A4 F7"},
        {"ka, voiced mark", U8, E4, u8(U"か\u3099"), "A4 AB 3F", 1, 0x3099, 3},
        // A mark without a base it joins: no code of its own.
        {"semi after a", U8, S4, u8(U"a\u309A"), "61 3F", 1, 0x309A, 1},
        {"semi after ha", U8, E4, u8(U"は\u309A"), "A4 CF 3F", 1, 0x309A, 3},
        {"semi alone in ISO-2022-JP-2004", U8, J4, u8(U"\u309A"), "1B 24 42 21 29 1B 28 42", 1, 0x309A, 0},
        // Only the mark right after the base joins it, also where what
        // stands between leaves nothing in the output.
        {"unmapped character between", U8, E4, u8(U"か\u0E01\u309A"), "A4 AB 3F 3F", 2, 0x0E01, 3},
        {"unmapped character between, suppressed", U8, E4, u8(U"か\u0E01\u309A"), "A4 AB", 2, 0x0E01, 3,
         kSuppress},
        {"undecodable byte between, suppressed", U8, E4, u8(U"か") + "\xFF" + u8(U"\u309A"), "A4 AB", -1, 0, 0,
         kSuppress},
        {"line end between", U8, S4, u8(U"か\n\u309A"), "82 A9 0A 3F", 1, 0x309A, 4},
        // Decoding: the two code points.
        {"EUC-JIS-2004 to UTF-8", E4, U8, H("A4 F7"), "E3 81 8B E3 82 9A"},
        {"Shift_JIS-2004 to UTF-8", S4, U8, H("86 85 86 86"), "CB A9 CB A5 CB A5 CB A9"},
        {"ISO-2022-JP-2004 to UTF-16LE", J4, TYPE_UTF16LE, H("1B 24 28 51 24 77 1B 28 42"), "4B 30 9A 30"},
        {"ISO-2022-JP-3 to UTF-32BE", J3, TYPE_UTF32BE, H("1B 24 28 4F 2B 44"), "00 00 00 E6 00 00 03 00"},
        // Between the JIS X 0213 variants the code stays one code.
        {"EUC-JIS-2004 to Shift_JIS-2004", E4, S4, H("A4 F7 A5 FE"), "82 F5 83 9E"},
        {"Shift_JIS-2004 to ISO-2022-JP-2004", S4, J4, H("82 F5"), "1B 24 28 51 24 77 1B 28 42"},
        {"ISO-2022-JP-3 to EUC-JIS-2004", J3, E4, H("1B 24 28 4F 2B 65 2B 66"), "AB E5 AB E6"},
        {"EUC-JIS-2004 to itself", E4, E4, H("A6 F8 A4 AB"), "A6 F8 A4 AB"},
        // Other targets write the base and, where they lack it, "?" for the
        // mark, recorded with the mark at the code's position.
        {"EUC-JIS-2004 to EUC-JP", E4, TYPE_EUC, H("41 A4 F7"), "41 A4 AB 3F", 1, 0x309A, 1},
        {"EUC-JIS-2004 to ISO-2022-JP", E4, TYPE_JIS, H("A4 F7"), "1B 24 42 24 2B 21 29 1B 28 42", 1, 0x309A, 0},
        {"EUC-JIS-2004 to CP932, base missing too", E4, TYPE_SJIS_CP932, H("AB C4"), "3F 3F", 2, 0x00E6, 0},
        // Widened half-width katakana with its semi-voiced mark is KA and the
        // spacing mark U+309C, which joins nothing.
        {"half-width KA and mark widened", S4, S4, H("B6 DF"), "83 4A 81 4B", 0, 0, -1, legacy_test::kHankana},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const legacy_test::Result r = legacy_test::convert(c.in, c.from, c.to, c.opts);
        EXPECT_EQ(r.status, SUCCESS);
        EXPECT_EQ(hex(r.out), hex(H(c.out)));
        if (c.count >= 0) {
            EXPECT_EQ(r.count, c.count);
        }
        if (c.count > 0) {
            EXPECT_EQ(r.first, c.code);
            EXPECT_EQ(r.first_index, c.index);
        }
    }
}

// The tables the driver installs for a source and a target type.
void install(TkvInfo *ctx, int src, int dst) {
    using tkv::Family;
    ctx->source_type = src;
    const tkv::DecodeTables &d = tkv::code_type(src).decode;
    switch (tkv::family_of(src)) {
    case Family::Sjis:
        ctx->sjis2uni_table = d.table;
        ctx->sjis2uni_size = *d.size;
        break;
    case Family::Euc:
        ctx->euc2uni_table = d.table;
        ctx->euc2uni_size = *d.size;
        ctx->euc2uni_table8f = d.table8f;
        ctx->euc2uni_8f_size = *d.size8f;
        ctx->euc2uni_8f_offset = *d.offset8f;
        break;
    case Family::Jis:
        ctx->jis2uni_table = d.table;
        ctx->jis2uni_size = *d.size;
        ctx->jis2uni_offset = 0;
        break;
    default: break;
    }
    const tkv::EncodeTables &e = tkv::code_type(dst).encode;
    switch (tkv::family_of(dst)) {
    case Family::Sjis:
        ctx->uni2sjis_table = static_cast<const uint16_t *>(e.table);
        ctx->uni2sjis_size = *e.size;
        break;
    case Family::Euc:
        ctx->uni2euc_table = nullptr;
        ctx->uni2euc_size = 0;
        ctx->uni2euc_table32 = static_cast<const uint32_t *>(e.table);
        ctx->uni2euc32_size = *e.size;
        break;
    case Family::Jis:
        ctx->uni2jis_table = static_cast<const uint16_t *>(e.table);
        ctx->uni2jis_size = *e.size;
        ctx->uni2jis_bits = e.bits;
        ctx->uni2jis_bits_size = *e.bits_size;
        ctx->uni2jis_srg = e.srg;
        ctx->uni2jis_srg_size = *e.srg_size;
        ctx->uni2jis_srg_bits = e.srg_bits;
        ctx->uni2jis_srg_bits_size = *e.srg_bits_size;
        break;
    default: break;
    }
}

CtxSetup tables(int src, int dst, bool utfmac = false) {
    return [=](TkvInfo *ctx) {
        install(ctx, src, dst);
        ctx->utfmac_to = utfmac;
        ctx->utfmac_exists = utfmac;
    };
}

// Base and mark on either side of every input block boundary, and the base
// written just before, at and after the flush point, where the writer must
// still be able to replace it.
TEST(JisX0213Pairs, BaseAndMarkAcrossBlocksAndPieces) {
    const std::string A = "A";
    const Converter utf8_sjis = [](TkvInfo *c) { return _utf8to_sjis(c); };
    const Converter utf8_euc = [](TkvInfo *c) { return _utf8to_euc(c); };
    const Converter utf8_jis = [](TkvInfo *c) { return _utf8to_jis(c); };
    const Converter u16_euc = [](TkvInfo *c) { return _unileto_euc(c, 5); };
    check_carry(utf8_sjis, A, A, {"ka+semi", u8(U"か\u309A"), H("82 F5")}, 8189, tables(U8, S4), {}, 2);
    check_carry(utf8_sjis, A, A, {"ka alone", u8(U"か"), H("82 A9")}, 8189, tables(U8, S4), {}, 2);
    check_carry(utf8_euc, A, A, {"tone letters", u8(U"\u02E9\u02E5\u02E9"), H("AB E5 AB E4")}, 8188, tables(U8, E4), {}, 2);
    check_carry(utf8_jis, A, A, {"to ka+semi", u8(U"ト\u309A"), H("1B 24 28 51 25 7E 1B 28 42")}, 8159,
                tables(U8, J4), {}, 2);
    check_carry(u16_euc, u16(U"A", false), A, {"from UTF-16", u16(U"か\u309A", false), H("A4 F7")}, 8188,
                tables(TYPE_UTF16LE, E4), {}, 2);
    // Composition of decomposed kana leaves these two apart: no kana with
    // U+309A composes but は and its row.
    check_carry(utf8_sjis, A, A, {"composed and pair", u8(U"は\u309Aか\u309A"), H("82 CF 82 F5")}, 8189,
                tables(U8, S4, true), {}, 2);

    // Decoded: UTF-8 takes six bytes, more than a step may write at the
    // flush point; the mark follows after the flush.
    const Converter euc_utf8 = [](TkvInfo *c) { return _eucto_utf8(c, 0); };
    const Converter euc_u32 = [](TkvInfo *c) { return _eucto_unibe(c, 0, 9); };
    const Converter sjis_euc = [](TkvInfo *c) { return _sjisto_euc(c); };
    const Converter jis_sjis = [](TkvInfo *c) { return _jisto_sjis(c); };
    check_carry(euc_utf8, A, A, {"ka+semi", H("A4 F7"), H("E3 81 8B E3 82 9A")}, 8187, tables(E4, U8));
    check_carry(euc_utf8, A, A, {"tone letters", H("AB E5"), H("CB A9 CB A5")}, 8187, tables(E4, U8));
    check_carry(euc_u32, A, H("00 00 00 41"), {"ka+semi", H("A4 F7"), H("00 00 30 4B 00 00 30 9A")}, 8187,
                tables(E4, TYPE_UTF32BE));
    check_carry(sjis_euc, A, A, {"tone letters", H("86 85"), H("AB E5")}, 8188, tables(S4, E4), {}, 2);
    check_carry(jis_sjis, A, A, {"ka+semi", H("1B 24 28 51 24 77 1B 28 42"), H("82 F5")}, 8189, tables(J4, S4), {}, 2);
}

} // namespace
