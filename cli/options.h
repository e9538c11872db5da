// The tool's options and the reading of its command line.
#ifndef TKV_CLI_OPTIONS_H
#define TKV_CLI_OPTIONS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console.h"
#include "tkv.h"

namespace tkvcli {

// Bits of Options::bits.
constexpr uint32_t OPT_STYPE = 0x1;          // -s type
constexpr uint32_t OPT_DTYPE = 0x2;          // -d type: a conversion run
constexpr uint32_t OPT_DEST = 0x4;           // -o dest
constexpr uint32_t OPT_UTFMAC = 0x8;         // -m
constexpr uint32_t OPT_FORCE = 0x10;         // -f
constexpr uint32_t OPT_TEST = 0x20;          // -t
constexpr uint32_t OPT_VERBOSE = 0x40;       // -v
constexpr uint32_t OPT_QUIET = 0x80;         // -q
constexpr uint32_t OPT_MULTI = 0x100;        // more than one input
constexpr uint32_t OPT_CTYPE = 0x200;        // -C type
constexpr uint32_t OPT_ALL = 0x400;          // -A
constexpr uint32_t OPT_LINE = 0x800;         // -l
constexpr uint32_t OPT_LTYPE = 0x1000;       // -L values
constexpr uint32_t OPT_ENGLISH = 0x2000;     // -E
constexpr uint32_t OPT_NONAME = 0x4000;      // -h
constexpr uint32_t OPT_NAME = 0x8000;        // -H
constexpr uint32_t OPT_SUPPRESS = 0x10000;   // -Q
constexpr uint32_t OPT_HANKANA = 0x20000;    // -k
constexpr uint32_t OPT_VERSION = 0x40000000; // --version
constexpr uint32_t OPT_HELP = 0x80000000;    // --help

// What the -o destination was when the options were read.
enum DestKind { DEST_MISSING = 0, DEST_DIRECTORY = 1, DEST_REGULAR = 2, DEST_OTHER = 9 };

struct Options {
    uint32_t bits = 0;
    int input_type = TYPE_ASCII; // -s; the hint for judging
    int output_type = 0;         // -d
    int view_type = 0;           // -C
    int line_type = 0;           // -L: 0, LTYPE_LF, LTYPE_CR or LTYPE_CRLF
    const char *dest = kStdoutName;
    int dest_kind = DEST_MISSING;
    int force = 0; // -f, as handed to the conversion calls
    // Informative output and non-fatal messages: standard error in a
    // conversion run that writes to standard output.
    FILE *info = stdout;
    std::vector<const char *> inputs;
    // The argument errors, formatted behind a line of dashes when collected.
    std::string errors;
    int error_count = 0;

    bool has(uint32_t bit) const { return (bits & bit) != 0; }
};

// Reads the command line into options, from scratch.  Errors are counted,
// and formatted into options.errors in the console's language only when
// collect is set (the first pass only looks for the language and the display
// type).  With no input named, standard input ("-") is the one input.
void read_arguments(Options &options, Console &console, int argc, char **argv, bool collect);

// The program name for messages: the last path component of argv[0] without
// a final ".exe".
std::string program_name(const char *argv0);

} // namespace tkvcli

#endif
