// Block boundaries: multibyte characters, escape sequences, SO/SI runs and
// half-width katakana with their sound marks, placed so that an input block
// boundary falls at every offset inside them and their output lands around
// the flush point, convert as if unsplit.
#include <gtest/gtest.h>

#include "convert_harness.h"
#include "legacy_util.h"
#include "core/mapping_tables.h"

using namespace tkvtest;
using legacy_test::H;

namespace {

// The tables that the driver installs for the few types used here.
void install(TkvInfo *ctx, int src, int dst) {
    // Sets source_type and the source side's tables from the first switch, then the target side's
    // tables from the second. A type a switch does not list leaves that side's fields as the
    // context had them, so passing 0 for src or dst installs only the other side.
    ctx->source_type = src;
    switch (src) {
    case TYPE_SJIS:
        ctx->sjis2uni_table = _sjis2unibe_table;
        ctx->sjis2uni_size = _sjis2unibe_table_size;
        break;
    case TYPE_SJIS_2004:
        ctx->sjis2uni_table = _sjis2unibe2004_table;
        ctx->sjis2uni_size = _sjis2unibe2004_table_size;
        break;
    // This source reads through two tables: the main one, and a second one with its own size and
    // offset that the three-byte samples led by 8F depend on.
    case TYPE_EUC_CP20932:
        ctx->euc2uni_table = _euc2unibe20932_table00;
        ctx->euc2uni_size = _euc2unibe20932_table00_size;
        ctx->euc2uni_table8f = _euc2unibe20932_table8f;
        ctx->euc2uni_8f_size = _euc2unibe20932_table8f_size;
        ctx->euc2uni_8f_offset = _euc2unibe20932_table8f_offset;
        break;
    case TYPE_JIS_CP50221:
        ctx->jis2uni_table = _jis2unibe50221_table01;
        ctx->jis2uni_size = _jis2unibe50221_table01_size;
        ctx->jis2uni_offset = 0;
        break;
    default: break;
    }
    switch (dst) {
    case TYPE_SJIS:
        ctx->uni2sjis_table = _unibe2sjis_table;
        ctx->uni2sjis_size = _unibe2sjis_table_size;
        break;
    case TYPE_EUC:
        ctx->uni2euc_table = _unibe2euccommon_table;
        ctx->uni2euc_size = _unibe2euccommon_table_size;
        // The 32-bit table fields are set to null and 0, so the context holds only the common
        // table for EUC-JP output.
        ctx->uni2euc_table32 = nullptr;
        ctx->uni2euc32_size = 0;
        break;
    case TYPE_JIS:
        ctx->uni2jis_table = _unibe2jis2022jp_table;
        ctx->uni2jis_size = _unibe2jis2022jp_table_size;
        ctx->uni2jis_bits = _unibe2jis2022jp_table_bits;
        ctx->uni2jis_bits_size = _unibe2jis2022jp_table_bits_size;
        // The three surrogate-table fields are set to null and 0 as well, so only the main table
        // and its bits table are present for ISO-2022-JP output.
        ctx->uni2jis_srg = nullptr;
        ctx->uni2jis_srg_size = 0;
        ctx->uni2jis_srg_bits = nullptr;
        ctx->uni2jis_srg_bits_size = 0;
        break;
    default: break;
    }
}

// The returned setup captures its arguments by value, so it can be stored and called again for
// each of check_carry's many runs. It installs the tables, sets hankana_to (the "widened" samples
// turn it on), and replaces only the LTYPE_MASK bits of mode with ltype, keeping every other mode
// bit.
tkvtest::Setup with_tables(int src, int dst, bool hankana = false, unsigned ltype = 0) {
    return [=](TkvInfo *ctx) {
        install(ctx, src, dst);
        ctx->hankana_to = hankana;
        ctx->mode = (ctx->mode & ~LTYPE_MASK) | ltype;
    };
}

// One padding letter, used as pad_in and pad_out. Being one byte on both sides, it makes
// check_carry's padding count equal its byte count, which check_carry uses to place the flush
// point.
const std::string A = "A";

// Each check_carry call below repeats its sample at several padding lengths, with a block boundary
// at every offset inside it. The number after the sample is the target's flush threshold, which
// expect_pieces holds every piece but the last above.
TEST(LegacyBlocks, ShiftJisSource) {
    const Converter to_utf8 = [](TkvInfo *c) { return _sjisto_utf8(c, 0); };
    const Converter to_euc = [](TkvInfo *c) { return _sjisto_euc(c); };
    const Converter to_jis = [](TkvInfo *c) { return _sjisto_jis(c); };
    const Converter to_sjis = [](TkvInfo *c) { return _sjisto_sjis(c); };
    check_carry(to_utf8, A, A, {"kanji", H("88 9F"), H("E4 BA 9C")}, 8187, with_tables(TYPE_SJIS, 0));
    check_carry(to_utf8, A, A, {"CR LF", H("0D 0A"), H("0D 0A")}, 8187, with_tables(TYPE_SJIS, 0));
    // The record must hold one unconvertible code whose value is the two bytes taken together, at
    // offset 0 (the sample's first byte), while the output holds one "?".
    check_carry(to_utf8, A, A, {"unmapped", H("FF FF"), "?", 1, 0xFFFF, 0}, 8187, with_tables(TYPE_SJIS, 0));
    // This sample needs the Shift_JIS 2004 source table; the plain one is used for the other
    // Shift_JIS samples.
    check_carry(to_utf8, A, A, {"plane 2", H("F0 40"), H("F0 A0 82 89")}, 8187, with_tables(TYPE_SJIS_2004, 0));
    check_carry(to_utf8, A, A, {"GA widened", H("B6 DE"), H("E3 82 AC")}, 8187, with_tables(TYPE_SJIS, 0, true));
    check_carry(to_euc, A, A, {"kanji", H("88 9F"), H("B0 A1")}, 8188, with_tables(TYPE_SJIS, TYPE_EUC));
    check_carry(to_euc, A, A, {"half-width", H("B1"), H("8E B1")}, 8188, with_tables(TYPE_SJIS, TYPE_EUC));
    check_carry(to_euc, A, A, {"PA widened", H("CA DF"), H("A5 D1")}, 8188, with_tables(TYPE_SJIS, TYPE_EUC, true));
    // With ltype 1, CR LF must come out as a single LF even when the boundary falls between the CR
    // and the LF.
    check_carry(to_euc, A, A, {"CR LF to LF", H("0D 0A"), H("0A")}, 8188, with_tables(TYPE_SJIS, TYPE_EUC, false, 1));
    // Two kanji in one sample: a boundary between them must not add a second escape pair, so
    // exactly one switch in and one switch back surround both.
    check_carry(to_jis, A, A, {"kanji", H("88 9F 88 A0"), H("1B 24 42 30 21 30 22 1B 28 42")}, 8159,
                with_tables(TYPE_SJIS, TYPE_JIS));
    check_carry(to_jis, A, A, {"half-width", H("B1 B2"), H("1B 28 49 31 32 1B 28 42")}, 8159,
                with_tables(TYPE_SJIS, TYPE_JIS));
    check_carry(to_sjis, A, A, {"GA widened", H("B6 DE"), H("83 4B")}, 8189, with_tables(TYPE_SJIS, TYPE_SJIS, true));
    // With ltype 4, the unmapped pair is copied unchanged and is not recorded (count 0), while the
    // LF becomes CR LF.
    check_carry(to_sjis, A, A, {"unmapped copied", H("FF FF 0A"), H("FF FF 0D 0A")}, 8189,
                with_tables(TYPE_SJIS, TYPE_SJIS, false, 4));
}

TEST(LegacyBlocks, EucJpSource) {
    const Converter to_utf8 = [](TkvInfo *c) { return _eucto_utf8(c, 0); };
    const Converter to_sjis = [](TkvInfo *c) { return _eucto_sjis(c); };
    const Converter to_jis = [](TkvInfo *c) { return _eucto_jis(c); };
    const tkvtest::Setup s = with_tables(TYPE_EUC_CP20932, 0);
    check_carry(to_utf8, A, A, {"kanji", H("B0 A1"), H("E4 BA 9C")}, 8187, s);
    check_carry(to_utf8, A, A, {"half-width", H("8E B1"), H("EF BD B1")}, 8187, s);
    check_carry(to_utf8, A, A, {"JIS X 0212", H("8F B0 A1"), H("E4 B8 82")}, 8187, s);
    check_carry(to_utf8, A, A, {"GA widened", H("8E B6 8E DE"), H("E3 82 AC")}, 8187,
                with_tables(TYPE_EUC_CP20932, 0, true));
    // The byte after HA is an EUC-JP two-byte kana rather than a half-width mark. HA must
    // therefore be widened alone, whatever offset the boundary takes between the two.
    check_carry(to_utf8, A, A, {"HA and a kana", H("8E CA A4 DE"), H("E3 83 8F E3 81 BE")}, 8187,
                with_tables(TYPE_EUC_CP20932, 0, true));
    check_carry(to_sjis, A, A, {"kanji", H("B0 A1 8E B1"), H("88 9F B1")}, 8189, with_tables(TYPE_EUC_CP20932, TYPE_SJIS));
    // The SS3 at sample offset 2 is followed by an ASCII byte. It is recorded alone with code
    // 0x8F, and the 41 after it is read again as ASCII, after the escape back.
    check_carry(to_jis, A, A, {"SS2 and SS3", H("8E B1 8F 41"), H("1B 28 49 31 1B 24 42 21 29 1B 28 42 41"), 1, 0x8F, 2}, 8159,
                with_tables(TYPE_EUC_CP20932, TYPE_JIS));
}

TEST(LegacyBlocks, Iso2022JpSource) {
    const Converter to_utf8 = [](TkvInfo *c) { return _jisto_utf8(c, 0); };
    // The UTF-32 target makes pad_out four bytes below, so check_carry's padding count near the
    // flush point is a quarter of the byte-based one.
    const Converter to_utf32 = [](TkvInfo *c) { return _jisto_unibe(c, 0, 9); };
    const Converter to_jis = [](TkvInfo *c) { return _jisto_jis(c); };
    const Converter to_sjis = [](TkvInfo *c) { return _jisto_sjis(c); };
    const tkvtest::Setup s = with_tables(TYPE_JIS_CP50221, TYPE_JIS);
    // All these samples share setup s and threshold 8187. The unmapped pair's record is at offset
    // 3, its first byte after the three-byte escape before it.
    const Sample samples[] = {
        {"JIS X 0208", H("1B 24 42 30 21 30 22 1B 28 42"), H("E4 BA 9C E5 94 96")},
        {"JIS X 0212 and back", H("1B 24 28 44 30 21 1B 24 42 30 21 1B 28 42"), H("E4 B8 82 E4 BA 9C")},
        {"katakana mode", H("1B 28 49 31 32 1B 28 42"), H("EF BD B1 EF BD B2")},
        {"SO run", H("0E 31 32 0F"), H("EF BD B1 EF BD B2")},
        {"unknown escape", H("1B 28 4B"), H("1B 28 4B")},
        {"unknown four-byte escape", H("1B 24 28 5A"), H("1B 24 28 5A")},
        {"unmapped pair", H("1B 24 42 22 2F 1B 28 42"), H("3F"), 1, 0x222F, 3},
    };
    for (const Sample &x : samples) check_carry(to_utf8, A, A, x, 8187, s);
    check_carry(to_utf8, A, A, {"GA widened", H("1B 28 49 36 5E 1B 28 42"), H("E3 82 AC")}, 8187,
                with_tables(TYPE_JIS_CP50221, 0, true));
    check_carry(to_utf8, A, A, {"PA widened in SO", H("0E 4A 5F 0F"), H("E3 83 91")}, 8187,
                with_tables(TYPE_JIS_CP50221, 0, true));
    // Three units of an unknown escape never overflow UTF-32 output.
    check_carry(to_utf32, A, u32(U"A", true), {"unknown four-byte escape", H("1B 24 28 5A"), u32(U"\x1B$(Z", true)},
                8187, s);
    // ISO-2022-JP to ISO-2022-JP reproduces the escapes, so the expected bytes equal the input
    // bytes.
    check_carry(to_jis, A, A, {"kanji", H("1B 24 42 30 21 1B 28 42"), H("1B 24 42 30 21 1B 28 42")}, 8159, s);
    check_carry(to_sjis, A, A, {"kanji and katakana", H("1B 24 42 30 21 1B 28 49 31 1B 28 42"), H("88 9F B1")}, 8189,
                with_tables(TYPE_JIS_CP50221, TYPE_SJIS));
}

TEST(LegacyBlocks, UnicodeSourceLegacyTarget) {
    const Converter u8_jis = [](TkvInfo *c) { return _utf8to_jis(c); };
    const Converter u8_euc = [](TkvInfo *c) { return _utf8to_euc(c); };
    const Converter u16_sjis = [](TkvInfo *c) { return _unibeto_sjis(c, 5); };
    check_carry(u8_jis, A, A, {"kanji", H("E4 BA 9C"), H("1B 24 42 30 21 1B 28 42")}, 8159, with_tables(0, TYPE_JIS));
    check_carry(u8_euc, A, A, {"kanji", H("E4 BA 9C EF BD B1"), H("B0 A1 8E B1")}, 8188, with_tables(0, TYPE_EUC));
    // Here pad_in is the two-byte UTF-16BE "A" while pad_out stays one byte. The supplementary
    // character is a surrogate pair, so a boundary can fall between its two units as well as
    // inside each one.
    check_carry(u16_sjis, u16(U"A", true), A, {"kanji", u16(U"\u4E9C\U00020089", true), H("88 9F F0 40")}, 8189,
                with_tables(0, TYPE_SJIS));
}

} // namespace
