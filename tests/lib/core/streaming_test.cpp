// The streaming engine against the whole-input engine: every entry point
// reads its input in a window of two blocks (a buffer in place, a file
// twice, a pipe or a reader function kept in memory and a temporary file
// while it is judged), and must give the same bytes, writer pieces, record,
// status and observer calls as the chain of all blocks that _tkv_convert
// walks when no streaming input is set up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "convert_harness.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
// The POSIX calls below in their Windows forms.
static int pipe(int fds[2]) { return _pipe(fds, 65536, _O_BINARY); }
static int setenv(const char *name, const char *value, int) { return _putenv_s(name, value); }
static int unsetenv(const char *name) { return _putenv_s(name, ""); }
// Where the library makes its temporary file.
static const char kTempDirVariable[] = "TMP";
#else
static const char kTempDirVariable[] = "TMPDIR";
#endif

using namespace tkvtest;

namespace {

std::string slurp(const std::string &path) {
    std::ifstream f(std::string(TKV_TEST_DATA_DIR) + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Outcome {
    int rc = 0;
    std::string out;
    std::vector<size_t> pieces;
    std::vector<int> observed;
    Recorded rec;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "rc=" << o.rc << " out=" << o.out.size() << " pieces=" << o.pieces.size() << " " << o.rec;
}

struct Sink {
    Outcome *o;
};
int sink_write(const char *d, size_t n, void *ud) {
    auto *s = static_cast<Sink *>(ud);
    s->o->out.append(d, n);
    s->o->pieces.push_back(n);
    return 0;
}
int sink_observe(int type, void *ud) {
    static_cast<Sink *>(ud)->o->observed.push_back(type);
    return 0;
}

struct Options {
    int ltype = 0;
    bool hankana = false, utfmac = false, suppress = false;
};

void apply(TkvInfo *ctx, const Options &opt) {
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | static_cast<uint32_t>(opt.ltype);
    ctx->hankana_to = opt.hankana;
    ctx->utfmac_to = opt.utfmac;
    ctx->suppress = opt.suppress;
}

// The whole-input engine: the chain holds every block before the converter
// walks it (no streaming input in the context).
Outcome whole_input(const std::string &in, int in_type, int out_type, int force, const Options &opt) {
    Context c;
    apply(c, opt);
    Outcome o;
    Sink s{&o};
    c->src_cur = reinterpret_cast<const unsigned char *>(in.data());
    c->src_end = c->src_cur + in.size();
    c->mode |= MODE_BUFFER;
    c->writer = sink_write;
    c->observer = sink_observe;
    c->user_data = &s;
    o.rc = _tkv_convert(c, in_type, out_type, force);
    c->mode &= ~MODE_SOURCE_MASK;
    ll_clear(c->blocks);
    c->status = o.rc;
    o.rec = recorded(c);
    return o;
}

enum class Via { Buffer, File, Pipe, Reader, ReaderSpilling };
const char *name_of(Via v) {
    switch (v) {
    case Via::Buffer: return "buffer";
    case Via::File: return "file";
    case Via::Pipe: return "pipe";
    case Via::Reader: return "reader";
    case Via::ReaderSpilling: return "reader spilling to a file";
    }
    return "?";
}

// A reader function that hands the input over in short, uneven pieces.
struct ChunkReader {
    const std::string *data;
    size_t pos = 0;
    size_t calls = 0;
    size_t fail_at = std::string::npos;
};
ptrdiff_t chunk_read(unsigned char *dst, size_t length, void *ud) {
    auto *r = static_cast<ChunkReader *>(ud);
    if (r->pos >= r->fail_at) return -1;
    const size_t piece = 1 + (r->calls++ * 7919) % 3001;
    size_t n = std::min({length, piece, r->data->size() - r->pos});
    if (r->fail_at != std::string::npos) n = std::min(n, r->fail_at - r->pos);
    std::memcpy(dst, r->data->data() + r->pos, n);
    r->pos += n;
    return static_cast<ptrdiff_t>(n);
}

std::string temp_file_with(const std::string &bytes) {
    char path[] = "/tmp/tkv-stream-test-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return path;
}

// A stdio stream on a pipe, fed by a thread: it cannot be read twice.
struct PipeFeed {
    FILE *fp = nullptr;
    std::thread feeder;
    explicit PipeFeed(const std::string &bytes) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        fp = fdopen(fds[0], "rb");
        feeder = std::thread([fd = fds[1], &bytes] {
            size_t at = 0;
            while (at < bytes.size()) {
                const ssize_t n = write(fd, bytes.data() + at, std::min<size_t>(5000, bytes.size() - at));
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            close(fd);
        });
    }
    ~PipeFeed() {
        // Whatever the call left unread goes, so that the feeder ends.
        char sink[4096];
        while (std::fread(sink, 1, sizeof sink, fp) > 0) {
        }
        feeder.join();
        std::fclose(fp);
    }
};

Outcome streamed(Via via, const std::string &in, int in_type, int out_type, int force, const Options &opt) {
    Context c;
    apply(c, opt);
    Outcome o;
    Sink s{&o};
    switch (via) {
    case Via::Buffer:
        o.rc = tkv_convert_buffer(c, in.data(), in.size(), in_type, out_type, force, sink_observe, sink_write, &s);
        break;
    case Via::File: {
        const std::string path = temp_file_with(in);
        o.rc = tkv_convert_file(c, path.c_str(), in_type, out_type, force, sink_observe, sink_write, &s);
        EXPECT_EQ(c->saved_errno, 0);
        std::remove(path.c_str());
        break;
    }
    case Via::Pipe: {
        PipeFeed feed(in);
        o.rc = tkv_convert_stream(c, feed.fp, in_type, out_type, force, sink_observe, sink_write, &s);
        break;
    }
    case Via::Reader:
    case Via::ReaderSpilling: {
        if (via == Via::ReaderSpilling) tkv_set_spill_budget(c, 3000);
        ChunkReader r{&in};
        o.rc = tkv_convert_reader(c, chunk_read, &r, in_type, out_type, force, sink_observe, sink_write, &s);
        break;
    }
    }
    o.rec = recorded(c);
    return o;
}

// Texts of every family, long enough to cross many blocks, with characters
// that straddle block ends at many offsets (the repeated unit's length is
// prime to the block size), invalid bytes and characters that the legacy
// targets lack.
std::vector<std::pair<std::string, std::string>> texts() {
    std::vector<std::pair<std::string, std::string>> t;
    const char *judge_files[] = {"prose.sjis", "prose.eucjp", "prose.jis", "prose.utf16be", "prose.utf16le"};
    for (const char *f : judge_files) t.emplace_back(f, repeat(slurp(std::string("judge/") + f), 9));
    const char *corpus_files[] = {"corpus.utf8", "corpus_bom.utf8", "corpus_bom.utf16le", "corpus.utf32be",
                                  "corpus_bom.utf32le", "corpus_crlf.utf16le", "corpus_cr.utf8"};
    for (const char *f : corpus_files) t.emplace_back(f, repeat(slurp(std::string("convert/") + f), 2));
    // Shift_JIS with broken bytes, half-width katakana and a byte of 0x80.
    std::string broken = repeat(slurp("judge/prose.sjis"), 4);
    for (size_t i = 977; i < broken.size(); i += 2003) broken[i] = static_cast<char>(i % 3 ? 0x81 : 0xFF);
    broken += "\xB6\xDE\xCA\xDF\x81";
    t.emplace_back("sjis with errors", broken);
    return t;
}

const int kAllTargets[] = {TYPE_JIS,       TYPE_JIS_CP50221,  TYPE_JIS_2004,  TYPE_JIS_3,       TYPE_SJIS,
                           TYPE_SJIS_CP932, TYPE_SJIS_2004,   TYPE_EUC,       TYPE_EUC_CP20932, TYPE_EUC_CP51932,
                           TYPE_EUC_MS,    TYPE_EUC_2004,     TYPE_UTF8,      TYPE_UTF8_BOM,    TYPE_UTF16BE,
                           TYPE_UTF16BE_BOM, TYPE_UTF16LE,    TYPE_UTF16LE_BOM, TYPE_UTF32BE,   TYPE_UTF32BE_BOM,
                           TYPE_UTF32LE,   TYPE_UTF32LE_BOM,  TYPE_ASCII};

} // namespace

TEST(Streaming, EveryEntryPointMatchesTheWholeInputEngine) {
    const Options option_sets[] = {{}, {LTYPE_CRLF, true, true, false}, {LTYPE_LF, false, false, true}};
    for (const auto &[name, text] : texts()) {
        for (int out : kAllTargets) {
            for (const Options &opt : option_sets) {
                const Outcome want = whole_input(text, 0, out, 0, opt);
                for (Via via : {Via::Buffer, Via::File, Via::Pipe, Via::Reader, Via::ReaderSpilling}) {
                    SCOPED_TRACE(name + " to " + std::to_string(out) + " via " + name_of(via) + " ltype " +
                                 std::to_string(opt.ltype));
                    ASSERT_EQ(streamed(via, text, 0, out, 0, opt), want);
                }
            }
        }
    }
}

TEST(Streaming, ForcedTypesMatchTheWholeInputEngine) {
    // Forced: one pass over the input (the first bytes are looked at for a
    // mark, then converting goes on from the same reading).
    const std::pair<const char *, int> forced[] = {
        {"judge/prose.sjis", TYPE_SJIS_CP932}, {"judge/prose.eucjp", TYPE_EUC_MS},
        {"judge/prose.jis", TYPE_JIS_CP50221}, {"convert/corpus_bom.utf16le", TYPE_UTF16LE},
        {"convert/corpus.utf8", TYPE_SJIS},    {"convert/corpus.utf32be", TYPE_UTF32BE}};
    for (const auto &[file, type] : forced) {
        const std::string text = repeat(slurp(file), 3);
        for (int out : {TYPE_UTF8, TYPE_EUC, TYPE_JIS, TYPE_UTF16LE_BOM}) {
            const Outcome want = whole_input(text, type, out, 1, {});
            for (Via via : {Via::Buffer, Via::File, Via::Pipe, Via::Reader}) {
                SCOPED_TRACE(std::string(file) + " as " + std::to_string(type) + " to " + std::to_string(out) +
                             " via " + name_of(via));
                ASSERT_EQ(streamed(via, text, type, out, 1, {}), want);
            }
        }
    }
}

// A buffer is read where it lies, its walk's block growing a stretch (1 MiB)
// at a time: texts longer than a stretch, shifted by a few bytes so that
// other characters straddle its end, give what the chain of blocks gives.
TEST(Streaming, BuffersLongerThanAStretchMatchTheWholeInputEngine) {
    const char *files[] = {"judge/prose.sjis", "judge/prose.eucjp", "judge/prose.jis", "convert/corpus_crlf.utf16le",
                           "convert/corpus_bom.utf8"};
    for (const char *file : files) {
        const std::string unit = slurp(file);
        const std::string text = repeat(unit, (size_t{1} << 20) / unit.size() + 2);
        for (size_t shift : {0, 1, 2, 3}) {
            // Bytes taken off the front keep a mark and the type of each text.
            const std::string in = text.substr(0, 4) + text.substr(4 + shift);
            for (int out : {TYPE_UTF8, TYPE_JIS, TYPE_UTF16LE_BOM}) {
                for (const Options &opt : {Options{}, Options{LTYPE_CRLF, true, false, false}}) {
                    SCOPED_TRACE(std::string(file) + " less " + std::to_string(shift) + " bytes to " +
                                 std::to_string(out) + " ltype " + std::to_string(opt.ltype));
                    ASSERT_EQ(streamed(Via::Buffer, in, 0, out, 0, opt), whole_input(in, 0, out, 0, opt));
                }
            }
        }
    }
}

TEST(Streaming, LineEndingsOfUnrereadableInputAreJudgedFromTheKeptCopy) {
    for (const auto &[name, text] : texts()) {
        SCOPED_TRACE(name);
        Context c;
        int type_b = -9, lt_b = -9;
        const int rb = tkv_judges_buffer(c, &type_b, &lt_b, text.data(), text.size(), 0);
        {
            PipeFeed feed(text);
            int type_p = -9, lt_p = -9;
            EXPECT_EQ(tkv_judges_stream(c, &type_p, &lt_p, feed.fp, 0), rb);
            EXPECT_EQ(type_p, type_b);
            EXPECT_EQ(lt_p, lt_b);
        }
        tkv_set_spill_budget(c, 1000);
        ChunkReader r{&text};
        int type_r = -9, lt_r = -9;
        EXPECT_EQ(tkv_judges_reader(c, &type_r, &lt_r, chunk_read, &r, 0), rb);
        EXPECT_EQ(type_r, type_b);
        EXPECT_EQ(lt_r, lt_b);
    }
}

TEST(Streaming, SpillThatCannotBeMadeFailsBeforeAnythingIsWritten) {
    const std::string text = repeat(slurp("judge/prose.eucjp"), 4);
    const char *old = std::getenv(kTempDirVariable);
    const std::string saved = old ? old : "";
    setenv(kTempDirVariable, "/nonexistent/tkv-no-such-dir", 1);
    Context c;
    tkv_set_spill_budget(c, 1000);
    Outcome o;
    Sink s{&o};
    ChunkReader r{&text};
    const int rc = tkv_convert_reader(c, chunk_read, &r, 0, TYPE_UTF8, 0, sink_observe, sink_write, &s);
    if (old) setenv(kTempDirVariable, saved.c_str(), 1);
    else unsetenv(kTempDirVariable);
    EXPECT_EQ(rc, EWOPEN);
    EXPECT_EQ(c->status, EWOPEN);
    EXPECT_EQ(c->saved_errno, ENOENT);
    EXPECT_TRUE(o.out.empty());
    EXPECT_TRUE(o.observed.empty());
}

TEST(Streaming, ReadFailuresEndTheCallWithEread) {
    const std::string text = repeat(slurp("judge/prose.sjis"), 20); // 60 KB
    for (int force : {0, 1}) {
        Context c;
        Outcome o;
        Sink s{&o};
        ChunkReader r{&text};
        r.fail_at = 20000; // while judging, or while converting when forced
        const int rc = tkv_convert_reader(c, chunk_read, &r, force ? TYPE_SJIS : 0, TYPE_UTF8, force, sink_observe,
                                          sink_write, &s);
        EXPECT_EQ(rc, EREAD) << force;
        EXPECT_EQ(c->status, EREAD);
        if (!force) {
            EXPECT_TRUE(o.out.empty());
            EXPECT_TRUE(o.observed.empty()) << "a failed judgement is no type to tell";
        }
    }
}

// A file that shrinks after it was judged (here: by the observer, which runs
// between the two readings) ends with EREAD, not with a short output that
// looks complete.  Both the file and the stream entry point read it twice.
TEST(Streaming, InputShorterOnTheSecondReadingFailsWithEread) {
    const std::string text = repeat(slurp("judge/prose.sjis"), 10); // several blocks
    const std::string path = testing::TempDir() + "tkv-shrinking.txt";
    struct Shrink {
        Outcome o;
        std::string path;
        off_t to;
    };
    auto observe = [](int type, void *ud) -> int {
        auto *s = static_cast<Shrink *>(ud);
        s->o.observed.push_back(type);
        return truncate(s->path.c_str(), s->to) == 0 ? 0 : -1;
    };
    auto write = [](const char *d, size_t n, void *ud) -> int {
        static_cast<Shrink *>(ud)->o.out.append(d, n);
        return 0;
    };
    for (bool stream : {false, true}) {
        for (off_t to : {off_t{0}, static_cast<off_t>(text.size() / 2)}) {
            std::ofstream(path, std::ios::binary) << text;
            Context c;
            Shrink s{{}, path, to};
            int rc;
            if (stream) {
                FILE *f = std::fopen(path.c_str(), "rb");
                ASSERT_NE(f, nullptr);
                rc = tkv_convert_stream(c, f, 0, TYPE_UTF8, 0, observe, write, &s);
                std::fclose(f);
            } else {
                rc = tkv_convert_file(c, path.c_str(), 0, TYPE_UTF8, 0, observe, write, &s);
            }
            const std::string where = std::string(stream ? "stream" : "file") + " cut to " + std::to_string(to);
            EXPECT_EQ(rc, EREAD) << where;
            EXPECT_EQ(c->status, EREAD) << where;
            EXPECT_EQ(c->saved_errno, ENODATA) << where;
            EXPECT_EQ(s.o.observed, std::vector<int>{TYPE_SJIS}) << where;
            EXPECT_LE(s.o.out.size(), text.size()) << where;
        }
    }
    std::remove(path.c_str());
}

#if !defined(__SANITIZE_ADDRESS__)
// A generated stream of more than 4 GiB: positions stay exact past 2^31 and
// 2^32 (the optimised build only; the sanitizer build would take minutes).
TEST(Streaming, RecordPositionsBeyondFourGiB) {
    struct Gen {
        uint64_t size;
        uint64_t pos = 0;
        uint64_t marks[2];
    };
    const uint64_t size = (uint64_t{1} << 32) + 300000;
    Gen g{size, 0, {(uint64_t{1} << 31) + 5, (uint64_t{1} << 32) + 77}};
    auto gen = [](unsigned char *dst, size_t length, void *ud) -> ptrdiff_t {
        auto *g = static_cast<Gen *>(ud);
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, g->size - g->pos));
        std::memset(dst, 'a', n);
        for (uint64_t m : g->marks)
            if (m >= g->pos && m < g->pos + n) dst[m - g->pos] = 0xFF; // not Shift_JIS
        g->pos += n;
        return static_cast<ptrdiff_t>(n);
    };
    Context c;
    const int rc = tkv_convert_reader(c, gen, &g, TYPE_SJIS, TYPE_UTF8, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, SUCCESS);
    EXPECT_EQ(c->nochar_count, 2);
    EXPECT_EQ(static_cast<uint64_t>(c->first_nochar_index), g.marks[0]);
    EXPECT_EQ(static_cast<uint64_t>(c->last_nochar_index), g.marks[1]);
}
#endif
