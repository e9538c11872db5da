// The library's few calls into the operating system beyond the C runtime,
// each with its Windows form: opening a named file, the temporary file that
// holds a long unseekable input, and stream positions in 64 bits.
#ifndef TKV_CORE_PLATFORM_H
#define TKV_CORE_PLATFORM_H

#include <cstdint>
#include <cstdio>

namespace tkv {

// Opens a file for reading in binary.  The name is UTF-8 (on Windows taken
// as UTF-16 through the wide-character call; a name that is not valid UTF-8
// is given to the C runtime as it is, in the system's code page).  Null with
// errno set when it fails.
FILE *open_file_for_reading(const char *path);

// A temporary file for reading and writing that is gone when closed: in
// $TMPDIR (else /tmp), on Windows in the directory of %TMP%/%TEMP%.  Null
// with *err set (an errno value) when none can be made.
FILE *open_temporary_file(int *err);

// A stream's position and a move to one, in 64 bits also where `long` and
// off_t have 32 (Windows): -1 and nonzero, with errno set, on failure.
int64_t tell_file(FILE *f);
int seek_file(FILE *f, int64_t pos);

} // namespace tkv

#endif
