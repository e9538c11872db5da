// Writing an output file through a temporary file and a rename.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <memory>

namespace tkvcli {

namespace {

// The temporary file being written, removed when a signal ends the process.
// Only one output file is open at a time.
const char *volatile g_pending_temp = nullptr;

extern "C" void remove_pending_temp(int sig) {
    if (const char *path = g_pending_temp) unlink(path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_signal_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sa.sa_handler = remove_pending_temp;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        // A signal that the caller set to be ignored stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
    // Past a file-size limit the write fails with EFBIG and is reported like
    // any failed write, instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

mode_t process_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

std::string directory_of(const std::string &path) {
    const size_t cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    if (cut == 0) return "/";
    return path.substr(0, cut);
}

// The file a path names, through symbolic links; a dangling link names the
// file it would create.
std::string resolve_links(const std::string &path) {
    std::string current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::unique_ptr<char, decltype(&std::free)> real(realpath(current.c_str(), nullptr),
                                                         &std::free);
        if (real) return real.get();
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t n = readlink(current.c_str(), link.data(), link.size());
        if (n <= 0) return current;
        link.resize(static_cast<size_t>(n));
        current = link[0] == '/' ? link : directory_of(current) + "/" + link;
    }
    return current;
}

} // namespace

int OutputFile::open(const std::string &path) {
    discard();
    target_ = resolve_links(path);
    struct stat st;
    const bool exists = stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISDIR(st.st_mode)) return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) {
        fp_ = std::fopen(path.c_str(), "wb");
        return fp_ != nullptr ? 0 : errno;
    }
    // The rename would replace a file that may not be written: refuse as
    // opening it for writing would.
    if (exists && access(target_.c_str(), W_OK) != 0) return errno;

    install_signal_handlers();
    std::string temp = directory_of(target_) + "/.tkv-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return errno;
    temp_ = temp;
    g_pending_temp = temp_.c_str();
    replaces_ = exists;
    if (exists) {
        if (st.st_uid != geteuid() || st.st_gid != getegid())
            (void)!fchown(fd, st.st_uid, st.st_gid); // best effort: root only
        fchmod(fd, st.st_mode & 07777);
    } else {
        fchmod(fd, 0666 & ~process_umask());
    }
    fp_ = fdopen(fd, "wb");
    if (fp_ == nullptr) {
        const int e = errno;
        close(fd);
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
    if (e == 0 && replaces_ && fdatasync(fileno(fp_)) != 0) e = errno;
    errno = 0;
    if (std::fclose(fp_) != 0 && e == 0) e = errno != 0 ? errno : EIO;
    fp_ = nullptr;
    if (temp_.empty()) return e;
    if (e == 0 && std::rename(temp_.c_str(), target_.c_str()) != 0) e = errno;
    if (e == 0) {
        g_pending_temp = nullptr;
        temp_.clear();
        return 0;
    }
    discard();
    return e;
}

void OutputFile::discard() {
    if (fp_ != nullptr) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        g_pending_temp = nullptr;
        temp_.clear();
    }
}

} // namespace tkvcli
