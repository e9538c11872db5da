// Judging a large input on two threads (see split.h).
#include "judge/split.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>
#include <cstring>

#include "core/input.h"
#include "core/platform.h"

#if !defined(__EMSCRIPTEN__)
#include <thread>
#define TKV_SPLIT_THREADS 1
#endif
#if defined(TKV_SPLIT_THREADS) && !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#define TKV_SPLIT_FILES 1
#endif

namespace tkv::judge {

namespace {

std::atomic<size_t> g_threshold{kSplitThreshold};
thread_local SplitOutcome g_outcome = SplitOutcome::NotTried;
thread_local State g_last_state{};

constexpr int64_t kNewBytes = kFillEnd - kHeadroom; // new bytes of every block after the first

// Input position of the first new byte of block k (k >= 1).
int64_t block_pos(int64_t k) { return kFillEnd + (k - 1) * kNewBytes; }

// What carries from one block to the next besides the counts and masks.
struct Seam {
    bool sj_prev_kana, sj_so_flag, euc_prev_kana, u8_base_waiting;
    uint8_t sj_prev_byte, sj_so_state;
    int pending[kScannerCount];
    bool operator==(const Seam &) const = default;
};

Seam seam_of(const State &st) {
    Seam s{st.sj_prev_kana, st.sj_so_flag, st.euc_prev_kana, st.u8_base_waiting,
           st.sj_prev_byte, st.sj_so_state, {}};
    std::memcpy(s.pending, st.pending, sizeof s.pending);
    return s;
}

void set_seam(State &st, const Seam &s) {
    st.sj_prev_kana = s.sj_prev_kana;
    st.sj_so_flag = s.sj_so_flag;
    st.euc_prev_kana = s.euc_prev_kana;
    st.u8_base_waiting = s.u8_base_waiting;
    st.sj_prev_byte = s.sj_prev_byte;
    st.sj_so_state = s.sj_so_state;
    std::memcpy(st.pending, s.pending, sizeof st.pending);
}

// Whether the calling thread's state at the cut (a) is the one the second
// thread started from: for every scanner that runs in a (the others stopped,
// their state at the cut does not matter).
bool seams_agree(const State &a, const Seam &entry) {
    const Seam s = seam_of(a);
    if (!a.pruned) return s == entry;
    auto runs = [&a](Scanner x) { return ((a.running >> x) & 1) != 0; };
    for (int x = 0; x < kScannerCount; ++x)
        if (runs(Scanner(x)) && s.pending[x] != entry.pending[x]) return false;
    if (runs(S_SJIS) && (s.sj_prev_kana != entry.sj_prev_kana || s.sj_so_flag != entry.sj_so_flag ||
                         s.sj_prev_byte != entry.sj_prev_byte || s.sj_so_state != entry.sj_so_state))
        return false;
    if (runs(S_EUC) && s.euc_prev_kana != entry.euc_prev_kana) return false;
    return !runs(S_UTF8) || s.u8_base_waiting == entry.u8_base_waiting;
}

// Whether the stops of the two parts fit together: the same lead.
bool stops_agree(const State &a, const State &b) { return !a.pruned || !b.pruned || a.lead == b.lead; }

// Adds the counts of a later part of the input (b) to those of the part
// before it (a); b's carried state becomes a's.  A field added to State must
// be placed here: counts add, masks join, the rest is b's.
static_assert(sizeof(State) == 5016, "State changed: place the new field in merge()");
#ifdef TKV_SPLIT_THREADS
void merge(State &a, const State &b) {
    for (int c = 0; c < kCandCount; ++c) {
        Record &r = a.rec[c];
        const Record &s = b.rec[c];
        r.valid += s.valid;
        r.invalid += s.invalid;
        r.kana += s.kana;
        r.hankana += s.hankana;
        r.hankana_penalty += s.hankana_penalty;
    }
    a.block_mask = b.block_mask;
    a.acc_mask |= b.acc_mask;
    a.ext_mask |= b.ext_mask;
    a.seven_bit = a.seven_bit && b.seven_bit;
    a.total += b.total;
    a.even_nul += b.even_nul;
    a.odd_nul += b.odd_nul;
    a.even_nul_char += b.even_nul_char;
    a.odd_nul_char += b.odd_nul_char;
    a.block_base = b.block_base;
    a.sjis2004_own_valid += b.sjis2004_own_valid;
    a.euc2004_selected = a.euc2004_selected || b.euc2004_selected;
    a.utf8_decomposed += b.utf8_decomposed;
    a.utf8_beyond_bmp += b.utf8_beyond_bmp;
    a.u16be_decomposed += b.u16be_decomposed;
    a.u16le_decomposed += b.u16le_decomposed;
    a.u16be_surrogates += b.u16be_surrogates;
    a.u16le_surrogates += b.u16le_surrogates;
    a.u32be_decomposed += b.u32be_decomposed;
    a.u32le_decomposed += b.u32le_decomposed;
    a.u32be_beyond_bmp = a.u32be_beyond_bmp || b.u32be_beyond_bmp;
    a.u32le_beyond_bmp = a.u32le_beyond_bmp || b.u32le_beyond_bmp;
    // A scanner stopped in either part counts as stopped (its counts are of
    // what it read; the unread bytes of both parts bound the rest).
    constexpr unsigned kAll = (1u << kScannerCount) - 1;
    if (a.pruned || b.pruned) {
        a.running = static_cast<uint8_t>((a.pruned ? a.running : kAll) & (b.pruned ? b.running : kAll));
        a.lead = b.pruned ? b.lead : a.lead;
        a.prune_from = b.pruned ? b.prune_from : kHeadroom;
    }
    a.pruned = a.pruned || b.pruned;
    a.unsure = a.unsure || b.unsure;
    a.u8_history_len = b.u8_history_len;
    std::memcpy(a.u8_history, b.u8_history, sizeof a.u8_history);
    a.unread.bytes += b.unread.bytes;
    for (size_t k = 0; k < std::size(a.unread.kind); ++k) a.unread.kind[k] += b.unread.kind[k];
    set_seam(a, seam_of(b));
}
#endif

} // namespace

struct SplitWork {
    // The source, read at any position: a buffer, or a file descriptor.
    const unsigned char *buf = nullptr;
    int fd = -1;
    int64_t fd_start = 0;

    int hint = 0;
    bool prune = false;
    int64_t cut = 0;  // block K: the second thread scans K .. last-1
    int64_t last = 0; // the last block, which the calling thread scans

    // Results of the second thread, read after the join.
    bool ok = false;
    Seam entry{};      // its state at the cut
    State st{};        // its counts from the cut on, its state at the end
    InputBlock blk{};  // its block after the last carry-over (the head room)
    std::atomic<bool> stop{false};

#ifdef TKV_SPLIT_THREADS
    std::thread thread;
#endif

    // Reads the new bytes of block k into the head room's end of blk.  A
    // file is read many blocks at a time.
    std::unique_ptr<unsigned char[]> chunk;
    int64_t chunk_first = 0, chunk_blocks = 0; // blocks held in chunk
    static constexpr int64_t kChunkBlocks = 128;

    bool fill(int64_t k) {
        unsigned char *dst = blk.data + kHeadroom;
        if (buf) {
            std::memcpy(dst, buf + block_pos(k), kNewBytes);
            return true;
        }
#ifdef TKV_SPLIT_FILES
        if (k < chunk_first || k >= chunk_first + chunk_blocks) {
            if (!chunk) chunk.reset(new (std::nothrow) unsigned char[kChunkBlocks * kNewBytes]);
            if (!chunk) return false;
            chunk_first = k;
            chunk_blocks = std::min(kChunkBlocks, last - k);
            WholeInput file;
            file.fd = fd;
            file.fd_base = fd_start;
            int err = 0;
            // A file shorter than it was, or unreadable: the calling thread goes on alone.
            if (!file.read(static_cast<uint64_t>(block_pos(k)), chunk.get(),
                           static_cast<size_t>(chunk_blocks * kNewBytes), &err))
                return false;
        }
        std::memcpy(dst, chunk.get() + (k - chunk_first) * kNewBytes, kNewBytes);
        return true;
#else
        return false;
#endif
    }

    void run() {
        state_init(st);
        st.partial = true;
        st.may_prune = prune;
        st.block_base = block_pos(cut - 1) - kHeadroom;
        blk.start = kHeadroom;
        for (int &s : blk.scan_pos) s = kHeadroom;
        for (int64_t k = cut - 1; k < last; ++k) {
            if (stop.load(std::memory_order_relaxed) || !fill(k)) return;
            blk.end = kFillEnd;
            if (scan_block(st, blk, false, true, hint) != BLOCK_GO_ON) return;
            carry_over(st, blk);
            if (k == cut - 1) {
                // The block before the cut only brought the readings into step.
                entry = seam_of(st);
                const int64_t base = st.block_base;
                state_init(st);
                st.partial = true;
                st.may_prune = prune;
                st.block_base = base;
                set_seam(st, entry);
            } else {
                try_prune(st, blk.data + kHeadroom, kNewBytes);
            }
        }
        ok = true;
    }
};

SplitScan::SplitScan() = default;

SplitScan::~SplitScan() { stop(); }

void SplitScan::stop() {
#ifdef TKV_SPLIT_THREADS
    if (w_ && w_->thread.joinable()) {
        w_->stop.store(true, std::memory_order_relaxed);
        w_->thread.join();
    }
#endif
    w_.reset();
}

void SplitScan::start(TkvInfo *ctx, InputState *in, int first_bytes, int hint, bool prune) {
    g_outcome = SplitOutcome::NotTried;
    block_ = 0;
#ifdef TKV_SPLIT_THREADS
    if (!in || ctx->pushback_top != ctx->pushback_base) return;
    const unsigned char *buf = nullptr;
    int fd = -1;
    int64_t total = -1;
    if (in->kind == InputState::Kind::Buffer) {
        if (!in->buf || ctx->src_cur != in->buf + first_bytes) return;
        buf = in->buf;
        total = static_cast<int64_t>(in->buf_len);
    }
#ifdef TKV_SPLIT_FILES
    else if (in->kind == InputState::Kind::Stdio && in->seekable && in->fp && in->taken == static_cast<uint64_t>(first_bytes)) {
        struct stat sb;
        fd = ::fileno(in->fp);
        if (fd < 0 || ::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return;
        total = static_cast<int64_t>(sb.st_size) - in->fp_start;
    }
#endif
    if (total < 0 || static_cast<size_t>(total) < g_threshold.load(std::memory_order_relaxed)) return;
    // Block `last` holds the end of the input; with the block before the
    // cut scanned twice, cutting at half way evens the two threads' work.
    const int64_t last = total <= kFillEnd ? 0 : (total - kFillEnd + kNewBytes - 1) / kNewBytes;
    const int64_t cut = last / 2;
    if (cut < 2 || last - cut < 1) return;
    try {
        auto w = std::make_unique<SplitWork>();
        w->buf = buf;
        w->fd = fd;
        w->fd_start = in->fp_start;
        w->last = last;
        w->cut = cut;
        w->hint = hint;
        w->prune = prune;
        SplitWork *p = w.get();
        w->thread = std::thread([p] { p->run(); });
        w_ = std::move(w);
    } catch (...) {
        return; // no memory or no thread to be had: one thread does it all
    }
#else
    (void)ctx;
    (void)in;
    (void)first_bytes;
    (void)hint;
    (void)prune;
#endif
}

bool SplitScan::after_block(TkvInfo *ctx, State &st, InputBlock &blk) {
    ++block_;
#ifdef TKV_SPLIT_THREADS
    if (!w_ || block_ != w_->cut) return false;
    SplitWork &w = *w_;
    w.thread.join();
    g_outcome = SplitOutcome::Redone;
    InputState *in = input_of(ctx);
    if (!w.ok || !seams_agree(st, w.entry) || !stops_agree(st, w.st) || st.block_base != block_pos(w.cut) - kHeadroom)
        return false;
    // The calling thread goes on at the last block.
    const int64_t next = block_pos(w.last);
    if (w.buf) {
        ctx->src_cur = w.buf + next;
    } else if (seek_file(in->fp, in->fp_start + next) != 0) {
        return false;
    }
    ctx->pushback_top = ctx->pushback_base; // the byte looked ahead at the cut
    in->taken = static_cast<uint64_t>(next);
    merge(st, w.st);
    std::memcpy(blk.data, w.blk.data, kHeadroom);
    std::memcpy(blk.scan_pos, w.blk.scan_pos, sizeof blk.scan_pos);
    g_outcome = SplitOutcome::Merged;
    return true;
#else
    (void)ctx;
    (void)st;
    (void)blk;
    return false;
#endif
}

SplitOutcome last_split_outcome() { return g_outcome; }

void set_split_threshold(size_t bytes) { g_threshold.store(bytes ? bytes : kSplitThreshold); }

const State &last_judged_state() { return g_last_state; }
void keep_judged_state(const State &st) { g_last_state = st; }

} // namespace tkv::judge
