/* Short texts through the coder: each of the first lines of a text decoded
 * on its own by a forced coder to UTF-16LE (open, one push with the end of
 * the input, close), all on one context, as a reader of CSV or JSON lines
 * in a binding decodes its records.  Prints the CPU time per line of each
 * round and the median.  Uses the public API only, so the same program runs
 * against any build of the library:
 *
 *   cc -O2 -Iinclude bench/coder_lines.c -Lbuild/default/lib -ltkv -o coder_lines
 *   LD_LIBRARY_PATH=build/default/lib ./coder_lines bench/work/cp932.txt 7 [lines] [rounds]
 *
 * The second argument is the input type's number (7 CP932, 9 EUC-JP). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tkv.h"

static double cpu_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s TEXT TYPE [LINES] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int type = atoi(argv[2]);
    const int lines = argc > 3 ? atoi(argv[3]) : 20000;
    int rounds = argc > 4 ? atoi(argv[4]) : 9;
    if (rounds < 1 || rounds > 99) rounds = 9;
    FILE *f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    const size_t cap = 8u << 20;
    unsigned char *text = malloc(cap);
    const size_t len = text ? fread(text, 1, cap, f) : 0;
    fclose(f);
    TkvInfo *ctx = create_tkv();
    if (!text || !ctx) return 1;
    static unsigned char out[1 << 16];
    double ns[99];
    int done = 0;
    size_t bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        const double t0 = cpu_seconds();
        size_t at = 0;
        for (done = 0; done < lines; ++done) {
            const unsigned char *nl = memchr(text + at, '\n', len - at);
            if (!nl) break;
            const size_t end = (size_t)(nl - text) + 1;
            if (end - at > sizeof out / 2) break;
            TkvCoder *c = tkv_coder_open(ctx, type, TYPE_UTF16LE, 1);
            if (!c) return 1;
            size_t sl = end - at, dl = sizeof out;
            const int r = tkv_coder_convert(c, text + at, &sl, out, &dl, 1);
            if (tkv_coder_close(c, NULL) < 0 || r != TKV_INPUT_EMPTY) {
                fprintf(stderr, "line %d: result %d\n", done, r);
                return 1;
            }
            at = end;
        }
        if (!done) return 1;
        ns[round] = (cpu_seconds() - t0) / done * 1e9;
        bytes = at;
        printf("round %d: %.0f ns per line\n", round + 1, ns[round]);
    }
    qsort(ns, (size_t)rounds, sizeof ns[0], by_value);
    printf("%d lines of %.0f bytes on average: median %.0f ns per line (CPU)\n", done,
           done ? (double)bytes / done : 0.0, ns[rounds / 2]);
    release_tkv(ctx);
    free(text);
    return 0;
}
