// Tkv.setHankanaTo(boolean): option "widen half-width katakana".
#include "jtkv.h"

extern "C" JNIEXPORT void JNICALL Java_pelkin_tkv_Tkv_setHankanaTo(JNIEnv *env, jobject self, jboolean on) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return;
    // Any nonzero jboolean is stored as 1, so this call writes only 0 or 1.
    h->tkv->hankana_to = on ? 1 : 0;
}
