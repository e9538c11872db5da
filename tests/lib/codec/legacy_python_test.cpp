// Real Japanese text against Python 3's codecs.  tests/data/legacy holds
// the texts (UTF-8) and what Python's codecs make of them, written once by
// tests/data/legacy/gen_expected.py.  The texts keep to characters whose
// mapping the codecs and our tables agree on; the characters where our
// tables decide otherwise are listed below with the reason.
#include <gtest/gtest.h>

#include "legacy_util.h"

using namespace legacy_test;

namespace {

struct Job {
    const char *stem;
    const char *codec;
    int type;
    bool same_bytes; // our output is byte for byte Python's
};

// Python's ISO-2022-JP-3 and ISO-2022-JP-2004 encoders write the characters
// of JIS X 0208 after ESC $ B; our tables put every plane-1 character into
// the JIS X 0213 set (ESC $ ( O, ESC $ ( Q).  For those two the text must
// come back from our output, and Python's bytes must read as the text.
const Job kJobs[] = {
    {"ja_text", "shift_jis", TYPE_SJIS, true},
    {"ja_text", "cp932", TYPE_SJIS_CP932, true},
    {"ja_text", "shift_jis_2004", TYPE_SJIS_2004, true},
    {"ja_text", "euc_jp", TYPE_EUC, true},
    {"ja_text", "euc_jp", TYPE_EUC_CP51932, true},
    {"ja_text", "euc_jp", TYPE_EUC_MS, true},
    {"ja_text", "euc_jp", TYPE_EUC_CP20932, true},
    {"ja_text", "euc_jis_2004", TYPE_EUC_2004, true},
    {"ja_text", "iso2022_jp", TYPE_JIS, true},
    {"ja_text", "iso2022_jp", TYPE_JIS_CP50221, true},
    {"ja_text", "iso2022_jp_3", TYPE_JIS_3, false},
    {"ja_text", "iso2022_jp_2004", TYPE_JIS_2004, false},
    {"ja_hankaku", "shift_jis", TYPE_SJIS, true},
    {"ja_hankaku", "cp932", TYPE_SJIS_CP932, true},
    {"ja_hankaku", "shift_jis_2004", TYPE_SJIS_2004, true},
    {"ja_hankaku", "euc_jp", TYPE_EUC, true},
    {"ja_hankaku", "euc_jis_2004", TYPE_EUC_2004, true},
    {"ja_jisx0213", "shift_jis_2004", TYPE_SJIS_2004, true},
    {"ja_jisx0213", "euc_jis_2004", TYPE_EUC_2004, true},
    {"ja_jisx0213", "iso2022_jp_2004", TYPE_JIS_2004, false},
    {"ja_pairs", "shift_jis_2004", TYPE_SJIS_2004, true},
    {"ja_pairs", "euc_jis_2004", TYPE_EUC_2004, true},
    {"ja_pairs", "iso2022_jp_2004", TYPE_JIS_2004, false},
    {"ja_pairs", "iso2022_jp_3", TYPE_JIS_3, false},
};

class PythonCodecs : public ::testing::TestWithParam<Job> {};

TEST_P(PythonCodecs, SameAsPython) {
    const Job &j = GetParam();
    const std::string text = read_file(data_path(std::string(j.stem) + ".txt"));
    const std::string py = read_file(data_path(std::string(j.stem) + "." + j.codec));
    ASSERT_FALSE(text.empty());
    ASSERT_FALSE(py.empty());

    const Result dec = convert(py, j.type, TYPE_UTF8);
    EXPECT_EQ(dec.status, SUCCESS);
    EXPECT_EQ(dec.count, 0);
    EXPECT_EQ(dec.out, text);

    const Result enc = convert(text, TYPE_UTF8, j.type);
    EXPECT_EQ(enc.status, SUCCESS);
    EXPECT_EQ(enc.count, 0);
    if (j.same_bytes) {
        EXPECT_EQ(enc.out, py);
    } else {
        const Result again = convert(enc.out, j.type, TYPE_UTF8);
        EXPECT_EQ(again.out, text);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PythonCodecs, ::testing::ValuesIn(kJobs),
                         [](const ::testing::TestParamInfo<Job> &i) {
                             return std::string(i.param.stem) + "_" + i.param.codec + "_" +
                                    std::to_string(i.param.type);
                         });

// Where the tables decide otherwise than Python's codecs.  `python` is what
// Python gives (empty when its codec cannot encode the character).
struct Exception {
    const char *codec;
    int type;
    const char *utf8;   // the character, or the legacy code when from_legacy
    bool from_legacy;   // decoding direction
    const char *ours;   // hexadecimal
    const char *python; // hexadecimal, "" for an error
    const char *reason;
};

const Exception kExceptions[] = {
    {"shift_jis", TYPE_SJIS, "E2 80 95", false, "3F", "81 5C",
     "81 5C is EM DASH U+2014 in the plain Shift_JIS table; U+2015 has no entry"},
    {"shift_jis", TYPE_SJIS, "E2 80 94", false, "81 5C", "", "81 5C is EM DASH U+2014 in the plain Shift_JIS table"},
    {"shift_jis", TYPE_SJIS, "81 5C", true, "E2 80 94", "E2 80 95", "81 5C decodes to EM DASH"},
    {"cp932", TYPE_SJIS_CP932, "C2 A5", false, "5C", "", "the CP932 table adds U+00A5 as 5C"},
    {"cp932", TYPE_SJIS_CP932, "E2 80 BE", false, "7E", "", "U+203E is written as ~ before any table"},
    {"cp932", TYPE_SJIS_CP932, "E2 80 94", false, "81 5C", "", "the CP932 table adds U+2014 as 81 5C"},
    {"cp932", TYPE_SJIS_CP932, "EF BF A4", false, "FA 55", "EE FA",
     "the NEC-selected IBM rows ED40..EEFC have no mapping; U+FFE4 is FA 55"},
    {"cp932", TYPE_SJIS_CP932, "ED 40", true, "3F 40", "E7 BA 8A",
     "the NEC-selected IBM rows have no mapping (the ASCII second byte is read again)"},
    {"shift_jis_2004", TYPE_SJIS_2004, "5C", false, "5C", "81 5F", "an ASCII byte is written as itself"},
    {"shift_jis_2004", TYPE_SJIS_2004, "7E", false, "7E", "81 B0", "an ASCII byte is written as itself"},
    {"shift_jis_2004", TYPE_SJIS_2004, "81 5F", true, "EF BC BC", "5C",
     "the table holds FULLWIDTH REVERSE SOLIDUS at 815F"},
    {"shift_jis_2004", TYPE_SJIS_2004, "E2 80 94", false, "81 5C", "", "the table adds U+2014 as 81 5C"},
    {"euc_jp", TYPE_EUC, "C2 A5", false, "3F", "5C", "the EUC-JP table leaves U+00A5 unmapped"},
    {"euc_jp", TYPE_EUC, "C2 A2", false, "3F", "A1 F1", "the EUC-JP table drops U+00A2, U+00A3, U+00AC"},
    {"euc_jp", TYPE_EUC, "E2 88 92", false, "3F", "A1 DD", "the EUC-JP table drops U+2016 and U+2212"},
    {"euc_jp", TYPE_EUC, "EF BC 8D", false, "A1 DD", "", "the EUC-JP table adds U+FF0D, U+FFE0..U+FFE2"},
    {"euc_jp", TYPE_EUC, "C2 A6", false, "3F", "8F A2 C3", "plain EUC-JP has no JIS X 0212"},
    {"euc_jis_2004", TYPE_EUC_2004, "C2 A5", false, "A1 EF", "", "the EUC-JIS-2004 table maps U+00A5 to A1EF"},
    {"euc_jis_2004", TYPE_EUC_2004, "E2 80 BE", false, "7E", "", "U+203E is written as ~ before any table"},
    {"iso2022_jp", TYPE_JIS, "C2 A5", false, "1B 24 42 21 29 1B 28 42", "1B 28 4A 5C 1B 28 42",
     "the ISO-2022-JP table has no U+00A5"},
    {"iso2022_jp", TYPE_JIS, "E2 80 BE", false, "7E", "1B 28 4A 7E 1B 28 42",
     "U+203E is written as ~ in ASCII before any table"},
};

TEST(PythonCodecs, ListedExceptions) {
    for (const Exception &e : kExceptions) {
        SCOPED_TRACE(std::string(e.codec) + " " + e.utf8 + ": " + e.reason);
        const Result r = e.from_legacy ? convert(H(e.utf8), e.type, TYPE_UTF8) : convert(H(e.utf8), TYPE_UTF8, e.type);
        EXPECT_EQ(hex(r.out), hex(H(e.ours)));
        EXPECT_NE(hex(r.out), hex(H(e.python)));
    }
}

} // namespace

namespace {

// Converts `in` with its type judged (no force).
Result convert_judged(const std::string &in, int to) {
    TkvInfo *ctx = create_tkv();
    Result r;
    r.status = tkv_convert_buffer(ctx, in.data(), in.size(), TYPE_EMPTY, to, 0, nullptr, collect, &r);
    r.count = ctx->nochar_count;
    release_tkv(ctx);
    return r;
}

// Judged Unicode text of JIS X 0208 characters is written to ISO-2022-JP
// with ESC $ B, exactly as Python's iso2022_jp codec writes it (so any
// ISO-2022-JP reader takes it); only text with characters beyond the BMP
// asks for the JIS X 0213 sets.
TEST(PythonCodecs, JudgedUnicodeToIsoJp) {
    const std::string py = read_file(data_path("ja_text.iso2022_jp"));
    ASSERT_FALSE(py.empty());
    for (const char *codec : {"txt", "utf_16_le", "utf_16_be", "utf_32_le"}) {
        SCOPED_TRACE(codec);
        const std::string in = read_file(data_path(std::string("ja_text.") + codec));
        ASSERT_FALSE(in.empty());
        const Result r = convert_judged(in, TYPE_JIS);
        EXPECT_EQ(r.status, SUCCESS);
        EXPECT_EQ(r.count, 0);
        EXPECT_EQ(r.out, py);
    }
}

TEST(PythonCodecs, JudgedJisX0213TextKeepsTheJisX0213Sets) {
    const std::string utf8 = read_file(data_path("ja_jisx0213.txt"));
    const std::string sjis = read_file(data_path("ja_jisx0213.shift_jis_2004"));
    for (const std::string &in : {utf8, sjis}) {
        ASSERT_FALSE(in.empty());
        const Result plain = convert_judged(in, TYPE_JIS);
        const Result jis3 = convert_judged(in, TYPE_JIS_3);
        EXPECT_EQ(plain.status, SUCCESS);
        EXPECT_NE(plain.out.find("\x1B$(O"), std::string::npos);
        EXPECT_NE(plain.out.find("\x1B$(P"), std::string::npos);
        EXPECT_EQ(hex(plain.out), hex(jis3.out));
        EXPECT_EQ(plain.count, jis3.count);
    }
}

} // namespace
