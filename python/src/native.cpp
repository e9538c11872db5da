// The native part of the Python package: thin calls into libtkv.
//
// Each thread has its own context, so calls from several threads never
// share one; the interpreter lock is released while the library works.
// Input comes from any object with the buffer protocol and is read in
// place; output is written straight into the returned bytes or str, which
// grow as needed (bytes up to the library's bound) and are cut to length at
// the end.
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <nanobind/nanobind.h>
#include <nanobind/stl/tuple.h>

#include "tkv.h"

namespace nb = nanobind;

namespace {

// ---------------------------------------------------------------------------
// Input: a read-only view of a buffer, contiguous.
// ---------------------------------------------------------------------------
class InputView {
public:
    explicit InputView(nb::handle obj) {
        if (PyUnicode_Check(obj.ptr()))
            throw nb::type_error("a bytes-like object is required, not 'str'");
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_SIMPLE) == 0) {
            held_ = true;
            data_ = view_.buf;
            size_ = static_cast<size_t>(view_.len);
            return;
        }
        // Only a non-contiguous buffer gets here with a buffer at all: read
        // it into one piece (the one case where a copy cannot be avoided).
        PyErr_Clear();
        if (PyObject_GetBuffer(obj.ptr(), &view_, PyBUF_FULL_RO) != 0) {
            PyErr_Clear();
            throw nb::type_error("a bytes-like object is required");
        }
        held_ = true;
        copy_.reset(static_cast<char *>(std::malloc(view_.len > 0 ? static_cast<size_t>(view_.len) : 1)));
        if (!copy_ || PyBuffer_ToContiguous(copy_.get(), &view_, view_.len, 'C') != 0) {
            PyErr_Clear();
            throw std::bad_alloc();
        }
        data_ = copy_.get();
        size_ = static_cast<size_t>(view_.len);
    }
    // Memory that the caller keeps as it is for the view's life.
    InputView(const void *data, size_t size) : data_(data), size_(size) {}
    ~InputView() {
        if (held_) PyBuffer_Release(&view_);
    }
    InputView(const InputView &) = delete;
    InputView &operator=(const InputView &) = delete;

    const void *data() const { return data_; }
    size_t size() const { return size_; }

private:
    struct FreeDeleter {
        void operator()(char *p) const { std::free(p); }
    };
    Py_buffer view_{};
    bool held_ = false;
    const void *data_ = nullptr;
    size_t size_ = 0;
    std::unique_ptr<char, FreeDeleter> copy_;
};

// ---------------------------------------------------------------------------
// Output.  The writer callbacks run without the interpreter lock; they take
// it back only to grow a Python object, which nothing else sees yet.
// ---------------------------------------------------------------------------

// Appends to a malloc'd area (for output that is turned into something else
// afterwards).
class Sink {
public:
    // `bound`: the most the output can be; `least`, a start when that much
    // cannot be had.
    Sink(size_t bound, size_t least) : capacity_(0) {
        if (!reserve(bound < 4096 ? 4096 : bound)) reserve(least);
    }
    ~Sink() { std::free(data_); }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    static int write(const char *data, size_t length, void *user_data) {
        auto *self = static_cast<Sink *>(user_data);
        if (self->size_ + length > self->capacity_) {
            size_t want = self->capacity_ * 2;
            if (want < self->size_ + length) want = self->size_ + length;
            if (!self->reserve(want)) return EALLOC;
        }
        std::memcpy(self->data_ + self->size_, data, length);
        self->size_ += length;
        return 0;
    }

    const char *data() const { return data_ ? data_ : ""; }
    size_t size() const { return size_; }

private:
    bool reserve(size_t n) {
        if (n <= capacity_) return true;
        auto *p = static_cast<char *>(std::realloc(data_, n));
        if (!p) return false;
        data_ = p;
        capacity_ = n;
        return true;
    }
    char *data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_;
};

// Fresh memory of a large output is faulted in ahead of the writes, many
// pages a call, instead of one fault for each page as the writes reach it
// (converting 64 MiB of Shift_JIS to UTF-8, the 25,000 faults of the 100 MB
// result took over a third of the call's CPU time, most of it handling the
// faults rather than clearing the pages).  Where that cannot be had, the
// writes fault.
class Prefault {
public:
    // The output at `base`, `capacity` bytes, is to be written up to `upto`.
    // (A grown output may have moved; what was done stays done, since the
    // pages move or are copied with it.)
    void ahead(char *base, size_t capacity, size_t upto) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        if (off_ || upto <= done_ || capacity < kAhead) return;
        static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t at = reinterpret_cast<uintptr_t>(base);
        const uintptr_t lo = (at + done_ + page - 1) & ~(page - 1);
        const uintptr_t hi = (at + std::min(capacity, upto + kAhead)) & ~(page - 1);
        if (hi > lo) {
            // Memory the allocator had back from an earlier result is there
            // already: walking its pages again would only cost.
            unsigned char resident = 0;
            if (mincore(reinterpret_cast<void *>(lo), 1, &resident) == 0 && (resident & 1)) {
                off_ = true;
                return;
            }
            // Not there before Linux 5.14: then never again.
            if (madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_POPULATE_WRITE) != 0) off_ = true;
        }
        done_ = std::max(done_, static_cast<size_t>(hi - at));
#else
        (void)base;
        (void)capacity;
        (void)upto;
#endif
    }

private:
    static constexpr size_t kAhead = size_t{1} << 20;
    size_t done_ = 0;
    bool off_ = false;
};

// Appends straight into the bytes object that is returned, so that the
// output is written once: a large object is malloc'd memory, which grows and
// shrinks in place (mremap) rather than being copied.  Made and finished
// under the interpreter lock.
class BytesOut {
public:
    // `start` bytes at first (`least` when that many cannot be had), then
    // growing as needed, up to `bound`, the most the output can be.
    BytesOut(size_t start, size_t least, size_t bound) : bound_(bound) {
        for (const size_t n : {start, least}) {
            capacity_ = n < 64 ? 64 : n;
            obj_ = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(capacity_));
            if (obj_) break;
            PyErr_Clear();
        }
        if (!obj_) throw std::bad_alloc();
    }
    ~BytesOut() { Py_XDECREF(obj_); }
    BytesOut(const BytesOut &) = delete;
    BytesOut &operator=(const BytesOut &) = delete;

    static int write(const char *data, size_t length, void *user_data) {
        auto *self = static_cast<BytesOut *>(user_data);
        if (!self->obj_) return EALLOC;
        if (length > self->capacity_ - self->size_) {
            size_t want = self->capacity_ * 2;
            if (want - self->size_ < length) want = self->size_ + length;
            if (want > self->bound_ && self->size_ + length <= self->bound_) want = self->bound_;
            nb::gil_scoped_acquire locked;
            if (_PyBytes_Resize(&self->obj_, static_cast<Py_ssize_t>(want)) != 0) {
                PyErr_Clear(); // the object is gone; EALLOC says why
                return EALLOC;
            }
            self->capacity_ = want;
        }
        char *const base = PyBytes_AS_STRING(self->obj_);
        self->prefault_.ahead(base, self->capacity_, self->size_ + length);
        std::memcpy(base + self->size_, data, length);
        self->size_ += length;
        return 0;
    }

    // The bytes written (empty when growing failed).
    nb::bytes finish() {
        if (!obj_) return nb::bytes("", 0);
        if (_PyBytes_Resize(&obj_, static_cast<Py_ssize_t>(size_)) != 0) throw nb::python_error();
        return nb::steal<nb::bytes>(std::exchange(obj_, nullptr));
    }

private:
    PyObject *obj_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    Prefault prefault_;
    size_t bound_;
};

// What a run of UTF-16 units holds: the bits of all units together (below
// 0x100: Latin-1 only) and whether one is a surrogate.  Four units at a
// time in a 64-bit word, since this runs over all of the text.
struct UnitScan {
    uint16_t bits = 0;
    bool surrogate = false;
    void add(const uint16_t *p, size_t n) {
        constexpr uint64_t kTop5 = 0xF800F800F800F800u, kSurrogate = 0xD800D800D800D800u;
        constexpr uint64_t kOnes = 0x0001000100010001u, kHigh = 0x8000800080008000u;
        uint64_t b = 0, zero = 0;
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            uint64_t w;
            std::memcpy(&w, p + i, sizeof w);
            b |= w;
            // A lane of y is zero where the unit is a surrogate; the mask
            // is nonzero exactly when a lane is.
            const uint64_t y = (w & kTop5) ^ kSurrogate;
            zero |= (y - kOnes) & ~y & kHigh;
        }
        uint16_t tail = 0;
        for (; i < n; ++i) {
            b |= p[i];
            tail |= static_cast<uint16_t>((p[i] & 0xF800) == 0xD800);
        }
        bits |= static_cast<uint16_t>(b | b >> 16 | b >> 32 | b >> 48);
        surrogate = surrogate || zero != 0 || tail != 0;
    }
};

// A str of the UTF-16LE units at `data`.  Text of the Basic Multilingual
// Plane beyond Latin-1, which Japanese text is, is Python's two-byte form:
// the units are copied as they are.  Anything else goes through Python's
// decoder (surrogate pairs, and lone surrogates, which stay in the text).
PyObject *text_of_units(const char *data, size_t bytes, const UnitScan &scan) {
    const size_t units = bytes / 2;
    if (!scan.surrogate && bytes % 2 == 0) {
        if (scan.bits < 0x100)
            return PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, data, static_cast<Py_ssize_t>(units));
        PyObject *s = PyUnicode_New(static_cast<Py_ssize_t>(units), 0xFFFF);
        if (s) std::memcpy(PyUnicode_DATA(s), data, bytes);
        return s;
    }
    int byteorder = -1;
    return PyUnicode_DecodeUTF16(data, static_cast<Py_ssize_t>(bytes), "surrogatepass", &byteorder);
}

// Appends UTF-16LE units straight into a str of the two-byte form, which
// becomes the result when the text needs that form (see text_of_units).
// Made and finished under the interpreter lock.
class TextOut {
public:
    explicit TextOut(size_t expected_units) {
        capacity_ = expected_units < 64 ? 64 : expected_units;
        obj_ = PyUnicode_New(static_cast<Py_ssize_t>(capacity_), 0xFFFF);
        if (!obj_) throw nb::python_error();
    }
    ~TextOut() { Py_XDECREF(obj_); }
    TextOut(const TextOut &) = delete;
    TextOut &operator=(const TextOut &) = delete;

    static int write(const char *data, size_t length, void *user_data) {
        auto *self = static_cast<TextOut *>(user_data);
        if (self->failed_) return EALLOC;
        const size_t capacity = self->capacity_ * 2;
        if (length > capacity - self->size_) {
            size_t want = self->capacity_ * 2;
            if (want * 2 - self->size_ < length) want = (self->size_ + length + 1) / 2;
            nb::gil_scoped_acquire locked;
            if (PyUnicode_Resize(&self->obj_, static_cast<Py_ssize_t>(want)) != 0) {
                PyErr_Clear(); // the str stays as it was; EALLOC says why
                self->failed_ = true;
                return EALLOC;
            }
            self->capacity_ = want;
        }
        char *base = static_cast<char *>(PyUnicode_DATA(self->obj_));
        self->prefault_.ahead(base, self->capacity_ * 2, self->size_ + length);
        std::memcpy(base + self->size_, data, length);
        self->size_ += length;
        // The units completed by this piece (a piece may end inside one).
        const size_t whole = self->size_ / 2;
        self->scan_.add(reinterpret_cast<const uint16_t *>(base) + self->scanned_, whole - self->scanned_);
        self->scanned_ = whole;
        return 0;
    }

    size_t units() const { return size_ / 2; }

    nb::str finish() {
        if (failed_) return nb::str("");
        PyObject *s;
        if (!scan_.surrogate && scan_.bits >= 0x100 && size_ % 2 == 0) {
            // Already in its form: only cut to length.
            if (PyUnicode_Resize(&obj_, static_cast<Py_ssize_t>(size_ / 2)) != 0) throw nb::python_error();
            s = std::exchange(obj_, nullptr);
        } else {
            s = text_of_units(static_cast<const char *>(PyUnicode_DATA(obj_)), size_, scan_);
            if (!s) throw nb::python_error(); // only for output no library writes
        }
        return nb::steal<nb::str>(s);
    }

private:
    PyObject *obj_ = nullptr;
    size_t size_ = 0;    // bytes written
    size_t capacity_ = 0; // units
    size_t scanned_ = 0; // units
    UnitScan scan_;
    Prefault prefault_;
    bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Context with the options of one call: one per thread, kept between calls,
// since the library keeps the memory of its input chain in the context for
// the next call (a fresh context pays for it on every call).
// ---------------------------------------------------------------------------
struct ContextDeleter {
    void operator()(TkvInfo *ctx) const { release_tkv(ctx); }
};

// `errors`: the library's policy (TKV_ERRORS_REPLACE, _IGNORE, _STRICT).
TkvInfo *thread_context(int ltype, bool widen, bool compose, int errors) {
    thread_local std::unique_ptr<TkvInfo, ContextDeleter> kept;
    if (!kept) {
        kept.reset(create_tkv());
        if (!kept) throw std::bad_alloc();
    }
    TkvInfo *ctx = kept.get();
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | (static_cast<uint32_t>(ltype) & LTYPE_MASK);
    ctx->hankana_to = widen ? 1 : 0;
    ctx->utfmac_to = compose ? 1 : 0;
    tkv_set_errors(ctx, errors);
    // The record stays from the last conversion when no converter runs (a
    // copy, empty input).
    ctx->nochar_count = 0;
    ctx->first_nochar_index = -1;
    ctx->last_nochar_index = -1;
    ctx->first_nochar = ~static_cast<uint64_t>(0);
    ctx->last_nochar = ~static_cast<uint64_t>(0);
    return ctx;
}

using Record = std::tuple<int, int64_t, int64_t, uint64_t, uint64_t>;

Record record_of(const TkvInfo *ctx) {
    return {ctx->nochar_count, ctx->first_nochar_index, ctx->last_nochar_index, ctx->first_nochar,
            ctx->last_nochar};
}

// The observer remembers the judged type; with `pivot`, it stops the call
// when the judged type wants another target than the one given, so that the
// caller can convert again to that one.
struct Observed {
    int judged = 0;
    int (*pivot)(int) = nullptr;
    int out_type = 0;
    bool stopped = false;
};

int observe(int type, void *user_data) {
    auto *o = static_cast<Observed *>(user_data);
    o->judged = type;
    if (o->pivot && type > 0 && type < 64 && o->pivot(type) != o->out_type) {
        o->stopped = true;
        return 1;
    }
    return 0;
}

// The most output `length` bytes of input can give, by the library's own
// bound (that of a coder for the same conversion).  The context takes no
// other call meanwhile.
size_t output_bound(TkvInfo *ctx, int in_type, int out_type, bool force, size_t length) {
    TkvCoder *c = tkv_coder_open(ctx, in_type, out_type, force ? 1 : 0);
    if (!c) return length; // types refused: the conversion says so
    const size_t bound = tkv_coder_max_output(c, length);
    tkv_coder_close(c, nullptr);
    return bound;
}

// One conversion of a whole buffer into `out` (a Sink, BytesOut or
// TextOut).  Returns the library's result and the judged (or given) input
// type.
template <typename Out>
std::pair<int, Observed> run_convert(TkvInfo *ctx, const InputView &in, int in_type, int out_type, bool force,
                                     int (*pivot)(int), Out &out) {
    // The observer and writer share one user pointer.
    struct Call {
        Observed observed;
        Out *out;
        static int observer(int type, void *user_data) {
            return observe(type, &static_cast<Call *>(user_data)->observed);
        }
        static int writer(const char *data, size_t length, void *user_data) {
            return Out::write(data, length, static_cast<Call *>(user_data)->out);
        }
    } call{{}, &out};
    call.observed.pivot = pivot;
    call.observed.out_type = out_type;
    int r;
    {
        nb::gil_scoped_release unlocked;
        r = tkv_convert_buffer(ctx, in.data(), in.size(), in_type, out_type, force ? 1 : 0, Call::observer,
                               Call::writer, &call);
    }
    return {r, call.observed};
}

// ---------------------------------------------------------------------------
// Exposed functions.
// ---------------------------------------------------------------------------

// (result, line endings): the judged type or set of flags, and the kinds of
// line ending found (negative when the type was not decided).  Asking for
// the line endings makes the library keep the input, so it is optional.
std::tuple<int, int> judge(nb::handle data, int hint, bool line_endings) {
    InputView in(data);
    TkvInfo *ctx = thread_context(0, false, false, false);
    int type = 0, ltype = 0;
    int r;
    {
        nb::gil_scoped_release unlocked;
        r = tkv_judges_buffer(ctx, &type, line_endings ? &ltype : nullptr, in.data(), in.size(), hint);
    }
    return {r, ltype};
}

// (status, judged type, output bytes, record).
std::tuple<int, int, nb::bytes, Record> convert_view(TkvInfo *ctx, const InputView &in, int in_type, int out_type,
                                                     bool force) {
    // The first reservation: the library's bound, or, after a conversion on
    // this thread, the size of its result (at least half the input).  In a
    // run of conversions the allocator then hands out again the memory of
    // the last result, freed meanwhile, instead of fresh pages that the
    // kernel faults in one by one: converting 16 MiB of Shift_JIS to UTF-8
    // ten times, 6,143 faults a call at the bound, 613 so, and 22 % less
    // CPU time.
    static thread_local size_t last_result = 0;
    const size_t bound = output_bound(ctx, in_type, out_type, force, in.size());
    const size_t start = last_result ? std::min(bound, std::max(last_result, in.size() / 2)) : bound;
    BytesOut out(start, in.size(), bound);
    auto [r, observed] = run_convert(ctx, in, in_type, out_type, force, nullptr, out);
    nb::bytes result = out.finish();
    last_result = result.size();
    return {r, observed.judged, result, record_of(ctx)};
}

std::tuple<int, int, nb::bytes, Record> convert(nb::handle data, int in_type, int out_type, bool force, int ltype,
                                                bool widen, bool compose, int errors) {
    InputView in(data);
    return convert_view(thread_context(ltype, widen, compose, errors), in, in_type, out_type, force);
}

// A str of Python's two-byte form converted to `out_type`: its units, read
// in place, are the text in UTF-16LE on a little-endian machine, the bytes
// that encoding it to UTF-16LE (surrogates passed) would give, without that
// copy.  (status, output, record), or None for a str of another form.
nb::object encode_units(nb::handle text, int out_type, int errors) {
#if PY_LITTLE_ENDIAN
    PyObject *s = text.ptr();
    if (!PyUnicode_Check(s) || PyUnicode_KIND(s) != PyUnicode_2BYTE_KIND) return nb::none();
    InputView in(PyUnicode_DATA(s), static_cast<size_t>(PyUnicode_GET_LENGTH(s)) * 2);
    auto [r, judged, out, record] = convert_view(thread_context(0, false, false, errors), in, TYPE_UTF16LE, out_type,
                                                 true);
    (void)judged;
    return nb::make_tuple(r, out, record);
#else
    (void)text;
    (void)out_type;
    (void)errors;
    return nb::none();
#endif
}

// The text of the input as str: (status, judged type, text, record).  Lone
// surrogates the library writes (it passes some through to Unicode output)
// stay in the text.
//
// The library writes UTF-16LE, which Python turns into str fastest.  Input
// in UTF-16 or UTF-32 goes to UTF-8 instead: a conversion to the input's own
// type is a plain copy that would pass broken units unchecked, and UTF-8
// keeps the lone surrogates of such input in the text.  The type that counts
// is the one the library reads the input as, which a byte-order mark decides
// even when a type was given.
bool has_text(int r) { return r == SUCCESS || r == EUEXPEOD || r == ECHAR; }

int text_pivot(int type) {
    return type >= TYPE_UTF16BE && type <= TYPE_UTF32LE_BOM ? TYPE_UTF8 : TYPE_UTF16LE;
}

std::tuple<int, int, nb::object, Record> decode(nb::handle data, int in_type, bool force, int errors) {
    InputView in(data);
    TkvInfo *ctx = thread_context(0, false, false, errors);
    int out_type = force ? text_pivot(in_type) : TYPE_UTF16LE;
    for (;;) {
        int r;
        Observed observed;
        nb::object text = nb::none();
        if (out_type == TYPE_UTF16LE) {
            // Text of legacy or UTF-8 input has at most a unit per byte (a
            // few more for the substitutes of broken input, which the str
            // grows for).  The coder's bound is twice that (it allows for a
            // CR written as CR LF), and reserving it made decoding 16 MiB
            // texts in a loop about 9 % slower.  After a first text, the
            // str starts at the size of the last one, as in convert.
            static thread_local size_t last_units = 0;
            const size_t most = in.size() + 16;
            TextOut out(last_units ? std::min(most, std::max(last_units, in.size() / 4)) : most);
            std::tie(r, observed) = run_convert(ctx, in, in_type, out_type, force, text_pivot, out);
            last_units = out.units();
            if (!observed.stopped && has_text(r)) text = out.finish();
        } else {
            Sink out(output_bound(ctx, in_type, out_type, force, in.size()), in.size());
            std::tie(r, observed) = run_convert(ctx, in, in_type, out_type, force, text_pivot, out);
            if (!observed.stopped && has_text(r)) {
                PyObject *s = PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "surrogatepass");
                if (!s) throw nb::python_error(); // only for output no library writes
                text = nb::steal(s);
            }
        }
        if (!observed.stopped) return {r, observed.judged, text, record_of(ctx)};
        // The input is of a type that wants the other pivot (judged, or
        // marked): again, as that type.
        in_type = observed.judged;
        force = true;
        out_type = text_pivot(in_type);
    }
}

// Converts the file at `src` into the open file descriptor `fd` (which
// stays open): (status, judged type, record, errno).
struct FileOut {
    FILE *fp;
    int error = 0;
    static int write(const char *data, size_t length, void *user_data) {
        auto *self = static_cast<FileOut *>(user_data);
        if (std::fwrite(data, 1, length, self->fp) != length) {
            self->error = errno;
            return EWRITE;
        }
        return 0;
    }
};

struct FileCall {
    Observed observed;
    FileOut *out = nullptr;
};

int file_observer(int type, void *user_data) { return observe(type, &static_cast<FileCall *>(user_data)->observed); }
int file_writer(const char *data, size_t length, void *user_data) {
    return FileOut::write(data, length, static_cast<FileCall *>(user_data)->out);
}

std::tuple<int, int, Record, int> convert_file(nb::bytes src, int fd, int in_type, int out_type, bool force,
                                               int ltype, bool widen, bool compose, int errors) {
    TkvInfo *ctx = thread_context(ltype, widen, compose, errors);
    const int own = ::dup(fd);
    if (own < 0) return {EWOPEN, 0, record_of(ctx), errno};
    FILE *fp = ::fdopen(own, "wb");
    if (!fp) {
        const int e = errno;
        ::close(own);
        return {EWOPEN, 0, record_of(ctx), e};
    }
    FileOut out{fp};
    FileCall call;
    call.out = &out;
    std::string path(src.c_str(), src.size());
    int r;
    int err = 0;
    {
        nb::gil_scoped_release unlocked;
        r = tkv_convert_file(ctx, path.c_str(), in_type, out_type, force ? 1 : 0, file_observer, file_writer,
                             &call);
        if (r == EROPEN || r == EREAD) err = ctx->saved_errno;
        if (std::fclose(fp) != 0 && r >= 0) {
            r = EWRITE;
            out.error = errno;
        }
        if (r == EWRITE) err = out.error;
    }
    return {r, call.observed.judged, record_of(ctx), err};
}

// Reads a Python binary file object for the library, under the interpreter
// lock, which the call released.  readinto() gets a bytearray of the
// reader's own, never a view of the library's memory: Python code may keep
// what it is given (a view, a slice) and write to it later, which must not
// reach the library's buffers.  The bytes are copied over after the call; a
// bytearray that the file object kept a hold on is not used again.
struct PyReader {
    nb::handle file;
    PyObject *error_type = nullptr, *error_value = nullptr, *error_trace = nullptr;
    PyObject *area = nullptr; // the bytearray handed to readinto()

    ~PyReader() {
        if (area) {
            nb::gil_scoped_acquire locked;
            Py_CLEAR(area);
        }
    }

    // A bytearray of `length` bytes that nothing else holds.
    PyObject *area_of(size_t length) {
        if (area && (Py_REFCNT(area) != 1 || static_cast<size_t>(PyByteArray_GET_SIZE(area)) != length)) {
            // Kept by the file object, or the wrong size: a fresh one (a
            // resize would fail while the old one has views).
            Py_CLEAR(area);
        }
        if (!area) area = PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(length));
        return area;
    }

    static ptrdiff_t read(unsigned char *dst, size_t length, void *reader_data) {
        auto *self = static_cast<PyReader *>(reader_data);
        nb::gil_scoped_acquire locked;
        if (self->error_type) return -1;
        PyObject *buf = self->area_of(length);
        PyObject *got = buf ? PyObject_CallMethod(self->file.ptr(), "readinto", "O", buf) : nullptr;
        Py_ssize_t n = -1;
        if (got == Py_None) {
            PyErr_SetString(PyExc_BlockingIOError, "the source has no data ready (non-blocking)");
        } else if (got) {
            n = PyLong_AsSsize_t(got);
            if (n < 0 || static_cast<size_t>(n) > length) {
                if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "readinto() returned a bad count");
                n = -1;
            }
        }
        Py_XDECREF(got);
        if (n < 0) {
            PyErr_Fetch(&self->error_type, &self->error_value, &self->error_trace);
            return -1;
        }
        if (n > 0) {
            // readinto() may have resized the bytearray; take what is there.
            const Py_ssize_t have = PyByteArray_GET_SIZE(buf);
            if (have < n) n = have;
            std::memcpy(dst, PyByteArray_AS_STRING(buf), static_cast<size_t>(n));
        }
        return n;
    }

    // Raises what reading raised, if anything.
    void rethrow() {
        if (error_type) {
            PyErr_Restore(error_type, error_value, error_trace);
            error_type = error_value = error_trace = nullptr;
            throw nb::python_error();
        }
    }
};

// Converts what the binary file object `src` reads into the open file
// descriptor `fd`: as convert_file.
std::tuple<int, int, Record, int> convert_reader(nb::handle src, int fd, int in_type, int out_type, bool force,
                                                 int ltype, bool widen, bool compose, int errors) {
    TkvInfo *ctx = thread_context(ltype, widen, compose, errors);
    const int own = ::dup(fd);
    if (own < 0) return {EWOPEN, 0, record_of(ctx), errno};
    FILE *fp = ::fdopen(own, "wb");
    if (!fp) {
        const int e = errno;
        ::close(own);
        return {EWOPEN, 0, record_of(ctx), e};
    }
    FileOut out{fp};
    FileCall call;
    call.out = &out;
    PyReader reader{src};
    int r;
    int err = 0;
    {
        nb::gil_scoped_release unlocked;
        r = tkv_convert_reader(ctx, PyReader::read, &reader, in_type, out_type, force ? 1 : 0, file_observer,
                               file_writer, &call);
        if (r == EWOPEN || r == EWRITE || r == EREAD) err = ctx->saved_errno;
        if (std::fclose(fp) != 0 && r >= 0) {
            r = EWRITE;
            out.error = errno;
        }
        if (r == EWRITE && out.error) err = out.error;
    }
    reader.rethrow();
    return {r, call.observed.judged, record_of(ctx), err};
}

// ---------------------------------------------------------------------------
// Temporary files of convert_file, removed when a signal ends the process.
//
// A Python handler would run only once the conversion returns to the
// interpreter, which may be long after the signal (or never, for SIGTERM's
// default action).  So a handler of the C level removes the temporary files
// in progress and then ends the process as the signal would have.  It is
// installed once, for the asynchronous signals that end a process by default
// and still have their default action then; a signal the program ignores or
// handles itself (SIGINT is Python's) stays as it is.
// ---------------------------------------------------------------------------
namespace temps {

struct Slot {
    std::atomic<int> state{0}; // 0 free, 1 being filled or emptied, 2 a file to remove
    pid_t owner = 0;           // a child forked meanwhile has a copy: not its file
    char path[PATH_MAX];
};
constexpr int kSlots = 32;
Slot slots[kSlots];

extern "C" void remove_and_end(int sig) {
    const pid_t self = ::getpid();
    for (Slot &s : slots)
        if (s.state.load() == 2 && s.owner == self) ::unlink(s.path);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

template <typename F> void for_each_ending_signal(F f) {
    for (int sig : {SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF}) f(sig);
#ifdef SIGPOLL
    f(SIGPOLL);
#endif
#ifdef SIGPWR
    f(SIGPWR);
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
#endif
}

void install_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = remove_and_end;
        sigfillset(&sa.sa_mask);
        for_each_ending_signal([&sa](int sig) {
            struct sigaction old {};
            if (sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
            sigaction(sig, &sa, nullptr);
        });
    });
}

// Blocks the ending signals in this thread while a file is made and
// registered, so that none can end the process in between.
class Held {
public:
    Held() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old_);
    }
    ~Held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;

private:
    sigset_t old_;
};

} // namespace temps

// A new file with a short name (".tkv-" and six characters, so that it fits
// wherever the destination's name fits) in `directory`, open for writing
// with mode 0600 and registered for removal: (descriptor, path, the
// registration for temp_forget).  Raises OSError when it cannot be made.
std::tuple<int, nb::bytes, int> temp_create(nb::bytes directory) {
    temps::install_once();
    std::string path(directory.c_str(), directory.size());
    path += "/.tkv-XXXXXX";
    if (path.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, directory.ptr());
        throw nb::python_error();
    }
    int fd;
    int slot = -1;
    {
        temps::Held held;
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd >= 0) {
            for (int i = 0; i < temps::kSlots && slot < 0; ++i) {
                temps::Slot &s = temps::slots[i];
                int free_state = 0;
                if (s.state.compare_exchange_strong(free_state, 1)) {
                    std::memcpy(s.path, path.c_str(), path.size() + 1);
                    s.owner = ::getpid();
                    s.state.store(2);
                    slot = i;
                }
            }
            // With every slot taken (32 conversions at once) the file is
            // still made, only not removed on a signal.
        }
    }
    if (fd < 0) {
        PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, directory.ptr());
        throw nb::python_error();
    }
    return {fd, nb::bytes(path.data(), path.size()), slot};
}

// The file registered as `slot` by temp_create is no longer to be removed
// on a signal (it was renamed into place or removed).
void temp_forget(int slot) {
    if (slot >= 0 && slot < temps::kSlots) temps::slots[slot].state.store(0);
}

// A decoder fed piece by piece through the library's coder, for the
// incremental codecs: each piece gives the text it completes, as str.  It
// owns its context, since it lives across calls and may move between
// threads; one call at a time.  Output goes into an area kept between
// pieces, sized by the coder's own bound.
class Stream {
public:
    // The text comes as UTF-16LE (see text_pivot); judged input too, so that
    // input judged UTF-16LE is copied and its lone surrogates stay.
    Stream(int in_type, int errors) : utf8_(in_type != TYPE_EMPTY && text_pivot(in_type) == TYPE_UTF8) {
        ctx_ = create_tkv();
        if (!ctx_) throw std::bad_alloc();
        tkv_set_errors(ctx_, errors);
        coder_ = tkv_coder_open(ctx_, in_type, utf8_ ? TYPE_UTF8 : TYPE_UTF16LE, in_type != TYPE_EMPTY);
        if (!coder_) {
            status_ = ctx_->status;
            ended_ = true;
        }
    }
    ~Stream() {
        if (coder_) tkv_coder_close(coder_, nullptr);
        release_tkv(ctx_);
        std::free(area_);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // (status, text of this piece, unconvertible characters so far).
    std::tuple<int, nb::str, int> push(nb::handle data) {
        InputView in(data);
        Busy busy(*this);
        size_t n = 0;
        if (!ended_) {
            nb::gil_scoped_release unlocked;
            n = feed(static_cast<const unsigned char *>(in.data()), in.size(), false);
            keep_tail(static_cast<const unsigned char *>(in.data()), in.size());
        }
        offset_ += in.size();
        return {status_, text(n), ctx_->nochar_count};
    }

    // (status, input type, the rest of the text, record).
    std::tuple<int, int, nb::str, Record> end() {
        Busy busy(*this);
        size_t n = 0;
        if (!ended_) {
            nb::gil_scoped_release unlocked;
            n = feed(nullptr, 0, true);
            ended_ = true;
            const int r = tkv_coder_close(coder_, &type_);
            coder_ = nullptr;
            if (status_ >= 0) status_ = r;
        }
        return {status_, type_, text(n), record_of(ctx_)};
    }

    // The input taken but not converted yet, when the stream still has it
    // (the tail of what was pushed): what a fresh stream continues from.
    // None when more is held than the tail keeps (judged input).
    nb::object pending() const {
        const size_t n = coder_ ? tkv_coder_unread(coder_) : 0;
        if (n > tail_.size()) return nb::none();
        return nb::bytes(tail_.data() + tail_.size() - n, n);
    }

    // Input bytes pushed so far.
    uint64_t offset() const { return offset_; }

private:
    struct Busy {
        explicit Busy(Stream &s) : s(s) {
            if (s.busy_) throw std::runtime_error("a tkv stream serves one call at a time");
            s.busy_ = true;
        }
        ~Busy() { s.busy_ = false; }
        Stream &s;
    };

    // Converts into the area; returns the bytes written.
    size_t feed(const unsigned char *src, size_t len, bool last) {
        size_t at = 0;
        for (;;) {
            const size_t room = tkv_coder_max_output(coder_, len) + 64;
            if (at + room > capacity_) {
                auto *p = static_cast<char *>(std::realloc(area_, at + room));
                if (!p) {
                    status_ = EALLOC;
                    return at;
                }
                area_ = p;
                capacity_ = at + room;
            }
            size_t used = len, wrote = room;
            const int r = tkv_coder_convert(coder_, src, &used, area_ + at, &wrote, last);
            at += wrote;
            src += used;
            len -= used;
            if (r < 0) {
                status_ = r;
                return at;
            }
            if (r == TKV_INPUT_EMPTY) return at;
        }
    }

    // The str of the first `n` bytes of the area.  The coder writes whole
    // characters, so a piece never ends inside one.
    nb::str text(size_t n) const {
        PyObject *s;
        if (utf8_) {
            s = PyUnicode_DecodeUTF8(area_ ? area_ : "", static_cast<Py_ssize_t>(n), "surrogatepass");
        } else {
            UnitScan scan;
            scan.add(reinterpret_cast<const uint16_t *>(area_), n / 2);
            s = text_of_units(area_ ? area_ : "", n, scan);
        }
        if (!s) throw nb::python_error();
        return nb::steal<nb::str>(s);
    }

    // The last bytes pushed, enough for what a coder of a named type holds.
    static constexpr size_t kTail = 256;
    void keep_tail(const unsigned char *p, size_t n) {
        if (n >= kTail) {
            tail_.assign(reinterpret_cast<const char *>(p + n - kTail), kTail);
            return;
        }
        tail_.append(reinterpret_cast<const char *>(p), n);
        if (tail_.size() > kTail) tail_.erase(0, tail_.size() - kTail);
    }

    TkvInfo *ctx_ = nullptr;
    TkvCoder *coder_ = nullptr;
    const bool utf8_;
    char *area_ = nullptr;
    size_t capacity_ = 0;
    std::string tail_;
    uint64_t offset_ = 0;
    int status_ = SUCCESS;
    int type_ = TYPE_EMPTY;
    bool ended_ = false;
    bool busy_ = false;
};

// The registry: (type, flag, family, unit bytes, big endian, mark, short
// name, formal name, judged name, other names) of every type.
nb::list type_table() {
    nb::list rows;
    for (int t = 0; t < 64; ++t) {
        const TkvTypeInfo *info = tkv_type_info(t);
        if (!info) continue;
        nb::list others;
        if (info->short_alias) others.append(nb::str(info->short_alias));
        for (const char *const *a = info->aliases; a && *a; ++a) others.append(nb::str(*a));
        rows.append(nb::make_tuple(info->type, info->flag, info->family, info->unit_bytes, info->big_endian != 0,
                                   info->bom != 0, info->short_name ? nb::object(nb::str(info->short_name)) : nb::none(),
                                   nb::str(info->formal_name), nb::str(info->judged_name), others));
    }
    return rows;
}

nb::object status_name(int status) {
    const char *name = tkv_status_name(status);
    return name ? nb::object(nb::str(name)) : nb::none();
}

} // namespace

NB_MODULE(_native, m) {
    m.doc() = "libtkv, called directly (internal; use the tkv package).";
    m.def("judge", &judge, nb::arg("data"), nb::arg("hint"), nb::arg("line_endings"));
    m.def("convert", &convert, nb::arg("data"), nb::arg("in_type"), nb::arg("out_type"), nb::arg("force"),
          nb::arg("ltype"), nb::arg("widen"), nb::arg("compose"), nb::arg("errors"));
    m.def("encode_units", &encode_units, nb::arg("text"), nb::arg("out_type"), nb::arg("errors"));
    m.def("decode", &decode, nb::arg("data"), nb::arg("in_type"), nb::arg("force"), nb::arg("errors"));
    m.def("convert_file", &convert_file, nb::arg("src"), nb::arg("fd"), nb::arg("in_type"), nb::arg("out_type"),
          nb::arg("force"), nb::arg("ltype"), nb::arg("widen"), nb::arg("compose"), nb::arg("errors"));
    m.def("convert_reader", &convert_reader, nb::arg("src"), nb::arg("fd"), nb::arg("in_type"), nb::arg("out_type"),
          nb::arg("force"), nb::arg("ltype"), nb::arg("widen"), nb::arg("compose"), nb::arg("errors"));
    m.def("temp_create", &temp_create, nb::arg("directory"));
    m.def("temp_forget", &temp_forget, nb::arg("slot"));
    m.def("type_table", &type_table);
    m.def("status_name", &status_name, nb::arg("status"));
    nb::class_<Stream>(m, "Stream")
        .def(nb::init<int, int>(), nb::arg("in_type"), nb::arg("errors"))
        .def("push", &Stream::push, nb::arg("data"))
        .def("end", &Stream::end)
        .def("pending", &Stream::pending)
        .def_prop_ro("offset", &Stream::offset);
    m.attr("VERSION") = tkv_get_version();
}
