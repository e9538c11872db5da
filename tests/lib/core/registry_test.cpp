// The registry of code types and statuses.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "tkv.h"

namespace {

// Returns a copy of s with f applied to each byte; each byte is cast to unsigned char first so
// that bytes above 0x7F never reach toupper or tolower as negative values.
std::string with_case(const char *s, int (*f)(int)) {
    std::string r(s);
    for (char &c : r) c = static_cast<char>(f(static_cast<unsigned char>(c)));
    return r;
}

} // namespace

TEST(Registry, EveryTypeOfAFamilyHasARowWhoseNamesLeadBackToIt) {
    std::set<std::string> seen;
    int rows = 0;
    // Only types 1 to 13 and 20 to 29 have rows, 13 + 10 = 23 in all, which the final count
    // checks.
    for (int t = -1; t < 70; ++t) {
        const TkvTypeInfo *info = tkv_type_info(t);
        const bool typed = (t >= 1 && t <= 13) || (t >= 20 && t <= 29);
        ASSERT_EQ(info != nullptr, typed) << t;
        if (!info) continue;
        ++rows;
        EXPECT_EQ(info->type, t);
        // The flag is one bit per type, e.g. t = 6 gives 0x40 << 5 = 0x800 and t = 21 gives
        // 0x200000 << 1 = 0x400000.
        EXPECT_EQ(info->flag, t <= 13 ? 0x40u << (t - 1) : 0x200000u << (t - 20));
        std::vector<const char *> names = {info->formal_name, info->judged_name};
        if (info->short_name) names.push_back(info->short_name);
        if (info->short_alias) names.push_back(info->short_alias);
        // The alias list ends at a null entry; a null list means the row has no aliases.
        for (const char *const *a = info->aliases; a && *a; ++a) names.push_back(*a);
        for (const char *n : names) {
            EXPECT_EQ(tkv_lookup_type(n), t) << n;
            EXPECT_EQ(tkv_lookup_type(with_case(n, std::toupper).c_str()), t) << n;
            EXPECT_EQ(tkv_lookup_type(with_case(n, std::tolower).c_str()), t) << n;
            // One name, one type (a formal name may be the judged name too).
            if (n != info->judged_name || std::string(n) != info->formal_name) {
                // Names are gathered across every row in lower case, so a repeated name fails here
                // unless it is this row's judged name.
                EXPECT_TRUE(seen.insert(with_case(n, std::tolower)).second || std::string(n) == info->judged_name)
                    << n;
            }
        }
        // The family, unit and byte order agree with the type's number.
        const int family = t == 1 ? TKV_FAMILY_ASCII : t <= 5 ? TKV_FAMILY_JIS : t <= 8 ? TKV_FAMILY_SJIS
                         : t <= 13 ? TKV_FAMILY_EUC : t <= 21 ? TKV_FAMILY_UTF8 : t <= 25 ? TKV_FAMILY_UTF16
                                                                                          : TKV_FAMILY_UTF32;
        // For example, t = 8 falls in the Shift_JIS family, t = 21 in UTF-8 and t = 25 in UTF-16.
        EXPECT_EQ(info->family, family) << t;
        EXPECT_EQ(info->unit_bytes, family == TKV_FAMILY_UTF16 ? 2 : family == TKV_FAMILY_UTF32 ? 4 : 1) << t;
        // Odd types from 20 on carry a byte-order mark, e.g. 21 and 29; only 22, 23, 26 and 27 are
        // big-endian.
        EXPECT_EQ(info->bom, t >= 20 && t % 2 == 1 ? 1 : 0) << t;
        EXPECT_EQ(info->big_endian, t == 22 || t == 23 || t == 26 || t == 27 ? 1 : 0) << t;
    }
    EXPECT_EQ(rows, 23);
}

TEST(Registry, NamesOfThePastAndTheBindingsAreKnown) {
    const std::pair<const char *, int> names[] = {
        {"s", TYPE_SJIS},       {"s1", TYPE_SJIS_CP932}, {"Shift_JIS", TYPE_SJIS}, {"cp932", TYPE_SJIS_CP932},
        {"u16lm", TYPE_UTF16LE_BOM}, {"UTF-8-BOM", TYPE_UTF8_BOM}, {"eucjp-ms", TYPE_EUC_MS},
        {"utf-32le_bom", TYPE_UTF32LE_BOM}, {"UTF8", TYPE_UTF8}, {"ascii", TYPE_ASCII}};
    for (const auto &[n, t] : names) EXPECT_EQ(tkv_lookup_type(n), t) << n;
    // Every name the library's own type-name table gives for a type.
    char buf[64];
    for (int t = 1; t < 30; ++t) {
        if (!tkv_type_info(t)) continue;
        // Each name tkv_typeto_name writes for a row, other than "Unknown", must resolve through
        // the lookup.
        if (tkv_typeto_name(buf, t) > 0 && std::string(buf) != "Unknown") {
            EXPECT_NE(tkv_lookup_type(buf), ECTYPE) << buf;
        }
    }
    // Near misses (an empty name, a trailing dash, an extra digit, "Empty" for rowless type 0) and
    // a null pointer all give ECTYPE.
    for (const char *bad : {"", "sjis", "utf-8-", "Empty", "CP9320", "u16"}) EXPECT_EQ(tkv_lookup_type(bad), ECTYPE) << bad;
    EXPECT_EQ(tkv_lookup_type(nullptr), ECTYPE);
}

TEST(Registry, StatusNamesComeFromTheMessages) {
    for (int i = 0; i < _satusMessageSize; ++i) {
        const char *name = tkv_status_name(_satusMessage[i].status);
        ASSERT_NE(name, nullptr);
        const std::string msg = _satusMessage[i].message;
        // A status's name is the text of its message before the first colon.
        EXPECT_EQ(msg.substr(0, msg.find(':')), name);
    }
    EXPECT_STREQ(tkv_status_name(EUEXPEOD), "EUEXPEOD");
    EXPECT_STREQ(tkv_status_name(SUCCESS), "SUCCESS");
    EXPECT_STREQ(tkv_status_name(ECHAR), "ECHAR");
    // Statuses with no message row have no name and give null.
    EXPECT_EQ(tkv_status_name(-9), nullptr);
    EXPECT_EQ(tkv_status_name(5), nullptr);
    EXPECT_EQ(tkv_status_name(-1000), nullptr);
}
