/*
 * Declarations of the read-only mapping tables.  The definitions are
 * generated at build time from the published mapping data under data/
 * (see tools/); nobody edits them by hand.
 *
 * Every table has a 64-bit `<name>_size` (number of entries) and, where
 * entry 0 does not stand for code 0, a 64-bit `<name>_offset`.
 */
#ifndef TKV_TABLES_H
#define TKV_TABLES_H

#include "tkv.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TKV_TABLE(type, name)            \
    TKV_API extern const type name[];    \
    TKV_API extern const uint64_t name##_size;
#define TKV_TABLE_OFS(type, name)        \
    TKV_TABLE(type, name)                \
    TKV_API extern const uint64_t name##_offset;

/* ISO-2022-JP decoding. */
TKV_TABLE(uint32_t, _jis2unibe2022jp_table)
TKV_TABLE(uint16_t, _jis2unibe50221_table01)
TKV_TABLE_OFS(uint16_t, _jis2unibe50221_table02)
TKV_TABLE(uint32_t, _jis2unibe2022jp2004_table01)
TKV_TABLE_OFS(uint32_t, _jis2unibe2022jp2004_table02)
TKV_TABLE(uint32_t, _jis2unibe2022jp3_table01)
TKV_TABLE_OFS(uint32_t, _jis2unibe2022jp3_table02)

/* Shift_JIS decoding. */
TKV_TABLE(uint16_t, _sjis2unibe_table)
TKV_TABLE(uint16_t, _sjis2unibe932_table)
TKV_TABLE(uint32_t, _sjis2unibe2004_table)

/* EUC-JP decoding. */
TKV_TABLE(uint16_t, _euc2unibecommon_table00)
TKV_TABLE(uint16_t, _euc2unibe20932_table00)
TKV_TABLE_OFS(uint16_t, _euc2unibe20932_table8f)
TKV_TABLE(uint16_t, _euc2unibe51932_table00)
TKV_TABLE(uint16_t, _euc2unibems_table00)
TKV_TABLE_OFS(uint16_t, _euc2unibems_table8f)
TKV_TABLE(uint32_t, _euc2unibe2004_table00)
TKV_TABLE_OFS(uint32_t, _euc2unibe2004_table8f)

/* ISO-2022-JP encoding, with the character-set companions. */
TKV_TABLE(uint16_t, _unibe2jis2022jp_table)
TKV_TABLE(uint8_t, _unibe2jis2022jp_table_bits)
TKV_TABLE(uint16_t, _unibe2jis50221_table)
TKV_TABLE(uint8_t, _unibe2jis50221_table_bits)
TKV_TABLE(uint16_t, _unibe2jis2022jp2004_table)
TKV_TABLE(uint8_t, _unibe2jis2022jp2004_table_bits)
TKV_TABLE(uint16_t, _unibe2jis2022jp2004_table_srg)
TKV_TABLE(uint8_t, _unibe2jis2022jp2004_table_srg_bits)
TKV_API extern const uint64_t _unibe2jis2022jp2004_table_srg_bits_offset;
TKV_TABLE(uint16_t, _unibe2jis2022jp3_table)
TKV_TABLE(uint8_t, _unibe2jis2022jp3_table_bits)
TKV_TABLE(uint16_t, _unibe2jis2022jp3_table_srg)
TKV_TABLE(uint8_t, _unibe2jis2022jp3_table_srg_bits)
TKV_API extern const uint64_t _unibe2jis2022jp3_table_srg_bits_offset;

/* Shift_JIS encoding. */
TKV_TABLE(uint16_t, _unibe2sjis_table)
TKV_TABLE(uint16_t, _unibe2sjis932_table)
TKV_TABLE(uint16_t, _unibe2sjis2004_table)
TKV_TABLE(uint32_t, _unibe2sjis2004_table_srg)

/* EUC-JP encoding. */
TKV_TABLE(uint16_t, _unibe2euccommon_table)
TKV_TABLE(uint32_t, _unibe2euc20932_table)
TKV_TABLE(uint16_t, _unibe2euc51932_table)
TKV_TABLE(uint32_t, _unibe2eucms_table)
TKV_TABLE(uint32_t, _unibe2euc2004_table)
TKV_TABLE(uint32_t, _unibe2euc2004_table_srg)

/* Property bits of every UTF-16 code unit. */
TKV_TABLE(uint16_t, _unibe_def_table)

/* Half-width katakana widening. */
TKV_TABLE(uint16_t, _han_to_zen)
TKV_TABLE(uint16_t, _han_to_zen_d)
TKV_TABLE(uint16_t, _han_to_zen_h)

/* JIS X 0213 characters that stand for a base and a combining mark (1-4-87
 * is U+304B U+309A).  The decoding tables of the JIS X 0213 variants hold
 * them as mark << 16 | base, above U+10FFFF; for encoding, the keys
 * base << 16 | mark in ascending order, their plane-1 codes, and a bit per
 * code point that is the base of one of them. */
TKV_TABLE(uint32_t, _unibe2jisx0213pair_table)
TKV_TABLE(uint16_t, _unibe2jisx0213pair_table_code)
TKV_TABLE(uint8_t, _unibe2jisx0213pair_table_base)

#undef TKV_TABLE_OFS
#undef TKV_TABLE

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace tkv {
/* Property bits of the entries of _unibe_def_table. */
constexpr unsigned kPropHandled = 0x003;  /* in the ranges the library handles (both bits set together) */
constexpr unsigned kPropUnmapped = 0x200; /* in those ranges, but no Japanese code set maps it */
constexpr unsigned kPropJapaneseMask = kPropHandled | kPropUnmapped;
constexpr unsigned kPropTakesVoiced = 0x010;     /* kana that join U+3099 */
constexpr unsigned kPropTakesSemiVoiced = 0x020; /* kana that join U+309A */
constexpr unsigned kPropTakesDiaeresis = 0x040;  /* Cyrillic letters that join U+0308 */
constexpr unsigned kPropTakesBreve = 0x080;      /* Cyrillic letters that join U+0306 */
constexpr unsigned kPropTakesMark = kPropTakesVoiced | kPropTakesSemiVoiced | kPropTakesDiaeresis | kPropTakesBreve;
} /* namespace tkv */
#endif

#endif /* TKV_TABLES_H */
