// The 64-byte window masks of the judging scanners (and of the searches that
// share them) in every vector form the build has -- SSE2 and AVX2 on x86-64,
// NEON on arm64 (tools/test-cross.sh aarch64), WebAssembly SIMD in the
// WebAssembly build (tools/test-wasm-kernels.sh) -- equal plain byte loops
// over the test texts, at every offset.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "judge/bits.h"
#include "judge/isa.h"

#include <algorithm>
#include <initializer_list>

namespace base {
using namespace tkv::judge::bits;
#include "judge/unread.inc"
} // namespace base

#ifdef TKV_JUDGE_AVX2
TKV_AVX2_BEGIN
namespace avx2 {
using namespace tkv::judge::bits;
#include "judge/bits_avx2.inc"
#include "judge/unread.inc"
} // namespace avx2
TKV_AVX2_END
#endif

namespace {

using Bytes = std::string;

std::vector<std::pair<std::string, Bytes>> texts() {
    std::vector<std::pair<std::string, Bytes>> v;
    for (const char *f : {"prose.sjis", "prose.eucjp", "prose.txt", "prose.jis", "prose.utf16le"}) {
        std::ifstream in(std::string(TKV_TEST_DATA_DIR) + "/judge/" + f, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        v.push_back({f, s.str().substr(0, 1500)});
    }
    Bytes all;
    for (int i = 0; i < 512; ++i) all += static_cast<char>(i * 7 + i / 256);
    std::mt19937 rng(64);
    for (int i = 0; i < 1000; ++i) all += static_cast<char>(rng());
    v.push_back({"every byte", all});
    return v;
}

template <typename F>
uint64_t loop(const uint8_t *p, F f) {
    uint64_t m = 0;
    for (int i = 0; i < 64; ++i) m |= static_cast<uint64_t>(f(p[i]) ? 1 : 0) << i;
    return m;
}

// The ranges, bytes and signed bounds the scanners ask for, and the ends.
constexpr std::pair<uint8_t, uint8_t> kRanges[] = {
    {0xA1, 0xDF}, {0x40, 0xFC}, {0x9F, 0xF1}, {0x40, 0x93}, {0x40, 0xAC}, {0x89, 0x9F}, {0xE0, 0xE9},
    {0xA1, 0xFE}, {0xB0, 0xCE}, {0xD0, 0xF3}, {0xA1, 0xF3}, {0xD4, 0xDF}, {0xC1, 0xCB}, {0xE4, 0xE9},
    {0x00, 0xFF}, {0x00, 0x00}, {0xFF, 0xFF}, {0x00, 0x7F}, {0x7F, 0x80}};
constexpr uint8_t kBytes[] = {0x00, 0x0A, 0x0E, 0x1B, 0x7F, 0x80, 0x81, 0x82, 0x8E, 0x8F, 0xCC, 0xFF};
constexpr int8_t kSigned[] = {-65, -33, -17, -9, -128, 127, 0, -1};

template <typename Window>
void check(const char *form) {
    for (const auto &[name, text] : texts()) {
        const auto *d = reinterpret_cast<const uint8_t *>(text.data());
        for (size_t p = 0; p + 64 <= text.size(); ++p) {
            const uint8_t *q = d + p;
            const Window w(q);
            const std::string at = std::string(form) + " " + name + " at " + std::to_string(p);
            ASSERT_EQ(w.high(), loop(q, [](uint8_t b) { return b >= 0x80; })) << at;
            for (const auto &r : kRanges) {
                const uint8_t lo = r.first, hi = r.second;
                ASSERT_EQ(w.range(lo, hi), loop(q, [&](uint8_t b) { return b >= lo && b <= hi; }))
                    << at << " range " << int(lo) << ".." << int(hi);
            }
            for (const uint8_t c : kBytes)
                ASSERT_EQ(w.equal(c), loop(q, [&](uint8_t b) { return b == c; })) << at << " byte " << int(c);
            for (const int8_t s : kSigned)
                ASSERT_EQ(w.above_signed(s), loop(q, [&](uint8_t b) { return static_cast<int8_t>(b) > s; }))
                    << at << " above " << int(s);
        }
    }
}

TEST(JudgeMasks, BaselineEqualsByteLoops) {
    check<tkv::judge::bits::Window>("baseline");
    // equal_any has a form in the baseline only.
    for (const auto &[name, text] : texts()) {
        const auto *d = reinterpret_cast<const uint8_t *>(text.data());
        for (size_t p = 0; p + 64 <= text.size(); ++p) {
            const tkv::judge::bits::Window w(d + p);
            ASSERT_EQ(w.equal_any(0x1B, 0x0E, 0xCC, 0xE3),
                      loop(d + p, [](uint8_t b) { return b == 0x1B || b == 0x0E || b == 0xCC || b == 0xE3; }))
                << name << " at " << p;
        }
    }
}

// The byte counts and the search of the judging stop's watch (unread.inc):
// every range of the texts up to 100 bytes long from every offset, against
// byte loops written here.
using CountFn = void (*)(const uint8_t *, int, int64_t *);
using FindFn = int (*)(const uint8_t *, int, const uint8_t *, uint64_t *);

// The counts of unread.inc, byte by byte (p[-1] is read too).
void base_count_bytewise(const uint8_t *p, int n, int64_t *want) {
    using namespace tkv::judge::bits;
    for (int i = 0; i < n; ++i) {
        const uint8_t b = p[i], a = p[i - 1];
        want[K_HIGH] += b >= 0x80;
        want[K_82_83] += b == 0x82 || b == 0x83;
        want[K_8F] += b == 0x8F;
        want[K_A4_A5] += b == 0xA4 || b == 0xA5;
        want[K_30] += b == 0x30;
        want[K_ZERO] += b == 0x00;
        want[K_E3_8X] += a == 0xE3 && b >= 0x80 && b <= 0x83;
    }
}

void check_unread(const char *form, CountFn count, FindFn find) {
    using namespace tkv::judge::bits;
    const uint8_t looked_for[][8] = {{0x1B, 0x0E, 0xCC, 0xE3, 0x06, 0x08, 0x99, 0x9A},
                                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
                                     {0xFF, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30}};
    for (const auto &[name, text] : texts()) {
        const auto *d = reinterpret_cast<const uint8_t *>(text.data());
        const int size = static_cast<int>(text.size());
        for (int p = 1; p < size; ++p) {
            for (int n = 0; n <= 100 && p + n <= size; n += n < 40 ? 1 : 7) {
                int64_t got[kByteKinds] = {}, want[kByteKinds] = {};
                count(d + p, n, got);
                base_count_bytewise(d + p, n, want);
                for (int k = 0; k < kByteKinds; ++k)
                    ASSERT_EQ(got[k], want[k]) << form << " " << name << " at " << p << " length " << n << " kind " << k;
                for (const auto &v : looked_for) {
                    uint64_t masks[2] = {}, want_masks[2] = {};
                    for (int i = 0; i < n; ++i)
                        if (std::find(v, v + 8, d[p + i]) != v + 8) want_masks[i / 64] |= 1ull << (i % 64);
                    ASSERT_EQ(find(d + p, n, v, masks), (n + 63) / 64);
                    ASSERT_EQ(masks[0], want_masks[0]) << form << " " << name << " at " << p << " length " << n;
                    ASSERT_EQ(n > 64 ? masks[1] : 0, want_masks[1]) << form << " " << name << " at " << p << " length " << n;
                }
            }
        }
    }
    // Long enough for the lanes to be summed several times on the way.
    std::string all;
    while (all.size() < 40000)
        for (const auto &t : texts()) all += t.second;
    const auto *d = reinterpret_cast<const uint8_t *>(all.data());
    for (int p = 1; p <= 33; ++p) {
        const int n = static_cast<int>(all.size()) - p - 5;
        int64_t got[kByteKinds] = {}, want[kByteKinds] = {};
        count(d + p, n, got);
        base_count_bytewise(d + p, n, want);
        for (int k = 0; k < kByteKinds; ++k) ASSERT_EQ(got[k], want[k]) << form << " long, at " << p << " kind " << k;
    }
}

TEST(JudgeMasks, UnreadBaselineEqualsByteLoops) { check_unread("baseline", base::count_unread, base::find_bytes); }

#ifdef TKV_JUDGE_AVX2
TEST(JudgeMasks, Avx2IsTakenWhereThereAndEqualsByteLoops) {
    // The run-time choice takes the AVX2 masks exactly on processors with
    // the instructions they use; where it takes them, they must agree with
    // the byte loops (they cannot run elsewhere).
    __builtin_cpu_init();
    const bool cpu = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                     __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    tkv::judge::allow_avx2(true);
    ASSERT_EQ(tkv::judge::use_avx2(), cpu);
    if (cpu) check<avx2::Window>("AVX2");
    if (cpu) check_unread("AVX2", avx2::count_unread, avx2::find_bytes);
}
#endif

} // namespace
