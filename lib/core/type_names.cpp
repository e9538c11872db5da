// Code-type names and status messages, and the conversions between them.
#include <cstring>

#include "tkv.h"

extern "C" {

// Rows go by the index and flag they hold, never by position: index 7 has no
// row, and rows 13 and 14 are placeholders (flag 0, index 0).
const TkvTypeName _typeNames[] = {
    {0u, 0, "Empty"},
    {0x40u, 1, "ASCII"},
    {0x80u, 2, "JIS(ISO-2022-JP)"},
    {0x100u, 3, "JIS(CP50221)"},
    {0x200u, 4, "JIS2(ISO-2022-2004)"},
    {0x400u, 5, "JIS3(ISO-2022-JP-3)"},
    {0x800u, 6, "Shift_JIS(CP932)"},
    {0x2000u, 8, "Shift_JIS-2004"},
    {0x4000u, 9, "EUC"},
    {0x8000u, 10, "EUC1(CP20932)"},
    {0x10000u, 11, "EUC2(CP51932)"},
    {0x20000u, 12, "EUC3(EUC-MS)"},
    {0x40000u, 13, "EUC4(eucJP-2004)"},
    {0u, 0, "DUMMY1"},
    {0u, 0, "DUMMY2"},
    {0x200000u, 20, "UTF8"},
    {0x400000u, 21, "UTF8_BOM"},
    {0x800000u, 22, "UTF16BE"},
    {0x1000000u, 23, "UTF16BE_BOM"},
    {0x2000000u, 24, "UTF16LE"},
    {0x4000000u, 25, "UTF16LE_BOM"},
    {0x8000000u, 26, "UTF32BE"},
    {0x10000000u, 27, "UTF32BE_BOM"},
    {0x20000000u, 28, "UTF32LE"},
    {0x40000000u, 29, "UTF32LE_BOM"},
};
// 25 rows; row 0 "Empty" and the placeholder rows 13 and 14 have flag 0, so the name lists leave
// them out and give the other 22.
const int _typeNamesSize = sizeof(_typeNames) / sizeof(_typeNames[0]);

// Each message is UTF-8 of the form NAME:text; statuses run from 0 down to -24, and -9 has no row.
const TkvStatusMessage _satusMessage[] = {
    {0, "SUCCESS:処理成功"},
    {-1, "EOF:入力ファイルの終わり"},
    {-2, "ENOTEXISTS:ファイルは存在せず"},
    {-3, "ENOTFILE:通常ファイルではない"},
    {-4, "EALLOC:メモリー・アロケート・エラー"},
    {-5, "EROPEN:入力ファイル・オープン・エラー"},
    {-6, "EWOPEN:出力ファイル・オープン・エラー"},
    {-7, "EREAD:入力エラー"},
    {-8, "EWRITE:出力エラー"},
    {-10, "EIOMODE:入出力モード誤り"},
    {-11, "EIOFDRANGE:ファイル記述子範囲誤り"},
    {-12, "EIONOTOPEN:未オープン・ファイルへのアクセス"},
    {-13, "EIOMAX:上限を超えたファイル・オープン"},
    {-20, "ECTYPE:コード・タイプ誤り"},
    {-21, "EBOM:BOM 不正（未使用）"},
    {-22, "EUEXPEOD:予期せぬデータの終わり"},
    {-23, "ECHAR:コード値エラー"},
    {-24, "ELTYPE:改行コード・タイプ誤り"},
};
const int _satusMessageSize = sizeof(_satusMessage) / sizeof(_satusMessage[0]);

} // extern "C"

namespace {

constexpr const char kUnknown[] = "Unknown";

// No bound: dst must hold the name and its NUL, up to 20 bytes for "JIS2(ISO-2022-2004)". Returns
// the length without the NUL.
int copy_name(char *dst, const char *name) {
    const size_t n = std::strlen(name);
    std::memcpy(dst, name, n + 1);
    return static_cast<int>(n);
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_upper(*a) != ascii_upper(*b)) return false;
    return *a == *b;
}

// Writes the names of the qualifying rows separated by ";".  `length` counts
// the characters the list may take; the NUL comes in addition.  A name that
// does not fit ends the list: no name is ever cut.
template <class Qualifies>
int write_name_list(char *dst, size_t length, Qualifies qualifies) {
    size_t written = 0;
    for (int row = 1; row < _typeNamesSize; ++row) {
        if (!qualifies(_typeNames[row].flag)) continue;
        const char *name = _typeNames[row].name;
        const size_t n = std::strlen(name);
        // A name that would pass `length` ends the list, and the separator after it must fit too.
        if (written + n > length) break;
        std::memcpy(dst + written, name, n);
        written += n;
        if (written + 1 > length) break;
        dst[written++] = ';';
    }
    // With length 10 and the flags of ASCII and UTF8: "ASCII" takes 5, ';' makes 6, "UTF8" reaches
    // 10, the next ';' would pass 10, giving "ASCII;UTF8". With length 9 "UTF8" does not fit and
    // the trailing ';' is dropped, leaving "ASCII".
    if (written > 0 && dst[written - 1] == ';') --written;
    // The NUL goes at `written`, at most `length`, so dst needs length + 1 bytes.
    dst[written] = '\0';
    return static_cast<int>(written);
}

} // namespace

extern "C" {

// Type 0 meets row 0 first and gives "Empty"; an index with no row, such as 7, gives "Unknown".
TKV_API int tkv_typeto_name(char *dst, int type) {
    for (int row = 0; row < _typeNamesSize; ++row) {
        if (_typeNames[row].index == type)
            return copy_name(dst, _typeNames[row].name);
    }
    return copy_name(dst, kUnknown);
}

TKV_API int tkv_nameto_type(const char *name) {
    if (!name) return ECTYPE;
    char folded[256];
    size_t n = 0;
    // Names over 255 characters are cut; no table name is that long, so a cut name matches no row.
    for (; n < sizeof(folded) - 1 && name[n] != '\0'; ++n) folded[n] = ascii_upper(name[n]);
    folded[n] = '\0';
    // Row 0 is skipped, so "Empty" gives ECTYPE.
    for (int row = 1; row < _typeNamesSize; ++row) {
        if (equal_ignoring_case(folded, _typeNames[row].name)) return _typeNames[row].index;
    }
    return ECTYPE;
}

TKV_API int tkv_multi_type_names(char *dst, size_t length, int types) {
    if (length == 0) return 0;
    // Below 64 the value is one type index (indices stop at 29), negative ones included; from 64
    // on it is a mask of flags, the smallest being 0x40.
    if (types < 64) {
        // One name, held to `length` like a list: written whole or not at all.
        char name[32];
        const int n = tkv_typeto_name(name, types);
        if (static_cast<size_t>(n) > length) {
            dst[0] = '\0';
            return 0;
        }
        std::memcpy(dst, name, static_cast<size_t>(n) + 1);
        return n;
    }
    const uint32_t mask = static_cast<uint32_t>(types);
    return write_name_list(dst, length, [mask](uint32_t flag) { return (flag & mask) != 0; });
}

TKV_API int tkv_all_type_names(char *dst, size_t length) {
    if (length == 0) return 0;
    return write_name_list(dst, length, [](uint32_t flag) { return flag != 0; });
}

TKV_API int tkv_all_type_names_length(void) {
    // Each named row counts its length plus one: n names need n - 1 separators and one NUL. A
    // buffer of this many bytes, passed with length one less, holds the whole list from
    // tkv_all_type_names.
    int total = 0;
    for (int row = 0; row < _typeNamesSize; ++row) {
        if (_typeNames[row].flag > 0) total += static_cast<int>(std::strlen(_typeNames[row].name)) + 1;
    }
    return total;
}

} // extern "C"
