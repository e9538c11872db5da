/* Judge a file, then convert it to UTF-8 on standard output and report the
 * characters that could not be converted. */
#include <stdio.h>
#include <tkv.h>

static int write_out(const char *data, size_t length, void *user_data) {
    FILE *out = (FILE *)user_data;
    return fwrite(data, 1, length, out) == length ? 0 : EWRITE;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    TkvInfo *ctx = create_tkv();
    if (!ctx) return 2;

    int type = 0, ltype = 0;
    int judged = tkv_judges_file(ctx, &type, &ltype, argv[1], TYPE_EMPTY);
    char names[512];
    if (judged < 0) {
        char message[128];
        tkv_statusto_message(NULL, message, judged, TYPE_UTF8);
        fprintf(stderr, "%s: %s\n", argv[1], message);
        release_tkv(ctx);
        return 2;
    }
    tkv_multi_type_names(names, sizeof names - 1, judged);
    fprintf(stderr, "%s: %s, line endings %d\n", argv[1], names, ltype);

    /* Convert to UTF-8 with LF line endings.  An undecided judgement (a set
     * of flags, 64 or more) is returned unconverted; to convert such input
     * anyway, pass force = 1 and the type to read it as. */
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | LTYPE_LF;
    int status = tkv_convert_file(ctx, argv[1], TYPE_EMPTY, TYPE_UTF8, 0, NULL, write_out, stdout);
    if (status != SUCCESS) {
        fprintf(stderr, "%s: conversion ended with %d\n", argv[1], status);
        release_tkv(ctx);
        return 2;
    }
    if (ctx->nochar_count > 0)
        fprintf(stderr, "%d characters could not be converted (first at byte %lld, last at byte %lld)\n",
                ctx->nochar_count, (long long)ctx->first_nochar_index, (long long)ctx->last_nochar_index);
    release_tkv(ctx);
    return 0;
}
