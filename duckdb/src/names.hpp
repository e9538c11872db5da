// The code types as the library's registry names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tkv_duckdb {

struct CodeType {
    int type;
    uint32_t flag;
    std::string formal_name; // "CP932": what the functions return
    std::vector<std::string> names; // every name it is known by (formal, short)
};

// Every type that names an encoding, in the registry's order.
const std::vector<CodeType> &CodeTypes();
// The type a name (any case) stands for, or a negative status.
int LookupType(const std::string &name);
// The formal name of a type; empty for a value that is no type.
std::string TypeName(int type);
// The name of a status ("EUEXPEOD"), or its number.
std::string StatusName(int status);

} // namespace tkv_duckdb
