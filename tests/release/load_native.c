/* Loads a copy of libtkv by its path, as the Java loader does with the one
 * it takes from tkv.jar, and converts a file to UTF-8 with it on standard
 * output.  Built for each platform the jar carries, it runs there (under
 * qemu or Wine on the build machine).
 *   load_native LIBRARY FILE */
#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
typedef HMODULE Library;
static Library open_library(const char *path) { return LoadLibraryA(path); }
static void *symbol(Library lib, const char *name) { return (void *)GetProcAddress(lib, name); }
#else
#include <dlfcn.h>
typedef void *Library;
static Library open_library(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void *symbol(Library lib, const char *name) { return dlsym(lib, name); }
#endif

#define TKV_STATIC /* only the types and constants: the functions come by name */
#include "tkv.h"

static int write_out(const char *data, size_t length, void *user_data) {
    (void)user_data;
    return fwrite(data, 1, length, stdout) == length ? 0 : EWRITE;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: load_native LIBRARY FILE\n");
        return 2;
    }
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Library lib = open_library(argv[1]);
    if (!lib) {
        fprintf(stderr, "%s does not load\n", argv[1]);
        return 1;
    }
    /* The Java binding's half must be there too. */
    if (!symbol(lib, "Java_pelkin_tkv_Tkv__1createTkv")) {
        fprintf(stderr, "%s lacks the JNI functions\n", argv[1]);
        return 1;
    }
    TkvInfo *(*create)(void) = (TkvInfo * (*)(void)) symbol(lib, "create_tkv");
    void (*release)(TkvInfo *) = (void (*)(TkvInfo *))symbol(lib, "release_tkv");
    int (*convert)(TkvInfo *, const void *, size_t, int, int, int, TkvObserver, TkvWriter, void *) =
        (int (*)(TkvInfo *, const void *, size_t, int, int, int, TkvObserver, TkvWriter, void *))symbol(
            lib, "tkv_convert_buffer");
    if (!create || !release || !convert) {
        fprintf(stderr, "%s lacks the library's functions\n", argv[1]);
        return 1;
    }

    FILE *f = fopen(argv[2], "rb");
    if (!f) {
        perror(argv[2]);
        return 1;
    }
    static char text[1 << 20];
    const size_t n = fread(text, 1, sizeof text, f);
    fclose(f);

    TkvInfo *ctx = create();
    const int rc = ctx ? convert(ctx, text, n, TYPE_EMPTY, TYPE_UTF8, 0, NULL, write_out, NULL) : -1;
    if (ctx) release(ctx);
    if (rc != SUCCESS) fprintf(stderr, "conversion ended with %d\n", rc);
    return rc == SUCCESS ? 0 : 1;
}
