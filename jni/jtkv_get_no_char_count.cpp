// Tkv.getNoCharCount(): unconvertible characters of the last conversion.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_getNoCharCount(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return 0;
    return h->tkv->nochar_count;
}
