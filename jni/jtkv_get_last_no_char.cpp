// Tkv.getLastNoChar(): code of the last unconvertible character, 0 when there is none.
#include "jtkv.h"

extern "C" JNIEXPORT jlong JNICALL Java_pelkin_tkv_Tkv_getLastNoChar(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return 0;
    const TkvInfo *ctx = h->tkv;
    return ctx->nochar_count != 0 ? static_cast<jlong>(ctx->last_nochar) : 0;
}
