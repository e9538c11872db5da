// Tkv.getLastNoCharIndex(): input position of the last unconvertible character,
// -1 when there is none.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_getLastNoCharIndex(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return -1;
    const TkvInfo *ctx = h->tkv;
    return ctx->nochar_count != 0 ? static_cast<jint>(ctx->last_nochar_index) : -1;
}
