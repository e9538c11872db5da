// Tkv.isEucLong(long): whether the EUC-JP decoding tables currently installed
// in the context map `code` (a two-byte code, or 0x8Fxxxx for the three-byte
// codes of JIS X 0212 and JIS X 0213 plane 2).
#include "jtkv.h"

namespace {

bool mapped(const void *table, bool wide, int64_t index) {
    return wide ? static_cast<const uint32_t *>(table)[index] != 0
                : static_cast<const uint16_t *>(table)[index] != 0;
}

} // namespace

extern "C" JNIEXPORT jboolean JNICALL Java_pelkin_tkv_Tkv_isEucLong(JNIEnv *env, jobject self, jlong code) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return JNI_FALSE;
    const TkvInfo *ctx = h->tkv;
    if (code < 0) return JNI_FALSE;
    if (static_cast<uint64_t>(code) < ctx->euc2uni_size) {
        if (!ctx->euc2uni_table) return JNI_FALSE;
        const bool wide = ctx->euc2uni_table == _euc2unibe2004_table00;
        return mapped(ctx->euc2uni_table, wide, code) ? JNI_TRUE : JNI_FALSE;
    }
    if (code >= 0x8F0000 && code <= 0x8FFFFF) {
        if (!ctx->euc2uni_table8f) return JNI_FALSE;
        const int64_t d = (code & 0xFFFF) - static_cast<int64_t>(ctx->euc2uni_8f_offset);
        if (d < 0 || static_cast<uint64_t>(d) >= ctx->euc2uni_8f_size) return JNI_FALSE;
        const bool wide = ctx->euc2uni_table8f == _euc2unibe2004_table8f;
        return mapped(ctx->euc2uni_table8f, wide, d) ? JNI_TRUE : JNI_FALSE;
    }
    return JNI_FALSE;
}
