// Generator of the mapping tables.
//
// Usage: tkv_gentables DATA_DIR OUTPUT_DIR
//
// Reads the published base mappings under data/ (see data/README.md), applies
// the per-variant rules written out below (contested codes, additions,
// removals, one-way entries), checks the invariants of every table (entry
// counts, contested codes in both directions, bounds) and writes the table
// definitions as C++ sources into OUTPUT_DIR.  Any failed check prints what
// failed and exits with status 1, which stops the build.
//
// It also writes the judging scanners' lookup tables, derived from these
// tables by lib/judge/lookup_tables_derive.h, as constant data.
//
// The build compiles and runs this program; it needs nothing but the
// standard library and the library's headers.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "judge/lookup_tables_derive.h"

namespace {

int g_failures = 0;

void check(bool ok, const std::string &what)
{
    if (!ok) {
        std::fprintf(stderr, "tkv_gentables: check failed: %s\n", what.c_str());
        ++g_failures;
    }
}

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "tkv_gentables: %s\n", what.c_str());
    std::exit(1);
}

std::string hex(uint64_t v, int width = 4)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llX", width, static_cast<unsigned long long>(v));
    return buf;
}

// ---------------------------------------------------------------------------
// Data files.  Lines: CODE[-CODE] VALUE[-VALUE][+VALUE...] [irreversible]
// ---------------------------------------------------------------------------

struct Entry {
    uint32_t code;
    std::vector<uint32_t> cps;  // one code point, or a sequence
    bool irreversible;
};

uint32_t parse_hex(const std::string &s, const std::string &where)
{
    if (s.empty() || s.size() > 8)
        die("bad number '" + s + "' in " + where);
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else die("bad number '" + s + "' in " + where);
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return v;
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) { out.push_back(cur); cur.clear(); }
        else cur += c;
    }
    out.push_back(cur);
    return out;
}

std::string g_data_dir;

std::vector<Entry> load(const std::string &name)
{
    std::string path = g_data_dir + "/" + name;
    std::ifstream in(path);
    if (!in)
        die("cannot read " + path);
    std::vector<Entry> out;
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string where = path + ":" + std::to_string(lineno);
        std::istringstream ls(line);
        std::string code, value, flag;
        ls >> code >> value >> flag;
        bool irreversible = false;
        if (!flag.empty()) {
            if (flag != "irreversible") die("unknown flag in " + where);
            irreversible = true;
        }
        auto cr = split(code, '-');
        uint32_t c0 = parse_hex(cr[0], where);
        uint32_t c1 = cr.size() > 1 ? parse_hex(cr[1], where) : c0;
        if (value.empty()) {  // a plain list of codes or ranges
            for (uint32_t c = c0; c <= c1; ++c) out.push_back({c, {}, false});
            continue;
        }
        auto vr = split(value, '-');
        if (vr.size() > 1) {
            uint32_t v0 = parse_hex(vr[0], where), v1 = parse_hex(vr[1], where);
            if (c1 < c0 || v1 - v0 != c1 - c0) die("unequal ranges in " + where);
            for (uint32_t i = 0; i <= c1 - c0; ++i) out.push_back({c0 + i, {v0 + i}, irreversible});
        } else {
            if (c1 != c0) die("range of codes with one value in " + where);
            std::vector<uint32_t> cps;
            for (auto &p : split(value, '+')) cps.push_back(parse_hex(p, where));
            out.push_back({c0, cps, irreversible});
        }
    }
    return out;
}

std::map<uint32_t, uint32_t> singles(const std::vector<Entry> &v)
{
    std::map<uint32_t, uint32_t> m;
    for (auto &e : v)
        if (e.cps.size() == 1) m[e.code] = e.cps[0];
    return m;
}

// ---------------------------------------------------------------------------
// Code arithmetic.
// ---------------------------------------------------------------------------

uint32_t jis_to_euc(uint32_t jis) { return jis + 0x8080; }

// Decoding-table entry of a character that stands for a base and a
// combining mark.
uint32_t pair_entry(uint32_t base, uint32_t mark) { return mark << 16 | base; }

// JIS X 0208 / JIS X 0213 plane 1 code to Shift_JIS.
uint32_t jis_to_sjis(uint32_t jis)
{
    uint32_t b1 = jis >> 8, b2 = jis & 0xFF;
    uint32_t lead = (b1 + 1) / 2 + 0x70 + (b1 > 0x5E ? 0x40 : 0);
    uint32_t trail;
    if (b1 & 1) {
        trail = b2 + 0x1F;
        if (trail >= 0x7F) ++trail;
    } else {
        trail = b2 + 0x7E;
    }
    return lead << 8 | trail;
}

// Shift_JIS code to JIS code (for codes whose lead byte is 0x81..0x9F or
// 0xE0..0xEF, i.e. rows 1 to 94 of one plane).
uint32_t sjis_to_jis(uint32_t sjis)
{
    uint32_t lead = sjis >> 8, trail = sjis & 0xFF;
    uint32_t b1 = (lead - (lead >= 0xE0 ? 0xB0 : 0x70)) * 2;
    uint32_t b2;
    if (trail >= 0x9F) {
        b2 = trail - 0x7E;
    } else {
        --b1;
        b2 = trail - (trail >= 0x80 ? 0x20 : 0x1F);
    }
    return b1 << 8 | b2;
}

// JIS X 0213 plane-2 code to Shift_JIS-2004: rows 1, 8, 3, 4, 5, 12, 13,
// 14, 15 and 78 pair up on lead bytes 0xF0 to 0xF4, rows 79 to 94 on 0xF5
// to 0xFC; the trail byte follows the parity of the row as in plane 1.
uint32_t plane2_to_sjis(uint32_t jis)
{
    uint32_t row = (jis >> 8) - 0x20, b2 = jis & 0xFF;
    uint32_t lead;
    switch (row) {
    case 1: case 8: lead = 0xF0; break;
    case 3: case 4: lead = 0xF1; break;
    case 5: case 12: lead = 0xF2; break;
    case 13: case 14: lead = 0xF3; break;
    case 15: case 78: lead = 0xF4; break;
    default:
        if (row < 79 || row > 94) die("not a plane-2 row: " + hex(jis));
        lead = 0xF5 + (row - 79) / 2;
    }
    uint32_t trail;
    if (row & 1) {
        trail = b2 + 0x1F;
        if (trail >= 0x7F) ++trail;
    } else {
        trail = b2 + 0x7E;
    }
    return lead << 8 | trail;
}

// ---------------------------------------------------------------------------
// Tables.
// ---------------------------------------------------------------------------

struct Table {
    std::string name;
    int width = 16;          // 8, 16 or 32 bits
    uint64_t size = 0;
    uint64_t offset = 0;
    bool has_offset = false;
    std::vector<uint32_t> v;
    std::string note;         // where the contents come from

    Table() = default;
    Table(std::string n, int w, uint64_t sz, uint64_t ofs = 0, bool has_ofs = false,
          uint32_t fill = 0)
        : name(std::move(n)), width(w), size(sz), offset(ofs), has_offset(has_ofs), v(sz, fill) {}

    bool in_range(uint64_t code) const { return code >= offset && code - offset < size; }
    uint32_t get(uint64_t code) const { return in_range(code) ? v[code - offset] : 0; }

    // A base entry: the slot must be free.
    void put(uint64_t code, uint32_t value)
    {
        if (!in_range(code)) die(name + ": code " + hex(code) + " outside the table");
        if (v[code - offset] != 0 && v[code - offset] != value)
            die(name + ": code " + hex(code) + " given twice");
        check(width == 32 || value <= (width == 16 ? 0xFFFFu : 0xFFu),
              name + ": value " + hex(value) + " too wide");
        v[code - offset] = value;
    }
    // A listed change: may replace or clear an entry.
    void set(uint64_t code, uint32_t value)
    {
        if (!in_range(code)) die(name + ": code " + hex(code) + " outside the table");
        v[code - offset] = value;
    }
    size_t nonzero() const
    {
        size_t n = 0;
        for (uint32_t x : v) n += x != 0;
        return n;
    }
};

std::map<std::string, Table> g_tables;
std::vector<std::string> g_order;

Table &add_table(Table t)
{
    std::string n = t.name;
    g_order.push_back(n);
    return g_tables[n] = std::move(t);
}

// ---------------------------------------------------------------------------
// The contested codes ("telling rows").  Columns: JIS codes 2131 213D 2140
// 2141 2142 215D 216F 2171 2172 224C 2232 2256 2257; 0 = no mapping.
// ---------------------------------------------------------------------------

const uint32_t kTellingCodes[13] = {0x2131, 0x213D, 0x2140, 0x2141, 0x2142, 0x215D, 0x216F,
                                    0x2171, 0x2172, 0x224C, 0x2232, 0x2256, 0x2257};
using TellingRow = uint32_t[13];
// ISO-2022-JP, CP50221, EUC-JP and CP20932: JIS X 0208 as EUC-JP has it.
const TellingRow kTellJis = {0xFFE3, 0x2015, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5,
                             0x00A2, 0x00A3, 0x00AC, 0, 0, 0};
// ISO-2022-JP-2004: Microsoft's values.
const TellingRow kTellJis2004 = {0xFFE3, 0x2015, 0xFF3C, 0xFF5E, 0x2225, 0xFF0D, 0xFFE5,
                                 0xFFE0, 0xFFE1, 0xFFE2, 0xFF5E, 0xFF5F, 0xFF60};
// ISO-2022-JP-3: overline and yen sign at 2131 and 216F.
const TellingRow kTellJis3 = {0x203E, 0x2014, 0xFF3C, 0x301C, 0x2016, 0x2212, 0x00A5,
                              0xFFE0, 0xFFE1, 0x00AC, 0xFF5E, 0xFF5F, 0xFF60};
// Plain Shift_JIS: em dash at 213D.
const TellingRow kTellSjis = {0xFFE3, 0x2014, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5,
                              0x00A2, 0x00A3, 0x00AC, 0, 0, 0};
// CP932, CP51932, eucJP-ms.
const TellingRow kTellMs = {0xFFE3, 0x2015, 0xFF3C, 0xFF5E, 0x2225, 0xFF0D, 0xFFE5,
                            0xFFE0, 0xFFE1, 0xFFE2, 0, 0, 0};
const TellingRow kTellSjis2004 = {0xFFE3, 0x2015, 0xFF3C, 0x301C, 0x2016, 0x2212, 0xFFE5,
                                  0x00A2, 0x00A3, 0x00AC, 0xFF5E, 0xFF5F, 0xFF60};
const TellingRow kTellEuc2004 = {0x203E, 0x2014, 0xFF3C, 0x301C, 0x2016, 0x2212, 0x00A5,
                                 0x00A2, 0x00A3, 0x00AC, 0xFF5E, 0xFF5F, 0xFF60};

// JIS X 0212 contested codes 2237 2243 2271.
const uint32_t kTelling0212Codes[3] = {0x2237, 0x2243, 0x2271};

template <typename F>
void apply_telling(Table &t, const TellingRow &row, F code_of)
{
    for (int i = 0; i < 13; ++i) t.set(code_of(kTellingCodes[i]), row[i]);
}
template <typename F>
void check_telling(const Table &t, const TellingRow &row, F code_of)
{
    for (int i = 0; i < 13; ++i)
        check(t.get(code_of(kTellingCodes[i])) == row[i],
              t.name + ": contested code " + hex(kTellingCodes[i]) + " holds " +
                  hex(t.get(code_of(kTellingCodes[i]))) + ", want " + hex(row[i]));
}

// ---------------------------------------------------------------------------
// Inverse construction.
// ---------------------------------------------------------------------------

struct Enc {
    // code point -> (code, character set)
    std::map<uint32_t, std::pair<uint32_t, int>> m;

    // Add the inverse of a decoding table: code = index + offset + code_base.
    // Single-byte codes (below 0x100) get character set 0.  Lowest code wins.
    void inverse(const Table &dec, int set, uint32_t code_base = 0,
                 const std::set<uint32_t> &skip = {})
    {
        for (uint64_t i = 0; i < dec.size; ++i) {
            uint32_t u = dec.v[i];
            if (u == 0 || u > 0x10FFFF) continue;  // pairs are encoded through the pair tables
            uint32_t code = static_cast<uint32_t>(i + dec.offset);
            if (skip.count(code)) continue;
            code += code_base;
            int s = code < 0x100 ? 0 : set;
            auto it = m.find(u);
            if (it == m.end() || code < it->second.first) m[u] = {code, s};
        }
    }
    void set(uint32_t u, uint32_t code, int s = -1) { m[u] = {code, s}; }
    void remove(uint32_t u)
    {
        check(m.count(u) == 1, "removal of U+" + hex(u) + " which has no entry");
        m.erase(u);
    }
};

// Write an inverse into a BMP table (and its bits), and optionally the
// supplementary part.  Every entry must fit.
void emit_enc(const Enc &e, Table &bmp, Table *bits, Table *srg, Table *srg_bits)
{
    for (auto &[u, cs] : e.m) {
        auto [code, s] = cs;
        if (u >= 0x20000 && srg) {
            uint32_t i = u - 0x20000;
            check(i < srg->size, srg->name + ": U+" + hex(u) + " beyond the table");
            if (i >= srg->size) continue;
            srg->v[i] = code;
            if (srg_bits) srg_bits->v[i] = static_cast<uint32_t>(s);
        } else {
            check(u < bmp.size, bmp.name + ": U+" + hex(u) + " beyond the table (code " + hex(code) + ")");
            if (u >= bmp.size) continue;
            bmp.v[u] = code;
            if (bits) bits->v[u] = static_cast<uint32_t>(s);
        }
        if (bits) {
            // The writer writes one byte below 0x100 and two otherwise: the
            // character set must have the same width.
            bool one_byte_set = s == 0 || s == 1 || s == 2;
            check(s >= 0 && s != 5 && s <= 9 && one_byte_set == (code < 0x100),
                  bmp.name + ": U+" + hex(u) + " value " + hex(code) + " in set " + std::to_string(s));
        }
    }
}

// ---------------------------------------------------------------------------
// Output.
// ---------------------------------------------------------------------------

void write_group(const std::string &dir, const std::string &file, const std::vector<std::string> &names,
                 const std::string &what)
{
    std::string path = dir + "/" + file;
    std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) die("cannot write " + tmp);
    std::fprintf(f,
                 "/* GENERATED FILE - DO NOT EDIT.\n"
                 " * Generated by tools/gentables.cpp from the mapping data in data/\n"
                 " * (jisx0208.txt, jisx0212.txt, jisx0213-plane1.txt, jisx0213-plane2.txt,\n"
                 " * cp932.txt, cp932-further.txt, cp50221-ibm-rows.txt, eucjp-ms-ibm.txt,\n"
                 " * unicode-bit200.txt, halfwidth-nfkc.txt, kana-compositions.txt)\n"
                 " * and the rules written out in the generator.\n"
                 " * %s\n"
                 " */\n"
                 "#include \"core/mapping_tables.h\"\n",
                 what.c_str());
    for (auto &n : names) {
        const Table &t = g_tables.at(n);
        const char *type = t.width == 8 ? "uint8_t" : t.width == 16 ? "uint16_t" : "uint32_t";
        size_t len = t.v.size();
        while (len > 0 && t.v[len - 1] == 0) --len;  // the rest is zero-filled
        std::fprintf(f, "\n/* %s */\nconst %s %s[%llu] = {", t.note.c_str(), type, t.name.c_str(),
                     static_cast<unsigned long long>(t.size));
        if (len == 0) std::fputs("0", f);
        for (size_t i = 0; i < len; ++i) {
            if (i % 24 == 0) std::fputs("\n", f);
            uint32_t x = t.v[i];
            if (x == 0) std::fputs("0,", f);
            else if (x < 10) std::fprintf(f, "%u,", x);
            else std::fprintf(f, "0x%X,", x);
        }
        std::fprintf(f, "\n};\nconst uint64_t %s_size = %llu;\n", t.name.c_str(),
                     static_cast<unsigned long long>(t.size));
        if (t.has_offset)
            std::fprintf(f, "const uint64_t %s_offset = 0x%llX;\n", t.name.c_str(),
                         static_cast<unsigned long long>(t.offset));
    }
    if (file == "tkv_tables_jis_enc.cpp") {
        std::fputs("\n/* Nothing reads these two: the _srg_bits tables are indexed like their"
                   " _srg tables (code point - 0x20000). */\n"
                   "const uint64_t _unibe2jis2022jp2004_table_srg_bits_offset = 0x2E20;\n"
                   "const uint64_t _unibe2jis2022jp3_table_srg_bits_offset = 0x2E20;\n",
                   f);
    }
    if (std::fclose(f) != 0) die("cannot write " + tmp);
    std::remove(path.c_str());
    if (std::rename(tmp.c_str(), path.c_str()) != 0) die("cannot rename " + tmp);
}

// The judging scanners' lookup tables, derived from the mapping tables
// above and written as one constant object.
struct JudgeSource {
    const Table *map[12];
    uint32_t get(tkv::judge::derive::Map m, uint64_t code) const
    {
        return map[static_cast<int>(m)]->get(code);
    }
};

template <typename T>
void write_array(FILE *f, const char *field, const T *v, size_t n)
{
    while (n > 0 && v[n - 1] == 0) --n;  // the rest is zero-filled
    std::fprintf(f, "    .%s = {", field);
    for (size_t i = 0; i < n; ++i) {
        if (i % 24 == 0) std::fputs("\n", f);
        const unsigned x = v[i];
        if (x < 10) std::fprintf(f, "%u,", x);
        else std::fprintf(f, "0x%X,", x);
    }
    if (n == 0) std::fputs("0", f);
    std::fputs("},\n", f);
}

void write_paged(FILE *f, const char *field, const tkv::judge::Paged &t)
{
    std::fprintf(f, "  .%s = {\n", field);
    write_array(f, "off", t.off, 256);
    write_array(f, "data", t.data, sizeof t.data);
    std::fputs("  },\n", f);
}

void write_judge_tables(const std::string &dir)
{
    using tkv::judge::derive::Map;
    JudgeSource src{};
    const std::pair<Map, const char *> names[] = {
        {Map::Sjis, "_sjis2unibe_table"},
        {Map::Sjis932, "_sjis2unibe932_table"},
        {Map::Sjis2004, "_sjis2unibe2004_table"},
        {Map::EucCommon, "_euc2unibecommon_table00"},
        {Map::Euc20932, "_euc2unibe20932_table00"},
        {Map::Euc51932, "_euc2unibe51932_table00"},
        {Map::EucMs, "_euc2unibems_table00"},
        {Map::Euc2004, "_euc2unibe2004_table00"},
        {Map::Euc20932_8f, "_euc2unibe20932_table8f"},
        {Map::EucMs_8f, "_euc2unibems_table8f"},
        {Map::Euc2004_8f, "_euc2unibe2004_table8f"},
        {Map::Props, "_unibe_def_table"},
    };
    for (auto &[m, n] : names) src.map[static_cast<int>(m)] = &g_tables.at(n);
    auto t = std::make_unique<tkv::judge::Tables>();
    tkv::judge::derive::build(*t, src);

    std::string path = dir + "/tkv_tables_judge.cpp";
    std::string tmp = path + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) die("cannot write " + tmp);
    std::fputs("/* GENERATED FILE - DO NOT EDIT.\n"
               " * Generated by tools/gentables.cpp: the judging scanners' lookup tables,\n"
               " * derived from the mapping tables by lib/judge/lookup_tables_derive.h.\n"
               " */\n"
               "#include \"judge/judge.h\"\n\n"
               "namespace tkv::judge {\n\n"
               "extern const Tables kTables;\n"
               "const Tables kTables = {\n",
               f);
    write_paged(f, "sjis", t->sjis);
    write_paged(f, "euc2", t->euc2);
    write_paged(f, "euc3", t->euc3);
    write_paged(f, "ucls", t->ucls);
    write_paged(f, "u16kind", t->u16kind);
    std::fprintf(f, "  .u8_keep_lo = 0x%X,\n  .u8_keep_hi = 0x%X,\n  .u8_lead_ranges = %s,\n",
                 t->u8_keep_lo, t->u8_keep_hi, t->u8_lead_ranges ? "true" : "false");
    write_array(f, "u16both", t->u16both, sizeof t->u16both / sizeof t->u16both[0]);
    std::fprintf(f, "  .sjis_fast = %s,\n  .euc_fast = %s,\n", t->sjis_fast ? "true" : "false",
                 t->euc_fast ? "true" : "false");
    write_array(f, "u8cls", t->u8cls, sizeof t->u8cls);
    std::fputs("};\n\n} // namespace tkv::judge\n", f);
    if (std::fclose(f) != 0) die("cannot write " + tmp);
    std::remove(path.c_str());
    if (std::rename(tmp.c_str(), path.c_str()) != 0) die("cannot rename " + tmp);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATA_DIR OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    g_data_dir = argv[1];
    const std::string out_dir = argv[2];

    // ----- base data -----
    auto jisx0208 = singles(load("jisx0208.txt"));
    auto jisx0212 = singles(load("jisx0212.txt"));
    auto plane1_all = load("jisx0213-plane1.txt");
    auto plane1 = singles(plane1_all);
    // The plane-1 characters that stand for a base and a combining mark.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> plane1_pairs;  // JIS code -> (base, mark)
    for (auto &e : plane1_all)
        if (e.cps.size() == 2) plane1_pairs[e.code] = {e.cps[0], e.cps[1]};
    auto plane2 = singles(load("jisx0213-plane2.txt"));
    auto cp932 = singles(load("cp932.txt"));
    auto cp932_further = singles(load("cp932-further.txt"));
    auto cp50221_rows = singles(load("cp50221-ibm-rows.txt"));
    auto ms_ibm_all = load("eucjp-ms-ibm.txt");
    auto bit200 = load("unicode-bit200.txt");
    auto nfkc = singles(load("halfwidth-nfkc.txt"));
    auto compositions = load("kana-compositions.txt");

    check(jisx0208.size() == 6879, "JIS X 0208 has " + std::to_string(jisx0208.size()) + " characters, want 6879");
    check(jisx0212.size() == 6067, "JIS X 0212 has " + std::to_string(jisx0212.size()) + " characters, want 6067");
    check(plane1_all.size() == 8797 && plane1.size() == 8772,
          "JIS X 0213 plane 1 has " + std::to_string(plane1_all.size()) + " codes (" +
              std::to_string(plane1.size()) + " single characters), want 8797 (8772)");
    check(plane1_pairs.size() == 25, "JIS X 0213 plane 1 has " + std::to_string(plane1_pairs.size()) +
                                         " base-and-mark characters, want 25");
    // A decoding table holds such a character as mark << 16 | base, a value
    // above U+10FFFF that no single code point takes.
    for (auto &[c, bm] : plane1_pairs)
        check(bm.first < 0x10000 && bm.second < 0x10000 && pair_entry(bm.first, bm.second) > 0x10FFFF,
              "JIS X 0213 code " + hex(c) + " is no pair of two BMP code points");
    check(plane2.size() == 2436, "JIS X 0213 plane 2 has " + std::to_string(plane2.size()) + " characters, want 2436");
    check(cp932_further.size() == 204, "CP932 further list has " + std::to_string(cp932_further.size()) + " entries");
    check(cp50221_rows.size() == 92, "CP50221 rows 0x73/0x74 list has " + std::to_string(cp50221_rows.size()) + " entries");
    for (auto &[c, u] : jisx0208) check(c >= 0x2121 && c <= 0x7426, "JIS X 0208 code " + hex(c));
    // Every JIS X 0208 character sits at the same code in plane 1.
    for (auto &[c, u] : jisx0208) {
        (void)u;
        check(plane1.count(c) == 1, "JIS X 0208 code " + hex(c) + " missing from JIS X 0213 plane 1");
    }

    // JIS X 0213:2004 additions to plane 1 (absent from the 2000 edition).
    const std::set<uint32_t> k2004Additions = {0x2E21, 0x2F7E, 0x4F54, 0x4F7E, 0x7427,
                                               0x7E7A, 0x7E7B, 0x7E7C, 0x7E7D, 0x7E7E};
    for (uint32_t c : k2004Additions) check(plane1.count(c) == 1, "2004 addition " + hex(c) + " missing");

    auto ident = [](uint32_t c) { return c; };
    auto euc = [](uint32_t c) { return jis_to_euc(c); };
    auto sjis = [](uint32_t c) { return jis_to_sjis(c); };

    // ======================= ISO-2022-JP decoding =======================
    {
        Table &t = add_table(Table("_jis2unibe2022jp_table", 32, 29744));
        t.note = "ISO-2022-JP: ASCII 0x01..0x7E, JIS X 0208.";
        for (uint32_t b = 1; b <= 0x7E; ++b) t.put(b, b);
        for (auto &[c, u] : jisx0208) t.put(c, u);
        apply_telling(t, kTellJis, ident);
    }
    {
        Table &t = add_table(Table("_jis2unibe50221_table01", 16, 32384));
        t.note = "CP50221: ASCII 0x01..0x7F, JIS X 0208, NEC row 13, user-defined rows 0x75..0x7E.";
        for (uint32_t b = 1; b <= 0x7F; ++b) t.put(b, b);
        for (auto &[c, u] : jisx0208) t.put(c, u);
        // NEC row 13 with the CP932 values, except the nine characters that
        // duplicate JIS X 0208 row 2.
        const std::set<uint32_t> skip = {0x2D70, 0x2D71, 0x2D72, 0x2D75, 0x2D76, 0x2D77, 0x2D7A, 0x2D7B, 0x2D7C};
        for (auto &[s, u] : cp932)
            if (s >= 0x8740 && s <= 0x879C && !skip.count(sjis_to_jis(s))) t.put(sjis_to_jis(s), u);
        for (uint32_t b1 = 0x75; b1 <= 0x7E; ++b1)
            for (uint32_t b2 = 0x21; b2 <= 0x7E; ++b2) t.put(b1 << 8 | b2, 0xE000 + (b1 - 0x75) * 94 + (b2 - 0x21));
        apply_telling(t, kTellJis, ident);
    }
    {
        Table &t = add_table(Table("_jis2unibe50221_table02", 16, 23648, 0x2220, true));
        t.note = "CP50221 JIS X 0212 set: JIS X 0212, IBM extensions in rows 0x73..0x74, user-defined rows 0x75..0x7E.";
        for (auto &[c, u] : jisx0212) t.put(c, u);
        for (auto &[c, u] : cp50221_rows) t.put(c, u);
        for (uint32_t b1 = 0x75; b1 <= 0x7E; ++b1)
            for (uint32_t b2 = 0x21; b2 <= 0x7E; ++b2) t.put(b1 << 8 | b2, 0xE3AC + (b1 - 0x75) * 94 + (b2 - 0x21));
        const uint32_t tell[3] = {0xFF5E, 0x00A6, 0};
        for (int i = 0; i < 3; ++i) t.set(kTelling0212Codes[i], tell[i]);
    }
    {
        Table &t = add_table(Table("_jis2unibe2022jp2004_table01", 32, 32384));
        t.note = "ISO-2022-JP-2004: ASCII 0x01..0x7E, JIS X 0213:2004 plane 1.";
        for (uint32_t b = 1; b <= 0x7E; ++b) t.put(b, b);
        for (auto &[c, u] : plane1) t.put(c, u);
        for (auto &[c, bm] : plane1_pairs) t.put(c, pair_entry(bm.first, bm.second));
        apply_telling(t, kTellJis2004, ident);
    }
    for (const char *n : {"_jis2unibe2022jp2004_table02", "_jis2unibe2022jp3_table02"}) {
        Table &t = add_table(Table(n, 32, 23904, 0x2120, true));
        t.note = "JIS X 0213 plane 2.";
        for (auto &[c, u] : plane2) t.put(c, u);
    }
    {
        Table &t = add_table(Table("_jis2unibe2022jp3_table01", 32, 32384));
        t.note = "ISO-2022-JP-3: ASCII 0x01..0x7E, JIS X 0213:2000 plane 1.";
        for (uint32_t b = 1; b <= 0x7E; ++b) t.put(b, b);
        for (auto &[c, u] : plane1)
            if (!k2004Additions.count(c)) t.put(c, u);
        for (auto &[c, bm] : plane1_pairs) t.put(c, pair_entry(bm.first, bm.second));
        apply_telling(t, kTellJis3, ident);
    }

    // ======================= Shift_JIS decoding =======================
    {
        Table &t = add_table(Table("_sjis2unibe_table", 16, 60080));
        t.note = "Shift_JIS: ASCII 0x01..0x7F, half-width katakana, JIS X 0208.";
        for (uint32_t b = 1; b <= 0x7F; ++b) t.put(b, b);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b) t.put(b, 0xFF61 + b - 0xA1);
        for (auto &[c, u] : jisx0208) t.put(jis_to_sjis(c), u);
        apply_telling(t, kTellSjis, sjis);
    }
    {
        Table &t = add_table(Table("_sjis2unibe932_table", 16, 64588));
        t.note = "CP932: JIS X 0208, NEC row 13, user-defined area, IBM extensions, further decode-only codes.";
        for (uint32_t b = 1; b <= 0x7F; ++b) t.put(b, b);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b) t.put(b, 0xFF61 + b - 0xA1);
        for (uint32_t b : {0x80u, 0xA0u, 0xFDu, 0xFEu, 0xFFu}) {
            check(cp932.count(b) == 1, "CP932 single byte " + hex(b, 2) + " missing from the data");
            t.put(b, cp932[b]);
        }
        for (auto &[c, u] : jisx0208) t.put(jis_to_sjis(c), u);
        for (auto &[s, u] : cp932)
            if (s >= 0x8740 && s <= 0x879C) t.put(s, u);  // NEC row 13, all 83
        uint32_t pua = 0xE000;
        for (uint32_t lead = 0xF0; lead <= 0xF9; ++lead)
            for (uint32_t trail = 0x40; trail <= 0xFC; ++trail)
                if (trail != 0x7F) t.put(lead << 8 | trail, pua++);
        check(pua == 0xE758, "CP932 user-defined area ends at U+" + hex(pua - 1));
        // IBM extensions, without the characters that duplicate NEC row 13
        // and JIS X 0208 (0xFA4A..0xFA54, 0xFA58..0xFA5B).
        for (auto &[s, u] : cp932)
            if (s >= 0xFA40 && s <= 0xFC4B && !(s >= 0xFA4A && s <= 0xFA54) && !(s >= 0xFA58 && s <= 0xFA5B))
                t.put(s, u);
        // The NEC-selected IBM extensions 0xED40..0xEEFC stay empty.
        for (auto &[s, u] : cp932_further) t.put(s, u);
        apply_telling(t, kTellMs, sjis);
        // CP932's own JIS X 0208 area agrees with the table.
        for (auto &[c, u] : jisx0208)
            check(cp932.count(jis_to_sjis(c)) && cp932[jis_to_sjis(c)] == t.get(jis_to_sjis(c)),
                  "CP932 data differs from the table at " + hex(jis_to_sjis(c)));
    }
    {
        Table &t = add_table(Table("_sjis2unibe2004_table", 32, 64768));
        t.note = "Shift_JIS-2004: ASCII 0x01..0x7F, half-width katakana, JIS X 0213:2004 planes 1 and 2.";
        for (uint32_t b = 1; b <= 0x7F; ++b) t.put(b, b);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b) t.put(b, 0xFF61 + b - 0xA1);
        for (auto &[c, u] : plane1) t.put(jis_to_sjis(c), u);
        for (auto &[c, bm] : plane1_pairs) t.put(jis_to_sjis(c), pair_entry(bm.first, bm.second));
        for (auto &[c, u] : plane2) t.put(plane2_to_sjis(c), u);
        apply_telling(t, kTellSjis2004, sjis);
    }

    // ======================= EUC-JP decoding =======================
    for (const char *n : {"_euc2unibecommon_table00", "_euc2unibe20932_table00"}) {
        Table &t = add_table(Table(n, 16, 62631));
        t.note = "EUC-JP: ASCII 0x01..0x7F, half-width katakana, JIS X 0208.";
        for (uint32_t b = 1; b <= 0x7F; ++b) t.put(b, b);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b) t.put(0x8E00 | b, 0xFF61 + b - 0xA1);
        for (auto &[c, u] : jisx0208) t.put(jis_to_euc(c), u);
        apply_telling(t, kTellJis, euc);
    }
    {
        Table &t = add_table(Table("_euc2unibe20932_table8f", 16, 19268, 0xA2A0, true));
        t.note = "CP20932 0x8F plane: JIS X 0212.";
        for (auto &[c, u] : jisx0212) t.put(jis_to_euc(c), u);
        const uint32_t tell[3] = {0xFF5E, 0x00A6, 0x2116};
        for (int i = 0; i < 3; ++i) t.set(jis_to_euc(kTelling0212Codes[i]), tell[i]);
    }
    // NEC row 13 at 0xADA1..0xADFC without the nine duplicates of row 2.
    auto nec_row13_euc = [&](Table &t) {
        const std::set<uint32_t> skip = {0xADF0, 0xADF1, 0xADF2, 0xADF5, 0xADF6, 0xADF7, 0xADFA, 0xADFB, 0xADFC};
        for (auto &[s, u] : cp932)
            if (s >= 0x8740 && s <= 0x879C) {
                uint32_t e = jis_to_euc(sjis_to_jis(s));
                if (!skip.count(e)) t.put(e, u);
            }
    };
    {
        Table &t = add_table(Table("_euc2unibe51932_table00", 16, 64767));
        t.note = "CP51932: ASCII 0x01..0x7F, half-width katakana, JIS X 0208, NEC row 13, NEC-selected IBM extensions.";
        for (uint32_t b = 1; b <= 0x7F; ++b) t.put(b, b);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b) t.put(0x8E00 | b, 0xFF61 + b - 0xA1);
        for (auto &[c, u] : jisx0208) t.put(jis_to_euc(c), u);
        nec_row13_euc(t);
        // NEC-selected IBM extensions (Shift_JIS 0xED40..0xEEFC) at rows 89
        // to 92; 0xFCFB (U+FFE2, a second not sign) stays empty.
        for (auto &[s, u] : cp932)
            if (s >= 0xED40 && s <= 0xEEFC) {
                uint32_t e = jis_to_euc(sjis_to_jis(s));
                if (e != 0xFCFB) t.put(e, u);
            }
        apply_telling(t, kTellMs, euc);
    }
    {
        Table &t = add_table(Table("_euc2unibems_table00", 16, 62631));
        t.note = "eucJP-ms: ASCII 0x01..0x7F, C1 bytes 0x80..0x8D and 0x90..0x9F, half-width katakana, JIS X 0208, NEC row 13.";
        for (uint32_t b = 1; b <= 0x9F; ++b)
            if (b != 0x8E && b != 0x8F) t.put(b, b);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b) t.put(0x8E00 | b, 0xFF61 + b - 0xA1);
        for (auto &[c, u] : jisx0208) t.put(jis_to_euc(c), u);
        nec_row13_euc(t);
        apply_telling(t, kTellMs, euc);
    }
    {
        Table &t = add_table(Table("_euc2unibems_table8f", 16, 21087, 0xA2A0, true));
        t.note = "eucJP-ms 0x8F plane: JIS X 0212, IBM extensions in rows 0x73..0x74.";
        for (auto &[c, u] : jisx0212) t.put(jis_to_euc(c), u);
        // The reversible entries of the charmap's IBM rows; its decode-only
        // entries (the Roman numerals U+2160.., U+3231, U+2116, U+2121, which
        // NEC row 13 holds) are left out.
        size_t n = 0;
        for (auto &e : ms_ibm_all)
            if (!e.irreversible && e.cps.size() == 1) {
                t.put(jis_to_euc(e.code), e.cps[0]);
                ++n;
            }
        check(n == 93, "eucJP-ms IBM rows give " + std::to_string(n) + " entries, want 93");
        const uint32_t tell[3] = {0x301C, 0xFFE4, 0};
        for (int i = 0; i < 3; ++i) t.set(jis_to_euc(kTelling0212Codes[i]), tell[i]);
    }
    {
        Table &t = add_table(Table("_euc2unibe2004_table00", 32, 65280));
        t.note = "EUC-JIS-2004: bytes 0x01..0x9F, half-width katakana, JIS X 0213:2004 plane 1.";
        for (uint32_t b = 1; b <= 0x9F; ++b) t.put(b, b);
        for (uint32_t b = 0xA1; b <= 0xDF; ++b) t.put(0x8E00 | b, 0xFF61 + b - 0xA1);
        for (auto &[c, u] : plane1) t.put(jis_to_euc(c), u);
        for (auto &[c, bm] : plane1_pairs) t.put(jis_to_euc(c), pair_entry(bm.first, bm.second));
        apply_telling(t, kTellEuc2004, euc);
    }
    {
        Table &t = add_table(Table("_euc2unibe2004_table8f", 32, 23895, 0xA1A0, true));
        t.note = "EUC-JIS-2004 0x8F plane: JIS X 0213 plane 2.";
        for (auto &[c, u] : plane2) t.put(jis_to_euc(c), u);
    }

    // ----- decoding invariants -----
    const std::pair<const char *, size_t> kDecCounts[] = {
        {"_jis2unibe2022jp_table", 7005},      {"_jis2unibe50221_table01", 8020},
        {"_jis2unibe50221_table02", 7098},     {"_jis2unibe2022jp2004_table01", 8923},
        {"_jis2unibe2022jp2004_table02", 2436}, {"_jis2unibe2022jp3_table01", 8913},
        {"_jis2unibe2022jp3_table02", 2436},   {"_sjis2unibe_table", 7069},
        {"_sjis2unibe932_table", 9614},        {"_sjis2unibe2004_table", 11423},
        {"_euc2unibecommon_table00", 7069},    {"_euc2unibe20932_table00", 7069},
        {"_euc2unibe20932_table8f", 6067},     {"_euc2unibe51932_table00", 7516},
        {"_euc2unibems_table00", 7173},        {"_euc2unibems_table8f", 6159},
        {"_euc2unibe2004_table00", 9019},      {"_euc2unibe2004_table8f", 2436},
    };
    for (auto &[n, want] : kDecCounts) {
        size_t got = g_tables.at(n).nonzero();
        check(got == want, std::string(n) + ": " + std::to_string(got) + " entries, want " + std::to_string(want));
    }
    check_telling(g_tables["_jis2unibe2022jp_table"], kTellJis, ident);
    check_telling(g_tables["_jis2unibe50221_table01"], kTellJis, ident);
    check_telling(g_tables["_jis2unibe2022jp2004_table01"], kTellJis2004, ident);
    check_telling(g_tables["_jis2unibe2022jp3_table01"], kTellJis3, ident);
    check_telling(g_tables["_sjis2unibe_table"], kTellSjis, sjis);
    check_telling(g_tables["_sjis2unibe932_table"], kTellMs, sjis);
    check_telling(g_tables["_sjis2unibe2004_table"], kTellSjis2004, sjis);
    check_telling(g_tables["_euc2unibecommon_table00"], kTellJis, euc);
    check_telling(g_tables["_euc2unibe20932_table00"], kTellJis, euc);
    check_telling(g_tables["_euc2unibe51932_table00"], kTellMs, euc);
    check_telling(g_tables["_euc2unibems_table00"], kTellMs, euc);
    check_telling(g_tables["_euc2unibe2004_table00"], kTellEuc2004, euc);
    check(g_tables["_jis2unibe2022jp2004_table02"].v == g_tables["_jis2unibe2022jp3_table02"].v,
          "the two plane-2 tables differ");
    for (uint64_t i = 0xEAA5; i < 60080; ++i)
        check(g_tables["_sjis2unibe_table"].v[i] == 0, "_sjis2unibe_table maps " + hex(i));

    // ======================= Encoding =======================
    auto T = [&](const char *n) -> Table & { return g_tables.at(n); };

    // ISO-2022-JP.
    {
        Table &t = add_table(Table("_unibe2jis2022jp_table", 16, 65510));
        Table &b = add_table(Table("_unibe2jis2022jp_table_bits", 8, 65510, 0, false, 255));
        t.note = "Inverse of _jis2unibe2022jp_table (set 4), ASCII in set 0.";
        b.note = "Character sets of _unibe2jis2022jp_table.";
        Enc e;
        e.inverse(T("_jis2unibe2022jp_table"), 4);
        // U+203E (overline): the byte 0x7E in ASCII (set 0), the form in
        // which the Unicode readers write it.
        e.set(0x203E, 0x7E, 0);
        emit_enc(e, t, &b, nullptr, nullptr);
    }
    {
        Table &t = add_table(Table("_unibe2jis50221_table", 16, 65510));
        Table &b = add_table(Table("_unibe2jis50221_table_bits", 8, 65520, 0, false, 255));
        t.note = "Inverse of the CP50221 tables (sets 4 and 6), ASCII in set 0, additions.";
        b.note = "Character sets of _unibe2jis50221_table.";
        Enc e;
        e.inverse(T("_jis2unibe50221_table01"), 4);
        e.inverse(T("_jis2unibe50221_table02"), 6);
        e.set(0x00A5, 0x5C, 2);
        e.set(0x203E, 0x7E, 2);
        for (uint32_t u = 0xFF61; u <= 0xFF9F; ++u) e.set(u, u - 0xFF61 + 0x21, 1);
        e.set(0x2225, 0x2142, 4);
        e.set(0xFF0D, 0x215D, 4);
        e.set(0xFFE0, 0x2171, 4);
        e.set(0xFFE1, 0x2172, 4);
        e.set(0xFFE2, 0x224C, 4);
        emit_enc(e, t, &b, nullptr, nullptr);
    }
    // Open cells of the two JIS X 0213 tables: U+00A5 and U+203E take the
    // plane-1 codes 0x216F and 0x2131 in the table's plane-1 set (the
    // ISO-2022-JP-3 decoding table maps those codes back to them).
    {
        Table &t = add_table(Table("_unibe2jis2022jp2004_table", 16, 65510));
        Table &b = add_table(Table("_unibe2jis2022jp2004_table_bits", 8, 65510, 0, false, 255));
        Table &s = add_table(Table("_unibe2jis2022jp2004_table_srg", 16, 42675));
        Table &sb = add_table(Table("_unibe2jis2022jp2004_table_srg_bits", 8, 42675, 0, false, 255));
        t.note = "Inverse of the ISO-2022-JP-2004 tables (sets 8 and 9), ASCII in set 0, additions.";
        b.note = "Character sets of _unibe2jis2022jp2004_table.";
        s.note = "Supplementary part (U+20000..U+2A6B2) of _unibe2jis2022jp2004_table.";
        sb.note = "Character sets of _unibe2jis2022jp2004_table_srg.";
        Enc e;
        e.inverse(T("_jis2unibe2022jp2004_table01"), 8);
        e.inverse(T("_jis2unibe2022jp2004_table02"), 9);
        // Where two codes decode alike, the higher code wins for these.
        e.set(0x2225, 0x2254, 8);
        e.set(0xFF0D, 0x2231, 8);
        e.set(0xFF5E, 0x2232, 8);
        const uint32_t add[][2] = {{0x00A2, 0x2171}, {0x00A3, 0x2172}, {0x00AC, 0x224C}, {0x2014, 0x213D},
                                   {0x2016, 0x2142}, {0x2212, 0x215D}, {0x301C, 0x2141}};
        for (auto &a : add) e.set(a[0], a[1], 8);
        for (uint32_t u = 0xFF61; u <= 0xFF9F; ++u) e.set(u, u - 0xFF61 + 0x21, 1);
        e.set(0x00A5, 0x216F, 8);  // open cell: plane-1 form
        e.set(0x203E, 0x2131, 8);  // open cell: plane-1 form
        emit_enc(e, t, &b, &s, &sb);
    }
    {
        Table &t = add_table(Table("_unibe2jis2022jp3_table", 16, 65510));
        Table &b = add_table(Table("_unibe2jis2022jp3_table_bits", 8, 65510, 0, false, 255));
        Table &s = add_table(Table("_unibe2jis2022jp3_table_srg", 16, 42675));
        Table &sb = add_table(Table("_unibe2jis2022jp3_table_srg_bits", 8, 42675, 0, false, 255));
        t.note = "Inverse of the ISO-2022-JP-3 tables (sets 7 and 9), ASCII in set 0, additions.";
        b.note = "Character sets of _unibe2jis2022jp3_table.";
        s.note = "Supplementary part (U+20000..U+2A6B2) of _unibe2jis2022jp3_table.";
        sb.note = "Character sets of _unibe2jis2022jp3_table_srg.";
        Enc e;
        e.inverse(T("_jis2unibe2022jp3_table01"), 7);
        e.inverse(T("_jis2unibe2022jp3_table02"), 9);
        const uint32_t add[][2] = {{0x00A2, 0x2171}, {0x00A3, 0x2172}, {0x2015, 0x213D},
                                   {0xFFE2, 0x224C}, {0xFFE3, 0x2131}, {0xFFE5, 0x216F}};
        for (auto &a : add) e.set(a[0], a[1], 7);
        e.set(0x00A5, 0x216F, 7);  // open cell: plane-1 form (as the inverse gives it)
        e.set(0x203E, 0x2131, 7);  // open cell: plane-1 form (as the inverse gives it)
        emit_enc(e, t, &b, &s, &sb);
    }

    // Shift_JIS.
    {
        Table &t = add_table(Table("_unibe2sjis_table", 16, 65520));
        t.note = "Inverse of _sjis2unibe_table, additions.";
        Enc e;
        e.inverse(T("_sjis2unibe_table"), 0);
        e.set(0x00A5, 0x5C);
        e.set(0x203E, 0x7E);
        emit_enc(e, t, nullptr, nullptr, nullptr);
    }
    {
        Table &t = add_table(Table("_unibe2sjis932_table", 16, 65510));
        t.note = "Inverse of _sjis2unibe932_table without its decode-only codes, additions.";
        std::set<uint32_t> skip = {0x80, 0xA0, 0xFD, 0xFE, 0xFF};
        for (auto &[s, u] : cp932_further) skip.insert(s);
        Enc e;
        e.inverse(T("_sjis2unibe932_table"), 0, 0, skip);
        const uint32_t add[][2] = {{0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x5C},   {0x00AC, 0x81CA},
                                   {0x2014, 0x815C}, {0x2016, 0x8161}, {0x2212, 0x817C}, {0x301C, 0x8160}};
        for (auto &a : add) e.set(a[0], a[1]);
        emit_enc(e, t, nullptr, nullptr, nullptr);
    }
    {
        Table &t = add_table(Table("_unibe2sjis2004_table", 16, 65510));
        Table &s = add_table(Table("_unibe2sjis2004_table_srg", 32, 42675));
        t.note = "Inverse of _sjis2unibe2004_table, changes and additions.";
        s.note = "Supplementary part (U+20000..U+2A6B2) of _unibe2sjis2004_table.";
        Enc e;
        e.inverse(T("_sjis2unibe2004_table"), 0);
        e.set(0x005C, 0x815F);
        e.set(0x007E, 0x81B0);
        e.set(0x00A5, 0x5C);
        e.set(0x203E, 0x7E);
        e.set(0x2014, 0x815C);
        e.remove(0x2015);
        emit_enc(e, t, nullptr, &s, nullptr);
    }

    // EUC-JP.
    {
        Table &t = add_table(Table("_unibe2euccommon_table", 16, 65510));
        t.note = "Inverse of _euc2unibecommon_table00, removals and additions.";
        Enc e;
        e.inverse(T("_euc2unibecommon_table00"), 0);
        for (uint32_t u : {0x00A2u, 0x00A3u, 0x00ACu, 0x2016u, 0x2212u}) e.remove(u);
        e.set(0xFF0D, 0xA1DD);
        e.set(0xFFE0, 0xA1F1);
        e.set(0xFFE1, 0xA1F2);
        e.set(0xFFE2, 0xA2CC);
        emit_enc(e, t, nullptr, nullptr, nullptr);
    }
    {
        Table &t = add_table(Table("_unibe2euc20932_table", 32, 65510));
        t.note = "Inverse of the CP20932 tables (0x8F codes as 0x8F0000 + code), removal and additions.";
        Enc e;
        e.inverse(T("_euc2unibe20932_table00"), 0);
        e.inverse(T("_euc2unibe20932_table8f"), 0, 0x8F0000);
        e.remove(0xFF5E);
        e.set(0x00A5, 0x5C);
        e.set(0xFF0D, 0xA1DD);
        e.set(0xFFE0, 0xA1F1);
        e.set(0xFFE1, 0xA1F2);
        e.set(0xFFE2, 0xA2CC);
        e.set(0xFFE4, 0x8FA2C3);
        emit_enc(e, t, nullptr, nullptr, nullptr);
    }
    const uint32_t kMsAdd[][2] = {{0x00A2, 0xA1F1}, {0x00A3, 0xA1F2}, {0x00A5, 0x5C},  {0x00AC, 0xA2CC},
                                  {0x2016, 0xA1C2}, {0x2212, 0xA1DD}, {0x301C, 0xA1C1}};
    {
        Table &t = add_table(Table("_unibe2euc51932_table", 16, 65510));
        t.note = "Inverse of _euc2unibe51932_table00, additions.";
        Enc e;
        e.inverse(T("_euc2unibe51932_table00"), 0);
        for (auto &a : kMsAdd) e.set(a[0], a[1]);
        emit_enc(e, t, nullptr, nullptr, nullptr);
    }
    {
        Table &t = add_table(Table("_unibe2eucms_table", 32, 65510));
        t.note = "Inverse of the eucJP-ms tables (0x8F codes as 0x8F0000 + code), additions.";
        Enc e;
        e.inverse(T("_euc2unibems_table00"), 0);
        e.inverse(T("_euc2unibems_table8f"), 0, 0x8F0000);
        for (auto &a : kMsAdd) e.set(a[0], a[1]);
        emit_enc(e, t, nullptr, nullptr, nullptr);
    }
    {
        Table &t = add_table(Table("_unibe2euc2004_table", 32, 65440));
        Table &s = add_table(Table("_unibe2euc2004_table_srg", 32, 42675));
        t.note = "Exact inverse of the EUC-JIS-2004 tables (0x8F codes as 0x8F0000 + code).";
        s.note = "Supplementary part (U+20000..U+2A6B2) of _unibe2euc2004_table.";
        Enc e;
        e.inverse(T("_euc2unibe2004_table00"), 0);
        e.inverse(T("_euc2unibe2004_table8f"), 0, 0x8F0000);
        emit_enc(e, t, nullptr, &s, nullptr);
    }
    // JIS X 0213 characters that stand for a base and a combining mark: the
    // writers of the JIS X 0213 variants join a base and the mark after it
    // into the pair's code.  Keys (base << 16 | mark) in ascending order with
    // the plane-1 codes beside them, and a bit per code point for the bases.
    {
        std::map<uint32_t, uint32_t> by_key;
        for (auto &[c, bm] : plane1_pairs) by_key[bm.first << 16 | bm.second] = c;
        Table &k = add_table(Table("_unibe2jisx0213pair_table", 32, by_key.size()));
        Table &c = add_table(Table("_unibe2jisx0213pair_table_code", 16, by_key.size()));
        uint32_t last_base = 0;
        for (auto &[key, code] : by_key) last_base = std::max(last_base, key >> 16);
        Table &b = add_table(Table("_unibe2jisx0213pair_table_base", 8, last_base / 8 + 1));
        k.note = "Base << 16 | mark of the JIS X 0213 characters that stand for two code points, ascending.";
        c.note = "Their JIS X 0213 plane-1 codes.";
        b.note = "Bit u % 8 of byte u / 8: U+u is the base of one of them.";
        size_t i = 0;
        for (auto &[key, code] : by_key) {
            k.v[i] = key;
            c.v[i] = code;
            ++i;
            const uint32_t base = key >> 16;
            b.v[base / 8] |= 1u << (base % 8);
            // The base alone is a two-byte code of the same set, which the
            // pair's code replaces in place.
            const Table &s = T("_unibe2sjis2004_table"), &e = T("_unibe2euc2004_table");
            check(s.get(base) > 0xFF && e.get(base) > 0xFF && e.get(base) <= 0xFFFF,
                  "pair base U+" + hex(base) + " has no two-byte code of its own");
            check(T("_unibe2jis2022jp2004_table").get(base) > 0xFF && T("_unibe2jis2022jp2004_table_bits").get(base) == 8,
                  "pair base U+" + hex(base) + " is not in set 8 of ISO-2022-JP-2004");
            check(T("_unibe2jis2022jp3_table").get(base) > 0xFF && T("_unibe2jis2022jp3_table_bits").get(base) == 7,
                  "pair base U+" + hex(base) + " is not in set 7 of ISO-2022-JP-3");
        }
    }

    // Entry 0 of the _bits tables (U+0000, U+20000) holds 0 like entry 0 of
    // every other table; it is never read.
    for (auto &n : g_order)
        if (n.size() > 5 && n.compare(n.size() - 5, 5, "_bits") == 0) g_tables[n].v[0] = 0;

    // ----- encoding invariants: the contested code points -----
    {
        const uint32_t cps[23] = {0x005C, 0x007E, 0x00A2, 0x00A3, 0x00A5, 0x00A6, 0x00AC, 0x2014,
                                  0x2015, 0x2016, 0x203E, 0x2212, 0x2225, 0x301C, 0xFF0D, 0xFF3C,
                                  0xFF5E, 0xFFE0, 0xFFE1, 0xFFE2, 0xFFE3, 0xFFE4, 0xFFE5};
        // value/set, '-' for no entry; the open cells hold the chosen forms.
        const std::pair<const char *, const char *> rows[] = {
            {"_unibe2jis2022jp_table",
             "5C/0 7E/0 2171/4 2172/4 - - 224C/4 - 213D/4 2142/4 7E/0 215D/4 - 2141/4 - 2140/4 - - - - 2131/4 - 216F/4"},
            {"_unibe2jis50221_table",
             "5C/0 7E/0 2171/4 2172/4 5C/2 2243/6 224C/4 - 213D/4 2142/4 7E/2 215D/4 2142/4 2141/4 215D/4 2140/4 "
             "2237/6 2171/4 2172/4 224C/4 2131/4 - 216F/4"},
            {"_unibe2jis2022jp2004_table",
             "5C/0 7E/0 2171/8 2172/8 216F/8 2925/8 224C/8 213D/8 213D/8 2142/8 2131/8 215D/8 2254/8 2141/8 "
             "2231/8 2140/8 2232/8 2171/8 2172/8 224C/8 2131/8 - 216F/8"},
            {"_unibe2jis2022jp3_table",
             "5C/0 7E/0 2171/7 2172/7 216F/7 2925/7 224C/7 213D/7 213D/7 2142/7 2131/7 215D/7 2254/7 2141/7 "
             "2231/7 2140/7 2232/7 2171/7 2172/7 224C/7 2131/7 - 216F/7"},
            {"_unibe2sjis_table", "5C 7E 8191 8192 5C - 81CA 815C - 8161 7E 817C - 8160 - 815F - - - - 8150 - 818F"},
            {"_unibe2sjis932_table",
             "5C 7E 8191 8192 5C - 81CA 815C 815C 8161 - 817C 8161 8160 817C 815F 8160 8191 8192 81CA 8150 FA55 818F"},
            {"_unibe2sjis2004_table",
             "815F 81B0 8191 8192 5C 8544 81CA 815C - 8161 7E 817C 81D2 8160 81AF 815F 81B0 - - - 8150 - 818F"},
            {"_unibe2euccommon_table", "5C 7E - - - - - - A1BD - - - - A1C1 A1DD A1C0 - A1F1 A1F2 A2CC A1B1 - A1EF"},
            {"_unibe2euc20932_table",
             "5C 7E A1F1 A1F2 5C 8FA2C3 A2CC - A1BD A1C2 - A1DD - A1C1 A1DD A1C0 - A1F1 A1F2 A2CC A1B1 8FA2C3 A1EF"},
            {"_unibe2euc51932_table",
             "5C 7E A1F1 A1F2 5C - A2CC - A1BD A1C2 - A1DD A1C2 A1C1 A1DD A1C0 A1C1 A1F1 A1F2 A2CC A1B1 FCFC A1EF"},
            {"_unibe2eucms_table",
             "5C 7E A1F1 A1F2 5C - A2CC - A1BD A1C2 - A1DD A1C2 A1C1 A1DD A1C0 A1C1 A1F1 A1F2 A2CC A1B1 8FA2C3 A1EF"},
            {"_unibe2euc2004_table",
             "5C 7E A1F1 A1F2 A1EF A9A5 A2CC A1BD - A1C2 A1B1 A1DD A2D4 A1C1 A2B1 A1C0 A2B2 - - - - - -"},
        };
        for (auto &[name, row] : rows) {
            std::istringstream in(row);
            const Table &t = g_tables.at(name);
            const Table *bits = g_tables.count(std::string(name) + "_bits") ? &g_tables.at(std::string(name) + "_bits") : nullptr;
            for (int i = 0; i < 23; ++i) {
                std::string tok;
                in >> tok;
                uint32_t want = 0;
                int want_set = -1;
                if (tok != "-") {
                    auto parts = split(tok, '/');
                    want = parse_hex(parts[0], name);
                    if (parts.size() > 1) want_set = static_cast<int>(parse_hex(parts[1], name));
                }
                uint32_t got = t.get(cps[i]);
                check(got == want, std::string(name) + ": U+" + hex(cps[i]) + " gives " + hex(got) + ", want " + hex(want));
                if (bits && want != 0)
                    check(static_cast<int>(bits->get(cps[i])) == want_set,
                          std::string(name) + ": U+" + hex(cps[i]) + " in set " + std::to_string(bits->get(cps[i])));
            }
        }
    }
    check(T("_unibe2jis2022jp2004_table_srg").nonzero() == 303, "_unibe2jis2022jp2004_table_srg: " + std::to_string(T("_unibe2jis2022jp2004_table_srg").nonzero()) + " entries, want 303");
    check(T("_unibe2jis2022jp3_table_srg").nonzero() == 302, "_unibe2jis2022jp3_table_srg: " + std::to_string(T("_unibe2jis2022jp3_table_srg").nonzero()) + " entries, want 302");
    check(T("_unibe2sjis2004_table_srg").nonzero() == 303, "_unibe2sjis2004_table_srg: " + std::to_string(T("_unibe2sjis2004_table_srg").nonzero()) + " entries, want 303");
    check(T("_unibe2euc2004_table_srg").nonzero() == 303, "_unibe2euc2004_table_srg: " + std::to_string(T("_unibe2euc2004_table_srg").nonzero()) + " entries, want 303");

    // ======================= Property bits =======================
    {
        Table &t = add_table(Table("_unibe_def_table", 16, 65536));
        t.note = "Property bits of every UTF-16 code unit.";
        const uint32_t ranges[][2] = {{0x0001, 0x04FF}, {0x1E30, 0x2FDF}, {0x2FF0, 0x9FFF}, {0xE000, 0xE757},
                                      {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFFEF}};
        for (auto &r : ranges)
            for (uint32_t u = r[0]; u <= r[1]; ++u) t.v[u] = 0x3;
        size_t n200 = 0;
        for (auto &e : bit200) {
            check(t.v[e.code] & 0x3, "bit 0x200 outside the handled ranges at U+" + hex(e.code));
            check(!(t.v[e.code] & 0x200), "bit 0x200 listed twice at U+" + hex(e.code));
            t.v[e.code] |= 0x200;
            ++n200;
        }
        check(n200 == 14223, "bit 0x200 on " + std::to_string(n200) + " code units, want 14223");
        // Kana that take the combining voiced (0x10) or semi-voiced (0x20)
        // sound mark, Cyrillic letters that take the diaeresis (0x40) or the
        // breve (0x80); 0x400 goes with each of them.
        const uint32_t voiced[] = {0x3031, 0x3033, 0x3046, 0x304B, 0x304D, 0x304F, 0x3051, 0x3053, 0x3055,
                                   0x3057, 0x3059, 0x305B, 0x305D, 0x305F, 0x3061, 0x3064, 0x3066, 0x3068,
                                   0x309D, 0x30A6, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7,
                                   0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30EF,
                                   0x30F0, 0x30F1, 0x30F2, 0x30FD};
        const uint32_t both[] = {0x306F, 0x3072, 0x3075, 0x3078, 0x307B, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB};
        for (uint32_t u : voiced) t.v[u] |= 0x410;
        for (uint32_t u : both) t.v[u] |= 0x430;
        for (uint32_t u : {0x0415u, 0x0435u}) t.v[u] |= 0x440;
        for (uint32_t u : {0x0418u, 0x0438u}) t.v[u] |= 0x480;
        // Half-width katakana that take the half-width voiced (0x1000) and
        // semi-voiced (0x2000) sound marks.
        for (uint32_t u = 0xFF76; u <= 0xFF84; ++u) t.v[u] |= 0x1000;
        for (uint32_t u : {0xFF66u, 0xFF73u, 0xFF9Cu}) t.v[u] |= 0x1000;
        for (uint32_t u = 0xFF8A; u <= 0xFF8E; ++u) t.v[u] |= 0x3000;
        // The voiced-mark bits agree with Unicode's compositions for the
        // kana that have one.
        for (auto &e : compositions) {
            uint32_t base = e.cps[0], mark = e.cps[1];
            check(t.v[base] & (mark == 0x3099 ? 0x10 : 0x20), "U+" + hex(base) + " lacks its sound-mark bit");
        }
    }

    // ======================= Half-width katakana widening =======================
    {
        Table &z = add_table(Table("_han_to_zen", 16, 63));
        Table &d = add_table(Table("_han_to_zen_d", 16, 55));
        Table &h = add_table(Table("_han_to_zen_h", 16, 5));
        z.note = "Full-width form (NFKC) of U+FF61..U+FF9F; the sound marks become U+309B and U+309C.";
        d.note = "Full-width form with the voiced sound mark of U+FF66..U+FF9C, or 0.";
        h.note = "Full-width form with the semi-voiced sound mark of U+FF8A..U+FF8E.";
        for (uint32_t i = 0; i < 63; ++i) {
            uint32_t hw = 0xFF61 + i;
            check(nfkc.count(hw) == 1, "no compatibility mapping for U+" + hex(hw));
            z.v[i] = nfkc[hw];
        }
        z.v[0xFF9E - 0xFF61] = 0x309B;
        z.v[0xFF9F - 0xFF61] = 0x309C;
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> compose;
        for (auto &e : compositions) compose[{e.cps[0], e.cps[1]}] = e.code;
        for (uint32_t i = 0; i < 55; ++i) {
            auto it = compose.find({z.v[0xFF66 - 0xFF61 + i], 0x3099});
            d.v[i] = it == compose.end() ? 0 : it->second;
        }
        for (uint32_t i = 0; i < 5; ++i) {
            auto it = compose.find({z.v[0xFF8A - 0xFF61 + i], 0x309A});
            h.v[i] = it == compose.end() ? 0 : it->second;
        }
        check(z.nonzero() == 63 && d.nonzero() == 23 && h.nonzero() == 5, "widening tables have wrong counts");
    }

    // ----- entry 0 (code 0, U+0000, U+20000) holds 0 in every code table -----
    for (auto &n : g_order)
        if (n.compare(0, 4, "_han") != 0 && n.compare(0, 25, "_unibe2jisx0213pair_table") != 0)
            check(g_tables[n].v[0] == 0, n + ": entry 0 is not 0");

    if (g_failures) {
        std::fprintf(stderr, "tkv_gentables: %d check(s) failed; no tables written\n", g_failures);
        return 1;
    }

    // ======================= Output =======================
    write_group(out_dir, "tkv_tables_jis_dec.cpp",
                {"_jis2unibe2022jp_table", "_jis2unibe50221_table01", "_jis2unibe50221_table02",
                 "_jis2unibe2022jp2004_table01", "_jis2unibe2022jp2004_table02", "_jis2unibe2022jp3_table01",
                 "_jis2unibe2022jp3_table02"},
                "ISO-2022-JP decoding tables.");
    write_group(out_dir, "tkv_tables_sjis_dec.cpp",
                {"_sjis2unibe_table", "_sjis2unibe932_table", "_sjis2unibe2004_table"}, "Shift_JIS decoding tables.");
    write_group(out_dir, "tkv_tables_euc_dec.cpp",
                {"_euc2unibecommon_table00", "_euc2unibe20932_table00", "_euc2unibe20932_table8f",
                 "_euc2unibe51932_table00", "_euc2unibems_table00", "_euc2unibems_table8f",
                 "_euc2unibe2004_table00", "_euc2unibe2004_table8f"},
                "EUC-JP decoding tables.");
    write_group(out_dir, "tkv_tables_jis_enc.cpp",
                {"_unibe2jis2022jp_table", "_unibe2jis2022jp_table_bits", "_unibe2jis50221_table",
                 "_unibe2jis50221_table_bits", "_unibe2jis2022jp2004_table", "_unibe2jis2022jp2004_table_bits",
                 "_unibe2jis2022jp2004_table_srg", "_unibe2jis2022jp2004_table_srg_bits", "_unibe2jis2022jp3_table",
                 "_unibe2jis2022jp3_table_bits", "_unibe2jis2022jp3_table_srg", "_unibe2jis2022jp3_table_srg_bits"},
                "ISO-2022-JP encoding tables.");
    write_group(out_dir, "tkv_tables_sjis_enc.cpp",
                {"_unibe2sjis_table", "_unibe2sjis932_table", "_unibe2sjis2004_table", "_unibe2sjis2004_table_srg"},
                "Shift_JIS encoding tables.");
    write_group(out_dir, "tkv_tables_euc_enc.cpp",
                {"_unibe2euccommon_table", "_unibe2euc20932_table", "_unibe2euc51932_table", "_unibe2eucms_table",
                 "_unibe2euc2004_table", "_unibe2euc2004_table_srg"},
                "EUC-JP encoding tables.");
    write_group(out_dir, "tkv_tables_misc.cpp",
                {"_unibe_def_table", "_han_to_zen", "_han_to_zen_d", "_han_to_zen_h", "_unibe2jisx0213pair_table",
                 "_unibe2jisx0213pair_table_code", "_unibe2jisx0213pair_table_base"},
                "Property table, half-width katakana widening tables, JIS X 0213 base-and-mark pairs.");
    write_judge_tables(out_dir);
    return 0;
}
