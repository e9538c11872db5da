// The scanners' two compilations (baseline and AVX2) and their window-wide
// shortcuts count exactly what the byte-by-byte walk counts.
#include <random>

#include "judge/isa.h"
#include "judge_util.h"

namespace {

using namespace judge_test;
using tkv::judge::State;

// Runs the baseline compilation within its scope.
class BaselineOnly {
public:
    BaselineOnly() { tkv::judge::allow_avx2(false); }
    ~BaselineOnly() { tkv::judge::allow_avx2(true); }
};

// UTF-16LE to UTF-32LE (BMP units only, as the prose fixtures are).
Bytes utf16le_to_utf32le(const Bytes &in) {
    Bytes out;
    for (size_t i = 0; i + 1 < in.size(); i += 2) out += cat({in.substr(i, 2), lit("\0\0")});
    return out;
}

Bytes swap_units(const Bytes &in, size_t unit) {
    Bytes out = in;
    for (size_t i = 0; i + unit <= out.size(); i += unit)
        for (size_t j = 0; j < unit / 2; ++j) std::swap(out[i + j], out[i + unit - 1 - j]);
    return out;
}

// Texts that reach every shortcut: long runs of each encoding, combining
// marks and surrogate pairs at every offset of a 64-byte window, and byte
// soups that make the readings of the other encodings ragged.
std::vector<std::pair<std::string, Bytes>> texts() {
    std::vector<std::pair<std::string, Bytes>> v;
    for (const char *f : {"prose.sjis", "prose.eucjp", "prose.txt", "prose.jis", "prose.utf16le", "prose.utf16be"})
        v.push_back({f, read_data(f).substr(0, 3000)});
    const Bytes u32le = utf16le_to_utf32le(read_data("prose.utf16le").substr(0, 1600));
    v.push_back({"utf-32le", u32le});
    v.push_back({"utf-32be", swap_units(u32le, 4)});

    // か + U+3099 (and Cyrillic е + U+0308) after 0..70 bytes of padding, in
    // UTF-8, UTF-16 and UTF-32 of both byte orders, with a surrogate pair.
    Bytes u8, u16be, u32be;
    for (int pad = 0; pad < 70; ++pad) {
        u8 += Bytes(pad % 7, 'a') + "\xE3\x81\x8B\xE3\x82\x99\xD0\xB5\xCC\x88\xF0\xA0\x80\x8B";
        u16be += repeat(lit("\0a"), pad % 5) + lit("\x30\x4B\x30\x99\x04\x35\x03\x08\xD8\x40\xDC\x0B");
        u32be += repeat(lit("\0\0\0a"), pad % 3) + lit("\0\0\x30\x4B\0\0\x30\x99\0\x02\x00\x0B");
    }
    v.push_back({"utf-8 marks", u8});
    v.push_back({"utf-16be marks", u16be});
    v.push_back({"utf-16le marks", swap_units(u16be, 2)});
    v.push_back({"utf-32be marks", u32be});
    v.push_back({"utf-32le marks", swap_units(u32be, 4)});

    std::mt19937 rng(2024);
    const std::vector<std::vector<std::pair<int, int>>> soups = {
        {{0x20, 0x7E}, {0x81, 0x9F}, {0xE0, 0xFC}, {0x40, 0x7E}, {0xA1, 0xDF}, {0x80, 0x80}},
        {{0x20, 0x7E}, {0xA1, 0xFE}, {0x8E, 0x8F}, {0xA1, 0xDF}, {0x80, 0xA0}},
        {{0x20, 0x7E}, {0x80, 0xBF}, {0xC0, 0xDF}, {0xE0, 0xEF}, {0xF0, 0xF7}, {0xE3, 0xE3}, {0xCC, 0xCC}},
        {{0xE3, 0xE3}, {0x82, 0x82}, {0x99, 0x9A}, {0xCC, 0xCC}, {0x86, 0x88}, {0x80, 0xBF}},
        {{0x00, 0x00}, {0x30, 0x30}, {0xD8, 0xDF}, {0x03, 0x04}, {0x99, 0x9A}, {0x06, 0x08}},
        {{0x00, 0xFF}},
    };
    for (size_t s = 0; s < soups.size(); ++s) {
        Bytes b(2500 + rng() % 500, '\0');
        for (auto &c : b) {
            const auto &r = soups[s][rng() % soups[s].size()];
            c = static_cast<char>(r.first + static_cast<int>(rng() % (r.second - r.first + 1)));
        }
        v.push_back({"soup " + std::to_string(s), b});
    }
    return v;
}

TEST(JudgeIsa, BothCompilationsCountAsByteByByte) {
    for (const auto &[name, text] : texts()) {
        std::vector<size_t> all;
        for (size_t k = 1; k < text.size(); ++k) all.push_back(k);
        std::vector<size_t> some;
        for (size_t k = 97; k < text.size(); k += 997) some.push_back(k);
        for (int hint : {0, int(TYPE_EUC_MS)}) {
            int early = 0, early_base = 0;
            const std::string whole = counts(scan_with_cuts(text, {}, hint, &early));
            BaselineOnly baseline;
            EXPECT_EQ(counts(scan_with_cuts(text, {}, hint, &early_base)), whole) << name << " (baseline)";
            EXPECT_EQ(early_base, early) << name;
            // (A judgement that ends early, as ISO-2022-JP text does at its
            // end, stops the scanners at different places.)
            if (early) continue;
            EXPECT_EQ(counts(scan_with_cuts(text, some, hint)), whole) << name << " (baseline, cut)";
            EXPECT_EQ(counts(scan_with_cuts(text, all, hint)), whole) << name << " (baseline, byte by byte)";
            tkv::judge::allow_avx2(true);
            EXPECT_EQ(counts(scan_with_cuts(text, some, hint)), whole) << name << " (cut)";
        }
    }
}

TEST(JudgeIsa, JudgementsAgree) {
    for (const auto &[name, text] : texts()) {
        const Judged j = judge_buffer(text);
        BaselineOnly baseline;
        EXPECT_EQ(judge_buffer(text), j) << name;
    }
}

// The shortcuts that count characters by byte ranges are taken only when the
// mapping tables bear them out; the shipped tables must.
TEST(JudgeIsa, RangeShortcutsHoldForTheTables) {
    const auto &t = tkv::judge::tables();
    EXPECT_TRUE(t.sjis_fast);
    EXPECT_TRUE(t.euc_fast);
    EXPECT_TRUE(t.u8_lead_ranges);
    EXPECT_EQ(t.u8_keep_lo, 0xE4);
    EXPECT_EQ(t.u8_keep_hi, 0xE9);
}

} // namespace
