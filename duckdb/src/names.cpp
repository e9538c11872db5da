#include "names.hpp"

#include <cstring>

#include "tkv.h"

namespace tkv_duckdb {

namespace {

std::vector<CodeType> ReadRegistry() {
    std::vector<CodeType> types;
#ifdef TKV_DUCKDB_HAVE_REGISTRY
    for (int t = 1; t < 64; ++t) {
        const TkvTypeInfo *info = tkv_type_info(t);
        if (!info) continue;
        CodeType type{t, info->flag, info->formal_name, {info->formal_name}};
        if (info->short_name && std::strcmp(info->short_name, info->formal_name) != 0)
            type.names.emplace_back(info->short_name);
        for (const char *const *alias = info->aliases; alias && *alias; ++alias) type.names.emplace_back(*alias);
        types.push_back(std::move(type));
    }
#else
    // A library without the registry: the judging names are all it has.
    for (int row = 1; row < _typeNamesSize; ++row) {
        if (_typeNames[row].flag == 0) continue;
        types.push_back({_typeNames[row].index, _typeNames[row].flag, _typeNames[row].name, {_typeNames[row].name}});
    }
#endif
    return types;
}

} // namespace

const std::vector<CodeType> &CodeTypes() {
    static const std::vector<CodeType> types = ReadRegistry();
    return types;
}

int LookupType(const std::string &name) {
#ifdef TKV_DUCKDB_HAVE_REGISTRY
    return tkv_lookup_type(name.c_str());
#else
    return tkv_nameto_type(name.c_str());
#endif
}

std::string TypeName(int type) {
    for (const CodeType &t : CodeTypes())
        if (t.type == type) return t.formal_name;
    return std::string();
}

std::string StatusName(int status) {
#ifdef TKV_DUCKDB_HAVE_REGISTRY
    if (const char *name = tkv_status_name(status)) return name;
#endif
    return "status " + std::to_string(status);
}

} // namespace tkv_duckdb
