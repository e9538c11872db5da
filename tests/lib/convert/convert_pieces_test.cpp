// A large input converted in pieces on two threads gives what one thread
// gives: the bytes, the result and status, the record of unconvertible
// characters with its positions and count, wherever the cuts fall, through
// buffers, files and read functions (the spill), with every option that
// changes what a line ending or a katakana becomes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "convert/pieces.h"
#include "convert_harness.h"
#include "core/code_types.h"
#include "tkv.h"

namespace {

using tkvtest::Recorded;
using tkvtest::recorded;

using Bytes = std::string;

Bytes read_judge_data(const std::string &name) {
    std::ifstream in(std::string(TKV_TEST_DATA_DIR) + "/judge/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Bytes grow(const Bytes &unit, size_t n) {
    Bytes out;
    while (out.size() < n) out += unit;
    return out;
}

// Lines of random length from fragments: characters, katakana with sound
// marks at line ends, line endings of every kind, lone lead bytes before a
// line feed, characters some targets cannot hold.
Bytes ragged(const std::vector<Bytes> &frags, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < n) {
        const int len = static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i) out += frags[rng() % frags.size()];
        static const char *const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
        out += ends[rng() % 5];
    }
    return out;
}

constexpr size_t kLen = 96 * 1024;

struct Text {
    const char *name;
    int type; // read as
    Bytes bytes;
};

std::vector<Text> texts() {
    const std::vector<Bytes> sjis = {"abc ", "\x82\xA0\x82\xA2", "\x93\xFA\x96\x7B", "\xB6\xDE", "\xCA\xDF",
                                     "\xB3", "\x87\x40", "\xED\x40", "\x81\n", "\x81", "\x82\xF5", "\xFC\xFC",
                                     "\x81\x5F", "\xEF\x40", "\x0E\x1B"};
    const std::vector<Bytes> euc = {"abc ", "\xA4\xA2\xA4\xA4", "\xC6\xFC\xCB\xDC", "\x8E\xB6\x8E\xDE", "\x8E\xCA",
                                    "\x8E\xDF", "\x8F\xB0\xA1", "\x8F\xA1\n", "\x8F\n", "\x8E\n", "\xA1\n",
                                    "\xAD\xA1", "\xA4\xF7", "\x85", "\xFE\xFE", "\xF9\xA1"};
    std::mt19937 rng(5);
    Bytes soup(kLen, '\0');
    for (auto &c : soup) c = rng() % 23 == 0 ? '\n' : static_cast<char>(0x80 + rng() % 0x80);
    return {
        {"prose sjis", TYPE_SJIS_CP932, grow(read_judge_data("prose.sjis"), kLen)},
        {"prose euc", TYPE_EUC, grow(read_judge_data("prose.eucjp"), kLen)},
        {"ragged sjis", TYPE_SJIS_CP932, ragged(sjis, kLen, 1)},
        {"ragged sjis-2004", TYPE_SJIS_2004, ragged(sjis, kLen, 2)},
        {"ragged euc", TYPE_EUC_MS, ragged(euc, kLen, 3)},
        {"ragged euc-2004", TYPE_EUC_2004, ragged(euc, kLen, 4)},
        {"high bytes sjis", TYPE_SJIS, soup},
        {"high bytes euc", TYPE_EUC_CP51932, soup},
    };
}

struct Opts {
    unsigned ltype = LTYPE_KEEP;
    int hankana = 0;
    int suppress = 0;
    int errors = TKV_ERRORS_REPLACE;
};

std::ostream &operator<<(std::ostream &os, const Opts &o) {
    return os << "ltype " << o.ltype << " hankana " << o.hankana << " suppress " << o.suppress << " errors "
              << o.errors;
}

struct Outcome {
    int rc = 0;
    Recorded rec;
    Bytes out;
    std::vector<size_t> sizes; // of the writer's pieces
    int pieces = 0;
    bool operator==(const Outcome &o) const {
        return rc == o.rc && rec == o.rec && out == o.out;
    }
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "rc " << o.rc << " " << o.rec << " out " << o.out.size() << " bytes, pieces " << o.pieces;
}

struct Sink {
    Bytes out;
    std::vector<size_t> sizes;
    int calls = 0;
    int stop_at = -1; // the call that answers `answer`
    int answer = 0;
};

int sink_writer(const char *d, size_t n, void *ud) {
    auto *s = static_cast<Sink *>(ud);
    EXPECT_LE(n, static_cast<size_t>(TKV_BLOCK_SIZE));
    s->out.append(d, n);
    s->sizes.push_back(n);
    return s->calls++ == s->stop_at ? s->answer : 0;
}

enum class Via { Buffer, File, Reader };

// Windows has no positioned reads: there only buffers are cut.
#if defined(_WIN32)
constexpr bool kFilesCut = false;
#else
constexpr bool kFilesCut = true;
#endif
bool cut_via(Via via) { return via == Via::Buffer || kFilesCut; }

struct ReadState {
    const Bytes *b;
    size_t at = 0;
};

ptrdiff_t read_some(unsigned char *dst, size_t room, void *ud) {
    auto *r = static_cast<ReadState *>(ud);
    const size_t k = std::min({room, r->b->size() - r->at, size_t{5000}});
    std::memcpy(dst, r->b->data() + r->at, k);
    r->at += k;
    return static_cast<ptrdiff_t>(k);
}

// Converts `in` in pieces of about `piece` bytes (0: on one thread).
Outcome convert(const Bytes &in, int in_type, int out_type, int force, const Opts &o, Via via, size_t piece,
                Sink sink = {}) {
    tkv::set_piece_sizes(piece ? 1 : ~size_t{0}, piece);
    TkvInfo *ctx = create_tkv();
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | o.ltype;
    ctx->hankana_to = static_cast<unsigned char>(o.hankana);
    ctx->suppress = static_cast<unsigned char>(o.suppress);
    tkv_set_errors(ctx, o.errors);
    Outcome r;
    switch (via) {
    case Via::Buffer:
        r.rc = tkv_convert_buffer(ctx, in.data(), in.size(), in_type, out_type, force, nullptr, sink_writer, &sink);
        break;
    case Via::File: {
        char path[] = "/tmp/tkv-pieces-XXXXXX";
        const int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, in.data(), in.size()), static_cast<ssize_t>(in.size()));
        close(fd);
        r.rc = tkv_convert_file(ctx, path, in_type, out_type, force, nullptr, sink_writer, &sink);
        unlink(path);
        break;
    }
    case Via::Reader: {
        tkv_set_spill_budget(ctx, 20000); // most of it in the spill's file
        ReadState rs{&in};
        r.rc = tkv_convert_reader(ctx, read_some, &rs, in_type, out_type, force, nullptr, sink_writer, &sink);
        break;
    }
    }
    r.pieces = tkv::last_piece_count();
    r.rec = recorded(ctx);
    r.out = sink.out;
    r.sizes = sink.sizes;
    release_tkv(ctx);
    tkv::set_piece_sizes(0, 0);
    return r;
}

const int kTargets[] = {TYPE_UTF8, TYPE_UTF8_BOM, TYPE_UTF16LE_BOM, TYPE_UTF32BE, TYPE_SJIS, TYPE_SJIS_2004,
                        TYPE_EUC_CP20932, TYPE_EUC_2004, TYPE_JIS};

const Opts kOpts[] = {
    {},
    {LTYPE_LF, 0, 0, TKV_ERRORS_REPLACE},
    {LTYPE_CRLF, 1, 0, TKV_ERRORS_REPLACE},
    {LTYPE_CR, 1, 1, TKV_ERRORS_REPLACE},
    {LTYPE_KEEP, 0, 0, TKV_ERRORS_IGNORE},
    {LTYPE_LF | LTYPE_CR, 1, 0, TKV_ERRORS_REPLACE}, // line endings removed
};

// Whether the conversion may be cut (the two-thread path must be taken).
bool cuttable(int src, int dst, const Opts &o) {
    const tkv::Family sf = tkv::family_of(src);
    if (sf != tkv::Family::Sjis && sf != tkv::Family::Euc) return false;
    if (tkv::family_of(dst) == tkv::Family::Jis) return false;
    const bool copy = tkv::code_type(src).convert_as == tkv::code_type(dst).convert_as && o.ltype == 0 && !o.hankana;
    if (copy) return false;
    return o.ltype == LTYPE_KEEP || o.ltype == LTYPE_LF || o.ltype == LTYPE_CR || o.ltype == LTYPE_CRLF;
}

TEST(ConvertPieces, BuffersGiveWhatOneThreadGivesWhereverTheCutsFall) {
    for (const Text &t : texts()) {
        for (int dst : kTargets) {
            for (const Opts &o : kOpts) {
                SCOPED_TRACE(::testing::Message() << t.name << " -> " << dst << ", " << o);
                const Outcome one = convert(t.bytes, t.type, dst, 1, o, Via::Buffer, 0);
                EXPECT_EQ(one.pieces, 0);
                // Piece sizes that put the cuts at other offsets of the lines.
                for (size_t piece : {size_t{4096}, size_t{5000 + 7 * static_cast<size_t>(dst)}, size_t{30011}}) {
                    const Outcome two = convert(t.bytes, t.type, dst, 1, o, Via::Buffer, piece);
                    EXPECT_EQ(two, one) << "piece " << piece;
                    if (cuttable(t.type, dst, o)) {
                        EXPECT_GT(two.pieces, 1) << "piece " << piece;
                    } else {
                        EXPECT_EQ(two.pieces, 0);
                    }
                }
            }
        }
    }
}

TEST(ConvertPieces, JudgedFilesAndSpilledReadsGiveWhatOneThreadGives) {
    for (const Text &t : texts()) {
        for (int dst : {TYPE_UTF8, TYPE_UTF16BE_BOM, TYPE_EUC_MS, TYPE_SJIS_CP932}) {
            for (Via via : {Via::Buffer, Via::File, Via::Reader}) {
                for (const Opts &o : {kOpts[0], kOpts[2]}) {
                    SCOPED_TRACE(::testing::Message() << t.name << " -> " << dst << " via " << static_cast<int>(via)
                                                      << ", " << o);
                    const Outcome one = convert(t.bytes, 0, dst, 0, o, via, 0);
                    const Outcome two = convert(t.bytes, 0, dst, 0, o, via, 6007);
                    EXPECT_EQ(two, one);
                    // The judgement is the prose's own family; the soups may be judged otherwise.
                    if (t.name[0] == 'p' && cut_via(via)) {
                        EXPECT_GT(two.pieces, 1);
                    }
                }
            }
        }
    }
}

// Under the strict policy the first character that cannot be converted
// ends the conversion, in whichever piece it is; a writer that fails or
// asks to stop ends it too, with its status.
TEST(ConvertPieces, StopsWhereOneThreadStops) {
    Bytes text = grow(read_judge_data("prose.sjis"), kLen);
    for (size_t at : {size_t{100}, size_t{40000}, kLen - 50}) {
        Bytes t = text;
        // A NEC character (not in EUC-JP) at the start of a line.
        t.insert(t.find('\n', at) + 1, "\x87\x40");
        for (Via via : {Via::Buffer, Via::File}) {
            SCOPED_TRACE(::testing::Message() << "at " << at << " via " << static_cast<int>(via));
            const Opts strict{LTYPE_KEEP, 0, 0, TKV_ERRORS_STRICT};
            const Outcome one = convert(t, TYPE_SJIS_CP932, TYPE_EUC, 0, strict, via, 0);
            const Outcome two = convert(t, TYPE_SJIS_CP932, TYPE_EUC, 0, strict, via, 4096);
            EXPECT_EQ(one.rc, ECHAR);
            EXPECT_EQ(two, one);
            if (cut_via(via)) {
                EXPECT_GT(two.pieces, 1);
            }
        }
    }
    const Outcome whole = convert(text, TYPE_SJIS_CP932, TYPE_UTF8, 1, {}, Via::Buffer, 0);
    for (int answer : {EWRITE, EUEXPEOD}) {
        for (int call : {0, 3, 10}) {
            SCOPED_TRACE(::testing::Message() << "answer " << answer << " at call " << call);
            Sink s;
            s.stop_at = call;
            s.answer = answer;
            const Outcome one = convert(text, TYPE_SJIS_CP932, TYPE_UTF8, 1, {}, Via::Buffer, 0, s);
            const Outcome two = convert(text, TYPE_SJIS_CP932, TYPE_UTF8, 1, {}, Via::Buffer, 4096, s);
            EXPECT_EQ(two.rc, one.rc);
            EXPECT_EQ(two.rec.status, one.rec.status);
            // Pieces may end elsewhere: what was written is a beginning of
            // the whole, after a stop the refused piece once more.
            Bytes got = two.out;
            const size_t n = two.sizes.back();
            if (answer == EUEXPEOD && two.sizes.size() >= 2 && two.sizes[two.sizes.size() - 2] == n &&
                got.compare(got.size() - n, n, got, got.size() - 2 * n, n) == 0)
                got.resize(got.size() - n);
            EXPECT_EQ(whole.out.compare(0, got.size(), got), 0);
            EXPECT_LT(got.size(), whole.out.size());
        }
    }
}

// Lines much longer than a piece would hold that much output in memory:
// such an input stays on one thread.
TEST(ConvertPieces, VeryLongLinesStayOnOneThread) {
    Bytes t = grow(read_judge_data("prose.sjis"), kLen);
    // One line feed kept about every 20000 bytes.
    size_t keep_from = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\n') continue;
        if (i < keep_from) t[i] = ' ';
        else keep_from = (i / 20000 + 1) * 20000;
    }
    const Outcome one = convert(t, TYPE_SJIS_CP932, TYPE_UTF8, 1, {}, Via::Buffer, 0);
    const Outcome two = convert(t, TYPE_SJIS_CP932, TYPE_UTF8, 1, {}, Via::Buffer, 4096);
    EXPECT_EQ(two, one);
    EXPECT_EQ(two.pieces, 0);
    EXPECT_GT(convert(t, TYPE_SJIS_CP932, TYPE_UTF8, 1, {}, Via::Buffer, 6000).pieces, 1);
}

// The cut is sound only because a line feed after a lead byte (or after
// SS3 and a byte) is never taken into a character: it stays a line ending.
TEST(ConvertPieces, NoCharacterEndsInALineFeed) {
    for (int t : {TYPE_SJIS, TYPE_SJIS_CP932, TYPE_SJIS_2004, TYPE_EUC, TYPE_EUC_CP20932, TYPE_EUC_CP51932,
                  TYPE_EUC_MS, TYPE_EUC_2004}) {
        SCOPED_TRACE(t);
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            const Bytes two{static_cast<char>(lead), '\n', 'x'};
            const Bytes three{static_cast<char>(0x8F), static_cast<char>(lead), '\n', 'x'};
            for (const Bytes &in : {two, three}) {
                Sink s;
                TkvInfo *ctx = create_tkv();
                tkv_convert_buffer(ctx, in.data(), in.size(), t, TYPE_UTF8, 1, nullptr, sink_writer, &s);
                release_tkv(ctx);
                ASSERT_GE(s.out.size(), 2u);
                EXPECT_EQ(s.out.substr(s.out.size() - 2), "\nx") << "lead " << lead;
            }
        }
    }
}

} // namespace
