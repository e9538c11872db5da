// The run of one input: judging it, or converting it to standard output, a
// file or a directory.
#ifndef TKV_CLI_RUN_H
#define TKV_CLI_RUN_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "console.h"
#include "options.h"
#include "output_file.h"
#include "platform.h"
#include "tkv.h"

namespace tkvcli {

class InputRunner {
public:
    // The context is the run's one context, with the options already set in
    // it; it is used for every input in turn.
    InputRunner(const Options &options, Console &console, TkvInfo *tkv)
        : o_(options), console_(console), tkv_(tkv) {}

    // Judges or converts one input ("-" is standard input) and reports it;
    // returns its status: 0 converted, 1 judged or converted with
    // unconvertible characters, 2 failed or skipped.
    int run(const char *input);

    // The conversion's observer, told the judged type before any output.
    int on_judged(int type);
    // The conversion's writer.
    int on_output(const char *data, size_t length);

private:
    int judge(bool is_stdin, const char *path);
    int convert(bool is_stdin, const char *path);

    int open_output();
    int finish_output(bool wrote, bool keep);

    int report_failure(int status);
    int report_output_failure(int e);
    int saved_errno() const;
    // The name of a type or judging result in this run's output.
    std::string name_of(int value) const;

    const Options &o_;
    Console &console_;
    TkvInfo *tkv_;

    // State of the current input.
    std::string sname_; // its name in messages
    std::string oname_; // the output file's name; empty when none is open
    int stype_ = 0;     // its judged type
    int exec_sts_ = 0;  // 2 when the observer skipped it
    FILE *out_ = stdout;
    OutputFile file_;
    bool observer_stopped_ = false;
    bool output_failed_ = false; // a failed write or commit has been reported
    bool flush_pieces_ = false;  // input that may pause: each piece goes out at once
    MappedInput mapped_;

    // Output of the whole run, until it is large enough to widen a pipe.
    size_t output_bytes_ = 0;
    bool output_widened_ = false;
};

} // namespace tkvcli

#endif
