// The shared conversion loop, exercised through the Unicode converters:
// carry across blocks, output pieces, the writer's answers, line endings,
// the record of unconvertible characters, suppress and the dry run.
#include <random>

#include "convert_harness.h"

using namespace tkvtest;

namespace {

const Converter utf8_to_utf8 = [](TkvInfo *c) { return _utf8to_utf8(c, 0); };
const Converter utf8_to_u16le = [](TkvInfo *c) { return _utf8to_unile(c, 0, 5); };
const Converter utf8_to_u16be = [](TkvInfo *c) { return _utf8to_unibe(c, 0, 5); };
const Converter utf8_to_u32be = [](TkvInfo *c) { return _utf8to_unibe(c, 0, 9); };
const Converter utf8_to_u32le = [](TkvInfo *c) { return _utf8to_unile(c, 0, 9); };
const Converter u16le_to_utf8 = [](TkvInfo *c) { return _unileto_utf8(c, 0, 5); };
const Converter u16be_to_u32le = [](TkvInfo *c) { return _unibeto_unile(c, 0, 9); };
const Converter u32le_to_u16be = [](TkvInfo *c) { return _unileto_unibe(c, 0, 6); };
const Converter u32be_to_utf8 = [](TkvInfo *c) { return _unibeto_utf8(c, 0, 6); };
const Converter u16le_to_u16le = [](TkvInfo *c) { return _unileto_unile(c, 0, 5); };

CtxSetup ltype(unsigned lt) {
    return [lt](TkvInfo *c) { c->mode = (c->mode & ~LTYPE_MASK) | lt; };
}
const CtxSetup utfmac = [](TkvInfo *c) {
    c->utfmac_to = 1;
    c->utfmac_exists = 1;
};
const CtxSetup hankana = [](TkvInfo *c) { c->hankana_to = 1; };

TEST(ConvertLoop, EmptyInputCallsNoWriterAndLeavesAFreshRecord) {
    const Converter convs[] = {utf8_to_utf8, utf8_to_u16le, u16le_to_utf8, u32le_to_u16be};
    for (const Converter &conv : convs) {
        Context c;
        c->nochar_count = 7; // left over from an earlier call
        c->first_nochar_index = 3;
        load_chain(c, "");
        Capture cap;
        c->writer = capture_writer;
        c->user_data = &cap;
        EXPECT_EQ(conv(c), SUCCESS);
        EXPECT_EQ(cap.calls, 0);
        EXPECT_EQ(c->nochar_count, 0);
        EXPECT_EQ(c->first_nochar_index, -1);
        EXPECT_EQ(c->last_nochar_index, -1);
        EXPECT_EQ(c->first_nochar, ~uint64_t{0});
        EXPECT_EQ(c->last_nochar, ~uint64_t{0});
    }
}

// A character, a CR LF pair, a decomposed pair and a half-width katakana with
// its mark, cut by a block boundary at every offset, convert as if whole.
TEST(ConvertLoop, CarryAcrossBlockBoundaries) {
    const std::vector<Pair> pairs = {
        {"kanji", u8(U"漢"), u16(U"漢", false)},
        {"kana run", u8(U"あいう"), u16(U"あいう", false)},
        {"supplementary", u8(U"𠀋"), u16(U"𠀋", false)},
        {"two-byte", u8(U"ё"), u16(U"ё", false)},
        {"CR LF", "\r\n", u16(U"\r\n", false)},
        {"half-width", u8(U"ｶﾞ"), u16(U"ｶﾞ", false)},
    };
    check_carry_both(utf8_to_u16le, u16le_to_utf8, "a", u16(U"a", false), pairs, 8187, 8187);

    const std::vector<std::pair<std::u32string, std::u32string>> texts = {
        {U"漢", U"漢"}, {U"𠀋", U"𠀋"}, {U"\r\n", U"\r\n"}, {U"ｶﾞ", U"ｶﾞ"}};
    for (const auto &t : texts) {
        check_carry(u16be_to_u32le, u16(U"a", true), u32(U"a", false), {"16be->32le", u16(t.first, true), u32(t.second, false)}, 8187);
        check_carry(u32le_to_u16be, u32(U"a", false), u16(U"a", true), {"32le->16be", u32(t.first, false), u16(t.second, true)}, 8187);
        check_carry(u32be_to_utf8, u32(U"a", true), "a", {"32be->utf8", u32(t.first, true), u8(t.second)}, 8187);
        check_carry(utf8_to_u32be, "a", u32(U"a", true), {"utf8->32be", u8(t.first), u32(t.second, true)}, 8187);
    }
}

TEST(ConvertLoop, CarryKeepsPairsThatJoinAcrossBlocks) {
    // CR LF is one line ending: with ltype CR it becomes one CR, not two.
    check_carry(utf8_to_u16le, "a", u16(U"a", false), {"CR LF", "\r\n", u16(U"\r", false)}, 8187, ltype(LTYPE_CR));
    check_carry(u32be_to_utf8, u32(U"a", true), "a", {"CR LF 32", u32(U"\r\n", true), "\r"}, 8187, ltype(LTYPE_CR));
    check_carry(u16le_to_utf8, u16(U"a", false), "a", {"CR LF 16", u16(U"\r\n", false), "\n"}, 8187, ltype(LTYPE_LF));
    // Decomposed kana and Cyrillic compose.
    for (const Converter &conv : {utf8_to_utf8}) {
        check_carry(conv, "a", "a", {"ka+voiced", u8(U"か\u3099"), u8(U"が")}, 8187, utfmac);
        check_carry(conv, "a", "a", {"ha+semi", u8(U"ハ\u309A"), u8(U"パ")}, 8187, utfmac);
        check_carry(conv, "a", "a", {"i+breve", u8(U"и\u0306"), u8(U"й")}, 8187, utfmac);
    }
    check_carry(u16le_to_utf8, u16(U"a", false), "a", {"16 ka+voiced", u16(U"か\u3099", false), u8(U"が")}, 8187, utfmac);
    check_carry(u32le_to_u16be, u32(U"a", false), u16(U"a", true), {"32 e+diaeresis", u32(U"е\u0308", false), u16(U"ё", true)}, 8187, utfmac);
    // A half-width katakana and its sound mark widen to one character.
    check_carry(utf8_to_u16be, "a", u16(U"a", true), {"ka+mark", u8(U"ｶﾞ"), u16(U"ガ", true)}, 8187, hankana);
    check_carry(utf8_to_utf8, "a", "a", {"ha+semi mark", u8(U"ﾊﾟ"), u8(U"パ")}, 8187, hankana);
    check_carry(u16le_to_utf8, u16(U"a", false), "a", {"16 wa+mark", u16(U"ﾜﾞ", false), u8(U"ヷ")}, 8187, hankana);
    check_carry(u32be_to_utf8, u32(U"a", true), "a", {"32 ho+semi", u32(U"ﾎﾟ", true), u8(U"ポ")}, 8187, hankana);
    // Invalid UTF-8: the run and its substitutes do not depend on the cut.
    Sample bad{"invalid run", bytes({0x80, 0x80, 0x80, 0x80}), u16(U"??", false), 2, 0, 0};
    check_carry(utf8_to_u16le, "a", u16(U"a", false), bad, 8187);
    Sample lone_high{"high surrogate before A", u16(U"\xD840" U"A", false), "?A", 1, 0xD840, 0};
    check_carry(u16le_to_utf8, u16(U"a", false), "a", lone_high, 8187);
}

TEST(ConvertLoop, OutputReachesTheWriterInPiecesAboveTheThreshold) {
    // ASCII to UTF-16: 2 bytes a step; UTF-32 with CR LF line endings: 8.
    const std::string text = repeat("abcdefghij", 3000);
    Result r = run(utf8_to_u16le, text);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.size(), text.size() * 2);
    EXPECT_GE(r.pieces.size(), 7u);
    expect_pieces(r, 8187);
    // Flushed at the first step that finds more than 8187 bytes pending.
    for (size_t i = 0; i + 1 < r.pieces.size(); ++i) EXPECT_EQ(r.pieces[i], 8188u);

    const std::string lines = repeat("ab\n", 9000);
    r = run(utf8_to_u32le, lines, {}, ltype(LTYPE_CRLF));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.size(), 9000u * 4 * 4);
    expect_pieces(r, 8187);
    EXPECT_EQ(r.out.substr(8, 8), bytes({0x0D, 0, 0, 0, 0x0A, 0, 0, 0}));

    // Mixed widths to UTF-8: every piece still fits the area.
    const std::string mixed = repeat(u8(U"a漢ё𠀋\r\n"), 4000);
    for (unsigned lt : {0u, static_cast<unsigned>(LTYPE_CR)}) {
        r = run(utf8_to_utf8, mixed, {}, ltype(lt));
        ASSERT_EQ(r.rc, 0);
        expect_pieces(r, 8187);
        for (size_t i = 0; i + 1 < r.pieces.size(); ++i) EXPECT_LE(r.pieces[i], 8187u + 4);
    }
}

TEST(ConvertLoop, WriterRefusalEndsAtOnce) {
    const std::string text = repeat("x", 30000);
    Context c;
    load_chain(c, text);
    Capture cap;
    cap.answers = {EWRITE};
    c->writer = capture_writer;
    c->user_data = &cap;
    EXPECT_EQ(_utf8to_unibe(c, 0, 5), EWRITE);
    EXPECT_EQ(c->status, EWRITE);
    EXPECT_EQ(cap.calls, 1);
    EXPECT_EQ(cap.pieces[0], 8188u);

    // A refusal of the final call is the result too.
    Result r = run(utf8_to_utf8, "short", {}, {}, true, {-99});
    EXPECT_EQ(r.rc, -99);
    EXPECT_EQ(r.status, -99);
}

TEST(ConvertLoop, WriterEndOfDataStopsAndHandsTheSameBytesAgain) {
    const std::string text = repeat("y", 30000);
    Result r = run(utf8_to_u16be, text, {}, {}, true, {EUEXPEOD});
    EXPECT_EQ(r.rc, EUEXPEOD);
    EXPECT_EQ(r.status, EUEXPEOD);
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_EQ(r.pieces[0], r.pieces[1]);
    EXPECT_EQ(r.out.substr(0, r.pieces[0]), r.out.substr(r.pieces[0]));

    // The second call's own nonzero answer wins.
    r = run(utf8_to_u16be, text, {}, {}, true, {EUEXPEOD, EREAD});
    EXPECT_EQ(r.rc, EREAD);
    EXPECT_EQ(r.status, EREAD);
    EXPECT_EQ(r.pieces.size(), 2u);
}

TEST(ConvertLoop, LineEndingsFollowTheLtype) {
    const std::string in = "a\rb\nc\r\nd\n\re";
    const struct {
        unsigned lt;
        std::string out;
    } cases[] = {
        {0, "a\rb\nc\r\nd\n\re"},
        {1, "a\nb\nc\nd\n\ne"},
        {2, "a\rb\rc\rd\r\re"},
        {4, "a\r\nb\r\nc\r\nd\r\n\r\ne"},
        {3, "abcde"},
        {5, "abcde"},
        {6, "abcde"},
        {7, "abcde"},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE("ltype " + std::to_string(tc.lt));
        EXPECT_EQ(run(utf8_to_utf8, in, {}, ltype(tc.lt)).out, tc.out);
        std::u32string wide(tc.out.begin(), tc.out.end());
        std::u32string win(in.begin(), in.end());
        EXPECT_EQ(run(u16le_to_utf8, u16(win, false), {}, ltype(tc.lt)).out, tc.out);
        EXPECT_EQ(run(u32be_to_utf8, u32(win, true), {}, ltype(tc.lt)).out, tc.out);
        EXPECT_EQ(run(utf8_to_u32le, in, {}, ltype(tc.lt)).out, u32(wide, false));
    }
    // A CR at the very end of the input is a lone CR.
    EXPECT_EQ(run(utf8_to_utf8, "a\r", {}, ltype(LTYPE_LF)).out, "a\n");
}

TEST(ConvertLoop, RecordHoldsFirstAndLastWithPositionsAcrossBlocks) {
    // Two invalid bytes far apart, the second in the fourth block.
    std::string in = repeat("a", 100) + "\xFF" + repeat(u8(U"あ"), 9000) + "\xFE" + "z";
    const Result r = run(utf8_to_u16le, in, {5000, 5001, 17000});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.nochar_count, 2);
    EXPECT_EQ(r.first_index, 100);
    EXPECT_EQ(r.first_code, 0u);
    EXPECT_EQ(r.last_index, 100 + 1 + 27000);
    EXPECT_EQ(r.last_code, 0u);

    // Records with codes: two ill-formed surrogates to UTF-8.
    const std::string s = u16(U"ab\xD841" U"c" + std::u32string(5000, U'x') + U"\xDB00" U"d", false);
    const Result q = run(u16le_to_utf8, s, {4001});
    EXPECT_EQ(q.nochar_count, 2);
    EXPECT_EQ(q.first_index, 4);
    EXPECT_EQ(q.first_code, 0xD841u);
    EXPECT_EQ(q.last_index, 2 * (4 + 5000));
    EXPECT_EQ(q.last_code, 0xDB00u);
}

TEST(ConvertLoop, SuppressDropsSubstitutesButKeepsTheirRecords) {
    const std::string s = u16(U"a\xD841" U"b\xDB40\xDC00" U"c", false);
    // UTF-16 to UTF-16: the lone U+D841 becomes "?", the plane 14 pair passes.
    Result plain = run(u16le_to_u16le, s, {}, ltype(LTYPE_LF));
    Result quiet = run(u16le_to_u16le, s, {}, [](TkvInfo *c) {
        c->mode |= LTYPE_LF;
        c->suppress = 1;
    });
    EXPECT_EQ(plain.out, u16(U"a?b\xDB40\xDC00" U"c", false));
    EXPECT_EQ(quiet.out, u16(U"ab\xDB40\xDC00" U"c", false));
    EXPECT_EQ(plain.nochar_count, 1);
    EXPECT_EQ(plain.first_code, 0xD841u);
    EXPECT_TRUE(plain.same_record(quiet));
    // A "?" of the input is an ordinary character.
    quiet = run(utf8_to_u16le, "a?b", {}, [](TkvInfo *c) { c->suppress = 1; });
    EXPECT_EQ(quiet.out, u16(U"a?b", false));
    EXPECT_EQ(quiet.nochar_count, 0);
}

// A conversion without a writer gives the result and record it gives with
// one, whatever the input.
TEST(ConvertLoop, DryRunMatchesARealRun) {
    std::mt19937 rng(12345);
    const Converter convs[] = {utf8_to_utf8, utf8_to_u16le, utf8_to_u32be, u16le_to_utf8,
                               u16be_to_u32le, u32le_to_u16be, u32be_to_utf8, u16le_to_u16le};
    for (int round = 0; round < 40; ++round) {
        std::string in(static_cast<size_t>(rng() % 30000), '\0');
        for (char &ch : in) ch = static_cast<char>(rng() % 4 ? rng() % 128 : rng() % 256);
        const std::vector<size_t> cuts = {in.size() / 3, in.size() / 3 + 1, in.size() / 2};
        for (const Converter &conv : convs) {
            const Result with = run(conv, in, cuts);
            const Result without = run(conv, in, cuts, {}, false);
            EXPECT_EQ(with.rc, without.rc);
            EXPECT_TRUE(with.same_record(without)) << with << " / " << without;
        }
    }
}

// Random bytes through every converter with every option never break the
// loop's promises: a known status, pieces within the output area, and
// output in whole units.
TEST(ConvertLoop, RandomInputKeepsTheLoopsPromises) {
    std::mt19937 rng(777);
    struct Conv {
        Converter f;
        size_t out_unit;
    };
    std::vector<Conv> convs;
    for (int bom = 0; bom < 2; ++bom) {
        convs.push_back({[bom](TkvInfo *c) { return _utf8to_utf8(c, bom); }, 1});
        for (int unit : {5, 6, 9, 10}) {
            const size_t ou = unit & 8 ? 4 : 2;
            if (unit == 5 || unit == 9) {
                convs.push_back({[bom, unit](TkvInfo *c) { return _utf8to_unibe(c, bom, unit); }, ou});
                convs.push_back({[bom, unit](TkvInfo *c) { return _utf8to_unile(c, bom, unit); }, ou});
            }
            convs.push_back({[bom, unit](TkvInfo *c) { return _unibeto_unibe(c, bom, unit); }, ou});
            convs.push_back({[bom, unit](TkvInfo *c) { return _unibeto_unile(c, bom, unit); }, ou});
            convs.push_back({[bom, unit](TkvInfo *c) { return _unileto_unibe(c, bom, unit); }, ou});
            convs.push_back({[bom, unit](TkvInfo *c) { return _unileto_unile(c, bom, unit); }, ou});
            if (unit == 5 || unit == 6) {
                convs.push_back({[bom, unit](TkvInfo *c) { return _unibeto_utf8(c, bom, unit); }, 1});
                convs.push_back({[bom, unit](TkvInfo *c) { return _unileto_utf8(c, bom, unit); }, 1});
            }
        }
    }
    for (int round = 0; round < 4; ++round) {
        std::string in(static_cast<size_t>(rng() % 20000), '\0');
        // Bytes that hit the interesting cases often.
        static const unsigned char pool[] = {0x00, 0x0A, 0x0D, 0x30, 0x99, 0xD8, 0xDB, 0xDC, 0xFF, 0x9E, 0x9F,
                                             0xE3, 0x82, 0xEF, 0xBE, 0xBD, 0xF0, 0xA5, 0x80, 0xC0, 0x06, 0x03};
        for (char &ch : in) ch = static_cast<char>(rng() % 2 ? pool[rng() % sizeof pool] : rng() % 256);
        std::vector<size_t> cuts;
        for (size_t at = rng() % 9000; at < in.size(); at += 1 + rng() % 9000) cuts.push_back(at);
        for (int opts = 0; opts < 32; ++opts) {
            const CtxSetup setup = [opts](TkvInfo *c) {
                c->mode = (opts & 1) ? LTYPE_CRLF : (opts & 2) ? 3 : 0;
                c->utfmac_to = c->utfmac_exists = (opts & 4) ? 1 : 0;
                c->hankana_to = (opts & 8) ? 1 : 0;
                c->suppress = (opts & 16) ? 1 : 0;
            };
            for (const Conv &cv : convs) {
                const Result r = run(cv.f, in, cuts, setup);
                ASSERT_TRUE(r.rc == SUCCESS || r.rc == EUEXPEOD) << r.rc;
                EXPECT_EQ(r.status, r.rc);
                for (size_t i = 0; i < r.pieces.size(); ++i) ASSERT_LE(r.pieces[i], 8192u);
                if (!r.pieces.empty()) expect_pieces(r, 8187);
                ASSERT_EQ(r.out.size() % cv.out_unit, 0u);
            }
        }
    }
}

} // namespace
