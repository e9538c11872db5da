// An output file that replaces its destination only once it is complete.
#ifndef TKV_CLI_OUTPUT_FILE_H
#define TKV_CLI_OUTPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

namespace tkvcli {

// Sets up, before any output or temporary file exists, what removes the
// temporary file of an unfinished output when a signal ends the process:
// one handler for every signal whose default action ends the process and
// that can be caught (unless the caller ignores it or something else, such
// as a sanitizer runtime, already handles it).  SIGXFSZ is ignored, so that
// writing past a file-size limit fails with EFBIG and is reported like any
// failed write.  Call it once, first thing.
void prepare_signals();

// A regular destination (or a new one) is written to a temporary file in its
// directory and renamed over it by commit(), so that a failed conversion or
// write leaves the old file as it was, and the input may be the destination
// itself.  The replacement keeps the destination's permission bits (and its
// owner where the process may set it); a new file gets 0666 less the umask.
// A symbolic link is followed: its target is replaced, the link stays.
// Destinations that are no regular files (devices, FIFOs) are written
// directly, as there is nothing to keep and nothing to rename over.
//
// The directory is held open while the output is written, and the temporary
// file is made, renamed and removed relative to it: if the directory is
// moved meanwhile, the output still lands in it and nothing is left behind.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // What open() returns for a destination that this object already
    // replaced once (an earlier input of the run wrote it).
    static constexpr int kWrittenBefore = -1;

    // Opens the output for path; 0, kWrittenBefore, or the errno of the
    // failure.
    int open(const std::string &path);
    bool is_open() const { return fp_ != nullptr; }
    FILE *stream() const { return fp_; }

    // Flushes what was written and puts it in place of the destination;
    // 0, or the errno of the failure, when the destination is left as it
    // was.  The output is closed either way.
    int commit();

    // Closes the output and removes the temporary file.
    void discard();

private:
    void close_directory();

    FILE *fp_ = nullptr;
    int dir_ = -1;           // the destination's directory, while writing through a temporary file
    std::string base_;       // the destination's name in it
    char temp_[32] = {};     // the temporary file's name in it; empty when written directly
    // Whether an existing file is replaced: then the new bytes are synced to
    // the disk before the rename, so that a crash cannot leave the old file
    // replaced by an incomplete one.  A new file has nothing to lose and
    // skips the sync, which would cost milliseconds per file.
    bool replaces_ = false;
    // The files put in place so far (device, inode).
    std::set<std::pair<std::uint64_t, std::uint64_t>> written_;
};

} // namespace tkvcli

#endif
