// Invariants every fuzz target checks after a library call.
#ifndef TKV_FUZZ_COMMON_H
#define TKV_FUZZ_COMMON_H

#include <cstdio>
#include <cstdlib>

#include "tkv.h"

#define FUZZ_CHECK(cond)                                                       \
    do {                                                                       \
        if (!(cond)) {                                                         \
            std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond,      \
                         __FILE__, __LINE__);                                  \
            std::abort();                                                      \
        }                                                                      \
    } while (0)

// After every judging or converting call the chain holds only its empty
// first node and no source bit is left in the mode word.
inline void check_call_left_context_clean(const TkvInfo *ctx) {
    FUZZ_CHECK(ctx->blocks != nullptr);
    FUZZ_CHECK(ctx->blocks->data == nullptr);
    FUZZ_CHECK(ctx->blocks->next == nullptr);
    FUZZ_CHECK(ctx->blocks->header->count == 0);
    FUZZ_CHECK((ctx->mode & MODE_SOURCE_MASK) == 0);
}

// A judging result: one code type, a set of candidate flags, or a status of
// the reading.
inline bool is_judging_result(int r) {
    if (r >= 0 && r <= 29) return !(r >= 14 && r <= 19);
    if (r >= 64) return (static_cast<unsigned>(r) & ~0x7FE7FFC0u) == 0;
    return r == EROPEN || r == EREAD || r == EALLOC;
}

#endif
