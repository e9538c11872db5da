// The error policy: the substitute, nothing, or a stop at the first
// character that cannot be converted, on every converting entry point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "convert_harness.h"

using namespace tkvtest;

namespace {

// One conversion run under each policy: the expected output when unconvertible characters are
// replaced, dropped or stop the run, and pos, the byte offset in the input of the first of them,
// such as 2 for the emoji after ab or 3 after the three bytes of あ.
struct Case {
    const char *name;
    std::string in;
    int in_type;
    int out_type;
    // The output under each policy, and where the character is.
    std::string replaced, ignored, strict;
    long pos;
};

// Strict output still ends with ESC ( B, so a stopped ISO-2022-JP run is left in ASCII. In the
// last row, 20000 bytes of ASCII put the unassigned pair far into the input.
const Case kCases[] = {
    // U+1F600 has no Shift_JIS code.
    {"utf-8 to shift_jis", "ab\xf0\x9f\x98\x80" "cd\xf0\x9f\x98\x80", TYPE_UTF8, TYPE_SJIS, "ab?cd?", "abcd", "ab", 2},
    // ISO-2022-JP output ends in ASCII however it stops.
    {"utf-8 to iso-2022-jp", "\xe3\x81\x82\xe2\x91\xa0x", TYPE_UTF8, TYPE_JIS,
     "\x1b$B$\"!)\x1b(Bx", "\x1b$B$\"\x1b(Bx", "\x1b$B$\"\x1b(B", 3},
    // A pair that Shift_JIS does not assign, after a long run of ASCII (the
    // output below is given as ASCII and compared as UTF-16LE).
    {"unassigned shift_jis", std::string(20000, 'a') + "\x85\x80" "b", TYPE_SJIS, TYPE_UTF16LE,
     std::string(20000, 'a') + "?b", std::string(20000, 'a') + "b", std::string(20000, 'a'), 20000},
};

struct Sink {
    std::string out;
};
int sink(const char *d, size_t n, void *ud) {
    static_cast<Sink *>(ud)->out.append(d, n);
    return 0;
}
// Copies at most length bytes from the string, starting at offset second, and advances that
// offset, so it returns 0 once the string is used up.
ptrdiff_t read_all(unsigned char *dst, size_t length, void *ud) {
    auto *s = static_cast<std::pair<const std::string *, size_t> *>(ud);
    const size_t n = std::min(length, s->first->size() - s->second);
    std::memcpy(dst, s->first->data() + s->second, n);
    s->second += n;
    return static_cast<ptrdiff_t>(n);
}

enum class Via { Buffer, Stream, File, Reader, Coder };

// Stream and File write the input to a temporary file first and remove it afterwards. Coder feeds
// at most 5 input bytes per call into a 3-byte output buffer, so both sides split mid-character;
// sl and dl come back as the bytes consumed and written, and the last flag is set on the call that
// reaches the end. The loop stops on a negative return or on TKV_INPUT_EMPTY once all input is
// consumed, and the final status comes from tkv_coder_close.
int convert_via(Via via, TkvInfo *ctx, const Case &c, std::string &out) {
    Sink s;
    int rc = 0;
    switch (via) {
    case Via::Buffer:
        rc = tkv_convert_buffer(ctx, c.in.data(), c.in.size(), c.in_type, c.out_type, 1, nullptr, sink, &s);
        break;
    case Via::Stream:
    case Via::File: {
        char path[] = "/tmp/tkv-policy-XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_EQ(write(fd, c.in.data(), c.in.size()), static_cast<ssize_t>(c.in.size()));
        close(fd);
        if (via == Via::File) {
            rc = tkv_convert_file(ctx, path, c.in_type, c.out_type, 1, nullptr, sink, &s);
        } else {
            FILE *fp = std::fopen(path, "rb");
            rc = tkv_convert_stream(ctx, fp, c.in_type, c.out_type, 1, nullptr, sink, &s);
            std::fclose(fp);
        }
        std::remove(path);
        break;
    }
    case Via::Reader: {
        std::pair<const std::string *, size_t> r{&c.in, 0};
        rc = tkv_convert_reader(ctx, read_all, &r, c.in_type, c.out_type, 1, nullptr, sink, &s);
        break;
    }
    case Via::Coder: {
        TkvCoder *coder = tkv_coder_open(ctx, c.in_type, c.out_type, 1);
        char buf[3];
        for (size_t at = 0;;) {
            size_t sl = std::min<size_t>(5, c.in.size() - at), dl = sizeof buf;
            const int r = tkv_coder_convert(coder, c.in.data() + at, &sl, buf, &dl, at + sl == c.in.size());
            s.out.append(buf, dl);
            at += sl;
            if (r < 0 || (r == TKV_INPUT_EMPTY && at == c.in.size())) break;
        }
        rc = tkv_coder_close(coder, nullptr);
        break;
    }
    }
    out = s.out;
    return rc;
}

// Widens each byte to a 16-bit little-endian unit by appending a zero byte, which is correct only
// for ASCII, the only content of the UTF-16LE rows.
std::string utf16le_of_ascii(const std::string &s) {
    std::string r;
    for (char ch : s) r += ch, r += '\0';
    return r;
}

} // namespace

// Under strict, each entry point must stop at the first bad character: ECHAR, one record, and its
// first and last index both at pos. The first index is left unchecked under the ignore policy.
TEST(ErrorPolicy, EveryEntryPointReplacesIgnoresOrStops) {
    for (const Case &c : kCases) {
        const bool wide = c.out_type == TYPE_UTF16LE;
        for (Via via : {Via::Buffer, Via::Stream, Via::File, Via::Reader, Via::Coder}) {
            for (int policy : {TKV_ERRORS_REPLACE, TKV_ERRORS_IGNORE, TKV_ERRORS_STRICT}) {
                SCOPED_TRACE(std::string(c.name) + " via " + std::to_string(static_cast<int>(via)) + " policy " +
                             std::to_string(policy));
                Context ctx;
                tkv_set_errors(ctx, policy);
                std::string out;
                const int rc = convert_via(via, ctx, c, out);
                EXPECT_EQ(ctx->status, rc);
                // (What `suppress` records is the same under the ignore policy.)
                if (policy != TKV_ERRORS_IGNORE) {
                    EXPECT_EQ(ctx->first_nochar_index, c.pos);
                }
                const std::string &want = policy == TKV_ERRORS_REPLACE  ? c.replaced
                                          : policy == TKV_ERRORS_IGNORE ? c.ignored
                                                                        : c.strict;
                if (wide) {
                    EXPECT_TRUE(out == utf16le_of_ascii(want)) << out.size() << " bytes";
                } else {
                    EXPECT_EQ(out, want);
                }
                if (policy == TKV_ERRORS_STRICT) {
                    EXPECT_EQ(rc, ECHAR);
                    EXPECT_EQ(ctx->nochar_count, 1);
                    EXPECT_EQ(ctx->last_nochar_index, c.pos);
                } else {
                    EXPECT_EQ(rc, SUCCESS);
                }
            }
        }
    }
}

// Setting 7 leaves the earlier strict policy in place; strict then converts a fully convertible
// input, keeping CR LF, with no record.
TEST(ErrorPolicy, UnknownPoliciesAreIgnoredAndStrictLeavesCleanConversionsAlone) {
    Context ctx;
    tkv_set_errors(ctx, TKV_ERRORS_STRICT);
    tkv_set_errors(ctx, 7);
    EXPECT_EQ(ctx->errors, TKV_ERRORS_STRICT);
    Sink s;
    const std::string in = "\xe3\x81\x82\r\nabc";
    EXPECT_EQ(tkv_convert_buffer(ctx, in.data(), in.size(), TYPE_UTF8, TYPE_EUC, 1, nullptr, sink, &s), SUCCESS);
    EXPECT_EQ(s.out, "\xa4\xa2\r\nabc");
    EXPECT_EQ(ctx->nochar_count, 0);
}
