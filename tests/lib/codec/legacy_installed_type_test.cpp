// The readers take the entry width of a decoding table (16 or 32 bits) from
// the installed source type, not from the table's address: a caller's own
// table is read with the stride of the type installed with it.  The tables
// below are heap arrays of exactly the entries needed, so that a read with
// the wrong stride is caught by the sanitizer build (and gives wrong text).
#include <gtest/gtest.h>

#include <vector>

#include "convert_harness.h"
#include "core/mapping_tables.h"
#include "legacy_util.h"

using legacy_test::H;

namespace {

// A table of `size` entries, all 0 (unmapped) but `code`, which maps to `cp`.
template <class Entry>
std::vector<Entry> one_entry_table(size_t size, size_t code, uint32_t cp) {
    std::vector<Entry> t(size, 0);
    t.at(code) = static_cast<Entry>(cp);
    return t;
}

int to_utf8_sjis(TkvInfo *c) { return _sjisto_utf8(c, 0); }
int to_utf8_euc(TkvInfo *c) { return _eucto_utf8(c, 0); }

TEST(LegacyInstalledType, ShiftJisTableOfTheInstalledWidth) {
    // 88 9F: U+20B9F (beyond 16 bits) in a 32-bit table for Shift_JIS-2004,
    // U+4E9C in a 16-bit one for Shift_JIS; each the table's last entry.
    static const auto wide = one_entry_table<uint32_t>(0x88A0, 0x889F, 0x20B9F);
    static const auto narrow = one_entry_table<uint16_t>(0x88A0, 0x889F, 0x4E9C);
    struct Case {
        int type;
        const void *table;
        const char *out;
    } cases[] = {{TYPE_SJIS_2004, wide.data(), "F0 A0 AE 9F"}, {TYPE_SJIS, narrow.data(), "E4 BA 9C"},
                 {TYPE_SJIS_CP932, narrow.data(), "E4 BA 9C"}};
    for (const Case &c : cases) {
        const tkvtest::Result r = tkvtest::run(to_utf8_sjis, H("41 88 9F"), {}, [&](TkvInfo *ctx) {
            ctx->source_type = c.type;
            ctx->sjis2uni_table = c.table;
            ctx->sjis2uni_size = 0x88A0;
        });
        EXPECT_EQ(r.rc, SUCCESS) << c.type;
        EXPECT_EQ(r.out, "A" + H(c.out)) << c.type;
        EXPECT_EQ(r.nochar_count, 0) << c.type;
    }
}

TEST(LegacyInstalledType, EucTablesOfTheInstalledWidth) {
    // B0 A1 through the two-byte table, 8F A1 A1 through the three-byte one
    // (offset A1A1, one entry).
    static const auto wide2 = one_entry_table<uint32_t>(0xB0A2, 0xB0A1, 0x20B9F);
    static const auto wide3 = one_entry_table<uint32_t>(1, 0, 0x2000B);
    static const auto narrow2 = one_entry_table<uint16_t>(0xB0A2, 0xB0A1, 0x4E9C);
    static const auto narrow3 = one_entry_table<uint16_t>(1, 0, 0x4E02);
    struct Case {
        int type;
        const void *t2, *t3;
        const char *out;
    } cases[] = {{TYPE_EUC_2004, wide2.data(), wide3.data(), "F0 A0 AE 9F F0 A0 80 8B"},
                 {TYPE_EUC_CP20932, narrow2.data(), narrow3.data(), "E4 BA 9C E4 B8 82"},
                 {TYPE_EUC_MS, narrow2.data(), narrow3.data(), "E4 BA 9C E4 B8 82"}};
    for (const Case &c : cases) {
        const tkvtest::Result r = tkvtest::run(to_utf8_euc, H("B0 A1 8F A1 A1"), {}, [&](TkvInfo *ctx) {
            ctx->source_type = c.type;
            ctx->euc2uni_table = c.t2;
            ctx->euc2uni_size = 0xB0A2;
            ctx->euc2uni_table8f = c.t3;
            ctx->euc2uni_8f_offset = 0xA1A1;
            ctx->euc2uni_8f_size = 1;
        });
        EXPECT_EQ(r.rc, SUCCESS) << c.type;
        EXPECT_EQ(r.out, H(c.out)) << c.type;
        EXPECT_EQ(r.nochar_count, 0) << c.type;
    }
}

// ISO-2022-JP designations install the library's tables; which variant
// ESC $ B selects follows the installed type too, whatever the slot holds.
TEST(LegacyInstalledType, JisVariantFollowsTheInstalledType) {
    static const auto own = one_entry_table<uint16_t>(4, 3, 0x41);
    const std::string in = H("1B 24 42 2D 21 1B 28 42"); // NEC row 13: circled one
    const auto setup = [](int type) {
        return [=](TkvInfo *ctx) {
            ctx->source_type = type;
            ctx->jis2uni_table = own.data();
            ctx->jis2uni_size = own.size();
            ctx->jis2uni_offset = 0;
        };
    };
    const auto to_utf8 = [](TkvInfo *c) { return _jisto_utf8(c, 0); };
    tkvtest::Result r = tkvtest::run(to_utf8, in, {}, setup(TYPE_JIS_CP50221));
    EXPECT_EQ(r.out, H("E2 91 A0"));
    EXPECT_EQ(r.nochar_count, 0);
    r = tkvtest::run(to_utf8, in, {}, setup(TYPE_JIS)); // not in JIS X 0208
    EXPECT_EQ(r.out, "?");
    EXPECT_EQ(r.nochar_count, 1);

    // A designation leaves its table and its type in the context, so that a
    // later conversion on the same context reads that table with its width.
    tkvtest::Context ctx;
    tkvtest::Capture cap;
    ctx->writer = tkvtest::capture_writer;
    ctx->user_data = &cap;
    ctx->source_type = TYPE_JIS;
    tkvtest::load_chain(ctx, H("1B 24 28 44 22 43")); // JIS X 0212: U+00A6
    ASSERT_EQ(_jisto_utf8(ctx, 0), SUCCESS);
    EXPECT_EQ(ctx->jis2uni_table, static_cast<const void *>(_jis2unibe50221_table02));
    EXPECT_EQ(ctx->source_type, TYPE_JIS_CP50221);
    tkvtest::load_chain(ctx, H("1B 24 42 2D 21"));
    ASSERT_EQ(_jisto_utf8(ctx, 0), SUCCESS);
    EXPECT_EQ(cap.bytes, H("C2 A6 E2 91 A0"));
}

// Through the public entry points the driver installs the type with its
// tables: the 32-bit tables of the 2004 variants are read as such.
TEST(LegacyInstalledType, DriverInstallsTheType) {
    struct Case {
        int type;
        const char *in, *out;
    } cases[] = {{TYPE_SJIS_2004, "98 73", "F0 A0 AE 9F"}, // beyond the BMP
                 {TYPE_EUC_2004, "AE A2", "F0 A0 80 8B"},
                 {TYPE_SJIS, "88 9F", "E4 BA 9C"},
                 {TYPE_EUC_CP20932, "8F A2 C3", "C2 A6"}};
    for (const Case &c : cases) {
        tkvtest::Context ctx;
        tkvtest::Capture cap;
        const std::string in = H(c.in);
        EXPECT_EQ(tkv_convert_buffer(ctx, in.data(), in.size(), c.type, TYPE_UTF8, 1, nullptr,
                                     tkvtest::capture_writer, &cap),
                  SUCCESS)
            << c.type;
        EXPECT_EQ(cap.bytes, H(c.out)) << c.type;
        EXPECT_EQ(ctx->source_type, c.type);
    }
}

} // namespace
