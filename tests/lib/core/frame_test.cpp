// Code-type names, the context record and the list module.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tkv.h"
#include "core/internal.h"

namespace {

std::string type_name(int type, int *length = nullptr) {
    char buf[32];
    const int n = tkv_typeto_name(buf, type);
    if (length) *length = n;
    return buf;
}

std::string multi_names(size_t length, int types, int *result) {
    std::string buf(length + 1, '\x7f');
    *result = tkv_multi_type_names(buf.data(), length, types);
    return buf.substr(0, std::strlen(buf.c_str()));
}

TEST(TypeNames, TypeToName) {
    const struct {
        int type;
        const char *name;
    } cases[] = {
        {0, "Empty"},    {1, "ASCII"},   {2, "JIS(ISO-2022-JP)"}, {4, "JIS2(ISO-2022-2004)"},
        {6, "Shift_JIS(CP932)"}, {7, "Unknown"}, {8, "Shift_JIS-2004"}, {13, "EUC4(eucJP-2004)"},
        {14, "Unknown"}, {19, "Unknown"}, {21, "UTF8_BOM"}, {29, "UTF32LE_BOM"},
        {30, "Unknown"}, {-1, "Unknown"}, {64, "Unknown"},
    };
    for (const auto &c : cases) {
        int n = 0;
        EXPECT_EQ(type_name(c.type, &n), c.name) << c.type;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.name))) << c.type;
    }
}

TEST(TypeNames, NameToType) {
    const struct {
        const char *name;
        int type;
    } cases[] = {
        {"ASCII", 1},          {"jis(cp50221)", 3},     {"Shift_JIS-2004", 8},
        {"SHIFT_JIS(CP932)", 6}, {"EUC4(EUCJP-2004)", 13}, {"utf8", 20},
        {"Utf32le_Bom", 29},   {"Empty", ECTYPE},       {"EMPTY", ECTYPE},
        {"", ECTYPE},          {"dummy2", 0},           {"DUMMY1", 0},
        {"UTF8 ", ECTYPE},     {"Shift_JIS", ECTYPE},
    };
    for (const auto &c : cases) EXPECT_EQ(tkv_nameto_type(c.name), c.type) << c.name;
}

TEST(TypeNames, NameToTypeOnlyLooksAtTheFirst255Characters) {
    // A 10,000-character name is cut to 255 characters, matches nothing and
    // must not overflow anything.
    std::string huge(10000, 'U');
    EXPECT_EQ(tkv_nameto_type(huge.c_str()), ECTYPE);
    // A valid name followed by enough characters to be cut off still fails:
    // the cut copy is not the name.
    std::string padded = "UTF8" + std::string(300, ' ');
    EXPECT_EQ(tkv_nameto_type(padded.c_str()), ECTYPE);
}

TEST(TypeNames, MultiTypeNames) {
    int n = 0;
    EXPECT_EQ(multi_names(64, 0x800 | 0x200000, &n), "Shift_JIS(CP932);UTF8");
    EXPECT_EQ(n, 21);
    EXPECT_EQ(multi_names(64, 0x2000 | 0x4000, &n), "Shift_JIS-2004;EUC");
    EXPECT_EQ(multi_names(64, 0x1000, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(multi_names(64, 0x80000, &n), "");
    EXPECT_EQ(multi_names(64, 63, &n), "Unknown");
    EXPECT_EQ(multi_names(64, 0, &n), "Empty");
    EXPECT_EQ(multi_names(64, 64, &n), "ASCII");
    // A single type's name is held to the length like a list: whole or not
    // at all, nothing past length + 1 bytes.
    EXPECT_EQ(multi_names(16, TYPE_JIS, &n), "JIS(ISO-2022-JP)");
    EXPECT_EQ(n, 16);
    EXPECT_EQ(multi_names(15, TYPE_JIS, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(multi_names(6, -7, &n), "");
    EXPECT_EQ(multi_names(7, -7, &n), "Unknown");
    for (size_t length : {size_t{1}, size_t{4}, size_t{18}}) {
        std::vector<char> exact(length + 1, '#');
        tkv_multi_type_names(exact.data(), length, TYPE_JIS_2004); // "JIS2(ISO-2022-2004)", 19
        EXPECT_EQ(exact[0], '\0') << length; // (the sanitizer build sees any write past the end)
    }
    // A zero length writes nothing at all.
    char untouched[4] = "abc";
    EXPECT_EQ(tkv_multi_type_names(untouched, 0, 0x800), 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(TypeNames, ListTruncationDropsWholeNames) {
    std::string all(264, '\0');
    const int full = tkv_all_type_names(all.data(), 263);
    EXPECT_EQ(full, 263);
    EXPECT_EQ(tkv_all_type_names_length(), 264);

    int n = 0;
    EXPECT_EQ(multi_names(263, 0x7FE7FFC0, &n), all.substr(0, 263));
    EXPECT_EQ(n, 263);

    const std::string cut = multi_names(262, 0x7FE7FFC0, &n);
    EXPECT_EQ(n, 251);
    EXPECT_EQ(cut, all.substr(0, 251));
    EXPECT_EQ(cut.substr(cut.size() - 7), "UTF32LE");

    // Room for a name but not for its separator: the list ends after it.
    EXPECT_EQ(multi_names(5, 0x40 | 0x80, &n), "ASCII");
    EXPECT_EQ(multi_names(4, 0x40 | 0x80, &n), "");
    char empty[4] = "xyz";
    EXPECT_EQ(tkv_all_type_names(empty, 0), 0);
    EXPECT_STREQ(empty, "xyz");
}

TEST(TypeNames, CmpBom) {
    const struct {
        int from, to, expected;
    } cases[] = {
        {20, 21, 1}, {21, 20, -1}, {22, 23, 1}, {29, 28, -1}, {22, 25, 0},
        {24, 24, 0}, {6, 21, 0},   {21, 22, 0}, {23, 24, 0},  {19, 20, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(tkv_cmp_bom(c.from, c.to), c.expected) << c.from << "," << c.to;
}

TEST(Context, Defaults) {
    TkvInfo *ctx = create_tkv();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->mode & LTYPE_MASK, 0u);
    EXPECT_EQ(ctx->utfmac_to | ctx->hankana_to | ctx->suppress, 0);
    EXPECT_EQ(ctx->nochar_count, 0);
    EXPECT_EQ(ctx->status, 0);
    EXPECT_FLOAT_EQ(ctx->version, 3.0f);
    EXPECT_FLOAT_EQ(tkv_get_version(), 3.0f);
    EXPECT_EQ(ctx->jis2uni_table, _jis2unibe2022jp_table);
    EXPECT_EQ(ctx->jis2uni_size, 29744u);
    EXPECT_EQ(ctx->sjis2uni_size, 60080u);
    EXPECT_EQ(ctx->euc2uni_size, 62631u);
    EXPECT_EQ(ctx->euc2uni_table8f, nullptr);
    EXPECT_EQ(ctx->uni2jis_size, 65510u);
    EXPECT_EQ(ctx->uni2jis_bits_size, 65510u);
    EXPECT_EQ(ctx->uni2jis_srg, nullptr);
    EXPECT_EQ(ctx->uni2sjis_size, 65520u);
    EXPECT_EQ(ctx->uni2sjis_srg, _unibe2sjis2004_table_srg);
    EXPECT_EQ(ctx->uni2sjis_srg_size, 42675u);
    EXPECT_EQ(ctx->uni2euc_size, 65510u);
    EXPECT_EQ(ctx->uni2euc_table32, nullptr);
    EXPECT_EQ(ctx->uni2euc_srg_size, 42675u);
    EXPECT_EQ(ctx->uni_def_table, _unibe_def_table);
    EXPECT_EQ(ctx->uni_def_size, 65536u);
    ASSERT_NE(ctx->blocks, nullptr);
    EXPECT_EQ(ctx->blocks->data, nullptr);
    EXPECT_EQ(ctx->blocks->header->count, 0u);
    release_tkv(ctx);
    release_tkv(nullptr); // harmless
}

TEST(List, AddClearDeleteReplace) {
    LLNode *list = ll_create();
    ASSERT_NE(list, nullptr);
    LLHeader *header = list->header;

    // Empty-list operations.
    ll_clear(list);
    EXPECT_EQ(header->count, 0u);
    EXPECT_EQ(ll_delete(list), nullptr);
    EXPECT_EQ(ll_replace(list, "x", 1), nullptr);

    const int a = 1, b = 2, c = 3;
    LLNode *first = ll_add(list, &a, sizeof a);
    EXPECT_EQ(first, list); // the first copy goes into the empty first node
    LLNode *second = ll_add(first, &b, sizeof b);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, list);
    EXPECT_EQ(header->count, 2u);
    EXPECT_EQ(header->last, second);
    LLNode *third = ll_add(second, &c, sizeof c);
    EXPECT_EQ(header->count, 3u);
    EXPECT_EQ(*static_cast<int *>(third->data), 3);
    EXPECT_EQ(third->prev, second);

    // The list owns copies, not the caller's objects.
    EXPECT_NE(first->data, static_cast<const void *>(&a));

    EXPECT_EQ(ll_replace(second, &c, sizeof c), second);
    EXPECT_EQ(*static_cast<int *>(second->data), 3);

    // Deleting a middle node returns its predecessor; deleting the last
    // corrects `last`.
    EXPECT_EQ(ll_delete(second), first);
    EXPECT_EQ(header->count, 2u);
    EXPECT_EQ(first->next, third);
    EXPECT_EQ(ll_delete(third), first);
    EXPECT_EQ(header->last, first);
    // The only node stays, empty.
    EXPECT_EQ(ll_delete(first), first);
    EXPECT_EQ(first->data, nullptr);
    EXPECT_EQ(header->count, 0u);

    ll_add(list, &a, sizeof a);
    ll_add(header->last, &b, sizeof b);
    ll_clear(list);
    EXPECT_EQ(header->count, 0u);
    EXPECT_EQ(header->first, list);
    EXPECT_EQ(header->last, list);
    EXPECT_EQ(list->next, nullptr);
    EXPECT_EQ(list->data, nullptr);

    ll_add(list, &a, sizeof a);
    ll_add(header->last, &b, sizeof b);
    ll_release(&list);
    EXPECT_EQ(list, nullptr);
    ll_release(&list); // a released list stays released
}

TEST(List, DeletingTheFirstOfSeveralReturnsItsSuccessor) {
    LLNode *list = ll_create();
    const int a = 1, b = 2;
    ll_add(list, &a, sizeof a);
    LLNode *second = ll_add(list, &b, sizeof b);
    LLHeader *header = list->header;
    EXPECT_EQ(ll_delete(list), second);
    EXPECT_EQ(header->first, second);
    EXPECT_EQ(header->count, 1u);
    ll_release(&second);
}

// A size whose copy cannot be made (its header would wrap the allocation
// size round to a few bytes) fails like an allocation, reading nothing.
TEST(List, SizeTooLargeForACopyFails) {
    LLNode *list = ll_create();
    const int a = 1;
    for (size_t size : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - 15}) {
        EXPECT_EQ(ll_add(list, &a, size), nullptr) << size;
        EXPECT_EQ(list->header->count, 0u);
    }
    ASSERT_EQ(ll_add(list, &a, sizeof a), list);
    EXPECT_EQ(ll_replace(list, &a, SIZE_MAX), nullptr);
    EXPECT_EQ(*static_cast<int *>(list->data), 1); // the old copy stays
    ll_release(&list);
}

TEST(List, BlockCopiesStayIntactAcrossRegionsAndReuse) {
    // More blocks than one region holds, twice over with a clear between, and
    // deletions that recycle copies: every block keeps exactly its bytes.
    LLNode *list = ll_create();
    for (int round = 0; round < 2; ++round) {
        LLNode *last = list;
        for (int i = 0; i < 600; ++i) {
            InputBlock blk{};
            std::memset(blk.data, (i + round) & 0xFF, sizeof blk.data);
            blk.start = i;
            last = ll_add(last, &blk, sizeof blk);
            ASSERT_NE(last, nullptr);
        }
        EXPECT_EQ(list->header->count, 600u);
        // Recycle a few copies through deletion and replacement.
        LLNode *middle = list->header->first->next->next;
        LLNode *before = ll_delete(middle);
        InputBlock repl{};
        std::memset(repl.data, 0xEE, sizeof repl.data);
        repl.start = -1;
        ASSERT_EQ(ll_replace(before, &repl, sizeof repl), before);
        int i = 0;
        for (LLNode *n = list->header->first; n; n = n->next, ++i) {
            if (i == 2) ++i; // the deleted one
            const auto *blk = static_cast<const InputBlock *>(n->data);
            if (n == before) {
                EXPECT_EQ(blk->start, -1);
                EXPECT_EQ(blk->data[8191], 0xEE);
                continue;
            }
            ASSERT_EQ(blk->start, i);
            ASSERT_EQ(blk->data[0], (i + round) & 0xFF);
            ASSERT_EQ(blk->data[8191], (i + round) & 0xFF);
        }
        ll_clear(list);
        EXPECT_EQ(list->header->count, 0u);
    }
    ll_release(&list);
}

TEST(Chain, BlockChangeCarriesTheTailIntoTheNextBlock) {
    TkvInfo *ctx = create_tkv();
    InputBlock blk{};
    blk.start = 0;
    blk.end = 10;
    std::memcpy(blk.data, "0123456789", 10);
    LLNode *last = ll_add(ctx->blocks, &blk, sizeof blk);
    blk = InputBlock{};
    blk.start = 32;
    blk.end = 35;
    std::memcpy(blk.data + 32, "abc", 3);
    ll_add(last, &blk, sizeof blk);

    tkv::ChainCursor c;
    tkv::chain_begin(ctx, c);
    c.p += 8; // two bytes left: "89"
    EXPECT_FALSE(tkv::chain_refill(ctx, c, 2));
    EXPECT_TRUE(tkv::chain_refill(ctx, c, 3));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(c.p), c.end - c.p), "89abc");
    EXPECT_EQ(tkv::block_of(ctx->blocks)->end, 8);
    EXPECT_EQ(ctx->consumed, 8);
    // Positions count every byte once.
    EXPECT_EQ(tkv::chain_position(ctx, c.p), 8);
    EXPECT_EQ(tkv::chain_position(ctx, c.p + 2), 10);
    // No successor: nothing moves.
    c.p = c.end - 1;
    EXPECT_FALSE(tkv::chain_refill(ctx, c, 4));
    release_tkv(ctx);
}

} // namespace
