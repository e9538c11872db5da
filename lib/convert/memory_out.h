// Output that the library keeps in memory itself: the pieces of a large
// conversion that wait for the ones before them (convert/pieces.h).
//
// Its writer appends what it is given, as any writer does.  The conversion
// loop (convert/loop.h), finding it as the call's writer, writes straight
// into the memory instead: its output area is the free end of the memory,
// and a flush only moves the area on past what was written, so each byte is
// written once.
#ifndef TKV_CONVERT_MEMORY_OUT_H
#define TKV_CONVERT_MEMORY_OUT_H

#include <cstddef>
#include <cstdlib>
#include <utility>

#include "core/internal.h"

namespace tkv {

struct MemoryOut {
    unsigned char *data = nullptr;
    size_t len = 0, cap = 0;

    MemoryOut() = default;
    MemoryOut(const MemoryOut &) = delete;
    MemoryOut &operator=(const MemoryOut &) = delete;
    MemoryOut(MemoryOut &&o) noexcept
        : data(std::exchange(o.data, nullptr)), len(std::exchange(o.len, 0)), cap(std::exchange(o.cap, 0)) {}
    MemoryOut &operator=(MemoryOut &&o) noexcept {
        std::swap(data, o.data);
        std::swap(len, o.len);
        std::swap(cap, o.cap);
        return *this;
    }
    ~MemoryOut() { std::free(data); }

    // Room for `more` bytes after the first `len`, which stay as they are
    // (the memory may move); false when memory is short.
    bool reserve(size_t more);
    // The writer (a TkvWriter, user data: the MemoryOut).
    static int append(const char *d, size_t n, void *self);
};

// The memory a non-pushed conversion of ctx writes into, or null.
inline MemoryOut *memory_out_of(const TkvInfo *ctx) {
    return ctx->writer == MemoryOut::append ? static_cast<MemoryOut *>(ctx->user_data) : nullptr;
}

} // namespace tkv

#endif // TKV_CONVERT_MEMORY_OUT_H
