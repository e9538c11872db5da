// The wide paths for runs of ASCII characters (16 bytes or 8 UTF-16 units at
// a time) and for runs of three-byte characters from UTF-16 to UTF-8 (8
// units at a time) against what one character per step gives.  A text of
// ASCII runs of every length, line endings of the three kinds and runs of
// other characters (of two and three bytes in UTF-8) is written in each
// source form; the expected output is the same text written
// by an independent encoder in the target form with the line endings
// changed as asked.  Each text is shifted by 0..16 characters so that every
// stop falls at every offset of a 16-byte load, of the input blocks and of
// the output flush point.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tkv.h"

namespace {

// >= 0: an ASCII byte.  U+3042, U+FF21 (a UTF-16 unit with its high bit
// set) and U+00A7 (two bytes in UTF-8) stand for the other characters.
enum Tok : int { kCR = -1, kLF = -2, kCRLF = -3, kKana = -4, kWideA = -5, kSection = -6 };

enum Form { Sjis, Euc, Jis, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };
const int kType[] = {TYPE_SJIS, TYPE_EUC, TYPE_JIS, TYPE_UTF8, TYPE_UTF16LE, TYPE_UTF16BE, TYPE_UTF32LE, TYPE_UTF32BE};
const char *const kName[] = {"sjis", "euc", "jis", "utf8", "utf16le", "utf16be", "utf32le", "utf32be"};

// Appends code point u (ASCII, U+3042, U+FF21 or U+00A7) in form f;
// `jis_kanji` is the ISO-2022-JP state.
void put(std::string &out, Form f, unsigned u, bool &jis_kanji) {
    const bool kanji = u >= 0x80;
    const int k = u == 0x3042 ? 0 : u == 0xFF21 ? 1 : 2;
    static const char *const sjis[] = {"\x82\xA0", "\x82\x60", "\x81\x98"};
    static const char *const euc[] = {"\xA4\xA2", "\xA3\xC1", "\xA1\xF8"};
    static const char *const utf8[] = {"\xE3\x81\x82", "\xEF\xBC\xA1", "\xC2\xA7"};
    static const char *const jis[] = {"\x24\x22", "\x23\x41", "\x21\x78"};
    switch (f) {
    case Sjis: out += !kanji ? std::string(1, char(u)) : sjis[k]; break;
    case Euc: out += !kanji ? std::string(1, char(u)) : euc[k]; break;
    case Utf8: out += !kanji ? std::string(1, char(u)) : utf8[k]; break;
    case Jis:
        if (kanji != jis_kanji) out += kanji ? "\x1B$B" : "\x1B(B";
        jis_kanji = kanji;
        out += !kanji ? std::string(1, char(u)) : jis[k];
        break;
    case Utf16LE: out += char(u & 0xFF); out += char(u >> 8); break;
    case Utf16BE: out += char(u >> 8); out += char(u & 0xFF); break;
    case Utf32LE: out += char(u & 0xFF); out += char(u >> 8); out.append(2, '\0'); break;
    case Utf32BE: out.append(2, '\0'); out += char(u >> 8); out += char(u & 0xFF); break;
    }
}

// The tokens in form f, line endings changed by ltype (0: kept).
std::string encode(const std::vector<int> &toks, Form f, unsigned ltype) {
    std::string out;
    bool kanji = false;
    for (int t : toks) {
        if (t >= 0) {
            put(out, f, unsigned(t), kanji);
        } else if (t <= kKana) {
            put(out, f, t == kKana ? 0x3042 : t == kWideA ? 0xFF21 : 0xA7, kanji);
        } else {
            const int kind = ltype == LTYPE_LF ? kLF : ltype == LTYPE_CRLF ? kCRLF : t;
            if (kind != kLF) put(out, f, 0x0D, kanji);
            if (kind != kCR) put(out, f, 0x0A, kanji);
        }
    }
    if (f == Jis && kanji) out += "\x1B(B";
    return out;
}

// ASCII runs of 0..80 characters (and one of 300) between stops; ESC, SO
// and SI are left out, which ISO-2022-JP reads as shifts.
std::vector<int> text(int shift) {
    std::vector<int> toks(shift, 'x');
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const int stops[] = {kCR, kLF, kCRLF, kKana, kKana, kWideA};
    const int others[] = {kKana, kKana, kKana, kWideA, kSection};
    while (toks.size() < 12000) {
        const unsigned len = toks.size() > 7900 && toks.size() < 8000 ? 300 : next() % 81;
        for (unsigned i = 0; i < len; ++i) {
            int c = int(next() % 128);
            if (c == 0x0A || c == 0x0D || c == 0x1B || c == 0x0E || c == 0x0F) c = ' ';
            toks.push_back(c);
        }
        const int stop = stops[next() % 6];
        toks.push_back(stop);
        // Runs of 1..24 other characters, the longer ones mostly of three
        // bytes in UTF-8.
        if (stop <= kKana)
            for (unsigned n = next() % 24; n > 0; --n) toks.push_back(others[next() % (n > 8 ? 4 : 5)]);
    }
    return toks;
}

struct Output {
    std::string bytes;
    size_t longest = 0; // a piece longer than the output area means it overran
};

int collect(const char *data, size_t length, void *user) {
    auto *o = static_cast<Output *>(user);
    o->bytes.append(data, length);
    if (length > o->longest) o->longest = length;
    return 0;
}

size_t first_difference(const std::string &a, const std::string &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

TEST(ConvertAsciiRuns, EveryPairAtEveryShiftMatchesTheEncoder) {
    TkvInfo *ctx = create_tkv();
    for (int shift = 0; shift <= 16; ++shift) {
        const std::vector<int> toks = text(shift);
        for (int from = Sjis; from <= Utf32BE; ++from) {
            const std::string in = encode(toks, Form(from), 0);
            for (int to = Sjis; to <= Utf32BE; ++to) {
                for (unsigned ltype : {unsigned(LTYPE_KEEP), unsigned(LTYPE_LF), unsigned(LTYPE_CRLF)}) {
                    SCOPED_TRACE(std::string(kName[from]) + " -> " + kName[to] + " ltype " +
                                 std::to_string(ltype) + " shift " + std::to_string(shift));
                    ctx->mode = (ctx->mode & ~LTYPE_MASK) | ltype;
                    Output o;
                    const int rc = tkv_convert_buffer(ctx, in.data(), in.size(), kType[from], kType[to], 1,
                                                      nullptr, collect, &o);
                    ASSERT_EQ(rc, 0);
                    EXPECT_LE(o.longest, size_t(TKV_BLOCK_SIZE));
                    const std::string &out = o.bytes;
                    EXPECT_EQ(ctx->nochar_count, 0);
                    const std::string want = encode(toks, Form(to), ltype);
                    ASSERT_TRUE(out == want) << "sizes " << out.size() << " / " << want.size()
                                             << ", first difference at " << first_difference(out, want);
                }
            }
        }
    }
    release_tkv(ctx);
}

} // namespace
