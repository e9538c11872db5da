// The Unicode kernels give what one character per step gives: the wide ones
// (up to sixteen characters per step: AVX2 where the processor has it, NEON
// on arm64, WebAssembly SIMD, where tools/test-wasm-kernels.sh runs this
// test) and the baseline ones that run without them (SSE2 on x86-64).
// Each text is converted with every set of kernels built here and with
// none, shifted by 0..31 characters so that every stop falls at every
// offset of a vector, of the input blocks and of the output flush point.
// Besides the prose texts, ragged ones: runs of characters of one to three
// bytes in UTF-8 mixed with everything that stops a run (broken, overlong
// and surrogate forms, line endings; lone and paired surrogates in UTF-16;
// values beyond the Basic Multilingual Plane and beyond U+10FFFF in
// UTF-32).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec/simd_utf.h"
#include "judge/isa.h"
#include "tkv.h"

namespace {

std::string read_file(const std::string &name) {
    std::ifstream in(std::string(TKV_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ragged_utf8(unsigned seed) {
    std::mt19937 rng(seed);
    static const char *const pieces[] = {
        "\xE3\x81\x82", "\xE6\x97\xA5", "\xEF\xBC\xA1", "\xEF\xBF\xBF", "\xE0\xA0\x80", // three bytes
        "\xC2\xA7", "\xDF\xBF", "\xC1\x81", "a", "\n",                                     // one or two
        "\xE0\x80\x80", "\xED\xA0\x80", "\xED\xBF\xBF",                                  // overlong, surrogates
        "\xE3\x81", "\xE3", "\xE3\x81\x41", "\x82", "\xF0",                              // broken
        "\xF0\x9F\x98\x80", "\r\n", "\r",                                                // others
    };
    std::string s;
    while (s.size() < 20000) {
        // Runs of good characters of every length: three-byte ones only, or
        // mixed with those of one and two bytes.
        const unsigned kinds = rng() % 2 ? 5 : 10;
        for (unsigned n = rng() % 30; n > 0; --n) s += pieces[rng() % kinds];
        s += pieces[rng() % std::size(pieces)];
    }
    return s;
}

std::string ragged_utf16(unsigned seed, bool be) {
    std::mt19937 rng(seed);
    static const unsigned units[] = {0x3042, 0x65E5, 0xFF21, 0xFFFF, 0x0800, // three bytes in UTF-8
                                     0x07FF, 0x00A7, 0x0080, 0x0041, 0x000A, // one or two
                                     0x000D, 0xD800, 0xDBFF, 0xDC00, 0xDFFF};
    std::string s;
    auto put = [&](unsigned u) {
        s += static_cast<char>(be ? u >> 8 : u & 0xFF);
        s += static_cast<char>(be ? u & 0xFF : u >> 8);
    };
    while (s.size() < 20000) {
        const unsigned kinds = rng() % 2 ? 5 : 10;
        for (unsigned n = rng() % 30; n > 0; --n) put(units[rng() % kinds]);
        const unsigned u = units[rng() % std::size(units)];
        put(u);
        if (u == 0xD800 && rng() % 2) put(0xDC00); // a pair, sometimes
    }
    return s;
}

std::string ragged_utf32(unsigned seed, bool be) {
    std::mt19937 rng(seed);
    static const uint32_t units[] = {0x3042, 0x65E5, 0xFF21, 0xFFFF, 0x0800, // three bytes in UTF-8
                                     0x07FF, 0x00A7, 0x0080, 0x0041, 0x000A, // one or two
                                     0x000D, 0xD800, 0xDFFF, 0x10000, 0x1F600,
                                     0x10FFFF, 0x110000, 0x3042FFFF};
    std::string s;
    while (s.size() < 40000) {
        const unsigned kinds = rng() % 2 ? 5 : 10;
        for (unsigned n = rng() % 30; n > 0; --n) {
            const uint32_t u = rng() % 2 ? units[rng() % kinds] : 0x800 + rng() % 0xF800;
            for (int i = 0; i < 4; ++i) s += static_cast<char>(u >> (be ? 24 - 8 * i : 8 * i));
        }
        const uint32_t u = units[rng() % std::size(units)];
        for (int i = 0; i < 4; ++i) s += static_cast<char>(u >> (be ? 24 - 8 * i : 8 * i));
    }
    return s;
}

struct Out {
    int rc = 0;
    int nochar = 0;
    std::string bytes;
};

int collect(const char *data, size_t length, void *user) {
    static_cast<std::string *>(user)->append(data, length);
    return 0;
}

// The kernels a conversion may use: the best the processor has, the
// baseline ones only, or none (one character per step).
enum class Kernels { Best, Baseline, None };

Out convert(const std::string &in, int from, int to, unsigned ltype, Kernels k) {
    tkv::judge::allow_avx2(k == Kernels::Best);
    tkv::simd::allow_utf_kernels(k != Kernels::None);
    TkvInfo *ctx = create_tkv();
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | ltype;
    Out o;
    o.rc = tkv_convert_buffer(ctx, in.data(), in.size(), from, to, 1, nullptr, collect, &o.bytes);
    o.nochar = ctx->nochar_count;
    release_tkv(ctx);
    tkv::judge::allow_avx2(true);
    tkv::simd::allow_utf_kernels(true);
    return o;
}

TEST(ConvertSimd, KernelsEqualOneCharacterPerStepAtEveryOffset) {
    // The wide kernels are taken exactly where they are built and the
    // processor has what they need; elsewhere they convert nothing.
#if defined(TKV_JUDGE_AVX2)
    __builtin_cpu_init();
    EXPECT_EQ(tkv::simd::wide_utf(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt"));
    // Below the wide kernels, the SSE2 ones.
    const std::vector<Kernels> kernels = {Kernels::Best, Kernels::Baseline};
#elif defined(TKV_SIMD_UTF)
    EXPECT_TRUE(tkv::simd::wide_utf());
    const std::vector<Kernels> kernels = {Kernels::Best};
#else
    EXPECT_FALSE(tkv::simd::wide_utf());
    const unsigned char kana[32] = {0xE3, 0x81, 0x82, 0xE3, 0x81, 0x84, 0xE3, 0x81, 0x86, 0xE3, 0x81, 0x88,
                                    0xE3, 0x81, 0x8A, 0xE3, 0x81, 0x8B, 0xE3, 0x81, 0x8D, 0xE3, 0x81, 0x8F};
    unsigned char out[64];
    EXPECT_EQ(tkv::simd::utf8_to_units<2, false>(kana, kana + 28, out, out + 60, true).p, kana);
    const std::vector<Kernels> kernels = {Kernels::Best};
#endif
    struct Text {
        std::string name;
        std::string bytes;
        int type;
        std::string pad; // one character of padding in the text's form
    };
    const std::vector<Text> texts = {
        {"prose utf-8", read_file("judge/prose.txt"), TYPE_UTF8, "x"},
        {"corpus utf-8", read_file("convert/corpus.utf8"), TYPE_UTF8, "x"},
        {"ragged utf-8", ragged_utf8(7), TYPE_UTF8, "x"},
        {"prose utf-16le", read_file("judge/prose.utf16le"), TYPE_UTF16LE, std::string("x\0", 2)},
        {"prose utf-16be", read_file("judge/prose.utf16be"), TYPE_UTF16BE, std::string("\0x", 2)},
        {"ragged utf-16le", ragged_utf16(11, false), TYPE_UTF16LE, std::string("x\0", 2)},
        {"ragged utf-16be", ragged_utf16(13, true), TYPE_UTF16BE, std::string("\0x", 2)},
        {"ragged utf-32le", ragged_utf32(17, false), TYPE_UTF32LE, std::string("x\0\0\0", 4)},
        {"ragged utf-32be", ragged_utf32(19, true), TYPE_UTF32BE, std::string("\0\0\0x", 4)},
    };
    for (const Text &t : texts) {
        ASSERT_GT(t.bytes.size(), 1000u) << t.name;
        std::vector<int> targets = {TYPE_UTF16LE, TYPE_UTF16BE, TYPE_UTF32LE, TYPE_UTF32BE};
        if (t.type != TYPE_UTF8) targets.push_back(TYPE_UTF8);
        for (int to : targets) {
            for (unsigned ltype : {unsigned(LTYPE_KEEP), unsigned(LTYPE_CRLF)}) {
                for (int shift = 0; shift < 32; ++shift) {
                    std::string in;
                    for (int i = 0; i < shift; ++i) in += t.pad;
                    in += t.bytes;
                    SCOPED_TRACE(t.name + " to type " + std::to_string(to) + " ltype " + std::to_string(ltype) +
                                 " shift " + std::to_string(shift));
                    const Out narrow = convert(in, t.type, to, ltype, Kernels::None);
                    for (Kernels k : kernels) {
                        SCOPED_TRACE(k == Kernels::Best ? "best kernels" : "baseline kernels");
                        const Out wide = convert(in, t.type, to, ltype, k);
                        EXPECT_EQ(wide.rc, narrow.rc);
                        EXPECT_EQ(wide.nochar, narrow.nochar);
                        ASSERT_TRUE(wide.bytes == narrow.bytes) << "sizes " << wide.bytes.size() << " / "
                                                                << narrow.bytes.size();
                    }
                }
            }
        }
    }
}

} // namespace
