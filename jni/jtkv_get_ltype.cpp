// Tkv.getLtype(): the line-ending type requested for conversions.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_getLtype(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return 0;
    return static_cast<jint>(h->tkv->mode & LTYPE_MASK);
}
