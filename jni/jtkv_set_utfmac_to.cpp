// Tkv.setUtfmacTo(boolean): option "compose decomposed kana and letters".
#include "jtkv.h"

extern "C" JNIEXPORT void JNICALL Java_pelkin_tkv_Tkv_setUtfmacTo(JNIEnv *env, jobject self, jboolean on) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return;
    h->tkv->utfmac_to = on ? 1 : 0;
}
