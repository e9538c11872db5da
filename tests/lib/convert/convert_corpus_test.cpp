// Differential test: a corpus of Japanese text (kanji, kana, half-width
// katakana, symbols, characters beyond U+FFFF, every kind of line ending),
// written by Python's codecs in each Unicode form (tests/data/convert/
// make_corpus.py), converts from every form to every other byte for byte.
#include <fstream>
#include <sstream>

#include "convert_harness.h"

using namespace tkvtest;

namespace {

std::string slurp(const std::string &name) {
    std::ifstream f(std::string(TKV_TEST_DATA_DIR) + "/convert/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

struct Form {
    const char *file;
    int type; // without mark; the mark form is type + 1
};
const Form kForms[] = {
    {"utf8", TYPE_UTF8}, {"utf16be", TYPE_UTF16BE}, {"utf16le", TYPE_UTF16LE},
    {"utf32be", TYPE_UTF32BE}, {"utf32le", TYPE_UTF32LE},
};

bool is32(int t) { return t >= TYPE_UTF32BE; }
bool is_be(int t) { return t == TYPE_UTF16BE || t == TYPE_UTF32BE; }

// The converter between two forms, as the driver would call it.
Converter converter(int src, int dst, int bom) {
    const int unit = (is32(src) ? 2 : 1) + (is32(dst) ? 8 : 4);
    if (src == TYPE_UTF8) {
        if (dst == TYPE_UTF8) return [bom](TkvInfo *c) { return _utf8to_utf8(c, bom); };
        if (is_be(dst)) return [bom, unit](TkvInfo *c) { return _utf8to_unibe(c, bom, unit); };
        return [bom, unit](TkvInfo *c) { return _utf8to_unile(c, bom, unit); };
    }
    if (is_be(src)) {
        if (dst == TYPE_UTF8) return [bom, unit](TkvInfo *c) { return _unibeto_utf8(c, bom, unit); };
        if (is_be(dst)) return [bom, unit](TkvInfo *c) { return _unibeto_unibe(c, bom, unit); };
        return [bom, unit](TkvInfo *c) { return _unibeto_unile(c, bom, unit); };
    }
    if (dst == TYPE_UTF8) return [bom, unit](TkvInfo *c) { return _unileto_utf8(c, bom, unit); };
    if (is_be(dst)) return [bom, unit](TkvInfo *c) { return _unileto_unibe(c, bom, unit); };
    return [bom, unit](TkvInfo *c) { return _unileto_unile(c, bom, unit); };
}

TEST(ConvertCorpus, CorpusIsThere) {
    for (const Form &f : kForms) {
        EXPECT_GT(slurp(std::string("corpus.") + f.file).size(), 20000u) << f.file;
    }
}

// Every converter, with and without the mark, over the corpus cut into
// blocks at odd places.
TEST(ConvertCorpus, ConvertersMatchPython) {
    for (const Form &from : kForms) {
        const std::string in = slurp(std::string("corpus.") + from.file);
        const std::vector<size_t> cuts = {4093, 4094, 12289, 20001};
        for (const Form &to : kForms) {
            for (int bom = 0; bom < 2; ++bom) {
                SCOPED_TRACE(std::string(from.file) + " -> " + to.file + (bom ? " with mark" : ""));
                const std::string expected = slurp(std::string(bom ? "corpus_bom." : "corpus.") + to.file);
                const Converter conv = converter(from.type, to.type, bom);
                const Result r = run(conv, in, cuts);
                EXPECT_EQ(r.rc, 0);
                EXPECT_EQ(r.nochar_count, 0);
                EXPECT_TRUE(r.out == expected) << "output differs; sizes " << r.out.size() << " / " << expected.size();
                expect_pieces(r, 8187);
                const Result dry = run(conv, in, cuts, {}, false);
                EXPECT_EQ(dry.rc, r.rc);
                EXPECT_TRUE(dry.same_record(r));
            }
        }
    }
}

// Line endings changed on the way, against Python's text with its line
// endings replaced.
TEST(ConvertCorpus, LineEndingsMatchPython) {
    const struct {
        unsigned ltype;
        const char *variant;
    } endings[] = {{LTYPE_LF, "lf"}, {LTYPE_CR, "cr"}, {LTYPE_CRLF, "crlf"}, {3, "none"}};
    for (const Form &from : kForms) {
        const std::string in = slurp(std::string("corpus.") + from.file);
        for (const auto &e : endings) {
            const CtxSetup setup = [&e](TkvInfo *c) { c->mode |= e.ltype; };
            for (const Form &to : {kForms[0], kForms[2]}) {
                SCOPED_TRACE(std::string(from.file) + " -> " + to.file + " " + e.variant);
                const Result r = run(converter(from.type, to.type, 0), in, {8000, 8001}, setup);
                EXPECT_EQ(r.rc, 0);
                EXPECT_TRUE(r.out == slurp(std::string("corpus_") + e.variant + "." + to.file));
            }
        }
    }
}

// Through the entry point: the input with its mark is judged by the mark,
// the input without is taken as the given type.
TEST(ConvertCorpus, DriverMatchesPython) {
    Context c;
    for (const Form &from : kForms) {
        for (int in_bom = 0; in_bom < 2; ++in_bom) {
            const std::string in = slurp(std::string(in_bom ? "corpus_bom." : "corpus.") + from.file);
            for (const Form &to : kForms) {
                for (int out_bom = 0; out_bom < 2; ++out_bom) {
                    SCOPED_TRACE(std::string(from.file) + (in_bom ? "+mark" : "") + " -> " + to.file +
                                 (out_bom ? "+mark" : ""));
                    Capture cap;
                    const int rc = tkv_convert_buffer(c, in.data(), in.size(), from.type + in_bom, to.type + out_bom,
                                                      !in_bom, nullptr, capture_writer, &cap);
                    EXPECT_EQ(rc, 0);
                    const std::string expected = slurp(std::string(out_bom ? "corpus_bom." : "corpus.") + to.file);
                    EXPECT_TRUE(cap.bytes == expected) << "sizes " << cap.bytes.size() << " / " << expected.size();
                }
            }
        }
    }
}

} // namespace
