// The Windows side of platform.h.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tkv.h"
#include "win_path.h"

namespace tkvcli {

void prepare_process(int &argc, char **&argv) {
    // Output bytes go out as they are: no CRLF for LF, no end at 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);

    int n = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return;
    // Kept for the whole run, as argv is.
    static std::vector<std::string> storage;
    static std::vector<char *> pointers;
    storage.clear();
    for (int i = 0; i < n; ++i) storage.push_back(narrow(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string &s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    argc = n;
    argv = pointers.data();
}

bool stdin_is_regular_file() {
    struct _stat64 st;
    return _fstat64(_fileno(stdin), &st) == 0 && (st.st_mode & _S_IFREG) != 0;
}

PathKind path_kind(const char *path) {
    struct _stat64 st;
    if (_wstat64(widen(path).c_str(), &st) != 0) return PathKind::Missing;
    if (st.st_mode & _S_IFDIR) return PathKind::Directory;
    if (st.st_mode & _S_IFREG) return PathKind::Regular;
    return PathKind::Other;
}

int default_display_type(int from_environment) {
    switch (GetConsoleOutputCP()) {
    case 932: return TYPE_SJIS;
    case 20932:
    case 51932: return TYPE_EUC;
    case 50220:
    case 50221:
    case 50222: return TYPE_JIS;
    case 65001: return 0; // UTF-8
    default: return from_environment; // no console (0), or no Japanese code page
    }
}

// Here output pipes keep their size and input files are read as usual.
void widen_output_pipe(int) {}

bool MappedInput::open(const char *) { return false; }
void MappedInput::close() {}
bool MappedInput::map_at(uint64_t) { return false; }
ptrdiff_t MappedInput::read(unsigned char *, size_t, void *) { return -1; }

} // namespace tkvcli
