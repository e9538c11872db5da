// The input of one call, read in blocks, once or twice.
//
// Protocol.  An entry point describes its source in an InputState on its
// own stack and points ctx->input at it for the length of the call.
//
//   Pass 1 (judging): the judging code reads through read_one/read_bulk
//   (judge.h).  Every byte taken from the source is counted (`taken`); for a
//   source that cannot be read twice and will be (`record`), it is also kept
//   in the spill (memory up to the budget, then an unlinked temporary file).
//
//   Pass 2 (converting, line endings, the flags of UTF-16/32 input): the
//   walkers of the block chain (ChainCursor, internal.h) walk a window of
//   two blocks instead of a chain: the current block and the next one, which
//   is read ahead so that "another block follows" is known at every step.
//   The block change moves the unread tail into the next block's head room
//   as in a chain, and the block left behind is filled with new input.
//   Pass 2 reads the input again from a given input position: a seekable
//   stream after a seek, anything else from the spill and then on from the
//   source where pass 1 stopped.  When pass 1 saw the end of the input,
//   pass 2 reads exactly the `taken` bytes of pass 1.  A buffer is not
//   copied into blocks: the walk reads the caller's bytes where they are,
//   its one block growing along the buffer a stretch at a time (the read
//   position, and with it every position, stays where it was).
//
// A read failure in pass 2 ends the walk as if the input ended there and is
// kept in `failed`; the driver reports it (EREAD) instead of the walk's result.
// So does a source that ends in pass 2 before the bytes pass 1 took (a file
// truncated in between): EREAD with saved_errno ENODATA.
#ifndef TKV_INPUT_H
#define TKV_INPUT_H

#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/internal.h"

namespace tkv {

// Input kept while it is judged, for a second reading.
struct Spill {
    size_t budget = TKV_DEFAULT_SPILL_BUDGET;
    unsigned char *mem = nullptr; // up to `budget` bytes
    size_t mem_len = 0;
    size_t mem_cap = 0;
    FILE *file = nullptr;         // the rest, in an unlinked temporary file
    char *file_buf = nullptr;     // its stdio buffer: few large writes and reads
    uint64_t file_len = 0;
    uint64_t read_pos = 0;        // next byte to read back (pass 2)
    bool reading = false;

    // 0, or EWOPEN / EWRITE / EALLOC with *err set.
    int put(const unsigned char *data, size_t n, int *err);
    // Bytes read back from position `read_pos` (0 at the end), or EREAD.
    int get(unsigned char *dst, size_t n, int *err);
    void release();
};

struct InputState {
    enum class Kind : uint8_t { Buffer, Stdio, Callback, Push };
    Kind kind = Kind::Buffer;

    // The source.
    const unsigned char *buf = nullptr; // Buffer: the whole input
    size_t buf_len = 0;
    FILE *fp = nullptr;                 // Stdio
    bool seekable = false;              // Stdio that seek_file can take back
    int64_t fp_start = 0;               // where the input began in fp
    TkvRead read_fn = nullptr;          // Callback
    void *read_data = nullptr;

    // Pass 1.
    uint64_t taken = 0;       // bytes taken from the source
    bool source_ended = false;
    bool record = false;      // keep what is taken in the spill
    Spill spill;

    // Pass 1 going on through the window (the flags of UTF-16/32 input).
    bool walk_live = false;
    // Where the text begins (after a byte-order mark that judging took off).
    uint64_t text_start = 0;

    // Pass 2.
    bool replaying = false;
    uint64_t replay_pos = 0;  // input position of the next byte to read
    uint64_t replay_end = UINT64_MAX;
    InputBlock *window[2] = {nullptr, nullptr};
    int current = 0;          // index of the current block in `window`
    bool has_next = false;    // window[1 - current] holds the next block
    // A buffer in pass 2, read in place: where its replayed bytes end (the
    // walk's block reaches there when has_next is false).  Null otherwise.
    const unsigned char *in_place_end = nullptr;
    int failed = 0;           // EREAD (or a spill status) seen in pass 2

    // Push (the coder): the walk's one block, filled from the pieces the
    // caller pushes; the piece of the running call (what is left of it);
    // whether it ends the input.  A converter chosen for this input leaves
    // its run in `push_run` instead of running it; it writes to `push_out`.
    unsigned char *push_buf = nullptr;
    size_t push_cap = 0;
    const unsigned char *push_src = nullptr;
    size_t push_len = 0;
    bool push_last = false;
    bool push_capturing = false;
    PushRun *push_run = nullptr;
    unsigned char *push_out = nullptr;
    // A large piece is walked where the caller put it: the block carries the
    // unread tail and the piece's first bytes (a copy of `seam_src` from
    // `seam` on) until the walk is past the tail, then is the piece itself
    // (`in_place`) until push_park.
    const unsigned char *seam = nullptr;
    const unsigned char *seam_src = nullptr;
    bool in_place = false;

    ~InputState();
};

inline InputState *input_of(const TkvInfo *ctx) { return static_cast<InputState *>(ctx->input); }

// Whether the source can be read a second time without keeping it.
inline bool rereadable(const InputState &in) {
    return in.kind == InputState::Kind::Buffer || (in.kind == InputState::Kind::Stdio && in.seekable);
}

// Sets up the source of a stdio stream (seekable or not) or of a buffer.
void input_from_stdio(InputState &in, FILE *fp);
void input_from_buffer(InputState &in, const void *buf, size_t length);
// Makes `in` the call's input; `read_twice`: something reads it again after
// judging, so input that cannot give it twice is kept meanwhile.
void input_attach(TkvInfo *ctx, InputState &in, bool read_twice);

// Opens a named file for reading; on failure NULL, with saved_errno set,
// the source bits cleared and status EROPEN, as every entry point leaves it.
// `buffer`, when given, gets a larger stdio buffer for the stream; it must
// outlive the stream's fclose.
FILE *open_input_file(TkvInfo *ctx, const char *path, std::unique_ptr<char[]> *buffer = nullptr);

// The whole input of a call, once judging has taken all of it, readable at
// any position from any thread: bytes [0, mem_len) in memory (all of a
// buffer; the spill's memory part), the rest [mem_len, length) in a file
// read with positioned reads at fd_base + (position - mem_len) (a regular
// file; the spill's file).
struct WholeInput {
    const unsigned char *mem = nullptr;
    size_t mem_len = 0;
    int fd = -1;
    int64_t fd_base = 0;
    uint64_t length = 0;
    // n bytes from position pos; false on a failure (*err set; ENODATA for
    // a file that has become shorter).
    bool read(uint64_t pos, unsigned char *dst, size_t n, int *err) const;
};
// Describes the input of the running call so; false where it cannot be (a
// stream or reader not read to its end, pushed input, files on Windows).
bool whole_input(TkvInfo *ctx, WholeInput &w);

// Starts pass 2 at input position `from`.  Returns 0 or a status.
int input_replay(TkvInfo *ctx, uint64_t from);

// Pass 2 window: the first block (and the one after it).  0 or a status.
int window_begin(TkvInfo *ctx, ChainCursor &c);
// The block change in the window.
bool window_refill(TkvInfo *ctx, ChainCursor &c, int need);

} // namespace tkv

#endif // TKV_INPUT_H
