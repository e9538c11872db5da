// The registry: what every front end needs to know about a code type (its
// names, family, unit and byte order) and the names of the statuses.  The
// facts come from the rows of core/code_types.h; the names from the table
// below, which is the only list of them.
#include <cstring>
#include <string>

#include "core/code_types.h"
#include "tkv.h"

namespace {

using tkv::Family;

// One row of names for a code type; `type` is the index the registry files it under, so rows need
// no order. Only ASCII lacks a short name, and every row sets formal_name and judged_name, which
// tkv_lookup_type compares without a null test.
struct Names {
    int type;
    const char *short_name;
    const char *formal_name;
    const char *judged_name;
    const char *short_alias; // the UTF-16 forms have two short names
    // The names of the library's own type-name table (tkv_typeto_name).
    const char *aliases[2];
};

// Every type of a family; "Shift_JIS(CP932)" is what tkv_typeto_name gives
// for plain Shift_JIS (index 6), so it names that type.
constexpr Names kNames[] = {
    {TYPE_ASCII, nullptr, "ASCII", "ascii", nullptr, {}},
    {TYPE_JIS, "j", "ISO-2022-JP", "iso-2022-jp", nullptr, {"JIS(ISO-2022-JP)"}},
    {TYPE_JIS_CP50221, "j1", "CP50221", "cp50221", nullptr, {"JIS(CP50221)"}},
    {TYPE_JIS_2004, "j2", "ISO-2022-JP-2004", "iso-2022-jp-2004", nullptr, {"JIS2(ISO-2022-2004)"}},
    {TYPE_JIS_3, "j3", "ISO-2022-JP-3", "iso-2022-jp-3", nullptr, {"JIS3(ISO-2022-JP-3)"}},
    {TYPE_SJIS, "s", "Shift_JIS", "shift_jis", nullptr, {"Shift_JIS(CP932)"}},
    {TYPE_SJIS_CP932, "s1", "CP932", "cp932", nullptr, {}},
    {TYPE_SJIS_2004, "s2", "Shift_JIS-2004", "shift_jis-2004", nullptr, {}},
    {TYPE_EUC, "e", "EUC-JP", "euc-jp", nullptr, {"EUC"}},
    {TYPE_EUC_CP20932, "e1", "CP20932", "cp20932", nullptr, {"EUC1(CP20932)"}},
    {TYPE_EUC_CP51932, "e2", "CP51932", "cp51932", nullptr, {"EUC2(CP51932)"}},
    {TYPE_EUC_MS, "e3", "eucJP-ms", "eucJP-ms", nullptr, {"EUC3(EUC-MS)"}},
    {TYPE_EUC_2004, "e4", "EUC-JIS-2004", "euc-jis-2004", nullptr, {"EUC4(eucJP-2004)"}},
    {TYPE_UTF8, "u8", "UTF-8", "utf-8", nullptr, {"UTF8"}},
    {TYPE_UTF8_BOM, "u8m", "UTF-8-BOM", "utf-8_bom", nullptr, {"UTF8_BOM"}},
    {TYPE_UTF16BE, "ub", "UTF-16BE", "utf-16be", "u16b", {"UTF16BE"}},
    {TYPE_UTF16BE_BOM, "ubm", "UTF-16BE-BOM", "utf-16be_bom", "u16bm", {"UTF16BE_BOM"}},
    {TYPE_UTF16LE, "ul", "UTF-16LE", "utf-16le", "u16l", {"UTF16LE"}},
    {TYPE_UTF16LE_BOM, "ulm", "UTF-16LE-BOM", "utf-16le_bom", "u16lm", {"UTF16LE_BOM"}},
    {TYPE_UTF32BE, "u32b", "UTF-32BE", "utf-32be", nullptr, {"UTF32BE"}},
    {TYPE_UTF32BE_BOM, "u32bm", "UTF-32BE-BOM", "utf-32be_bom", nullptr, {"UTF32BE_BOM"}},
    {TYPE_UTF32LE, "u32l", "UTF-32LE", "utf-32le", nullptr, {"UTF32LE"}},
    {TYPE_UTF32LE_BOM, "u32lm", "UTF-32LE-BOM", "utf-32le_bom", nullptr, {"UTF32LE_BOM"}},
};

// ASCII is told by its index before the family is looked at. Both Unicode byte orders split by
// unit width: 4 bytes give UTF-32, any other width UTF-16; an unlisted family yields 0.
constexpr int family_constant(const tkv::CodeTypeInfo &t) {
    if (t.index == TYPE_ASCII) return TKV_FAMILY_ASCII;
    switch (t.family) {
    case Family::Jis: return TKV_FAMILY_JIS;
    case Family::Sjis: return TKV_FAMILY_SJIS;
    case Family::Euc: return TKV_FAMILY_EUC;
    case Family::Utf8: return TKV_FAMILY_UTF8;
    case Family::Unibe:
    case Family::Unile: return t.unit == 4 ? TKV_FAMILY_UTF32 : TKV_FAMILY_UTF16;
    default: return 0;
    }
}

// Filled once from kNames and code_type(); rows sit at their type number, so a lookup is a plain
// index.
struct Registry {
    TkvTypeInfo rows[tkv::kTypeCount] = {};
    // True only at indices some kNames row names; the other rows stay zeroed and tkv_type_info
    // returns null for them.
    bool present[tkv::kTypeCount] = {};
    Registry() {
        for (const Names &n : kNames) {
            const tkv::CodeTypeInfo &t = tkv::code_type(n.type);
            TkvTypeInfo &r = rows[n.type];
            r.type = n.type;
            r.flag = t.flag;
            r.family = family_constant(t);
            r.unit_bytes = t.unit;
            r.big_endian = t.big_endian ? 1 : 0;
            r.bom = t.mark_length > 0 ? 1 : 0;
            r.short_name = n.short_name;
            r.formal_name = n.formal_name;
            r.judged_name = n.judged_name;
            r.short_alias = n.short_alias;
            // The alias array is referred to, not copied; kNames has static storage, so the
            // pointer lasts the program's life.
            r.aliases = n.aliases;
            present[n.type] = true;
        }
    }
};

// Built on the first call and kept; C++ makes concurrent first calls wait for that one
// construction.
const Registry &registry() {
    static const Registry r;
    return r;
}

// Folds only ASCII a–z, so other bytes must match exactly. Equal only when both strings end
// together: "u8" against "u8m" stops with 'm' left over and gives false.
bool same_ignoring_case(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 32) : *a;
        const char y = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// "EUEXPEOD" of "EUEXPEOD:...": the name before the colon of each message.
struct StatusNames {
    // Indexed by the negated status: slot 22 holds the name of status -22; slots with no message
    // stay empty.
    std::string names[64];
    StatusNames() {
        for (int i = 0; i < _satusMessageSize; ++i) {
            const int s = -_satusMessage[i].status;
            // Positive statuses and those at -64 or below have no slot.
            if (s < 0 || s >= 64) continue;
            const char *m = _satusMessage[i].message;
            const char *colon = std::strchr(m, ':');
            // "EUEXPEOD:..." of status -22 gives "EUEXPEOD" in slot 22; a message with no colon is
            // taken whole.
            names[s] = colon ? std::string(m, static_cast<size_t>(colon - m)) : std::string(m);
        }
    }
};

} // namespace

extern "C" const TkvTypeInfo *tkv_type_info(int type) {
    if (type < 0 || type >= tkv::kTypeCount || !registry().present[type]) return nullptr;
    return &registry().rows[type];
}

extern "C" int tkv_lookup_type(const char *name) {
    if (!name) return ECTYPE;
    for (const Names &n : kNames) {
        // Rows are tried in table order and the first match wins; "shift_jis(cp932)" is found
        // through the alias of the TYPE_SJIS row.
        if ((n.short_name && same_ignoring_case(name, n.short_name)) ||
            (n.short_alias && same_ignoring_case(name, n.short_alias)) || same_ignoring_case(name, n.formal_name) ||
            same_ignoring_case(name, n.judged_name))
            return n.type;
        for (const char *a : n.aliases)
            if (a && same_ignoring_case(name, a)) return n.type;
    }
    return ECTYPE;
}

extern "C" const char *tkv_status_name(int status) {
    static const StatusNames names;
    // Only 0 down to -63 have slots; the names are split out on the first call.
    if (status > 0 || status <= -64) return nullptr;
    const std::string &n = names.names[-status];
    // A status without a message, such as -9, leaves its slot empty and gives null.
    return n.empty() ? nullptr : n.c_str();
}
