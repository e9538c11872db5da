// Messages of the library's statuses and of the system's error numbers, with
// their re-encoding from UTF-8 into ISO-2022-JP, Shift_JIS or EUC-JP.
//
// The re-encoding runs the library's own conversion on the caller's context
// and collects its output in a 256-byte area on the stack of the function
// that re-encodes.  The writer reaches that area through pointers of the
// calling thread, so threads with contexts of their own may ask for messages
// at the same time.  Every copy is bounded by the area and by the caller's
// buffer.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tkv.h"

namespace {

constexpr size_t kAreaSize = 256;

// The area of this thread's running re-encoding: its start, the write
// position and one past its last byte.  All NULL outside a re-encoding.
thread_local char *_buffer = nullptr;
thread_local char *_bptr = nullptr;
thread_local char *_bend = nullptr;
thread_local bool _overflow = false;

const char kUnknown[] = "Unknown";

// The system's text for errnum, from the thread-safe variant of strerror
// (glibc's returns the text, the POSIX one fills `buf` and returns 0).
[[maybe_unused]] const char *error_text(int r, const char *buf) { return r == 0 ? buf : nullptr; }
[[maybe_unused]] const char *error_text(const char *r, const char *) { return r; }

const char *system_error_text(int errnum, char *buf, size_t size) {
    buf[0] = '\0';
#if defined(_WIN32)
    return strerror_s(buf, size, errnum) == 0 ? buf : nullptr;
#else
    return error_text(strerror_r(errnum, buf, size), buf);
#endif
}

bool reencodes(int type) {
    return type == TYPE_JIS || type == TYPE_SJIS || type == TYPE_EUC;
}

// Length of the longest prefix of s[0..n) that does not end inside a UTF-8
// sequence.  Bytes that are not well-formed UTF-8 count one by one.
size_t utf8_prefix(const char *s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 1;
        if (c >= 0xF0 && c <= 0xF4) len = 4;
        else if (c >= 0xE0) len = (c <= 0xEF) ? 3 : 1;
        else if (c >= 0xC2) len = 2;
        if (len > 1) {
            size_t k = 1;
            while (k < len && i + k < n &&
                   (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80)
                ++k;
            if (k < len) {
                if (i + k >= n) return i; // cut in the middle of the sequence
                len = 1;                  // malformed: take the lead byte alone
            }
        }
        i += len;
    }
    return n;
}

// Re-encodes the `length` bytes of UTF-8 at dst in place (capacity: the
// size of dst; at most the area's 256 bytes are ever used).  The result,
// with its NUL, never takes more than `capacity` bytes of dst (nor more than
// the area).  When the whole re-encoding does not fit, the text is shortened
// by whole characters until it does, so that what is handed back is always
// complete (an ISO-2022-JP text still ends in ASCII).  A conversion that
// fails leaves the text as it was, cut to the capacity.
int reencode(TkvInfo *ctx, char *dst, size_t length, size_t capacity, int type) {
    if (capacity == 0) return 0;
    if (capacity > kAreaSize) capacity = kAreaSize;
    if (length >= capacity) length = utf8_prefix(dst, capacity - 1);
    if (ctx == nullptr || !reencodes(type)) {
        dst[length] = '\0';
        return static_cast<int>(length);
    }

    char area[kAreaSize];
    // The source must not live in dst while the writer appends: keep a copy.
    char source[kAreaSize];
    std::memcpy(source, dst, length);

    size_t take = length;
    size_t out = 0;
    bool converted = false;
    for (;;) {
        _buffer = _bptr = area;
        _bend = area + capacity; // room for the text and its NUL
        _overflow = false;
        area[0] = '\0';
        const int r = tkv_convert_buffer(ctx, source, take, TYPE_UTF8, type, 0,
                                         nullptr, _convert_buf_writer, nullptr);
        out = static_cast<size_t>(_bptr - _buffer);
        if (r != SUCCESS) break; // undecided or failed: keep the UTF-8 text
        if (!_overflow) {
            converted = true;
            break;
        }
        if (take == 0) break;
        take = utf8_prefix(source, take - 1); // drop the last character
    }
    _buffer = _bptr = _bend = nullptr;

    if (!converted) {
        dst[length] = '\0';
        return static_cast<int>(length);
    }
    std::memcpy(dst, area, out);
    dst[out] = '\0';
    return static_cast<int>(out);
}

} // namespace

extern "C" {

int _convert_buf_writer(const char *data, size_t length, void *user_data) {
    (void)user_data;
    if (_buffer == nullptr || _bptr == nullptr || _bend == nullptr) return 0;
    // Keep one byte for the NUL.
    const size_t room = static_cast<size_t>(_bend - _bptr) - 1;
    size_t n = length;
    if (n > room) {
        n = room;
        _overflow = true;
    }
    if (n > 0) std::memcpy(_bptr, data, n);
    _bptr += n;
    *_bptr = '\0';
    return 0;
}

// dst holds `length` bytes of UTF-8 and must have room for the re-encoded
// text with its NUL, which never takes more than the 256 bytes of the area.
int _convert_buf(TkvInfo *ctx, char *dst, size_t length, int type) {
    if (dst == nullptr) return 0;
    return reencode(ctx, dst, length, kAreaSize, type);
}

int tkv_statusto_message(TkvInfo *ctx, char *dst, int status, int type) {
    if (dst == nullptr) return 0;
    const char *text = kUnknown;
    for (int i = 1; i < _satusMessageSize; ++i) {
        if (_satusMessage[i].status == status) {
            text = _satusMessage[i].message;
            break;
        }
    }
    size_t length = std::strlen(text);
    if (length >= kAreaSize) length = kAreaSize - 1;
    std::memcpy(dst, text, length);
    dst[length] = '\0';
    if (ctx == nullptr) return static_cast<int>(length);
    return reencode(ctx, dst, length, kAreaSize, type);
}

int tkv_get_strerror(TkvInfo *ctx, int errnum, char *dst, size_t length, int type) {
    if (dst == nullptr || length == 0) return 0;
    const int saved = errno;
    char system_text[kAreaSize];
    const char *text = system_error_text(errnum, system_text, sizeof system_text);
    errno = saved;
    if (text == nullptr || *text == '\0') {
        const int n = std::snprintf(dst, length, "Unknown(%d)", errnum);
        if (n < 0) {
            dst[0] = '\0';
            return 0;
        }
        return static_cast<size_t>(n) < length ? n : static_cast<int>(length - 1);
    }
    size_t n = std::strlen(text);
    if (n > length - 1) n = utf8_prefix(text, length - 1);
    std::memcpy(dst, text, n);
    dst[n] = '\0';
    if (ctx == nullptr) return static_cast<int>(n);
    return reencode(ctx, dst, n, length, type);
}

} // extern "C"
