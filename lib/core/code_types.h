// What each code type is: one row per type index, read by the judging masks,
// the conversion driver (table installation and dispatch), the copy, the
// line-ending walk and the tool's name lists.  Nothing else in the library
// restates these facts.
#ifndef TKV_CODE_TYPES_H
#define TKV_CODE_TYPES_H

#include <cstdint>

#include "core/mapping_tables.h"
#include "tkv.h"

namespace tkv {

// Families of code types: a reader and a writer each (Unicode forms are
// grouped by byte order, as the converters are).
enum class Family : uint8_t { None, Jis, Sjis, Euc, Utf8, Unibe, Unile };

constexpr int kTypeCount = TYPE_UTF32LE_BOM + 1;

// Decoding tables of a legacy type.  Sizes and offsets are pointers to the
// generated constants, so that the rows stay constant data.
struct DecodeTables {
    const void *table = nullptr;
    const uint64_t *size = nullptr;
    bool wide = false;               // 32-bit entries (16-bit otherwise)
    const void *table8f = nullptr;   // EUC-JP: the JIS X 0212 / plane 2 half
    const uint64_t *size8f = nullptr;
    const uint64_t *offset8f = nullptr;
};

// Encoding tables of a legacy type.  `bits` and the `srg` pair belong to
// ISO-2022-JP targets (the character-set companions), `srg` alone to EUC-JP
// and Shift_JIS (set once per context, see create_tkv).
struct EncodeTables {
    const void *table = nullptr;
    const uint64_t *size = nullptr;
    bool wide = false;
    const uint8_t *bits = nullptr;
    const uint64_t *bits_size = nullptr;
    const uint16_t *srg = nullptr;
    const uint64_t *srg_size = nullptr;
    const uint8_t *srg_bits = nullptr;
    const uint64_t *srg_bits_size = nullptr;
};

struct CodeTypeInfo {
    int index;
    uint32_t flag;        // 0: not a type of its own (Empty, unassigned)
    Family family;
    int convert_as;       // the type whose reader/writer converts it
    uint8_t unit;         // bytes per code unit
    bool big_endian;
    uint8_t mark_length;  // byte-order mark of the *_BOM types
    unsigned char mark[4];
    int mark_pair;        // the same form with/without the mark (0: none)
    bool beyond_bmp;      // holds characters beyond the BMP as such
    DecodeTables decode;
    EncodeTables encode;
};

namespace detail {

constexpr CodeTypeInfo none(int i) { return {i, 0, Family::None, 0, 1, false, 0, {}, 0, false, {}, {}}; }

constexpr CodeTypeInfo legacy(int i, Family f, bool beyond, DecodeTables d, EncodeTables e) {
    return {i, 1u << (i + 5), f, i, 1, false, 0, {}, 0, beyond, d, e};
}

constexpr CodeTypeInfo unicode(int i, uint8_t unit, bool be, bool with_mark) {
    const Family f = unit == 1 ? Family::Utf8 : be ? Family::Unibe : Family::Unile;
    CodeTypeInfo t{i, 1u << (i + 1), f, i, unit, be, 0, {}, with_mark ? i - 1 : i + 1, !with_mark, {}, {}};
    if (with_mark) {
        if (unit == 1) {
            t.mark_length = 3;
            t.mark[0] = 0xEF, t.mark[1] = 0xBB, t.mark[2] = 0xBF;
        } else {
            t.mark_length = unit;
            // U+FEFF in the form's own unit and byte order.
            for (int k = 0; k < unit; ++k) t.mark[k] = 0;
            t.mark[be ? unit - 1 : 0] = 0xFF;
            t.mark[be ? unit - 2 : 1] = 0xFE;
        }
    }
    return t;
}

} // namespace detail

// Indexed by the type index (0..29).
inline constexpr CodeTypeInfo kCodeTypes[kTypeCount] = {
    detail::none(TYPE_EMPTY),
    // ASCII is read and written as plain Shift_JIS.
    {TYPE_ASCII, FLAG_ASCII, Family::Sjis, TYPE_SJIS, 1, false, 0, {}, 0, false, {}, {}},
    detail::legacy(TYPE_JIS, Family::Jis, false,
                   {_jis2unibe2022jp_table, &_jis2unibe2022jp_table_size, true},
                   {_unibe2jis2022jp_table, &_unibe2jis2022jp_table_size, false, _unibe2jis2022jp_table_bits,
                    &_unibe2jis2022jp_table_bits_size}),
    detail::legacy(TYPE_JIS_CP50221, Family::Jis, false,
                   {_jis2unibe50221_table01, &_jis2unibe50221_table01_size, false},
                   {_unibe2jis50221_table, &_unibe2jis50221_table_size, false, _unibe2jis50221_table_bits,
                    &_unibe2jis50221_table_bits_size}),
    detail::legacy(TYPE_JIS_2004, Family::Jis, true,
                   {_jis2unibe2022jp2004_table01, &_jis2unibe2022jp2004_table01_size, true},
                   {_unibe2jis2022jp2004_table, &_unibe2jis2022jp2004_table_size, false,
                    _unibe2jis2022jp2004_table_bits, &_unibe2jis2022jp2004_table_bits_size,
                    _unibe2jis2022jp2004_table_srg, &_unibe2jis2022jp2004_table_srg_size,
                    _unibe2jis2022jp2004_table_srg_bits, &_unibe2jis2022jp2004_table_srg_bits_size}),
    detail::legacy(TYPE_JIS_3, Family::Jis, false,
                   {_jis2unibe2022jp3_table01, &_jis2unibe2022jp3_table01_size, true},
                   {_unibe2jis2022jp3_table, &_unibe2jis2022jp3_table_size, false, _unibe2jis2022jp3_table_bits,
                    &_unibe2jis2022jp3_table_bits_size, _unibe2jis2022jp3_table_srg,
                    &_unibe2jis2022jp3_table_srg_size, _unibe2jis2022jp3_table_srg_bits,
                    &_unibe2jis2022jp3_table_srg_bits_size}),
    detail::legacy(TYPE_SJIS, Family::Sjis, false, {_sjis2unibe_table, &_sjis2unibe_table_size, false},
                   {_unibe2sjis_table, &_unibe2sjis_table_size, false}),
    detail::legacy(TYPE_SJIS_CP932, Family::Sjis, false, {_sjis2unibe932_table, &_sjis2unibe932_table_size, false},
                   {_unibe2sjis932_table, &_unibe2sjis932_table_size, false}),
    detail::legacy(TYPE_SJIS_2004, Family::Sjis, true, {_sjis2unibe2004_table, &_sjis2unibe2004_table_size, true},
                   {_unibe2sjis2004_table, &_unibe2sjis2004_table_size, false}),
    detail::legacy(TYPE_EUC, Family::Euc, false,
                   {_euc2unibecommon_table00, &_euc2unibecommon_table00_size, false},
                   {_unibe2euccommon_table, &_unibe2euccommon_table_size, false}),
    detail::legacy(TYPE_EUC_CP20932, Family::Euc, false,
                   {_euc2unibe20932_table00, &_euc2unibe20932_table00_size, false, _euc2unibe20932_table8f,
                    &_euc2unibe20932_table8f_size, &_euc2unibe20932_table8f_offset},
                   {_unibe2euc20932_table, &_unibe2euc20932_table_size, true}),
    detail::legacy(TYPE_EUC_CP51932, Family::Euc, false,
                   {_euc2unibe51932_table00, &_euc2unibe51932_table00_size, false},
                   {_unibe2euc51932_table, &_unibe2euc51932_table_size, false}),
    detail::legacy(TYPE_EUC_MS, Family::Euc, false,
                   {_euc2unibems_table00, &_euc2unibems_table00_size, false, _euc2unibems_table8f,
                    &_euc2unibems_table8f_size, &_euc2unibems_table8f_offset},
                   {_unibe2eucms_table, &_unibe2eucms_table_size, true}),
    detail::legacy(TYPE_EUC_2004, Family::Euc, true,
                   {_euc2unibe2004_table00, &_euc2unibe2004_table00_size, true, _euc2unibe2004_table8f,
                    &_euc2unibe2004_table8f_size, &_euc2unibe2004_table8f_offset},
                   {_unibe2euc2004_table, &_unibe2euc2004_table_size, true}),
    // 14..19 are not assigned.
    detail::none(14), detail::none(15), detail::none(16), detail::none(17), detail::none(18), detail::none(19),
    detail::unicode(TYPE_UTF8, 1, false, false),
    detail::unicode(TYPE_UTF8_BOM, 1, false, true),
    detail::unicode(TYPE_UTF16BE, 2, true, false),
    detail::unicode(TYPE_UTF16BE_BOM, 2, true, true),
    detail::unicode(TYPE_UTF16LE, 2, false, false),
    detail::unicode(TYPE_UTF16LE_BOM, 2, false, true),
    detail::unicode(TYPE_UTF32BE, 4, true, false),
    detail::unicode(TYPE_UTF32BE_BOM, 4, true, true),
    detail::unicode(TYPE_UTF32LE, 4, false, false),
    detail::unicode(TYPE_UTF32LE_BOM, 4, false, true),
};

// The row of a type index, or the row of TYPE_EMPTY (family None) for any
// number that is not an index.
constexpr const CodeTypeInfo &code_type(int t) {
    return t >= 0 && t < kTypeCount ? kCodeTypes[t] : kCodeTypes[TYPE_EMPTY];
}

constexpr Family family_of(int t) { return code_type(t).family; }
constexpr bool is_unicode_family(Family f) { return f == Family::Utf8 || f == Family::Unibe || f == Family::Unile; }
constexpr bool has_mark(int t) { return code_type(t).mark_length > 0; }
constexpr bool is_utf32(int t) { return code_type(t).unit == 4; }
// Unit width of a type: 2 for UTF-16, 4 for UTF-32, 1 otherwise.
constexpr int type_unit(int t) { return code_type(t).unit; }
// The flag of a type index (0 for Empty and unassigned numbers).
constexpr uint32_t flag_of(int t) { return code_type(t).flag; }

// Sets of flags, named from the rows.
constexpr uint32_t flags_of_family(Family f, bool with_marks = true) {
    uint32_t m = 0;
    for (const CodeTypeInfo &t : kCodeTypes)
        if (t.family == f && t.index != TYPE_ASCII && (with_marks || t.mark_length == 0)) m |= t.flag;
    return m;
}
constexpr uint32_t kJisFlags = flags_of_family(Family::Jis);
constexpr uint32_t kSjisFlags = flags_of_family(Family::Sjis);
constexpr uint32_t kEucFlags = flags_of_family(Family::Euc);
constexpr uint32_t kUnicodeFlagsWithoutMark = flags_of_family(Family::Utf8, false) |
                                              flags_of_family(Family::Unibe, false) |
                                              flags_of_family(Family::Unile, false);
constexpr uint32_t kUtf16Flags = FLAG_UTF16BE | FLAG_UTF16LE;

static_assert(kJisFlags == 0x780u && kSjisFlags == 0x3800u && kEucFlags == 0x7C000u);
static_assert(kUnicodeFlagsWithoutMark == 0x2AA00000u);

} // namespace tkv

#endif // TKV_CODE_TYPES_H
