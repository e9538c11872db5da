// The run loops of the Shift_JIS and EUC-JP readers (codec/legacy.h), and
// of the UTF-8 reader toward their writers, give what one item per step
// gives.  Each text is converted with the run loops
// and without them, shifted by 0..31 bytes so that every stop falls at every
// offset of a vector, of the input blocks and of the output flush point,
// through a buffer and through the push coder in pieces of every size.
// Besides the prose texts, ragged ones: common characters mixed with
// everything that ends a run (unmapped codes, stray and cut lead bytes,
// every line ending, half-width katakana with and without sound marks,
// NEC and IBM rows, the user-defined area, SS2/SS3 codes, C1 bytes, JIS
// X 0213 pairs; in UTF-8: characters without a mapping, those the
// variants map differently, broken and overlong forms), and one that ends
// inside a character.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec/legacy.h"
#include "convert_harness.h"
#include "tkv.h"

namespace {

using tkvtest::Recorded;
using tkvtest::recorded;

std::string read_file(const std::string &name) {
    std::ifstream in(std::string(TKV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs of `common` pieces of every length, each followed by one of `all`.
std::string ragged(unsigned seed, const std::vector<std::string> &common, const std::vector<std::string> &odd) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < 20000) {
        for (unsigned n = rng() % 40; n > 0; --n) s += common[rng() % common.size()];
        s += rng() % 2 ? common[rng() % common.size()] : odd[rng() % odd.size()];
    }
    return s;
}

const std::vector<std::string> kSjisCommon = {
    "\x88\x9F", "\x82\xA0", "\x83\x41", "\x93\xFA", "\x96\x7B", "\x81\x40", "\x81\x5C", "\x81\x60", "\x81\x8F",
    "\x83\x9F", "\x84\x40", "\x84\x70", "a",        " ",        "Hello, world. ",   ".",
};
const std::vector<std::string> kSjisOdd = {
    "\x87\x40", "\x87\x9C", "\xED\x40", "\xFA\x40", "\xFC\x4B", "\xF0\x40", "\xF9\xFC", "\x85\x40", "\x88\x41",
    "\x81",     "\x81\x0A", "\x81\x0D", "\x80",     "\xA0",     "\xFD",     "\xFF",     "\xB1",     "\xDE",
    "\xDF",     "\xB6\xDE", "\xCA\xDF", "\xB3\xDE", "\r",       "\n",       "\r\n",     "\x82\xF5", "\x86\x63",
    "\xF0\x9F", "\xFC\xF4", "\x1B",     "\x7F",     "\x00",
};
const std::vector<std::string> kEucCommon = {
    "\xB0\xA1", "\xA4\xA2", "\xA5\xA2", "\xC6\xFC", "\xA1\xA1", "\xA1\xBD", "\xA1\xC1", "\xA1\xEF",
    "\xA6\xA1", "\xA7\xA1", "\x8E\xB1", "a",        " ",        "Hello, world. ",
};
const std::vector<std::string> kEucOdd = {
    "\xAD\xA1", "\xAD\xFC", "\xF5\xA1", "\xFE\xFE", "\xF9\xA1", "\xFC\xFE", "\x8E\xDE", "\x8E\xB6\x8E\xDE",
    "\x8E\xCA\x8E\xDF", "\x8E\xE0", "\x8E\x41", "\x8E", "\x8F\xB0\xA1", "\x8F\xA2\xAF", "\x8F\xF5\xA1",
    "\x8F\x41", "\x8F\xB0\x41", "\xB0\x41", "\xB0", "\xB0\x0A", "\x85", "\x8D", "\xA0", "\xFF\xA1",
    "\xA4\xF7", "\xA9\xA1", "\xAE\xA1", "\r", "\n", "\r\n", "\x1B", "\x00",
};

const std::vector<std::string> kUtf8Common = {
    "\xE4\xBA\x9C", "\xE3\x81\x82", "\xE3\x82\xA2", "\xE6\x97\xA5", "\xE3\x80\x80", "\xE3\x80\x82",
    "\xEF\xBC\xA1", "\xCE\x91",     "\xD0\x90",     "\xC2\xA7",     "\xEF\xBD\xB1", "a",
    " ",              "Hello, world. ",
};
const std::vector<std::string> kUtf8Odd = {
    "\xE2\x91\xA0", "\xE2\x85\xB0", "\xEF\xA8\x8E", "\xEE\x80\x80", "\xE2\x80\xBE", "\xC2\xA5",
    "\xEF\xBF\xA5", "\xE2\x80\x95", "\xE2\x80\x94", "\xE3\x80\x9C", "\xEF\xBD\x9E", "\xC3\xA9",
    "\xF0\x9F\x98\x80", "\xF0\xA0\x82\x89", "\xED\xA0\x80", "\xC1\x81", "\xE3\x81\x8B\xE3\x82\x9A",
    "\xE3\x81\x8B", "\xE3\x82\x9A", "\xEF\xBD\xB6\xEF\xBE\x9E", "\xEF\xBE\x9F", "\xE3\x81",
    "\x80", "\xFF", "\xC2", "\r", "\n", "\r\n", "\x1B", "\x00",
};

struct Outcome {
    int rc = 0;
    Recorded rec;
    std::string bytes;
    bool operator==(const Outcome &) const = default;
};

struct Options {
    unsigned ltype;
    bool hankana;
    int errors;
};

int collect(const char *data, size_t length, void *user) {
    static_cast<std::string *>(user)->append(data, length);
    return 0;
}

TkvInfo *context(const Options &opt) {
    TkvInfo *ctx = create_tkv();
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | opt.ltype;
    ctx->hankana_to = opt.hankana;
    tkv_set_errors(ctx, opt.errors);
    return ctx;
}

// How the readers go: one item per step, the scalar run loops, or the run
// loops with their wide path for two-byte codes where the processor has it.
enum class Way { OneItem, ScalarRuns, WideRuns };

Outcome by_buffer(const std::string &in, int from, int to, const Options &opt, Way way) {
    tkv::allow_legacy_runs(way != Way::OneItem);
    tkv::allow_legacy_kernels(way == Way::WideRuns);
    TkvInfo *ctx = context(opt);
    Outcome o;
    o.rc = tkv_convert_buffer(ctx, in.data(), in.size(), from, to, 1, nullptr, collect, &o.bytes);
    o.rec = recorded(ctx);
    release_tkv(ctx);
    tkv::allow_legacy_runs(true);
    tkv::allow_legacy_kernels(true);
    return o;
}

// Pieces and rooms of 1 to 64 bytes and of up to 20000, drawn from `seed`.
Outcome by_coder(const std::string &in, int from, int to, const Options &opt, unsigned seed) {
    TkvInfo *ctx = context(opt);
    Outcome o;
    TkvCoder *coder = tkv_coder_open(ctx, from, to, 1);
    EXPECT_NE(coder, nullptr);
    if (!coder) return o;
    std::mt19937 rng(seed);
    auto draw = [&] { return rng() % 2 ? 1 + rng() % 64 : 1 + rng() % 20000; };
    std::vector<char> dst(20000);
    size_t at = 0;
    for (;;) {
        const size_t piece = std::min<size_t>(in.size() - at, draw());
        const int last = at + piece == in.size();
        size_t src_len = piece, dst_len = draw();
        const int r = tkv_coder_convert(coder, in.data() + at, &src_len, dst.data(), &dst_len, last);
        at += src_len;
        o.bytes.append(dst.data(), dst_len);
        if (r < 0 || (r == TKV_INPUT_EMPTY && last)) break;
    }
    o.rc = tkv_coder_close(coder, nullptr);
    o.rec = recorded(ctx);
    release_tkv(ctx);
    return o;
}

// Each text converted from each of its types to each target with each
// option set, shifted by 0..63 bytes ("x"), one item per step, with the
// scalar run loops and with their wide path, through a buffer, and through
// the coder (wide) every eighth shift.
struct Text {
    std::string name;
    std::string bytes;
    std::vector<int> types;
};

void compare_at_every_offset(const std::vector<Text> &texts, const std::vector<int> &targets) {
    const Options options[] = {
        {LTYPE_KEEP, false, TKV_ERRORS_REPLACE},
        {LTYPE_CRLF, true, TKV_ERRORS_REPLACE},
        {LTYPE_LF, false, TKV_ERRORS_IGNORE},
        {LTYPE_KEEP, false, TKV_ERRORS_STRICT},
    };
    const bool wide = tkv::wide_legacy();
    for (const Text &t : texts) {
        ASSERT_GT(t.bytes.size(), 10000u) << t.name;
        for (int from : t.types) {
            for (int to : targets) {
                for (size_t k = 0; k < std::size(options); ++k) {
                    for (int shift = 0; shift < 64; ++shift) {
                        const std::string in = std::string(shift, 'x') + t.bytes;
                        SCOPED_TRACE(t.name + ", type " + std::to_string(from) + " to " + std::to_string(to) +
                                     ", options " + std::to_string(k) + ", shift " + std::to_string(shift));
                        const Outcome one = by_buffer(in, from, to, options[k], Way::OneItem);
                        for (Way way : {Way::ScalarRuns, Way::WideRuns}) {
                            if (way == Way::WideRuns && !wide) continue; // the same as the scalar runs there
                            const Outcome runs = by_buffer(in, from, to, options[k], way);
                            EXPECT_EQ(runs.rc, one.rc);
                            EXPECT_EQ(runs.rec, one.rec);
                            ASSERT_TRUE(runs == one) << (way == Way::WideRuns ? "wide" : "scalar") << " runs: sizes "
                                                     << runs.bytes.size() << " / " << one.bytes.size();
                        }
                        if (shift % 8 == 0) {
                            const Outcome pushed = by_coder(in, from, to, options[k], shift + 100 * from + to);
                            ASSERT_TRUE(pushed == one) << "coder: sizes " << pushed.bytes.size() << " / "
                                                       << one.bytes.size() << ", rc " << pushed.rc;
                        }
                    }
                }
            }
        }
    }
}

// Each of `odd` after 0..17 of `codes` and before 20 of them: whatever
// ends a wide step falls at every lane of a vector of sixteen codes.
std::string lanes(const std::vector<std::string> &codes, const std::vector<std::string> &odd) {
    std::string s;
    size_t c = 0;
    for (const std::string &x : odd)
        for (int lane = 0; lane < 18; ++lane) {
            for (int i = 0; i < lane; ++i) s += codes[c++ % codes.size()];
            s += x;
            for (int i = 0; i < 20; ++i) s += codes[c++ % codes.size()];
        }
    return s;
}

// Two-byte codes the run takes in every variant (three-byte UTF-8 forms).
const std::vector<std::string> kSjisCodes = {"\x88\x9F", "\x82\xA0", "\x83\x41", "\x93\xFA", "\x96\x7B",
                                             "\x81\x40", "\x82\x60", "\xE0\x40", "\x9F\xFC"};
const std::vector<std::string> kEucCodes = {"\xB0\xA1", "\xA4\xA2", "\xA5\xA2", "\xC6\xFC", "\xA1\xA1",
                                            "\xA3\xC1", "\xF4\xA1", "\xDF\xFE"};
// What ends a step of codes: a code without a mapping (in some or all
// variants), a character below U+0800 (U+03B1), beyond the BMP or a JIS X
// 0213 pair (in the 2004 variants), half-width katakana (with a sound mark),
// line endings, ASCII alone and in a row, a cut or stray first byte.
const std::vector<std::string> kSjisEnds = {
    "\x85\x40", "\x87\x40", "\xFA\x40", "\xF0\x40", "\x83\xBF", "\x82\xF5", "\xB1", "\xB6\xDE", "\r",
    "\n",        "\r\n",     "a",        "0123456789", "\x81\x0A", "\x80",     "\xFF\xFF",
};
const std::vector<std::string> kEucEnds = {
    "\xA9\xA1", "\xAD\xA1", "\xAE\xA2", "\xA6\xC1", "\xA4\xF7", "\x8E\xB1", "\x8E\xB6\x8E\xDE", "\x8E\x41",
    "\x8F\xB0\xA1", "\r", "\n", "\r\n", "a", "0123456789", "\xB0\x0A", "\x85", "\xFF\xFF",
};

TEST(ConvertLegacyRuns, ReadersEqualOneItemPerStepAtEveryOffset) {
#if defined(TKV_SIMD_LEGACY)
    // The wide path is taken exactly where the processor has AVX2.
    __builtin_cpu_init();
    EXPECT_EQ(tkv::wide_legacy(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"));
#else
    EXPECT_FALSE(tkv::wide_legacy());
#endif
    const std::vector<int> sjis = {TYPE_SJIS, TYPE_SJIS_CP932, TYPE_SJIS_2004};
    const std::vector<int> euc = {TYPE_EUC, TYPE_EUC_CP20932, TYPE_EUC_CP51932, TYPE_EUC_MS, TYPE_EUC_2004};
    std::string prose_sjis, prose_euc;
    for (int i = 0; i < 4; ++i) {
        prose_sjis += read_file("judge/prose.sjis");
        prose_euc += read_file("judge/prose.eucjp");
    }
    const std::vector<Text> texts = {
        {"prose shift_jis", prose_sjis, sjis},
        {"ragged shift_jis", ragged(3, kSjisCommon, kSjisOdd), sjis},
        {"ragged shift_jis, cut", ragged(5, kSjisCommon, kSjisOdd) + "\x93", sjis},
        {"prose euc-jp", prose_euc, euc},
        {"ragged euc-jp", ragged(7, kEucCommon, kEucOdd), euc},
        {"ragged euc-jp, cut", ragged(9, kEucCommon, kEucOdd) + "\x8F\xB0", euc},
        {"lanes shift_jis", lanes(kSjisCodes, kSjisEnds), sjis},
        {"lanes euc-jp", lanes(kEucCodes, kEucEnds), euc},
    };
    compare_at_every_offset(texts, {TYPE_UTF8, TYPE_UTF16LE, TYPE_UTF16BE, TYPE_UTF32LE, TYPE_SJIS_CP932, TYPE_EUC_MS});
}

TEST(ConvertLegacyRuns, WritersFromUtf8EqualOneItemPerStepAtEveryOffset) {
    std::string prose;
    for (int i = 0; i < 4; ++i) prose += read_file("judge/prose.txt");
    const std::vector<int> targets = {TYPE_SJIS,   TYPE_SJIS_CP932, TYPE_SJIS_2004, TYPE_EUC,
                                      TYPE_EUC_MS, TYPE_EUC_CP51932, TYPE_EUC_2004};
    compare_at_every_offset({{"prose utf-8", prose, {TYPE_UTF8}},
                             {"ragged utf-8", ragged(11, kUtf8Common, kUtf8Odd), {TYPE_UTF8}},
                             {"ragged utf-8, cut", ragged(13, kUtf8Common, kUtf8Odd) + "\xE4\xBA", {TYPE_UTF8}}},
                            targets);
}

} // namespace
