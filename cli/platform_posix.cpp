// The POSIX side of platform.h.
#include "platform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace tkvcli {

void prepare_process(int &, char **&) {
    // Converted text leaves in pieces of up to 8 KiB; a pipe or file takes
    // it in 256 KiB writes (a terminal keeps its line buffering): with
    // 64 KiB writes into a pipe of 64 KiB, every write filled the pipe and
    // waited for the reader (see widen_output_pipe).  A piped input is read
    // 64 KiB at a time.  (glibc takes the size only with a buffer given;
    // the pages of a buffer that a small output never reaches are never
    // touched.)
    static char out_buffer[1 << 18];
    static char in_buffer[1 << 16];
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    if (!isatty(STDIN_FILENO)) std::setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
}

void widen_output_pipe(int fd) {
#ifdef F_SETPIPE_SZ
    // 1 MiB is the most an unprivileged process may ask for by default; a
    // pipe that is already larger is left so, and a refusal (the user's
    // pipes over their limit) changes nothing.
    constexpr int kPipeBytes = 1 << 20;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int now = fcntl(fd, F_GETPIPE_SZ);
    if (now >= 0 && now < kPipeBytes) fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
#else
    (void)fd;
#endif
}

// ---------------------------------------------------------------------------
// The mapped input
// ---------------------------------------------------------------------------

namespace {

// Files from this size on are mapped; the window's size.
constexpr uint64_t kMapFrom = uint64_t{1} << 20;
constexpr uint64_t kWindowBytes = uint64_t{1} << 20;

// A page of the window beyond the end of a file that has become shorter
// raises SIGBUS.  The copy out of the window is the only code that touches
// the window, and it runs armed: the handler jumps back into the reader,
// which reports the failure.  (The reader runs on the thread that called
// the conversion: a conversion from a reader is not split among threads.)
// Any other SIGBUS gets the action that was there before.
sigjmp_buf g_bus_jump;
volatile sig_atomic_t g_bus_armed = 0;
struct sigaction g_bus_before;
bool g_bus_installed = false;

extern "C" void on_bus(int sig, siginfo_t *info, void *context) {
    if (g_bus_armed) {
        g_bus_armed = 0;
        siglongjmp(g_bus_jump, 1);
    }
    sigaction(sig, &g_bus_before, nullptr);
    if (g_bus_before.sa_flags & SA_SIGINFO) {
        if (g_bus_before.sa_sigaction != nullptr) g_bus_before.sa_sigaction(sig, info, context);
        return;
    }
    // The default action or an earlier handler: a faulting access runs
    // again and meets it; a signal that was sent is sent again.
    if (info == nullptr || info->si_code <= 0) raise(sig);
}

bool install_bus_handler() {
    if (g_bus_installed) return true;
    struct sigaction sa {};
    sa.sa_sigaction = on_bus;
    // Not blocked in its own handler: the jump leaves the handler without
    // restoring the mask.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    if (sigaction(SIGBUS, &sa, &g_bus_before) != 0) return false;
    g_bus_installed = true;
    return true;
}

} // namespace

bool MappedInput::open(const char *path) {
    close();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < kMapFrom ||
        static_cast<uint64_t>(st.st_size) > SIZE_MAX / 2 || !install_bus_handler()) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    if (!map_at(0)) {
        close();
        return false;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return true;
}

void MappedInput::close() {
    if (win_ != nullptr) munmap(const_cast<unsigned char *>(win_), win_end_ - win_start_);
    win_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = pos_ = win_start_ = win_end_ = 0;
    error_ = 0;
}

bool MappedInput::map_at(uint64_t offset) {
    if (win_ != nullptr) munmap(const_cast<unsigned char *>(win_), win_end_ - win_start_);
    win_ = nullptr;
    const size_t length = static_cast<size_t>(std::min(kWindowBytes, size_ - offset));
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // The window's pages are mapped in one go, not one fault at a time.
    flags |= MAP_POPULATE;
#endif
    void *p = mmap(nullptr, length, PROT_READ, flags, fd_, static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        error_ = errno;
        return false;
    }
    win_ = static_cast<const unsigned char *>(p);
    win_start_ = offset;
    win_end_ = offset + length;
    return true;
}

ptrdiff_t MappedInput::read(unsigned char *dst, size_t length, void *self) {
    auto *m = static_cast<MappedInput *>(self);
    if (m->error_ != 0) return -1;
    if (m->pos_ >= m->size_ || length == 0) return 0;
    if (m->pos_ >= m->win_end_ && !m->map_at(m->win_end_)) return -1;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, m->win_end_ - m->pos_));
    const unsigned char *src = m->win_ + (m->pos_ - m->win_start_);
    if (sigsetjmp(g_bus_jump, 0) != 0) {
        m->error_ = ENODATA; // the file ends before the size it had
        return -1;
    }
    g_bus_armed = 1;
    std::memcpy(dst, src, n);
    g_bus_armed = 0;
    m->pos_ += n;
    return static_cast<ptrdiff_t>(n);
}

bool stdin_is_regular_file() {
    struct stat st;
    return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

PathKind path_kind(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return PathKind::Missing;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    return PathKind::Other;
}

int default_display_type(int from_environment) { return from_environment; }

} // namespace tkvcli
