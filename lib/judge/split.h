// Judging a large input on two threads.
//
// The input is cut at a block boundary B near its middle.  While the calling
// thread scans the blocks before B as usual, a second thread scans the
// blocks from B up to (not including) the last one with a state of its own.
// That state starts from a fresh one that has scanned the block before B
// (its counts thrown away): the readings of every scanner fall into step
// again within a few characters, so at B it is, in all but odd inputs, the
// state the calling thread reaches there.  When the calling thread reaches B
// it compares the two (everything that carries from block to block besides
// the counts); only when they are equal does it add the second thread's
// counts to its own, take over its carried state, skip to the last block
// and go on.  Otherwise it goes on reading after B itself, as with one
// thread.  Either way the counts are the ones a single pass makes.
//
// Taken only for input that can be read at any position without disturbing
// the calling thread: a caller's buffer, and a regular file given as a
// stdio stream (read with positioned reads).  The last block stays with the
// calling thread, since the end-of-input steps need the counts of all of it.
#ifndef TKV_JUDGE_SPLIT_H
#define TKV_JUDGE_SPLIT_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "judge/judge.h"

namespace tkv {
struct InputState;
}

namespace tkv::judge {

// Inputs shorter than this are judged on one thread: starting a thread and
// scanning a block twice cost more than they save.
constexpr size_t kSplitThreshold = size_t{4} << 20;

struct SplitWork;

class SplitScan {
public:
    SplitScan();
    ~SplitScan(); // stops and joins the second thread
    SplitScan(const SplitScan &) = delete;
    SplitScan &operator=(const SplitScan &) = delete;

    // Starts the second thread when the input qualifies.  `first_bytes`:
    // the bytes already in block 0 (the byte-order-mark check); `prune`:
    // its scanners may stop as the calling thread's may (prune.cpp).  With
    // scanners stopped in either thread, the states need to agree at the cut
    // only for the scanners that run in the calling thread, and a scanner
    // stopped in either counts as stopped after the merge.
    void start(TkvInfo *ctx, InputState *in, int first_bytes, int hint, bool prune = false);

    // Called by the calling thread after it has scanned a block and carried
    // its tail over.  At the cut it waits for the second thread and, when the
    // states agree, merges its work into st and blk and moves the source to
    // the last block.  Returns false when nothing changed.
    bool after_block(TkvInfo *ctx, State &st, InputBlock &blk);

    // Stops and drops the second thread: the calling thread goes on alone.
    void stop();

private:
    std::unique_ptr<SplitWork> w_;
    int64_t block_ = 0; // index of the next block the calling thread scans
};

// For tests.
enum class SplitOutcome { NotTried, Merged, Redone };
// How the last judgement on this thread went.
SplitOutcome last_split_outcome();
// Inputs of at least `bytes` are split (0: back to kSplitThreshold).
void set_split_threshold(size_t bytes);
// The state of the last judgement on this thread just before the decision.
const State &last_judged_state();
void keep_judged_state(const State &st);

} // namespace tkv::judge

#endif // TKV_JUDGE_SPLIT_H
