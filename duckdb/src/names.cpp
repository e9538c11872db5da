/*
 * Reads libtkv's registry of code types once and answers name and status lookups. CodeTypes fills
 * a function-local static on first use, which C++ initializes only once even across threads;
 * TypeName scans that list, while LookupType and StatusName call libtkv directly.
 */
#include "names.hpp"

#include <cstring>

#include "tkv.h"

namespace tkv_duckdb {

namespace {

// Asks tkv_type_info about each number from 1 to 63 and skips those it has no info for. A type's
// names start with its formal name, then add the short name only where it differs, then the short
// alias and the aliases up to the null that ends them.
std::vector<CodeType> ReadRegistry() {
    std::vector<CodeType> types;
    for (int t = 1; t < 64; ++t) {
        const TkvTypeInfo *info = tkv_type_info(t);
        if (!info) continue;
        CodeType type{t, info->flag, info->formal_name, {info->formal_name}};
        if (info->short_name && std::strcmp(info->short_name, info->formal_name) != 0)
            type.names.emplace_back(info->short_name);
        if (info->short_alias) type.names.emplace_back(info->short_alias);
        for (const char *const *alias = info->aliases; alias && *alias; ++alias) type.names.emplace_back(*alias);
        types.push_back(std::move(type));
    }
    return types;
}

} // namespace

const std::vector<CodeType> &CodeTypes() {
    static const std::vector<CodeType> types = ReadRegistry();
    return types;
}

int LookupType(const std::string &name) {
    return tkv_lookup_type(name.c_str());
}

std::string TypeName(int type) {
    for (const CodeType &t : CodeTypes())
        if (t.type == type) return t.formal_name;
    return std::string();
}

std::string StatusName(int status) {
    if (const char *name = tkv_status_name(status)) return name;
    return "status " + std::to_string(status);
}

} // namespace tkv_duckdb
