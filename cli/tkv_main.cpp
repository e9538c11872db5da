// tkv: judges the code type and the line endings of files, or converts them
// to another code type.
//
//   tkv [options] [src...]
//
// The arguments are read twice: the first pass only finds the language of the
// messages (-E) and the display type (-C), the second reads everything again
// and collects every error into one list.  Then each input is judged or
// converted in turn with one library context.  Messages are stored in UTF-8
// and re-encoded into the console's encoding through a second, private
// context, so that a message written while a conversion runs on the main
// context never touches that conversion.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "messages.h"
#include "tkv.h"

using namespace tkvcli;

namespace {

// ---------------------------------------------------------------------------
// Option bits of _option.
// ---------------------------------------------------------------------------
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

// Message numbers.
enum {
    M_UNKNOWN_ERROR = 0,
    M_BAD_LONG_OPTION = 1,
    M_BAD_OPTION = 2,
    M_NO_TYPE = 3,
    M_BAD_TYPE = 4,
    M_NO_INPUT = 5,
    M_NOT_REGULAR = 6,
    M_NEED_DTYPE = 7,
    M_NO_DEST = 8,
    M_NEED_DIR = 11,
    M_NO_DIR = 12,
    M_TEST_MODE = 13,
    M_NOT_EXISTS = 15,
    M_OPEN_ERROR = 16,
    M_INPUT_ERROR = 17,
    M_OUTPUT_ERROR = 18,
    M_ALLOC_ERROR = 19,
    M_CONSIDER = 21,
    M_SKIP = 22,
    M_NAMED_RESULT = 23,
    M_OPERATION = 24,
    M_BAD_BOM = 25,
    M_UNEXPECTED_EOF = 26,
    M_BAD_CHAR = 27,
    M_CONFLICT_AD = 28,
    M_NOCHAR = 29,
    M_NO_NEWLINE = 30,
    M_BAD_NEWLINE = 31,
    M_MIXED_NEWLINES = 32,
    M_NEWLINE_SKIPPED = 33,
    M_CONFLICT_AL = 34,
};

const char _STDOUT_NAME_[] = "STDOUT";
const char _STDIN_NAME_[] = "STDIN(-)";

// ---------------------------------------------------------------------------
// State of the run.
// ---------------------------------------------------------------------------
uint32_t _option = 0;
int _dstype = TYPE_ASCII;
int _dtype = 0;
int _tkv_ctype = 0;
int _dltype = 0;
const char *_dname = _STDOUT_NAME_;
int _dstat = 0;
std::string _pname;

std::string _sname;
std::string _oname;
int _stype = 0;
int _exec_sts = 0;
FILE *_ofp = nullptr;
FILE *_gfp = nullptr;

const char *const *_messages = _messages_jp;
const char *const *_ope_msg = _ope_msg_jp;
const char *const *_io_val = _io_val_jp;
const char *_usage_fmt = _usage_fmt_jp;

TkvInfo *_tkv = nullptr;
int _is_forced = 0;

// The display type (2, 6 or 9), 0 when messages stay in UTF-8, and the
// private context that re-encodes them.
int _disp_type = 0;
TkvInfo *_mtkv = nullptr;

std::vector<const char *> _inputs;
std::string _errors; // the error list of the argument pass
int _error_count = 0;
bool _collect = false; // whether this argument pass formats its errors

// Per-input flags of a conversion.
bool _observer_stopped = false;
bool _output_failed = false;
int _write_errno = 0; // errno of the failed write

// ---------------------------------------------------------------------------
// Message re-encoding.
// ---------------------------------------------------------------------------
int _buf_writer(const char *data, size_t length, void *user_data) {
    static_cast<std::string *>(user_data)->append(data, length);
    return 0;
}

bool is_ascii(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

// Re-encodes a piece of UTF-8 text of the tool into the display type.
// ASCII reads the same in all three display types and is passed through.
// If the conversion cannot run, the text stays in UTF-8.
std::string change_locale(const char *text, size_t length) {
    if (_disp_type == 0 || is_ascii(text, length)) return std::string(text, length);
    if (_mtkv == nullptr) _mtkv = create_tkv();
    if (_mtkv == nullptr) return std::string(text, length);
    std::string out;
    const int r = tkv_convert_buffer(_mtkv, text, length, TYPE_UTF8, _disp_type, 0,
                                     nullptr, _buf_writer, &out);
    if (r != SUCCESS) return std::string(text, length);
    return out;
}

std::string change_locale(const char *text) { return change_locale(text, std::strlen(text)); }

// One value put into a message format.
struct Arg {
    enum Kind { Str, Int, Dbl } kind;
    const char *s = nullptr;
    long long i = 0;
    double d = 0.0;

    Arg(const char *v) : kind(Str), s(v) {}
    Arg(const std::string &v) : kind(Str), s(v.c_str()) {}
    template <typename T>
        requires std::is_integral_v<T>
    Arg(T v) : kind(Int), i(static_cast<long long>(v)) {}
    Arg(double v) : kind(Dbl), d(v) {}
};

// Fills a format of the tool's tables.  The literal text of the format is
// re-encoded piece by piece between the conversions, so that no byte of a
// re-encoded text (ISO-2022-JP holds '%' inside its two-byte codes) is ever
// read as a conversion; the values are inserted as they are.  A format with
// more conversions than values leaves the missing ones empty; values left
// over are ignored.
std::string format_message(const char *fmt, std::initializer_list<Arg> args) {
    std::string out;
    auto arg = args.begin();
    const char *lit = fmt;
    const char *p = fmt;
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        if (p > lit) out += change_locale(lit, static_cast<size_t>(p - lit));
        const char *q = p + 1;
        if (*q == '%') {
            out += '%';
            p = lit = q + 1;
            continue;
        }
        while (*q && std::strchr("-+ #0", *q)) ++q;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        if (*q == '.') {
            ++q;
            while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        }
        const char conv = *q;
        if (conv == '\0') { // a lone '%' at the end is text
            lit = p;
            break;
        }
        std::string flags(p, static_cast<size_t>(q - p)); // "%", flags, width, precision
        if (arg != args.end()) {
            const Arg &a = *arg++;
            char buf[128];
            buf[0] = '\0';
            switch (conv) {
            case 's':
                if (a.kind == Arg::Str && a.s) out += a.s;
                break;
            case 'c':
                out += static_cast<char>(a.i);
                break;
            case 'd':
                std::snprintf(buf, sizeof buf, (flags + "lld").c_str(), a.i);
                out += buf;
                break;
            case 'x':
                std::snprintf(buf, sizeof buf, (flags + "llx").c_str(),
                              static_cast<unsigned long long>(a.i));
                out += buf;
                break;
            case 'f':
                std::snprintf(buf, sizeof buf, (flags + "f").c_str(), a.d);
                out += buf;
                break;
            default:
                break;
            }
        }
        p = lit = q + 1;
    }
    if (*lit) out += change_locale(lit);
    return out;
}

// Writes message n of the chosen language.
void put_message(FILE *fp, int n, std::initializer_list<Arg> args) {
    const std::string text = format_message(_messages[n], args);
    std::fwrite(text.data(), 1, text.size(), fp);
}

void put_text(FILE *fp, const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), fp);
}

std::string usage_text() {
    const std::string &p = _pname;
    return format_message(_usage_fmt,
                          {p, p, p, p, p, p, static_cast<double>(tkv_get_version())});
}

std::string version_text() {
    const char *fmt = (_option & OPT_ENGLISH) ? "TKV version: %.2f\n" : "TKV バージョン：%.2f\n";
    return format_message(fmt, {static_cast<double>(tkv_get_version())});
}

// The display type: -C, else LANG, else a Windows-like TEMP or TMP.
int display_type() {
    if (_option & OPT_CTYPE) {
        if (_tkv_ctype == TYPE_SJIS || _tkv_ctype == TYPE_EUC || _tkv_ctype == TYPE_JIS)
            return _tkv_ctype;
        return 0;
    }
    std::string text;
    if (const char *lang = std::getenv("LANG")) {
        text = lang;
    } else {
        const char *t = std::getenv("TEMP");
        if (t == nullptr) t = std::getenv("TMP");
        if (t && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':' && t[2] == '\\')
            text = "ms932";
        else
            return 0;
    }
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t iso = text.find("iso");
    if (iso != std::string::npos) {
        const std::string rest = text.substr(iso + 3);
        if (rest.find("2022") != std::string::npos) return TYPE_JIS;
        if (rest.find("8859") != std::string::npos) return TYPE_SJIS;
        return 0;
    }
    if (text.find("euc") != std::string::npos || text.find("ujis") != std::string::npos)
        return TYPE_EUC;
    if (text.find("ms") != std::string::npos || text.find("windows") != std::string::npos)
        return TYPE_SJIS;
    return 0;
}

// ---------------------------------------------------------------------------
// Type names.
// ---------------------------------------------------------------------------
struct NamedType {
    const char *name;
    int type;
};

const NamedType kShortNames[] = {
    {"j", 2},     {"j1", 3},     {"j2", 4},    {"j3", 5},     {"s", 6},     {"s1", 7},
    {"s2", 8},    {"e", 9},      {"e1", 10},   {"e2", 11},    {"e3", 12},   {"e4", 13},
    {"u8", 20},   {"u8m", 21},   {"ub", 22},   {"u16b", 22},  {"ubm", 23},  {"u16bm", 23},
    {"ul", 24},   {"u16l", 24},  {"ulm", 25},  {"u16lm", 25}, {"u32b", 26}, {"u32bm", 27},
    {"u32l", 28}, {"u32lm", 29},
};

// Sorted without regard to the case of ASCII letters.
const NamedType kFormalNames[] = {
    {"CP20932", 10},          {"CP50221", 3},        {"CP51932", 11},
    {"CP932", 7},             {"EUC-JIS-2004", 13},  {"EUC-JP", 9},
    {"eucJP-ms", 12},         {"ISO-2022-JP", 2},    {"ISO-2022-JP-2004", 4},
    {"ISO-2022-JP-3", 5},     {"Shift_JIS", 6},      {"Shift_JIS-2004", 8},
    {"UTF-16BE", 22},         {"UTF-16BE-BOM", 23},  {"UTF-16LE", 24},
    {"UTF-16LE-BOM", 25},     {"UTF-32BE", 26},      {"UTF-32BE-BOM", 27},
    {"UTF-32LE", 28},         {"UTF-32LE-BOM", 29},  {"UTF-8", 20},
    {"UTF-8-BOM", 21},
};

int compare_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        const int ca = std::toupper(static_cast<unsigned char>(*a));
        const int cb = std::toupper(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// The code type named by an option value, or -1.
int lookup_type(const char *value) {
    for (const NamedType &n : kShortNames)
        if (std::strcmp(n.name, value) == 0) return n.type;
    int lo = 0;
    int hi = static_cast<int>(sizeof kFormalNames / sizeof kFormalNames[0]) - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = compare_nocase(value, kFormalNames[mid].name);
        if (c == 0) return kFormalNames[mid].type;
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

const char *const kTypeNames[30] = {
    "Empty",    "ascii",        "iso-2022-jp", "cp50221",      "iso-2022-jp-2004",
    "iso-2022-jp-3", "shift_jis", "cp932",     "shift_jis-2004", "euc-jp",
    "cp20932",  "cp51932",      "eucJP-ms",    "euc-jis-2004", nullptr,
    nullptr,    nullptr,        nullptr,       nullptr,        nullptr,
    "utf-8",    "utf-8_bom",    "utf-16be",    "utf-16be_bom", "utf-16le",
    "utf-16le_bom", "utf-32be", "utf-32be_bom", "utf-32le",    "utf-32le_bom",
};

// The candidate flags of an undecided judgement, in the order of their list.
const struct {
    uint32_t flag;
    int type;
} kCandidates[] = {
    {FLAG_ASCII, 1},     {FLAG_JIS, 2},         {FLAG_JIS_CP50221, 3},  {FLAG_JIS_2004, 4},
    {FLAG_JIS_3, 5},     {FLAG_SJIS, 6},        {FLAG_SJIS_CP932, 7},   {FLAG_SJIS_2004, 8},
    {FLAG_EUC, 9},       {FLAG_EUC_CP20932, 10}, {FLAG_EUC_CP51932, 11}, {FLAG_EUC_MS, 12},
    {FLAG_EUC_2004, 13}, {FLAG_UTF16BE, 22},    {FLAG_UTF16LE, 24},     {FLAG_UTF8, 20},
    {FLAG_UTF32BE, 26},  {FLAG_UTF32LE, 28},
};

std::string _get_type_name(int value) {
    if (value < 0) return "Unknown";
    if (value < 64) return value < 30 && kTypeNames[value] ? kTypeNames[value] : "Unknown";
    const uint32_t v = static_cast<uint32_t>(value);
    for (const auto &c : kCandidates) {
        if (v == c.flag) {
            std::string name = kTypeNames[c.type];
            if (!(_option & OPT_QUIET)) name += "?";
            return name;
        }
    }
    std::string list;
    for (const auto &c : kCandidates) {
        if (v & c.flag) {
            if (!list.empty()) list += ", ";
            list += kTypeNames[c.type];
        }
    }
    return list.empty() ? "Unknown" : list;
}

// ---------------------------------------------------------------------------
// Reading the arguments.
// ---------------------------------------------------------------------------
void add_error(int n, std::initializer_list<Arg> args) {
    ++_error_count;
    if (!_collect) return;
    if (_errors.empty()) _errors = std::string(80, '-') + "\n";
    _errors += format_message(_messages[n], args);
}

int stat_kind(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return 1;
    if (S_ISREG(st.st_mode)) return 2;
    return 9;
}

void read_ltype(const char *value) {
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
            if (_option & OPT_ENGLISH)
                add_error(M_BAD_NEWLINE, {_pname, *p});
            else
                add_error(M_BAD_NEWLINE, {_pname, 'L', *p});
        }
    }
    // Letters of several -L options add up.
    const bool had_lf = _dltype == 1 || _dltype == 4;
    const bool had_cr = _dltype == 2 || _dltype == 4;
    lf = lf || had_lf;
    cr = cr || had_cr;
    _dltype = (lf && cr) ? 4 : lf ? 1 : cr ? 2 : 0;
    _option |= OPT_LTYPE;
}

void _check_arg(int argc, char **argv, bool collect) {
    _collect = collect;
    _option = 0;
    _dltype = 0;
    _gfp = stdout;
    _dstype = TYPE_ASCII;
    _dtype = 0;
    _tkv_ctype = 0;
    _dname = _STDOUT_NAME_;
    _dstat = 0;
    _is_forced = 0;
    _inputs.clear();
    _errors.clear();
    _error_count = 0;

    int i = 1;
    for (; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] != '-' || a[1] == '\0') break;
        if (std::strcmp(a, "--") == 0) {
            ++i;
            break;
        }
        if (a[1] == '-') {
            if (std::strcmp(a, "--help") == 0) _option |= OPT_HELP;
            else if (std::strcmp(a, "--version") == 0) _option |= OPT_VERSION;
            else add_error(M_BAD_LONG_OPTION, {_pname, a});
            continue;
        }
        for (const char *p = a + 1; *p; ++p) {
            const char c = *p;
            if (std::strchr("CLdos", c)) {
                const char *value = nullptr;
                if (p[1] != '\0') value = p + 1;
                else if (i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
                switch (c) {
                case 's':
                case 'd':
                case 'C': {
                    const int kind = c == 's' ? 0 : c == 'd' ? 1 : 2;
                    if (c == 'd') _option |= OPT_DTYPE;
                    if (value == nullptr) {
                        add_error(M_NO_TYPE, {_pname, change_locale(_io_val[kind]), c});
                        break;
                    }
                    const int type = lookup_type(value);
                    if (type < 0) {
                        add_error(M_BAD_TYPE, {_pname, c, value});
                        break;
                    }
                    if (c == 's') {
                        _dstype = type;
                        _option |= OPT_STYPE;
                    } else if (c == 'd') {
                        _dtype = type;
                    } else {
                        _tkv_ctype = type;
                        _option |= OPT_CTYPE;
                    }
                    break;
                }
                case 'o':
                    if (value == nullptr) {
                        add_error(M_NO_DEST, {_pname, c});
                        break;
                    }
                    _dname = value;
                    _dstat = stat_kind(value);
                    _option |= OPT_DEST;
                    break;
                case 'L':
                    if (value == nullptr) {
                        add_error(M_NO_NEWLINE, {_pname, c});
                        break;
                    }
                    read_ltype(value);
                    break;
                default:
                    break;
                }
                break; // the value took the rest of the cluster
            }
            switch (c) {
            case 'A': _option |= OPT_ALL; break;
            case 'h': _option |= OPT_NONAME; break;
            case 'H': _option |= OPT_NAME; break;
            case 'l': _option |= OPT_LINE; break;
            case 'q': _option |= OPT_QUIET; break;
            case 'Q': _option |= OPT_SUPPRESS; break;
            case 'm': _option |= OPT_UTFMAC; break;
            case 'k': _option |= OPT_HANKANA; break;
            case 'f':
                _option |= OPT_FORCE;
                _is_forced = 1;
                break;
            case 't': _option |= OPT_TEST; break;
            case 'E': _option |= OPT_ENGLISH; break;
            case 'v': _option |= OPT_VERBOSE; break;
            default: add_error(M_BAD_OPTION, {_pname, c}); break;
            }
        }
    }
    for (; i < argc; ++i) _inputs.push_back(argv[i]);

    if (_option & OPT_DTYPE) {
        if (!(_option & OPT_DEST)) {
            _gfp = stderr;
        } else if (_inputs.size() > 1) {
            if (_dstat == 0) add_error(M_NO_DIR, {_pname, _dname});
            else if (_dstat != 1) add_error(M_NEED_DIR, {_pname, _dname});
        }
    } else {
        if (_option & (OPT_DEST | OPT_LTYPE)) add_error(M_NEED_DTYPE, {_pname});
        _option &= ~OPT_TEST;
    }
    if (_inputs.empty()) _inputs.push_back("-");
}

std::string _program_name(const char *argv0) {
    std::string s = argv0 ? argv0 : "tkv";
    size_t cut = s.rfind('/');
    if (cut == std::string::npos) cut = s.rfind('\\');
    if (cut != std::string::npos) s.erase(0, cut + 1);
    if (s.size() >= 4 && compare_nocase(s.c_str() + s.size() - 4, ".exe") == 0)
        s.erase(s.size() - 4);
    return s;
}

// ---------------------------------------------------------------------------
// Processing one input.
// ---------------------------------------------------------------------------
int saved_errno() {
    return _tkv->saved_errno != 0 ? _tkv->saved_errno : errno;
}

// Reports a failure of the library and gives status 2.
int _check_error(int status) {
    const int e = saved_errno();
    switch (status) {
    case ENOTEXISTS:
        put_message(stderr, M_NOT_EXISTS, {_pname, e, std::strerror(e), _sname});
        break;
    case EALLOC:
        put_message(stderr, M_ALLOC_ERROR, {_pname});
        break;
    case EROPEN:
        put_message(stderr, M_OPEN_ERROR, {_pname, e, std::strerror(e), _sname});
        break;
    case EWOPEN:
        put_message(stderr, M_OPEN_ERROR, {_pname, e, std::strerror(e), _oname});
        break;
    case EREAD:
        put_message(stderr, M_INPUT_ERROR, {_pname, e, std::strerror(e), _sname});
        break;
    case EBOM:
        put_message(stderr, M_BAD_BOM, {_pname, _sname});
        break;
    case EUEXPEOD:
        put_message(stderr, M_UNEXPECTED_EOF, {_pname, _sname});
        break;
    case ECHAR:
        put_message(stderr, M_BAD_CHAR, {_pname, _sname});
        break;
    default:
        put_message(stderr, M_UNKNOWN_ERROR, {_pname, status, e, std::strerror(e), _sname});
        break;
    }
    return 2;
}

// A write, flush or close of the output that failed: message 18 from the
// failing operation, then the report of the write status.
int report_output_failure(int e) {
    put_message(stderr, M_OUTPUT_ERROR, {_pname, e, std::strerror(e), _dname});
    _tkv->saved_errno = e;
    _output_failed = true;
    return _check_error(EWRITE);
}

int _writer(const char *data, size_t length, void *user_data) {
    (void)user_data;
    errno = 0;
    if (std::fwrite(data, 1, length, _ofp) < length) {
        const int e = errno != 0 ? errno : EIO;
        put_message(stderr, M_OUTPUT_ERROR, {_pname, e, std::strerror(e), _dname});
        _write_errno = e;
        _output_failed = true;
        return EWRITE;
    }
    return 0;
}

const char *last_component(const std::string &path) {
    size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

int _observer(int type, void *user_data) {
    (void)user_data;
    if (static_cast<unsigned>(type) > 63) {
        put_message(_gfp, M_SKIP, {_pname, _get_type_name(type), _sname});
        _exec_sts = 2;
        _observer_stopped = true;
        return -1;
    }
    if (_option & OPT_VERBOSE) {
        int op = 3;
        if (type == _dtype || (type >= 9 && type <= 13 && _dtype >= 9 && _dtype <= 13)) {
            op = 0;
        } else {
            const int bom = tkv_cmp_bom(type, _dtype);
            op = bom == 1 ? 1 : bom == -1 ? 2 : 3;
        }
        put_message(_gfp, M_OPERATION,
                    {_sname, _get_type_name(type), _dname, _get_type_name(_dtype),
                     change_locale(_ope_msg[op])});
    }
    if (!(_option & OPT_TEST) && (_option & OPT_DEST)) {
        if (_dstat == 1) {
            _oname = std::string(_dname) + "/" + last_component(_sname);
        } else {
            _oname = _dname;
        }
        if (_dname == _STDOUT_NAME_) {
            _ofp = stdout;
        } else {
            FILE *fp = std::fopen(_oname.c_str(), "wb");
            if (fp == nullptr) {
                const int e = errno;
                put_message(stderr, M_OPEN_ERROR, {_pname, e, std::strerror(e), _oname});
                put_message(stderr, M_OPEN_ERROR, {_pname, e, std::strerror(e), _dname});
                _exec_sts = 2;
                _observer_stopped = true;
                return -1;
            }
            _ofp = fp;
        }
    }
    _stype = type;
    return 0;
}

// Ends the output of one input: an output file is closed at once, so that a
// run over many inputs never holds more than one of them open; standard
// output is flushed.  A failure is reported like a failed write unless the
// writer has already reported one.  Returns the status it adds (0 or 2).
int finish_output(bool wrote) {
    int sts = 0;
    if (_ofp != nullptr && _ofp != stdout) {
        errno = 0;
        const bool bad = std::ferror(_ofp) != 0;
        const int rc = std::fclose(_ofp);
        const int e = errno != 0 ? errno : EIO;
        _ofp = stdout;
        if ((rc != 0 || bad) && !_output_failed) sts = report_output_failure(e);
    } else if (wrote) {
        errno = 0;
        const int rc = std::fflush(stdout);
        const int e = errno != 0 ? errno : EIO;
        if ((rc != 0 || std::ferror(stdout)) && !_output_failed) sts = report_output_failure(e);
        std::clearerr(stdout);
    }
    _ofp = stdout;
    return sts;
}

int convert_input(bool is_stdin, const char *path) {
    _exec_sts = 0;
    _observer_stopped = false;
    _output_failed = false;
    _ofp = stdout;
    // The record of unconvertible characters belongs to this input only (an
    // empty input or a copy runs no converter that would reset it).
    _tkv->nochar_count = 0;
    _tkv->saved_errno = 0;
    const TkvWriter writer = (_option & OPT_TEST) ? nullptr : _writer;
    const int r = is_stdin
                      ? tkv_convert_stream(_tkv, stdin, _dstype, _dtype, _is_forced, _observer,
                                           writer, nullptr)
                      : tkv_convert_file(_tkv, path, _dstype, _dtype, _is_forced, _observer,
                                         writer, nullptr);
    int sts;
    if (r < -1) {
        // The library keeps errno as it found it after closing the input;
        // the reason of a refused write is the writer's own.
        if (r == EWRITE && _output_failed) _tkv->saved_errno = _write_errno;
        sts = _check_error(r);
    } else if (_observer_stopped) {
        sts = _exec_sts;
    } else if (_tkv->nochar_count == 0) {
        sts = _exec_sts;
    } else {
        if (_option & OPT_VERBOSE) {
            put_message(_gfp, M_NOCHAR,
                        {_tkv->nochar_count, _tkv->first_nochar_index + 1,
                         static_cast<unsigned long long>(_tkv->first_nochar),
                         _tkv->last_nochar_index + 1,
                         static_cast<unsigned long long>(_tkv->last_nochar),
                         _get_type_name(_stype), _sname, _get_type_name(_dtype), _dname});
        }
        sts = 1;
    }
    const int out_sts = finish_output(writer != nullptr && !_observer_stopped);
    return std::max(sts, out_sts);
}

int judge_input(bool is_stdin, const char *path) {
    int type = -1;
    int lt = 0;
    int *type_out = (_option & OPT_ALL) ? &type : nullptr;
    int *ltype_out = (_option & OPT_LINE) ? &lt : nullptr;
    _tkv->saved_errno = 0;
    const int r = is_stdin ? tkv_judges_stream(_tkv, type_out, ltype_out, stdin, _dstype)
                           : tkv_judges_file(_tkv, type_out, ltype_out, path, _dstype);
    if (r < -1) return _check_error(r);
    const int value = type_out ? type : r;
    const bool verbose = (_option & OPT_VERBOSE) != 0;
    if (static_cast<unsigned>(value) > 63 && verbose)
        put_message(_gfp, M_CONSIDER, {_get_type_name(value), _sname});

    std::string text;
    if (_option & OPT_LINE) {
        if (value == -1) {
            text = " CR,LF-unknown";
        } else if (lt == ECTYPE) {
            if (verbose) put_message(_gfp, M_NEWLINE_SKIPPED, {_sname});
            text = " CR,LF-unknown";
        } else if (lt == 0) {
            text = " LF,CR-nothing";
        } else {
            if (lt & LTYPE_LF) text += ",LF";
            if (lt & LTYPE_CR) text += ",CR";
            if (lt & LTYPE_CRLF) text += ",CR/LF";
            if (!text.empty()) text[0] = ' ';
            if (lt > 2 && lt != 4 && verbose)
                put_message(_gfp, M_MIXED_NEWLINES, {_sname, text});
        }
    }

    const std::string name = _get_type_name(value);
    if (((_option & OPT_MULTI) && !(_option & OPT_NONAME)) || (_option & OPT_NAME)) {
        put_message(_gfp, M_NAMED_RESULT, {_sname, name, text});
    } else {
        const std::string line = name + text + "\n";
        put_text(_gfp, line);
    }
    errno = 0;
    const int rc = std::fflush(_gfp);
    if (rc != 0 || std::ferror(_gfp)) {
        const int e = errno != 0 ? errno : EIO;
        std::clearerr(_gfp);
        put_message(stderr, M_OUTPUT_ERROR, {_pname, e, std::strerror(e), _dname});
        return 2;
    }
    return 1;
}

int _execute(const char *input) {
    const bool is_stdin = std::strcmp(input, "-") == 0;
    if (is_stdin) {
        _sname = _STDIN_NAME_;
    } else {
        struct stat st;
        if (stat(input, &st) != 0) {
            put_message(stderr, M_NO_INPUT, {_pname, input});
            return 2;
        }
        if (!S_ISREG(st.st_mode)) {
            put_message(stderr, M_NOT_REGULAR, {_pname, input});
            return 2;
        }
        _sname = input;
    }
    return (_option & OPT_DTYPE) ? convert_input(is_stdin, input) : judge_input(is_stdin, input);
}

// Writes the help or the version to standard output; 0, or 2 when it could
// not be written.
int put_stdout(const std::string &text) {
    put_text(stdout, text);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int e = errno != 0 ? errno : EIO;
        put_message(stderr, M_OUTPUT_ERROR, {_pname, e, std::strerror(e), _STDOUT_NAME_});
        return 2;
    }
    return 0;
}

void release_contexts() {
    release_tkv(_tkv);
    _tkv = nullptr;
    release_tkv(_mtkv);
    _mtkv = nullptr;
}

} // namespace

int main(int argc, char **argv) {
    _pname = _program_name(argc > 0 ? argv[0] : nullptr);

    // First pass: the option bits only, so that the language and the display
    // type are known before any message is formatted.
    _check_arg(argc, argv, false);
    if (_option & OPT_ENGLISH) {
        _messages = _messages_en;
        _ope_msg = _ope_msg_en;
        _io_val = _io_val_en;
        _usage_fmt = _usage_fmt_en;
    }
    _disp_type = display_type();

    // Second pass: everything, with the errors in the chosen language.
    _check_arg(argc, argv, true);

    _tkv = create_tkv();
    if (_tkv == nullptr) {
        put_message(stderr, M_ALLOC_ERROR, {_pname});
        release_contexts();
        return 2;
    }
    if (_error_count > 0) {
        put_text(stderr, usage_text());
        put_text(stderr, _errors);
        release_contexts();
        return 2;
    }
    if (_option & OPT_HELP) {
        const int sts = put_stdout(usage_text());
        release_contexts();
        return sts;
    }
    if (_option & OPT_VERSION) {
        const int sts = put_stdout(version_text());
        release_contexts();
        return sts;
    }
    if (!(_option & OPT_DTYPE)) {
        if ((_option & OPT_ALL) && (_option & OPT_LINE)) {
            put_message(_gfp, M_CONFLICT_AL, {_pname});
            _option &= ~OPT_LINE;
        }
    } else {
        if (_option & OPT_ALL) {
            put_message(_gfp, M_CONFLICT_AD, {_pname});
            _option &= ~OPT_ALL;
        }
        if (_option & OPT_UTFMAC) _tkv->utfmac_to = 1;
        if (_option & OPT_HANKANA) _tkv->hankana_to = 1;
    }

    if ((_option & OPT_TEST) && (_option & OPT_VERBOSE)) put_message(_gfp, M_TEST_MODE, {});
    if (_option & OPT_SUPPRESS) _tkv->suppress = 1;
    if (_inputs.size() > 1) _option |= OPT_MULTI;
    if ((_option & OPT_DTYPE) && (_option & OPT_LTYPE)) {
        _tkv->mode &= ~LTYPE_MASK;
        if (_dltype == 1 || _dltype == 2 || _dltype == 4)
            _tkv->mode |= static_cast<uint32_t>(_dltype);
    }

    _ofp = stdout;
    int status = 0;
    for (const char *input : _inputs) status = std::max(status, _execute(input));

    if (_ofp == stdout || _ofp == nullptr) std::fflush(stdout);
    else std::fclose(_ofp);
    if (status != 0) std::fflush(stderr);
    release_contexts();
    return status;
}
