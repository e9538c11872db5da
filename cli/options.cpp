// Reading the command line.
#include "options.h"

#include <cctype>
#include <cstring>

#include "platform.h"
#include "type_names.h"

namespace tkvcli {

namespace {

// Maps what path_kind reports for the -o path onto a DestKind; a path that cannot be examined is
// reported as Missing and so counts as DEST_MISSING.
int dest_kind_of(const char *path) {
    switch (path_kind(path)) {
    case PathKind::Missing: return DEST_MISSING;
    case PathKind::Directory: return DEST_DIRECTORY;
    case PathKind::Regular: return DEST_REGULAR;
    default: return DEST_OTHER;
    }
}

// Fills one Options from one command line. error() counts every problem, but formats a message
// only when collect_ is set.
class ArgumentReader {
public:
    ArgumentReader(Options &options, Console &console, bool collect)
        : o_(options), console_(console), collect_(collect) {}

    void read(int argc, char **argv);

private:
    // The first collected message gets a line of 80 dashes before it. error_count grows even when
    // nothing is collected, so a non-collecting pass still sees how many problems there were.
    void error(int n, std::initializer_list<Arg> args) {
        ++o_.error_count;
        if (!collect_) return;
        if (o_.errors.empty()) o_.errors = std::string(80, '-') + "\n";
        o_.errors += console_.message(n, args);
    }
    void read_type(char letter, const char *value);
    void read_line_type(const char *value);
    void check_run();

    Options &o_;
    Console &console_;
    const bool collect_;
};

void ArgumentReader::read_type(char letter, const char *value) {
    // -d marks a conversion run before its value is checked. So "-d" with no value, or "-d xyz"
    // with an unknown type, still makes check_run treat the line as a conversion.
    if (letter == 'd') o_.bits |= OPT_DTYPE;
    if (value == nullptr) {
        const TypeOptionKind kind = letter == 's' ? KIND_INPUT
                                    : letter == 'd' ? KIND_OUTPUT
                                                    : KIND_VIEW;
        error(M_NO_TYPE, {console_.program, console_.type_option_word(kind), letter});
        return;
    }
    const int type = lookup_type(value);
    if (type < 0) {
        error(M_BAD_TYPE, {console_.program, letter, value});
        return;
    }
    if (letter == 's') {
        o_.input_type = type;
        o_.bits |= OPT_STYPE;
    } else if (letter == 'd') {
        o_.output_type = type;
    } else {
        o_.view_type = type;
        o_.bits |= OPT_CTYPE;
    }
}

// Each 'a' or 'd', in either case, selects LF or CR. Any other letter is reported once per call
// however often it repeats: "-L axx" reports x once. The English message leaves out the option
// letter.
void ArgumentReader::read_line_type(const char *value) {
    bool lf = false;
    bool cr = false;
    std::string rejected;
    for (const char *p = value; *p; ++p) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        if (c == 'a') {
            lf = true;
        } else if (c == 'd') {
            cr = true;
        } else if (rejected.find(c) == std::string::npos) {
            rejected += c;
            if (console_.english())
                error(M_BAD_NEWLINE, {console_.program, *p});
            else
                error(M_BAD_NEWLINE, {console_.program, 'L', *p});
        }
    }
    // Letters of several -L options add up.
    const int had = o_.line_type;
    // Example: "-L a -L d". The first option leaves LTYPE_LF; the second sees only 'd', but lf
    // comes back from had, giving LTYPE_CRLF.
    lf = lf || had == LTYPE_LF || had == LTYPE_CRLF;
    cr = cr || had == LTYPE_CR || had == LTYPE_CRLF;
    // A value with no 'a' or 'd' (or an empty one) keeps the earlier line type, and still sets
    // OPT_LTYPE.
    o_.line_type = (lf && cr) ? LTYPE_CRLF : lf ? LTYPE_LF : cr ? LTYPE_CR : 0;
    o_.bits |= OPT_LTYPE;
}

// Options end at the first argument that is not "-" followed by something, so a lone "-" is an
// input. They also end after "--". Everything from there on is an input.
void ArgumentReader::read(int argc, char **argv) {
    int i = 1;
    for (; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] != '-' || a[1] == '\0') break;
        if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        if (a[1] == '-') {
            if (std::strcmp(a, "--help") == 0) o_.bits |= OPT_HELP;
            else if (std::strcmp(a, "--version") == 0) o_.bits |= OPT_VERSION;
            else error(M_BAD_LONG_OPTION, {console_.program, a});
            continue;
        }
        // A cluster is read letter by letter: "-qfsutf8" gives q, f, then s with the value "utf8".
        for (const char *p = a + 1; *p; ++p) {
            const char c = *p;
            if (std::strchr("CLdos", c)) {
                // The value is the rest of the cluster, else the next
                // argument unless that is an option.
                const char *value = nullptr;
                if (p[1] != '\0') value = p + 1;
                else if (i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
                switch (c) {
                case 's':
                case 'd':
                case 'C':
                    read_type(c, value);
                    break;
                case 'o':
                    if (value == nullptr) {
                        error(M_NO_DEST, {console_.program, c});
                        break;
                    }
                    o_.dest = value;
                    o_.dest_kind = dest_kind_of(value);
                    o_.bits |= OPT_DEST;
                    break;
                case 'L':
                    if (value == nullptr) {
                        error(M_NO_NEWLINE, {console_.program, c});
                        break;
                    }
                    read_line_type(value);
                    break;
                default:
                    break;
                }
                break; // the value took the rest of the cluster
            }
            switch (c) {
            case 'A': o_.bits |= OPT_ALL; break;
            case 'h': o_.bits |= OPT_NONAME; break;
            case 'H': o_.bits |= OPT_NAME; break;
            case 'l': o_.bits |= OPT_LINE; break;
            case 'q': o_.bits |= OPT_QUIET; break;
            case 'Q': o_.bits |= OPT_SUPPRESS; break;
            case 'm': o_.bits |= OPT_UTFMAC; break;
            case 'k': o_.bits |= OPT_HANKANA; break;
            case 'f':
                o_.bits |= OPT_FORCE;
                o_.force = 1;
                break;
            case 't': o_.bits |= OPT_TEST; break;
            case 'E': o_.bits |= OPT_ENGLISH; break;
            case 'v': o_.bits |= OPT_VERBOSE; break;
            default: error(M_BAD_OPTION, {console_.program, c}); break;
            }
        }
    }
    for (; i < argc; ++i) o_.inputs.push_back(argv[i]);
    // check_run sees the inputs before "-" is added. With no named input, inputs.size() is 0, not
    // above 1.
    check_run();
    if (o_.inputs.empty()) o_.inputs.push_back("-");
}

// The checks that need the whole command line.
void ArgumentReader::check_run() {
    // With -d but no -o, output goes to kStdoutName, so info moves to stderr. With several inputs,
    // the -o destination must already be a directory.
    if (o_.has(OPT_DTYPE)) {
        if (!o_.has(OPT_DEST)) {
            o_.info = stderr;
        } else if (o_.inputs.size() > 1) {
            if (o_.dest_kind == DEST_MISSING) error(M_NO_DIR, {console_.program, o_.dest});
            else if (o_.dest_kind != DEST_DIRECTORY) error(M_NEED_DIR, {console_.program, o_.dest});
        }
    } else {
        // -o or -L without -d is an error, and -t is dropped outside a conversion run.
        if (o_.bits & (OPT_DEST | OPT_LTYPE)) error(M_NEED_DTYPE, {console_.program});
        o_.bits &= ~OPT_TEST;
    }
}

} // namespace

void read_arguments(Options &options, Console &console, int argc, char **argv, bool collect) {
    // Starting from a fresh Options keeps the bits and the added-up -L letters of an earlier pass
    // out of this one.
    options = Options{};
    ArgumentReader(options, console, collect).read(argc, argv);
}

// A '/' is looked for first, so "a/b\\c" gives "b\\c". A backslash is used only when there is no
// '/': "C:\\bin\\tkv.exe" gives "tkv". A null argv0 gives "tkv".
std::string program_name(const char *argv0) {
    std::string s = argv0 ? argv0 : "tkv";
    size_t cut = s.rfind('/');
    if (cut == std::string::npos) cut = s.rfind('\\');
    if (cut != std::string::npos) s.erase(0, cut + 1);
    if (s.size() >= 4 && compare_nocase(s.c_str() + s.size() - 4, ".exe") == 0)
        s.erase(s.size() - 4);
    return s;
}

} // namespace tkvcli
