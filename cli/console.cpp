// Formatting and re-encoding of the tool's messages.
#include "console.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "type_names.h"

namespace tkvcli {

namespace {

// Writer for tkv_convert_buffer: each piece of output is appended to the std::string that
// user_data points to, and 0 is returned for every piece.
int append_writer(const char *data, size_t length, void *user_data) {
    static_cast<std::string *>(user_data)->append(data, length);
    return 0;
}

// The cast makes bytes with the high bit set compare as 0x80 or more even where char is signed, so
// any non-ASCII byte sends the text through the conversion.
bool is_ascii(const char *text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
    return true;
}

} // namespace

// recoder_ is still null here if no text ever needed re-encoding.
Console::~Console() { release_tkv(recoder_); }

void Console::set_english(bool english) { english_ = english; }

// Returns the text unchanged for display type 0 or pure ASCII, and otherwise converts it from
// UTF-8 to display_type_ on the private context.
std::string Console::recode(const char *text, size_t length) {
    if (display_type_ == 0 || is_ascii(text, length)) return std::string(text, length);
    // The context is made lazily; if create_tkv fails, the text stays UTF-8 and each later call
    // tries again.
    if (recoder_ == nullptr) recoder_ = create_tkv();
    if (recoder_ == nullptr) return std::string(text, length);
    std::string out;
    const int r = tkv_convert_buffer(recoder_, text, length, TYPE_UTF8, display_type_, 0,
                                     nullptr, append_writer, &out);
    // On any failure, the partly filled output is dropped and the whole UTF-8 text is returned.
    if (r != SUCCESS) return std::string(text, length);
    return out;
}

std::string Console::recode(const char *text) { return recode(text, std::strlen(text)); }

// The literal text of the format is re-encoded piece by piece between the
// conversions, so that no byte of a re-encoded text (ISO-2022-JP holds '%'
// inside its two-byte codes) is ever read as a conversion; the values are
// inserted as they are.  A format with more conversions than values leaves
// the missing ones empty; values left over are ignored.
std::string Console::format(const char *fmt, std::initializer_list<Arg> args) {
    std::string out;
    auto arg = args.begin();
    const char *lit = fmt;
    const char *p = fmt;
    while (*p) {
        if (*p != '%') {
            ++p;
            continue;
        }
        // Flushes the literal run before the '%', re-encoded as one piece.
        if (p > lit) out += recode(lit, static_cast<size_t>(p - lit));
        const char *q = p + 1;
        // "%%" gives a single '%', which is never re-encoded, and the literal text starts again
        // after it.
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
        // A conversion with no value left produces nothing but is still consumed from the format.
        if (arg != args.end()) {
            const Arg &a = *arg++;
            char buf[128];
            buf[0] = '\0';
            switch (conv) {
            case 's':
                // A %s whose value is a number, or a null string, produces nothing.
                if (a.kind == Arg::Str && a.s) out += a.s;
                break;
            case 'c':
                out += static_cast<char>(a.i);
                break;
            case 'd':
                // Arg holds integers as long long, so the length modifier is added to the parsed
                // prefix: "%5d" becomes "%5lld".
                std::snprintf(buf, sizeof buf, (flags + "lld").c_str(), a.i);
                out += buf;
                break;
            case 'x':
                // "%04x" becomes "%04llx"; a negative value prints as its 64-bit two's complement,
                // so -1 gives ffffffffffffffff.
                std::snprintf(buf, sizeof buf, (flags + "llx").c_str(),
                              static_cast<unsigned long long>(a.i));
                out += buf;
                break;
            case 'f':
                // Only a.d is read, so an integer value given for %f prints as 0.000000.
                std::snprintf(buf, sizeof buf, (flags + "f").c_str(), a.d);
                out += buf;
                break;
            // Any other conversion letter uses up a value and writes nothing.
            default:
                break;
            }
        }
        p = lit = q + 1;
    }
    // Writes the literal tail; after a lone final '%' this tail starts at that '%', and it is
    // empty when the format ends right after a conversion.
    if (*lit) out += recode(lit);
    return out;
}

std::string Console::message(int n, std::initializer_list<Arg> args) {
    // n indexes the table directly with no bounds check, so it must be one of the MessageId
    // numbers.
    return format((english_ ? _messages_en : _messages_jp)[n], args);
}

void Console::put(FILE *fp, int n, std::initializer_list<Arg> args) {
    put_text(fp, message(n, args));
}

std::string Console::type_option_word(TypeOptionKind kind) {
    return recode((english_ ? _io_val_en : _io_val_jp)[kind]);
}

std::string Console::operation_word(Operation op) {
    return recode((english_ ? _ope_msg_en : _ope_msg_jp)[op]);
}

std::string Console::usage() {
    // The order of values matches the usage formats: name twice, the type list, name four times
    // for the examples, then the version for %.2f.
    const std::string &p = program;
    return format(english_ ? _usage_fmt_en : _usage_fmt_jp,
                  {p, p, type_list(), p, p, p, p, static_cast<double>(tkv_get_version())});
}

std::string Console::version() {
    return format(english_ ? "TKV version: %.2f\n" : "TKV バージョン：%.2f\n",
                  {static_cast<double>(tkv_get_version())});
}

void put_text(FILE *fp, const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), fp);
}

int display_type_from_view_type(int type) {
    return type == TYPE_SJIS || type == TYPE_EUC || type == TYPE_JIS ? type : 0;
}

// LANG wins when set, even if it is empty; otherwise a TEMP or TMP path such as "C:\..." stands
// for ms932, which then maps to TYPE_SJIS below.
int display_type_from_environment() {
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
    // "iso" is checked first, so "iso-2022-jp" gives TYPE_JIS, "iso-8859-1" gives TYPE_SJIS, and
    // any other "iso" value gives 0 without reaching the euc or ms tests.
    const size_t iso = text.find("iso");
    if (iso != std::string::npos) {
        const std::string rest = text.substr(iso + 3);
        if (rest.find("2022") != std::string::npos) return TYPE_JIS;
        if (rest.find("8859") != std::string::npos) return TYPE_SJIS;
        return 0;
    }
    if (text.find("euc") != std::string::npos || text.find("ujis") != std::string::npos)
        return TYPE_EUC;
    // A plain substring test, so any value that contains "ms" or "windows" gives TYPE_SJIS, for
    // example "ja_jp.ms932".
    if (text.find("ms") != std::string::npos || text.find("windows") != std::string::npos)
        return TYPE_SJIS;
    return 0;
}

} // namespace tkvcli
