/* The public header is plain C: this file is compiled as C and links against
 * libtkv. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "tkv.h"

int main(void) {
    char name[20];
    int failures = 0;
    TkvInfo *ctx = create_tkv();
    if (!ctx) return 1;
    /* The five option bytes sit next to each other in this order. */
    if (offsetof(TkvInfo, utfmac_exists) != offsetof(TkvInfo, srg_exists) + 1) failures++;
    if (offsetof(TkvInfo, utfmac_to) != offsetof(TkvInfo, srg_exists) + 2) failures++;
    if (offsetof(TkvInfo, hankana_to) != offsetof(TkvInfo, srg_exists) + 3) failures++;
    if (offsetof(TkvInfo, suppress) != offsetof(TkvInfo, srg_exists) + 4) failures++;
    if (offsetof(TkvInfo, block) != 0) failures++;
    /* Input positions have 64 bits on every platform, also where long has 32. */
    if (sizeof(ctx->consumed) != 8 || sizeof(ctx->first_nochar_index) != 8 || sizeof(ctx->last_nochar_index) != 8)
        failures++;
    if (tkv_typeto_name(name, TYPE_UTF8_BOM) != 8 || strcmp(name, "UTF8_BOM") != 0) failures++;
    if (tkv_nameto_type("shift_jis-2004") != TYPE_SJIS_2004) failures++;
    if (ctx->version != 3.0f || tkv_get_version() != 3.0f) failures++;
    release_tkv(ctx);
    if (failures) fprintf(stderr, "%d checks failed\n", failures);
    return failures ? 1 : 0;
}
