// The tool's argument reading: both passes over an arbitrary command line,
// with messages re-encoded into each display type.  Links the tool's own
// option reader; no input is run.
#include <cstdint>
#include <string>
#include <vector>

#include "console.h"
#include "fuzz_common.h"
#include "options.h"

using namespace tkvcli;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const int kDisplayTypes[] = {0, TYPE_JIS, TYPE_SJIS, TYPE_EUC};
    static Console console;
    console.set_display_type(kDisplayTypes[data[0] & 3]);
    console.set_english(data[0] & 4);
    ++data;
    --size;

    // Arguments are the NUL-separated pieces of the input.
    std::vector<std::string> pieces{"tkv"};
    std::string cur;
    for (size_t i = 0; i < size && pieces.size() < 64; ++i) {
        if (data[i] == 0) {
            pieces.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    if (!cur.empty()) pieces.push_back(cur);
    std::vector<char *> argv;
    for (auto &p : pieces) argv.push_back(p.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(pieces.size());

    Options o;
    read_arguments(o, console, argc, argv.data(), false);
    const uint32_t first_pass = o.bits;
    const int first_errors = o.error_count;
    FUZZ_CHECK(o.errors.empty());
    read_arguments(o, console, argc, argv.data(), true);

    // Both passes see the same options and the same errors; the list holds
    // them all behind its line of dashes.
    FUZZ_CHECK(o.bits == first_pass);
    FUZZ_CHECK(o.error_count == first_errors);
    FUZZ_CHECK((o.error_count == 0) == o.errors.empty());
    if (o.error_count > 0) FUZZ_CHECK(o.errors.compare(0, 81, std::string(80, '-') + "\n") == 0);
    FUZZ_CHECK(!o.inputs.empty());
    FUZZ_CHECK(o.line_type == 0 || o.line_type == LTYPE_LF || o.line_type == LTYPE_CR ||
               o.line_type == LTYPE_CRLF);
    FUZZ_CHECK(o.input_type >= 0 && o.input_type <= 29);
    FUZZ_CHECK(o.output_type >= 0 && o.output_type <= 29);
    if (o.has(OPT_DTYPE) && !o.has(OPT_DEST)) FUZZ_CHECK(o.info == stderr);
    if (!o.has(OPT_DTYPE)) FUZZ_CHECK(!o.has(OPT_TEST));
    for (const char *in : o.inputs) FUZZ_CHECK(in != nullptr);
    return 0;
}
