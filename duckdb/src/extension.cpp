// Entry point of the extension proper, called by the loader (loader.cpp).
#include "duckdb/main/extension/extension_loader.hpp"

#include "extension.hpp"

extern "C" __attribute__((visibility("default"))) void tkv_duckdb_impl_init(duckdb::ExtensionLoader &loader) {
    loader.SetDescription("Judges and decodes Japanese text encodings (Shift_JIS, CP932, EUC-JP, ISO-2022-JP, "
                          "UTF-16/32 and their variants)");
    tkv_duckdb::RegisterEncodings(loader);
    tkv_duckdb::RegisterScalarFunctions(loader);
}
