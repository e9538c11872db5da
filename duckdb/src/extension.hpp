#pragma once

namespace duckdb {
class ExtensionLoader;
}

namespace tkv_duckdb {

// tkv_detect, tkv_decode and tkv_encode.
void RegisterScalarFunctions(duckdb::ExtensionLoader &loader);
// The "tkv-<name>" encodings of read_csv.
void RegisterEncodings(duckdb::ExtensionLoader &loader);

} // namespace tkv_duckdb
