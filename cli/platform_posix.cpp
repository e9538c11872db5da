// The POSIX side of platform.h.
#include "platform.h"

#include <sys/stat.h>

namespace tkvcli {

void prepare_process(int &, char **&) {}

PathKind path_kind(const char *path) {
    struct stat st;
    if (stat(path, &st) != 0) return PathKind::Missing;
    if (S_ISDIR(st.st_mode)) return PathKind::Directory;
    if (S_ISREG(st.st_mode)) return PathKind::Regular;
    return PathKind::Other;
}

int default_display_type(int from_environment) { return from_environment; }

} // namespace tkvcli
