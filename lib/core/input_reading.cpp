// Reading the input of a judgement: the caller's buffer, a stdio stream, or
// a Java stream through the binding's reader.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "judge/judge.h"
#include "core/internal.h"

namespace tkv::judge {

int java_transfer_length(TkvInfo *ctx) {
    auto *jr = static_cast<TkvStreamReader *>(ctx->jreader);
    if (!jr || !jr->read_byte || !jr->read_block || !jr->transfer_length) return EREAD;
    const int n = jr->transfer_length(jr);
    return n > 0 ? n : EREAD;
}

int read_one(TkvInfo *ctx) {
    if (ctx->pushback_top > ctx->pushback_base) return *--ctx->pushback_top;
    if (is_java_stream(ctx)) {
        auto *jr = static_cast<TkvStreamReader *>(ctx->jreader);
        const int c = jr->read_byte(jr);
        if (c == -2) return -2;
        return c < 0 ? -1 : (c & 0xFF);
    }
    if (ctx->mode & MODE_STREAM) {
        const int c = std::getc(ctx->fp);
        if (c == EOF) {
            if (std::ferror(ctx->fp)) {
                ctx->saved_errno = errno;
                return -2;
            }
            return -1;
        }
        return c;
    }
    if (ctx->src_cur && ctx->src_cur < ctx->src_end) return *ctx->src_cur++;
    return -1;
}

int read_bulk(TkvInfo *ctx, unsigned char *dst, int room, int jlen, bool *at_end) {
    if (room <= 0) return 0;
    if (is_java_stream(ctx)) {
        // Short reads are common on Java streams: read until the block is
        // full or the stream ends, so that block ends fall where they fall
        // for the same bytes in a buffer.  A read of 0 bytes is not the end;
        // the next pass tries again.
        auto *jr = static_cast<TkvStreamReader *>(ctx->jreader);
        int total = 0;
        while (total < room) {
            const int n = jr->read_block(jr, dst + total, std::min(room - total, jlen));
            if (n == -2) return EREAD;
            if (n < 0) {
                *at_end = true;
                break;
            }
            if (n == 0) break;
            total += std::min(n, room - total);
        }
        return total;
    }
    if (ctx->mode & MODE_STREAM) {
        errno = 0;
        const size_t n = std::fread(dst, 1, static_cast<size_t>(room), ctx->fp);
        if (std::ferror(ctx->fp)) {
            ctx->saved_errno = errno;
            return EREAD;
        }
        if (std::feof(ctx->fp)) *at_end = true;
        return static_cast<int>(n);
    }
    const size_t left = ctx->src_cur ? static_cast<size_t>(ctx->src_end - ctx->src_cur) : 0;
    const size_t n = std::min(left, static_cast<size_t>(room));
    if (n) {
        std::memcpy(dst, ctx->src_cur, n);
        ctx->src_cur += n;
    }
    if (left <= static_cast<size_t>(room)) *at_end = true;
    return static_cast<int>(n);
}

int append_block(TkvInfo *ctx) {
    if (!ctx->blocks) ctx->blocks = ll_create();
    if (!ctx->blocks) return EALLOC;
    LLNode *last = ctx->blocks->header ? ctx->blocks->header->last : ctx->blocks;
    if (!ll_add(last, &ctx->block, sizeof ctx->block)) {
        ll_clear(ctx->blocks);
        return EALLOC;
    }
    return SUCCESS;
}

} // namespace tkv::judge
