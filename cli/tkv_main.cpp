// tkv: judges the code type and the line endings of files, or converts them
// to another code type.
//
//   tkv [options] [src...]
//
// The arguments are read twice: the first pass only finds the language of the
// messages (-E) and the display type (-C), the second reads everything again
// and collects every error into one list.  Then each input is judged or
// converted in turn with one library context.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "options.h"
#include "output_file.h"
#include "platform.h"
#include "run.h"
#include "tkv.h"

using namespace tkvcli;

namespace {

// Writes the help or the version to standard output; 0, or 2 when it could
// not be written.
int put_stdout(Console &console, const std::string &text) {
    put_text(stdout, text);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int e = errno != 0 ? errno : EIO;
        console.put(stderr, M_OUTPUT_ERROR, {console.program, e, std::strerror(e), kStdoutName});
        return 2;
    }
    return 0;
}

// Sets the options of a run in its context, after the messages on options
// that exclude each other.
void apply_options(Options &o, Console &console, TkvInfo *tkv) {
    if (!o.has(OPT_DTYPE)) {
        if (o.has(OPT_ALL) && o.has(OPT_LINE)) {
            console.put(o.info, M_CONFLICT_AL, {console.program});
            o.bits &= ~OPT_LINE;
        }
    } else {
        if (o.has(OPT_ALL)) {
            console.put(o.info, M_CONFLICT_AD, {console.program});
            o.bits &= ~OPT_ALL;
        }
        if (o.has(OPT_UTFMAC)) tkv->utfmac_to = 1;
        if (o.has(OPT_HANKANA)) tkv->hankana_to = 1;
    }
    if (o.has(OPT_TEST) && o.has(OPT_VERBOSE)) console.put(o.info, M_TEST_MODE, {});
    if (o.has(OPT_SUPPRESS)) tkv->suppress = 1;
    if (o.inputs.size() > 1) o.bits |= OPT_MULTI;
    if (o.has(OPT_DTYPE) && o.has(OPT_LTYPE)) {
        tkv->mode &= ~LTYPE_MASK;
        tkv->mode |= static_cast<uint32_t>(o.line_type);
    }
}

// The run once the console is set up; the exit status.
int run(Options &options, Console &console, int argc, char **argv) {
    // Second pass: everything, with the errors in the chosen language.
    read_arguments(options, console, argc, argv, true);

    TkvInfo *tkv = create_tkv();
    if (tkv == nullptr) {
        console.put(stderr, M_ALLOC_ERROR, {console.program});
        return 2;
    }
    struct Release {
        TkvInfo *p;
        ~Release() { release_tkv(p); }
    } release{tkv};

    if (options.error_count > 0) {
        put_text(stderr, console.usage());
        put_text(stderr, options.errors);
        return 2;
    }
    if (options.has(OPT_HELP)) return put_stdout(console, console.usage());
    if (options.has(OPT_VERSION)) return put_stdout(console, console.version());

    apply_options(options, console, tkv);
    InputRunner runner(options, console, tkv);
    int status = 0;
    for (const char *input : options.inputs) status = std::max(status, runner.run(input));
    return status;
}

} // namespace

int main(int argc, char **argv) {
    // Before any file exists that a signal could leave behind.
    prepare_signals();
    prepare_process(argc, argv);
    Console console;
    console.program = program_name(argc > 0 ? argv[0] : nullptr);

    // First pass: the option bits only, so that the language and the display
    // type are known before any message is formatted.
    Options options;
    read_arguments(options, console, argc, argv, false);
    console.set_english(options.has(OPT_ENGLISH));
    console.set_display_type(options.has(OPT_CTYPE)
                                 ? display_type_from_view_type(options.view_type)
                                 : default_display_type(display_type_from_environment()));

    const int status = run(options, console, argc, argv);
    std::fflush(stdout);
    if (status != 0) std::fflush(stderr);
    return status;
}
