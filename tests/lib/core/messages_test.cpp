// Status messages, system error texts and their re-encoding into the legacy
// Japanese encodings.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tkv.h"

namespace {

struct Ctx {
    TkvInfo *p = create_tkv();
    ~Ctx() { release_tkv(p); }
};

int append_writer(const char *data, size_t length, void *user_data) {
    static_cast<std::string *>(user_data)->append(data, length);
    return 0;
}

// The conversion of a UTF-8 text by an ordinary call: what the re-encoding
// must produce.
std::string convert_utf8(const std::string &text, int type) {
    Ctx ctx;
    std::string out;
    tkv_convert_buffer(ctx.p, text.data(), text.size(), TYPE_UTF8, type, 0, nullptr,
                       append_writer, &out);
    return out;
}

const std::string kEread = "EREAD:入力エラー";
// The same text in the three legacy encodings (JIS X 0208 codes of 入 力 エ ラ ー).
const std::string kEreadSjis = "EREAD:\x93\xfc\x97\xcd\x83\x47\x83\x89\x81\x5b";
const std::string kEreadEuc = "EREAD:\xc6\xfe\xce\xcf\xa5\xa8\xa5\xe9\xa1\xbc";
const std::string kEreadJis = "EREAD:\x1b$B\x46\x7e\x4e\x4f\x25\x28\x25\x69\x21\x3c\x1b(B";

TEST(StatusMessage, TextsWithoutContext) {
    char buf[128];
    EXPECT_EQ(tkv_statusto_message(nullptr, buf, EREAD, TYPE_SJIS), 21);
    EXPECT_EQ(std::string(buf), kEread);
    EXPECT_EQ(tkv_statusto_message(nullptr, buf, ELTYPE, TYPE_SJIS),
              static_cast<int>(std::strlen("ELTYPE:改行コード・タイプ誤り")));
    EXPECT_STREQ(buf, "ELTYPE:改行コード・タイプ誤り");
    EXPECT_EQ(tkv_statusto_message(nullptr, buf, EOF, 0), 34);
    EXPECT_STREQ(buf, "EOF:入力ファイルの終わり");
    // Every row from -1 on is found; its message starts with its key.
    for (int i = 1; i < _satusMessageSize; ++i) {
        const int n = tkv_statusto_message(nullptr, buf, _satusMessage[i].status, 0);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), _satusMessage[i].message);
    }
}

TEST(StatusMessage, UnknownStatuses) {
    char buf[128];
    for (int status : {SUCCESS, -9, -14, -19, -25, 1, 64, -1000}) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(tkv_statusto_message(nullptr, buf, status, 0), 7) << status;
        EXPECT_STREQ(buf, "Unknown") << status;
    }
}

TEST(StatusMessage, ReencodedWithContext) {
    Ctx ctx;
    ASSERT_NE(ctx.p, nullptr);
    struct Case {
        int type;
        const std::string &want;
    } cases[] = {{TYPE_SJIS, kEreadSjis}, {TYPE_EUC, kEreadEuc}, {TYPE_JIS, kEreadJis},
                 {TYPE_UTF8, kEread}, {TYPE_SJIS_2004, kEread}, {TYPE_UTF16LE, kEread}};
    for (const Case &c : cases) {
        char buf[128];
        std::memset(buf, 'x', sizeof buf);
        const int n = tkv_statusto_message(ctx.p, buf, EREAD, c.type);
        EXPECT_EQ(std::string(buf, static_cast<size_t>(n > 0 ? n : 0)), c.want) << c.type;
        EXPECT_EQ(buf[n], '\0') << c.type;
    }
    EXPECT_EQ(kEreadSjis.size(), 16u);
    EXPECT_GT(kEreadJis.size(), kEread.size());
    // Every message re-encodes like an ordinary conversion of its text.
    for (int type : {TYPE_SJIS, TYPE_EUC, TYPE_JIS}) {
        for (int i = 0; i < _satusMessageSize; ++i) {
            char buf[256];
            const int status = i == 0 ? -9 : _satusMessage[i].status;
            const int n = tkv_statusto_message(ctx.p, buf, status, type);
            const std::string text = i == 0 ? "Unknown" : _satusMessage[i].message;
            EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), convert_utf8(text, type))
                << type << " " << status;
        }
    }
}

TEST(StatusMessage, ReencodingIsAConversionOnTheContext) {
    Ctx ctx;
    char buf[128];
    tkv_statusto_message(ctx.p, buf, EWRITE, TYPE_EUC);
    EXPECT_EQ(ctx.p->writer, &_convert_buf_writer);
    EXPECT_EQ(ctx.p->observer, nullptr);
    EXPECT_EQ(ctx.p->user_data, nullptr);
    EXPECT_EQ(ctx.p->status, SUCCESS);
    EXPECT_EQ(ctx.p->mode & MODE_SOURCE_MASK, 0u);
    // The line-ending option of the context applies to the re-encoding too.
    ctx.p->mode |= LTYPE_CRLF;
    std::string text = "入力\n出力\n";
    std::string copy = text;
    copy.resize(64);
    const int n = _convert_buf(ctx.p, copy.data(), text.size(), TYPE_SJIS);
    EXPECT_EQ(copy.substr(0, static_cast<size_t>(n)), "\x93\xfc\x97\xcd\r\n\x8f\x6f\x97\xcd\r\n");
}

TEST(ConvertBuf, StaysWithinTheAreaAndEndsComplete) {
    Ctx ctx;
    // "a漢" takes 4 bytes in UTF-8 and 9 in ISO-2022-JP: 63 of them (252
    // bytes) cannot fit into 256 bytes once re-encoded.
    std::string text;
    for (int i = 0; i < 63; ++i) text += "a漢";
    const std::string full = convert_utf8(text, TYPE_JIS);
    ASSERT_GT(full.size(), 256u);
    std::string buf(text);
    buf.resize(300, '#');
    const int n = _convert_buf(ctx.p, buf.data(), text.size(), TYPE_JIS);
    ASSERT_GT(n, 0);
    EXPECT_LE(n, 255);
    EXPECT_EQ(buf[static_cast<size_t>(n)], '\0');
    EXPECT_EQ(buf.substr(256), std::string(44, '#')); // nothing written past the area
    const std::string got = buf.substr(0, static_cast<size_t>(n));
    EXPECT_GT(got.size(), 200u);
    // The shortened text is exactly the conversion of a prefix of the input.
    bool matched = false;
    for (size_t k = text.size(); k > 0 && !matched; --k)
        matched = convert_utf8(text.substr(0, k), TYPE_JIS) == got;
    EXPECT_TRUE(matched);

    // Shift_JIS and EUC-JP are never longer than UTF-8 for these texts.
    for (int type : {TYPE_SJIS, TYPE_EUC}) {
        std::string b2(text);
        b2.resize(300, '#');
        const int m = _convert_buf(ctx.p, b2.data(), text.size(), type);
        EXPECT_EQ(b2.substr(0, static_cast<size_t>(m)), convert_utf8(text, type));
    }
    // A text longer than the area itself is cut at a character boundary.
    std::string longer;
    for (int i = 0; i < 200; ++i) longer += "漢";
    std::string b3(longer);
    const int m = _convert_buf(ctx.p, b3.data(), longer.size(), TYPE_SJIS);
    EXPECT_LE(m, 255);
    EXPECT_EQ(m % 2, 0);
    EXPECT_EQ(b3.substr(0, static_cast<size_t>(m)),
              convert_utf8(longer.substr(0, static_cast<size_t>(m / 2 * 3)), TYPE_SJIS));
    // Other types leave the text in UTF-8.
    std::string b4 = "漢字";
    EXPECT_EQ(_convert_buf(ctx.p, b4.data(), b4.size(), TYPE_UTF8), 6);
    EXPECT_EQ(b4, "漢字");
}

TEST(ConvertBuf, WriterOutsideAReencodingDoesNothing) {
    EXPECT_EQ(_convert_buf_writer("abc", 3, nullptr), 0);
}

TEST(Strerror, BoundedByTheCallersLength) {
    const std::string sys = std::strerror(ENOENT);
    char buf[64];
    int n = tkv_get_strerror(nullptr, ENOENT, buf, sizeof buf, TYPE_SJIS);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), sys.substr(0, 63));
    Ctx ctx;
    for (size_t length : {size_t{1}, size_t{2}, size_t{8}, size_t{20}}) {
        for (int type : {TYPE_UTF8, TYPE_SJIS, TYPE_JIS, TYPE_EUC}) {
            char small[32];
            std::memset(small, '#', sizeof small);
            n = tkv_get_strerror(ctx.p, ENOENT, small, length, type);
            ASSERT_GE(n, 0);
            EXPECT_LE(static_cast<size_t>(n), length - 1) << length;
            EXPECT_EQ(small[n], '\0');
            EXPECT_EQ(std::string(small, static_cast<size_t>(n)), sys.substr(0, static_cast<size_t>(n)));
            for (size_t i = length; i < sizeof small; ++i) EXPECT_EQ(small[i], '#') << length;
        }
    }
    n = tkv_get_strerror(ctx.p, ENOENT, buf, 8, TYPE_SJIS);
    EXPECT_EQ(n, 7);
}

// Threads asking for messages at the same time, each with a context of its
// own or none, get what one thread alone gets.
TEST(StatusMessage, ManyThreadsAtOnce) {
    struct Ask {
        bool strerror;
        int number, type;
        bool with_context;
    };
    std::vector<Ask> asks;
    for (int type : {TYPE_SJIS, TYPE_EUC, TYPE_JIS, TYPE_UTF8})
        for (bool with_context : {true, false}) {
            for (int i = 0; i < _satusMessageSize; ++i) asks.push_back({false, _satusMessage[i].status, type, with_context});
            for (int e : {ENOENT, EACCES, ENOSPC, EINVAL, 999999}) asks.push_back({true, e, type, with_context});
        }
    const auto answer = [](TkvInfo *ctx, const Ask &a) {
        char buf[256];
        const int n = a.strerror ? tkv_get_strerror(a.with_context ? ctx : nullptr, a.number, buf, sizeof buf, a.type)
                                 : tkv_statusto_message(a.with_context ? ctx : nullptr, buf, a.number, a.type);
        return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
    };
    std::vector<std::string> want;
    {
        Ctx ctx;
        for (const Ask &a : asks) want.push_back(answer(ctx.p, a));
    }

    constexpr int kThreads = 6, kRounds = 100;
    std::atomic<int> ready{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Ctx ctx;
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round)
                for (size_t i = 0; i < asks.size(); ++i) {
                    const size_t k = (i + static_cast<size_t>(t) * 7) % asks.size(); // threads out of step
                    if (answer(ctx.p, asks[k]) != want[k]) ++wrong;
                }
        });
    for (std::thread &th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
