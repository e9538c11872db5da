// The WebAssembly face of libtkv for JavaScript: flat functions over a
// session (a context, its coder and an output buffer), so that the
// JavaScript side only moves bytes and reads integers.  One instance of the
// module serves every call and every stream: a stream is a session with an
// open coder, which holds its own partial characters between pushes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include "tkv.h"

#define TKVJS_EXPORT extern "C" __attribute__((used, visibility("default")))

namespace {

struct Session {
    TkvInfo *ctx;
    TkvCoder *coder;
    unsigned char *out;
    size_t out_size;
    size_t out_capacity;
    // What JavaScript reads after a call: see tkvjs_results.
    double results[10];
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

// `spill`: whether input held to be judged may go to a temporary file past
// the library's spill budget (only where JavaScript gives the module files,
// see src/wasm.js); otherwise it stays in memory, whatever its size.
TKVJS_EXPORT Session *tkvjs_open(int spill) {
    auto *s = static_cast<Session *>(std::calloc(1, sizeof(Session)));
    if (!s) return nullptr;
    s->ctx = create_tkv();
    if (!s->ctx) {
        std::free(s);
        return nullptr;
    }
    if (!spill) tkv_set_spill_budget(s->ctx, SIZE_MAX);
    return s;
}

TKVJS_EXPORT void tkvjs_close(Session *s) {
    if (!s) return;
    if (s->coder) tkv_coder_close(s->coder, nullptr);
    release_tkv(s->ctx);
    std::free(s->out);
    std::free(s);
}

// Ten doubles: [0] the call's result, [1] the line endings found,
// [2] count of unconvertible characters, [3] [4] byte offsets of the first
// and last, [5] [6] their codes, [7] whether decomposed kana were seen,
// [8] the type the input was read as (judged or given); after
// tkvjs_coder_convert [0] [1] are the bytes consumed and written.
TKVJS_EXPORT double *tkvjs_results(Session *s) { return s->results; }
TKVJS_EXPORT unsigned char *tkvjs_output(Session *s) { return s->out; }
TKVJS_EXPORT size_t tkvjs_output_size(Session *s) { return s->out_size; }

// Makes room for `size` bytes of output (a coder's dst, or the whole output
// of a one-shot conversion) and returns where it is; NULL when that fails.
TKVJS_EXPORT unsigned char *tkvjs_output_reserve(Session *s, size_t size) {
    if (size > s->out_capacity) {
        auto *grown = static_cast<unsigned char *>(std::realloc(s->out, size));
        if (!grown) return nullptr;
        s->out = grown;
        s->out_capacity = size;
    }
    return s->out;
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

// Options of the following conversions (and of a coder opened after):
// line endings (LTYPE_*), widening of half-width katakana, composing of
// decomposed kana, and the error policy (TKV_ERRORS_*).
TKVJS_EXPORT void tkvjs_set_options(Session *s, int ltype, int widen_katakana, int compose, int errors) {
    TkvInfo *ctx = s->ctx;
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | (static_cast<uint32_t>(ltype) & LTYPE_MASK);
    ctx->hankana_to = widen_katakana ? 1 : 0;
    ctx->utfmac_to = compose ? 1 : 0;
    tkv_set_errors(ctx, errors);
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

// ---------------------------------------------------------------------------
// The coder of a stream.
// ---------------------------------------------------------------------------

// 0, or the status of the failed open (ECTYPE, EALLOC).
TKVJS_EXPORT int tkvjs_coder_open(Session *s, int in_type, int out_type, int force) {
    if (s->coder) return EALLOC; // one coder per session; JavaScript never asks twice
    s->coder = tkv_coder_open(s->ctx, in_type, out_type, force);
    return s->coder ? 0 : s->ctx->status;
}

// The hold limit of a judged coder: JavaScript's numbers are doubles.
TKVJS_EXPORT void tkvjs_coder_set_hold_limit(Session *s, double bytes) {
    tkv_coder_set_hold_limit(s->coder, static_cast<uint64_t>(bytes));
}

// One call of the coder with `src` and the session's output buffer as dst
// (`room` bytes, reserved before); results[0] and [1] get the bytes
// consumed and written, [2].. the record so far.
TKVJS_EXPORT int tkvjs_coder_convert(Session *s, const void *src, size_t src_len, size_t room, int last) {
    size_t consumed = src_len;
    size_t written = room <= s->out_capacity ? room : s->out_capacity;
    const int r = tkv_coder_convert(s->coder, src, &consumed, s->out, &written, last);
    s->out_size = written;
    s->results[0] = static_cast<double>(consumed);
    s->results[1] = static_cast<double>(written);
    store_record(s);
    return r;
}

TKVJS_EXPORT double tkvjs_coder_max_output(Session *s, size_t src_len) {
    return static_cast<double>(tkv_coder_max_output(s->coder, src_len));
}

TKVJS_EXPORT int tkvjs_coder_type(Session *s) { return tkv_coder_type(s->coder); }
TKVJS_EXPORT int tkvjs_coder_judged_early(Session *s) { return tkv_coder_judged_early(s->coder); }

// Closes the coder: its result (as tkv_convert_buffer's), the record,
// results[8] the input type used and results[1] the line endings (of a
// judge-only coder).
TKVJS_EXPORT int tkvjs_coder_close(Session *s) {
    if (!s->coder) return 0;
    const int ltype = tkv_coder_ltype(s->coder);
    int type = 0;
    const int r = tkv_coder_close(s->coder, &type);
    s->coder = nullptr;
    s->results[0] = r;
    s->results[1] = ltype;
    s->results[8] = type;
    store_record(s);
    return r;
}

// ---------------------------------------------------------------------------
// The registry, flat.
// ---------------------------------------------------------------------------

// Nine 32-bit words of a code type's facts (flag, family, unit bytes, big
// endian, byte-order mark, then addresses of the short, formal and judged
// names and the second short name); 0 for a number that is no type.
TKVJS_EXPORT int tkvjs_type_info(int type, uint32_t *out) {
    const TkvTypeInfo *t = tkv_type_info(type);
    if (!t) return 0;
    out[0] = t->flag;
    out[1] = static_cast<uint32_t>(t->family);
    out[2] = static_cast<uint32_t>(t->unit_bytes);
    out[3] = static_cast<uint32_t>(t->big_endian);
    out[4] = static_cast<uint32_t>(t->bom);
    out[5] = reinterpret_cast<uintptr_t>(t->short_name);
    out[6] = reinterpret_cast<uintptr_t>(t->formal_name);
    out[7] = reinterpret_cast<uintptr_t>(t->judged_name);
    out[8] = reinterpret_cast<uintptr_t>(t->short_alias);
    return 1;
}

// The library's own name of a type (tkv_typeto_name: "Empty" for 0).
TKVJS_EXPORT int tkvjs_type_name(int type, char *dst) { return tkv_typeto_name(dst, type); }
TKVJS_EXPORT int tkvjs_lookup_type(const char *name) { return tkv_lookup_type(name); }
TKVJS_EXPORT const char *tkvjs_status_name(int status) { return tkv_status_name(status); }

// ---------------------------------------------------------------------------
// Files for the spill of judged streams.  The standalone runtime opens no
// file; this open takes its place (a strong definition over the runtime's
// weak one) and asks JavaScript, which gives files only in Node.js.  The
// reads, writes, seeks and closes go through the WASI calls that
// JavaScript answers for the descriptors it handed out.
// ---------------------------------------------------------------------------

extern "C" __attribute__((import_module("env"), import_name("tkvjs_file_open"))) int
tkvjs_file_open(const char *path, int create_exclusive);

extern "C" long __syscall_open(long path, long flags, ...) {
    if ((flags & O_ACCMODE) != O_RDWR || !(flags & O_CREAT)) return -EPERM; // the spill's mkstemp only
    return tkvjs_file_open(reinterpret_cast<const char *>(path), (flags & O_EXCL) ? 1 : 0);
}
