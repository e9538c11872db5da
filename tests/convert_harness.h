// Shared helpers for conversion tests: a context with a hand-built input
// chain, a writer that captures its pieces, and the block-boundary check
// that places a sample across every input block boundary and across the
// output flush point.
#ifndef TKV_TEST_CONVERT_HARNESS_H
#define TKV_TEST_CONVERT_HARNESS_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tkv.h"

namespace tkvtest {

// What a writer received.
struct Capture {
    std::string bytes;
    std::vector<size_t> pieces;
    int calls = 0;
    // Answers to give, call by call (0 when the list runs out).
    std::vector<int> answers;
};

inline int capture_writer(const char *data, size_t length, void *user_data) {
    auto *c = static_cast<Capture *>(user_data);
    const int answer = c->calls < static_cast<int>(c->answers.size()) ? c->answers[c->calls] : 0;
    ++c->calls;
    c->bytes.append(data, length);
    c->pieces.push_back(length);
    return answer;
}

// What a conversion leaves in its context: the status, and how many
// characters it could not convert with the first's and the last's index
// and code.
struct Recorded {
    int status = 0;
    int count = 0;
    int64_t first = 0, last = 0;
    uint64_t first_code = 0, last_code = 0;
    bool operator==(const Recorded &) const = default;
};

inline Recorded recorded(const TkvInfo *ctx) {
    return {ctx->status, ctx->nochar_count, ctx->first_nochar_index, ctx->last_nochar_index,
            ctx->first_nochar, ctx->last_nochar};
}

inline std::ostream &operator<<(std::ostream &os, const Recorded &r) {
    return os << "status=" << r.status << " count=" << r.count << " first=" << r.first << "/" << r.first_code
              << " last=" << r.last << "/" << r.last_code;
}

// Owns a context.
struct Context {
    TkvInfo *ctx;
    Context() : ctx(create_tkv()) {}
    ~Context() { release_tkv(ctx); }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    TkvInfo *operator->() const { return ctx; }
    operator TkvInfo *() const { return ctx; }
};

// Fills the context's chain with `input`, ending a block at each offset of
// `cuts` (ascending).  Blocks look like judging's: the first starts at
// offset 0, the others at 32; a piece longer than a block holds is cut
// further (8160 bytes in the first block, 8128 in the others).
inline void load_chain(TkvInfo *ctx, const std::string &input, std::vector<size_t> cuts = {}) {
    ll_clear(ctx->blocks);
    cuts.push_back(input.size());
    size_t at = 0;
    bool first = true;
    for (size_t cut : cuts) {
        if (cut < at) continue;
        do {
            InputBlock b;
            std::memset(&b, 0, sizeof b);
            b.start = first ? 0 : TKV_BLOCK_HEADROOM;
            const size_t room = static_cast<size_t>(TKV_BLOCK_FILL_END - b.start);
            const size_t n = std::min(room, cut - at);
            std::memcpy(b.data + b.start, input.data() + at, n);
            b.end = b.start + static_cast<int>(n);
            at += n;
            LLNode *last = ctx->blocks->header->last;
            ASSERT_NE(ll_add(last, &b, sizeof b), nullptr);
            first = false;
        } while (at < cut);
    }
}

// The outcome of one conversion.
struct Result {
    int rc = 0;
    int status = 0;
    std::string out;
    std::vector<size_t> pieces;
    int nochar_count = 0;
    long first_index = 0, last_index = 0;
    uint64_t first_code = 0, last_code = 0;

    bool same_record(const Result &o) const {
        return nochar_count == o.nochar_count && first_index == o.first_index && last_index == o.last_index &&
               first_code == o.first_code && last_code == o.last_code;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Result &r) {
    return os << "rc=" << r.rc << " count=" << r.nochar_count << " first=" << r.first_index << "/" << r.first_code
              << " last=" << r.last_index << "/" << r.last_code << " out.size=" << r.out.size();
}

using Converter = std::function<int(TkvInfo *)>;
// Prepares the context before the chain is loaded (options, tables).
// (Named CtxSetup: inside a TEST body "Setup" means gtest's own member.)
using CtxSetup = std::function<void(TkvInfo *)>;
using Setup = CtxSetup;

// Runs `conv` over `input` cut at `cuts`, with the capturing writer (or
// none when `with_writer` is false).  `answers` are the writer's results.
inline Result run(const Converter &conv, const std::string &input, const std::vector<size_t> &cuts = {},
                  const CtxSetup &setup = {}, bool with_writer = true, std::vector<int> answers = {}) {
    Context c;
    Result r;
    if (setup) setup(c);
    load_chain(c, input, cuts);
    Capture cap;
    cap.answers = std::move(answers);
    c->writer = with_writer ? capture_writer : nullptr;
    c->user_data = &cap;
    // The fields after the 8192-byte output area must survive any output.
    c->block.start = 0x5A5A5A5A;
    c->block.end = 0x3C3C3C3C;
    for (int &v : c->block.scan_pos) v = 0x0F0F0F0F;
    r.rc = conv(c);
    EXPECT_EQ(c->block.start, 0x5A5A5A5A) << "output ran past its area";
    EXPECT_EQ(c->block.end, 0x3C3C3C3C) << "output ran past its area";
    for (int v : c->block.scan_pos) EXPECT_EQ(v, 0x0F0F0F0F) << "output ran past its area";
    r.status = c->status;
    r.out = cap.bytes;
    r.pieces = cap.pieces;
    r.nochar_count = c->nochar_count;
    r.first_index = c->first_nochar_index;
    r.last_index = c->last_nochar_index;
    r.first_code = c->first_nochar;
    r.last_code = c->last_nochar;
    return r;
}

// Every piece but the last holds more than `threshold` and at most 8192
// bytes.
inline void expect_pieces(const Result &r, int threshold) {
    for (size_t i = 0; i < r.pieces.size(); ++i) {
        EXPECT_LE(r.pieces[i], static_cast<size_t>(TKV_BLOCK_SIZE)) << "piece " << i;
        if (i + 1 < r.pieces.size()) {
            EXPECT_GT(r.pieces[i], static_cast<size_t>(threshold)) << "piece " << i;
        }
        EXPECT_GT(r.pieces[i], 0u) << "piece " << i;
    }
}

inline std::string repeat(const std::string &s, size_t n) {
    std::string r;
    r.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}
inline std::u32string repeat(const std::u32string &s, size_t n) {
    std::u32string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}

// One sample for the block-boundary check: its bytes in the source and the
// bytes the target must hold for it, plus the record it must leave
// (count, and the first code; positions are checked relative to the
// sample's start: `first_offset` is the recorded position minus it).
struct Sample {
    std::string name;
    std::string in;
    std::string out;
    int nochar_count = 0;
    uint64_t first_code = 0;
    long first_offset = 0;
};

// Places `s` after padding so that an input block boundary falls at every
// offset inside it, and so that its output lands around the flush point.
// `pad_in` / `pad_out`: one padding character (an ASCII letter) in the
// source and in the target.  `threshold`: the target's flush threshold.
// `prefix_out`: bytes the target writes before anything else (a mark).
// `held`: bytes a flush may keep back for the next piece (a JIS X 0213 base
// that a following mark may still join), by which a piece may fall short of
// the threshold.
inline void check_carry(const Converter &conv, const std::string &pad_in, const std::string &pad_out,
                        const Sample &s, int threshold, const CtxSetup &setup = {},
                        const std::string &prefix_out = {}, int held = 0) {
    SCOPED_TRACE("sample " + s.name);
    const std::string tail_in = repeat(pad_in, 3), tail_out = repeat(pad_out, 3);
    // Padding lengths: short, and long enough for the sample's output to
    // start on either side of the flush point.
    std::vector<size_t> pads = {1, 5};
    const size_t near = (threshold - prefix_out.size()) / pad_out.size();
    for (size_t n = near - 3; n <= near + 1; ++n) pads.push_back(n);
    for (size_t npad : pads) {
        const std::string head_in = repeat(pad_in, npad);
        const std::string input = head_in + s.in + tail_in;
        const std::string expected = prefix_out + repeat(pad_out, npad) + s.out + tail_out;
        for (size_t k = 0; k <= s.in.size(); ++k) {
            SCOPED_TRACE("pad " + std::to_string(npad) + ", block boundary at sample offset " + std::to_string(k));
            const Result r = run(conv, input, {head_in.size() + k}, setup);
            ASSERT_EQ(r.rc, 0) << r;
            ASSERT_EQ(r.out, expected);
            expect_pieces(r, threshold - held);
            ASSERT_EQ(r.nochar_count, s.nochar_count) << r;
            if (s.nochar_count) {
                ASSERT_EQ(r.first_code, s.first_code) << r;
                ASSERT_EQ(r.first_index, static_cast<long>(head_in.size()) + s.first_offset) << r;
            }
        }
    }
}

// The check in both directions for samples given as (a, b) pairs.
struct Pair {
    std::string name;
    std::string a;
    std::string b;
};
inline void check_carry_both(const Converter &a_to_b, const Converter &b_to_a, const std::string &pad_a,
                             const std::string &pad_b, const std::vector<Pair> &pairs, int threshold_b,
                             int threshold_a, const CtxSetup &setup = {}) {
    for (const Pair &p : pairs) {
        check_carry(a_to_b, pad_a, pad_b, {p.name + " a->b", p.a, p.b}, threshold_b, setup);
        check_carry(b_to_a, pad_b, pad_a, {p.name + " b->a", p.b, p.a}, threshold_a, setup);
    }
}

// Encoders for building test inputs from code points.
inline std::string u8(std::u32string_view cps) {
    std::string o;
    for (char32_t c : cps) {
        if (c < 0x80) {
            o += static_cast<char>(c);
        } else if (c < 0x800) {
            o += static_cast<char>(0xC0 | (c >> 6));
            o += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            o += static_cast<char>(0xE0 | (c >> 12));
            o += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            o += static_cast<char>(0xF0 | (c >> 18));
            o += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            o += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return o;
}
inline void put16(std::string &o, uint32_t u, bool be) {
    if (be) {
        o += static_cast<char>(u >> 8);
        o += static_cast<char>(u & 0xFF);
    } else {
        o += static_cast<char>(u & 0xFF);
        o += static_cast<char>(u >> 8);
    }
}
// UTF-16 of code points; values below 0x10000 are written as one unit even
// when they are surrogates, so that ill-formed input can be built.
inline std::string u16(std::u32string_view cps, bool be) {
    std::string o;
    for (char32_t c : cps) {
        if (c >= 0x10000) {
            put16(o, 0xD800 + ((c - 0x10000) >> 10), be);
            put16(o, 0xDC00 + ((c - 0x10000) & 0x3FF), be);
        } else {
            put16(o, c, be);
        }
    }
    return o;
}
inline std::string u32(std::u32string_view cps, bool be) {
    std::string o;
    for (char32_t c : cps) {
        for (int i = 0; i < 4; ++i) {
            const int shift = be ? 24 - 8 * i : 8 * i;
            o += static_cast<char>((c >> shift) & 0xFF);
        }
    }
    return o;
}
inline std::string bytes(std::initializer_list<int> v) {
    std::string o;
    for (int b : v) o += static_cast<char>(b);
    return o;
}

} // namespace tkvtest

#endif // TKV_TEST_CONVERT_HARNESS_H
