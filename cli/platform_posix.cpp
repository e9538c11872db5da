// The POSIX side of platform.h.
#include "platform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tkvcli {

void prepare_process(int &, char **&) {
    // Converted text leaves in pieces of up to 8 KiB; a pipe or file takes
    // it in 64 KiB writes (a terminal keeps its line buffering), and a piped
    // input is read 64 KiB at a time.
    // (glibc takes the size only with a buffer given.)
    static char out_buffer[1 << 16];
    static char in_buffer[1 << 16];
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    if (!isatty(STDIN_FILENO)) std::setvbuf(stdin, in_buffer, _IOFBF, sizeof in_buffer);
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
