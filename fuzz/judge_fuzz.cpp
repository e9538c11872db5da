// Judging of arbitrary bytes through the buffer and stream entry points, with
// and without line endings, with a random hint and, through the conversion
// driver's forced path, with `force`.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "fuzz_common.h"
#include "judge/split.h"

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
    // Long enough to be cut (the bytes repeated), judged on two threads and
    // on one: the same counts and the same judgement (the counts with every
    // scanner running to the end); and with the scanners of UTF-16 text
    // stopping, on one thread and on two: the same judgement.
    if ((flags & 8) && size > 0) {
        std::string text;
        while (text.size() < 48000) text.append(reinterpret_cast<const char *>(data), size);
        int t1 = -99, t2 = -99, l1 = -99, l2 = -99;
        tkv::judge::allow_pruning(false);
        tkv::judge::set_split_threshold(~size_t{0});
        const int r1 = tkv_judges_buffer(ctx, &t1, &l1, text.data(), text.size(), hint);
        const tkv::judge::State one = tkv::judge::last_judged_state();
        const int srg1 = ctx->srg_exists, mac1 = ctx->utfmac_exists;
        tkv::judge::set_split_threshold(1);
        const int r2 = tkv_judges_buffer(ctx, &t2, &l2, text.data(), text.size(), hint);
        const tkv::judge::State two = tkv::judge::last_judged_state();
        const tkv::judge::SplitOutcome outcome = tkv::judge::last_split_outcome();
        tkv::judge::allow_pruning(true);
        FUZZ_CHECK(r1 == r2 && t1 == t2 && l1 == l2);
        FUZZ_CHECK(srg1 == ctx->srg_exists && mac1 == ctx->utfmac_exists);
        for (size_t threshold : {~size_t{0}, size_t{1}}) {
            int t3 = -99, l3 = -99;
            tkv::judge::set_split_threshold(threshold);
            const int r3 = tkv_judges_buffer(ctx, &t3, &l3, text.data(), text.size(), hint);
            FUZZ_CHECK(r3 == r1 && t3 == t1 && l3 == l1);
            FUZZ_CHECK(srg1 == ctx->srg_exists && mac1 == ctx->utfmac_exists);
        }
        tkv::judge::set_split_threshold(0);
        if (r1 >= 0 && outcome != tkv::judge::SplitOutcome::NotTried) {
            FUZZ_CHECK(std::memcmp(one.rec, two.rec, sizeof one.rec) == 0);
            FUZZ_CHECK(one.acc_mask == two.acc_mask && one.ext_mask == two.ext_mask && one.seven_bit == two.seven_bit);
            FUZZ_CHECK(one.total == two.total && one.even_nul == two.even_nul && one.odd_nul == two.odd_nul);
            FUZZ_CHECK(one.utf8_decomposed == two.utf8_decomposed && one.u16le_surrogates == two.u16le_surrogates);
        }
    }
    return 0;
}
