// The coder against tkv_convert_buffer: whatever the split of the input into
// pushed pieces and whatever the room given for output (down to one byte),
// the bytes, the result, the record and the type used are those of one
// conversion of the whole input.
#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
// Old macros of windows.h that would take these names from the harness.
#undef near
#undef far
#else
#include <sys/resource.h>
#endif

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert_harness.h"

using namespace tkvtest;

namespace {

// The process's peak resident memory in KiB (unused where the sanitizers
// leave the 4 GiB test out).
[[maybe_unused]] long long peak_memory_kib() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS pmc{};
    K32GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return static_cast<long long>(pmc.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

std::string slurp(const std::string &path) {
    std::ifstream f(std::string(TKV_TEST_DATA_DIR) + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Outcome {
    int rc = 0;
    int type = 0;
    std::string out;
    Recorded rec;
    bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "rc=" << o.rc << " type=" << o.type << " out=" << o.out.size() << " " << o.rec;
}

struct Options {
    int ltype = 0;
    bool hankana = false, utfmac = false, suppress = false;
    int errors = TKV_ERRORS_REPLACE;
};

void apply(TkvInfo *ctx, const Options &opt) {
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | static_cast<uint32_t>(opt.ltype);
    ctx->hankana_to = opt.hankana;
    ctx->utfmac_to = opt.utfmac;
    ctx->suppress = opt.suppress;
    tkv_set_errors(ctx, opt.errors);
}

int append_out(const char *d, size_t n, void *ud) {
    static_cast<std::string *>(ud)->append(d, n);
    return 0;
}
Outcome by_buffer(const std::string &in, int in_type, int out_type, int force, const Options &opt,
                  TkvInfo *on = nullptr) {
    Context own;
    TkvInfo *const c = on ? on : static_cast<TkvInfo *>(own);
    apply(c, opt);
    Outcome o;
    static thread_local int observed;
    observed = -1;
    o.rc = tkv_convert_buffer(
        c, in.data(), in.size(), in_type, out_type, force, [](int t, void *) { return observed = t, 0; },
        append_out, &o.out);
    o.type = observed;
    o.rec = recorded(c);
    return o;
}

// Pieces of the input and rooms for the output, drawn from `rng`: sizes
// from 1 byte up, small ones often (to cut characters and escape
// sequences), large ones now and then.
size_t draw(std::mt19937 &rng, size_t max_large) {
    switch (rng() % 4) {
    case 0: return 1 + rng() % 3;
    case 1: return 1 + rng() % 64;
    case 2: return 1 + rng() % 4096;
    default: return 1 + rng() % max_large;
    }
}

// On a context of its own, or on `on` (which may have served coders before).
Outcome by_coder(const std::string &in, int in_type, int out_type, int force, const Options &opt, uint32_t seed,
                 size_t fixed_room = 0, TkvInfo *on = nullptr) {
    Context own;
    TkvInfo *const c = on ? on : static_cast<TkvInfo *>(own);
    apply(c, opt);
    Outcome o;
    TkvCoder *coder = tkv_coder_open(c, in_type, out_type, force);
    EXPECT_NE(coder, nullptr);
    if (!coder) return o;
    // Options changed after opening do not count.
    apply(c, {});
    std::mt19937 rng(seed);
    std::vector<char> dst(1 << 17);
    size_t at = 0;
    int r = TKV_INPUT_EMPTY;
    for (int rounds = 0;; ++rounds) {
        const size_t piece = std::min(in.size() - at, draw(rng, 100000));
        const int last = at + piece == in.size();
        size_t src_len = piece;
        size_t room = fixed_room ? fixed_room : draw(rng, dst.size());
        size_t dst_len = room;
        // Each piece in a buffer of its own size, spoilt after the call: the
        // coder reads large pieces in place, never beyond them nor later.
        std::vector<char> own(in.begin() + static_cast<ptrdiff_t>(at),
                              in.begin() + static_cast<ptrdiff_t>(at + piece));
        r = tkv_coder_convert(coder, own.data(), &src_len, dst.data(), &dst_len, last);
        std::fill(own.begin(), own.end(), '\xA5');
        EXPECT_LE(src_len, piece);
        EXPECT_LE(dst_len, room);
        at += src_len;
        o.out.append(dst.data(), dst_len);
        if (r < 0) break;
        if (r == TKV_INPUT_EMPTY) {
            EXPECT_EQ(src_len, piece) << "input left behind without TKV_OUTPUT_FULL";
            if (last) break;
        } else {
            EXPECT_EQ(r, TKV_OUTPUT_FULL);
            EXPECT_EQ(dst_len, room) << "TKV_OUTPUT_FULL with room left";
        }
        if (rounds > 50000000) {
            ADD_FAILURE() << "no progress";
            break;
        }
    }
    o.rc = tkv_coder_close(coder, &o.type);
    if (r < 0) {
        EXPECT_EQ(o.rc, r);
    }
    o.rec = recorded(c);
    return o;
}

// Texts of every family, crossing many pieces, with invalid bytes and
// characters that the legacy targets lack.
std::vector<std::pair<std::string, std::string>> texts() {
    std::vector<std::pair<std::string, std::string>> t;
    const char *judge_files[] = {"prose.sjis", "prose.eucjp", "prose.jis", "prose.utf16be", "prose.utf16le"};
    for (const char *f : judge_files) t.emplace_back(f, repeat(slurp(std::string("judge/") + f), 3));
    const char *corpus_files[] = {"corpus.utf8",        "corpus_bom.utf8", "corpus_bom.utf16le",
                                  "corpus.utf32be",     "corpus_bom.utf32le", "corpus_crlf.utf16le",
                                  "corpus_cr.utf8",     "corpus_crlf.utf8"};
    for (const char *f : corpus_files) t.emplace_back(f, slurp(std::string("convert/") + f));
    const char *legacy_files[] = {"ja_hankaku.cp932", "ja_jisx0213.iso2022_jp_2004", "ja_jisx0213.euc_jis_2004",
                                  "ja_text.iso2022_jp_3"};
    for (const char *f : legacy_files) t.emplace_back(f, slurp(std::string("legacy/") + f));
    std::string broken = repeat(slurp("judge/prose.sjis"), 2);
    for (size_t i = 977; i < broken.size(); i += 2003) broken[i] = static_cast<char>(i % 3 ? 0x81 : 0xFF);
    broken += "\xB6\xDE\xCA\xDF\x81";
    t.emplace_back("sjis with errors and a cut end", broken);
    return t;
}

const int kAllTargets[] = {TYPE_JIS,         TYPE_JIS_CP50221, TYPE_JIS_2004,    TYPE_JIS_3,       TYPE_SJIS,
                           TYPE_SJIS_CP932,  TYPE_SJIS_2004,   TYPE_EUC,         TYPE_EUC_CP20932, TYPE_EUC_CP51932,
                           TYPE_EUC_MS,      TYPE_EUC_2004,    TYPE_UTF8,        TYPE_UTF8_BOM,    TYPE_UTF16BE,
                           TYPE_UTF16BE_BOM, TYPE_UTF16LE,     TYPE_UTF16LE_BOM, TYPE_UTF32BE,     TYPE_UTF32BE_BOM,
                           TYPE_UTF32LE,     TYPE_UTF32LE_BOM, TYPE_ASCII};

const Options kOptionSets[] = {{},
                               {LTYPE_CRLF, true, true, false},
                               {LTYPE_LF, false, false, true},
                               {3, false, true, false, TKV_ERRORS_IGNORE},
                               {0, false, false, false, TKV_ERRORS_STRICT}};

// Small inputs with the cases that cut badly: escape sequences, a CR LF, a
// surrogate pair, invalid and unmappable characters, a mark; each is given
// with the type it is forced as.
struct Edge {
    const char *name;
    std::string bytes;
    int type;
};
std::vector<Edge> edges() {
    return {
        {"iso-2022-jp escapes", "a\x1b$B$\"$$\x1b(Bb\x1b(I12\x1b(B\r\n\x1b$(Q$\"\x1b(B\x0e" "12\x0fz\x1b$", TYPE_JIS_2004},
        {"cp50221 shifts", "\x1b$B$\"\x1b(B\x0e\x31\x32\x0f\x1b(I\x31\x1b(Bx", TYPE_JIS_CP50221},
        {"sjis pairs, cr lf, kana", "\x82\xa0\r\n\x81\x60\xb6\xde\xca\xdf\r\r\n\x82\x41\x80\xff\x82", TYPE_SJIS_CP932},
        {"euc 3-byte and kana", "\xa4\xa2\x8f\xb0\xa1\x8e\xb6\x8e\xde\r\n\xa4\x41\xff\xa4", TYPE_EUC_MS},
        {"utf-8 with marks and bad bytes", "\xe3\x81\x8b\xe3\x82\x99\r\n\xf0\x9f\x98\x80\xed\xa0\x80\xc3\xe3\x81",
         TYPE_UTF8},
        {"utf-8 mark", "\xef\xbb\xbf\xe3\x81\x82\r\n", TYPE_SJIS},
        {"utf-16le surrogates and cr lf", std::string("\x3d\xd8\x00\xde\x0d\x00\x0a\x00\x4b\x30\x99\x30\x00\xd8\x41", 15),
         TYPE_UTF16LE},
        {"utf-16be mark", std::string("\xfe\xff\xd8\x3d\xde\x00\x00\x0d\x00\x0a\x30\x4b\x30\x99", 14), TYPE_EUC},
        {"utf-32le mark", std::string("\xff\xfe\x00\x00\x00\xf6\x01\x00\x0d\x00\x00\x00\x41\x00", 14), TYPE_SJIS},
        // JIS X 0213 base and mark: joined by the 2004 writers across pieces.
        {"kana and tone letters with marks", u8(U"か\u309A\u02E9\u02E5\u02E9 ト"), TYPE_UTF8},
        {"euc-jis-2004 base-and-mark codes", "\xa4\xf7\xab\xe5\xa4\xab", TYPE_EUC_2004},
    };
}

} // namespace

TEST(Coder, EveryTextTargetAndOptionSetMatchesTheBufferConversion) {
    uint32_t seed = 1;
    for (const auto &[name, text] : texts()) {
        for (int out : kAllTargets) {
            for (const Options &opt : kOptionSets) {
                SCOPED_TRACE(name + " to " + std::to_string(out) + " ltype " + std::to_string(opt.ltype) +
                             " errors " + std::to_string(opt.errors));
                const Outcome want = by_buffer(text, 0, out, 0, opt);
                ASSERT_EQ(by_coder(text, 0, out, 0, opt, ++seed), want) << "seed " << seed;
            }
        }
    }
}

TEST(Coder, ForcedTypesMatchTheBufferConversion) {
    const std::pair<const char *, int> forced[] = {
        {"judge/prose.sjis", TYPE_SJIS_CP932},     {"judge/prose.eucjp", TYPE_EUC_MS},
        {"judge/prose.jis", TYPE_JIS_CP50221},      {"convert/corpus_bom.utf16le", TYPE_UTF16LE},
        {"convert/corpus.utf8", TYPE_SJIS},         {"convert/corpus.utf32be", TYPE_UTF32BE},
        {"convert/corpus_bom.utf32le", TYPE_EUC},   {"judge/prose.sjis", TYPE_UTF8},
        {"legacy/ja_jisx0213.euc_jis_2004", TYPE_EUC_2004}};
    uint32_t seed = 100;
    for (const auto &[file, type] : forced) {
        const std::string text = slurp(file);
        for (int out : kAllTargets) {
            for (const Options &opt : kOptionSets) {
                SCOPED_TRACE(std::string(file) + " as " + std::to_string(type) + " to " + std::to_string(out) +
                             " ltype " + std::to_string(opt.ltype) + " errors " + std::to_string(opt.errors));
                const Outcome want = by_buffer(text, type, out, 1, opt);
                ASSERT_EQ(by_coder(text, type, out, 1, opt, ++seed), want) << "seed " << seed;
            }
        }
    }
}

TEST(Coder, EveryCutOfTheHardCasesMatches) {
    // Two pieces cut at every offset, and one byte at a time, each with one
    // byte of room and with plenty: judged and forced.
    for (const Edge &e : edges()) {
        for (int out : kAllTargets) {
            for (const Options &opt : {kOptionSets[0], kOptionSets[1], kOptionSets[4]}) {
                for (int force : {0, 1}) {
                    SCOPED_TRACE(std::string(e.name) + " to " + std::to_string(out) + " force " +
                                 std::to_string(force) + " ltype " + std::to_string(opt.ltype));
                    const int in_type = force ? e.type : 0;
                    const Outcome want = by_buffer(e.bytes, in_type, out, force, opt);
                    for (size_t cut = 0; cut <= e.bytes.size(); ++cut) {
                        for (size_t room : {size_t{1}, size_t{1} << 16}) {
                            Context c;
                            apply(c, opt);
                            TkvCoder *coder = tkv_coder_open(c, in_type, out, force);
                            ASSERT_NE(coder, nullptr);
                            Outcome o;
                            const std::string parts[2] = {e.bytes.substr(0, cut), e.bytes.substr(cut)};
                            for (int k = 0; k < 2; ++k) {
                                size_t at = 0;
                                for (;;) {
                                    char buf[1 << 16];
                                    size_t sl = parts[k].size() - at, dl = room;
                                    const int r = tkv_coder_convert(coder, parts[k].data() + at, &sl, buf, &dl, k);
                                    at += sl;
                                    o.out.append(buf, dl);
                                    if (r != TKV_OUTPUT_FULL) break;
                                }
                            }
                            o.rc = tkv_coder_close(coder, &o.type);
                            o.rec = recorded(c);
                            ASSERT_EQ(o, want) << "cut at " << cut << " room " << room;
                        }
                    }
                    EXPECT_EQ(by_coder(e.bytes, in_type, out, force, opt, 7, 1), want) << "1-byte rooms";
                }
            }
        }
    }
}

TEST(Coder, CodersInTurnOnOneContextMatch) {
    // Each coder takes the buffers the one before it left with the context:
    // judged and forced, from held input or not, a mark that has the whole
    // text held, a stop under the strict policy, a text of many blocks.
    const auto t = texts();
    std::vector<std::pair<std::string, std::string>> all = {t.front(), t.back()};
    for (const Edge &e : edges()) all.emplace_back(e.name, e.bytes);
    // The buffer conversions in the same turns on a context of their own
    // (what a conversion leaves in a context, e.g. the record when the
    // next input is undecided, is then the same).
    Context c, ref;
    uint32_t seed = 900;
    for (const Options &opt : {kOptionSets[0], kOptionSets[4]}) {
        for (const auto &[name, bytes] : all) {
            for (int out : {TYPE_UTF16LE, TYPE_JIS, TYPE_SJIS_2004}) {
                for (int in_type : {0, int{TYPE_SJIS_CP932}, int{TYPE_UTF16BE}}) {
                    SCOPED_TRACE(name + " as " + std::to_string(in_type) + " to " + std::to_string(out));
                    const int force = in_type != 0;
                    const Outcome want = by_buffer(bytes, in_type, out, force, opt, ref);
                    ASSERT_EQ(by_coder(bytes, in_type, out, force, opt, ++seed, 0, c), want) << "seed " << seed;
                }
            }
        }
    }
}

TEST(Coder, MaxOutputIsEnoughForOneLastCall) {
    for (const Edge &e : edges()) {
        for (int out : kAllTargets) {
            for (const Options &opt : {kOptionSets[0], kOptionSets[1]}) {
                SCOPED_TRACE(std::string(e.name) + " to " + std::to_string(out));
                Context c;
                apply(c, opt);
                TkvCoder *coder = tkv_coder_open(c, e.type, out, 1);
                ASSERT_NE(coder, nullptr);
                // Half of the input first, then the rest in one call with the
                // room the coder asks for.
                const size_t half = e.bytes.size() / 2;
                std::vector<char> buf(1 << 16);
                size_t sl = half, dl = buf.size();
                ASSERT_EQ(tkv_coder_convert(coder, e.bytes.data(), &sl, buf.data(), &dl, 0), TKV_INPUT_EMPTY);
                const size_t need = tkv_coder_max_output(coder, e.bytes.size() - half);
                ASSERT_LE(need, buf.size());
                sl = e.bytes.size() - half;
                dl = need;
                EXPECT_EQ(tkv_coder_convert(coder, e.bytes.data() + half, &sl, buf.data(), &dl, 1),
                          TKV_INPUT_EMPTY);
                tkv_coder_close(coder, nullptr);
            }
        }
    }
}

TEST(Coder, JudgeOnlyGivesWhatJudgingTheBufferGives) {
    std::vector<std::pair<std::string, std::string>> all = texts();
    for (const Edge &e : edges()) all.emplace_back(e.name, e.bytes);
    all.emplace_back("empty", "");
    uint32_t seed = 500;
    for (const auto &[name, text] : all) {
        SCOPED_TRACE(name);
        Context c;
        int type = -9, ltype = -9;
        const int want = tkv_judges_buffer(c, &type, &ltype, text.data(), text.size(), 0);
        c->mode |= LTYPE_CRLF; // not a judging option
        Outcome o = by_coder(text, 0, TYPE_EMPTY, 0, {}, ++seed);
        EXPECT_EQ(o.rc, want);
        EXPECT_EQ(o.type, want);
        EXPECT_TRUE(o.out.empty());
        EXPECT_EQ(o.rec.status, want);
        // The line endings, read before the coder goes.
        Context c2;
        TkvCoder *coder = tkv_coder_open(c2, 0, TYPE_EMPTY, 0);
        size_t sl = text.size(), dl = 0;
        EXPECT_EQ(tkv_coder_convert(coder, text.data(), &sl, nullptr, &dl, 1), TKV_INPUT_EMPTY);
        EXPECT_EQ(tkv_coder_type(coder), want);
        EXPECT_EQ(tkv_coder_ltype(coder), ltype);
        EXPECT_EQ(tkv_coder_close(coder, nullptr), want);
    }
}

TEST(Coder, HeldInputSpillsToAFileAndCanBeJudgedAtAHoldLimit) {
    const std::string text = repeat(slurp("judge/prose.eucjp"), 10);
    const Outcome want = by_buffer(text, 0, TYPE_UTF8, 0, {});
    {
        // A spill budget far below the input: the held bytes go to the file.
        Context c;
        tkv_set_spill_budget(c, 1000);
        TkvCoder *coder = tkv_coder_open(c, 0, TYPE_UTF8, 0);
        std::string out;
        std::vector<char> buf(1 << 16);
        for (size_t at = 0; at < text.size();) {
            size_t sl = std::min<size_t>(777, text.size() - at), dl = buf.size();
            const int last = at + sl == text.size();
            const int r = tkv_coder_convert(coder, text.data() + at, &sl, buf.data(), &dl, last);
            ASSERT_GE(r, 0);
            out.append(buf.data(), dl);
            at += sl;
            if (!last) {
                EXPECT_EQ(dl, 0u) << "output before the input was judged";
            }
        }
        for (int r = TKV_OUTPUT_FULL; r == TKV_OUTPUT_FULL;) {
            size_t sl = 0, dl = buf.size();
            r = tkv_coder_convert(coder, nullptr, &sl, buf.data(), &dl, 1);
            out.append(buf.data(), dl);
        }
        EXPECT_EQ(tkv_coder_judged_early(coder), 0);
        EXPECT_EQ(tkv_coder_close(coder, nullptr), want.rc);
        EXPECT_EQ(out, want.out);
    }
    {
        // Judged on its first 4000 bytes: output flows from there on, and
        // the coder says that it judged early.
        Context c;
        TkvCoder *coder = tkv_coder_open(c, 0, TYPE_UTF8, 0);
        tkv_coder_set_hold_limit(coder, 4000);
        std::string out;
        std::vector<char> buf(1 << 16);
        size_t sl = 5000, dl = buf.size();
        EXPECT_EQ(tkv_coder_convert(coder, text.data(), &sl, buf.data(), &dl, 0), TKV_INPUT_EMPTY);
        EXPECT_EQ(sl, 5000u);
        EXPECT_GT(dl, 0u);
        EXPECT_EQ(tkv_coder_judged_early(coder), 1);
        EXPECT_EQ(tkv_coder_type(coder), TYPE_EUC);
        out.append(buf.data(), dl);
        sl = text.size() - 5000;
        dl = buf.size();
        ASSERT_EQ(tkv_coder_convert(coder, text.data() + 5000, &sl, buf.data(), &dl, 1), TKV_INPUT_EMPTY);
        out.append(buf.data(), dl);
        int type = -1;
        EXPECT_EQ(tkv_coder_close(coder, &type), SUCCESS);
        EXPECT_EQ(type, TYPE_EUC);
        EXPECT_EQ(out, want.out);
    }
}

TEST(Coder, ForcedOutputOfWholeCharactersIsOutAfterEachPiece) {
    // Pieces of whole characters: after each, the output is that of the
    // input so far, in every input family, from the first byte on.  A CR at
    // the end of a piece waits for what follows when CR LF is written
    // differently from CR and LF apart.
    const char *chars[] = {"a", "あ", "ｶ", "ﾞ", "\r\n", "漢", "\r", "\xf0\xa0\x80\x8b", "z", "\n"};
    const int families[] = {TYPE_SJIS_CP932, TYPE_EUC_2004, TYPE_JIS_CP50221, TYPE_UTF8,
                            TYPE_UTF16LE,    TYPE_UTF16BE,  TYPE_UTF32LE,     TYPE_UTF32BE};
    std::mt19937 rng(5);
    for (int type : families) {
        std::vector<std::string> encoded;
        for (const char *ch : chars) encoded.push_back(by_buffer(ch, TYPE_UTF8, type, 1, {}).out);
        for (int out : {TYPE_UTF8, TYPE_EUC_MS, TYPE_UTF16LE}) {
            for (int ltype : {LTYPE_KEEP, LTYPE_LF}) {
                SCOPED_TRACE(std::to_string(type) + " to " + std::to_string(out) + " ltype " + std::to_string(ltype));
                const Options opt{ltype};
                Context c;
                apply(c, opt);
                TkvCoder *coder = tkv_coder_open(c, type, out, 1);
                ASSERT_NE(coder, nullptr);
                std::string text, before_cr, got;
                std::vector<char> buf(1 << 12);
                for (int piece = 0; piece < 60; ++piece) {
                    std::string bytes;
                    for (unsigned k = 1 + rng() % 3; k > 0; --k) {
                        const size_t i = rng() % std::size(chars);
                        before_cr = text + bytes;
                        bytes += encoded[i];
                        if (std::string(chars[i]) != "\r") before_cr = text + bytes;
                    }
                    text += bytes;
                    size_t sl = bytes.size(), dl = buf.size();
                    ASSERT_EQ(tkv_coder_convert(coder, bytes.data(), &sl, buf.data(), &dl, 0), TKV_INPUT_EMPTY);
                    got.append(buf.data(), dl);
                    const std::string &so_far = ltype == LTYPE_KEEP ? text : before_cr;
                    ASSERT_EQ(got, by_buffer(so_far, type, out, 1, opt).out) << "after piece " << piece;
                }
                size_t sl = 0, dl = buf.size();
                ASSERT_EQ(tkv_coder_convert(coder, nullptr, &sl, buf.data(), &dl, 1), TKV_INPUT_EMPTY);
                got.append(buf.data(), dl);
                EXPECT_EQ(tkv_coder_close(coder, nullptr), SUCCESS);
                EXPECT_EQ(got, by_buffer(text, type, out, 1, opt).out);
            }
        }
    }
}

TEST(Coder, OpenRejectsTypesOfNoFamily) {
    Context c;
    EXPECT_EQ(tkv_coder_open(c, TYPE_SJIS, 17, 1), nullptr);
    EXPECT_EQ(c->status, ECTYPE);
    EXPECT_EQ(tkv_coder_open(c, 99, TYPE_UTF8, 1), nullptr);
    EXPECT_EQ(c->status, ECTYPE);
    TkvCoder *hinted = tkv_coder_open(c, 99, TYPE_UTF8, 0); // only a hint
    EXPECT_NE(hinted, nullptr);
    EXPECT_EQ(tkv_coder_close(hinted, nullptr), EUEXPEOD); // closed before the end
}

#if !defined(__SANITIZE_ADDRESS__)
// More than 4 GiB pushed through a forced coder in 64 KiB pieces: positions
// past 2^32 are exact and memory stays flat (the optimised build only; the
// sanitizer build would take minutes).
TEST(Coder, FourGiBInConstantMemoryWithPositionsBeyondTwoToThe32) {
    const uint64_t size = (uint64_t{1} << 32) + 300000;
    const uint64_t marks[2] = {(uint64_t{1} << 31) + 5, (uint64_t{1} << 32) + 77};
    Context c;
    TkvCoder *coder = tkv_coder_open(c, TYPE_SJIS, TYPE_UTF8, 1);
    std::vector<unsigned char> piece(64 * 1024, 'a');
    std::vector<char> out(tkv_coder_max_output(coder, piece.size()));
    uint64_t written = 0;
    const long long before = peak_memory_kib();
    for (uint64_t at = 0; at < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - at));
        for (uint64_t m : marks)
            if (m >= at && m < at + n) piece[m - at] = 0xFF; // not Shift_JIS
        size_t sl = n, dl = out.size();
        ASSERT_EQ(tkv_coder_convert(coder, piece.data(), &sl, out.data(), &dl, at + n == size), TKV_INPUT_EMPTY);
        ASSERT_EQ(sl, n);
        written += dl;
        for (uint64_t m : marks)
            if (m >= at && m < at + n) piece[m - at] = 'a';
        at += n;
    }
    const long long after = peak_memory_kib();
    EXPECT_EQ(tkv_coder_close(coder, nullptr), SUCCESS);
    EXPECT_GE(written, size - 2); // the two bytes are one "?" each, or swallow the byte after
    EXPECT_LE(written, size);
    EXPECT_EQ(c->nochar_count, 2);
    EXPECT_EQ(static_cast<uint64_t>(c->first_nochar_index), marks[0]);
    EXPECT_EQ(static_cast<uint64_t>(c->last_nochar_index), marks[1]);
    EXPECT_LT(after - before, 16 * 1024) << "KiB grown";
}
#endif
