// An output file of the tool.
#ifndef TKV_CLI_OUTPUT_FILE_H
#define TKV_CLI_OUTPUT_FILE_H

#include <cstdio>
#include <string>

namespace tkvcli {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens the output for path (created or truncated); 0, or the errno of
    // the failure.
    int open(const std::string &path);
    bool is_open() const { return fp_ != nullptr; }
    FILE *stream() const { return fp_; }

    // Flushes and closes the output; 0, or the errno of the failure.
    int commit();

    // Closes the output.
    void discard();

private:
    FILE *fp_ = nullptr;
};

} // namespace tkvcli

#endif
