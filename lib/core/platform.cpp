// See platform.h.
#include "core/platform.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tkv {

#if defined(_WIN32)

namespace {

// UTF-8 to UTF-16; false for text that is not valid UTF-8.
bool widen(const char *text, std::wstring &out) {
    // With no output buffer this call only returns the size needed; the length of -1 makes it
    // include the terminating null, and MB_ERR_INVALID_CHARS makes invalid UTF-8 fail with 0.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), n) != n) return false;
    out.pop_back(); // the terminating null
    return true;
}

// Maps the Win32 errors that opening a temporary file can give to errno values; any other error
// becomes EIO.
int errno_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

} // namespace

FILE *open_file_for_reading(const char *path) {
    std::wstring wide;
    // A path that is not valid UTF-8 is passed to fopen unchanged rather than failing.
    if (!widen(path, wide)) return std::fopen(path, "rb");
    return _wfopen(wide.c_str(), L"rb");
}

FILE *open_temporary_file(int *err) {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    // 0 is a failure; a result above the buffer size is the length the path would need, so it did
    // not fit.
    if (n == 0 || n > MAX_PATH) {
        *err = errno_of(GetLastError());
        return nullptr;
    }
    wchar_t path[MAX_PATH + 1];
    // With 0 as the unique number this creates an empty file under a new name, which CreateFileW
    // then reopens with delete-on-close.
    if (GetTempFileNameW(dir, L"tkv", 0, path) == 0) {
        *err = errno_of(GetLastError());
        return nullptr;
    }
    // Deleted by the system when the last handle closes, also when the
    // process dies; kept in memory as far as the cache allows.
    HANDLE h = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *err = errno_of(GetLastError());
        // Removes the empty file GetTempFileNameW made, which no handle would otherwise delete.
        DeleteFileW(path);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    // The handle is owned by fd only on success; on failure it must be closed here.
    if (fd < 0) {
        *err = errno;
        CloseHandle(h);
        return nullptr;
    }
    FILE *f = _fdopen(fd, "w+b");
    if (!f) {
        *err = errno;
        // Closing fd also closes the handle, so the file is deleted.
        _close(fd);
    }
    return f;
}

int64_t tell_file(FILE *f) { return _ftelli64(f); }

int seek_file(FILE *f, int64_t pos) { return _fseeki64(f, pos, SEEK_SET); }

#else

FILE *open_file_for_reading(const char *path) { return std::fopen(path, "rb"); }

// An unlinked file made by mkstemp.
FILE *open_temporary_file(int *err) {
    const char *dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    if (!dir || !*dir) dir = "/tmp";
    std::string path = std::string(dir) + "/tkv-spill-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        *err = errno;
        return nullptr;
    }
    // Unlinked at once, the file lives only as long as fd is open, also if the process dies.
    unlink(path.c_str());
    FILE *f = fdopen(fd, "w+b");
    if (!f) {
        *err = errno;
        close(fd);
    }
    return f;
}

int64_t tell_file(FILE *f) { return static_cast<int64_t>(ftello(f)); }

int seek_file(FILE *f, int64_t pos) { return fseeko(f, static_cast<off_t>(pos), SEEK_SET); }

#endif

} // namespace tkv
