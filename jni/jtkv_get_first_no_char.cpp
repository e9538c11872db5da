// Tkv.getFirstNoChar(): code of the first unconvertible character, 0 when there is none.
#include "jtkv.h"

extern "C" JNIEXPORT jlong JNICALL Java_pelkin_tkv_Tkv_getFirstNoChar(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return 0;
    const TkvInfo *ctx = h->tkv;
    return ctx->nochar_count != 0 ? static_cast<jlong>(ctx->first_nochar) : 0;
}
