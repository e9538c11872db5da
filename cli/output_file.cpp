// Writing an output file through a temporary file and a rename.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

namespace tkvcli {

namespace {

// The temporary file being written, as a name in an open directory: what
// the signal handler removes.  Only one output file is open at a time.
volatile sig_atomic_t g_pending_dir = -1;
const char *volatile g_pending_name = nullptr;

extern "C" void remove_pending_temp(int sig) {
    const char *name = g_pending_name;
    const int dir = g_pending_dir;
    if (name != nullptr && dir >= 0) unlinkat(dir, name, 0);
    // End as the signal would have ended the process without the handler.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// The signals whose default action ends the process (SIGKILL and SIGSTOP
// cannot be caught; SIGXFSZ is ignored instead).
template <typename F> void for_each_ending_signal(F f) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2,
                    SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS})
        f(sig);
#ifdef SIGSTKFLT
    f(SIGSTKFLT);
#endif
#ifdef SIGPOLL
    f(SIGPOLL);
#endif
#ifdef SIGPWR
    f(SIGPWR);
#endif
#ifdef SIGEMT
    f(SIGEMT);
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
#endif
}

// Blocks the ending signals for its lifetime, so that a file made in
// between is registered for removal before a signal can end the process.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &old_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t old_;
};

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

std::string name_of(const std::string &path) {
    const size_t cut = path.rfind('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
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

// The directory operations behind OutputFile: a handle on a directory, and
// files made, renamed and removed relative to it.

// A handle on the directory `path`, or -1 with errno set.
int open_directory(const std::string &path) {
#ifdef O_PATH
    // Enough for the operations below, and works without read permission.
    return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// Makes a new file with a short random name (at most 15 characters, so that
// it fits wherever the destination's own name fits) in `dir`, open for
// writing with mode 0600; its descriptor, or -1 with errno set.
int create_temp_in(int dir, char (&name)[32]) {
    static std::mt19937_64 rng = [] {
        std::random_device rd;
        return std::mt19937_64((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(getpid()) ^
                               static_cast<uint64_t>(std::time(nullptr)));
    }();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(name, sizeof name, ".tkv-%010llx",
                      static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFULL));
        const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int rename_in(int dir, const char *from, const char *to) { return renameat(dir, from, dir, to); }

int unlink_in(int dir, const char *name) { return unlinkat(dir, name, 0); }

} // namespace

void prepare_signals() {
    struct sigaction sa {};
    sa.sa_handler = remove_pending_temp;
    sigfillset(&sa.sa_mask);
    for_each_ending_signal([&sa](int sig) {
        struct sigaction old {};
        // A signal that the caller ignores stays ignored, and one that a
        // runtime (a sanitizer) already handles stays with it.
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO))
            return;
        sigaction(sig, &sa, nullptr);
    });
    std::signal(SIGXFSZ, SIG_IGN);
}

int OutputFile::open(const std::string &path) {
    discard();
    const std::string target = resolve_links(path);
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists && S_ISDIR(st.st_mode)) return EISDIR;
    if (exists && !S_ISREG(st.st_mode)) {
        fp_ = std::fopen(path.c_str(), "wb");
        return fp_ != nullptr ? 0 : errno;
    }
    if (exists && written_.count({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) != 0)
        return kWrittenBefore;

    const int dir = open_directory(directory_of(target));
    if (dir < 0) return errno;
    dir_ = dir;
    base_ = name_of(target);
    // The rename would replace a file that may not be written: refuse as
    // opening it for writing would.
    if (exists && faccessat(dir_, base_.c_str(), W_OK, 0) != 0) {
        const int e = errno;
        close_directory();
        return e;
    }
    int fd;
    {
        SignalsHeld held;
        fd = create_temp_in(dir_, temp_);
        if (fd >= 0) {
            g_pending_dir = dir_;
            g_pending_name = temp_;
        }
    }
    if (fd < 0) {
        const int e = errno;
        temp_[0] = '\0';
        close_directory();
        return e;
    }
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
    // Larger writes, as standard output's (platform_posix.cpp); one output
    // file is open at a time.
    static char buffer[1 << 18];
    std::setvbuf(fp_, buffer, _IOFBF, sizeof buffer);
    return 0;
}

int OutputFile::commit() {
    if (fp_ == nullptr) return 0;
    errno = 0;
    int e = 0;
    if (std::fflush(fp_) != 0 || std::ferror(fp_)) e = errno != 0 ? errno : EIO;
    if (e == 0 && replaces_ && fdatasync(fileno(fp_)) != 0) e = errno;
    struct stat st {};
    const bool known = fstat(fileno(fp_), &st) == 0;
    errno = 0;
    if (std::fclose(fp_) != 0 && e == 0) e = errno != 0 ? errno : EIO;
    fp_ = nullptr;
    if (temp_[0] == '\0') return e;
    if (e == 0 && rename_in(dir_, temp_, base_.c_str()) != 0) e = errno;
    if (e != 0) {
        discard();
        return e;
    }
    g_pending_name = nullptr;
    temp_[0] = '\0';
    if (known) written_.insert({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    close_directory();
    return 0;
}

void OutputFile::discard() {
    if (fp_ != nullptr) {
        std::fclose(fp_);
        fp_ = nullptr;
    }
    if (temp_[0] != '\0') {
        unlink_in(dir_, temp_);
        g_pending_name = nullptr;
        temp_[0] = '\0';
    }
    close_directory();
}

void OutputFile::close_directory() {
    if (dir_ >= 0) {
        g_pending_dir = -1;
        close(dir_);
        dir_ = -1;
    }
}

} // namespace tkvcli
