// Judging entry points and input reading: byte-order marks and the pushback
// stack, force and fill, the block limit, the three sources, errors, and the
// state a call leaves behind.
#include <cerrno>

#include "core/input.h"
#include "judge_util.h"

namespace {

using namespace judge_test;

// Judges with the internal routine and returns the chain's data (each
// block from its start to its end) before the entry point would empty it.
struct Internal {
    int result = 0;
    int type = 0;
    int ltype = 0;
    uint32_t blocks = 0;
    Bytes chain;
};

Internal judge_internal(TkvInfo *ctx, const Bytes &b, int hint, int force, int fill, bool lines) {
    ctx->src_cur = reinterpret_cast<const unsigned char *>(b.data());
    ctx->src_end = ctx->src_cur + b.size();
    ctx->mode |= MODE_BUFFER;
    Internal out;
    out.result = _tkv_judges(ctx, &out.type, lines ? &out.ltype : nullptr, hint, force, fill);
    out.blocks = chain_count(ctx);
    for (LLNode *n = ctx->blocks; n && n->data; n = n->next) {
        const auto *blk = static_cast<const InputBlock *>(n->data);
        out.chain.append(reinterpret_cast<const char *>(blk->data) + blk->start,
                         static_cast<size_t>(blk->end - blk->start));
    }
    ctx->mode &= ~MODE_SOURCE_MASK;
    ll_clear(ctx->blocks);
    return out;
}

TEST(JudgeInput, ByteOrderMarks) {
    const struct {
        Bytes bytes;
        int result;
        Bytes chain; // what the chain holds after the mark
    } cases[] = {
        {"", TYPE_EMPTY, ""},
        {"\xEF\xBB\xBF", TYPE_UTF8_BOM, ""},
        {"\xEF\xBB\xBF" "abc", TYPE_UTF8_BOM, "abc"},
        {"\xFE\xFF", TYPE_UTF16BE_BOM, ""},
        {"\xFE\xFF\x30\x42", TYPE_UTF16BE_BOM, "\x30\x42"},
        {"\xFF\xFE", TYPE_UTF16LE_BOM, ""},
        // The two bytes read after FF FE are pushed back and read again.
        {lit("\xFF\xFE\x41\x00"), TYPE_UTF16LE_BOM, lit("\x41\x00")},
        {lit("\xFF\xFE\x41\x00\x42\x00"), TYPE_UTF16LE_BOM, lit("\x41\x00\x42\x00")},
        {lit("\xFF\xFE\x00"), TYPE_UTF16LE_BOM, lit("\x00")},
        {lit("\xFF\xFE\x00\x00"), TYPE_UTF32LE_BOM, ""},
        {lit("\xFF\xFE\x00\x00\x41\x00\x00\x00"), TYPE_UTF32LE_BOM, lit("\x41\x00\x00\x00")},
        {lit("\x00\x00\xFE\xFF"), TYPE_UTF32BE_BOM, ""},
        {lit("\x00\x00\xFE\xFF\x00\x00\x00\x41"), TYPE_UTF32BE_BOM, lit("\x00\x00\x00\x41")},
    };
    for (const auto &c : cases) {
        const Judged j = judge_buffer(c.bytes);
        EXPECT_EQ(j.result, c.result) << testing::PrintToString(c.bytes);
        EXPECT_EQ(j.type, c.result);
        Ctx ctx;
        const Internal in = judge_internal(ctx.get(), c.bytes, 0, 0, 1, false);
        EXPECT_EQ(in.result, c.result);
        EXPECT_EQ(in.chain, c.chain) << testing::PrintToString(c.bytes);
    }
    // Empty input: no line-ending type either.
    EXPECT_EQ(judge_buffer("").ltype, 0);
}

TEST(JudgeInput, NearMarksAreJudgedByTheScanners) {
    const Bytes cases[] = {
        lit("\x00\x00\x00\x41"), lit("\x00\x00\xFE"), "\xEF\xBB", "\xEF\xBB\x41",
        "\xFE", "\xFF", lit("\x00\x00"),
    };
    for (const auto &b : cases) {
        Ctx ctx;
        const Internal in = judge_internal(ctx.get(), b, 0, 0, 1, false);
        // No mark: the bytes of the check stay at the start of the input.
        EXPECT_EQ(in.chain, b) << testing::PrintToString(b);
        EXPECT_NE(in.result, TYPE_EMPTY);
        for (int mark : {TYPE_UTF8_BOM, TYPE_UTF16BE_BOM, TYPE_UTF16LE_BOM, TYPE_UTF32BE_BOM,
                         TYPE_UTF32LE_BOM})
            EXPECT_NE(in.result, mark);
    }
    // 00 00 00 41 is the letter A in UTF-32BE: valid 4, no errors.
    EXPECT_EQ(judge_buffer(lit("\x00\x00\x00\x41")).result, TYPE_UTF32BE);
}

TEST(JudgeInput, ForceReturnsTheHintAfterReadingEverything) {
    const Bytes text = repeat("\xA4\xB3\xA4\xEC abc\r\n", 3000); // 24 KB
    for (int hint : {int(TYPE_EUC), int(TYPE_SJIS), int(TYPE_UTF16LE), 0x4800}) {
        Ctx ctx;
        const Internal in = judge_internal(ctx.get(), text, hint, 1, 1, true);
        EXPECT_EQ(in.result, hint);
        EXPECT_EQ(in.type, hint);
        EXPECT_EQ(in.chain, text);
        EXPECT_EQ(in.ltype, hint < 64 ? (hint == TYPE_UTF16LE ? 0 : LTYPE_CRLF) : ECTYPE) << hint;
        EXPECT_EQ(ctx->srg_exists, 0);
    }
    // Without fill and line endings the input is still read to its end.
    Ctx ctx;
    FILE *fp = temp_stream();
    ASSERT_NE(fp, nullptr);
    std::fwrite(text.data(), 1, text.size(), fp);
    std::rewind(fp);
    ctx->fp = fp;
    ctx->mode |= MODE_STREAM;
    EXPECT_EQ(_tkv_judges(ctx.get(), nullptr, nullptr, TYPE_EUC, 1, 0), TYPE_EUC);
    EXPECT_EQ(std::ftell(fp), static_cast<long>(text.size()));
    EXPECT_EQ(chain_count(ctx.get()), 0u);
    ctx->mode &= ~MODE_SOURCE_MASK;
    ctx->fp = nullptr;
    std::fclose(fp);
    // A mark still decides.
    Ctx ctx2;
    EXPECT_EQ(judge_internal(ctx2.get(), "\xEF\xBB\xBF" "abc", TYPE_EUC, 1, 1, false).result,
              TYPE_UTF8_BOM);
}

// テスト and か followed by the combining voiced sound mark U+3099.
const Bytes kDecomposedUtf8 = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x81\x8B\xE3\x82\x99";
const Bytes kDecomposedUtf16be = "\x30\x4B\x30\x99";

TEST(JudgeInput, DecomposedKanaAndSurrogateFlags) {
    const struct {
        const char *what;
        Bytes bytes;
        int hint, force;
        int result, utfmac, srg;
    } cases[] = {
        // UTF-8 15/0 against Shift_JIS-2004 14/0: "decide for the best";
        // nothing beyond the BMP.
        {"utf8", kDecomposedUtf8, 0, 0, TYPE_UTF8, 1, 0},
        {"utf8 with mark", "\xEF\xBB\xBF" + kDecomposedUtf8, 0, 0, TYPE_UTF8_BOM, 0, 0},
        {"utf8 forced", kDecomposedUtf8, TYPE_UTF8, 1, TYPE_UTF8, 0, 0},
        {"utf16be with mark", "\xFE\xFF" + kDecomposedUtf16be, 0, 0, TYPE_UTF16BE_BOM, 1, 0},
        {"utf16be forced", kDecomposedUtf16be, TYPE_UTF16BE, 1, TYPE_UTF16BE, 0, 0},
        // A surrogate pair (U+20B9F) and a decomposed kana in UTF-16LE.
        {"utf16le pair and kana", lit("\xFF\xFE\x42\xD8\x9F\xDF\x4B\x30\x99\x30"), 0, 0,
         TYPE_UTF16LE_BOM, 1, 1},
        {"utf32le beyond the BMP", lit("\xFF\xFE\x00\x00\x9F\x0B\x02\x00"), 0, 0,
         TYPE_UTF32LE_BOM, 0, 1},
        {"utf32be decomposed", lit("\x00\x00\xFE\xFF\x00\x00\x30\x4B\x00\x00\x30\x99"), 0, 0,
         TYPE_UTF32BE_BOM, 1, 0},
    };
    for (const auto &c : cases) {
        Ctx ctx;
        const Internal in = judge_internal(ctx.get(), c.bytes, c.hint, c.force, 1, false);
        EXPECT_EQ(in.result, c.result) << c.what;
        EXPECT_EQ(ctx->utfmac_exists, c.utfmac) << c.what;
        EXPECT_EQ(ctx->srg_exists, c.srg) << c.what;
    }
    // Without fill and line endings, a mark is returned without reading on.
    Ctx ctx;
    const Internal in = judge_internal(ctx.get(), "\xFE\xFF" + kDecomposedUtf16be, 0, 0, 0, false);
    EXPECT_EQ(in.result, TYPE_UTF16BE_BOM);
    EXPECT_EQ(in.blocks, 0u);
    EXPECT_EQ(ctx->utfmac_exists, 0);
}

TEST(JudgeInput, BlockLimit) {
    // 8160 bytes fill the first block; one more byte needs a second.
    const struct {
        size_t size;
        uint32_t buffer_blocks;
        uint32_t stream_blocks;
    } cases[] = {
        {1, 1, 1}, {8159, 1, 1}, {8160, 1, 1}, {8161, 2, 2}, {8160 + 8128, 2, 2}, {8160 + 8129, 3, 3},
    };
    for (const auto &c : cases) {
        const Bytes text(c.size, 'a');
        Ctx ctx;
        const Internal in = judge_internal(ctx.get(), text, 0, 0, 1, false);
        EXPECT_EQ(in.blocks, c.buffer_blocks) << c.size;
        EXPECT_EQ(in.chain, text);
        // A stream that fills a block exactly is looked at one byte further,
        // so it ends in the same block as the buffer.
        Ctx sctx;
        FILE *fp = temp_stream();
        ASSERT_NE(fp, nullptr);
        std::fwrite(text.data(), 1, text.size(), fp);
        std::rewind(fp);
        sctx->fp = fp;
        sctx->mode |= MODE_STREAM;
        EXPECT_EQ(_tkv_judges(sctx.get(), nullptr, nullptr, 0, 0, 1), judge_buffer(text).result);
        EXPECT_EQ(chain_count(sctx.get()), c.stream_blocks) << c.size;
        std::fclose(fp);
        sctx->mode &= ~MODE_SOURCE_MASK;
        ll_clear(sctx->blocks);
    }
}

TEST(JudgeInput, FillBufferBlocks) {
    // 8128 bytes are one block from a buffer; a stream adds an empty block
    // for the read that sees the end.
    const Bytes text(8128, 'x');
    Ctx ctx;
    ctx->src_cur = reinterpret_cast<const unsigned char *>(text.data());
    ctx->src_end = ctx->src_cur + text.size();
    ctx->mode |= MODE_BUFFER;
    ctx->pushback_top = ctx->pushback_base = ctx->pushback;
    EXPECT_EQ(_fill_buffer(ctx.get(), TYPE_ASCII), 0);
    EXPECT_EQ(chain_count(ctx.get()), 1u);
    const auto *blk = static_cast<const InputBlock *>(ctx->blocks->data);
    EXPECT_EQ(blk->start, 32);
    EXPECT_EQ(blk->end, 8160);
    ll_clear(ctx->blocks);

    FILE *fp = temp_stream();
    ASSERT_NE(fp, nullptr);
    std::fwrite(text.data(), 1, text.size(), fp);
    std::rewind(fp);
    ctx->fp = fp;
    ctx->mode = MODE_STREAM;
    EXPECT_EQ(_fill_buffer(ctx.get(), TYPE_ASCII), 0);
    EXPECT_EQ(chain_count(ctx.get()), 2u);
    const auto *last = static_cast<const InputBlock *>(ctx->blocks->header->last->data);
    EXPECT_EQ(last->end - last->start, 0);
    std::fclose(fp);
    ll_clear(ctx->blocks);
    ctx->mode = 0;

    // A read function with short reads that ends (returns 0): the fill
    // stops after asking once past the end.
    ScriptedReader reader(Bytes(100, 'y'));
    reader.chunk = 30;
    tkv::InputState in;
    in.kind = tkv::InputState::Kind::Callback;
    in.read_fn = &ScriptedReader::read;
    in.read_data = &reader;
    ctx->input = &in;
    EXPECT_EQ(_fill_buffer(ctx.get(), TYPE_ASCII), 0);
    EXPECT_EQ(reader.pos, 100u);
    EXPECT_EQ(reader.calls_after_end, 1);
    ctx->input = nullptr;
    ll_clear(ctx->blocks);
}

// Inputs for the comparisons of the entry points.
std::vector<Bytes> sample_inputs() {
    std::vector<Bytes> v = {
        "",
        "a",
        "Hello, world. This is plain text.\n",
        "\xEF\xBB\xBF\xE3\x81\x82",
        lit("\xFF\xFE\x41\x00\x0D\x00\x0A\x00"),
        "\x1B$B$3$l\x1B(B\r\n",
        read_data("prose.sjis"),
        read_data("prose.eucjp"),
        read_data("prose.txt"),
        read_data("prose.utf16le"),
        repeat(read_data("prose.sjis"), 5),
    };
    // Multibyte characters across the first block boundary.
    for (size_t pad : {8158u, 8159u, 8160u}) v.push_back(Bytes(pad, ' ') + read_data("prose.eucjp"));
    // Inputs that end exactly where a block ends: a stream sees its end only
    // on the next read.  The first was found by fuzzing (a stream judged it
    // UTF-8, the buffer EUC-JP).
    v.push_back(read_data("ends-on-block-boundary.bin"));
    v.push_back(repeat(read_data("prose.eucjp"), 6).substr(0, 2 * 8160 - 32));
    return v;
}

TEST(JudgeInput, EntryPointsAgree) {
    for (const Bytes &b : sample_inputs()) {
        for (bool lines : {false, true}) {
            for (int hint : {0, int(TYPE_SJIS_CP932), int(TYPE_UTF8)}) {
                const Judged want = judge_buffer(b, hint, lines);
                EXPECT_EQ(judge_stream(b, hint, lines), want) << b.size();
                EXPECT_EQ(judge_file(b, hint, lines), want) << b.size();
                // The binding's stream, also with short reads.
                for (int chunk : {3, 4096, 1 << 20}) {
                    if (chunk < 100 && b.size() > 4000) continue;
                    EXPECT_EQ(judge_chunked(b, chunk, hint, lines), want) << b.size() << "/" << chunk;
                }
            }
        }
    }
}

TEST(JudgeInput, NoChainWithoutFillOrLineEndings) {
    const Bytes text = repeat(read_data("prose.sjis"), 20); // 60 KB, 8 blocks
    Ctx ctx;
    const Internal none = judge_internal(ctx.get(), text, 0, 0, 0, false);
    EXPECT_EQ(none.result, TYPE_SJIS);
    EXPECT_EQ(none.blocks, 0u);
    const Internal lines = judge_internal(ctx.get(), text, 0, 0, 0, true);
    EXPECT_EQ(lines.result, TYPE_SJIS);
    EXPECT_EQ(lines.chain, text);
    const Internal fill = judge_internal(ctx.get(), text, 0, 0, 1, false);
    EXPECT_EQ(fill.chain, text);
    EXPECT_EQ(fill.blocks, 1 + (text.size() - 8160 + 8127) / 8128);
}

TEST(JudgeInput, EarlyDecisionsReadTheRestWhenFilling) {
    // ESC $ ( Q ends the judgement in the first block; the rest is read.
    const Bytes text = "\x1B$(Q!!\x1B(B\n" + Bytes(20000, 'a') + "\r\n";
    Ctx ctx;
    const Internal in = judge_internal(ctx.get(), text, 0, 0, 1, true);
    EXPECT_EQ(in.result, TYPE_JIS_2004);
    EXPECT_EQ(in.chain, text);
    EXPECT_EQ(in.ltype, LTYPE_LF | LTYPE_CRLF);
    EXPECT_EQ(ctx->srg_exists, 1);
    const Internal bare = judge_internal(ctx.get(), text, 0, 0, 0, false);
    EXPECT_EQ(bare.result, TYPE_JIS_2004);
    EXPECT_EQ(bare.blocks, 0u);
}

TEST(JudgeInput, MissingFile) {
    Ctx ctx;
    int type = 77, ltype = 77;
    EXPECT_EQ(tkv_judges_file(ctx.get(), &type, &ltype, "/nonexistent/dir/file.txt", 0), EROPEN);
    EXPECT_EQ(ctx->saved_errno, ENOENT);
    EXPECT_EQ(ctx->status, EROPEN);
    EXPECT_EQ(type, 77);
    EXPECT_EQ(ctx->mode & MODE_SOURCE_MASK, 0u);
    EXPECT_EQ(tkv_judges_file(ctx.get(), nullptr, nullptr, nullptr, 0), EROPEN);
}

TEST(JudgeInput, StreamErrors) {
    // A stream opened for writing only cannot be read.  POSIX C libraries
    // say EBADF; a Windows runtime may give no errno (Wine's not even the
    // error flag), and the library then says EIO.
    TempFile f("whatever");
    FILE *fp = std::fopen(f.path(), "w");
    ASSERT_NE(fp, nullptr);
    Ctx ctx;
    int type = 0, ltype = 0;
    EXPECT_EQ(tkv_judges_stream(ctx.get(), &type, &ltype, fp, 0), EREAD);
#if defined(_WIN32)
    EXPECT_TRUE(ctx->saved_errno == EIO || ctx->saved_errno == EBADF) << ctx->saved_errno;
#else
    EXPECT_EQ(ctx->saved_errno, EBADF);
#endif
    expect_clean(ctx.get(), EREAD);
    std::fclose(fp);
    EXPECT_EQ(tkv_judges_stream(ctx.get(), &type, &ltype, nullptr, 0), EREAD);
    expect_clean(ctx.get(), EREAD);

    // The read function failing in the mark check, in the first block,
    // in a later block (with blocks already in the chain), and after an
    // early decision while the rest is read.
    const Bytes text = repeat(read_data("prose.sjis"), 4);
    const Bytes early = "\x1B$(Q!!\x1B(B" + text;
    const struct {
        Bytes data;
        size_t fail_at;
        int without_lines; // result when the rest need not be read
    } cases[] = {{text, 0, EREAD},
                 {text, 1, EREAD},
                 {text, 3000, EREAD},
                 {text, 9000, EREAD},
                 {early, 9000, TYPE_JIS_2004}};
    for (const auto &c : cases) {
        for (bool lines : {false, true}) {
            Ctx jctx;
            ScriptedReader reader(c.data);
            reader.fail_at = c.fail_at;
            reader.chunk = 1000;
            EXPECT_EQ(judge_reader(jctx.get(), reader, 0, lines).result,
                      lines ? EREAD : c.without_lines)
                << c.fail_at;
        }
    }
    // No read function.
    Ctx jctx;
    EXPECT_EQ(tkv_judges_reader(jctx.get(), nullptr, nullptr, nullptr, nullptr, 0), EREAD);
    expect_clean(jctx.get(), EREAD);
}

TEST(JudgeInput, ModeBitsOfTheCaller) {
    // Line-ending bits stay, source bits set by the caller (the unused
    // MODE_JAVA among them) are cleared.
    const Bytes text = "Hello, world. This is plain text.\n";
    Ctx ctx;
    ctx->mode = LTYPE_CRLF | MODE_JAVA | MODE_BUFFER;
    EXPECT_EQ(tkv_judges_buffer(ctx.get(), nullptr, nullptr, text.data(), text.size(), 0),
              TYPE_ASCII);
    EXPECT_EQ(ctx->mode, static_cast<uint32_t>(LTYPE_CRLF));
    TempFile f(text);
    ctx->mode = LTYPE_CR | MODE_JAVA | MODE_STREAM | MODE_OWNED_FILE;
    EXPECT_EQ(tkv_judges_file(ctx.get(), nullptr, nullptr, f.path(), 0), TYPE_ASCII);
    EXPECT_EQ(ctx->mode, static_cast<uint32_t>(LTYPE_CR));
    // Both Java bits set make no difference to a read function.
    ScriptedReader reader(repeat(text, 5000));
    reader.chunk = 500;
    ctx->mode = MODE_JAVA | MODE_JAVA_STREAM;
    EXPECT_EQ(judge_reader(ctx.get(), reader, 0, true).result, TYPE_ASCII);
    EXPECT_EQ(ctx->mode, 0u);
    EXPECT_EQ(reader.pos, reader.data.size());
    EXPECT_LE(reader.calls_after_end, 1);
}

TEST(JudgeInput, CallsOneAfterAnother) {
    // Results do not depend on what the context judged before.
    Ctx ctx;
    const std::vector<Bytes> inputs = sample_inputs();
    std::vector<Judged> fresh;
    for (const Bytes &b : inputs) fresh.push_back(judge_buffer(b));
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(judge_buffer(ctx.get(), inputs[i]), fresh[i]) << i;
}

} // namespace
