// Tkv.setLtype(int): 0 keeps line endings, 1 LF, 2 CR, 4 CR LF; other values
// are ignored.
#include "jtkv.h"

extern "C" JNIEXPORT void JNICALL Java_pelkin_tkv_Tkv_setLtype(JNIEnv *env, jobject self, jint ltype) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return;
    switch (ltype) {
    case LTYPE_KEEP:
    case LTYPE_LF:
    case LTYPE_CR:
    case LTYPE_CRLF:
        h->tkv->mode = (h->tkv->mode & ~LTYPE_MASK) | static_cast<uint32_t>(ltype);
        break;
    default:
        break;
    }
}
