// Tkv.isHankanaTo(): option "widen half-width katakana".
#include "jtkv.h"

extern "C" JNIEXPORT jboolean JNICALL Java_pelkin_tkv_Tkv_isHankanaTo(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    // Returns false with IllegalStateException pending when the object has no context.
    if (!h) return JNI_FALSE;
    return h->tkv->hankana_to ? JNI_TRUE : JNI_FALSE;
}
