// Converting a large judged input in pieces on two threads (see pieces.h).
#include "convert/pieces.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "convert/driver.h"
#include "convert/memory_out.h"
#include "core/input.h"

#if !defined(__EMSCRIPTEN__)
#include <condition_variable>
#include <mutex>
#include <thread>
#define TKV_PIECE_THREADS 1
#endif

namespace tkv {

bool MemoryOut::reserve(size_t more) {
    if (cap - len >= more) return true;
    // Starting small, so that the tests' short pieces grow (and move) it too.
    size_t want = cap ? cap : size_t{64} << 10;
    while (want - len < more) want *= 2;
    auto *grown = static_cast<unsigned char *>(std::realloc(data, want));
    if (!grown) return false;
    data = grown;
    cap = want;
    return true;
}

int MemoryOut::append(const char *d, size_t n, void *self) {
    auto *b = static_cast<MemoryOut *>(self);
    if (!b->reserve(n)) return EALLOC;
    std::memcpy(b->data + b->len, d, n);
    b->len += n;
    return 0;
}

namespace {

std::atomic<size_t> g_from{kPiecesFrom};
std::atomic<size_t> g_piece{kPieceBytes};
thread_local int g_pieces = 0;

#ifdef TKV_PIECE_THREADS

// A piece ends after the last line feed in this many bytes before its
// nominal end; without one there, the piece goes on to the next cut.
constexpr uint64_t kSeamSearch = 64 * 1024;
// Pieces converted into memory and not yet handed over, at most.
constexpr size_t kAhead = 4;
// A piece is at most this many times the nominal size.
constexpr uint64_t kLongestPiece = 4;
// Positioned reads of a piece from a file, this many bytes at a time.
constexpr size_t kReadAhead = 256 * 1024;
// The largest piece handed to the caller's writer.
constexpr size_t kWriterPiece = kBlockSize;

// Whether a conversion's output is the outputs of pieces cut after line
// feeds, each converted from a fresh start (pieces.h).
bool cuts_hold(const TkvInfo *ctx, const ConversionPlan &p) {
    if (p.copy) return false;
    if (p.sf != Family::Sjis && p.sf != Family::Euc) return false;
    if (p.df == Family::None || p.df == Family::Jis) return false;
    const unsigned lt = ctx->mode & LTYPE_MASK;
    return lt == LTYPE_KEEP || lt == LTYPE_LF || lt == LTYPE_CR || lt == LTYPE_CRLF;
}

// The position after the last line feed in [lo, hi), or 0 when there is none.
uint64_t after_last_lf(const WholeInput &w, uint64_t lo, uint64_t hi, bool *failed) {
    unsigned char buf[4096];
    while (hi > lo) {
        const uint64_t from = hi - std::min<uint64_t>(hi - lo, sizeof buf);
        const unsigned char *d;
        if (hi <= w.mem_len) {
            d = w.mem + from;
        } else {
            int err = 0;
            if (!w.read(from, buf, static_cast<size_t>(hi - from), &err)) {
                *failed = true;
                return 0;
            }
            d = buf;
        }
        for (uint64_t i = hi - from; i > 0; --i)
            if (d[i - 1] == 0x0A) return from + i;
        hi = from;
    }
    return 0;
}

// Start of every piece, then the end of the input.  Empty when the input
// cannot be read, has no cut, or has a piece longer than kLongestPiece
// times the nominal size (lines that long would hold that much output in
// memory).
std::vector<uint64_t> cut_points(const WholeInput &w, uint64_t from, uint64_t piece) {
    std::vector<uint64_t> at{from};
    bool failed = false;
    for (uint64_t x = from + piece; x < w.length; x += piece) {
        const uint64_t lo = std::max(at.back() + 1, x > kSeamSearch ? x - kSeamSearch : 0);
        const uint64_t seam = after_last_lf(w, lo, x, &failed);
        if (failed) return {};
        if (seam > at.back() && seam < w.length) at.push_back(seam);
    }
    if (at.size() < 2) return {};
    at.push_back(w.length);
    for (size_t i = 1; i < at.size(); ++i)
        if (at[i] - at[i - 1] > kLongestPiece * piece) return {};
    return at;
}

// What converting one piece gave.
struct PieceResult {
    int result = SUCCESS;
    int saved_errno = 0;
    int count = 0;
    int64_t first_index = -1, last_index = -1;
    uint64_t first_code = 0, last_code = 0;
    MemoryOut out; // reused from piece to piece, so that its pages are touched once
};

// Reads a piece from a file for the loop (a reader callback), many bytes
// at a time.
struct PieceReader {
    const WholeInput *w = nullptr;
    TkvInfo *ctx = nullptr;
    uint64_t pos = 0, end = 0;
    std::unique_ptr<unsigned char[]> buf;
    size_t have = 0, at = 0;

    static ptrdiff_t read(unsigned char *dst, size_t room, void *self) {
        auto *r = static_cast<PieceReader *>(self);
        if (r->at == r->have) {
            if (r->pos >= r->end) return 0;
            if (!r->buf) r->buf.reset(new (std::nothrow) unsigned char[kReadAhead]);
            if (!r->buf) {
                r->ctx->saved_errno = ENOMEM;
                return -1;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadAhead, r->end - r->pos));
            int err = 0;
            if (!r->w->read(r->pos, r->buf.get(), n, &err)) {
                r->ctx->saved_errno = err;
                return -1;
            }
            r->pos += n;
            r->have = n;
            r->at = 0;
        }
        const size_t k = std::min(room, r->have - r->at);
        std::memcpy(dst, r->buf.get() + r->at, k);
        r->at += k;
        return static_cast<ptrdiff_t>(k);
    }
};

struct FreeCtx {
    void operator()(TkvInfo *p) const { std::free(p); }
};

// One thread's means of converting pieces: a context of its own and a reader.
struct PieceConverter {
    const TkvInfo *ctx;        // the call's context as planned: options and tables
    const ConversionPlan *plan;
    const WholeInput *w;
    std::unique_ptr<TkvInfo, FreeCtx> sub{static_cast<TkvInfo *>(std::malloc(sizeof(TkvInfo)))};
    PieceReader reader;

    PieceConverter(const TkvInfo *c, const ConversionPlan *p, const WholeInput *in) : ctx(c), plan(p), w(in) {}

    // Converts [begin, end) of the input, the first piece when `first`, to
    // the writer (into res.out when writer is MemoryOut::append).
    void run(uint64_t begin, uint64_t end, bool first, TkvWriter writer, void *user_data, PieceResult &res) {
        res.out.len = 0;
        if (!sub) {
            res.result = EALLOC;
            res.saved_errno = ENOMEM;
            return;
        }
        TkvInfo *s = sub.get();
        // The call's context as the judgement left it, with its own input.
        std::memcpy(static_cast<void *>(s), ctx, sizeof *s);
        s->pushback_top = s->pushback_base = s->pushback;
        s->blocks = nullptr;
        s->fp = nullptr;
        s->src_cur = s->src_end = nullptr;
        s->mode &= ~MODE_SOURCE_MASK;
        s->observer = nullptr;
        s->writer = writer;
        s->user_data = user_data;
        s->saved_errno = 0;
        InputState in;
        if (end <= w->mem_len) {
            input_from_buffer(in, w->mem + begin, static_cast<size_t>(end - begin));
        } else {
            in.kind = InputState::Kind::Callback;
            reader.w = w;
            reader.ctx = s;
            reader.pos = begin;
            reader.end = end;
            reader.have = reader.at = 0;
            in.read_fn = PieceReader::read;
            in.read_data = &reader;
        }
        input_attach(s, in, false);
        int r = input_replay(s, 0);
        if (r == SUCCESS) {
            ConversionPlan p = *plan;
            if (!first) p.bom = 0; // the mark starts the whole output only
            r = run_plan(s, p);
            if (in.failed) r = in.failed == EALLOC ? EALLOC : EREAD;
        }
        s->input = nullptr;
        res.result = r;
        res.saved_errno = s->saved_errno;
        res.count = s->nochar_count;
        res.first_index = s->first_nochar_index;
        res.last_index = s->last_nochar_index;
        res.first_code = s->first_nochar;
        res.last_code = s->last_nochar;
    }
};

// The record of a piece starting at `offset` added to the call's.
void add_record(TkvInfo *ctx, const PieceResult &r, int64_t offset) {
    if (r.first_index < 0) return;
    if (ctx->first_nochar_index < 0) {
        ctx->first_nochar_index = r.first_index + offset;
        ctx->first_nochar = r.first_code;
    }
    ctx->last_nochar_index = r.last_index + offset;
    ctx->last_nochar = r.last_code;
    ctx->nochar_count = static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{ctx->nochar_count} + r.count));
}

// Hands a piece converted into memory to the caller's writer.  A writer
// that asks to stop (EUEXPEOD) gets what it was given once more, as the
// loop's last call gives the bytes it holds.
int hand_over(TkvWriter writer, void *user_data, const MemoryOut &b) {
    for (size_t at = 0; at < b.len;) {
        const size_t k = std::min(kWriterPiece, b.len - at);
        const char *d = reinterpret_cast<const char *>(b.data + at);
        const int r = writer(d, k, user_data);
        if (r == EUEXPEOD) {
            const int again = writer(d, k, user_data);
            return again != 0 ? again : EUEXPEOD;
        }
        if (r != 0) return r;
        at += k;
    }
    return SUCCESS;
}

enum class State : uint8_t { Waiting, Taken, Done };

struct Pieces {
    TkvInfo *ctx;
    // The call's context as the plan left it, which the pieces' contexts
    // copy (the call's own changes meanwhile: its record).
    std::unique_ptr<TkvInfo, FreeCtx> tmpl;
    ConversionPlan plan;
    WholeInput w;
    std::vector<uint64_t> at; // starts, then the end
    size_t n = 0;             // pieces

    std::mutex m;
    std::condition_variable cv;
    std::vector<State> state;
    std::vector<PieceResult> res;
    std::vector<MemoryOut> spare;
    size_t next_take = 0;     // first piece nobody has taken
    size_t next_give = 0;     // first piece not handed over
    bool stop = false;

    // Takes the next piece to convert into memory (the lock held); false
    // when there is none to take now.
    bool take(size_t *i) {
        if (stop || next_take >= n || next_take >= next_give + kAhead) return false;
        *i = next_take++;
        state[*i] = State::Taken;
        if (!spare.empty()) {
            res[*i].out = std::move(spare.back());
            spare.pop_back();
        }
        return true;
    }

    void convert_into_memory(PieceConverter &pc, size_t i, std::unique_lock<std::mutex> &lk) {
        lk.unlock();
        const TkvWriter writer = tmpl->writer ? MemoryOut::append : nullptr;
        pc.run(at[i], at[i + 1], i == 0, writer, &res[i].out, res[i]);
        lk.lock();
        state[i] = State::Done;
        cv.notify_all();
    }

    void second_thread() {
        PieceConverter pc(tmpl.get(), &plan, &w);
        std::unique_lock<std::mutex> lk(m);
        for (;;) {
            size_t i;
            cv.wait(lk, [&] { return stop || next_take >= n || next_take < next_give + kAhead; });
            if (!take(&i)) return;
            convert_into_memory(pc, i, lk);
        }
    }

    // Piece 0 is taken by the calling thread before the second one starts.
    int calling_thread() {
        PieceConverter pc(tmpl.get(), &plan, &w);
        const int64_t base = static_cast<int64_t>(at[0]);
        int result = SUCCESS;
        bool first = true;
        std::unique_lock<std::mutex> lk(m);
        while (next_give < n) {
            const size_t g = next_give;
            if (first || state[g] == State::Waiting) {
                // Every piece before it is out: straight to the caller's writer.
                if (!first) {
                    ++next_take;
                    state[g] = State::Taken;
                }
                first = false;
                lk.unlock();
                pc.run(at[g], at[g + 1], g == 0, ctx->writer, ctx->user_data, res[g]);
                lk.lock();
            } else if (state[g] == State::Done) {
                lk.unlock();
                if (ctx->writer && res[g].out.len) {
                    const int r = hand_over(ctx->writer, ctx->user_data, res[g].out);
                    if (r != SUCCESS) res[g].result = r;
                }
                lk.lock();
                if (res[g].out.cap) spare.push_back(std::move(res[g].out));
            } else {
                // The second thread has it: convert a later one meanwhile.
                size_t i;
                if (take(&i)) convert_into_memory(pc, i, lk);
                else cv.wait(lk);
                continue;
            }
            add_record(ctx, res[g], static_cast<int64_t>(at[g]) - base);
            ++next_give;
            cv.notify_all();
            if (res[g].result != SUCCESS) {
                result = res[g].result;
                if (res[g].saved_errno) ctx->saved_errno = res[g].saved_errno;
                break;
            }
        }
        stop = true;
        cv.notify_all();
        return result;
    }
};

#endif // TKV_PIECE_THREADS

} // namespace

int convert_in_pieces(TkvInfo *ctx, int judged, int out_type) {
    g_pieces = 0;
#ifdef TKV_PIECE_THREADS
    InputState *in = input_of(ctx);
    if (!in || in->kind == InputState::Kind::Push) return kNotInPieces;
    Pieces ps;
    ps.ctx = ctx;
    if (!whole_input(ctx, ps.w)) return kNotInPieces;
    const uint64_t from = in->text_start;
    if (ps.w.length < from || ps.w.length - from < g_from.load(std::memory_order_relaxed)) return kNotInPieces;
    // The plan installs the tables in ctx, as the conversion on one thread
    // would; the pieces' contexts copy them.
    ps.plan = plan_conversion(ctx, judged, out_type);
    if (!cuts_hold(ctx, ps.plan)) return kNotInPieces;
    ps.at = cut_points(ps.w, from, g_piece.load(std::memory_order_relaxed));
    if (ps.at.empty()) return kNotInPieces;
    ps.n = ps.at.size() - 1;
    ps.tmpl.reset(static_cast<TkvInfo *>(std::malloc(sizeof(TkvInfo))));
    if (!ps.tmpl) return kNotInPieces;
    std::memcpy(static_cast<void *>(ps.tmpl.get()), ctx, sizeof(TkvInfo));
    try {
        ps.state.assign(ps.n, State::Waiting);
        ps.res.resize(ps.n);
        ps.spare.reserve(kAhead + 2); // never grows under the lock
    } catch (...) {
        return kNotInPieces;
    }
    g_pieces = static_cast<int>(ps.n);
    record_reset(ctx);
    ps.state[0] = State::Taken;
    ps.next_take = 1;
    std::thread second;
    try {
        second = std::thread([&ps] { ps.second_thread(); });
    } catch (...) {
        // No thread to be had: the calling thread converts every piece.
    }
    const int r = ps.calling_thread();
    if (second.joinable()) second.join();
    return r;
#else
    (void)ctx;
    (void)judged;
    (void)out_type;
    return kNotInPieces;
#endif
}

void set_piece_sizes(size_t from, size_t piece) {
    g_from.store(from ? from : kPiecesFrom);
    g_piece.store(piece ? piece : kPieceBytes);
}

int last_piece_count() { return g_pieces; }

} // namespace tkv
