// Conversion of arbitrary bytes between any two code types with any options.
// Checks the pieces handed to the writer, the statuses, the record of
// unconvertible characters, and that a dry run (no writer) gives the same
// result and record as a run with a writer, and that UTF-16 output is
// well-formed, and that the conversion cut into pieces on two threads gives
// the same, and that Shift_JIS and EUC-JP input read one item per step
// gives the same as through the run loops and their wide path.
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/legacy.h"
#include "convert/pieces.h"
#include "fuzz_common.h"

namespace {

// The observer and the writer share one user-data pointer.
struct Sink {
    std::vector<unsigned char> bytes;
    int calls = 0;
    int judged = -1000;
};

int sink_writer(const char *data, size_t length, void *user) {
    FUZZ_CHECK(length >= 1 && length <= 8192);
    auto *sink = static_cast<Sink *>(user);
    sink->bytes.insert(sink->bytes.end(), data, data + length);
    sink->calls++;
    return 0;
}

int note_judged(int type, void *user) {
    static_cast<Sink *>(user)->judged = type;
    return 0;
}

struct Record {
    int status, count;
    int64_t first_index, last_index;
    uint64_t first, last;
    bool operator==(const Record &o) const {
        return status == o.status && count == o.count && first_index == o.first_index &&
               last_index == o.last_index && first == o.first && last == o.last;
    }
};

Record record_of(const TkvInfo *ctx, int status) {
    return {status, ctx->nochar_count, ctx->first_nochar_index, ctx->last_nochar_index,
            ctx->first_nochar, ctx->last_nochar};
}

bool in_family(int t) { return (t >= 1 && t <= 13) || (t >= 20 && t <= 29); }
bool is_utf16(int t) { return t >= 22 && t <= 25; }
bool is_sjis_family(int t) { return t >= TYPE_SJIS && t <= TYPE_SJIS_2004; }
bool is_euc_family(int t) { return t >= TYPE_EUC && t <= TYPE_EUC_2004; }

// Whole units, and every surrogate in a pair.
bool utf16_well_formed(const std::vector<unsigned char> &b, bool be) {
    if (b.size() % 2) return false;
    auto unit = [&](size_t i) { return be ? unsigned(b[i]) << 8 | b[i + 1] : unsigned(b[i + 1]) << 8 | b[i]; };
    for (size_t i = 0; i < b.size(); i += 2) {
        const unsigned u = unit(i);
        if (u >= 0xDC00 && u < 0xE000) return false;
        if (u >= 0xD800 && u < 0xDC00) {
            if (i + 2 >= b.size()) return false;
            const unsigned n = unit(i + 2);
            if (n < 0xDC00 || n >= 0xE000) return false;
            i += 2;
        }
    }
    return true;
}

TkvInfo *context() {
    static TkvInfo *ctx = create_tkv();
    return ctx;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    const int in_type = data[0] % 30;
    const int out_type = data[1] % 30;
    const unsigned opts = data[2] | (data[3] << 8);
    data += 4;
    size -= 4;

    TkvInfo *ctx = context();
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | (opts & 7);
    ctx->suppress = (opts >> 3) & 1;
    ctx->hankana_to = (opts >> 4) & 1;
    ctx->utfmac_to = (opts >> 5) & 1;
    const int force = (opts >> 6) & 1;

    Sink sink;
    const int r = tkv_convert_buffer(ctx, data, size, in_type, out_type, force, note_judged,
                                     sink_writer, &sink);
    check_call_left_context_clean(ctx);
    FUZZ_CHECK(ctx->status == r);
    const Record with_writer = record_of(ctx, r);

    // Types that name no encoding fail before anything is read or observed.
    if (!in_family(out_type) || (force && !in_family(in_type))) {
        FUZZ_CHECK(r == ECTYPE && sink.calls == 0 && sink.judged == -1000);
        return 0;
    }

    const int judged = sink.judged;
    // A forced judgement returns the given type, whatever it is.
    FUZZ_CHECK(is_judging_result(judged) || (force && judged == in_type));
    const int src = judged == TYPE_ASCII ? TYPE_SJIS : judged;
    const int dst = out_type == TYPE_ASCII ? TYPE_SJIS : out_type;
    const bool converter_ran = judged >= 0 && judged < 64 && in_family(src) && in_family(dst);
    if (!converter_ran) {
        FUZZ_CHECK(sink.calls == 0);
        FUZZ_CHECK(r == (judged < 64 && judged >= 0 ? 0 : judged));
    } else {
        FUZZ_CHECK(r == SUCCESS || r == EUEXPEOD);
        FUZZ_CHECK((ctx->nochar_count == 0) ==
                   (ctx->first_nochar_index == -1 && ctx->last_nochar_index == -1));
        FUZZ_CHECK(ctx->nochar_count >= 0);
        if (ctx->nochar_count > 0) {
            FUZZ_CHECK(ctx->first_nochar_index >= 0);
            FUZZ_CHECK(ctx->first_nochar_index <= ctx->last_nochar_index);
            FUZZ_CHECK(static_cast<size_t>(ctx->last_nochar_index) < size);
        }
        // A conversion into UTF-16 never writes ill-formed UTF-16 (a copy
        // from UTF-16 passes the input's units as they are).
        if (is_utf16(dst) && !is_utf16(src)) FUZZ_CHECK(utf16_well_formed(sink.bytes, dst <= 23));
    }

    // The same conversion cut into pieces (after line feeds, at offsets the
    // input chooses) on two threads gives the same bytes, status and record.
    if (converter_ran) {
        Sink cut;
        tkv::set_piece_sizes(1, 32 + ((opts >> 7) & 0x1FF));
        const int r3 = tkv_convert_buffer(ctx, data, size, in_type, out_type, force, note_judged,
                                          sink_writer, &cut);
        tkv::set_piece_sizes(0, 0);
        check_call_left_context_clean(ctx);
        FUZZ_CHECK(record_of(ctx, r3) == with_writer);
        FUZZ_CHECK(cut.bytes == sink.bytes);
    }

    // Shift_JIS and EUC-JP input read one item per step (no run loops, no
    // wide path) gives the same bytes, status and record.
    if (converter_ran && (is_sjis_family(src) || is_euc_family(src))) {
        Sink one;
        tkv::allow_legacy_runs(false);
        const int r4 = tkv_convert_buffer(ctx, data, size, in_type, out_type, force, note_judged,
                                          sink_writer, &one);
        tkv::allow_legacy_runs(true);
        check_call_left_context_clean(ctx);
        FUZZ_CHECK(record_of(ctx, r4) == with_writer);
        FUZZ_CHECK(one.bytes == sink.bytes);
    }

    // The same conversion without a writer is a dry run with the same record.
    const int r2 = tkv_convert_buffer(ctx, data, size, in_type, out_type, force, nullptr,
                                      nullptr, nullptr);
    check_call_left_context_clean(ctx);
    if (converter_ran) FUZZ_CHECK(record_of(ctx, r2) == with_writer);
    else FUZZ_CHECK(r2 == r);
    return 0;
}
