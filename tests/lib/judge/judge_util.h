// Helpers of the judging tests: judging the same bytes through each entry
// point, a scripted stream reader in the shape the Java binding fills in,
// and a block-by-block run of the scanners with chosen cut points.
#ifndef TKV_TESTS_JUDGE_UTIL_H
#define TKV_TESTS_JUDGE_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "judge/judge.h"
#include "judge/split.h"
#include "tkv.h"
#include "core/internal.h"
#include "temp_stream.h"

namespace judge_test {

using Bytes = std::string;

// Bytes of a string literal, NULs included.
template <size_t N>
Bytes lit(const char (&s)[N]) {
    return Bytes(s, N - 1);
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts) out += p;
    return out;
}

inline Bytes repeat(const Bytes &s, size_t n) {
    Bytes out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

inline Bytes read_data(const std::string &name) {
    std::ifstream in(std::string(TKV_TEST_DATA_DIR) + "/judge/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Splits every input of at least `bytes` within its scope (1: every input
// long enough to cut).
class SplitFrom {
public:
    explicit SplitFrom(size_t bytes) { tkv::judge::set_split_threshold(bytes); }
    ~SplitFrom() { tkv::judge::set_split_threshold(0); }
};

// Runs every scanner to the end of the input within its scope (no scanner
// stops on UTF-16 text).
class NoPruning {
public:
    NoPruning() { tkv::judge::allow_pruning(false); }
    ~NoPruning() { tkv::judge::allow_pruning(true); }
};

// A context that is released at the end of the scope.
class Ctx {
public:
    Ctx() : p_(create_tkv()) {}
    ~Ctx() { release_tkv(p_); }
    Ctx(const Ctx &) = delete;
    Ctx &operator=(const Ctx &) = delete;
    TkvInfo *get() const { return p_; }
    TkvInfo *operator->() const { return p_; }

private:
    TkvInfo *p_;
};

struct Judged {
    int result = 0;
    int type = 0;  // value behind type_out
    int ltype = 0; // value behind ltype_out (when asked)
    int srg = 0;
    int utfmac = 0;
    bool operator==(const Judged &o) const {
        return result == o.result && type == o.type && ltype == o.ltype && srg == o.srg &&
               utfmac == o.utfmac;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Judged &j) {
    return os << "{result " << j.result << " (0x" << std::hex << j.result << std::dec << "), type "
              << j.type << ", ltype " << j.ltype << ", srg " << j.srg << ", utfmac " << j.utfmac
              << "}";
}

inline uint32_t chain_count(const TkvInfo *ctx) {
    return ctx->blocks && ctx->blocks->header ? ctx->blocks->header->count : 0;
}

// After every entry point: no source bit, an empty chain, the status stored.
inline void expect_clean(const TkvInfo *ctx, int result) {
    EXPECT_EQ(ctx->mode & MODE_SOURCE_MASK, 0u);
    EXPECT_EQ(chain_count(ctx), 0u);
    ASSERT_NE(ctx->blocks, nullptr);
    EXPECT_EQ(ctx->blocks->data, nullptr);
    EXPECT_EQ(ctx->blocks->next, nullptr);
    EXPECT_EQ(ctx->status, result);
}

inline Judged finish(TkvInfo *ctx, int r, int type, int ltype) {
    expect_clean(ctx, r);
    return {r, type, ltype, ctx->srg_exists, ctx->utfmac_exists};
}

inline Judged judge_buffer(TkvInfo *ctx, const Bytes &b, int hint = 0, bool lines = true) {
    int type = -9, ltype = -9;
    const int r = tkv_judges_buffer(ctx, &type, lines ? &ltype : nullptr, b.data(), b.size(), hint);
    return finish(ctx, r, type, lines ? ltype : 0);
}

inline Judged judge_buffer(const Bytes &b, int hint = 0, bool lines = true) {
    Ctx ctx;
    return judge_buffer(ctx.get(), b, hint, lines);
}

// Through a FILE* of the caller (a temporary file, read from the start).
inline Judged judge_stream(const Bytes &b, int hint = 0, bool lines = true) {
    Ctx ctx;
    FILE *fp = temp_stream();
    EXPECT_NE(fp, nullptr);
    if (!fp) return {};
    std::fwrite(b.data(), 1, b.size(), fp);
    std::rewind(fp);
    int type = -9, ltype = -9;
    const int r = tkv_judges_stream(ctx.get(), &type, lines ? &ltype : nullptr, fp, hint);
    std::fclose(fp);
    return finish(ctx.get(), r, type, lines ? ltype : 0);
}

// A named file that exists for the lifetime of the object.
class TempFile {
public:
    explicit TempFile(const Bytes &b) {
        char name[] = "/tmp/tkv_judge_XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            size_t off = 0;
            while (off < b.size()) {
                const ssize_t n = ::write(fd, b.data() + off, b.size() - off);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
            ::close(fd);
        }
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

inline Judged judge_file(const Bytes &b, int hint = 0, bool lines = true) {
    Ctx ctx;
    TempFile f(b);
    int type = -9, ltype = -9;
    const int r = tkv_judges_file(ctx.get(), &type, lines ? &ltype : nullptr, f.path(), hint);
    return finish(ctx.get(), r, type, lines ? ltype : 0);
}

// A caller's read function: hands out at most `chunk` bytes per read
// (short reads), and fails at byte `fail_at`.
struct ScriptedReader {
    Bytes data;
    size_t pos = 0;
    size_t chunk = static_cast<size_t>(1) << 30;
    size_t fail_at = static_cast<size_t>(-1);
    int calls_after_end = 0;

    explicit ScriptedReader(Bytes d) : data(std::move(d)) {}
    static ptrdiff_t read(unsigned char *dst, size_t n, void *data) {
        auto *s = static_cast<ScriptedReader *>(data);
        if (s->pos >= s->fail_at) return -1;
        if (s->pos >= s->data.size()) {
            ++s->calls_after_end;
            return 0;
        }
        size_t take = std::min({n, s->chunk, s->data.size() - s->pos});
        if (s->fail_at != static_cast<size_t>(-1)) take = std::min(take, s->fail_at - s->pos);
        std::memcpy(dst, s->data.data() + s->pos, take);
        s->pos += take;
        return static_cast<ptrdiff_t>(take);
    }
};

inline Judged judge_reader(TkvInfo *ctx, ScriptedReader &reader, int hint = 0, bool lines = true) {
    int type = -9, ltype = -9;
    const int r = tkv_judges_reader(ctx, &type, lines ? &ltype : nullptr, &ScriptedReader::read, &reader, hint);
    return finish(ctx, r, type, lines ? ltype : 0);
}

inline Judged judge_chunked(const Bytes &b, int chunk, int hint = 0, bool lines = true) {
    Ctx ctx;
    ScriptedReader reader(b);
    reader.chunk = chunk;
    return judge_reader(ctx.get(), reader, hint, lines);
}

// The scanners run block by block as the judging loop runs them, with new
// bytes cut after each offset of `cuts`.  Returns the state after the last
// block; *early receives the block result that ended the run (0 if none).
inline tkv::judge::State scan_with_cuts(const Bytes &b, std::vector<size_t> cuts, int hint = 0,
                                        int *early = nullptr) {
    using namespace tkv::judge;
    State st;
    state_init(st);
    InputBlock blk{};
    cuts.push_back(b.size());
    size_t from = 0;
    int pos = 0;
    bool first = true;
    if (early) *early = 0;
    for (size_t cut : cuts) {
        cut = std::min(cut, b.size());
        if (cut < from) continue;
        const size_t n = cut - from;
        EXPECT_LE(pos + n, static_cast<size_t>(TKV_BLOCK_FILL_END));
        std::memcpy(blk.data + pos, b.data() + from, n);
        pos += static_cast<int>(n);
        blk.end = pos;
        const bool eoi = cut == b.size();
        const int r = scan_block(st, blk, eoi, pos > (first ? 0 : kHeadroomBytes), hint);
        if (r != BLOCK_GO_ON) {
            if (early) *early = r;
            return st;
        }
        if (eoi) break;
        carry_over(st, blk);
        pos = kHeadroomBytes;
        first = false;
        from = cut;
    }
    return st;
}

// Everything the scanners counted, for comparisons.  (The masks are left
// out: they are kept per block, so they depend on where blocks are cut.)
inline std::string counts(const tkv::judge::State &st) {
    std::ostringstream o;
    for (const auto &r : st.rec)
        o << r.type << ":" << r.valid << "/" << r.invalid << "/" << r.kana << "/" << r.hankana << "/"
          << r.hankana_penalty << " ";
    o << "ext " << std::hex << st.ext_mask << std::dec << " 7bit " << st.seven_bit << " nul " << st.even_nul << "," << st.odd_nul << ","
      << st.even_nul_char << "," << st.odd_nul_char << " u8 " << st.utf8_decomposed << ","
      << st.utf8_beyond_bmp << " u16 " << st.u16be_decomposed << "," << st.u16le_decomposed << ","
      << st.u16be_surrogates << "," << st.u16le_surrogates << " u32 " << st.u32be_decomposed << ","
      << st.u32le_decomposed << "," << st.u32be_beyond_bmp << "," << st.u32le_beyond_bmp;
    return o.str();
}

inline const tkv::judge::Record &rec(const tkv::judge::State &st, int type) {
    for (const auto &r : st.rec)
        if (r.type == type) return r;
    ADD_FAILURE() << "no record of type " << type;
    return st.rec[0];
}

} // namespace judge_test

#endif // TKV_TESTS_JUDGE_UTIL_H
