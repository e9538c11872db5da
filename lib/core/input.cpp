// Reading the input of a call: the caller's buffer, a stdio stream or a
// caller's read function; counting and keeping what
// judging takes, and reading it again through the window (core/input.h).
#include "core/input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/platform.h"
#include "judge/judge.h"

#if !defined(_WIN32)
#include <unistd.h>
#define TKV_POSITIONED_READS 1
#endif

namespace tkv {

// ---------------------------------------------------------------------------
// Spill
// ---------------------------------------------------------------------------

namespace {
constexpr size_t kSpillFileBuffer = size_t{1} << 20;
}

int Spill::put(const unsigned char *data, size_t n, int *err) {
    if (n == 0) return 0;
    if (!file && mem_len + n <= budget) {
        if (mem_len + n > mem_cap) {
            size_t cap = mem_cap ? mem_cap : 64 * 1024;
            while (cap < mem_len + n) cap *= 2;
            cap = std::min(cap, budget);
            auto *grown = static_cast<unsigned char *>(std::realloc(mem, cap));
            if (!grown) {
                *err = ENOMEM;
                return EALLOC;
            }
            mem = grown;
            mem_cap = cap;
        }
        std::memcpy(mem + mem_len, data, n);
        mem_len += n;
        return 0;
    }
    if (!file) {
        file = open_temporary_file(err);
        if (!file) return EWOPEN;
        file_buf = static_cast<char *>(std::malloc(kSpillFileBuffer));
        if (file_buf) std::setvbuf(file, file_buf, _IOFBF, kSpillFileBuffer);
    }
    if (std::fwrite(data, 1, n, file) != n) {
        *err = errno;
        return EWRITE;
    }
    file_len += n;
    return 0;
}

int Spill::get(unsigned char *dst, size_t n, int *err) {
    if (read_pos < mem_len) {
        const size_t k = std::min(n, static_cast<size_t>(mem_len - read_pos));
        std::memcpy(dst, mem + read_pos, k);
        read_pos += k;
        return static_cast<int>(k);
    }
    if (!file || read_pos >= mem_len + file_len) return 0;
    if (!reading) {
        // Everything is written: flush it and read back from the right place.
        if (std::fflush(file) != 0 || seek_file(file, static_cast<int64_t>(read_pos - mem_len)) != 0) {
            *err = errno;
            return EREAD;
        }
        reading = true;
    }
    const size_t left = static_cast<size_t>(std::min<uint64_t>(n, mem_len + file_len - read_pos));
    const size_t k = std::fread(dst, 1, left, file);
    if (k == 0) {
        *err = std::ferror(file) ? errno : EIO;
        return EREAD;
    }
    read_pos += k;
    return static_cast<int>(k);
}

void Spill::release() {
    std::free(mem);
    mem = nullptr;
    mem_len = mem_cap = 0;
    if (file) std::fclose(file);
    file = nullptr;
    std::free(file_buf); // after the stream that used it
    file_buf = nullptr;
    file_len = 0;
}

InputState::~InputState() {
    spill.release();
    std::free(window[0]);
    std::free(window[1]);
}

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

void input_from_stdio(InputState &in, FILE *fp) {
    in.kind = InputState::Kind::Stdio;
    in.fp = fp;
    in.seekable = false;
    if (!fp) return;
    // A stream that tells its position and can be taken back to it is read
    // twice from there; a pipe or a terminal is kept while it is judged.
    const int64_t at = tell_file(fp);
    if (at >= 0 && seek_file(fp, at) == 0) {
        in.seekable = true;
        in.fp_start = at;
    }
    std::clearerr(fp);
}

FILE *open_input_file(TkvInfo *ctx, const char *path, std::unique_ptr<char[]> *buffer) {
    FILE *fp = path ? open_file_for_reading(path) : nullptr;
    if (!fp) {
        ctx->saved_errno = path ? errno : EINVAL;
        ctx->mode &= ~MODE_SOURCE_MASK;
        ctx->status = EROPEN;
        return fp;
    }
    // Blocks are taken 8 KiB at a time; one read per 64 KiB costs a tenth
    // of the system time of one per 4 KiB (stdio's default here, and glibc
    // takes the size only with a buffer given).
    if (buffer) {
        constexpr size_t kSize = size_t{1} << 16;
        buffer->reset(new (std::nothrow) char[kSize]);
        if (*buffer) std::setvbuf(fp, buffer->get(), _IOFBF, kSize);
    }
    return fp;
}

void input_from_buffer(InputState &in, const void *buf, size_t length) {
    in.kind = InputState::Kind::Buffer;
    in.buf = static_cast<const unsigned char *>(buf);
    in.buf_len = buf ? length : 0;
}

void input_attach(TkvInfo *ctx, InputState &in, bool read_twice) {
    in.spill.budget = ctx->spill_budget ? ctx->spill_budget : TKV_DEFAULT_SPILL_BUDGET;
    in.record = read_twice && !rereadable(in);
    ctx->input = &in;
}

namespace {

// Bytes taken from the source: counted, and kept when the input is read
// twice and the source cannot give them again.
int note_taken(TkvInfo *ctx, InputState &in, const unsigned char *data, size_t n) {
    in.taken += n;
    if (!in.record) return 0;
    int err = 0;
    const int s = in.spill.put(data, n, &err);
    if (s != 0) {
        ctx->saved_errno = err;
        in.failed = s;
    }
    return s;
}

// A caller's read function, called until `room` bytes came or the input
// ended.
int callback_read(TkvInfo *ctx, InputState &in, unsigned char *dst, int room, bool *at_end) {
    int total = 0;
    while (total < room) {
        const ptrdiff_t n = in.read_fn(dst + total, static_cast<size_t>(room - total), in.read_data);
        if (n < 0) {
            if (ctx->saved_errno == 0) ctx->saved_errno = EIO;
            return EREAD;
        }
        if (n == 0) {
            *at_end = true;
            break;
        }
        total += static_cast<int>(std::min<ptrdiff_t>(n, room - total));
    }
    return total;
}

// Up to `room` bytes from the source itself (no pushback, no counting).
int source_read(TkvInfo *ctx, unsigned char *dst, int room, bool *at_end) {
    if (room <= 0) return 0;
    InputState *in = input_of(ctx);
    if (in && in->kind == InputState::Kind::Callback) return callback_read(ctx, *in, dst, room, at_end);
    if (ctx->mode & MODE_STREAM) {
        errno = 0;
        const size_t n = std::fread(dst, 1, static_cast<size_t>(room), ctx->fp);
        // A short read is the end or an error.  A runtime that flags
        // neither (Wine's, on a stream open for writing only) has failed
        // without saying so: that is no end of the input.
        const bool short_read = n < static_cast<size_t>(room);
        if (std::ferror(ctx->fp) || (short_read && !std::feof(ctx->fp))) {
            ctx->saved_errno = errno ? errno : EIO;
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

// One byte from the source itself: 0..255, -1 at the end, -2 on failure.
int source_getc(TkvInfo *ctx) {
    InputState *in = input_of(ctx);
    if (in && in->kind == InputState::Kind::Callback) {
        unsigned char b;
        bool at_end = false;
        const int n = callback_read(ctx, *in, &b, 1, &at_end);
        return n < 0 ? -2 : n == 0 ? -1 : b;
    }
    if (ctx->mode & MODE_STREAM) {
        errno = 0;
        const int c = std::getc(ctx->fp);
        if (c == EOF) {
            if (!std::feof(ctx->fp)) { // as for a short read above
                ctx->saved_errno = errno ? errno : EIO;
                return -2;
            }
            return -1;
        }
        return c;
    }
    if (ctx->src_cur && ctx->src_cur < ctx->src_end) return *ctx->src_cur++;
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Pass 1: what judging reads
// ---------------------------------------------------------------------------

namespace judge {

int read_one(TkvInfo *ctx) {
    if (ctx->pushback_top > ctx->pushback_base) return *--ctx->pushback_top;
    const int c = source_getc(ctx);
    if (InputState *in = input_of(ctx)) {
        if (c >= 0) {
            const unsigned char b = static_cast<unsigned char>(c);
            if (note_taken(ctx, *in, &b, 1) != 0) return -2;
        } else if (c == -1) {
            in->source_ended = true;
        }
    }
    return c;
}

int read_bulk(TkvInfo *ctx, unsigned char *dst, int room, bool *at_end) {
    const int n = source_read(ctx, dst, room, at_end);
    if (InputState *in = input_of(ctx)) {
        if (n > 0 && note_taken(ctx, *in, dst, static_cast<size_t>(n)) != 0) return in->failed;
        if (*at_end) in->source_ended = true;
    }
    return n;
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

} // namespace judge

// ---------------------------------------------------------------------------
// The whole input, read at any position
// ---------------------------------------------------------------------------

bool WholeInput::read(uint64_t pos, unsigned char *dst, size_t n, int *err) const {
    if (pos < mem_len) {
        const size_t k = static_cast<size_t>(std::min<uint64_t>(n, mem_len - pos));
        std::memcpy(dst, mem + pos, k);
        dst += k;
        pos += k;
        n -= k;
    }
#ifdef TKV_POSITIONED_READS
    while (n > 0) {
        const ssize_t got = ::pread(fd, dst, n, static_cast<off_t>(fd_base + static_cast<int64_t>(pos - mem_len)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            *err = got == 0 ? ENODATA : errno;
            return false;
        }
        dst += got;
        pos += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
#else
    *err = EIO;
    return n == 0;
#endif
}

bool whole_input(TkvInfo *ctx, WholeInput &w) {
    InputState *in = input_of(ctx);
    if (!in) return false;
    w = WholeInput{};
    if (in->kind == InputState::Kind::Buffer) {
        w.mem = in->buf;
        w.mem_len = w.length = in->buf_len;
        return true;
    }
#ifdef TKV_POSITIONED_READS
    // Judging has taken every byte (none waits on the pushback stack).
    if (!in->source_ended || in->failed || ctx->pushback_top != ctx->pushback_base) return false;
    w.length = in->taken;
    if (in->kind == InputState::Kind::Stdio && in->seekable) {
        w.fd = ::fileno(in->fp);
        w.fd_base = in->fp_start;
        return w.fd >= 0;
    }
    if ((in->kind == InputState::Kind::Stdio || in->kind == InputState::Kind::Callback) && in->record) {
        const Spill &s = in->spill;
        if (s.mem_len + s.file_len != in->taken) return false;
        w.mem = s.mem;
        w.mem_len = s.mem_len;
        if (s.file) {
            // What stdio holds goes to the file before it is read there.
            if (std::fflush(s.file) != 0) return false;
            w.fd = ::fileno(s.file);
            if (w.fd < 0) return false;
        }
        return true;
    }
#endif
    return false;
}

// ---------------------------------------------------------------------------
// Pass 2: reading again, and the window
// ---------------------------------------------------------------------------

int input_replay(TkvInfo *ctx, uint64_t from) {
    InputState &in = *input_of(ctx);
    in.replaying = true;
    in.record = false;
    in.failed = 0;
    in.has_next = false;
    in.replay_pos = from;
    in.replay_end = in.source_ended ? in.taken : UINT64_MAX;
    switch (in.kind) {
    case InputState::Kind::Buffer:
        in.replay_end = std::min<uint64_t>(in.replay_end, in.buf_len);
        break;
    case InputState::Kind::Stdio:
        if (in.seekable) {
            if (seek_file(in.fp, in.fp_start + static_cast<int64_t>(from)) != 0) {
                ctx->saved_errno = errno;
                return EREAD;
            }
            std::clearerr(in.fp);
            return SUCCESS;
        }
        break;
    case InputState::Kind::Callback:
    case InputState::Kind::Push: break;
    }
    in.spill.read_pos = from;
    in.spill.reading = false;
    return SUCCESS;
}

namespace {

// Pass 2: up to `room` bytes of the input from replay_pos.
int replay_read(TkvInfo *ctx, InputState &in, unsigned char *dst, int room, bool *at_end) {
    if (in.replay_pos >= in.replay_end) {
        *at_end = true;
        return 0;
    }
    room = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(room), in.replay_end - in.replay_pos));
    int got;
    if (in.kind == InputState::Kind::Buffer) {
        std::memcpy(dst, in.buf + in.replay_pos, static_cast<size_t>(room));
        got = room;
    } else if (rereadable(in) || in.replay_pos >= in.taken) {
        // The source itself: after the seek, or on from where pass 1 stopped.
        got = source_read(ctx, dst, room, at_end);
    } else {
        int err = 0;
        const size_t kept = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(room), in.taken - in.replay_pos));
        got = in.spill.get(dst, kept, &err);
        if (got < 0) ctx->saved_errno = err;
        else if (got == 0) {
            ctx->saved_errno = EIO;
            got = EREAD; // the kept input is shorter than what was taken
        }
    }
    if (got > 0) in.replay_pos += static_cast<uint64_t>(got);
    if (in.replay_pos >= in.replay_end) *at_end = true;
    if (got >= 0 && *at_end && in.replay_pos < in.taken) {
        // The source ended before the bytes that were judged: it shrank in
        // between.  Converting what is left would give short output that
        // looks complete.
        ctx->saved_errno = ENODATA;
        return EREAD;
    }
    return got;
}

// Reads the next block of the walk into b (new input from the head room
// on); the number of bytes, 0 at the end of the input.
int pull_block(TkvInfo *ctx, InputState &in, InputBlock *b) {
    b->start = b->end = kHeadroom;
    if (in.failed) return 0;
    int pos = kHeadroom;
    bool at_end = false;
    if (!in.replaying) {
        // Pass 1 going on: the pushed-back bytes come first.
        while (ctx->pushback_top > ctx->pushback_base) {
            const int16_t v = *--ctx->pushback_top;
            if (v < 0) {
                at_end = true;
                break;
            }
            b->data[pos++] = static_cast<unsigned char>(v);
        }
        if (in.source_ended) at_end = true;
    }
    while (!at_end && pos < kFillEnd) {
        const int got = in.replaying ? replay_read(ctx, in, b->data + pos, kFillEnd - pos, &at_end)
                                     : judge::read_bulk(ctx, b->data + pos, kFillEnd - pos, &at_end);
        if (got < 0) {
            if (!in.failed) in.failed = got;
            break;
        }
        pos += got;
    }
    b->end = pos;
    return pos - kHeadroom;
}

} // namespace

namespace {

// Pushed input: the walk's block holds the unread tail of the last piece
// and as much of the new piece as fits; a large piece is read in place
// once the walk is past the tail.
constexpr size_t kSeam = 64;         // bytes of a large piece carried with the tail: more than a window
constexpr size_t kInPlaceMin = 256;  // a piece read in place, from this size on
static_assert(kSeam > kHeadroom, "the walk passes the tail before it needs the piece itself");

// The walk goes on in the piece itself, at `at`, to the piece's end.
bool read_in_place(TkvInfo *ctx, InputState &in, ChainCursor &c, const unsigned char *at) {
    c.p = at;
    c.end = in.push_src + in.push_len;
    ctx->block_data = c.p;
    in.push_src = c.end;
    in.push_len = 0;
    in.seam = nullptr;
    in.in_place = true;
    return true;
}

bool push_refill(TkvInfo *ctx, InputState &in, ChainCursor &c, int need) {
    if (c.end - c.p >= need) return false;
    if (in.seam && c.p >= in.seam) {
        // The bytes from c.p on are the piece's own: go on reading them there.
        ctx->consumed += static_cast<int64_t>(c.p - ctx->block_data);
        return read_in_place(ctx, in, c, in.seam_src + (c.p - in.seam));
    }
    if (in.push_len == 0) return false;
    const size_t n = static_cast<size_t>(c.end - c.p);
    // The tail moves to the front; positions count on from where it was.
    ctx->consumed += static_cast<int64_t>(c.p - ctx->block_data);
    if (n == 0 && !in.in_place && in.push_len >= kInPlaceMin) return read_in_place(ctx, in, c, in.push_src);
    std::memmove(in.push_buf, c.p, n);
    size_t k = std::min(in.push_cap - n, in.push_len);
    in.seam = nullptr;
    if (!in.in_place && in.push_len >= kInPlaceMin) {
        in.seam = in.push_buf + n;
        in.seam_src = in.push_src;
        k = std::min(k, kSeam);
    }
    in.in_place = false;
    std::memcpy(in.push_buf + n, in.push_src, k);
    in.push_src += k;
    in.push_len -= k;
    c.p = in.push_buf;
    c.end = in.push_buf + n + k;
    ctx->block_data = c.p;
    return true;
}

} // namespace

void push_park(TkvInfo *ctx, ChainCursor &c) {
    InputState &in = *input_of(ctx);
    in.seam = nullptr;
    if (!in.in_place) return;
    in.in_place = false;
    const size_t n = static_cast<size_t>(c.end - c.p);
    ctx->consumed += static_cast<int64_t>(c.p - ctx->block_data);
    if (n < kSeam) {
        std::memcpy(in.push_buf, c.p, n);
        c.end = in.push_buf + n;
    } else {
        in.push_src = c.p; // c.end: the end of the piece, all of it taken
        in.push_len += n;
        c.end = in.push_buf;
    }
    c.p = in.push_buf;
    ctx->block_data = c.p;
}

PushRun **push_capture(TkvInfo *ctx) {
    InputState *in = input_of(ctx);
    return in && in->kind == InputState::Kind::Push && in->push_capturing ? &in->push_run : nullptr;
}

unsigned char *push_area(TkvInfo *ctx) { return input_of(ctx)->push_out; }

namespace {

// A buffer read in place grows its block by this much at a time: the walkers
// see a block of a size they are made for (no more than an int can count),
// and the last stretch is short only at the end of the input.
constexpr size_t kInPlaceStretch = size_t{1} << 20;

bool stretch(InputState &in, ChainCursor &c, size_t need) {
    const size_t left = static_cast<size_t>(in.in_place_end - c.end);
    if (left == 0 || static_cast<size_t>(c.end - c.p) >= need) return false;
    c.end += std::min(left, std::max(need, kInPlaceStretch));
    in.has_next = c.end < in.in_place_end;
    return true;
}

} // namespace

int window_begin(TkvInfo *ctx, ChainCursor &c) {
    InputState &in = *input_of(ctx);
    if (in.kind == InputState::Kind::Push || (in.kind == InputState::Kind::Buffer && in.replaying)) {
        c = ChainCursor{};
        c.window = true;
        in.in_place_end = nullptr;
        if (in.kind == InputState::Kind::Push) {
            c.p = c.end = in.push_buf;
        } else if (in.buf) {
            // replay_end is at most the buffer's length.
            const size_t from = static_cast<size_t>(std::min(in.replay_pos, in.replay_end));
            c.p = c.end = in.buf + from;
            in.in_place_end = in.buf + in.replay_end;
            in.has_next = false;
            stretch(in, c, 1);
        }
        ctx->consumed = 0;
        ctx->block_data = c.p;
        return 0;
    }
    for (InputBlock *&w : in.window) {
        if (!w) w = static_cast<InputBlock *>(std::malloc(sizeof(InputBlock)));
        if (!w) {
            in.failed = EALLOC;
            ctx->saved_errno = ENOMEM;
            c = ChainCursor{};
            c.window = true;
            in.has_next = false;
            ctx->consumed = 0;
            ctx->block_data = nullptr;
            return EALLOC;
        }
    }
    in.current = 0;
    pull_block(ctx, in, in.window[0]);
    in.has_next = pull_block(ctx, in, in.window[1]) > 0;
    c.node = nullptr;
    c.window = true;
    c.blk = in.window[0];
    c.p = c.blk->data + c.blk->start;
    c.end = c.blk->data + c.blk->end;
    ctx->consumed = 0;
    ctx->block_data = c.p;
    return in.failed;
}

bool window_refill(TkvInfo *ctx, ChainCursor &c, int need) {
    InputState &in = *input_of(ctx);
    if (in.kind == InputState::Kind::Push) return push_refill(ctx, in, c, need);
    if (in.in_place_end) return stretch(in, c, static_cast<size_t>(need));
    bool moved = false;
    while (c.end - c.p < need && in.has_next) {
        const int n = static_cast<int>(c.end - c.p);
        c.blk->end -= n;
        ctx->consumed += c.blk->end - c.blk->start;
        InputBlock *next = in.window[1 - in.current];
        next->start -= n;
        std::memmove(next->data + next->start, c.p, static_cast<size_t>(n));
        // The block left behind takes the input after the next one.
        InputBlock *freed = in.window[in.current];
        in.current = 1 - in.current;
        c.blk = next;
        c.p = next->data + next->start;
        c.end = next->data + next->end;
        ctx->block_data = c.p;
        in.has_next = pull_block(ctx, in, freed) > 0;
        moved = true;
    }
    return moved;
}

bool window_has_next(const TkvInfo *ctx) {
    const InputState *in = input_of(ctx);
    if (in->kind == InputState::Kind::Push) return !in->push_last || in->push_len > 0;
    return in->has_next;
}

bool replaying(const TkvInfo *ctx) {
    const InputState *in = input_of(ctx);
    return in && (in->replaying || in->walk_live);
}

} // namespace tkv

extern "C" TKV_API void tkv_set_spill_budget(TkvInfo *ctx, size_t bytes) {
    if (ctx) ctx->spill_budget = bytes;
}
