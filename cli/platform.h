// What the tool needs from the operating system beyond the C runtime and
// the output file (output_file.h): the POSIX forms in platform_posix.cpp,
// the Windows forms in platform_windows.cpp.
#ifndef TKV_CLI_PLATFORM_H
#define TKV_CLI_PLATFORM_H

namespace tkvcli {

// First thing in main.  On Windows: the arguments become UTF-8 (from the
// UTF-16 command line, so that file names in any script arrive whole) and
// the standard streams binary.  Elsewhere standard output and input that
// are not a terminal get 64 KiB buffers.
void prepare_process(int &argc, char **&argv);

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
