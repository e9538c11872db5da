// Tables of the code type names the tool reads and prints.
#include "type_names.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "tkv.h"

namespace tkvcli {

namespace {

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

// Names come from the library's registry: short names exactly as written,
// formal names in any letter case, for the types that have a short name.
int lookup_type(const char *value) {
    for (int t = 0; t < 64; ++t) {
        const TkvTypeInfo *info = tkv_type_info(t);
        if (!info || !info->short_name) continue;
        if (std::strcmp(value, info->short_name) == 0 ||
            (info->short_alias && std::strcmp(value, info->short_alias) == 0) ||
            compare_nocase(value, info->formal_name) == 0)
            return t;
    }
    return -1;
}

namespace {

const char *judged_name(int type) {
    const TkvTypeInfo *info = tkv_type_info(type);
    return info ? info->judged_name : type == TYPE_EMPTY ? "Empty" : "Unknown";
}

} // namespace

std::string type_name(int value, bool quiet) {
    if (value < 0) return "Unknown";
    if (value < 64) return judged_name(value);
    const uint32_t v = static_cast<uint32_t>(value);
    for (const auto &c : kCandidates) {
        if (v == c.flag) {
            std::string name = judged_name(c.type);
            if (!quiet) name += "?";
            return name;
        }
    }
    std::string list;
    for (const auto &c : kCandidates) {
        if (v & c.flag) {
            if (!list.empty()) list += ", ";
            list += judged_name(c.type);
        }
    }
    return list.empty() ? "Unknown" : list;
}

} // namespace tkvcli
