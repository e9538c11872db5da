// Runs the table of cases shared by every front end (cases.json) against the
// library: each conversion through tkv_convert_buffer and through the push
// coder fed in random pieces, each judgement through tkv_judges_buffer.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "conformance/json_value.h"
#include "tkv.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads two hex digits per byte, so "4142" gives {0x41, 0x42}; an odd trailing digit is dropped
// ("414" gives {0x41}), and an empty string gives no bytes.
Bytes from_hex(const std::string &hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The case table is read and parsed once, on first use, and then shared by every test; an
// unreadable file leaves the text empty, and json::parse then throws "unexpected end".
const json::Value &table() {
    static const json::Value cases = [] {
        std::ifstream in(TKV_CONFORMANCE_CASES, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return json::parse(text.str());
    }();
    return cases;
}

// Turns a type number into the formal name the table uses; TYPE_EMPTY is "Empty", and a number
// without type info prints as "?" plus the number, e.g. "?99", so a mismatch still reads clearly.
std::string name_of(int type) {
    if (type == TYPE_EMPTY) return "Empty";
    const TkvTypeInfo *info = tkv_type_info(type);
    return info ? info->formal_name : "?" + std::to_string(type);
}

// A JSON null means no type; an unknown name records a failure but still returns the library's
// negative result, so the remaining cases still run.
int type_of(const json::Value &name) {
    if (name.is_null()) return TYPE_EMPTY;
    const int type = tkv_lookup_type(name.string.c_str());
    EXPECT_GE(type, 0) << name.string;
    return type;
}

// A result may be a plain number or a status name; names are matched by asking tkv_status_name for
// every status from 0 down to -64, and an unknown name fails the test and yields 1.
int expected_result(const json::Value &result) {
    if (!result.is_string()) return static_cast<int>(result.number);
    for (int status = 0; status >= -64; --status) {
        const char *name = tkv_status_name(status);
        if (name && result.string == name) return status;
    }
    ADD_FAILURE() << "unknown status " << result.string;
    return 1;
}

// Only the LTYPE_MASK bits of mode are replaced, and the other mode bits are kept; a newline value
// other than "lf", "cr" or "crlf" (including a missing value read as "") means keep, and any
// errors value other than "strict" or "ignore" means replace.
void apply_options(TkvInfo *ctx, const json::Value &c) {
    const std::string nl = c["newline"].string;
    const unsigned ltype = nl == "lf" ? LTYPE_LF : nl == "cr" ? LTYPE_CR : nl == "crlf" ? LTYPE_CRLF : LTYPE_KEEP;
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | ltype;
    ctx->hankana_to = c["widen"].boolean;
    ctx->utfmac_to = c["compose"].boolean;
    const std::string errors = c["errors"].string;
    tkv_set_errors(ctx, errors == "strict" ? TKV_ERRORS_STRICT : errors == "ignore" ? TKV_ERRORS_IGNORE : TKV_ERRORS_REPLACE);
}

// With a count of zero the first and last index and code fields are not compared.
void expect_record(const TkvInfo *ctx, const json::Value &rec, const std::string &where) {
    EXPECT_EQ(ctx->nochar_count, rec["count"].number) << where;
    if (rec["count"].number == 0) return;
    EXPECT_EQ(ctx->first_nochar_index, rec["first_index"].number) << where;
    EXPECT_EQ(static_cast<int64_t>(ctx->first_nochar), rec["first_code"].number) << where;
    EXPECT_EQ(ctx->last_nochar_index, rec["last_index"].number) << where;
    EXPECT_EQ(static_cast<int64_t>(ctx->last_nochar), rec["last_code"].number) << where;
}

// The writer callback appends each output chunk to the Bytes behind user and always reports
// success with 0.
int append(const char *data, size_t length, void *user) {
    static_cast<Bytes *>(user)->insert(static_cast<Bytes *>(user)->end(), data, data + length);
    return 0;
}

// Writer and observer share one user value in tkv_convert_buffer.
struct Sink {
    Bytes out;
    int type = -1;
};
int sink_write(const char *data, size_t length, void *user) { return append(data, length, &static_cast<Sink *>(user)->out); }
int sink_observe(int type, void *user) { static_cast<Sink *>(user)->type = type; return 0; }

// A non-null "from" forces the input type; without it, an optional "hint" is passed instead, and
// otherwise TYPE_EMPTY lets the library detect the type.
TEST(Conformance, ConversionsThroughTheBufferEntryPoint) {
    for (const json::Value &c : table()["conversions"].array) {
        const std::string where = c["name"].string;
        const Bytes input = from_hex(c["input"].string);
        const bool force = !c["from"].is_null();
        const int in_type = force ? type_of(c["from"]) : c.has("hint") ? type_of(c["hint"]) : TYPE_EMPTY;
        TkvInfo *ctx = create_tkv();
        apply_options(ctx, c);
        Sink sink;
        const int result = tkv_convert_buffer(ctx, input.data(), input.size(), in_type, type_of(c["to"]), force,
                                              sink_observe, sink_write, &sink);
        EXPECT_EQ(result, expected_result(c["result"])) << where;
        EXPECT_EQ(sink.out, from_hex(c["output"].string)) << where;
        EXPECT_EQ(name_of(sink.type), c["type"].string) << where;
        expect_record(ctx, c["record"], where);
        release_tkv(ctx);
    }
}

// The fixed seed makes the same piece sizes repeat from run to run. Round 0 feeds one input byte
// and allows one output byte per call; rounds 1 to 3 feed 0 to 6 bytes with 1 to 16 bytes of room,
// to test that results do not depend on how the input is split.
TEST(Conformance, ConversionsThroughTheCoderInRandomPieces) {
    std::mt19937 random(20261215);
    for (const json::Value &c : table()["conversions"].array) {
        const Bytes input = from_hex(c["input"].string);
        const bool force = !c["from"].is_null();
        const int in_type = force ? type_of(c["from"]) : c.has("hint") ? type_of(c["hint"]) : TYPE_EMPTY;
        for (int round = 0; round < 4; ++round) {
            const std::string where = c["name"].string + " round " + std::to_string(round);
            TkvInfo *ctx = create_tkv();
            apply_options(ctx, c);
            TkvCoder *coder = tkv_coder_open(ctx, in_type, type_of(c["to"]), force);
            ASSERT_NE(coder, nullptr) << where;
            Bytes out;
            int status = TKV_INPUT_EMPTY;
            size_t at = 0;
            bool last = false;
            // The loop stops on an error status, or once the final piece has been passed and the
            // coder reports TKV_INPUT_EMPTY; the starting status, together with last being false,
            // lets the first call happen.
            while (status >= 0 && !(last && status == TKV_INPUT_EMPTY)) {
                // A piece is capped by the remaining input and may be zero bytes, so calls with no
                // new input are exercised too.
                size_t piece = std::min<size_t>(input.size() - at, round == 0 ? 1 : random() % 7);
                last = at + piece == input.size();
                unsigned char room[16];
                size_t dst_len = round == 0 ? 1 : 1 + random() % sizeof(room);
                size_t src_len = piece;
                // On return src_len holds the bytes consumed and dst_len the bytes written, so
                // unconsumed input is offered again in the next call.
                status = tkv_coder_convert(coder, input.data() + at, &src_len, room, &dst_len, last);
                at += src_len;
                out.insert(out.end(), room, room + dst_len);
            }
            int used = -1;
            const int result = tkv_coder_close(coder, &used);
            // An error from tkv_coder_convert takes precedence over the result from close.
            EXPECT_EQ(status < 0 ? status : result, expected_result(c["result"])) << where;
            EXPECT_EQ(out, from_hex(c["output"].string)) << where;
            EXPECT_EQ(name_of(used), c["type"].string) << where;
            expect_record(ctx, c["record"], where);
            release_tkv(ctx);
        }
    }
}

// A result from 1 to 63 names a single type; a result of 64 or more is a set of flag bits, which
// is matched against the flag of each type from 1 to TYPE_UTF32LE_BOM, in that order.
TEST(Conformance, Judgements) {
    for (const json::Value &c : table()["detections"].array) {
        const std::string where = c["name"].string;
        const Bytes input = from_hex(c["input"].string);
        TkvInfo *ctx = create_tkv();
        int type = -1, ltype = -1;
        const int hint = c.has("hint") ? type_of(c["hint"]) : TYPE_EMPTY;
        const int result = tkv_judges_buffer(ctx, &type, &ltype, input.data(), input.size(), hint);
        std::vector<std::string> candidates;
        if (result > 0 && result < 64) candidates.push_back(name_of(result));
        for (int t = 1; result >= 64 && t <= TYPE_UTF32LE_BOM; ++t) {
            const TkvTypeInfo *info = tkv_type_info(t);
            if (info && (static_cast<uint32_t>(result) & info->flag)) candidates.push_back(info->formal_name);
        }
        std::vector<std::string> want;
        for (const json::Value &v : c["candidates"].array) want.push_back(v.string);
        EXPECT_EQ(candidates, want) << where;
        // Any result of 64 or more counts as "undecided", which the table writes as a null type.
        EXPECT_EQ(result < 64 ? name_of(result) : std::string("undecided"),
                  c["type"].is_null() ? std::string("undecided") : c["type"].string) << where;
        // ltype is a bit set, and its names are listed in the fixed order LF, CR, CRLF, so the
        // table must list them in that order.
        std::vector<std::string> newlines;
        if (ltype & LTYPE_LF) newlines.push_back("LF");
        if (ltype & LTYPE_CR) newlines.push_back("CR");
        if (ltype & LTYPE_CRLF) newlines.push_back("CRLF");
        std::vector<std::string> want_nl;
        for (const json::Value &v : c["newlines"].array) want_nl.push_back(v.string);
        EXPECT_EQ(newlines, want_nl) << where;
        release_tkv(ctx);
    }
}

} // namespace
