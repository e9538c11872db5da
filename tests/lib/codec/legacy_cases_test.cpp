// Reading and writing Shift_JIS, EUC-JP and ISO-2022-JP: one table of
// cases, each a forced source type, a target type, options, input and the
// expected output, status and record of unconvertible characters.
#include <gtest/gtest.h>

#include <cctype>

#include "convert_harness.h"
#include "legacy_util.h"
#include "core/mapping_tables.h"

using namespace legacy_test;

namespace {

// Short aliases for the type constants used in the rows of kCases.
constexpr int J = TYPE_JIS, J50221 = TYPE_JIS_CP50221, J2004 = TYPE_JIS_2004, J3 = TYPE_JIS_3;
constexpr int S = TYPE_SJIS, S932 = TYPE_SJIS_CP932, S2004 = TYPE_SJIS_2004;
constexpr int E = TYPE_EUC, E20932 = TYPE_EUC_CP20932, E51932 = TYPE_EUC_CP51932, EMS = TYPE_EUC_MS,
              E2004 = TYPE_EUC_2004;
constexpr int U8 = TYPE_UTF8, U16B = TYPE_UTF16BE, U16L = TYPE_UTF16LE, U32B = TYPE_UTF32BE;

// One row of the table. from and to are the types passed to convert. opts combines an ltype value
// in the LTYPE_MASK bits with the kHankana and kSuppress flags, the way the writer-less check in
// Converts takes them apart. last_index and last_code are compared only when count is above 0;
// otherwise both recorded indexes must be -1.
struct Case {
    const char *name;
    int from, to;
    unsigned opts;
    const char *in, *out; // hexadecimal
    int status;
    int count;          // nochar_count
    long last_index;    // checked when count > 0
    uint64_t last_code; // checked when count > 0
};

// Rows are grouped by the family read, then by the family written. Each status is SUCCESS or
// EUEXPEOD. The EUEXPEOD rows end inside a character ("at the end", "cut off"): that partial
// character adds nothing to the output and nothing to the record. A suppressed row still expects
// count and index, so suppression only removes the "?" or the escape-wrapped substitute, not the
// record. For example, "sjis undecodable suppressed but recorded" writes 41 42 and records the FF
// FF code at index 1.
const Case kCases[] = {
    // --- reading Shift_JIS ---
    {"sjis kanji to every family", S, U8, 0, "88 9F", "E4 BA 9C", SUCCESS, 0, 0, 0},
    {"sjis kanji to euc", S, E, 0, "88 9F", "B0 A1", SUCCESS, 0, 0, 0},
    {"cp932 kanji to euc", S932, E, 0, "88 9F", "B0 A1", SUCCESS, 0, 0, 0},
    {"sjis2004 kanji to euc", S2004, E, 0, "88 9F", "B0 A1", SUCCESS, 0, 0, 0},
    {"sjis lead byte before LF stands alone", S, U8, 0, "41 81 0A 42", "41 3F 0A 42", SUCCESS, 1, 1, 0x81},
    {"sjis lead byte at the end", S, U8, 0, "41 82", "41", EUEXPEOD, 0, 0, 0},
    {"sjis code beyond the table", S, U8, 0, "FF FF", "3F", SUCCESS, 1, 0, 0xFFFF},
    {"sjis code beyond the table to jis", S, J, 0, "FF FF", "1B 24 42 21 29 1B 28 42", SUCCESS, 1, 0, 0xFFFF},
    {"sjis undecodable suppressed but recorded", S, E, kSuppress, "41 FF FF 42", "41 42", SUCCESS, 1, 1, 0xFFFF},
    {"sjis2004 plane 2 to utf8", S2004, U8, 0, "F0 40", "F0 A0 82 89", SUCCESS, 0, 0, 0},
    {"sjis2004 plane 2 to utf16be", S2004, U16B, 0, "F0 40", "D8 40 DC 89", SUCCESS, 0, 0, 0},
    {"sjis2004 plane 2 to utf32", S2004, U32B, 0, "F0 40", "00 02 00 89", SUCCESS, 0, 0, 0},
    {"sjis2004 plane 2 to euc", S2004, E, 0, "F0 40", "8F A1 A1", SUCCESS, 0, 0, 0},
    {"sjis half-width to euc", S, E, 0, "B1", "8E B1", SUCCESS, 0, 0, 0},
    {"sjis half-width to jis", S, J, 0, "B1", "1B 28 49 31 1B 28 42", SUCCESS, 0, 0, 0},
    {"sjis half-width to utf8", S, U8, 0, "B1", "EF BD B1", SUCCESS, 0, 0, 0},
    {"sjis half-width to utf16le", S, U16L, 0, "B1", "71 FF", SUCCESS, 0, 0, 0},
    {"sjis half-width between variants", S, S932, 0, "B1", "B1", SUCCESS, 0, 0, 0},
    {"sjis to sjis copies every code, LF to CRLF", S, S, ltype(4), "88 9F 0A FF FF 0A 81 FF",
     "88 9F 0D 0A FF FF 0D 0A 81 FF", SUCCESS, 0, 0, 0},
    {"sjis to sjis: a lead byte before LF stands alone", S, S, ltype(4), "88 9F 81 0A", "88 9F 3F 0D 0A",
     SUCCESS, 1, 2, 0x81},
    {"sjis CR at the end stays a CR", S, E, ltype(1), "41 0D", "41 0A", SUCCESS, 0, 0, 0},
    {"sjis CRLF made CR", S, E, ltype(2), "0D 0A 0A", "0D 0D", SUCCESS, 0, 0, 0},
    {"sjis line endings removed", S, J, ltype(3), "41 0D 0A 42 0A", "41 42", SUCCESS, 0, 0, 0},

    // --- reading EUC-JP ---
    {"euc kanji to sjis", E, S, 0, "B0 A1", "88 9F", SUCCESS, 0, 0, 0},
    {"euc half-width to sjis", E, S, 0, "8E B1", "B1", SUCCESS, 0, 0, 0},
    {"euc half-width to utf8", E, U8, 0, "8E B1", "EF BD B1", SUCCESS, 0, 0, 0},
    {"euc half-width to utf16be", E, U16B, 0, "8E B1", "FF 71", SUCCESS, 0, 0, 0},
    {"euc half-width to jis", E, J, 0, "8E B1", "1B 28 49 31 1B 28 42", SUCCESS, 0, 0, 0},
    {"cp20932 JIS X 0212", E20932, U8, 0, "8F B0 A1", "E4 B8 82", SUCCESS, 0, 0, 0},
    {"eucjp-ms JIS X 0212", EMS, U8, 0, "8F B0 A1", "E4 B8 82", SUCCESS, 0, 0, 0},
    {"euc has no JIS X 0212", E, U8, 0, "8F B0 A1", "3F", SUCCESS, 1, 0, 0x8FB0A1},
    {"cp51932 has no JIS X 0212", E51932, U8, 0, "41 8F B0 A1", "41 3F", SUCCESS, 1, 1, 0x8FB0A1},
    {"cp20932 three-byte code below the table", E20932, U8, 0, "8F A1 A1", "3F", SUCCESS, 1, 0, 0x8FA1A1},
    {"euc2004 plane 1 supplementary", E2004, U8, 0, "AE A2", "F0 A0 80 8B", SUCCESS, 0, 0, 0},
    {"euc2004 plane 2", E2004, U8, 0, "8F A1 A1", "F0 A0 82 89", SUCCESS, 0, 0, 0},
    {"euc2004 plane 2 to sjis", E2004, S, 0, "8F A1 A1", "F0 40", SUCCESS, 0, 0, 0},
    {"euc SS3 before ASCII to euc", E, E20932, 0, "8F 41 42", "3F 41 42", SUCCESS, 1, 0, 0x8F},
    {"euc SS3 before ASCII to jis", E, J, 0, "8F 41 42", "1B 24 42 21 29 1B 28 42 41 42", SUCCESS, 1, 0, 0x8F},
    {"euc SS3 at the end to jis", E, J, 0, "41 8F 41", "41 1B 24 42 21 29 1B 28 42 41", SUCCESS, 1, 1, 0x8F},
    {"euc SS2 with ASCII to euc", E, E20932, 0, "8E 41", "3F 41", SUCCESS, 1, 0, 0x8E},
    {"euc SS2 with ASCII to jis", E, J, 0, "8E 41", "1B 24 42 21 29 1B 28 42 41", SUCCESS, 1, 0, 0x8E},
    // Single bytes 80..8D, 90..A0 are U+0080..U+00A0; only EUC-JP output
    // copies them, Shift_JIS and ISO-2022-JP output has no place for them.
    {"euc C1 bytes to utf8", E, U8, 0, "61 62 63 80 8D 90 A0 C1 C4", "61 62 63 C2 80 C2 8D C2 90 C2 A0 E7 A5 96",
     SUCCESS, 0, 0, 0},
    {"euc C1 bytes to utf16be", E, U16B, 0, "61 80 A0", "00 61 00 80 00 A0", SUCCESS, 0, 0, 0},
    {"euc C1 bytes to euc", E, E20932, 0, "61 80 A0 C1 C4", "61 80 A0 C1 C4", SUCCESS, 0, 0, 0},
    {"euc C1 bytes to sjis", E, S, 0, "61 62 63 80 80 C1 C4", "61 62 63 3F 3F 91 63", SUCCESS, 2, 4, 0x80},
    {"euc C1 bytes to sjis suppressed", E, S932, kSuppress, "61 80 A0 C1 C4", "61 91 63", SUCCESS, 2, 2, 0xA0},
    {"euc C1 bytes to jis", E, J, 0, "61 8D C1 C4", "61 1B 24 42 21 29 41 44 1B 28 42", SUCCESS, 1, 1, 0x8D},
    {"euc SS3 before a C1 byte to jis", E, J, 0, "8F A0 41", "1B 24 42 21 29 1B 28 42 41", SUCCESS, 1, 1, 0xA0},
    {"euc SS3 cut off", E, U8, 0, "41 8F A1", "41", EUEXPEOD, 0, 0, 0},
    {"euc SS2 cut off", E, S, 0, "41 8E", "41", EUEXPEOD, 0, 0, 0},
    {"euc lead byte cut off", E, J, 0, "B0 A1 B0", "1B 24 42 30 21 1B 28 42", EUEXPEOD, 0, 0, 0},
    {"euc2004 overline to sjis", E2004, S, 0, "A1 B1", "7E", SUCCESS, 0, 0, 0},
    {"euc2004 overline to sjis2004", E2004, S2004, 0, "A1 B1", "7E", SUCCESS, 0, 0, 0},
    {"euc2004 overline to cp932", E2004, S932, 0, "A1 B1", "3F", SUCCESS, 1, 0, 0x203E},
    {"euc2004 overline to euc2004", E2004, E2004, ltype(1), "A1 B1", "A1 B1", SUCCESS, 0, 0, 0},
    {"euc2004 overline to euc", E2004, E, 0, "A1 B1", "3F", SUCCESS, 1, 0, 0x203E},
    {"euc2004 yen to cp50221", E2004, J50221, 0, "A1 EF", "1B 28 4A 5C 1B 28 42", SUCCESS, 0, 0, 0},
    {"euc between variants: lacking character", E20932, E, 0, "8F B0 A1", "3F", SUCCESS, 1, 0, 0x4E02},

    // --- reading ISO-2022-JP ---
    {"jis kanji to sjis", J, S, 0, "1B 24 42 30 21 1B 28 42", "88 9F", SUCCESS, 0, 0, 0},
    {"jis kanji to euc", J, E, 0, "1B 24 42 30 21 1B 28 42", "B0 A1", SUCCESS, 0, 0, 0},
    {"jis LF as first byte of a cut pair", J, U8, 0, "1B 24 42 30 21 0A", "E4 BA 9C", EUEXPEOD, 0, 0, 0},
    {"jis katakana mode", J, S, 0, "1B 28 49 31", "B1", SUCCESS, 0, 0, 0},
    {"jis katakana mode to utf8", J, U8, 0, "1B 28 49 31", "EF BD B1", SUCCESS, 0, 0, 0},
    {"jis katakana mode to euc", J, E, 0, "1B 28 49 31", "8E B1", SUCCESS, 0, 0, 0},
    {"jis SO run", J, S, 0, "0E 31 0F", "B1", SUCCESS, 0, 0, 0},
    {"jis SO run to utf8", J, U8, 0, "0E 31 0F 41", "EF BD B1 41", SUCCESS, 0, 0, 0},
    // SO and SI shift in every mode and never reach the output; ESC, CR and
    // LF end a run and are read in the mode.
    {"jis SO run with a byte it cannot read", J, U8, 0, "0E 31 61 42 0F 42", "EF BD B1 3F EF BE 82 42", SUCCESS,
     1, 2, 0x61},
    {"jis SO run ended by ESC", J, U8, 0, "0E 31 1B 28 42 41", "EF BD B1 41", SUCCESS, 0, 0, 0},
    {"jis SO run ended by LF", J50221, U8, 0, "61 0E 31 0A 62 0F 63", "61 EF BD B1 0A 62 63", SUCCESS, 0, 0, 0},
    {"jis SI outside a run", J50221, U8, 0, "0F 41 0F", "41", SUCCESS, 0, 0, 0},
    {"jis SO run in the JIS X 0208 mode", J50221, U8, 0, "1B 24 42 30 21 0E 31 0F 30 21",
     "E4 BA 9C EF BD B1 E4 BA 9C", SUCCESS, 0, 0, 0},
    {"jis SO and SI in the katakana mode", J50221, U8, 0, "1B 28 49 0E 31 0F 32", "EF BD B1 EF BD B2", SUCCESS, 0,
     0, 0},
    {"jis SO run to jis", J50221, J, 0, "61 0E 31 0F 62", "61 1B 28 49 31 1B 28 42 62", SUCCESS, 0, 0, 0},
    // Bytes a mode cannot read: "?" and a record of the byte.
    {"jis LF in the katakana mode is a line ending", J, U8, 0, "1B 28 49 31 0A 32", "EF BD B1 0A EF BD B2",
     SUCCESS, 0, 0, 0},
    {"jis byte the katakana mode cannot read", J, U8, 0, "1B 28 49 7A", "3F", SUCCESS, 1, 3, 0x7A},
    {"jis 8-bit byte in the ASCII mode", J, U8, 0, "61 E3 62", "61 3F 62", SUCCESS, 1, 1, 0xE3},
    {"jis 8-bit byte suppressed, still recorded", J, U8, kSuppress, "B1 41", "41", SUCCESS, 1, 0, 0xB1},
    {"jis 8-bit byte to jis is an ASCII ?", J, J, ltype(1), "1B 28 49 31 B1", "1B 28 49 31 1B 28 42 3F", SUCCESS, 1, 4,
     0xB1},
    {"jis2004 plane 1 (2004)", J2004, U8, 0, "1B 24 28 51 2E 21", "E4 BF B1", SUCCESS, 0, 0, 0},
    {"jis2004 ESC $ B selects JIS X 0208", J2004, U8, 0, "1B 24 42 2E 21", "3F", SUCCESS, 1, 3, 0x2E21},
    {"jis2004 plane 2", J2004, U8, 0, "1B 24 28 50 21 21", "F0 A0 82 89", SUCCESS, 0, 0, 0},
    {"jis3 plane 2", J3, U8, 0, "1B 24 28 50 21 21", "F0 A0 82 89", SUCCESS, 0, 0, 0},
    {"jis unknown ESC ( F", J, U8, 0, "1B 28 4B", "1B 28 4B", SUCCESS, 0, 0, 0},
    {"jis unknown ESC ( F in a two-byte mode", J, U8, 0, "1B 24 42 1B 28 4B 30",
     "1B 28 E9 A3 BD", SUCCESS, 0, 0, 0},
    {"jis unknown ESC $ ( G", J, U8, 0, "1B 24 28 5A 41", "1B 24 28 5A 41", SUCCESS, 0, 0, 0},
    {"jis unknown ESC $ F", J, U8, 0, "1B 24 41 42", "1B 24 41 42", SUCCESS, 0, 0, 0},
    {"jis ESC and another byte", J, U8, 0, "1B 41", "1B 41", SUCCESS, 0, 0, 0},
    {"jis ESC $ at the end", J, U8, 0, "41 1B 24", "41 1B 24", SUCCESS, 0, 0, 0},
    {"jis ESC at the end in a two-byte mode", J, U8, 0, "1B 24 42 30 21 1B", "E4 BA 9C 1B", SUCCESS, 0, 0, 0},
    {"jis ESC $ ( at the end", J, U8, 0, "1B 24 28", "1B 24 28", SUCCESS, 0, 0, 0},
    {"jis ESC $ ( at the end to utf32", J, U32B, 0, "1B 24 28", "00 00 00 1B 00 00 00 24 00 00 00 28", SUCCESS,
     0, 0, 0},
    {"jis unknown escape to jis is written as ASCII", J, J, ltype(1), "1B 24 42 30 21 1B 28 42 1B 28 4B",
     "1B 24 42 30 21 1B 28 42 1B 28 4B", SUCCESS, 0, 0, 0},
    {"jis ESC ( J reads ASCII", J, U8, 0, "1B 28 4A 5C 7E", "5C 7E", SUCCESS, 0, 0, 0},
    {"cp50221 JIS X 0212 and back to JIS X 0208", J50221, U8, 0, "1B 24 28 44 30 21 1B 24 42 30 21",
     "E4 B8 82 E4 BA 9C", SUCCESS, 0, 0, 0},
    {"cp50221 user area", J50221, U8, 0, "1B 24 42 75 21", "EE 80 80", SUCCESS, 0, 0, 0},
    {"jis unmapped pair", J, U8, 0, "1B 24 42 22 2F", "3F", SUCCESS, 1, 3, 0x222F},
    {"jis3 overline and yen to sjis", J3, S, 0, "1B 24 28 4F 21 31 21 6F", "7E 5C", SUCCESS, 0, 0, 0},

    // --- writing ISO-2022-JP ---
    {"jis kanji then ASCII", S, J, 0, "88 9F 41", "1B 24 42 30 21 1B 28 42 41", SUCCESS, 0, 0, 0},
    {"jis two kanji, one escape", S, J, 0, "88 9F 88 9F", "1B 24 42 30 21 30 21 1B 28 42", SUCCESS, 0, 0, 0},
    {"jis kanji ASCII kanji", S, J, 0, "88 9F 41 88 9F", "1B 24 42 30 21 1B 28 42 41 1B 24 42 30 21 1B 28 42",
     SUCCESS, 0, 0, 0},
    {"jis ends in ASCII: nothing appended", S, J, 0, "41", "41", SUCCESS, 0, 0, 0},
    {"jis2004 writes plane 1 of 2004", U8, J2004, 0, "E4 BA 9C", "1B 24 28 51 30 21 1B 28 42", SUCCESS, 0, 0, 0},
    {"jis3 writes plane 1 of 2000", U8, J3, 0, "E4 BA 9C", "1B 24 28 4F 30 21 1B 28 42", SUCCESS, 0, 0, 0},
    {"cp50221 writes JIS X 0212", U8, J50221, 0, "E4 B8 82", "1B 24 28 44 30 21 1B 28 42", SUCCESS, 0, 0, 0},
    {"cp50221 writes the yen sign in JIS X 0201 Roman", U8, J50221, 0, "C2 A5", "1B 28 4A 5C 1B 28 42", SUCCESS,
     0, 0, 0},
    {"jis half-width katakana", U8, J, 0, "EF BD B1", "1B 28 49 31 1B 28 42", SUCCESS, 0, 0, 0},
    {"jis3 half-width katakana", U8, J3, 0, "EF BD B1 EF BD B2", "1B 28 49 31 32 1B 28 42", SUCCESS, 0, 0, 0},
    {"jis unmapped between ASCII", U8, J, 0, "41 E2 82 AC 42", "41 1B 24 42 21 29 1B 28 42 42", SUCCESS, 1, 1,
     0x20AC},
    {"jis unmapped suppressed: no escape, still recorded", U8, J, kSuppress, "41 E2 82 AC 42", "41 42", SUCCESS, 1,
     1, 0x20AC},
    {"jis plane 2 missing: recorded by its code point", S2004, J50221, 0, "41 F0 40", "41 1B 24 42 21 29 1B 28 42",
     SUCCESS, 1, 1, 0x20089},
    {"jis plane 2 missing, suppressed, still recorded", S2004, J50221, kSuppress, "F0 40", "", SUCCESS, 1, 0,
     0x20089},
    {"jis undecodable source suppressed is still recorded", S, J, kSuppress, "41 FF FF", "41", SUCCESS, 1, 1,
     0xFFFF},

    // --- writing Shift_JIS and EUC-JP ---
    {"yen and overline from utf16 to sjis", U16B, S, 0, "00 A5 20 3E", "5C 7E", SUCCESS, 0, 0, 0},
    {"yen and overline from utf16 to cp932", U16B, S932, 0, "00 A5 20 3E", "5C 7E", SUCCESS, 0, 0, 0},
    {"yen and overline from utf16 to sjis2004", U16B, S2004, 0, "00 A5 20 3E", "5C 7E", SUCCESS, 0, 0, 0},
    {"yen and overline from utf16 to euc", U16B, E, 0, "00 A5 20 3E", "3F 7E", SUCCESS, 1, 0, 0xA5},
    {"half-width KA to sjis", U8, S, 0, "EF BD B6", "B6", SUCCESS, 0, 0, 0},
    {"half-width KA to euc", U8, E, 0, "EF BD B6", "8E B6", SUCCESS, 0, 0, 0},
    {"plane 2 to plain sjis", U8, S, 0, "F0 A0 82 89", "F0 40", SUCCESS, 0, 0, 0},
    {"plane 2 to cp932", U8, S932, 0, "F0 A0 82 89", "F0 40", SUCCESS, 0, 0, 0},
    {"plane 2 to euc", U8, E, 0, "F0 A0 82 89", "8F A1 A1", SUCCESS, 0, 0, 0},
    {"plane 2 to cp51932", U8, E51932, 0, "F0 A0 82 89", "8F A1 A1", SUCCESS, 0, 0, 0},
    {"U+2000B to sjis", U8, S, 0, "F0 A0 80 8B", "87 A0", SUCCESS, 0, 0, 0},
    {"U+2000B to euc", U8, E20932, 0, "F0 A0 80 8B", "AE A2", SUCCESS, 0, 0, 0},
    {"U+20000 has no Shift_JIS code", U8, S, 0, "41 F0 A0 80 80", "41 3F", SUCCESS, 1, 1, 0x20000},
    {"plane 1 emoji suppressed: still recorded", U8, S, kSuppress, "F0 9F 98 80", "", SUCCESS, 1, 0, 0x1F600},
    {"plane 1 emoji", U8, E, 0, "F0 9F 98 80", "3F", SUCCESS, 1, 0, 0x1F600},
    {"U+4E02 to euc2004 is three bytes", U8, E2004, 0, "E4 B8 82", "8F A1 A2", SUCCESS, 0, 0, 0},
    {"U+4E02 to cp20932 is three bytes", U8, E20932, 0, "E4 B8 82", "8F B0 A1", SUCCESS, 0, 0, 0},
    {"lone low surrogate to sjis", U16B, S, 0, "DC 00", "3F", SUCCESS, 1, 0, 0xDC00},
    {"encoded surrogate from utf8 to euc", U8, E, 0, "ED B0 80", "3F", SUCCESS, 1, 0, 0xDC00},
    {"unmapped BMP suppressed, still recorded", U8, S, kSuppress, "41 E2 82 AC 42", "41 42", SUCCESS, 1, 1,
     0x20AC},
    {"two unmapped: the last one", U8, E, 0, "E2 82 AC 41 E2 84 BB", "3F 41 3F", SUCCESS, 2, 4, 0x213B},
    {"overline from utf8 to euc", U8, E, 0, "E2 80 BE", "7E", SUCCESS, 0, 0, 0},
    
    // --- widening half-width katakana ---
    {"widen GA to sjis", S, S, kHankana, "B6 DE", "83 4B", SUCCESS, 0, 0, 0},
    {"widen GA to euc", S, E, kHankana, "B6 DE", "A5 AC", SUCCESS, 0, 0, 0},
    {"widen PA", S, U8, kHankana, "CA DF", "E3 83 91", SUCCESS, 0, 0, 0},
    {"widen BA", S, U8, kHankana, "CA DE", "E3 83 90", SUCCESS, 0, 0, 0},
    {"widen A with a voiced mark", S, U8, kHankana, "B1 DE", "E3 82 A2 E3 82 9B", SUCCESS, 0, 0, 0},
    {"widen WA with a voiced mark to sjis2004", S, S2004, kHankana, "DC DE", "84 92", SUCCESS, 0, 0, 0},
    {"widen WA with a voiced mark to utf8", S, U8, kHankana, "DC DE", "E3 83 B7", SUCCESS, 0, 0, 0},
    {"widen WA with a voiced mark to cp932", S, S932, kHankana, "DC DE", "83 8F 81 4A", SUCCESS, 0, 0, 0},
    {"widen WO with a voiced mark to euc2004", S, E2004, kHankana, "A6 DE", "A7 F5", SUCCESS, 0, 0, 0},
    {"widen WO with a voiced mark to euc", S, E, kHankana, "A6 DE", "A5 F2 A1 AB", SUCCESS, 0, 0, 0},
    {"widen WA with a voiced mark to jis2004", S, J2004, kHankana, "DC DE", "1B 24 28 51 27 72 1B 28 42",
     SUCCESS, 0, 0, 0},
    {"widen WA with a voiced mark to jis", S, J, kHankana, "DC DE", "1B 24 42 25 6F 21 2B 1B 28 42", SUCCESS, 0,
     0, 0},
    {"widen a katakana at the end", S, U8, kHankana, "41 B6", "41 E3 82 AB", SUCCESS, 0, 0, 0},
    {"widen a lone voiced mark", S, U8, kHankana, "DE", "E3 82 9B", SUCCESS, 0, 0, 0},
    {"widen: only DE and DF are marks", S, U8, kHankana, "B6 5E", "E3 82 AB 5E", SUCCESS, 0, 0, 0},
    {"widen euc GA", E, U8, kHankana, "8E B6 8E DE", "E3 82 AC", SUCCESS, 0, 0, 0},
    {"widen euc HA then a kana", E, U8, kHankana, "8E CA A4 DE", "E3 83 8F E3 81 BE", SUCCESS, 0, 0, 0},
    {"widen euc SS2 with ASCII is no katakana", E, U8, kHankana, "8E 41", "3F 41", SUCCESS, 1, 0, 0x8E},
    {"widen euc SS2 with ASCII to jis", E, J, kHankana, "8E 41", "1B 24 42 21 29 1B 28 42 41", SUCCESS, 1, 0,
     0x8E},
    {"widen jis GA", J, U8, kHankana, "1B 28 49 36 5E", "E3 82 AC", SUCCESS, 0, 0, 0},
    {"widen jis PA in an SO run", J, U8, kHankana, "0E 4A 5F 0F", "E3 83 91", SUCCESS, 0, 0, 0},
    {"widen jis to jis", J, J, kHankana, "1B 28 49 36 5E", "1B 24 42 25 2C 1B 28 42", SUCCESS, 0, 0, 0},
    {"widen utf8 GA to sjis", U8, S, kHankana, "EF BD B6 EF BE 9E", "83 4B", SUCCESS, 0, 0, 0},
    {"widen utf16 WA to cp932", U16B, S932, kHankana, "FF 9C FF 9E", "83 8F 81 4A", SUCCESS, 0, 0, 0},
    {"no widening without the option", S, U8, 0, "B6 DE", "EF BD B6 EF BE 9E", SUCCESS, 0, 0, 0},
};

// Value-parameterized fixture: one Converts test per row of kCases.
class LegacyCase : public ::testing::TestWithParam<Case> {};

// Checks each row twice: once through convert, whose writer output is compared, and once through
// tkv_convert_buffer on a fresh context, whose status and record must match the first run.
TEST_P(LegacyCase, Converts) {
    const Case &c = GetParam();
    // convert is given the hexadecimal input, both types and the options. The output is compared
    // as hex, so a mismatch prints readable bytes.
    const Result r = convert(H(c.in), c.from, c.to, c.opts);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(hex(r.out), hex(H(c.out)));
    EXPECT_EQ(r.count, c.count);
    // Without unconvertible characters both indexes must stay at -1, the value an untouched record
    // holds (EmptyInput checks the same).
    if (c.count > 0) {
        EXPECT_EQ(r.last_index, c.last_index);
        // last is the recorded code of the final unconvertible character, for example 0x213B in
        // "two unmapped: the last one", where two "?" are written.
        EXPECT_EQ(r.last, c.last_code);
    } else {
        EXPECT_EQ(r.first_index, -1);
        EXPECT_EQ(r.last_index, -1);
    }
    // The same conversion without a writer gives the same record.
    TkvInfo *ctx = create_tkv();
    // mode is given only the ltype bits of opts; every other mode bit starts from 0 here.
    ctx->mode = c.opts & LTYPE_MASK;
    // The two flags are turned into 0 or 1 for hankana_to and suppress, as convert received them
    // in opts.
    ctx->hankana_to = (c.opts & kHankana) ? 1 : 0;
    ctx->suppress = (c.opts & kSuppress) ? 1 : 0;
    const std::string in = H(c.in);
    // This second path must return the same status as the row, including EUEXPEOD for input cut
    // inside a character.
    EXPECT_EQ(tkv_convert_buffer(ctx, in.data(), in.size(), c.from, c.to, 1, nullptr, nullptr, nullptr), c.status);
    EXPECT_EQ(ctx->nochar_count, c.count);
    // Compared with the first run's last_index rather than the row's, so the -1 of a row without a
    // record is checked on this path too.
    EXPECT_EQ(ctx->last_nochar_index, r.last_index);
    // The context is released by hand because this test does not use the owning Context wrapper.
    release_tkv(ctx);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_'. The row index is appended so two rows whose names map to the same string still get
// distinct names; for example kCases[1], "sjis kanji to euc", becomes "sjis_kanji_to_euc_1".
std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    std::string s;
    for (const char *p = info.param.name; *p; ++p) s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return s + "_" + std::to_string(info.index);
}

// Registers one test per kCases entry, named by case_name.
INSTANTIATE_TEST_SUITE_P(Table, LegacyCase, ::testing::ValuesIn(kCases), case_name);

// Empty input: no call of the writer, an empty record.
TEST(LegacyLoop, EmptyInput) {
    // Three converters from the three source families; run wraps each one in a fresh context.
    for (const tkvtest::Converter &conv : {tkvtest::Converter([](TkvInfo *c) { return _sjisto_euc(c); }),
                                           tkvtest::Converter([](TkvInfo *c) { return _eucto_jis(c); }),
                                           tkvtest::Converter([](TkvInfo *c) { return _jisto_utf8(c, 0); })}) {
        // With no cuts, load_chain's only cut is the input size 0, so its loop still adds one
        // block with start 0 and end 0: each converter is fed a chain holding a single empty
        // block.
        const tkvtest::Result r = tkvtest::run(conv, "");
        EXPECT_EQ(r.rc, SUCCESS);
        // No pieces means the capturing writer was never called.
        EXPECT_TRUE(r.pieces.empty());
        EXPECT_EQ(r.nochar_count, 0);
        EXPECT_EQ(r.first_index, -1);
        EXPECT_EQ(r.last_index, -1);
    }
}

// A lead byte whose next byte is ASCII and makes no mapped character with
// it: the substitute stands for the lead byte alone and the ASCII byte is
// read again, in every Shift_JIS and EUC-JP variant (the WHATWG decoders,
// iconv and Python's codecs keep that byte too).  A non-ASCII second byte
// is taken into the code as before.
TEST(LegacyLeadByte, AsciiByteAfterALeadByteIsReadAgain) {
    // The family lists are declared before cases, whose members hold references to them, so the
    // references stay valid for the whole loop.
    const std::vector<int> sjis = {S, S932, S2004};
    const std::vector<int> euc = {E, E20932, E51932, EMS, E2004};
    // Each entry is run for every type in its list, and out is UTF-8 because every run targets U8.
    const struct {
        const char *what;
        const std::vector<int> &types;
        const char *in, *out; // out in UTF-8
        int count;
        long index;
        uint64_t code;
    } cases[] = {
        {"lead byte 80 before A", sjis, "61 62 63 80 41 42", "61 62 63 3F 41 42", 1, 3, 0x80},
        {"lead byte before LF", sjis, "82 A0 88 0A 41 42", "E3 81 82 3F 0A 41 42", 1, 2, 0x88},
        {"lead byte before a quote", sjis, "81 22 3B", "3F 22 3B", 1, 0, 0x81},
        {"lead byte before NUL", sjis, "E0 00", "3F 00", 1, 0, 0xE0},
        {"ASCII second byte that maps is taken", sjis, "81 40 83 41", "E3 80 80 E3 82 A2", 0, 0, 0},
        {"non-ASCII second byte is taken", sjis, "41 FF FF 42", "41 3F 42", 1, 1, 0xFFFF},
        {"FF before A", euc, "A4 A2 FF 41 42 43", "E3 81 82 3F 41 42 43", 1, 2, 0xFF},
        {"lead byte before LF", euc, "B0 0A B0 A1", "3F 0A E4 BA 9C", 1, 0, 0xB0},
        {"SS2 before A", euc, "8E 41", "3F 41", 1, 0, 0x8E},
        {"SS3 before A", euc, "8F 41 42", "3F 41 42", 1, 0, 0x8F},
        {"SS3 and a second byte before A", euc, "8F A1 41", "3F 41", 1, 0, 0x8FA1},
        {"non-ASCII second byte is taken", euc, "41 FF FF 42", "41 3F 42", 1, 1, 0xFFFF},
    };
    // Each row is tried once per variant of its family; SCOPED_TRACE reports the row and the
    // numeric type of a failure.
    for (const auto &c : cases) {
        for (int type : c.types) {
            SCOPED_TRACE(std::string(c.what) + ", type " + std::to_string(type));
            // With "lead byte before LF" in Shift_JIS, for example (82 A0 88 0A 41 42), 82 A0
            // converts, 88 is recorded alone at index 2 with code 0x88, and the 0A is read again
            // as a line ending.
            const Result r = convert(H(c.in), type, U8);
            EXPECT_EQ(r.status, SUCCESS);
            EXPECT_EQ(hex(r.out), hex(H(c.out)));
            EXPECT_EQ(r.count, c.count);
            // Index and code are checked only for rows with a record; this test does not check the
            // -1 indexes.
            if (c.count) {
                EXPECT_EQ(r.last_index, c.index);
                EXPECT_EQ(r.last, c.code);
            }
        }
    }
}

// The first and the last of several unconvertible characters.
TEST(LegacyRecord, FirstAndLast) {
    // In 41 FF FF 42 81 0A, the non-ASCII second byte joins FF FF into one code at index 1, while
    // 81 stands alone before the LF at index 4. The first and last records therefore differ, two
    // "?" are written, and the LF is kept.
    const Result s = convert(H("41 FF FF 42 81 0A"), S, E, 0);
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.first_index, 1);
    EXPECT_EQ(s.first, 0xFFFFu);
    EXPECT_EQ(s.last_index, 4);
    EXPECT_EQ(s.last, 0x81u);
    EXPECT_EQ(hex(s.out), hex(H("41 3F 42 3F 0A")));
}

// Output longer than the threshold reaches the writer in pieces of more
// than T and at most 8192 bytes.
TEST(LegacyLoop, LongOutputInPieces) {
    // A target's flush threshold goes with each pair, along with a unit that encodes whole
    // characters.
    struct Pair {
        int from, to;
        std::string unit;
        size_t threshold;
    };
    // Each unit is repeated until the input reaches 50000 bytes. For example, the three-byte unit
    // grows to 16667 copies (50001 bytes), so the input never ends inside a character.
    const Pair pairs[] = {
        {S, E, H("88 9F"), 8188},
        {S, J, H("88 9F 41"), 8159},
        {E, S, H("B0 A1"), 8189},
        {J, U32B, H("1B 24 42 30 21 1B 28 42"), 8187},
    };
    for (const Pair &p : pairs) {
        std::string in;
        while (in.size() < 50000) in += p.unit;
        const Result r = convert(in, p.from, p.to, 0);
        EXPECT_EQ(r.status, SUCCESS);
        // More than two writer calls show the output was split. longest above the threshold and at
        // most 8192 shows at least one piece went past the threshold without going past 8192.
        EXPECT_GT(r.calls, 2);
        EXPECT_LE(r.longest, 8192u);
        EXPECT_GT(r.longest, p.threshold);
    }
}

} // namespace

namespace {

// The retry after widening, seen with a target table cut short so that it
// lacks the joined character U+30F7 (WA with the voiced mark) but holds the
// katakana WA (U+30EF) and the mark (U+309B).
TEST(LegacyWidening, RetryWhenTheTargetLacksTheJoinedCharacter) {
    // A, then a half-width katakana and a sound mark that widening joins into one character.
    const std::string in = H("41 DC DE");
    // The setup combines the plain Shift_JIS source table with the 2004 output table cut short,
    // turns widening on, and takes suppress as its parameter, captured by value.
    const auto sjis = [](bool suppress) {
        return [=](TkvInfo *c) {
            c->sjis2uni_table = _sjis2unibe_table;
            c->sjis2uni_size = _sjis2unibe_table_size;
            c->uni2sjis_table = _unibe2sjis2004_table; // holds U+30F7 ...
            c->uni2sjis_size = 0x30F0;                  // ... but not this far
            c->hankana_to = 1;
            c->suppress = suppress;
        };
    };
    // Shift_JIS: recorded at the katakana, the katakana alone, then the mark.
    tkvtest::Result r = tkvtest::run([](TkvInfo *c) { return _sjisto_sjis(c); }, in, {}, sjis(false));
    // The joined character has no code, so the katakana and the mark are written as two codes. The
    // record holds the joined code at index 1, the position of DC.
    EXPECT_EQ(hex(r.out), hex(H("41 83 8F 81 4A")));
    EXPECT_EQ(r.nochar_count, 1);
    EXPECT_EQ(r.first_code, 0x30F7u);
    EXPECT_EQ(r.first_index, 1);
    // With suppress on, the output is unchanged because the retry writes real characters, and the
    // count stays 1.
    r = tkvtest::run([](TkvInfo *c) { return _sjisto_sjis(c); }, in, {}, sjis(true));
    EXPECT_EQ(hex(r.out), hex(H("41 83 8F 81 4A")));
    EXPECT_EQ(r.nochar_count, 1);

    // The same cut size is applied to the ISO-2022-JP 2004 table, whose bits table is installed
    // whole; the surrogate-table fields stay as create_tkv left them.
    const auto jis = [](bool suppress) {
        return [=](TkvInfo *c) {
            c->sjis2uni_table = _sjis2unibe_table;
            c->sjis2uni_size = _sjis2unibe_table_size;
            c->uni2jis_table = _unibe2jis2022jp2004_table;
            c->uni2jis_size = 0x30F0;
            c->uni2jis_bits = _unibe2jis2022jp2004_table_bits;
            c->uni2jis_bits_size = _unibe2jis2022jp2004_table_bits_size;
            c->hankana_to = 1;
            c->suppress = suppress;
        };
    };
    // ISO-2022-JP: the same, recorded under `suppress` too.
    r = tkvtest::run([](TkvInfo *c) { return _sjisto_jis(c); }, in, {}, jis(false));
    // One escape into a two-byte set precedes both retried characters, and one escape back follows
    // them.
    EXPECT_EQ(hex(r.out), hex(H("41 1B 24 28 51 25 6F 21 2B 1B 28 42")));
    EXPECT_EQ(r.nochar_count, 1);
    EXPECT_EQ(r.first_code, 0x30F7u);
    // Unlike the Shift_JIS runs, the recorded code is checked under suppress as well.
    r = tkvtest::run([](TkvInfo *c) { return _sjisto_jis(c); }, in, {}, jis(true));
    EXPECT_EQ(hex(r.out), hex(H("41 1B 24 28 51 25 6F 21 2B 1B 28 42")));
    EXPECT_EQ(r.nochar_count, 1);
    EXPECT_EQ(r.first_code, 0x30F7u);

    // EUC-JP makes no retry: one substitute for both, recorded.
    r = tkvtest::run([](TkvInfo *c) { return _sjisto_euc(c); }, in, {}, [](TkvInfo *c) {
        c->sjis2uni_table = _sjis2unibe_table;
        c->sjis2uni_size = _sjis2unibe_table_size;
        c->uni2euc_table = nullptr;
        c->uni2euc_size = 0;
        c->uni2euc_table32 = _unibe2euc2004_table;
        c->uni2euc32_size = 0x30F0;
        c->hankana_to = 1;
    });
    EXPECT_EQ(hex(r.out), hex(H("41 3F")));
    EXPECT_EQ(r.nochar_count, 1);
    EXPECT_EQ(r.first_code, 0x30F7u);
    // The record points at the katakana, index 1, as in the Shift_JIS run.
    EXPECT_EQ(r.first_index, 1);
}

} // namespace
