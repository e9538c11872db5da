// Tables of the code type names the tool reads and prints.
#include "type_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tkv.h"

namespace tkvcli {

namespace {

// The types of the registry in the order of their numbers.
std::vector<const TkvTypeInfo *> registry_types() {
    std::vector<const TkvTypeInfo *> v;
    for (int t = 0; t < 64; ++t)
        if (const TkvTypeInfo *info = tkv_type_info(t)) v.push_back(info);
    return v;
}

// The candidates of an undecided judgement (the types without a mark) in
// the order of their list: the legacy families, then UTF-16, UTF-8 and
// UTF-32, each in the order of its types.
const std::vector<const TkvTypeInfo *> &candidates() {
    static const std::vector<const TkvTypeInfo *> list = [] {
        std::vector<const TkvTypeInfo *> v;
        for (int family : {TKV_FAMILY_ASCII, TKV_FAMILY_JIS, TKV_FAMILY_SJIS, TKV_FAMILY_EUC, TKV_FAMILY_UTF16,
                           TKV_FAMILY_UTF8, TKV_FAMILY_UTF32})
            for (const TkvTypeInfo *info : registry_types())
                if (info->family == family && !info->bom) v.push_back(info);
        return v;
    }();
    return list;
}

// The family a formal name is followed by in the help when it does not say
// it itself ("CP932 - Shift JIS"); null when it does.
const char *family_note(const TkvTypeInfo &info) {
    static const struct {
        int family;
        const char *key; // what a name of the family says, in capitals
        const char *note;
    } notes[] = {{TKV_FAMILY_JIS, "JIS", "JIS"}, {TKV_FAMILY_SJIS, "SHIFT_JIS", "Shift JIS"},
                 {TKV_FAMILY_EUC, "EUC", "EUC-JP"}};
    std::string name = info.formal_name;
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto &n : notes)
        if (info.family == n.family) return name.find(n.key) == std::string::npos ? n.note : nullptr;
    return nullptr;
}

void append_padded(std::string &out, const std::string &text, size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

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
    for (const TkvTypeInfo *c : candidates()) {
        if (v == c->flag) {
            std::string name = c->judged_name;
            if (!quiet) name += "?";
            return name;
        }
    }
    std::string list;
    for (const TkvTypeInfo *c : candidates()) {
        if (v & c->flag) {
            if (!list.empty()) list += ", ";
            list += c->judged_name;
        }
    }
    return list.empty() ? "Unknown" : list;
}

// One line per type with a short name, in the order of the numbers: its
// short names (the UTF-16 forms have two), each with a comma, in columns
// one wider than the longest, then the formal name, followed by the family
// where the name does not say it.
std::string type_list() {
    size_t short_width = 0, formal_width = 0;
    for (const TkvTypeInfo *info : registry_types()) {
        if (!info->short_name) continue;
        short_width = std::max(short_width, std::strlen(info->short_name) + 2);
        if (info->short_alias) short_width = std::max(short_width, std::strlen(info->short_alias) + 2);
        if (family_note(*info)) formal_width = std::max(formal_width, std::strlen(info->formal_name));
    }
    std::string out;
    for (const TkvTypeInfo *info : registry_types()) {
        if (!info->short_name) continue;
        out += "    ";
        append_padded(out, std::string(info->short_name) + ",", short_width);
        if (info->short_alias) append_padded(out, std::string(info->short_alias) + ",", short_width);
        if (const char *note = family_note(*info)) {
            append_padded(out, info->formal_name, formal_width);
            out += " - ";
            out += note;
        } else {
            out += info->formal_name;
        }
        out += '\n';
    }
    return out;
}

} // namespace tkvcli
