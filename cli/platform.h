// What the tool needs from the operating system beyond the C runtime and
// the output file (output_file.h): the POSIX forms in platform_posix.cpp,
// the Windows forms in platform_windows.cpp.
#ifndef TKV_CLI_PLATFORM_H
#define TKV_CLI_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace tkvcli {

// First thing in main.  On Windows: the arguments become UTF-8 (from the
// UTF-16 command line, so that file names in any script arrive whole) and
// the standard streams binary.  Elsewhere standard output and input that
// are not a terminal get larger buffers (output 256 KiB, input 64 KiB).
void prepare_process(int &argc, char **&argv);

// Gives the pipe that `fd` writes to (if it is one) a larger capacity, so
// that a large output goes out in fewer, larger steps with the reader
// running alongside.  Best effort: nothing happens where it cannot be done.
void widen_output_pipe(int fd);

// A large regular input file read through a window mapped onto it: the
// bytes go from the page cache straight into the library's blocks, one copy
// instead of two (kernel to stdio buffer, stdio buffer to block), and the
// memory held stays that of one window however large the file is.  A file
// that becomes shorter while it is read is a read failure (ENODATA), not a
// crash: the access beyond its new end is caught.
class MappedInput {
public:
    MappedInput() = default;
    ~MappedInput() { close(); }
    MappedInput(const MappedInput &) = delete;
    MappedInput &operator=(const MappedInput &) = delete;

    // Opens and maps the start of `path`; false when the file is small (a
    // plain read costs less), not mappable, or mapping is not done here, and
    // the caller then reads the file as usual.
    bool open(const char *path);
    void close();

    // The reader of tkv_convert_reader: up to `length` bytes, 0 at the end,
    // -1 on failure (with `error()` set).
    static ptrdiff_t read(unsigned char *dst, size_t length, void *self);
    int error() const { return error_; }

private:
    bool map_at(uint64_t offset);

    int fd_ = -1;
    uint64_t size_ = 0;      // the file's size when opened; what is read
    uint64_t pos_ = 0;       // the next byte to read
    uint64_t win_start_ = 0; // the window: file bytes [win_start_, win_end_)
    uint64_t win_end_ = 0;
    const unsigned char *win_ = nullptr;
    int error_ = 0;
};

// Whether standard input is a regular file (not a pipe or a terminal, which
// may pause between pieces).
bool stdin_is_regular_file();

enum class PathKind { Missing, Directory, Regular, Other };

// What a path names (following links); Missing, with errno set, also when
// it cannot be examined.  Names are UTF-8 on Windows.
PathKind path_kind(const char *path);

// The display type of the messages when no -C option gives one: on Windows
// that of the console's code page where the process has a console whose
// code page has one, else `from_environment`.
int default_display_type(int from_environment);

} // namespace tkvcli

#endif
