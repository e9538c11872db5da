// Tkv._releaseTkv(): frees the object's context and handle; `_htkvInfo`
// becomes 0, so any later use of the object is refused.
#include "jtkv.h"

extern "C" JNIEXPORT void JNICALL Java_pelkin_tkv_Tkv__1releaseTkv(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return;
    if (h->busy) {
        jtkv_throw(env, "java/lang/IllegalStateException",
                   "the Tkv context is busy with another call");
        return;
    }
    jclass cls = env->GetObjectClass(self);
    jfieldID handle_id = env->GetFieldID(cls, "_htkvInfo", "J");
    env->DeleteLocalRef(cls);
    if (!handle_id) return;
    env->SetLongField(self, handle_id, 0);
    release_tkv(h->tkv);
    std::free(h);
}
