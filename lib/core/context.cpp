// The context record: creation with its default tables, and release.
#include <cstdlib>

#include "core/internal.h"

namespace tkv {

// The slots that every judgement puts back to their defaults.  The
// supplementary encoding tables and the property table are set once, when
// the context is made, and never change.
void reset_table_slots(TkvInfo *ctx) {
    ctx->jis2uni_table = _jis2unibe2022jp_table;
    ctx->jis2uni_offset = 0;
    ctx->jis2uni_size = _jis2unibe2022jp_table_size;
    ctx->sjis2uni_table = _sjis2unibe_table;
    ctx->sjis2uni_size = _sjis2unibe_table_size;
    ctx->euc2uni_table = _euc2unibecommon_table00;
    ctx->euc2uni_size = _euc2unibecommon_table00_size;
    ctx->euc2uni_table8f = nullptr;
    ctx->euc2uni_8f_offset = 0;
    ctx->euc2uni_8f_size = 0;
    ctx->uni2jis_table = _unibe2jis2022jp_table;
    ctx->uni2jis_size = _unibe2jis2022jp_table_size;
    ctx->uni2jis_bits = _unibe2jis2022jp_table_bits;
    ctx->uni2jis_bits_size = _unibe2jis2022jp_table_bits_size;
    ctx->uni2jis_srg = nullptr;
    ctx->uni2jis_srg_size = 0;
    ctx->uni2jis_srg_bits = nullptr;
    ctx->uni2jis_srg_bits_size = 0;
    ctx->uni2sjis_table = _unibe2sjis_table;
    ctx->uni2sjis_size = _unibe2sjis_table_size;
    ctx->uni2euc_table = _unibe2euccommon_table;
    ctx->uni2euc_size = _unibe2euccommon_table_size;
    ctx->uni2euc_table32 = nullptr;
    ctx->uni2euc32_size = 0;
    ctx->source_type = TYPE_EMPTY; // the slots hold the defaults
}

} // namespace tkv

extern "C" {

TKV_API TkvInfo *create_tkv(void) {
    auto *ctx = static_cast<TkvInfo *>(std::calloc(1, sizeof(TkvInfo)));
    if (!ctx) return nullptr;
    ctx->blocks = ll_create();
    if (!ctx->blocks) {
        std::free(ctx);
        return nullptr;
    }
    tkv::reset_table_slots(ctx);
    ctx->uni2sjis_srg = _unibe2sjis2004_table_srg;
    ctx->uni2sjis_srg_size = _unibe2sjis2004_table_srg_size;
    ctx->uni2euc_srg = _unibe2euc2004_table_srg;
    ctx->uni2euc_srg_size = _unibe2euc2004_table_srg_size;
    ctx->uni_def_table = _unibe_def_table;
    ctx->uni_def_size = _unibe_def_table_size;
    ctx->pushback_top = ctx->pushback_base = ctx->pushback;
    ctx->version = 3.0f;
    return ctx;
}

TKV_API void release_tkv(TkvInfo *ctx) {
    if (!ctx) return;
    if (ctx->blocks) ll_release(&ctx->blocks);
    tkv::coder_release_spare(ctx);
    std::free(ctx);
}

} // extern "C"

extern "C" TKV_API void tkv_set_errors(TkvInfo *ctx, int policy) {
    if (ctx && policy >= TKV_ERRORS_REPLACE && policy <= TKV_ERRORS_STRICT) ctx->errors = policy;
}
