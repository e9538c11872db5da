// The mapping tables: shape of every table, the contested codes in both
// directions, edge cases of the lookups, the property table and the
// half-width katakana widening tables.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tables_util.h"
#include "tkv.h"

using namespace tables_test;

namespace {

// Expected shape of one table: the view under test, its entry count, the code that index 0 stands
// for, and how many entries are nonzero; a nonzero of -1 skips the count check.
struct Shape {
    TableRef t;
    uint64_t size;
    uint64_t offset;
    long nonzero;  // -1: no stated count
};

// Built once on first call as a function-local static; rows made with TKV_TREF_OFS take their
// offset from the table's own _offset variable, the others get 0.
const std::vector<Shape> &catalogue() {
    static const std::vector<Shape> k = {
        {TKV_TREF(_jis2unibe2022jp_table), 29744, 0, 7005},
        {TKV_TREF(_jis2unibe50221_table01), 32384, 0, 8020},
        {TKV_TREF_OFS(_jis2unibe50221_table02), 23648, 0x2220, 7098},
        {TKV_TREF(_jis2unibe2022jp2004_table01), 32384, 0, 8923},
        {TKV_TREF_OFS(_jis2unibe2022jp2004_table02), 23904, 0x2120, 2436},
        {TKV_TREF(_jis2unibe2022jp3_table01), 32384, 0, 8913},
        {TKV_TREF_OFS(_jis2unibe2022jp3_table02), 23904, 0x2120, 2436},
        {TKV_TREF(_sjis2unibe_table), 60080, 0, 7069},
        {TKV_TREF(_sjis2unibe932_table), 64588, 0, 9614},
        {TKV_TREF(_sjis2unibe2004_table), 64768, 0, 11423},
        {TKV_TREF(_euc2unibecommon_table00), 62631, 0, 7069},
        {TKV_TREF(_euc2unibe20932_table00), 62631, 0, 7069},
        {TKV_TREF_OFS(_euc2unibe20932_table8f), 19268, 0xA2A0, 6067},
        {TKV_TREF(_euc2unibe51932_table00), 64767, 0, 7516},
        {TKV_TREF(_euc2unibems_table00), 62631, 0, 7173},
        {TKV_TREF_OFS(_euc2unibems_table8f), 21087, 0xA2A0, 6159},
        {TKV_TREF(_euc2unibe2004_table00), 65280, 0, 9019},
        {TKV_TREF_OFS(_euc2unibe2004_table8f), 23895, 0xA1A0, 2436},
        {TKV_TREF(_unibe2jis2022jp_table), 65510, 0, -1},
        {TKV_TREF(_unibe2jis2022jp_table_bits), 65510, 0, -1},
        {TKV_TREF(_unibe2jis50221_table), 65510, 0, -1},
        {TKV_TREF(_unibe2jis50221_table_bits), 65520, 0, -1},
        {TKV_TREF(_unibe2jis2022jp2004_table), 65510, 0, -1},
        {TKV_TREF(_unibe2jis2022jp2004_table_bits), 65510, 0, -1},
        {TKV_TREF(_unibe2jis2022jp2004_table_srg), 42675, 0, 303},
        {TKV_TREF(_unibe2jis2022jp2004_table_srg_bits), 42675, 0, -1},
        {TKV_TREF(_unibe2jis2022jp3_table), 65510, 0, -1},
        {TKV_TREF(_unibe2jis2022jp3_table_bits), 65510, 0, -1},
        {TKV_TREF(_unibe2jis2022jp3_table_srg), 42675, 0, 302},
        {TKV_TREF(_unibe2jis2022jp3_table_srg_bits), 42675, 0, -1},
        {TKV_TREF(_unibe2sjis_table), 65520, 0, -1},
        {TKV_TREF(_unibe2sjis932_table), 65510, 0, -1},
        {TKV_TREF(_unibe2sjis2004_table), 65510, 0, -1},
        {TKV_TREF(_unibe2sjis2004_table_srg), 42675, 0, 303},
        {TKV_TREF(_unibe2euccommon_table), 65510, 0, -1},
        {TKV_TREF(_unibe2euc20932_table), 65510, 0, -1},
        {TKV_TREF(_unibe2euc51932_table), 65510, 0, -1},
        {TKV_TREF(_unibe2eucms_table), 65510, 0, -1},
        {TKV_TREF(_unibe2euc2004_table), 65440, 0, -1},
        {TKV_TREF(_unibe2euc2004_table_srg), 42675, 0, 303},
        {TKV_TREF(_unibe_def_table), 65536, 0, -1},
    };
    return k;
}

// Walks raw indices 0..size-1 rather than codes, so the table's offset plays no part; each
// comparison adds 0 or 1.
long count_nonzero(const TableRef &t) {
    long n = 0;
    for (uint64_t i = 0; i < t.size; ++i) n += t.raw(i) != 0;
    return n;
}

TEST(TablesCatalogue, SizesOffsetsCountsAndEntryZero) {
    for (const Shape &s : catalogue()) {
        // The EXPECTs below do not name the table, so the trace attaches the table name to any
        // failure in this iteration.
        SCOPED_TRACE(s.t.name);
        EXPECT_EQ(s.t.size, s.size);
        EXPECT_EQ(s.t.offset, s.offset);
        // Rows with -1 state no count and only get the size, offset and entry-zero checks.
        if (s.nonzero >= 0) {
            EXPECT_EQ(count_nonzero(s.t), s.nonzero);
        }
        // NUL, U+0000 and U+20000 have no mapping; the _bits tables name
        // ASCII there.
        EXPECT_EQ(s.t.raw(0), 0u);
    }
    // The catalogue builds the _srg_bits views with TKV_TREF, which always sets offset 0, so their
    // own offset variables are checked here directly.
    EXPECT_EQ(_unibe2jis2022jp2004_table_srg_bits_offset, 0x2E20u);
    EXPECT_EQ(_unibe2jis2022jp3_table_srg_bits_offset, 0x2E20u);
    // 63 entries cover U+FF61..U+FF9F; the voiced table starts at U+FF66, so its 55 entries end at
    // U+FF9C, and the semi-voiced one starts at U+FF8A, so its 5 entries end at U+FF8E.
    EXPECT_EQ(_han_to_zen_size, 63u);
    EXPECT_EQ(_han_to_zen_d_size, 55u);
    EXPECT_EQ(_han_to_zen_h_size, 5u);
}

TEST(TablesCatalogue, IsoBitsNameASetOfTheValuesWidth) {
    // The writer puts out one byte for a value below 0x100 and two
    // otherwise; sets 0, 1 and 2 are one-byte sets, 3 to 9 two-byte sets,
    // and 5 does not occur.
    struct Pair { TableRef v, b; };
    // Each value table is paired with the bits table that shares its indices, so index i of both
    // describes the same code point.
    const Pair pairs[] = {
        {TKV_TREF(_unibe2jis2022jp_table), TKV_TREF(_unibe2jis2022jp_table_bits)},
        {TKV_TREF(_unibe2jis50221_table), TKV_TREF(_unibe2jis50221_table_bits)},
        {TKV_TREF(_unibe2jis2022jp2004_table), TKV_TREF(_unibe2jis2022jp2004_table_bits)},
        {TKV_TREF(_unibe2jis2022jp2004_table_srg), TKV_TREF(_unibe2jis2022jp2004_table_srg_bits)},
        {TKV_TREF(_unibe2jis2022jp3_table), TKV_TREF(_unibe2jis2022jp3_table_bits)},
        {TKV_TREF(_unibe2jis2022jp3_table_srg), TKV_TREF(_unibe2jis2022jp3_table_srg_bits)},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.v.name);
        // Every failure is counted, but only the first five are reported, so a broken table does
        // not flood the output; the total is checked after the loop.
        int bad = 0;
        for (uint64_t i = 0; i < p.v.size; ++i) {
            uint32_t v = p.v.raw(i);
            // A zero value means no mapping, so the set byte at that index is not judged.
            if (!v) continue;
            uint32_t set = p.b.at(i);
            // For example, value 0x5C with set 0 or value 0x2171 with set 4 passes; value 0x7E
            // with set 3 fails because a set above 2 needs a value of at least 0x100.
            bool ok = set <= 9 && set != 5 && ((set <= 2) == (v < 0x100));
            if (!ok && ++bad <= 5) ADD_FAILURE() << "index " << hex(i) << " value " << hex(v) << " set " << set;
        }
        EXPECT_EQ(bad, 0);
    }
}

// ---------------------------------------------------------------------------
// Contested codes, decoding direction.
// ---------------------------------------------------------------------------

enum Pos { kJis, kSjis, kEuc };

// Turns a JIS row-cell code into the index each kind of table uses: as is, through sjis_of, or
// with the high bit of both bytes set; for example 0x2131 becomes 0x8150 (lead (0x21+1)/2+0x70,
// trail 0x31+0x1F) or 0xA1B1.
uint64_t pos(Pos p, uint32_t jis) { return p == kJis ? jis : p == kSjis ? sjis_of(jis) : jis + 0x8080; }

TEST(TablesTellingRows, Decoding) {
    // The thirteen codes line up with the thirteen values of each row below; a 0 there means the
    // table must have no entry.
    const uint32_t codes[13] = {0x2131, 0x213D, 0x2140, 0x2141, 0x2142, 0x215D, 0x216F,
                                0x2171, 0x2172, 0x224C, 0x2232, 0x2256, 0x2257};
    struct Row { TableRef t; Pos p; uint32_t v[13]; };
    const Row rows[] = {
        {TKV_TREF(_jis2unibe2022jp_table), kJis, {0xFFE3, 0x2015, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5, 0xA2, 0xA3, 0xAC, 0, 0, 0}},
        {TKV_TREF(_jis2unibe50221_table01), kJis, {0xFFE3, 0x2015, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5, 0xA2, 0xA3, 0xAC, 0, 0, 0}},
        {TKV_TREF(_jis2unibe2022jp2004_table01), kJis, {0xFFE3, 0x2015, 0xFF3C, 0xFF5E, 0x2225, 0xFF0D, 0xFFE5, 0xFFE0, 0xFFE1, 0xFFE2, 0xFF5E, 0xFF5F, 0xFF60}},
        {TKV_TREF(_jis2unibe2022jp3_table01), kJis, {0x203E, 0x2014, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xA5, 0xFFE0, 0xFFE1, 0xAC, 0xFF5E, 0xFF5F, 0xFF60}},
        {TKV_TREF(_sjis2unibe_table), kSjis, {0xFFE3, 0x2014, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5, 0xA2, 0xA3, 0xAC, 0, 0, 0}},
        {TKV_TREF(_sjis2unibe932_table), kSjis, {0xFFE3, 0x2015, 0xFF3C, 0xFF5E, 0x2225, 0xFF0D, 0xFFE5, 0xFFE0, 0xFFE1, 0xFFE2, 0, 0, 0}},
        {TKV_TREF(_sjis2unibe2004_table), kSjis, {0xFFE3, 0x2015, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5, 0xA2, 0xA3, 0xAC, 0xFF5E, 0xFF5F, 0xFF60}},
        {TKV_TREF(_euc2unibecommon_table00), kEuc, {0xFFE3, 0x2015, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5, 0xA2, 0xA3, 0xAC, 0, 0, 0}},
        {TKV_TREF(_euc2unibe20932_table00), kEuc, {0xFFE3, 0x2015, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5, 0xA2, 0xA3, 0xAC, 0, 0, 0}},
        {TKV_TREF(_euc2unibe51932_table00), kEuc, {0xFFE3, 0x2015, 0xFF3C, 0xFF5E, 0x2225, 0xFF0D, 0xFFE5, 0xFFE0, 0xFFE1, 0xFFE2, 0, 0, 0}},
        {TKV_TREF(_euc2unibems_table00), kEuc, {0xFFE3, 0x2015, 0xFF3C, 0xFF5E, 0x2225, 0xFF0D, 0xFFE5, 0xFFE0, 0xFFE1, 0xFFE2, 0, 0, 0}},
        {TKV_TREF(_euc2unibe2004_table00), kEuc, {0x203E, 0x2014, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xA5, 0xA2, 0xA3, 0xAC, 0xFF5E, 0xFF5F, 0xFF60}},
    };
    // at() subtracts the table's offset and returns 0 past its end, so an expected 0 also holds
    // for a code outside the table.
    for (const Row &r : rows)
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(r.t.at(pos(r.p, codes[i])), r.v[i]) << r.t.name << " at JIS " << hex(codes[i]);

    // JIS X 0212 contested codes 2237, 2243, 2271.
    struct Row0212 { TableRef t; Pos p; uint32_t v[3]; };
    // These tables have offsets, so the views must come from TKV_TREF_OFS; for example EUC
    // 0x2237+0x8080 = 0xA2B7 lands on index 0xA2B7-0xA2A0 = 0x17.
    const Row0212 rows0212[] = {
        {TKV_TREF_OFS(_jis2unibe50221_table02), kJis, {0xFF5E, 0xA6, 0}},
        {TKV_TREF_OFS(_euc2unibe20932_table8f), kEuc, {0xFF5E, 0xA6, 0x2116}},
        {TKV_TREF_OFS(_euc2unibems_table8f), kEuc, {0x301C, 0xFFE4, 0}},
    };
    const uint32_t codes0212[3] = {0x2237, 0x2243, 0x2271};
    for (const Row0212 &r : rows0212)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.t.at(pos(r.p, codes0212[i])), r.v[i]) << r.t.name << " at JIS " << hex(codes0212[i]);
}

// ---------------------------------------------------------------------------
// Contested code points, encoding direction.  "value/set" for the
// ISO-2022-JP tables, "-" for no entry.  Chosen forms of the cells left
// open: U+203E in _unibe2jis2022jp_table is 7E in ASCII (set 0); U+00A5 and
// U+203E in the two JIS X 0213 tables are the plane-1 codes 216F and 2131
// in the table's plane-1 set.
// ---------------------------------------------------------------------------

TEST(TablesTellingRows, Encoding) {
    // The 23 code points are in ascending order, and each cells string holds one
    // whitespace-separated token per code point in the same order.
    const uint32_t cps[23] = {0x005C, 0x007E, 0x00A2, 0x00A3, 0x00A5, 0x00A6, 0x00AC, 0x2014,
                              0x2015, 0x2016, 0x203E, 0x2212, 0x2225, 0x301C, 0xFF0D, 0xFF3C,
                              0xFF5E, 0xFFE0, 0xFFE1, 0xFFE2, 0xFFE3, 0xFFE4, 0xFFE5};
    // bits is null for tables that carry no ISO-2022 set, and then only the value is compared.
    struct Row { TableRef t; const uint8_t *bits; const char *cells; };
    const Row rows[] = {
        {TKV_TREF(_unibe2jis2022jp_table), _unibe2jis2022jp_table_bits,
         "5C/0 7E/0 2171/4 2172/4 - - 224C/4 - 213D/4 2142/4 7E/0 215D/4 - 2141/4 - 2140/4 - - - - 2131/4 - 216F/4"},
        {TKV_TREF(_unibe2jis50221_table), _unibe2jis50221_table_bits,
         "5C/0 7E/0 2171/4 2172/4 5C/2 2243/6 224C/4 - 213D/4 2142/4 7E/2 215D/4 2142/4 2141/4 215D/4 2140/4 2237/6 2171/4 2172/4 224C/4 2131/4 - 216F/4"},
        {TKV_TREF(_unibe2jis2022jp2004_table), _unibe2jis2022jp2004_table_bits,
         "5C/0 7E/0 2171/8 2172/8 216F/8 2925/8 224C/8 213D/8 213D/8 2142/8 2131/8 215D/8 2254/8 2141/8 2231/8 2140/8 2232/8 2171/8 2172/8 224C/8 2131/8 - 216F/8"},
        {TKV_TREF(_unibe2jis2022jp3_table), _unibe2jis2022jp3_table_bits,
         "5C/0 7E/0 2171/7 2172/7 216F/7 2925/7 224C/7 213D/7 213D/7 2142/7 2131/7 215D/7 2254/7 2141/7 2231/7 2140/7 2232/7 2171/7 2172/7 224C/7 2131/7 - 216F/7"},
        {TKV_TREF(_unibe2sjis_table), nullptr, "5C 7E 8191 8192 5C - 81CA 815C - 8161 7E 817C - 8160 - 815F - - - - 8150 - 818F"},
        {TKV_TREF(_unibe2sjis932_table), nullptr, "5C 7E 8191 8192 5C - 81CA 815C 815C 8161 - 817C 8161 8160 817C 815F 8160 8191 8192 81CA 8150 FA55 818F"},
        {TKV_TREF(_unibe2sjis2004_table), nullptr, "815F 81B0 8191 8192 5C 8544 81CA 815C - 8161 7E 817C 81D2 8160 81AF 815F 81B0 - - - 8150 - 818F"},
        {TKV_TREF(_unibe2euccommon_table), nullptr, "5C 7E - - - - - - A1BD - - - - A1C1 A1DD A1C0 - A1F1 A1F2 A2CC A1B1 - A1EF"},
        {TKV_TREF(_unibe2euc20932_table), nullptr, "5C 7E A1F1 A1F2 5C 8FA2C3 A2CC - A1BD A1C2 - A1DD - A1C1 A1DD A1C0 - A1F1 A1F2 A2CC A1B1 8FA2C3 A1EF"},
        {TKV_TREF(_unibe2euc51932_table), nullptr, "5C 7E A1F1 A1F2 5C - A2CC - A1BD A1C2 - A1DD A1C2 A1C1 A1DD A1C0 A1C1 A1F1 A1F2 A2CC A1B1 FCFC A1EF"},
        {TKV_TREF(_unibe2eucms_table), nullptr, "5C 7E A1F1 A1F2 5C - A2CC - A1BD A1C2 - A1DD A1C2 A1C1 A1DD A1C0 A1C1 A1F1 A1F2 A2CC A1B1 8FA2C3 A1EF"},
        {TKV_TREF(_unibe2euc2004_table), nullptr, "5C 7E A1F1 A1F2 A1EF A9A5 A2CC A1BD - A1C2 A1B1 A1DD A2D4 A1C1 A2B1 A1C0 A2B2 - - - - - -"},
    };
    for (const Row &r : rows) {
        // The stream splits the cells string on whitespace, so each >> below takes the next token.
        std::istringstream in(r.cells);
        for (uint32_t u : cps) {
            std::string cell;
            in >> cell;
            // A "-" token leaves both numbers at 0, so the table must hold no entry there.
            uint32_t want = 0, set = 0;
            if (cell != "-") {
                // "2171/4" gives value 0x2171 and set 4; "8FA2C3" has no slash, so only the value
                // is read and set stays 0.
                auto slash = cell.find('/');
                want = static_cast<uint32_t>(std::stoul(cell.substr(0, slash), nullptr, 16));
                // The set after the slash is read in decimal and the value before it in
                // hexadecimal.
                if (slash != std::string::npos) set = static_cast<uint32_t>(std::stoul(cell.substr(slash + 1)));
            }
            // Code points past a table's size read as 0 through the bounds test; U+FFE0 in the
            // EUC-JIS-2004 table, whose size is 0xFFA0, matches its "-" that way.
            EXPECT_EQ(r.t.at(u), want) << r.t.name << " U+" << hex(u);
            if (r.bits && want) {
                // The bits array is indexed directly without a bounds test; the largest code point
                // here, U+FFE5 = 65509, is below the 65510 and 65520 sizes of these bits tables.
                EXPECT_EQ(r.bits[u], set) << r.t.name << " set of U+" << hex(u);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Edge cases of the lookups.
// ---------------------------------------------------------------------------

TEST(TablesEdgeCases, WaveDashAndFullwidthTildeInShiftJis) {
    // The same Shift_JIS code 8160 decodes to different code points, and only the CP932 table maps
    // U+FF5E back to it.
    EXPECT_EQ(TKV_TREF(_sjis2unibe_table).at(0x8160), 0x301Cu);
    EXPECT_EQ(TKV_TREF(_sjis2unibe932_table).at(0x8160), 0xFF5Eu);
    EXPECT_EQ(TKV_TREF(_unibe2sjis_table).at(0xFF5E), 0u);
    EXPECT_EQ(TKV_TREF(_unibe2sjis932_table).at(0xFF5E), 0x8160u);
}

TEST(TablesEdgeCases, CentSignOnlyDecodesInEucJp) {
    // The decoding is one-way: U+00A2 has no EUC encoding, while U+FFE0 encodes to the code that
    // decodes to U+00A2.
    EXPECT_EQ(TKV_TREF(_euc2unibecommon_table00).at(0xA1F1), 0xA2u);
    EXPECT_EQ(TKV_TREF(_unibe2euccommon_table).at(0x00A2), 0u);
    EXPECT_EQ(TKV_TREF(_unibe2euccommon_table).at(0xFFE0), 0xA1F1u);
}

TEST(TablesEdgeCases, Cp932DecodeOnlyAndNecSelectedCodes) {
    auto dec = TKV_TREF(_sjis2unibe932_table);
    auto enc = TKV_TREF(_unibe2sjis932_table);
    // Decoding and encoding are not inverses here: 8540 decodes to U+2460, but U+2460 encodes to
    // 8740.
    EXPECT_EQ(dec.at(0x8540), 0x2460u);
    EXPECT_EQ(enc.at(0x2460), 0x8740u);
    // 855E decodes, yet its code point has no encoding at all in the CP932 table.
    EXPECT_EQ(dec.at(0x855E), 0x2474u);
    EXPECT_EQ(enc.at(0x2474), 0u);
    EXPECT_EQ(enc.at(0x2160), 0x8754u);
    EXPECT_EQ(enc.at(0x2170), 0xFA40u);
    EXPECT_EQ(dec.at(0xED40), 0u);
    EXPECT_EQ(dec.at(0xEEFC), 0u);
    EXPECT_EQ(dec.at(0xFA5C), 0x7E8Au);
    EXPECT_EQ(dec.at(0xFA4A), 0u);  // IBM Roman numeral, NEC row 13 holds it
    // Single bytes only CP932 has; they never encode.
    EXPECT_EQ(dec.at(0x80), 0x80u);
    EXPECT_EQ(dec.at(0xA0), 0xF8F0u);
    EXPECT_EQ(dec.at(0xFF), 0xF8F3u);
    EXPECT_EQ(enc.at(0x80), 0u);
    EXPECT_EQ(enc.at(0xF8F0), 0u);
    // User-defined area, in order.
    EXPECT_EQ(dec.at(0xF040), 0xE000u);
    EXPECT_EQ(dec.at(0xF080), 0xE03Fu);
    EXPECT_EQ(dec.at(0xF9FC), 0xE757u);
    EXPECT_EQ(enc.at(0xE757), 0xF9FCu);
}

TEST(TablesEdgeCases, Cp50221PrivateUseRows) {
    // Rows 0x75..0x7E are ten rows of 94 cells, 940 = 0x3AC codes: 0x7521 is E000, 0x7921 is four
    // rows on at E000+4*94 = E178, and 0x7E7E ends at E3AB.
    EXPECT_EQ(TKV_TREF(_jis2unibe50221_table01).at(0x7921), 0xE178u);
    EXPECT_EQ(TKV_TREF(_jis2unibe50221_table01).at(0x7521), 0xE000u);
    EXPECT_EQ(TKV_TREF(_jis2unibe50221_table01).at(0x7E7E), 0xE3ABu);
    // The second table continues the private-use run where the first stopped: E3AC + 0x3AC - 1 =
    // E757.
    EXPECT_EQ(TKV_TREF_OFS(_jis2unibe50221_table02).at(0x7521), 0xE3ACu);
    EXPECT_EQ(TKV_TREF_OFS(_jis2unibe50221_table02).at(0x7E7E), 0xE757u);
    EXPECT_EQ(TKV_TREF_OFS(_jis2unibe50221_table02).at(0x734E), 0u);
    EXPECT_EQ(TKV_TREF_OFS(_jis2unibe50221_table02).at(0x7463), 0x974Du);
    // NEC row 13 without the duplicates of row 2.
    EXPECT_EQ(TKV_TREF(_jis2unibe50221_table01).at(0x2D21), 0x2460u);
    EXPECT_EQ(TKV_TREF(_jis2unibe50221_table01).at(0x2D70), 0u);
    EXPECT_EQ(TKV_TREF(_jis2unibe50221_table01).at(0x2D73), 0x222Eu);
}

TEST(TablesEdgeCases, KanaWithCombiningMarkIsHeldAsAPair) {
    // JIS X 0213 1-4-87 is か with U+309A, a sequence of two code points:
    // mark << 16 | base, above U+10FFFF.
    EXPECT_EQ(TKV_TREF(_jis2unibe2022jp2004_table01).at(0x2477), 0x309A304Bu);
    // The same pair appears in every JIS X 0213 table; the EUC code is 0x2477+0x8080 = 0xA4F7.
    EXPECT_EQ(TKV_TREF(_jis2unibe2022jp3_table01).at(0x2477), 0x309A304Bu);
    EXPECT_EQ(TKV_TREF(_sjis2unibe2004_table).at(sjis_of(0x2477)), 0x309A304Bu);
    EXPECT_EQ(TKV_TREF(_euc2unibe2004_table00).at(0xA4F7), 0x309A304Bu);
    // Tables without JIS X 0213 have nothing there.
    EXPECT_EQ(TKV_TREF(_jis2unibe2022jp_table).at(0x2477), 0u);
    EXPECT_EQ(TKV_TREF(_euc2unibems_table00).at(0xA4F7), 0u);
    // The neighbour is an ordinary character.
    EXPECT_EQ(TKV_TREF(_jis2unibe2022jp2004_table01).at(0x2476), 0x3096u);
}

TEST(TablesEdgeCases, CodesOutsideTheTablesHaveNoMapping) {
    // Below the offset: the unsigned index wraps beyond the size.
    EXPECT_EQ(TKV_TREF_OFS(_euc2unibe20932_table8f).at(0xA1A1), 0u);
    EXPECT_EQ(TKV_TREF_OFS(_euc2unibems_table8f).at(0xA1A1), 0u);
    EXPECT_EQ(TKV_TREF_OFS(_jis2unibe50221_table02).at(0x2121), 0u);
    // Index 0xA2AF-0xA2A0 = 0xF is the first nonzero entry of this table.
    EXPECT_EQ(TKV_TREF_OFS(_euc2unibe20932_table8f).at(0xA2AF), 0x02D8u);  // first code of JIS X 0212
    // Supplementary code points outside U+20000..U+2A6B2.
    for (uint64_t cp : {0x1F600ull, 0x2B000ull, 0x2A6B3ull}) {
        // The subtraction is unsigned: U+1F600 wraps to a huge index, U+2B000 gives 0xB000 =
        // 45056, and U+2A6B3 gives 0xA6B3 = 42675, exactly the size.
        uint64_t i = cp - 0x20000;
        // All the supplementary tables share the 42675 size, so one size stands for all of them in
        // this check.
        EXPECT_GE(i, _unibe2sjis2004_table_srg_size);
        EXPECT_EQ(TKV_TREF(_unibe2euc2004_table_srg).at(i), 0u);
        EXPECT_EQ(TKV_TREF(_unibe2jis2022jp3_table_srg).at(i), 0u);
    }
    // U+2A6B2, the last entry, is the last code of plane 2.
    EXPECT_EQ(TKV_TREF(_unibe2euc2004_table_srg).at(0x2A6B2 - 0x20000), 0x8FFEF6u);
    // U+20B9F is plane-1 code 0x4F54, added in the 2004 edition.
    EXPECT_EQ(TKV_TREF(_unibe2euc2004_table_srg).at(0x20B9F - 0x20000), 0xCFD4u);
    EXPECT_EQ(TKV_TREF(_unibe2jis2022jp2004_table_srg).at(0x20B9F - 0x20000), 0x4F54u);
    // The JIS X 0213:2000 table has no entry for this code point, unlike the 2004 one just above.
    EXPECT_EQ(TKV_TREF(_unibe2jis2022jp3_table_srg).at(0x20B9F - 0x20000), 0u);
    // Nothing at or above U+FFA0 in the EUC-JIS-2004 table; half-width
    // katakana below it are there.
    EXPECT_EQ(_unibe2euc2004_table_size, 0xFFA0u);
    EXPECT_EQ(TKV_TREF(_unibe2euc2004_table).at(0xFF9F), 0x8EDFu);
    // 0xFFE5 is at or above the size 0xFFA0, so the bounds test in at() yields 0.
    EXPECT_EQ(TKV_TREF(_unibe2euc2004_table).at(0xFFE5), 0u);
    // The two-byte tables end where their last code is.
    EXPECT_EQ(TKV_TREF(_sjis2unibe_table).at(0xEAA4), 0x7199u);
    // The CP932 decoding table has 64588 = 0xFC4C entries, so FC4B is its last index and FC4C
    // falls outside.
    EXPECT_EQ(TKV_TREF(_sjis2unibe932_table).at(0xFC4B), 0x9ED1u);
    EXPECT_EQ(TKV_TREF(_sjis2unibe932_table).at(0xFC4C), 0u);
}

TEST(TablesEdgeCases, SupplementaryEncodings) {
    // A supplementary character of plane 1 is in all three supplementary
    // tables.
    uint32_t jis = 0, cp1 = 0;
    // Finds the first plane-1 code whose value lies in the supplementary range; the loop stops
    // once jis is set.
    for (uint32_t c = 0x2121; c < 0x7F7F && !jis; ++c) {
        uint32_t u = TKV_TREF(_jis2unibe2022jp2004_table01).at(c);
        // The upper bound leaves out kana pairs such as 0x309A304B, which are above U+10FFFF.
        if (u >= 0x20000 && u <= 0x10FFFF) { jis = c; cp1 = u - 0x20000; }
    }
    // Without a found code, the lookups below would test index 0 and prove nothing, so the test
    // stops here.
    ASSERT_NE(jis, 0u);
    EXPECT_EQ(TKV_TREF(_unibe2jis2022jp2004_table_srg).at(cp1), jis);
    EXPECT_EQ(_unibe2jis2022jp2004_table_srg_bits[cp1], 8);
    EXPECT_EQ(TKV_TREF(_unibe2sjis2004_table_srg).at(cp1), sjis_of(jis));
    // A plane-1 EUC value is two bytes, the JIS code plus 0x8080.
    EXPECT_EQ(TKV_TREF(_unibe2euc2004_table_srg).at(cp1), jis + 0x8080);
    // A plane-2 character: set 9, three-byte EUC value.
    uint32_t p2 = 0, cp = 0;
    // The plane-2 view subtracts its 0x2120 offset; codes below it wrap and read as 0.
    for (uint32_t c = 0x2121; c < 0x7F7F && !p2; ++c) {
        uint32_t u = TKV_TREF_OFS(_jis2unibe2022jp2004_table02).at(c);
        if (u >= 0x20000) { p2 = c; cp = u; }
    }
    ASSERT_NE(p2, 0u);
    // The supplementary table holds the bare plane-2 row-cell code; set 9 in the bits table is
    // what tells it apart from plane 1.
    EXPECT_EQ(TKV_TREF(_unibe2jis2022jp3_table_srg).at(cp - 0x20000), p2);
    EXPECT_EQ(_unibe2jis2022jp3_table_srg_bits[cp - 0x20000], 9);
    // The plane-2 EUC value is three bytes, 0x8F followed by the JIS code plus 0x8080; a
    // hypothetical code 0x2121 would give 0x8FA1A1.
    EXPECT_EQ(TKV_TREF(_unibe2euc2004_table_srg).at(cp - 0x20000), 0x8F0000u + p2 + 0x8080);
    EXPECT_EQ(TKV_TREF(_unibe2sjis2004_table_srg).at(cp - 0x20000), sjis_of_plane2(p2));
}

// ---------------------------------------------------------------------------
// Property table.
// ---------------------------------------------------------------------------

TEST(TablesProperties, HandledRangesAndBit200) {
    const std::pair<uint32_t, uint32_t> handled[] = {{0x0001, 0x04FF}, {0x1E30, 0x2FDF}, {0x2FF0, 0x9FFF}, {0xE000, 0xE757},
                                                     {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}};
    // want is indexed by code point: low bits 3 inside the handled ranges, 0 elsewhere, with 0x200
    // added from the data file below.
    std::vector<uint16_t> want(65536, 0);
    for (auto &r : handled)
        for (uint32_t u = r.first; u <= r.second; ++u) want[u] = 3;
    auto ranges = read_ranges("unicode-bit200.txt");
    EXPECT_EQ(ranges.size(), 362u);
    size_t n = 0;
    // n counts code points range by range; it can only equal the distinct count taken from the
    // table at the end if the ranges do not overlap.
    for (auto &r : ranges)
        for (uint32_t u = r.first; u <= r.second; ++u, ++n) want[u] |= 0x200;
    EXPECT_EQ(n, 14223u);
    size_t with200 = 0, bad = 0;
    for (uint32_t u = 0; u < 65536; ++u) {
        uint16_t got = _unibe_def_table[u];
        with200 += (got & 0x200) != 0;
        // Only bits 0x203 are compared against want; the combining and other bits are checked on
        // the following lines.
        if ((got & 0x203) != want[u] && ++bad <= 5) ADD_FAILURE() << "U+" << hex(u) << " has " << hex(got);
        // 0x400 goes with every combining-mark bit and with nothing else.
        EXPECT_EQ((got & 0x400) != 0, (got & 0xF0) != 0) << "U+" << hex(u);
        // No flag in 0x3FC may appear on a code point that lacks both low bits, that is, outside
        // the handled ranges.
        if (got & 0x3FC) {
            EXPECT_TRUE(got & 3) << "U+" << hex(u);
        }
    }
    EXPECT_EQ(with200, 14223u);
    EXPECT_EQ(bad, 0u);
    // Examples: the judging test (flags & 0x203) against 3 and 0x203.
    EXPECT_EQ(_unibe_def_table[0x3042] & 0x203, 3);      // あ, in JIS X 0208
    EXPECT_EQ(_unibe_def_table[0x00B5] & 0x203, 0x203);  // µ, mapped nowhere
    // Outside the handled ranges the whole entry is zero, not just the low bits.
    EXPECT_EQ(_unibe_def_table[0x0500], 0);
    EXPECT_EQ(_unibe_def_table[0xFFF0], 0);
}

TEST(TablesProperties, CombiningMarkBits) {
    // Expected value of flags & 0x4F0 per code point: 0x400 with 0x10, 0x20, 0x40 or 0x80; absent
    // code points expect 0.
    std::map<uint32_t, uint16_t> want;
    for (uint32_t u : {0x3031u, 0x3033u, 0x3046u, 0x309Du, 0x30A6u, 0x30FDu, 0x3064u, 0x3066u, 0x3068u,
                       0x30C4u, 0x30C6u, 0x30C8u})
        want[u] = 0x410;
    // Every other code point in the range carries the bit, because the step is 2.
    for (uint32_t u = 0x304B; u <= 0x3061; u += 2) want[u] = 0x410;
    for (uint32_t u = 0x30AB; u <= 0x30C1; u += 2) want[u] = 0x410;
    for (uint32_t u = 0x30EF; u <= 0x30F2; ++u) want[u] = 0x410;
    // 0x430 is 0x400 with both 0x10 and 0x20, for kana that take either mark.
    for (uint32_t u : {0x306Fu, 0x3072u, 0x3075u, 0x3078u, 0x307Bu, 0x30CFu, 0x30D2u, 0x30D5u, 0x30D8u, 0x30DBu})
        want[u] = 0x430;
    want[0x0415] = want[0x0435] = 0x440;
    want[0x0418] = want[0x0438] = 0x480;
    for (uint32_t u = 0; u < 65536; ++u) {
        auto it = want.find(u);
        EXPECT_EQ(_unibe_def_table[u] & 0x4F0, it == want.end() ? 0 : it->second) << "U+" << hex(u);
    }
    // Every kana that Unicode composes with U+3099 or U+309A has its bit.
    std::ifstream in(std::string(TKV_SOURCE_DIR) + "/data/kana-compositions.txt");
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned composed, base, mark;
        ASSERT_EQ(std::sscanf(line.c_str(), "%X %X+%X", &composed, &base, &mark), 3) << line;
        // Bit 0x10 goes with U+3099 and 0x20 with any other mark.
        EXPECT_TRUE(_unibe_def_table[base] & (mark == 0x3099 ? 0x10 : 0x20)) << line;
        ++n;
    }
    EXPECT_EQ(n, 58);
}

TEST(TablesProperties, HalfwidthSoundMarkBitsMatchTheWideningTables) {
    for (uint32_t u = 0xFF61; u <= 0xFF9F; ++u) {
        // The lower-bound test keeps the unsigned subtraction from wrapping for U+FF61..U+FF65; an
        // entry counts only if it is inside the table and nonzero.
        bool voiced = u >= 0xFF66 && u - 0xFF66 < _han_to_zen_d_size && _han_to_zen_d[u - 0xFF66] != 0;
        bool semi = u >= 0xFF8A && u - 0xFF8A < _han_to_zen_h_size && _han_to_zen_h[u - 0xFF8A] != 0;
        EXPECT_EQ((_unibe_def_table[u] & 0x1000) != 0, voiced) << "U+" << hex(u);
        EXPECT_EQ((_unibe_def_table[u] & 0x2000) != 0, semi) << "U+" << hex(u);
    }
    // 0x1003 is the voiced flag over the handled low bits; U+FF8A takes both marks, so it has
    // 0x3003.
    EXPECT_EQ(_unibe_def_table[0xFF76], 0x1003);
    EXPECT_EQ(_unibe_def_table[0xFF8A], 0x3003);
}

// ---------------------------------------------------------------------------
// Half-width katakana widening.
// ---------------------------------------------------------------------------

TEST(TablesWidening, CompatibilityMappingAndCanonicalComposition) {
    auto nfkc = read_map("halfwidth-nfkc.txt");
    // Keyed by {base, mark} so a widened base and a mark look up the precomposed kana.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> compose;
    std::ifstream in(std::string(TKV_SOURCE_DIR) + "/data/kana-compositions.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned composed, base, mark;
        // Unlike the property test, lines that fail to parse are skipped here rather than failing
        // the test.
        if (std::sscanf(line.c_str(), "%X %X+%X", &composed, &base, &mark) == 3) compose[{base, mark}] = composed;
    }
    ASSERT_EQ(nfkc.size(), 63u);
    for (uint32_t i = 0; i < 63; ++i) {
        // Entry i of the widening table stands for half-width code U+FF61+i.
        uint32_t hw = 0xFF61 + i;
        // The two sound marks widen to the spacing marks, not to the
        // combining ones NFKC gives.
        uint32_t want = hw == 0xFF9E ? 0x309B : hw == 0xFF9F ? 0x309C : nfkc.at(hw);
        EXPECT_EQ(_han_to_zen[i], want) << "U+" << hex(hw);
    }
    // This NFKC result is the combining mark, which is why U+FF9E is overridden above.
    EXPECT_EQ(nfkc.at(0xFF9E), 0x3099u);
    for (uint32_t i = 0; i < 55; ++i) {
        // Index 0xFF66-0xFF61 = 5 is the widened form of the first code the voiced table covers;
        // composing it with U+3099 gives the expected entry, or 0 when no composition exists.
        auto it = compose.find({_han_to_zen[0xFF66 - 0xFF61 + i], 0x3099});
        EXPECT_EQ(_han_to_zen_d[i], it == compose.end() ? 0 : it->second) << "U+" << hex(0xFF66 + i);
    }
    for (uint32_t i = 0; i < 5; ++i) {
        auto it = compose.find({_han_to_zen[0xFF8A - 0xFF61 + i], 0x309A});
        // Every one of the five semi-voiced entries must compose, so a missing composition stops
        // the test.
        ASSERT_NE(it, compose.end());
        EXPECT_EQ(_han_to_zen_h[i], it->second);
    }
    // ｶﾞ, ﾊﾟ, ﾊﾞ, ﾜﾞ, ｦﾞ.
    EXPECT_EQ(_han_to_zen_d[0xFF76 - 0xFF66], 0x30AC);
    EXPECT_EQ(_han_to_zen_h[0xFF8A - 0xFF8A], 0x30D1);
    // U+FF8A is in both tables: index 0x24 of the voiced table and index 0 of the semi-voiced one.
    EXPECT_EQ(_han_to_zen_d[0xFF8A - 0xFF66], 0x30D0);
    EXPECT_EQ(_han_to_zen_d[0xFF9C - 0xFF66], 0x30F7);
    EXPECT_EQ(_han_to_zen_d[0xFF66 - 0xFF66], 0x30FA);
    EXPECT_EQ(_han_to_zen_d[0xFF71 - 0xFF66], 0);  // ｱ takes no mark
}

TEST(TablesDefaults, CreateTkvInstallsTheDefaultTables) {
    // A new context should point at the default tables; the pointers are compared, not the
    // contents.
    TkvInfo *ctx = create_tkv();
    // The checks below dereference ctx, so a null context ends the test here.
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->sjis2uni_table, static_cast<const void *>(_sjis2unibe_table));
    EXPECT_EQ(ctx->sjis2uni_size, _sjis2unibe_table_size);
    EXPECT_EQ(ctx->euc2uni_table, static_cast<const void *>(_euc2unibecommon_table00));
    EXPECT_EQ(ctx->uni2jis_table, _unibe2jis2022jp_table);
    EXPECT_EQ(ctx->uni2sjis_table, _unibe2sjis_table);
    EXPECT_EQ(ctx->uni2euc_table, _unibe2euccommon_table);
    EXPECT_EQ(ctx->uni_def_table, _unibe_def_table);
    EXPECT_EQ(ctx->uni_def_size, 65536u);
    // The context comes from create_tkv and is handed back after the checks.
    release_tkv(ctx);
}

}  // namespace
