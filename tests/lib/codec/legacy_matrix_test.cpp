// Every pair of code types converts real Japanese text and back without
// loss: the text (ASCII, kana, kanji, symbols, half-width katakana) is
// held by every type.  The JIS X 0213 text goes round the types that hold
// JIS X 0213:2004.
#include <gtest/gtest.h>

#include <vector>

#include "legacy_util.h"

using namespace legacy_test;

namespace {

const int kAllTypes[] = {TYPE_JIS,         TYPE_JIS_CP50221, TYPE_JIS_2004,    TYPE_JIS_3,       TYPE_SJIS,
                         TYPE_SJIS_CP932,  TYPE_SJIS_2004,   TYPE_EUC,         TYPE_EUC_CP20932, TYPE_EUC_CP51932,
                         TYPE_EUC_MS,      TYPE_EUC_2004,    TYPE_UTF8,        TYPE_UTF8_BOM,    TYPE_UTF16BE,
                         TYPE_UTF16BE_BOM, TYPE_UTF16LE,     TYPE_UTF16LE_BOM, TYPE_UTF32BE,     TYPE_UTF32BE_BOM,
                         TYPE_UTF32LE,     TYPE_UTF32LE_BOM};

void round_trip(const std::string &text, const std::vector<int> &types, unsigned opts) {
    for (int a : types) {
        const Result in_a = convert(text, TYPE_UTF8, a, opts);
        ASSERT_EQ(in_a.status, SUCCESS) << "to " << a;
        ASSERT_EQ(in_a.count, 0) << "to " << a;
        for (int b : types) {
            SCOPED_TRACE("type " + std::to_string(a) + " to type " + std::to_string(b));
            const Result ab = convert(in_a.out, a, b, opts);
            ASSERT_EQ(ab.status, SUCCESS);
            EXPECT_EQ(ab.count, 0);
            const Result back = convert(ab.out, b, TYPE_UTF8, opts);
            ASSERT_EQ(back.status, SUCCESS);
            EXPECT_EQ(back.out, text);
        }
    }
}

TEST(LegacyMatrix, EveryPairKeepsTheText) {
    const std::string text = read_file(data_path("ja_text.txt")) + read_file(data_path("ja_hankaku.txt"));
    ASSERT_GT(text.size(), 1000u);
    const std::vector<int> types(std::begin(kAllTypes), std::end(kAllTypes));
    round_trip(text, types, 0);
    // With a line-ending change every converter runs, also between equal
    // types (no plain copy).
    round_trip(text, types, ltype(1));
}

TEST(LegacyMatrix, JisX0213PairsKeepTheText) {
    const std::string text = read_file(data_path("ja_jisx0213.txt"));
    ASSERT_FALSE(text.empty());
    const std::vector<int> types = {TYPE_JIS_2004, TYPE_SJIS_2004, TYPE_EUC_2004, TYPE_UTF8,   TYPE_UTF16BE,
                                    TYPE_UTF16LE,  TYPE_UTF32BE,   TYPE_UTF32LE,  TYPE_UTF8_BOM};
    round_trip(text, types, ltype(1));
}

} // namespace
