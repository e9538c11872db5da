// Micro benchmarks of the library entry points, in process.
//
//   judge/<family>        tkv_judges_buffer on 1 MiB of text, type only
//   judge_lines/<family>  the same with the line endings asked for (the whole
//                         input goes into the block chain)
//   convert/<src>to_<dst> tkv_convert_buffer with force on 1 MiB of text, one
//                         benchmark per converter (36), output counted and
//                         dropped by the writer
//   copy/utf8             UTF-8 to UTF-8 with no options (a plain copy)
//   coder/<src>to_<dst>   the forced coder on the same text in 64 KiB pieces
//                         into a 256 KiB room, next to convert/ of that pair
//   legacy_runs/<src>to_<type>/wide|scalar
//                         Shift_JIS, CP932 and EUC-JP to UTF-8 and UTF-16LE
//                         with the readers' wide path for two-byte codes
//                         and with their scalar run loops only
//
// The text is the first MiB (cut at a line end) of the files that
// bench/gen_text.py writes; UTF-16BE and UTF-32BE are the little-endian files
// with their bytes swapped.  The directory is bench/work/ of the source tree,
// or $TKV_BENCH_WORK.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "codec/legacy.h"
#include "tkv.h"

#ifndef TKV_BENCH_WORK_DIR
#define TKV_BENCH_WORK_DIR "bench/work"
#endif

namespace {

constexpr size_t kInputSize = 1u << 20;

using Bytes = std::vector<unsigned char>;

std::string work_dir() {
    const char *env = std::getenv("TKV_BENCH_WORK");
    return env && *env ? env : TKV_BENCH_WORK_DIR;
}

// The first kInputSize bytes of a file, shortened to end after a line feed
// that starts on a unit boundary of the encoding.
bool load_text(const std::string &name, size_t unit, Bytes &out) {
    std::ifstream f(work_dir() + "/" + name, std::ios::binary);
    if (!f) return false;
    out.assign(kInputSize, 0);
    f.read(reinterpret_cast<char *>(out.data()), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(f.gcount()));
    size_t end = out.size() / unit * unit;
    while (end >= unit) {
        size_t at = end - unit;
        bool lf = out[at] == '\n';
        for (size_t i = 1; lf && i < unit; ++i) lf = out[at + i] == 0;
        if (lf) break;
        end = at;
    }
    out.resize(end);
    return !out.empty();
}

Bytes swap_units(const Bytes &in, size_t unit) {
    Bytes out(in.size());
    for (size_t i = 0; i + unit <= in.size(); i += unit)
        for (size_t j = 0; j < unit; ++j) out[i + j] = in[i + unit - 1 - j];
    return out;
}

struct Text {
    const char *family;
    int type;
    Bytes bytes;
};

std::vector<Text> g_texts;

const Text *text_of_type(int type) {
    for (const Text &t : g_texts)
        if (t.type == type) return &t;
    return nullptr;
}

bool load_all() {
    struct File {
        const char *family;
        const char *name;
        int type;
        size_t unit;
    };
    const File files[] = {
        {"jis", "jis.txt", TYPE_JIS, 1},         {"sjis", "sjis.txt", TYPE_SJIS, 1},
        {"cp932", "cp932.txt", TYPE_SJIS_CP932, 1}, {"euc", "eucjp.txt", TYPE_EUC, 1},
        {"utf8", "utf8.txt", TYPE_UTF8, 1},       {"utf16le", "utf16le.txt", TYPE_UTF16LE, 2},
        {"utf32le", "utf32le.txt", TYPE_UTF32LE, 4}, {"ascii", "ascii.txt", TYPE_ASCII, 1},
    };
    for (const File &f : files) {
        Text t{f.family, f.type, {}};
        if (!load_text(f.name, f.unit, t.bytes)) {
            std::fprintf(stderr,
                         "cannot read %s/%s; write the texts first with\n"
                         "  python3 bench/gen_text.py\n"
                         "(or point TKV_BENCH_WORK at a directory that holds them)\n",
                         work_dir().c_str(), f.name);
            return false;
        }
        g_texts.push_back(std::move(t));
    }
    g_texts.push_back({"utf16be", TYPE_UTF16BE, swap_units(text_of_type(TYPE_UTF16LE)->bytes, 2)});
    g_texts.push_back({"utf32be", TYPE_UTF32BE, swap_units(text_of_type(TYPE_UTF32LE)->bytes, 4)});
    return true;
}

int count_writer(const char *, size_t length, void *user_data) {
    *static_cast<size_t *>(user_data) += length;
    return 0;
}

void judge(benchmark::State &state, const Text *text, bool lines) {
    TkvInfo *ctx = create_tkv();
    if (!ctx) {
        state.SkipWithError("create_tkv failed");
        return;
    }
    int type = 0, ltype = 0, result = 0;
    for (auto _ : state) {
        result = tkv_judges_buffer(ctx, &type, lines ? &ltype : nullptr, text->bytes.data(),
                                   text->bytes.size(), 0);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->bytes.size()));
    state.counters["result"] = result;
    if (result < 0) state.SkipWithError("judging failed");
    release_tkv(ctx);
}

void convert(benchmark::State &state, const Text *text, int out_type, unsigned ltype) {
    TkvInfo *ctx = create_tkv();
    if (!ctx) {
        state.SkipWithError("create_tkv failed");
        return;
    }
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | ltype;
    size_t written = 0;
    int result = 0;
    for (auto _ : state) {
        written = 0;
        result = tkv_convert_buffer(ctx, text->bytes.data(), text->bytes.size(), text->type, out_type,
                                    1, nullptr, count_writer, &written);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->bytes.size()));
    state.counters["out_bytes"] = static_cast<double>(written);
    state.counters["nochars"] = ctx->nochar_count;
    if (result != 0) state.SkipWithError(("conversion returned " + std::to_string(result)).c_str());
    release_tkv(ctx);
}

// The Shift_JIS and EUC-JP readers toward Unicode with their wide path
// (the default where the processor has AVX2) or with the scalar run loops
// only, for comparison in one run.
void convert_runs(benchmark::State &state, const Text *text, int out_type, bool wide) {
    tkv::allow_legacy_kernels(wide);
    convert(state, text, out_type, 0u);
    tkv::allow_legacy_kernels(true);
}

// The forced coder: the text pushed in 64 KiB pieces, the output taken in a
// room of 256 KiB and counted.
void coder(benchmark::State &state, const Text *text, int out_type) {
    TkvInfo *ctx = create_tkv();
    if (!ctx) {
        state.SkipWithError("create_tkv failed");
        return;
    }
    std::vector<char> room(256 * 1024);
    constexpr size_t kPiece = 64 * 1024;
    size_t written = 0;
    int result = 0;
    for (auto _ : state) {
        written = 0;
        TkvCoder *c = tkv_coder_open(ctx, text->type, out_type, 1);
        const unsigned char *p = text->bytes.data();
        size_t left = text->bytes.size();
        for (;;) {
            size_t sl = left < kPiece ? left : kPiece, dl = room.size();
            const int last = sl == left;
            const int r = tkv_coder_convert(c, p, &sl, room.data(), &dl, last);
            written += dl;
            p += sl;
            left -= sl;
            if (r < 0 || (r == TKV_INPUT_EMPTY && last)) break;
        }
        result = tkv_coder_close(c, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->bytes.size()));
    state.counters["out_bytes"] = static_cast<double>(written);
    if (result != 0) state.SkipWithError(("coder returned " + std::to_string(result)).c_str());
    release_tkv(ctx);
}

// One input type and one output type per family.  A family converted to
// itself needs a different type of the same family (or a line-ending option
// for UTF-8), since equal types without options are copied, not converted.
struct Family {
    const char *word;
    int in_type;
    int out_type;
    int same_out_type;
    unsigned same_ltype;
};

const Family kFamilies[] = {
    {"jis", TYPE_JIS, TYPE_JIS, TYPE_JIS_CP50221, 0},
    {"sjis", TYPE_SJIS, TYPE_SJIS, TYPE_SJIS_CP932, 0},
    {"euc", TYPE_EUC, TYPE_EUC, TYPE_EUC_MS, 0},
    {"utf8", TYPE_UTF8, TYPE_UTF8, TYPE_UTF8, LTYPE_LF},
    {"unibe", TYPE_UTF16BE, TYPE_UTF16BE, TYPE_UTF32BE, 0},
    {"unile", TYPE_UTF16LE, TYPE_UTF16LE, TYPE_UTF32LE, 0},
};

void register_all() {
    for (const Text &t : g_texts) {
        benchmark::RegisterBenchmark((std::string("judge/") + t.family).c_str(), judge, &t, false)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Text &t : g_texts) {
        benchmark::RegisterBenchmark((std::string("judge_lines/") + t.family).c_str(), judge, &t, true)
            ->Unit(benchmark::kMillisecond);
    }
    for (const Family &src : kFamilies) {
        const Text *text = text_of_type(src.in_type);
        for (const Family &dst : kFamilies) {
            bool same = &src == &dst;
            std::string name = std::string("convert/_") + src.word + "to_" + dst.word;
            benchmark::RegisterBenchmark(name.c_str(), convert, text, same ? dst.same_out_type : dst.out_type,
                                         same ? dst.same_ltype : 0u)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("convert/_sjisto_utf8/cp932", convert, text_of_type(TYPE_SJIS_CP932),
                                 TYPE_UTF8, 0u)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("convert/_unileto_utf8/utf32", convert, text_of_type(TYPE_UTF32LE),
                                 TYPE_UTF8, 0u)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("copy/utf8", convert, text_of_type(TYPE_UTF8), TYPE_UTF8, 0u)
        ->Unit(benchmark::kMillisecond);
    const std::pair<int, int> legacy[] = {{TYPE_SJIS, TYPE_UTF8},      {TYPE_SJIS_CP932, TYPE_UTF8},
                                          {TYPE_SJIS_CP932, TYPE_UTF16LE}, {TYPE_EUC, TYPE_UTF8},
                                          {TYPE_EUC, TYPE_UTF16LE}};
    for (const auto &[in, out] : legacy) {
        const Text *text = text_of_type(in);
        const std::string pair = std::string(text->family) + "to_" + std::to_string(out);
        for (const bool wide : {true, false})
            benchmark::RegisterBenchmark(("legacy_runs/" + pair + (wide ? "/wide" : "/scalar")).c_str(),
                                         convert_runs, text, out, wide)
                ->Unit(benchmark::kMillisecond);
    }
    const std::pair<int, int> coded[] = {{TYPE_SJIS, TYPE_UTF8},   {TYPE_UTF8, TYPE_SJIS},
                                         {TYPE_EUC, TYPE_UTF16LE}, {TYPE_UTF16LE, TYPE_UTF8},
                                         {TYPE_JIS, TYPE_UTF8},    {TYPE_UTF8, TYPE_UTF8}};
    for (const auto &[in, out] : coded) {
        const Text *text = text_of_type(in);
        const std::string pair = std::string(text->family) + "to_" + std::to_string(out);
        benchmark::RegisterBenchmark(("coder/" + pair).c_str(), coder, text, out)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("coder_vs_buffer/" + pair).c_str(), convert, text, out, 0u)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!load_all()) return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
