// The judging lookup tables are written by the table generator as constant
// data; derived again here from the mapping tables the library carries, they
// must come out the same, field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "judge/lookup_tables_derive.h"

namespace {

using tkv::judge::Paged;
using tkv::judge::Tables;
using tkv::judge::derive::Map;

// Yields the table entry for code, or 0 for any code outside [offset, offset + size); checking
// code >= offset first keeps the unsigned subtraction from wrapping. With offset 100 and size 10,
// code 105 reads table[5], while 99 and 110 both give 0.
template <typename T>
uint32_t entry(const T *table, uint64_t size, uint64_t offset, uint64_t code) {
    return code >= offset && code - offset < size ? table[code - offset] : 0;
}

// Serves the derivation one lookup per Map over the library's mapping tables. Only the three 8f
// tables start at their own offset; every other table is indexed from code 0.
struct Installed {
    uint32_t get(Map m, uint64_t c) const {
        switch (m) {
        case Map::Sjis: return entry(_sjis2unibe_table, _sjis2unibe_table_size, 0, c);
        case Map::Sjis932: return entry(_sjis2unibe932_table, _sjis2unibe932_table_size, 0, c);
        case Map::Sjis2004: return entry(_sjis2unibe2004_table, _sjis2unibe2004_table_size, 0, c);
        case Map::EucCommon: return entry(_euc2unibecommon_table00, _euc2unibecommon_table00_size, 0, c);
        case Map::Euc20932: return entry(_euc2unibe20932_table00, _euc2unibe20932_table00_size, 0, c);
        case Map::Euc51932: return entry(_euc2unibe51932_table00, _euc2unibe51932_table00_size, 0, c);
        case Map::EucMs: return entry(_euc2unibems_table00, _euc2unibems_table00_size, 0, c);
        case Map::Euc2004: return entry(_euc2unibe2004_table00, _euc2unibe2004_table00_size, 0, c);
        case Map::Euc20932_8f:
            return entry(_euc2unibe20932_table8f, _euc2unibe20932_table8f_size, _euc2unibe20932_table8f_offset, c);
        case Map::EucMs_8f:
            return entry(_euc2unibems_table8f, _euc2unibems_table8f_size, _euc2unibems_table8f_offset, c);
        case Map::Euc2004_8f:
            return entry(_euc2unibe2004_table8f, _euc2unibe2004_table8f_size, _euc2unibe2004_table8f_offset, c);
        case Map::Props: return entry(_unibe_def_table, _unibe_def_table_size, 0, c);
        }
        // Reached only for a Map value that no case names, and answers 0 just like a code out of
        // range.
        return 0;
    }
};

// Compared by what a scanner reads (page offsets may differ only if the
// pages do, which the data comparison catches).
void expect_same(const Paged &a, const Paged &b, const char *name) {
    // Reads every 16-bit code through the paged lookup and reports only the first mismatch, so one
    // bad page gives a single failure with its code in hex.
    for (unsigned c = 0; c < 65536; ++c) {
        if (a[c] != b[c]) {
            ADD_FAILURE() << name << " differs at " << std::hex << c;
            return;
        }
    }
    // Checked only once the data agree, so any difference left here lies in the page offsets
    // alone.
    EXPECT_EQ(std::memcmp(a.off, b.off, sizeof a.off), 0) << name;
}

TEST(JudgeTables, GeneratedTablesMatchTheDerivation) {
    auto derived = std::make_unique<Tables>();
    // The derivation fills its own Tables from the Installed lookups; the copy it is checked
    // against is the constant one returned by tables().
    tkv::judge::derive::build(*derived, Installed{});
    const Tables &t = tkv::judge::tables();
    expect_same(derived->sjis, t.sjis, "sjis");
    expect_same(derived->euc2, t.euc2, "euc2");
    expect_same(derived->euc3, t.euc3, "euc3");
    expect_same(derived->ucls, t.ucls, "ucls");
    expect_same(derived->u16kind, t.u16kind, "u16kind");
    // The fields from here on are not paged, so they are compared as raw bytes or with plain
    // equality.
    EXPECT_EQ(std::memcmp(derived->u16both, t.u16both, sizeof t.u16both), 0);
    EXPECT_EQ(std::memcmp(derived->u8cls, t.u8cls, sizeof t.u8cls), 0);
    EXPECT_EQ(derived->u8_keep_lo, t.u8_keep_lo);
    EXPECT_EQ(derived->u8_keep_hi, t.u8_keep_hi);
    EXPECT_EQ(derived->u8_lead_ranges, t.u8_lead_ranges);
    EXPECT_EQ(derived->sjis_fast, t.sjis_fast);
    EXPECT_EQ(derived->euc_fast, t.euc_fast);
}

} // namespace
