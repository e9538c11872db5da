// Whole repertoire of every Shift_JIS, EUC-JP and ISO-2022-JP variant: each
// code that the variant's decoding table maps converts to UTF-8 as that
// table says, and back to the same code wherever the variant's encoding
// table maps the character back to it.
//
// The input holds one code per line; the UTF-8 output and the output of
// the way back are split at the line feeds and compared line by line.
#include <gtest/gtest.h>

#include <vector>

#include "convert_harness.h"
#include "legacy_util.h"
#include "core/mapping_tables.h"

using namespace legacy_test;

namespace {

// One code of a variant's repertoire, built from a decoding-table entry; `value` and `set` are
// later compared with what `encode` gives for `u`, and only on a match is the way back checked.
struct Code {
    std::string line; // the code as the variant writes it (with designation for ISO-2022-JP)
    uint32_t value;   // the code (b1 b2, 8F b2 b3, or the single byte)
    uint32_t u;       // the code point the decoding table gives (mark << 16 | base for a pair)
    int set;          // ISO-2022-JP: character set of the designation
};

// Writes `v` big-endian, dropping leading zero bytes: 0x8FA2C3 gives 8F A2 C3, 0x889F gives 88 9F,
// 0xB1 gives B1; 0 gives a single zero byte.
std::string bytes_of(uint32_t v) {
    std::string o;
    if (v > 0xFFFF) o += static_cast<char>(v >> 16);
    if (v > 0xFF) o += static_cast<char>((v >> 8) & 0xFF);
    o += static_cast<char>(v & 0xFF);
    return o;
}

// Single bytes A1..DF (half-width katakana) come straight from the table; two-byte codes are taken
// from 0x100 up, skipping leads below 0x80, leads A1..DF (those are single-byte codes) and zero
// entries, which mean unmapped.
template <class T>
void add_sjis(std::vector<Code> &v, const T *tab, uint64_t size) {
    for (uint32_t c = 0xA1; c <= 0xDF; ++c)
        if (tab[c]) v.push_back({bytes_of(c), c, tab[c], 0});
    for (uint32_t c = 0x100; c < size; ++c) {
        const uint32_t lead = c >> 8;
        if (lead < 0x80 || (lead >= 0xA1 && lead <= 0xDF) || !tab[c]) continue;
        v.push_back({bytes_of(c), c, tab[c], 0});
    }
}

// Two-byte codes keep leads from A1 up plus the half-width katakana prefix 8E; the 8F table is
// indexed from `off8f`, so index i stands for code 8F followed by the two bytes of i + off8f (e.g.
// 0xA2C3 gives 8F A2 C3). A null `tab8f` skips that part.
template <class T>
void add_euc(std::vector<Code> &v, const T *tab, uint64_t size, const T *tab8f, uint64_t size8f,
             uint64_t off8f) {
    for (uint32_t c = 0x100; c < size; ++c) {
        const uint32_t lead = c >> 8;
        if ((lead < 0xA1 && lead != 0x8E) || !tab[c]) continue;
        v.push_back({bytes_of(c), c, tab[c], 0});
    }
    for (uint64_t i = 0; tab8f && i < size8f; ++i) {
        if (!tab8f[i]) continue;
        const uint32_t c = 0x8F0000u | static_cast<uint32_t>(i + off8f);
        v.push_back({bytes_of(c), c, tab8f[i], 0});
    }
}

// Each code is wrapped in its designation and ESC ( B, so every line stands alone and starts in
// ASCII; indices below 0x2121 are not double-byte codes and are skipped.
template <class T>
void add_jis(std::vector<Code> &v, const T *tab, uint64_t size, uint64_t off, const char *esc, int set) {
    for (uint64_t i = 0; i < size; ++i) {
        const uint32_t c = static_cast<uint32_t>(i + off);
        if (c < 0x2121 || !tab[i]) continue;
        v.push_back({H(esc) + bytes_of(c) + "\x1B(B", c, tab[i], set});
    }
}

// The `set` numbers given here must equal what the encoding tables' bit arrays give for the same
// character, or the way back is skipped for that code; a type not listed yields no codes and fails
// the size check in the test.
std::vector<Code> repertoire(int type) {
    std::vector<Code> v;
    switch (type) {
    case TYPE_SJIS: add_sjis(v, _sjis2unibe_table, _sjis2unibe_table_size); break;
    case TYPE_SJIS_CP932: add_sjis(v, _sjis2unibe932_table, _sjis2unibe932_table_size); break;
    case TYPE_SJIS_2004: add_sjis(v, _sjis2unibe2004_table, _sjis2unibe2004_table_size); break;
    case TYPE_EUC:
        // T is named because nullptr cannot deduce it.
        add_euc<uint16_t>(v, _euc2unibecommon_table00, _euc2unibecommon_table00_size, nullptr, 0, 0);
        break;
    case TYPE_EUC_CP20932:
        add_euc(v, _euc2unibe20932_table00, _euc2unibe20932_table00_size, _euc2unibe20932_table8f,
                _euc2unibe20932_table8f_size, _euc2unibe20932_table8f_offset);
        break;
    case TYPE_EUC_CP51932:
        add_euc<uint16_t>(v, _euc2unibe51932_table00, _euc2unibe51932_table00_size, nullptr, 0, 0);
        break;
    case TYPE_EUC_MS:
        add_euc(v, _euc2unibems_table00, _euc2unibems_table00_size, _euc2unibems_table8f,
                _euc2unibems_table8f_size, _euc2unibems_table8f_offset);
        break;
    case TYPE_EUC_2004:
        add_euc(v, _euc2unibe2004_table00, _euc2unibe2004_table00_size, _euc2unibe2004_table8f,
                _euc2unibe2004_table8f_size, _euc2unibe2004_table8f_offset);
        break;
    case TYPE_JIS: add_jis(v, _jis2unibe2022jp_table, _jis2unibe2022jp_table_size, 0, "1B 24 42", 4); break;
    case TYPE_JIS_CP50221:
        add_jis(v, _jis2unibe50221_table01, _jis2unibe50221_table01_size, 0, "1B 24 42", 4);
        add_jis(v, _jis2unibe50221_table02, _jis2unibe50221_table02_size, _jis2unibe50221_table02_offset,
                "1B 24 28 44", 6);
        break;
    case TYPE_JIS_2004:
        add_jis(v, _jis2unibe2022jp2004_table01, _jis2unibe2022jp2004_table01_size, 0, "1B 24 28 51", 8);
        add_jis(v, _jis2unibe2022jp2004_table02, _jis2unibe2022jp2004_table02_size,
                _jis2unibe2022jp2004_table02_offset, "1B 24 28 50", 9);
        break;
    case TYPE_JIS_3:
        add_jis(v, _jis2unibe2022jp3_table01, _jis2unibe2022jp3_table01_size, 0, "1B 24 28 4F", 7);
        add_jis(v, _jis2unibe2022jp3_table02, _jis2unibe2022jp3_table02_size, _jis2unibe2022jp3_table02_offset,
                "1B 24 28 50", 9);
        break;
    default: break;
    }
    return v;
}

// The code (and for ISO-2022-JP the set) that the variant's encoding
// tables give for u coming from UTF-8; 0 when there is none.
struct Back {
    uint32_t code;
    int set;
};

// Reads as 0 (unmapped) past the end or on a null table, so a character outside a table counts as
// having no code.
template <class T>
uint32_t at(const T *tab, uint64_t size, uint64_t i) {
    return (tab && i < size) ? tab[i] : 0;
}

// The code point(s) of a decoding-table entry: a base and its combining
// mark above U+10FFFF.
std::u32string chars_of(uint32_t u) {
    // A pair entry holds the mark in the high 16 bits and the base in the low: 0x309A304B gives
    // U+304B then U+309A.
    if (u > 0x10FFFF) return {static_cast<char32_t>(u & 0xFFFF), static_cast<char32_t>(u >> 16)};
    return std::u32string(1, static_cast<char32_t>(u));
}

// Works out from the encoding tables alone which code the converter should write for `u`, so the
// round trip is judged against the tables rather than against the converter.
Back encode(int type, uint32_t u) {
    if (u == 0x203E) return {0x7E, 0}; // written as "~" before any table
    if (u > 0x10FFFF) { // a base and its mark: the pair's plane-1 code
        uint32_t jis = 0;
        // The pair table keys put the base in the high half: u = 0x309A304B looks up 0x304B309A;
        // with no match `jis` stays 0.
        const uint32_t key = (u & 0xFFFF) << 16 | u >> 16;
        for (uint64_t i = 0; i < _unibe2jisx0213pair_table_size; ++i)
            if (_unibe2jisx0213pair_table[i] == key) jis = _unibe2jisx0213pair_table_code[i];
        switch (type) {
        case TYPE_SJIS_2004: {
            const uint32_t b1 = jis >> 8, b2 = jis & 0xFF;
            // Plane-1 row/cell to Shift_JIS-2004: jis 0x2477 gives lead (0x24+1)/2+0x70 = 0x82
            // and, b1 being even, trail 0x77+0x7E = 0xF5, so 82 F5; an odd row adds 0x1F, and one
            // more from 0x60 on to step over 7F.
            const uint32_t lead = (b1 + 1) / 2 + 0x70; // rows 4, 5, 6 and 11
            return {lead << 8 | ((b1 & 1) ? b2 + 0x1F + (b2 >= 0x60) : b2 + 0x7E), 0};
        }
        // Setting the high bit of both bytes: 0x2477 becomes A4 F7.
        case TYPE_EUC_2004: return {jis + 0x8080, 0};
        case TYPE_JIS_2004: return {jis, 8};
        case TYPE_JIS_3: return {jis, 7};
        default: return {0, 0};
        }
    }
    // The range test takes every type whose value lies from TYPE_SJIS to TYPE_SJIS_2004.
    if (type >= TYPE_SJIS && type <= TYPE_SJIS_2004) {
        // Characters beyond the BMP use the 2004 table for every Shift_JIS variant, indexed from
        // U+20000; below that the subtraction wraps to a huge index and `at` gives 0.
        if (u >= 0x10000) return {at(_unibe2sjis2004_table_srg, _unibe2sjis2004_table_srg_size, u - 0x20000), 0};
        // U+FF61..U+FF9F map to the single bytes A1..DF: 0xFF61 - 0xFEC0 = 0xA1.
        if (u >= 0xFF61 && u <= 0xFF9F) return {u - 0xFEC0, 0};
        if (type == TYPE_SJIS) return {at(_unibe2sjis_table, _unibe2sjis_table_size, u), 0};
        if (type == TYPE_SJIS_CP932) return {at(_unibe2sjis932_table, _unibe2sjis932_table_size, u), 0};
        return {at(_unibe2sjis2004_table, _unibe2sjis2004_table_size, u), 0};
    }
    if (type >= TYPE_EUC && type <= TYPE_EUC_2004) {
        if (u >= 0x10000) {
            const uint32_t v = at(_unibe2euc2004_table_srg, _unibe2euc2004_table_srg_size, u - 0x20000);
            // A value whose third byte from the right is 8F keeps all three bytes; any other keeps
            // only its low two.
            return {((v >> 16) & 0xFF) == 0x8F ? v : (v & 0xFFFF), 0};
        }
        switch (type) {
        case TYPE_EUC: return {at(_unibe2euccommon_table, _unibe2euccommon_table_size, u), 0};
        case TYPE_EUC_CP20932: return {at(_unibe2euc20932_table, _unibe2euc20932_table_size, u), 0};
        case TYPE_EUC_CP51932: return {at(_unibe2euc51932_table, _unibe2euc51932_table_size, u), 0};
        case TYPE_EUC_MS: return {at(_unibe2eucms_table, _unibe2eucms_table_size, u), 0};
        default: return {at(_unibe2euc2004_table, _unibe2euc2004_table_size, u), 0};
        }
    }
    // For ISO-2022-JP the code and its set come from parallel arrays; only the 2004 and JIS X 0213
    // variants have tables beyond the BMP, so for the others such characters get code 0.
    const uint16_t *t = nullptr, *srg = nullptr;
    const uint8_t *bits = nullptr, *srg_bits = nullptr;
    uint64_t ts = 0, bs = 0, ss = 0, sbs = 0;
    switch (type) {
    case TYPE_JIS:
        t = _unibe2jis2022jp_table, ts = _unibe2jis2022jp_table_size;
        bits = _unibe2jis2022jp_table_bits, bs = _unibe2jis2022jp_table_bits_size;
        break;
    case TYPE_JIS_CP50221:
        t = _unibe2jis50221_table, ts = _unibe2jis50221_table_size;
        bits = _unibe2jis50221_table_bits, bs = _unibe2jis50221_table_bits_size;
        break;
    case TYPE_JIS_2004:
        t = _unibe2jis2022jp2004_table, ts = _unibe2jis2022jp2004_table_size;
        bits = _unibe2jis2022jp2004_table_bits, bs = _unibe2jis2022jp2004_table_bits_size;
        srg = _unibe2jis2022jp2004_table_srg, ss = _unibe2jis2022jp2004_table_srg_size;
        srg_bits = _unibe2jis2022jp2004_table_srg_bits, sbs = _unibe2jis2022jp2004_table_srg_bits_size;
        break;
    default:
        t = _unibe2jis2022jp3_table, ts = _unibe2jis2022jp3_table_size;
        bits = _unibe2jis2022jp3_table_bits, bs = _unibe2jis2022jp3_table_bits_size;
        srg = _unibe2jis2022jp3_table_srg, ss = _unibe2jis2022jp3_table_srg_size;
        srg_bits = _unibe2jis2022jp3_table_srg_bits, sbs = _unibe2jis2022jp3_table_srg_bits_size;
        break;
    }
    if (u >= 0x10000) return {at(srg, ss, u - 0x20000), static_cast<int>(at(srg_bits, sbs, u - 0x20000))};
    return {at(t, ts, u), static_cast<int>(at(bits, bs, u))};
}

// Splits at line feeds: a trailing line feed adds no empty piece and an empty string gives none,
// so input built as one LF-ended line per code gives one piece per code.
std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> v;
    size_t at = 0;
    for (;;) {
        const size_t nl = s.find('\n', at);
        if (nl == std::string::npos) {
            if (at < s.size()) v.push_back(s.substr(at));
            return v;
        }
        v.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
}

class Repertoire : public ::testing::TestWithParam<int> {};

TEST_P(Repertoire, DecodesAndRoundTrips) {
    const int type = GetParam();
    const std::vector<Code> codes = repertoire(type);
    // Guards against an empty or truncated repertoire, such as one for a type `repertoire` does
    // not list.
    ASSERT_GT(codes.size(), 6000u);

    std::string in, expect_u8;
    for (const Code &c : codes) {
        in += c.line + "\n";
        // The expected UTF-8 comes from the decoding table itself, a pair as base then mark.
        expect_u8 += tkvtest::u8(chars_of(c.u)) + "\n";
    }
    const Result to_u8 = convert(in, type, TYPE_UTF8);
    ASSERT_EQ(to_u8.status, SUCCESS);
    EXPECT_EQ(to_u8.count, 0);
    const std::vector<std::string> got = lines(to_u8.out), want = lines(expect_u8);
    // A line count other than the code count means the converter dropped or split lines, and the
    // line-by-line comparison would then misalign.
    ASSERT_EQ(got.size(), codes.size());
    int decode_errors = 0;
    // Stops reporting after ten mismatches so that a broken table does not flood the output.
    for (size_t i = 0; i < codes.size() && decode_errors < 10; ++i) {
        if (got[i] != want[i]) {
            ++decode_errors;
            ADD_FAILURE() << "code " << std::hex << codes[i].value << ": " << hex(got[i]) << " instead of "
                          << hex(want[i]);
        }
    }

    // The converter's own UTF-8 is converted back, so a decoding error does not also show up here
    // as a second, unrelated mismatch.
    const Result back = convert(to_u8.out, TYPE_UTF8, type);
    ASSERT_EQ(back.status, SUCCESS);
    const std::vector<std::string> round = lines(back.out);
    ASSERT_EQ(round.size(), codes.size());
    size_t compared = 0;
    int round_errors = 0;
    for (size_t i = 0; i < codes.size() && round_errors < 10; ++i) {
        const Back b = encode(type, codes[i].u);
        // Codes whose character the encoding tables send to another code or set (duplicates) are
        // not compared; only codes whose character maps back to them are.
        if (b.code != codes[i].value || b.set != codes[i].set) continue; // maps back to another code
        ++compared;
        if (round[i] != codes[i].line) {
            ++round_errors;
            ADD_FAILURE() << "code " << std::hex << codes[i].value << " U+" << codes[i].u << ": back as "
                          << hex(round[i]);
        }
    }
    // Duplicates (codes that decode to a character another code also
    // decodes to) are a small part of every repertoire.
    EXPECT_GT(compared, codes.size() * 9 / 10);
}

// Each instance is named by the type's number.
INSTANTIATE_TEST_SUITE_P(AllVariants, Repertoire,
                         ::testing::Values(TYPE_JIS, TYPE_JIS_CP50221, TYPE_JIS_2004, TYPE_JIS_3, TYPE_SJIS,
                                           TYPE_SJIS_CP932, TYPE_SJIS_2004, TYPE_EUC, TYPE_EUC_CP20932,
                                           TYPE_EUC_CP51932, TYPE_EUC_MS, TYPE_EUC_2004),
                         [](const ::testing::TestParamInfo<int> &i) { return "type" + std::to_string(i.param); });

} // namespace
