// The tool's argument reading: both passes over an arbitrary command line,
// with messages re-encoded into each display type.  The tool's source is
// compiled into this target so that its internal reader can be called
// directly, without running any input.
#define main tkv_cli_main
#include "../cli/tkv_main.cpp"
#undef main

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static const int kDisplayTypes[] = {0, TYPE_JIS, TYPE_SJIS, TYPE_EUC};
    const int display = kDisplayTypes[data[0] & 3];
    const bool english = data[0] & 4;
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

    _pname = "tkv";
    _messages = english ? _messages_en : _messages_jp;
    _io_val = english ? _io_val_en : _io_val_jp;
    _disp_type = display;
    _check_arg(argc, argv.data(), false);
    const uint32_t first_pass = _option;
    const int first_errors = _error_count;
    _check_arg(argc, argv.data(), true);

    // Both passes see the same options and the same errors; the list holds
    // them all behind its line of dashes.
    FUZZ_CHECK(_option == first_pass);
    FUZZ_CHECK(_error_count == first_errors);
    FUZZ_CHECK((_error_count == 0) == _errors.empty());
    if (_error_count > 0) FUZZ_CHECK(_errors.compare(0, 81, std::string(80, '-') + "\n") == 0);
    FUZZ_CHECK(!_inputs.empty());
    FUZZ_CHECK(_dltype == 0 || _dltype == 1 || _dltype == 2 || _dltype == 4);
    FUZZ_CHECK(_dstype >= 0 && _dstype <= 29);
    FUZZ_CHECK(_dtype >= 0 && _dtype <= 29);
    if ((_option & OPT_DTYPE) && !(_option & OPT_DEST)) FUZZ_CHECK(_gfp == stderr);
    if (!(_option & OPT_DTYPE)) FUZZ_CHECK(!(_option & OPT_TEST));
    for (const char *in : _inputs) FUZZ_CHECK(in != nullptr);
    release_contexts();
    return 0;
}
