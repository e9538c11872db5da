// OutputFile on Windows: the temporary file is made in the destination's
// directory and put in its place by ReplaceFileW (which keeps the replaced
// file's attributes and security) or, for a new file, MoveFileExW.  Names
// are UTF-8 and go to the wide-character calls.
//
// The members keep their meaning but for two: base_ holds the whole
// destination path and dir_ is unused; the directory is taken from base_.
#include "output_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "win_path.h"

namespace tkvcli {

namespace {

// The temporary file being written, removed when the console's Ctrl+C,
// Ctrl+Break or closing ends the process (the handler runs on a thread of
// its own; the file was opened for sharing its deletion).
wchar_t g_pending[32768];
volatile LONG g_pending_set = 0;

BOOL WINAPI remove_pending_temp(DWORD) {
    if (InterlockedCompareExchange(&g_pending_set, 0, 1) == 1) DeleteFileW(g_pending);
    return FALSE; // and the process ends as it would have
}

void set_pending(const std::wstring &path) {
    if (path.size() >= sizeof g_pending / sizeof g_pending[0]) return;
    InterlockedExchange(&g_pending_set, 0);
    path.copy(g_pending, path.size());
    g_pending[path.size()] = L'\0';
    InterlockedExchange(&g_pending_set, 1);
}

void clear_pending() { InterlockedExchange(&g_pending_set, 0); }

std::string directory_of(const std::string &path) {
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

std::string join(const std::string &dir, const char *name) {
    if (dir.empty() || dir.back() == '\\' || dir.back() == '/' || dir.back() == ':') return dir + name;
    return dir + "\\" + name;
}

// (volume, file index) of an open file; false when unknown.
bool identity_of(HANDLE h, std::pair<std::uint64_t, std::uint64_t> &id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

bool identity_of(const std::wstring &path, std::pair<std::uint64_t, std::uint64_t> &id) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = identity_of(h, id);
    CloseHandle(h);
    return ok;
}

// A new file with a short random name in `dir`, open for writing; its
// handle, or INVALID_HANDLE_VALUE with errno set.
HANDLE create_temp_in(const std::string &dir, char (&name)[32]) {
    static std::mt19937_64 rng = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ GetCurrentProcessId() ^
                               GetTickCount64());
    }();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(name, sizeof name, ".tkv-%010llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFULL));
        HANDLE h = CreateFileW(widen(join(dir, name)).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD e = GetLastError();
        if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) {
            errno = errno_of(e);
            return INVALID_HANDLE_VALUE;
        }
    }
    errno = EEXIST;
    return INVALID_HANDLE_VALUE;
}

} // namespace

void prepare_signals() { SetConsoleCtrlHandler(remove_pending_temp, TRUE); }

int OutputFile::open(const std::string &path) {
    discard();
    const std::wstring wtarget = widen(path);
    struct _stat64 st;
    const bool exists = _wstat64(wtarget.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && (st.st_mode & _S_IFDIR)) return EISDIR;
    if (exists && !(st.st_mode & _S_IFREG)) { // a device such as NUL or CON
        fp_ = _wfopen(wtarget.c_str(), L"wb");
        return fp_ != nullptr ? 0 : errno;
    }
    std::pair<std::uint64_t, std::uint64_t> id;
    if (exists && identity_of(wtarget, id) && written_.count(id) != 0) return kWrittenBefore;
    // The replacement would replace a read-only file: refuse as opening it
    // for writing would.
    if (exists && _waccess(wtarget.c_str(), 2) != 0) return errno;

    base_ = path;
    HANDLE h = create_temp_in(directory_of(path), temp_);
    if (h == INVALID_HANDLE_VALUE) {
        temp_[0] = '\0';
        return errno;
    }
    set_pending(widen(join(directory_of(base_), temp_)));
    replaces_ = exists;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const int e = errno;
        CloseHandle(h);
        discard();
        return e;
    }
    fp_ = _fdopen(fd, "wb");
    if (fp_ == nullptr) {
        const int e = errno;
        _close(fd);
        discard();
        return e;
    }
    return 0;
}

int OutputFile::commit() {
    if (fp_ == nullptr) return 0;
    errno = 0;
    int e = 0;
    if (std::fflush(fp_) != 0 || std::ferror(fp_)) e = errno != 0 ? errno : EIO;
    if (e == 0 && replaces_) {
        HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp_)));
        if (!FlushFileBuffers(h)) e = errno_of(GetLastError());
    }
    errno = 0;
    if (std::fclose(fp_) != 0 && e == 0) e = errno != 0 ? errno : EIO;
    fp_ = nullptr;
    if (temp_[0] == '\0') return e;
    const std::wstring wtarget = widen(base_);
    const std::wstring wtemp = widen(join(directory_of(base_), temp_));
    if (e == 0) {
        bool done = false;
        if (replaces_)
            done = ReplaceFileW(wtarget.c_str(), wtemp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                nullptr);
        // A new file, or a file system without ReplaceFileW's support.
        if (!done && !MoveFileExW(wtemp.c_str(), wtarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            e = errno_of(GetLastError());
    }
    if (e != 0) {
        discard();
        return e;
    }
    clear_pending();
    temp_[0] = '\0';
    std::pair<std::uint64_t, std::uint64_t> id;
    if (identity_of(wtarget, id)) written_.insert(id);
    return 0;
}

void OutputFile::discard() {
    if (fp_ != nullptr) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    if (temp_[0] != '\0') {
        DeleteFileW(widen(join(directory_of(base_), temp_)).c_str());
        clear_pending();
        temp_[0] = '\0';
    }
}

void OutputFile::close_directory() {}

} // namespace tkvcli
