// Tkv.utfmacExists(): whether the last judged input held decomposed sequences.
#include "jtkv.h"

extern "C" JNIEXPORT jboolean JNICALL Java_pelkin_tkv_Tkv_utfmacExists(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return JNI_FALSE;
    return h->tkv->utfmac_exists ? JNI_TRUE : JNI_FALSE;
}
