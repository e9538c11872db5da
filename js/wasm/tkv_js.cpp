// The WebAssembly face of libtkv for JavaScript: a handful of flat functions
// over one session record, so that the JavaScript side only moves bytes and
// reads integers.  Output is collected in the session's growing buffer;
// JavaScript copies it out after each call and empties it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tkv.h"

#define TKVJS_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

struct Session {
    TkvInfo *ctx;
    unsigned char *out;
    size_t out_size;
    size_t out_capacity;
    // What JavaScript reads after a call: see tkvjs_results.
    double results[9];
};

int collect(const char *data, size_t length, void *user_data) {
    auto *s = static_cast<Session *>(user_data);
    if (s->out_size + length > s->out_capacity) {
        size_t capacity = s->out_capacity ? s->out_capacity : 65536;
        while (capacity < s->out_size + length) capacity *= 2;
        auto *grown = static_cast<unsigned char *>(std::realloc(s->out, capacity));
        if (!grown) {
            return EALLOC;
        }
        s->out = grown;
        s->out_capacity = capacity;
    }
    std::memcpy(s->out + s->out_size, data, length);
    s->out_size += length;
    return 0;
}

int observe(int type, void *user_data) {
    static_cast<Session *>(user_data)->results[8] = type;
    return 0;
}

void store_record(Session *s) {
    const TkvInfo *ctx = s->ctx;
    s->results[2] = ctx->nochar_count;
    s->results[3] = static_cast<double>(ctx->first_nochar_index);
    s->results[4] = static_cast<double>(ctx->last_nochar_index);
    s->results[5] = static_cast<double>(ctx->first_nochar);
    s->results[6] = static_cast<double>(ctx->last_nochar);
    s->results[7] = ctx->utfmac_exists;
}

} // namespace

TKVJS_EXPORT void *tkvjs_alloc(size_t size) { return std::malloc(size ? size : 1); }
TKVJS_EXPORT void tkvjs_free(void *p) { std::free(p); }

TKVJS_EXPORT Session *tkvjs_open() {
    auto *s = static_cast<Session *>(std::calloc(1, sizeof(Session)));
    if (!s) return nullptr;
    s->ctx = create_tkv();
    if (!s->ctx) {
        std::free(s);
        return nullptr;
    }
    // There are no files here to spill input to: input that must be kept
    // while it is judged stays in memory, whatever its size.
    tkv_set_spill_budget(s->ctx, SIZE_MAX);
    return s;
}

TKVJS_EXPORT void tkvjs_close(Session *s) {
    if (!s) return;
    release_tkv(s->ctx);
    std::free(s->out);
    std::free(s);
}

// Nine doubles: [0] the call's result, [1] the line endings found,
// [2] count of unconvertible characters, [3] [4] byte offsets of the first
// and last, [5] [6] their codes, [7] whether decomposed kana were seen,
// [8] the type the input was read as (judged or given).
TKVJS_EXPORT double *tkvjs_results(Session *s) { return s->results; }
TKVJS_EXPORT unsigned char *tkvjs_output(Session *s) { return s->out; }
TKVJS_EXPORT size_t tkvjs_output_size(Session *s) { return s->out_size; }
// Makes room for `size` bytes of output before a call, so that a large
// conversion does not grow the buffer step by step.
TKVJS_EXPORT void tkvjs_output_reserve(Session *s, size_t size) {
    if (size <= s->out_capacity) return;
    auto *grown = static_cast<unsigned char *>(std::realloc(s->out, size));
    if (!grown) return; // the writer grows it as far as it can
    s->out = grown;
    s->out_capacity = size;
}

// Empties the output buffer; a large one is given back so that one big
// conversion does not keep its size for the session's life.
TKVJS_EXPORT void tkvjs_output_clear(Session *s) {
    s->out_size = 0;
    if (s->out_capacity > (size_t{4} << 20)) {
        std::free(s->out);
        s->out = nullptr;
        s->out_capacity = 0;
    }
}

// Options of the following conversions: line endings (LTYPE_*), widening of
// half-width katakana, composing of decomposed kana, leaving out substitutes.
TKVJS_EXPORT void tkvjs_set_options(Session *s, int ltype, int widen_katakana, int compose, int suppress) {
    TkvInfo *ctx = s->ctx;
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | (static_cast<uint32_t>(ltype) & LTYPE_MASK);
    ctx->hankana_to = widen_katakana ? 1 : 0;
    ctx->utfmac_to = compose ? 1 : 0;
    ctx->suppress = suppress ? 1 : 0;
}

TKVJS_EXPORT int tkvjs_judge(Session *s, const void *data, size_t length, int hint) {
    int type = 0;
    int ltype = 0;
    const int r = tkv_judges_buffer(s->ctx, &type, &ltype, data, length, hint);
    s->results[0] = r;
    s->results[1] = ltype;
    return r;
}

TKVJS_EXPORT int tkvjs_convert(Session *s, const void *data, size_t length, int in_type, int out_type,
                               int force) {
    s->out_size = 0;
    s->results[8] = 0;
    const int r = tkv_convert_buffer(s->ctx, data, length, in_type, out_type, force, observe, collect, s);
    s->results[0] = r;
    store_record(s);
    return r;
}

// Streaming: the library reads the input through this function, which
// JavaScript provides.  When no input is at hand, JavaScript suspends the
// whole call (Asyncify) until the next piece arrives, and resumes it inside
// this same import.  Returns the number of bytes read, 0 at the end, < 0
// when reading failed.
extern "C" __attribute__((import_module("env"), import_name("tkvjs_read"))) ptrdiff_t
tkvjs_read(unsigned char *dst, size_t length, Session *s);

namespace {
ptrdiff_t read_from_js(unsigned char *dst, size_t length, void *reader_data) {
    auto *s = static_cast<Session *>(reader_data);
    store_record(s); // so that JavaScript sees the record grow while it waits
    return tkvjs_read(dst, length, s);
}
} // namespace

// A whole conversion of the input that tkvjs_read delivers.
TKVJS_EXPORT int tkvjs_convert_reader(Session *s, int in_type, int out_type, int force) {
    s->out_size = 0;
    s->results[8] = 0;
    const int r = tkv_convert_reader(s->ctx, read_from_js, s, in_type, out_type, force, observe, collect, s);
    s->results[0] = r;
    store_record(s);
    return r;
}

TKVJS_EXPORT int tkvjs_type_name(int type, char *dst) { return tkv_typeto_name(dst, type); }
TKVJS_EXPORT int tkvjs_name_type(const char *name) { return tkv_nameto_type(name); }
