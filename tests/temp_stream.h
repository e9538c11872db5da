// A temporary file opened for update and removed when closed, for tests
// that hand the library a FILE*. std::tmpfile under Wine takes its names
// from a counter shared by nothing, so two test processes running at once
// collide and it returns null; on Windows the name carries the process id
// and is created exclusively.
#ifndef TKV_TESTS_TEMP_STREAM_H
#define TKV_TESTS_TEMP_STREAM_H

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <filesystem>
#include <string>
#endif

inline FILE *temp_stream() {
#if defined(_WIN32)
    static unsigned counter = 0;
    const std::string dir = std::filesystem::temp_directory_path().string();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = dir + "\\tkv_test_" + std::to_string(_getpid()) + "_" +
                                 std::to_string(counter++) + ".tmp";
        const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                             _S_IREAD | _S_IWRITE);
        if (fd < 0) continue;
        if (FILE *fp = _fdopen(fd, "w+b")) return fp;
        _close(fd);
        return nullptr;
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

#endif
