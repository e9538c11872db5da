// An output file that replaces its destination only once it is complete.
#ifndef TKV_CLI_OUTPUT_FILE_H
#define TKV_CLI_OUTPUT_FILE_H

#include <cstdio>
#include <string>

namespace tkvcli {

// A regular destination (or a new one) is written to a temporary file in its
// directory and renamed over it by commit(), so that a failed conversion or
// write leaves the old file as it was, and the input may be the destination
// itself.  The replacement keeps the destination's permission bits (and its
// owner where the process may set it); a new file gets 0666 less the umask.
// A symbolic link is followed: its target is replaced, the link stays.
// Destinations that are no regular files (devices, FIFOs) are written
// directly, as there is nothing to keep and nothing to rename over.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens the output for path; 0, or the errno of the failure.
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
    FILE *fp_ = nullptr;
    std::string target_; // the file that commit() replaces
    std::string temp_;   // empty when the destination is written directly
    // Whether an existing file is replaced: then the new bytes are synced to
    // the disk before the rename, so that a crash cannot leave the old file
    // replaced by an incomplete one.  A new file has nothing to lose and
    // skips the sync, which would cost milliseconds per file.
    bool replaces_ = false;
};

} // namespace tkvcli

#endif
