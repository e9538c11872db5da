// Bad input: random bytes, and random mixtures of valid and broken
// sequences, through every converter (every pair of code types, so all 36
// converters and every table combination) with every option combination.
// The conversion must return an allowed status, hand the writer pieces of
// at most 8192 bytes that start at the context's output area, and leave a
// consistent record.  Run under the sanitizer build to catch bad reads.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "legacy_util.h"

using namespace legacy_test;

namespace {

const int kTypes[] = {TYPE_JIS,         TYPE_JIS_CP50221, TYPE_JIS_2004,    TYPE_JIS_3,       TYPE_SJIS,
                      TYPE_SJIS_CP932,  TYPE_SJIS_2004,   TYPE_EUC,         TYPE_EUC_CP20932, TYPE_EUC_CP51932,
                      TYPE_EUC_MS,      TYPE_EUC_2004,    TYPE_UTF8,        TYPE_UTF8_BOM,    TYPE_UTF16BE,
                      TYPE_UTF16BE_BOM, TYPE_UTF16LE,     TYPE_UTF16LE_BOM, TYPE_UTF32BE,     TYPE_UTF32BE_BOM,
                      TYPE_UTF32LE,     TYPE_UTF32LE_BOM};

struct Check {
    const TkvInfo *ctx;
    size_t total = 0;
    bool bad_piece = false;
};

int checking_writer(const char *data, size_t length, void *user) {
    auto *c = static_cast<Check *>(user);
    if (length == 0 || length > TKV_BLOCK_SIZE ||
        data != reinterpret_cast<const char *>(c->ctx->block.data))
        c->bad_piece = true;
    c->total += length;
    return 0;
}

// Pieces that the readers react to: escape sequences, shift codes, lead
// bytes, sound marks, surrogates, line endings.
const char *const kPieces[] = {
    "1B 24 42",    "1B 24 40",    "1B 28 42",    "1B 28 49",    "1B 28 4A",    "1B 24 28 44", "1B 24 28 4F",
    "1B 24 28 50", "1B 24 28 51", "1B 24 28",    "1B 24",       "1B 28",       "1B",          "0E",
    "0F",          "0D 0A",       "0D",          "0A",          "8E",          "8F",          "8E DE",
    "DE",          "DF",          "5E",          "5F",          "B6",          "CA",          "DC",
    "88 9F",       "F0 40",       "FF FF",       "E3 82 99",    "EF BE 9E",    "D8 40 DC 89", "DC 00 D8 00",
    "00 00 D8 C0", "F0 A0 82 89", "C2 A5",       "E2 80 BE",    "30 21",       "21 29",       "A1",
};

std::string random_input(std::mt19937 &rng, size_t n) {
    std::string s;
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 3),
        piece(0, static_cast<int>(std::size(kPieces)) - 1);
    while (s.size() < n) {
        if (pick(rng) == 0)
            s += H(kPieces[piece(rng)]);
        else
            s += static_cast<char>(byte(rng));
    }
    return s;
}

TEST(LegacyFuzz, AllConvertersAllOptions) {
    std::mt19937 rng(20261215);
    TkvInfo *ctx = create_tkv();
    int runs = 0;
    for (int from : kTypes) {
        for (int to : kTypes) {
            // Every option combination once per pair, each with new input;
            // sizes around a block and the flush point now and then.
            for (unsigned opt = 0; opt < 64; ++opt) {
                const size_t n = (opt % 16 == 5) ? 8150 + rng() % 60 : 1 + rng() % 300;
                const std::string in = random_input(rng, n);
                ctx->mode = opt & LTYPE_MASK;
                ctx->hankana_to = (opt >> 3) & 1;
                ctx->suppress = (opt >> 4) & 1;
                ctx->utfmac_to = (opt >> 5) & 1;
                Check c{ctx};
                const int r =
                    tkv_convert_buffer(ctx, in.data(), in.size(), from, to, 1, nullptr, checking_writer, &c);
                ++runs;
                ASSERT_TRUE(r == SUCCESS || r == EUEXPEOD)
                    << "status " << r << " from " << from << " to " << to << " options " << opt;
                ASSERT_EQ(ctx->status, r);
                ASSERT_FALSE(c.bad_piece) << "from " << from << " to " << to << " options " << opt;
                ASSERT_GE(ctx->nochar_count, 0);
                if (ctx->nochar_count > 0) {
                    ASSERT_GE(ctx->first_nochar_index, 0);
                    ASSERT_LE(ctx->first_nochar_index, ctx->last_nochar_index);
                    ASSERT_LT(ctx->last_nochar_index, static_cast<long>(in.size()));
                } else {
                    ASSERT_EQ(ctx->first_nochar_index, -1);
                }
            }
        }
    }
    release_tkv(ctx);
    EXPECT_EQ(runs, 22 * 22 * 64);
}

// The converters called directly with unit arguments that no pair yields
// write nothing and succeed.
TEST(LegacyFuzz, OtherUnitArgumentsWriteNothing) {
    TkvInfo *ctx = create_tkv();
    Check c{ctx};
    ctx->writer = checking_writer;
    ctx->user_data = &c;
    for (int unit : {0, 1, 3, 4, 7, 8, 11, 12}) {
        EXPECT_EQ(_sjisto_unibe(ctx, 1, unit), SUCCESS);
        EXPECT_EQ(_eucto_unile(ctx, 1, unit), SUCCESS);
        EXPECT_EQ(_jisto_unibe(ctx, 0, unit), SUCCESS);
        EXPECT_EQ(_unibeto_sjis(ctx, unit), SUCCESS);
        EXPECT_EQ(_unileto_jis(ctx, unit), SUCCESS);
        EXPECT_EQ(_unileto_euc(ctx, unit), SUCCESS);
    }
    EXPECT_EQ(c.total, 0u);
    release_tkv(ctx);
}

} // namespace
