// Tkv.isSuppress(): option "write nothing for unconvertible characters".
#include "jtkv.h"

extern "C" JNIEXPORT jboolean JNICALL Java_pelkin_tkv_Tkv_isSuppress(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return JNI_FALSE;
    return h->tkv->suppress ? JNI_TRUE : JNI_FALSE;
}
