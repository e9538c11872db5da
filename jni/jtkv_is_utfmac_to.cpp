// Tkv.isUtfmacTo(): option "compose decomposed kana and letters".
#include "jtkv.h"

extern "C" JNIEXPORT jboolean JNICALL Java_pelkin_tkv_Tkv_isUtfmacTo(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return JNI_FALSE;
    return h->tkv->utfmac_to ? JNI_TRUE : JNI_FALSE;
}
