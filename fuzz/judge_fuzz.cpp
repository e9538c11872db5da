// Judging of arbitrary bytes through the buffer and stream entry points, with
// and without line endings, with a random hint and, through the conversion
// driver's forced path, with `force`.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_common.h"

static TkvInfo *context() {
    static TkvInfo *ctx = create_tkv();
    return ctx;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const int hint = data[0] % 32;
    const unsigned flags = data[1];
    data += 2;
    size -= 2;
    TkvInfo *ctx = context();

    int type = -99, ltype = -99;
    int *ltype_out = (flags & 1) ? &ltype : nullptr;
    int r;
    if (flags & 2) {
        FILE *fp = fmemopen(const_cast<uint8_t *>(data), size ? size : 1, "rb");
        if (!fp) return 0;
        if (size == 0) std::fgetc(fp); // an empty stream
        r = tkv_judges_stream(ctx, &type, ltype_out, fp, hint);
        std::fclose(fp);
    } else if (flags & 4) {
        // A forced judgement happens inside the conversion driver (a dry run
        // without a writer); a forced type that names no encoding fails first.
        r = tkv_convert_buffer(ctx, data, size, hint, TYPE_UTF8, 1, nullptr, nullptr, nullptr);
        const bool known = (hint >= TYPE_ASCII && hint <= TYPE_EUC_2004) || (hint >= TYPE_UTF8 && hint <= TYPE_UTF32LE_BOM);
        if (known) FUZZ_CHECK(r == SUCCESS || r == EUEXPEOD || r == EREAD || r == EALLOC);
        else FUZZ_CHECK(r == ECTYPE);
        check_call_left_context_clean(ctx);
        return 0;
    } else {
        r = tkv_judges_buffer(ctx, &type, ltype_out, data, size, hint);
    }
    check_call_left_context_clean(ctx);
    FUZZ_CHECK(is_judging_result(r));
    FUZZ_CHECK(ctx->status == r);
    if (r >= 0) {
        FUZZ_CHECK(type == r);
        if (ltype_out) {
            if (r >= 64) FUZZ_CHECK(ltype == ECTYPE);
            else FUZZ_CHECK(ltype >= 0 && ltype <= 7);
        }
    }
    // The buffer and stream entry points agree.
    if (!(flags & 2) && size > 0) {
        FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
        if (fp) {
            int type2 = -99, ltype2 = -99;
            const int r2 = tkv_judges_stream(ctx, &type2, ltype_out ? &ltype2 : nullptr, fp, hint);
            std::fclose(fp);
            FUZZ_CHECK(r2 == r);
            if (ltype_out && r >= 0) FUZZ_CHECK(ltype2 == ltype);
            check_call_left_context_clean(ctx);
        }
    }
    return 0;
}
