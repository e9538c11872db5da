// Every mapping table against the published base data committed under
// data/, read here by the test itself, in both directions, and a round trip
// through every variant.  Every difference between a table and its base data
// is on one of the explicit lists below.
//
// The contested codes, and where each variant holds them:
//
//   JIS    published values      decoding                             encoding
//   2131   U+FFE3                U+203E in ISO-2022-JP-3, EUC-JIS-2004  U+203E -> 2131 only there (and in
//                                                                      the ISO-2022-JP-2004 table as chosen)
//   213D   U+2015                U+2014 in Shift_JIS, ISO-2022-JP-3,    U+2014 and U+2015 -> 213D where both
//                                EUC-JIS-2004                         are listed; U+2015 dropped in
//                                                                      Shift_JIS-2004
//   2140   U+FF3C                everywhere                           U+005C -> 815F in Shift_JIS-2004
//   2141   U+301C (U+FF5E CP932) U+FF5E in CP932, CP51932, eucJP-ms,   U+301C -> 2141 added to the Microsoft
//                                ISO-2022-JP-2004                     variants; U+FF5E -> 2232 in JIS X 0213
//   2142   U+2016 (U+2225 CP932) as 2141                              U+2016 added, U+2225 -> 2254 in JIS X 0213
//   215D   U+2212 (U+FF0D CP932) as 2141                              U+2212 added, U+FF0D -> 2231 in JIS X 0213
//   216F   U+FFE5                U+00A5 in ISO-2022-JP-3, EUC-JIS-2004  U+00A5 -> 5C (one byte) elsewhere
//   2171/2172/224C  U+00A2, U+00A3, U+00AC (U+FFE0.. CP932)           both forms encode in most variants;
//                                U+FFE0.. in the Microsoft variants    EUC-JP keeps only U+FFE0.., ISO-2022-JP
//                                and the ISO-2022-JP JIS X 0213 ones   only U+00A2..
//   2232   U+FF5E (JIS X 0213)   everywhere in JIS X 0213             U+007E -> 81B0 in Shift_JIS-2004
//   2256/2257 U+2985/U+2986 (JIS X 0213)  U+FF5F/U+FF60 everywhere
//   0212 2237 U+007E             U+FF5E in CP50221/CP20932, U+301C in eucJP-ms; U+FF5E not encoded in CP20932
//   0212 2243 U+00A6             U+FFE4 in eucJP-ms                   U+FFE4 -> 8F A2C3 added in CP20932
//   0212 2271 U+2116             none in CP50221 and eucJP-ms (NEC row 13 holds it)
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tables_util.h"

using namespace tables_test;

namespace {

using Map = std::map<uint64_t, uint32_t>;

struct Base {
    std::map<uint32_t, uint32_t> j208, j212, p1, p2, cp932, further, rows50221, ms_ibm;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> p1_pairs;  // code -> {base, mark}
    Base()
        : j208(read_map("jisx0208.txt")), j212(read_map("jisx0212.txt")), p1(read_map("jisx0213-plane1.txt")),
          p2(read_map("jisx0213-plane2.txt")), cp932(read_map("cp932.txt")), further(read_map("cp932-further.txt")),
          rows50221(read_map("cp50221-ibm-rows.txt")), ms_ibm(read_map("eucjp-ms-ibm.txt", true)),
          p1_pairs(read_pairs("jisx0213-plane1.txt")) {}
};

const Base &base() {
    static const Base b;
    return b;
}

const std::set<uint32_t> k2004Additions = {0x2E21, 0x2F7E, 0x4F54, 0x4F7E, 0x7427, 0x7E7A, 0x7E7B, 0x7E7C, 0x7E7D, 0x7E7E};

uint32_t euc_of(uint32_t jis) { return jis + 0x8080; }

// Building blocks of the expected decoding tables.
void bytes(Map &m, uint32_t first, uint32_t last) {
    for (uint32_t b = first; b <= last; ++b) m[b] = b;
}
void kana_sjis(Map &m) {
    for (uint32_t b = 0xA1; b <= 0xDF; ++b) m[b] = 0xFF61 + b - 0xA1;
}
void kana_euc(Map &m) {
    for (uint32_t b = 0xA1; b <= 0xDF; ++b) m[0x8E00 | b] = 0xFF61 + b - 0xA1;
}
void put(Map &m, const std::map<uint32_t, uint32_t> &src, const std::function<uint32_t(uint32_t)> &pos) {
    for (auto &[c, u] : src) m[pos(c)] = u;
}
uint32_t same(uint32_t c) { return c; }
// CP932 codes of a range, at the position pos gives (from the Shift_JIS code).
void cp932_range(Map &m, uint32_t first, uint32_t last, const std::function<uint32_t(uint32_t)> &pos) {
    for (auto &[s, u] : base().cp932)
        if (s >= first && s <= last) m[pos(s)] = u;
}
void pua_rows(Map &m, uint32_t first_cp) {
    for (uint32_t b1 = 0x75; b1 <= 0x7E; ++b1)
        for (uint32_t b2 = 0x21; b2 <= 0x7E; ++b2) m[b1 << 8 | b2] = first_cp + (b1 - 0x75) * 94 + (b2 - 0x21);
}
struct Diff {
    uint32_t code;
    uint32_t value;  // 0: removed
};
void apply(Map &m, std::initializer_list<Diff> diffs, const std::function<uint32_t(uint32_t)> &pos = same) {
    for (auto &d : diffs) m[pos(d.code)] = d.value;
}
void remove_range(Map &m, uint32_t first, uint32_t last) {
    for (uint32_t c = first; c <= last; ++c) m.erase(c);
}

// The nine NEC row 13 characters that duplicate JIS X 0208 row 2.
const uint32_t kNecDup[] = {0x2D70, 0x2D71, 0x2D72, 0x2D75, 0x2D76, 0x2D77, 0x2D7A, 0x2D7B, 0x2D7C};
// Microsoft's values of the contested JIS X 0208 codes where the published
// JIS X 0208 data differs.
const std::initializer_list<Diff> kMsDiffs = {{0x2141, 0xFF5E}, {0x2142, 0x2225}, {0x215D, 0xFF0D},
                                               {0x2171, 0xFFE0}, {0x2172, 0xFFE1}, {0x224C, 0xFFE2}};

struct Expected {
    TableRef table;
    Map map;
};

// Expected decoding tables: base data at the table's code positions, then
// the listed differences.
std::vector<Expected> expected_decoding() {
    const Base &b = base();
    std::vector<Expected> out;
    auto jis_of = [](uint32_t s) { return jis_of_sjis(s); };
    auto euc_of_sjis = [](uint32_t s) { return euc_of(jis_of_sjis(s)); };
    // Plane 1; a code that stands for a base and a combining mark holds
    // mark << 16 | base.
    auto p1_single = [&](Map &m, const std::function<uint32_t(uint32_t)> &pos, bool edition2000) {
        for (auto &[c, u] : b.p1)
            if (!(edition2000 && k2004Additions.count(c))) m[pos(c)] = u;
        for (auto &[c, bm] : b.p1_pairs) m[pos(c)] = bm.second << 16 | bm.first;
    };
    {
        Map m;
        bytes(m, 1, 0x7E);
        put(m, b.j208, same);
        out.push_back({TKV_TREF(_jis2unibe2022jp_table), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7F);
        put(m, b.j208, same);
        cp932_range(m, 0x8740, 0x879C, jis_of);  // NEC row 13
        for (uint32_t c : kNecDup) m.erase(c);
        pua_rows(m, 0xE000);
        out.push_back({TKV_TREF(_jis2unibe50221_table01), m});
    }
    {
        Map m;
        put(m, b.j212, same);
        put(m, b.rows50221, same);  // listed addition: IBM rows 0x73, 0x74
        pua_rows(m, 0xE3AC);
        apply(m, {{0x2237, 0xFF5E}, {0x2271, 0}});
        out.push_back({TKV_TREF_OFS(_jis2unibe50221_table02), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7E);
        p1_single(m, same, false);
        apply(m, kMsDiffs);
        apply(m, {{0x2256, 0xFF5F}, {0x2257, 0xFF60}});
        out.push_back({TKV_TREF(_jis2unibe2022jp2004_table01), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7E);
        p1_single(m, same, true);
        apply(m, {{0x2131, 0x203E}, {0x213D, 0x2014}, {0x216F, 0x00A5}, {0x2171, 0xFFE0}, {0x2172, 0xFFE1},
                  {0x2256, 0xFF5F}, {0x2257, 0xFF60}});
        out.push_back({TKV_TREF(_jis2unibe2022jp3_table01), m});
    }
    {
        Map m;
        put(m, b.p2, same);
        out.push_back({TKV_TREF_OFS(_jis2unibe2022jp2004_table02), m});
        out.push_back({TKV_TREF_OFS(_jis2unibe2022jp3_table02), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7F);
        kana_sjis(m);
        put(m, b.j208, sjis_of);
        apply(m, {{0x213D, 0x2014}}, sjis_of);
        out.push_back({TKV_TREF(_sjis2unibe_table), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7F);
        for (auto &[s, u] : b.cp932) m[s] = u;
        remove_range(m, 0xED40, 0xEEFC);  // NEC-selected IBM extensions
        remove_range(m, 0xFA4A, 0xFA54);  // IBM Roman numerals, not sign, ...
        remove_range(m, 0xFA58, 0xFA5B);  // ... and the other duplicates
        put(m, b.further, same);           // listed decode-only additions
        out.push_back({TKV_TREF(_sjis2unibe932_table), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7F);
        kana_sjis(m);
        p1_single(m, sjis_of, false);
        put(m, b.p2, sjis_of_plane2);
        apply(m, {{0x2256, 0xFF5F}, {0x2257, 0xFF60}}, sjis_of);
        out.push_back({TKV_TREF(_sjis2unibe2004_table), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7F);
        kana_euc(m);
        put(m, b.j208, euc_of);
        out.push_back({TKV_TREF(_euc2unibecommon_table00), m});
        out.push_back({TKV_TREF(_euc2unibe20932_table00), m});
    }
    {
        Map m;
        put(m, b.j212, euc_of);
        apply(m, {{0x2237, 0xFF5E}}, euc_of);
        out.push_back({TKV_TREF_OFS(_euc2unibe20932_table8f), m});
    }
    {
        Map m;
        bytes(m, 1, 0x7F);
        kana_euc(m);
        cp932_range(m, 0x8140, 0x9FFC, euc_of_sjis);  // JIS X 0208 and NEC row 13 as CP932 has them
        cp932_range(m, 0xE040, 0xEAA4, euc_of_sjis);
        for (uint32_t c : kNecDup) m.erase(euc_of(c));
        cp932_range(m, 0xED40, 0xEEFC, euc_of_sjis);  // NEC-selected IBM extensions
        m.erase(0xFCFB);                               // their second not sign
        out.push_back({TKV_TREF(_euc2unibe51932_table00), m});
    }
    {
        Map m;
        bytes(m, 1, 0x8D);
        bytes(m, 0x90, 0x9F);
        kana_euc(m);
        cp932_range(m, 0x8140, 0x9FFC, euc_of_sjis);
        cp932_range(m, 0xE040, 0xEAA4, euc_of_sjis);
        for (uint32_t c : kNecDup) m.erase(euc_of(c));
        out.push_back({TKV_TREF(_euc2unibems_table00), m});
    }
    {
        Map m;
        put(m, b.j212, euc_of);
        put(m, b.ms_ibm, euc_of);  // the charmap's reversible IBM rows
        apply(m, {{0x2237, 0x301C}, {0x2243, 0xFFE4}, {0x2271, 0}}, euc_of);
        out.push_back({TKV_TREF_OFS(_euc2unibems_table8f), m});
    }
    {
        Map m;
        bytes(m, 1, 0x9F);
        kana_euc(m);
        p1_single(m, euc_of, false);
        apply(m, {{0x2131, 0x203E}, {0x213D, 0x2014}, {0x216F, 0x00A5}, {0x2256, 0xFF5F}, {0x2257, 0xFF60}}, euc_of);
        out.push_back({TKV_TREF(_euc2unibe2004_table00), m});
    }
    {
        Map m;
        put(m, b.p2, euc_of);
        out.push_back({TKV_TREF_OFS(_euc2unibe2004_table8f), m});
    }
    for (auto &e : out)  // removals leave zeros behind
        for (auto it = e.map.begin(); it != e.map.end();) it = it->second ? std::next(it) : e.map.erase(it);
    return out;
}

void compare(const TableRef &t, const Map &want, uint64_t first, uint64_t last) {
    SCOPED_TRACE(t.name);
    int bad = 0;
    for (uint64_t c = first; c <= last; ++c) {
        auto it = want.find(c);
        uint32_t w = it == want.end() ? 0 : it->second;
        if (t.at(c) != w && ++bad <= 8)
            ADD_FAILURE() << "code " << hex(c) << ": table " << hex(t.at(c)) << ", expected " << hex(w);
    }
    EXPECT_EQ(bad, 0);
    // Nothing expected lies outside the table.
    for (auto &[c, u] : want) EXPECT_TRUE(c >= t.offset && c - t.offset < t.size) << hex(c);
}

TEST(TablesBaseData, DecodingTablesAreThePublishedSetsWithTheListedDifferences) {
    for (const Expected &e : expected_decoding()) compare(e.table, e.map, e.table.offset, e.table.offset + e.table.size - 1);
}

// ---------------------------------------------------------------------------
// Encoding: the inverse of the expected decoding tables (lowest code wins,
// one-way codes left out), then the listed changes.
// ---------------------------------------------------------------------------

struct Inverse {
    std::map<uint32_t, std::pair<uint32_t, int>> m;  // code point -> code, set
    void add(const Map &dec, int set, uint32_t code_base = 0, const std::set<uint32_t> &one_way = {}) {
        for (auto &[c, u] : dec) {
            if (one_way.count(static_cast<uint32_t>(c)) || u > 0x10FFFF) continue;  // pairs: the pair tables
            uint32_t code = static_cast<uint32_t>(c) + code_base;
            int s = code < 0x100 ? 0 : set;
            auto it = m.find(u);
            if (it == m.end() || code < it->second.first) m[u] = {code, s};
        }
    }
    void set(uint32_t u, uint32_t code, int s = -1) {
        if (code) m[u] = {code, s};
        else m.erase(u);
    }
};

const Map &dec(const std::vector<Expected> &all, const char *name) {
    for (auto &e : all)
        if (std::string(e.table.name) == name) return e.map;
    throw std::runtime_error(name);
}

void compare_enc(const Inverse &inv, const TableRef &t, const uint8_t *bits, const TableRef *srg, const uint8_t *srg_bits) {
    SCOPED_TRACE(t.name);
    std::map<uint64_t, std::pair<uint32_t, int>> bmp, sup;
    for (auto &[u, cs] : inv.m) {
        if (u >= 0x20000 && srg) sup[u - 0x20000] = cs;
        else bmp[u] = cs;
    }
    auto check = [&](const TableRef &tab, const uint8_t *b, const std::map<uint64_t, std::pair<uint32_t, int>> &want) {
        int bad = 0;
        for (uint64_t i = 0; i < tab.size; ++i) {
            auto it = want.find(i);
            uint32_t w = it == want.end() ? 0 : it->second.first;
            bool ok = tab.raw(i) == w;
            if (ok && b && w) ok = b[i] == it->second.second;
            if (!ok && ++bad <= 8)
                ADD_FAILURE() << tab.name << " index " << hex(i) << ": table " << hex(tab.raw(i)) << "/"
                              << (b ? int(b[i]) : -1) << ", expected " << hex(w) << "/"
                              << (it == want.end() ? -1 : it->second.second);
        }
        EXPECT_EQ(bad, 0);
        for (auto &[i, cs] : want) EXPECT_LT(i, tab.size) << tab.name << " lacks room for index " << hex(i);
    };
    check(t, bits, bmp);
    if (srg) check(*srg, srg_bits, sup);
}

TEST(TablesBaseData, EncodingTablesAreInversesWithTheListedChanges) {
    const auto all = expected_decoding();
    {
        Inverse e;
        e.add(dec(all, "_jis2unibe2022jp_table"), 4);
        e.set(0x203E, 0x7E, 0);  // chosen form: ASCII byte
        compare_enc(e, TKV_TREF(_unibe2jis2022jp_table), _unibe2jis2022jp_table_bits, nullptr, nullptr);
    }
    {
        Inverse e;
        e.add(dec(all, "_jis2unibe50221_table01"), 4);
        e.add(dec(all, "_jis2unibe50221_table02"), 6);
        e.set(0x00A5, 0x5C, 2);
        e.set(0x203E, 0x7E, 2);
        for (uint32_t u = 0xFF61; u <= 0xFF9F; ++u) e.set(u, u - 0xFF40, 1);
        for (auto &[u, c] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
                 {0x2225, 0x2142}, {0xFF0D, 0x215D}, {0xFFE0, 0x2171}, {0xFFE1, 0x2172}, {0xFFE2, 0x224C}})
            e.set(u, c, 4);
        compare_enc(e, TKV_TREF(_unibe2jis50221_table), _unibe2jis50221_table_bits, nullptr, nullptr);
    }
    const std::initializer_list<std::pair<uint32_t, uint32_t>> k0208Forms = {
        {0x00A2, 0x2171}, {0x00A3, 0x2172}, {0x00AC, 0x224C}, {0x2014, 0x213D},
        {0x2016, 0x2142}, {0x2212, 0x215D}, {0x301C, 0x2141}};
    {
        Inverse e;
        e.add(dec(all, "_jis2unibe2022jp2004_table01"), 8);
        e.add(dec(all, "_jis2unibe2022jp2004_table02"), 9);
        e.set(0x2225, 0x2254, 8);  // the higher code wins
        e.set(0xFF0D, 0x2231, 8);
        e.set(0xFF5E, 0x2232, 8);
        for (auto &[u, c] : k0208Forms) e.set(u, c, 8);
        for (uint32_t u = 0xFF61; u <= 0xFF9F; ++u) e.set(u, u - 0xFF40, 1);
        e.set(0x00A5, 0x216F, 8);  // chosen form: plane 1
        e.set(0x203E, 0x2131, 8);
        auto srg = TKV_TREF(_unibe2jis2022jp2004_table_srg);
        compare_enc(e, TKV_TREF(_unibe2jis2022jp2004_table), _unibe2jis2022jp2004_table_bits, &srg,
                    _unibe2jis2022jp2004_table_srg_bits);
    }
    {
        Inverse e;
        e.add(dec(all, "_jis2unibe2022jp3_table01"), 7);
        e.add(dec(all, "_jis2unibe2022jp3_table02"), 9);
        for (auto &[u, c] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
                 {0x00A2, 0x2171}, {0x00A3, 0x2172}, {0x2015, 0x213D}, {0xFFE2, 0x224C}, {0xFFE3, 0x2131}, {0xFFE5, 0x216F}})
            e.set(u, c, 7);
        // U+00A5 and U+203E keep the plane-1 codes the inverse gives them.
        auto srg = TKV_TREF(_unibe2jis2022jp3_table_srg);
        compare_enc(e, TKV_TREF(_unibe2jis2022jp3_table), _unibe2jis2022jp3_table_bits, &srg,
                    _unibe2jis2022jp3_table_srg_bits);
    }
    {
        Inverse e;
        e.add(dec(all, "_sjis2unibe_table"), 0);
        e.set(0x00A5, 0x5C);
        e.set(0x203E, 0x7E);
        compare_enc(e, TKV_TREF(_unibe2sjis_table), nullptr, nullptr, nullptr);
    }
    {
        std::set<uint32_t> one_way = {0x80, 0xA0, 0xFD, 0xFE, 0xFF};
        for (auto &[s, u] : base().further) one_way.insert(s);
        Inverse e;
        e.add(dec(all, "_sjis2unibe932_table"), 0, 0, one_way);
        for (auto &[u, c] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
                 {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x5C}, {0x00AC, 0x81CA},
                 {0x2014, 0x815C}, {0x2016, 0x8161}, {0x2212, 0x817C}, {0x301C, 0x8160}})
            e.set(u, c);
        compare_enc(e, TKV_TREF(_unibe2sjis932_table), nullptr, nullptr, nullptr);
    }
    {
        Inverse e;
        e.add(dec(all, "_sjis2unibe2004_table"), 0);
        e.set(0x005C, 0x815F);
        e.set(0x007E, 0x81B0);
        e.set(0x00A5, 0x5C);
        e.set(0x203E, 0x7E);
        e.set(0x2014, 0x815C);
        e.set(0x2015, 0);
        auto srg = TKV_TREF(_unibe2sjis2004_table_srg);
        compare_enc(e, TKV_TREF(_unibe2sjis2004_table), nullptr, &srg, nullptr);
    }
    {
        Inverse e;
        e.add(dec(all, "_euc2unibecommon_table00"), 0);
        for (uint32_t u : {0x00A2u, 0x00A3u, 0x00ACu, 0x2016u, 0x2212u}) e.set(u, 0);
        e.set(0xFF0D, 0xA1DD);
        e.set(0xFFE0, 0xA1F1);
        e.set(0xFFE1, 0xA1F2);
        e.set(0xFFE2, 0xA2CC);
        compare_enc(e, TKV_TREF(_unibe2euccommon_table), nullptr, nullptr, nullptr);
    }
    {
        Inverse e;
        e.add(dec(all, "_euc2unibe20932_table00"), 0);
        e.add(dec(all, "_euc2unibe20932_table8f"), 0, 0x8F0000);
        e.set(0xFF5E, 0);
        e.set(0x00A5, 0x5C);
        e.set(0xFF0D, 0xA1DD);
        e.set(0xFFE0, 0xA1F1);
        e.set(0xFFE1, 0xA1F2);
        e.set(0xFFE2, 0xA2CC);
        e.set(0xFFE4, 0x8FA2C3);
        compare_enc(e, TKV_TREF(_unibe2euc20932_table), nullptr, nullptr, nullptr);
    }
    const std::initializer_list<std::pair<uint32_t, uint32_t>> kMsAdditions = {
        {0x00A2, 0xA1F1}, {0x00A3, 0xA1F2}, {0x00A5, 0x5C}, {0x00AC, 0xA2CC},
        {0x2016, 0xA1C2}, {0x2212, 0xA1DD}, {0x301C, 0xA1C1}};
    {
        Inverse e;
        e.add(dec(all, "_euc2unibe51932_table00"), 0);
        for (auto &[u, c] : kMsAdditions) e.set(u, c);
        compare_enc(e, TKV_TREF(_unibe2euc51932_table), nullptr, nullptr, nullptr);
    }
    {
        Inverse e;
        e.add(dec(all, "_euc2unibems_table00"), 0);
        e.add(dec(all, "_euc2unibems_table8f"), 0, 0x8F0000);
        for (auto &[u, c] : kMsAdditions) e.set(u, c);
        compare_enc(e, TKV_TREF(_unibe2eucms_table), nullptr, nullptr, nullptr);
    }
    {
        Inverse e;
        e.add(dec(all, "_euc2unibe2004_table00"), 0);
        e.add(dec(all, "_euc2unibe2004_table8f"), 0, 0x8F0000);
        auto srg = TKV_TREF(_unibe2euc2004_table_srg);
        compare_enc(e, TKV_TREF(_unibe2euc2004_table), nullptr, &srg, nullptr);
    }
}

TEST(TablesBaseData, PairTablesHoldTheBaseAndMarkCharactersOfPlaneOne) {
    const auto &pairs = base().p1_pairs;
    ASSERT_EQ(pairs.size(), 25u);
    ASSERT_EQ(_unibe2jisx0213pair_table_size, 25u);
    std::map<uint32_t, uint32_t> want;  // base << 16 | mark -> code
    for (auto &[c, bm] : pairs) want[bm.first << 16 | bm.second] = c;
    size_t i = 0;
    for (auto &[key, code] : want) {  // ascending, as the writers search them
        EXPECT_EQ(_unibe2jisx0213pair_table[i], key) << i;
        EXPECT_EQ(_unibe2jisx0213pair_table_code[i], code) << i;
        ++i;
    }
    std::set<uint32_t> bases;
    for (auto &[c, bm] : pairs) bases.insert(bm.first);
    for (uint32_t u = 0; u < _unibe2jisx0213pair_table_base_size * 8; ++u)
        EXPECT_EQ((_unibe2jisx0213pair_table_base[u / 8] >> (u % 8)) & 1, bases.count(u)) << hex(u);
}

// ---------------------------------------------------------------------------
// Round trip over the generated tables themselves: a code that decodes to a
// code point that the same variant encodes comes back as the same code (and,
// in ISO-2022-JP, in the set of the table it came from), except for these.
// ---------------------------------------------------------------------------

struct Source {
    TableRef t;
    uint32_t code_base;  // 0x8F0000 for the EUC-JP 0x8F tables
    int set;             // ISO-2022-JP character set of the table, -1 elsewhere
};

void round_trip(const char *variant, std::vector<Source> sources, const TableRef &enc, const uint8_t *bits,
                const TableRef *srg, const uint8_t *srg_bits, const std::map<uint32_t, uint32_t> &exceptions) {
    SCOPED_TRACE(variant);
    std::map<uint32_t, uint32_t> seen;
    size_t checked = 0;
    for (auto &s : sources) {
        for (uint64_t i = 0; i < s.t.size; ++i) {
            uint32_t u = s.t.raw(i);
            if (!u) continue;
            uint32_t code = static_cast<uint32_t>(i + s.t.offset) + s.code_base;
            uint32_t back = 0;
            int set = -1;
            if (u >= 0x20000) {
                if (srg && u - 0x20000 < srg->size) {
                    back = srg->raw(u - 0x20000);
                    if (srg_bits) set = srg_bits[u - 0x20000];
                }
            } else if (u < enc.size) {
                back = enc.raw(u);
                if (bits) set = bits[u];
            }
            if (!back) continue;
            ++checked;
            if (back != code) seen[code] = back;
            else if (s.set >= 0) {
                EXPECT_EQ(set, code < 0x100 ? 0 : s.set) << "code " << hex(code);
            }
        }
    }
    EXPECT_GT(checked, 2000u);
    EXPECT_EQ(seen, exceptions);
}

TEST(TablesRoundTrip, DecodeThenEncodeGivesTheSameCode) {
    round_trip("ISO-2022-JP", {{TKV_TREF(_jis2unibe2022jp_table), 0, 4}}, TKV_TREF(_unibe2jis2022jp_table),
               _unibe2jis2022jp_table_bits, nullptr, nullptr, {});
    round_trip("CP50221", {{TKV_TREF(_jis2unibe50221_table01), 0, 4}, {TKV_TREF_OFS(_jis2unibe50221_table02), 0, 6}},
               TKV_TREF(_unibe2jis50221_table), _unibe2jis50221_table_bits, nullptr, nullptr, {});
    auto srg2004 = TKV_TREF(_unibe2jis2022jp2004_table_srg);
    // Where two codes decode alike the higher one is written.
    round_trip("ISO-2022-JP-2004",
               {{TKV_TREF(_jis2unibe2022jp2004_table01), 0, 8}, {TKV_TREF_OFS(_jis2unibe2022jp2004_table02), 0, 9}},
               TKV_TREF(_unibe2jis2022jp2004_table), _unibe2jis2022jp2004_table_bits, &srg2004,
               _unibe2jis2022jp2004_table_srg_bits, {{0x2141, 0x2232}, {0x2142, 0x2254}, {0x215D, 0x2231}});
    auto srg3 = TKV_TREF(_unibe2jis2022jp3_table_srg);
    round_trip("ISO-2022-JP-3",
               {{TKV_TREF(_jis2unibe2022jp3_table01), 0, 7}, {TKV_TREF_OFS(_jis2unibe2022jp3_table02), 0, 9}},
               TKV_TREF(_unibe2jis2022jp3_table), _unibe2jis2022jp3_table_bits, &srg3, _unibe2jis2022jp3_table_srg_bits, {});
    round_trip("Shift_JIS", {{TKV_TREF(_sjis2unibe_table), 0, -1}}, TKV_TREF(_unibe2sjis_table), nullptr, nullptr,
               nullptr, {});
    {
        // CP932: the further decode-only codes that share their character with
        // NEC row 13 or the IBM extensions, and NEC row 13's duplicates of JIS
        // X 0208 row 2, encode to the other code.
        std::map<uint32_t, uint32_t> ex = {{0x8790, 0x81E0}, {0x8791, 0x81DF}, {0x8792, 0x81E7},
                                           {0x8795, 0x81E3}, {0x8796, 0x81DB}, {0x8797, 0x81DA},
                                           {0x879A, 0x81E6}, {0x879B, 0x81BF}, {0x879C, 0x81BE}};
        auto enc = TKV_TREF(_unibe2sjis932_table);
        for (auto &[s, u] : base().further)
            if (enc.at(u)) ex[s] = enc.at(u);
        EXPECT_EQ(ex.size(), 84u);
        round_trip("CP932", {{TKV_TREF(_sjis2unibe932_table), 0, -1}}, enc, nullptr, nullptr, nullptr, ex);
    }
    auto srgs = TKV_TREF(_unibe2sjis2004_table_srg);
    round_trip("Shift_JIS-2004", {{TKV_TREF(_sjis2unibe2004_table), 0, -1}}, TKV_TREF(_unibe2sjis2004_table), nullptr,
               &srgs, nullptr, {{0x5C, 0x815F}, {0x7E, 0x81B0}});
    round_trip("EUC-JP", {{TKV_TREF(_euc2unibecommon_table00), 0, -1}}, TKV_TREF(_unibe2euccommon_table), nullptr,
               nullptr, nullptr, {});
    round_trip("CP20932",
               {{TKV_TREF(_euc2unibe20932_table00), 0, -1}, {TKV_TREF_OFS(_euc2unibe20932_table8f), 0x8F0000, -1}},
               TKV_TREF(_unibe2euc20932_table), nullptr, nullptr, nullptr, {});
    round_trip("CP51932", {{TKV_TREF(_euc2unibe51932_table00), 0, -1}}, TKV_TREF(_unibe2euc51932_table), nullptr,
               nullptr, nullptr, {});
    round_trip("eucJP-ms", {{TKV_TREF(_euc2unibems_table00), 0, -1}, {TKV_TREF_OFS(_euc2unibems_table8f), 0x8F0000, -1}},
               TKV_TREF(_unibe2eucms_table), nullptr, nullptr, nullptr, {{0x8FA2B7, 0xA1C1}});
    auto srge = TKV_TREF(_unibe2euc2004_table_srg);
    round_trip("EUC-JIS-2004",
               {{TKV_TREF(_euc2unibe2004_table00), 0, -1}, {TKV_TREF_OFS(_euc2unibe2004_table8f), 0x8F0000, -1}},
               TKV_TREF(_unibe2euc2004_table), nullptr, &srge, nullptr, {});
}

}  // namespace
