// Tkv.setSuppress(boolean): option "write nothing for unconvertible characters".
#include "jtkv.h"

extern "C" JNIEXPORT void JNICALL Java_pelkin_tkv_Tkv_setSuppress(JNIEnv *env, jobject self, jboolean on) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return;
    h->tkv->suppress = on ? 1 : 0;
}
