// Tables of the code type names the tool reads and prints.
#include "type_names.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "tkv.h"

namespace tkvcli {

namespace {

struct NamedType {
    const char *name;
    int type;
};

const NamedType kShortNames[] = {
    {"j", 2},     {"j1", 3},     {"j2", 4},    {"j3", 5},     {"s", 6},     {"s1", 7},
    {"s2", 8},    {"e", 9},      {"e1", 10},   {"e2", 11},    {"e3", 12},   {"e4", 13},
    {"u8", 20},   {"u8m", 21},   {"ub", 22},   {"u16b", 22},  {"ubm", 23},  {"u16bm", 23},
    {"ul", 24},   {"u16l", 24},  {"ulm", 25},  {"u16lm", 25}, {"u32b", 26}, {"u32bm", 27},
    {"u32l", 28}, {"u32lm", 29},
};

// Sorted without regard to the case of ASCII letters.
const NamedType kFormalNames[] = {
    {"CP20932", 10},          {"CP50221", 3},        {"CP51932", 11},
    {"CP932", 7},             {"EUC-JIS-2004", 13},  {"EUC-JP", 9},
    {"eucJP-ms", 12},         {"ISO-2022-JP", 2},    {"ISO-2022-JP-2004", 4},
    {"ISO-2022-JP-3", 5},     {"Shift_JIS", 6},      {"Shift_JIS-2004", 8},
    {"UTF-16BE", 22},         {"UTF-16BE-BOM", 23},  {"UTF-16LE", 24},
    {"UTF-16LE-BOM", 25},     {"UTF-32BE", 26},      {"UTF-32BE-BOM", 27},
    {"UTF-32LE", 28},         {"UTF-32LE-BOM", 29},  {"UTF-8", 20},
    {"UTF-8-BOM", 21},
};

const char *const kTypeNames[30] = {
    "Empty",    "ascii",        "iso-2022-jp", "cp50221",      "iso-2022-jp-2004",
    "iso-2022-jp-3", "shift_jis", "cp932",     "shift_jis-2004", "euc-jp",
    "cp20932",  "cp51932",      "eucJP-ms",    "euc-jis-2004", nullptr,
    nullptr,    nullptr,        nullptr,       nullptr,        nullptr,
    "utf-8",    "utf-8_bom",    "utf-16be",    "utf-16be_bom", "utf-16le",
    "utf-16le_bom", "utf-32be", "utf-32be_bom", "utf-32le",    "utf-32le_bom",
};

// The candidate flags of an undecided judgement, in the order of their list.
const struct {
    uint32_t flag;
    int type;
} kCandidates[] = {
    {FLAG_ASCII, 1},     {FLAG_JIS, 2},         {FLAG_JIS_CP50221, 3},  {FLAG_JIS_2004, 4},
    {FLAG_JIS_3, 5},     {FLAG_SJIS, 6},        {FLAG_SJIS_CP932, 7},   {FLAG_SJIS_2004, 8},
    {FLAG_EUC, 9},       {FLAG_EUC_CP20932, 10}, {FLAG_EUC_CP51932, 11}, {FLAG_EUC_MS, 12},
    {FLAG_EUC_2004, 13}, {FLAG_UTF16BE, 22},    {FLAG_UTF16LE, 24},     {FLAG_UTF8, 20},
    {FLAG_UTF32BE, 26},  {FLAG_UTF32LE, 28},
};

} // namespace

int compare_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        const int ca = std::toupper(static_cast<unsigned char>(*a));
        const int cb = std::toupper(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int lookup_type(const char *value) {
    for (const NamedType &n : kShortNames)
        if (std::strcmp(n.name, value) == 0) return n.type;
    int lo = 0;
    int hi = static_cast<int>(sizeof kFormalNames / sizeof kFormalNames[0]) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compare_nocase(value, kFormalNames[mid].name);
        if (c == 0) return kFormalNames[mid].type;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

std::string type_name(int value, bool quiet) {
    if (value < 0) return "Unknown";
    if (value < 64) return value < 30 && kTypeNames[value] ? kTypeNames[value] : "Unknown";
    const uint32_t v = static_cast<uint32_t>(value);
    for (const auto &c : kCandidates) {
        if (v == c.flag) {
            std::string name = kTypeNames[c.type];
            if (!quiet) name += "?";
            return name;
        }
    }
    std::string list;
    for (const auto &c : kCandidates) {
        if (v & c.flag) {
            if (!list.empty()) list += ", ";
            list += kTypeNames[c.type];
        }
    }
    return list.empty() ? "Unknown" : list;
}

} // namespace tkvcli
