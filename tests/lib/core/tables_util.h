// Helpers of the mapping-table tests: a uniform view of the tables, lookups
// done the way the library does them (one unsigned index, one bounds test),
// and a reader for the committed mapping data under data/.  The reader is the
// tests' own: the data must not come through the generator under test.
#ifndef TKV_TESTS_TABLES_UTIL_H
#define TKV_TESTS_TABLES_UTIL_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/mapping_tables.h"

namespace tables_test {

struct TableRef {
    const char *name;
    const void *data;
    int width;  // bits per entry
    uint64_t size;
    uint64_t offset;

    // Entry for code c: index c - offset when below the size, else none.
    uint32_t at(uint64_t code) const {
        uint64_t i = code - offset;  // wraps for codes below the offset
        if (i >= size) return 0;
        return raw(i);
    }
    uint32_t raw(uint64_t i) const {
        switch (width) {
        case 8: return static_cast<const uint8_t *>(data)[i];
        case 16: return static_cast<const uint16_t *>(data)[i];
        default: return static_cast<const uint32_t *>(data)[i];
        }
    }
};

template <typename T>
constexpr int width_of(const T *) { return static_cast<int>(sizeof(T) * 8); }

#define TKV_TREF(t) (::tables_test::TableRef{#t, t, ::tables_test::width_of(t), t##_size, 0})
#define TKV_TREF_OFS(t) (::tables_test::TableRef{#t, t, ::tables_test::width_of(t), t##_size, t##_offset})

inline std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04llX", static_cast<unsigned long long>(v));
    return buf;
}

// Reads a data/ file: "CODE VALUE" or "CODE-CODE VALUE-VALUE" lines in
// hexadecimal, '#' comments; values joined with '+' (sequences) are
// skipped, and so are lines flagged "irreversible" when asked.
inline std::map<uint32_t, uint32_t> read_map(const std::string &file, bool skip_irreversible = false) {
    std::string path = std::string(TKV_SOURCE_DIR) + "/data/" + file;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<uint32_t, uint32_t> m;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string code, value, flag;
        ls >> code >> value >> flag;
        if (value.find('+') != std::string::npos) continue;
        if (skip_irreversible && flag == "irreversible") continue;
        auto dash_c = code.find('-'), dash_v = value.find('-');
        uint32_t c0 = static_cast<uint32_t>(std::stoul(code.substr(0, dash_c), nullptr, 16));
        uint32_t c1 = dash_c == std::string::npos ? c0 : static_cast<uint32_t>(std::stoul(code.substr(dash_c + 1), nullptr, 16));
        uint32_t v0 = static_cast<uint32_t>(std::stoul(value.substr(0, dash_v), nullptr, 16));
        for (uint32_t c = c0; c <= c1; ++c) m[c] = v0 + (c - c0);
    }
    return m;
}

// The sequences of two code points of a data/ file ("CODE BASE+MARK"):
// code -> {base, mark}.
inline std::map<uint32_t, std::pair<uint32_t, uint32_t>> read_pairs(const std::string &file) {
    std::string path = std::string(TKV_SOURCE_DIR) + "/data/" + file;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string code, value;
        ls >> code >> value;
        const auto plus = value.find('+');
        if (plus == std::string::npos) continue;
        m[static_cast<uint32_t>(std::stoul(code, nullptr, 16))] = {
            static_cast<uint32_t>(std::stoul(value.substr(0, plus), nullptr, 16)),
            static_cast<uint32_t>(std::stoul(value.substr(plus + 1), nullptr, 16))};
    }
    return m;
}

// Ranges "FIRST[-LAST]" of a data/ file.
inline std::vector<std::pair<uint32_t, uint32_t>> read_ranges(const std::string &file) {
    std::string path = std::string(TKV_SOURCE_DIR) + "/data/" + file;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<std::pair<uint32_t, uint32_t>> r;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto dash = line.find('-');
        uint32_t a = static_cast<uint32_t>(std::stoul(line.substr(0, dash), nullptr, 16));
        uint32_t b = dash == std::string::npos ? a : static_cast<uint32_t>(std::stoul(line.substr(dash + 1), nullptr, 16));
        r.emplace_back(a, b);
    }
    return r;
}

// JIS code (row and cell bytes 0x21..0x7E) to Shift_JIS.
inline uint32_t sjis_of(uint32_t jis) {
    uint32_t b1 = jis >> 8, b2 = jis & 0xFF;
    uint32_t lead = (b1 + 1) / 2 + (b1 <= 0x5E ? 0x70 : 0xB0);
    uint32_t trail = (b1 % 2) ? b2 + 0x1F + (b2 >= 0x60 ? 1 : 0) : b2 + 0x7E;
    return lead << 8 | trail;
}

// JIS X 0213 plane-2 code to Shift_JIS-2004.
inline uint32_t sjis_of_plane2(uint32_t jis) {
    uint32_t row = (jis >> 8) - 0x20;
    uint32_t lead;
    if (row >= 79) {
        lead = 0xF5 + (row - 79) / 2;
    } else {
        static const std::map<uint32_t, uint32_t> kLead = {{1, 0xF0}, {8, 0xF0},  {3, 0xF1},  {4, 0xF1},  {5, 0xF2},
                                                          {12, 0xF2}, {13, 0xF3}, {14, 0xF3}, {15, 0xF4}, {78, 0xF4}};
        lead = kLead.at(row);
    }
    uint32_t b2 = jis & 0xFF;
    uint32_t trail = (row % 2) ? b2 + 0x1F + (b2 >= 0x60 ? 1 : 0) : b2 + 0x7E;
    return lead << 8 | trail;
}

// Shift_JIS code (lead 0x81..0x9F, 0xE0..0xEF) to JIS code.
inline uint32_t jis_of_sjis(uint32_t s) {
    uint32_t lead = s >> 8, trail = s & 0xFF;
    uint32_t row2 = (lead - (lead >= 0xE0 ? 0xB0 : 0x70)) * 2;  // the even row of the pair
    if (trail >= 0x9F) return row2 << 8 | (trail - 0x7E);
    return (row2 - 1) << 8 | (trail - (trail >= 0x80 ? 0x20 : 0x1F));
}

}  // namespace tables_test

#endif
