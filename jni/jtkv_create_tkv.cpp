// Tkv._createTkv(): makes the object's context and its handle.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv__1createTkv(JNIEnv *env, jobject self) {
    jclass cls = env->GetObjectClass(self);
    jfieldID handle_id = env->GetFieldID(cls, "_htkvInfo", "J");
    if (!handle_id) return EALLOC; // NoSuchFieldError pending
    // An object whose creation fails holds 0.
    env->SetLongField(self, handle_id, 0);
    // Every field is looked up before anything is allocated, so a missing one leaves nothing to
    // free.
    jfieldID sts_id = env->GetFieldID(cls, "sts", "I");
    if (!sts_id) return EALLOC;
    jfieldID nversion_id = env->GetStaticFieldID(cls, "nversion", "F");
    if (!nversion_id) return EALLOC;

    TkvInfo *ctx = create_tkv();
    if (!ctx) return EALLOC;
    // calloc zeroes the handle, so `busy` starts false.
    auto *h = static_cast<JniHandle *>(std::calloc(1, sizeof(JniHandle)));
    if (!h) {
        // The context is freed here because no handle will own it.
        release_tkv(ctx);
        return EALLOC;
    }
    h->env = env;
    h->cls = cls;
    h->obj = self;
    h->tkv = ctx;
    h->sts_id = sts_id;
    h->nversion_id = nversion_id;
    // jtkv_handle turns this long back into the pointer; 0 means no context.
    env->SetLongField(self, handle_id, static_cast<jlong>(reinterpret_cast<intptr_t>(h)));
    env->SetStaticFloatField(cls, nversion_id, ctx->version);
    env->SetIntField(self, sts_id, 0);
    return 0;
}
