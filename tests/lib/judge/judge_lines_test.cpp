// Line-ending detection over the block chain.
#include "judge_util.h"

namespace {

using namespace judge_test;

// Fills the context's chain with `b`, new blocks starting after each cut
// (blocks laid out as the reading code lays them: data from offset 32).
void build_chain(TkvInfo *ctx, const Bytes &b, std::vector<size_t> cuts) {
    ll_clear(ctx->blocks);
    cuts.push_back(b.size());
    size_t from = 0;
    for (size_t cut : cuts) {
        InputBlock blk{};
        blk.start = blk.end = TKV_BLOCK_HEADROOM;
        const size_t n = cut - from;
        std::memcpy(blk.data + blk.start, b.data() + from, n);
        blk.end += static_cast<int>(n);
        ASSERT_NE(ll_add(ctx->blocks->header->last, &blk, sizeof blk), nullptr);
        from = cut;
    }
}

Bytes chain_bytes(const TkvInfo *ctx) {
    Bytes out;
    for (LLNode *n = ctx->blocks; n && n->data; n = n->next) {
        const auto *blk = static_cast<const InputBlock *>(n->data);
        out.append(reinterpret_cast<const char *>(blk->data) + blk->start,
                   static_cast<size_t>(blk->end - blk->start));
    }
    return out;
}

struct Case {
    Bytes bytes;
    int type;
    int ltype;
};

const std::vector<Case> &cases() {
    static const std::vector<Case> v = {
        {"a\nb\n", TYPE_ASCII, LTYPE_LF},
        {"a\r\nb", TYPE_ASCII, LTYPE_CRLF},
        {"a\rb\n", TYPE_ASCII, LTYPE_CR | LTYPE_LF},
        {"ab", TYPE_ASCII, 0},
        {"a\nb\r", TYPE_SJIS, LTYPE_LF | LTYPE_CR},
        {"\r", TYPE_EUC, LTYPE_CR},
        {"\r\r\n\n", TYPE_UTF8, LTYPE_CR | LTYPE_CRLF | LTYPE_LF},
        {"\r\n\r\n", TYPE_JIS, LTYPE_CRLF},
        {lit("\x0D\x00\x0A\x00"), TYPE_UTF16LE, LTYPE_CRLF},
        {lit("\x0D\x00\x0A\x00"), TYPE_UTF16LE_BOM, LTYPE_CRLF},
        {lit("\x00\x0D\x00\x0A"), TYPE_UTF16BE, LTYPE_CRLF},
        {lit("\x0A\x0D"), TYPE_UTF16BE, 0},                 // U+0A0D
        {lit("\x30\x0A\x30\x0D"), TYPE_UTF16LE, 0},         // U+0A30 U+0D30
        {lit("\x00\x0A\x00"), TYPE_UTF16BE, LTYPE_LF},      // odd byte ignored
        {lit("\x00\x0D\x00"), TYPE_UTF16BE_BOM, LTYPE_CR},  // CR without a unit after
        {lit("\x00\x00\x00\x0D\x00\x00\x00\x0A"), TYPE_UTF32BE, LTYPE_CRLF},
        {lit("\x0D\x00\x00\x00\x0A\x00\x00\x00"), TYPE_UTF32LE_BOM, LTYPE_CRLF},
        {lit("\x0A\x00\x00\x00\x0D\x00\x00\x00"), TYPE_UTF32LE, LTYPE_LF | LTYPE_CR},
        {lit("\x00\x0A\x00\x00"), TYPE_UTF32LE, 0},
        {"\x82\xA0\n\x82\xA0\r\n", TYPE_SJIS_2004, LTYPE_LF | LTYPE_CRLF},
    };
    return v;
}

TEST(JudgeLines, Kinds) {
    Ctx ctx;
    for (const auto &c : cases()) {
        build_chain(ctx.get(), c.bytes, {});
        EXPECT_EQ(_check_ln(ctx.get(), c.type), c.ltype) << testing::PrintToString(c.bytes) << " " << c.type;
    }
    // A set of flags has no line-ending type.
    build_chain(ctx.get(), "a\n", {});
    EXPECT_EQ(_check_ln(ctx.get(), 0x800040), ECTYPE);
    ll_clear(ctx->blocks);
    EXPECT_EQ(_check_ln(ctx.get(), TYPE_ASCII), 0);
}

TEST(JudgeLines, StopsWhenAllKindsAreFound) {
    Ctx ctx;
    const Bytes text = "\r\n\n\r" + Bytes(20000, 'x');
    build_chain(ctx.get(), text, {4, 8000, 16000});
    EXPECT_EQ(_check_ln(ctx.get(), TYPE_ASCII), LTYPE_CRLF | LTYPE_CR | LTYPE_LF);
    EXPECT_EQ(chain_bytes(ctx.get()), text);
}

// A pair or a unit cut by a block boundary counts as if whole; the walk
// leaves the chain holding the same bytes.
TEST(JudgeLines, BlockCuts) {
    Ctx ctx;
    std::vector<Case> all = cases();
    all.push_back({repeat("ab\r\ncd\ref\n", 4), TYPE_ASCII, 7});
    all.push_back({repeat(lit("\x00\x0D\x00\x0A\x30\x42"), 4), TYPE_UTF16BE, LTYPE_CRLF});
    all.push_back({repeat(lit("\x0D\x00\x00\x00\x0A\x00\x00\x00\x42\x30\x00\x00"), 3),
                   TYPE_UTF32LE, LTYPE_CRLF});
    for (const auto &c : all) {
        for (size_t k = 1; k < c.bytes.size(); ++k) {
            for (const std::vector<size_t> &cuts :
                 {std::vector<size_t>{k}, std::vector<size_t>{k, k}, std::vector<size_t>{k, k + 1}}) {
                if (cuts.back() >= c.bytes.size()) continue;
                build_chain(ctx.get(), c.bytes, cuts);
                EXPECT_EQ(_check_ln(ctx.get(), c.type), c.ltype)
                    << testing::PrintToString(c.bytes) << " cut at " << k;
                EXPECT_EQ(chain_bytes(ctx.get()), c.bytes);
            }
        }
    }
}

// UTF-16 and UTF-32 text is searched many bytes at a time: a line ending,
// and a unit with 0A or 0D in its high byte, at every unit offset of a long
// run of other units.
TEST(JudgeLines, LongRunsOfUnits) {
    auto unit = [](uint32_t cp, int type) {
        const int size = type == TYPE_UTF16LE || type == TYPE_UTF16BE ? 2 : 4;
        const bool big = type == TYPE_UTF16BE || type == TYPE_UTF32BE;
        Bytes u;
        for (int i = 0; i < size; ++i) u += static_cast<char>(cp >> (8 * (big ? size - 1 - i : i)));
        return u;
    };
    Ctx ctx;
    for (int type : {TYPE_UTF16LE, TYPE_UTF16BE, TYPE_UTF32LE, TYPE_UTF32BE}) {
        const Bytes a = unit(0x3042, type);
        for (const auto &[mid, ltype] : std::vector<std::pair<Bytes, int>>{
                 {unit(0x0A, type), LTYPE_LF},
                 {unit(0x0D, type) + unit(0x0A, type), LTYPE_CRLF},
                 {unit(0x0D, type) + a, LTYPE_CR},
                 {unit(0x0A30, type) + unit(0x0D30, type), 0}}) {
            for (size_t k = 0; k < 70; ++k) {
                const Bytes text = repeat(a, k) + mid + repeat(a, 80);
                build_chain(ctx.get(), text, {});
                EXPECT_EQ(_check_ln(ctx.get(), type), ltype) << type << " at unit " << k;
            }
        }
    }
}

TEST(JudgeLines, ThroughTheEntryPoints) {
    const Bytes text = repeat("\x82\xB1\x82\xEA\x82\xCD\x93\xFA\x96\x7B\x8C\xEA\r\n", 700); // 9800 bytes
    for (size_t pad : {0u, 1u}) {
        // The CR LF pairs fall on both sides of the first block boundary.
        const Bytes input = Bytes(pad, ' ') + text;
        const Judged j = judge_buffer(input);
        EXPECT_EQ(j.result, TYPE_SJIS);
        EXPECT_EQ(j.ltype, LTYPE_CRLF);
        EXPECT_EQ(judge_file(input), j);
    }
}

} // namespace
