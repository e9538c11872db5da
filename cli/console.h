// The tool's messages: the language chosen, the console's encoding, and the
// formatting of message texts into it.
#ifndef TKV_CLI_CONSOLE_H
#define TKV_CLI_CONSOLE_H

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "tkv.h"

namespace tkvcli {

// Names shown for standard output and standard input.
inline constexpr char kStdoutName[] = "STDOUT";
inline constexpr char kStdinName[] = "STDIN(-)";

// Numbers of the messages in the tables of messages.cpp.
enum MessageId {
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
    M_WRITTEN_BEFORE = 35,
};

// Operations named by the -v report of a conversion.
enum Operation { OP_COPY = 0, OP_ADD_BOM = 1, OP_DELETE_BOM = 2, OP_CONVERT = 3 };

// Kinds of type option, for the word of message 3.
enum TypeOptionKind { KIND_INPUT = 0, KIND_OUTPUT = 1, KIND_VIEW = 2 };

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

// The message set of one run.  Texts are stored in UTF-8 and re-encoded into
// the display type through a private context of its own, so that a message
// written while a conversion runs on another context never touches that
// conversion.  The private context is made on the first text that needs it.
class Console {
public:
    Console() = default;
    ~Console();
    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // The program name put into messages.
    std::string program = "tkv";

    void set_english(bool english);
    bool english() const { return english_; }
    // TYPE_JIS, TYPE_SJIS or TYPE_EUC; 0 keeps the texts in UTF-8.
    void set_display_type(int type) { display_type_ = type; }
    int display_type() const { return display_type_; }

    // A piece of the tool's UTF-8 text in the display type.  ASCII reads the
    // same in all display types and is passed through; if the conversion
    // cannot run, the text stays in UTF-8.
    std::string recode(const char *text, size_t length);
    std::string recode(const char *text);

    // Fills a format: its literal text re-encoded, the values as they are.
    std::string format(const char *fmt, std::initializer_list<Arg> args);
    std::string message(int n, std::initializer_list<Arg> args);
    // Writes message n to fp.
    void put(FILE *fp, int n, std::initializer_list<Arg> args);

    // The word of message 3 for a kind of type option, re-encoded.
    std::string type_option_word(TypeOptionKind kind);
    // The word of the -v report for an operation, re-encoded.
    std::string operation_word(Operation op);

    std::string usage();
    std::string version();

private:
    bool english_ = false;
    int display_type_ = 0;
    TkvInfo *recoder_ = nullptr;
};

// Writes text as it is.
void put_text(FILE *fp, const std::string &text);

// The display type from the environment: LANG, else a Windows-like TEMP or
// TMP; 0 when messages stay in UTF-8.
int display_type_from_environment();

// The display type that a -C type stands for; 0 for UTF-8.
int display_type_from_view_type(int type);

} // namespace tkvcli

#endif
