// The handle of a pelkin.tkv.Tkv object: its creation and release, finding it
// from the object, and the entry and exit of every judging or converting call.
#include <cstdlib>

#include "jtkv.h"

void jtkv_throw(JNIEnv *env, const char *cls_name, const char *message) {
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass(cls_name);
    if (cls) {
        env->ThrowNew(cls, message);
        env->DeleteLocalRef(cls);
    }
}

bool jtkv_null_arg(JNIEnv *env, jobject arg, const char *name) {
    if (arg) return false;
    jtkv_throw(env, "java/lang/NullPointerException", name);
    return true;
}

namespace {

jfieldID handle_field(JNIEnv *env, jobject self) {
    jclass cls = env->GetObjectClass(self);
    jfieldID id = env->GetFieldID(cls, "_htkvInfo", "J");
    env->DeleteLocalRef(cls);
    return id; // null with NoSuchFieldError pending
}

void throw_busy(JNIEnv *env) {
    jtkv_throw(env, "java/lang/IllegalStateException", "the Tkv context is busy with another call");
}

} // namespace

JniHandle *jtkv_handle(JNIEnv *env, jobject self) {
    jfieldID id = handle_field(env, self);
    if (!id) return nullptr;
    jlong value = env->GetLongField(self, id);
    if (value == 0) {
        jtkv_throw(env, "java/lang/IllegalStateException", "the Tkv context is released or was never created");
        return nullptr;
    }
    return reinterpret_cast<JniHandle *>(static_cast<intptr_t>(value));
}

JniHandle *jtkv_enter(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return nullptr;
    if (h->busy) {
        throw_busy(env);
        return nullptr;
    }
    h->busy = true;
    return h;
}

jint jtkv_leave(JNIEnv *env, jobject self, JniHandle *h, jint result) {
    // A pending exception is held aside while `sts` is written, so that no
    // JNI function runs with an exception pending.
    jthrowable pending = env->ExceptionOccurred();
    if (pending) env->ExceptionClear();
    env->SetIntField(self, h->sts_id, result);
    h->busy = false;
    if (pending) {
        env->Throw(pending);
        env->DeleteLocalRef(pending);
    }
    return result;
}

// Tkv._createTkv(): makes the object's context and its handle.
extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv__1createTkv(JNIEnv *env, jobject self) {
    jclass cls = env->GetObjectClass(self);
    jfieldID handle_id = env->GetFieldID(cls, "_htkvInfo", "J");
    if (!handle_id) return EALLOC; // NoSuchFieldError pending
    // An object whose creation fails holds 0.
    env->SetLongField(self, handle_id, 0);
    jfieldID sts_id = env->GetFieldID(cls, "sts", "I");
    if (!sts_id) return EALLOC;
    jfieldID nversion_id = env->GetStaticFieldID(cls, "nversion", "F");
    if (!nversion_id) return EALLOC;

    TkvInfo *ctx = create_tkv();
    if (!ctx) return EALLOC;
    auto *h = static_cast<JniHandle *>(std::calloc(1, sizeof(JniHandle)));
    if (!h) {
        release_tkv(ctx);
        return EALLOC;
    }
    h->env = env;
    h->cls = cls;
    h->obj = self;
    h->tkv = ctx;
    h->sts_id = sts_id;
    h->nversion_id = nversion_id;
    env->SetLongField(self, handle_id, static_cast<jlong>(reinterpret_cast<intptr_t>(h)));
    env->SetStaticFloatField(cls, nversion_id, ctx->version);
    env->SetIntField(self, sts_id, 0);
    return 0;
}

// Tkv._releaseTkv(): frees the object's context and handle; `_htkvInfo`
// becomes 0, so any later use of the object is refused.
extern "C" JNIEXPORT void JNICALL Java_pelkin_tkv_Tkv__1releaseTkv(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (!h) return;
    if (h->busy) {
        throw_busy(env);
        return;
    }
    jfieldID handle_id = handle_field(env, self);
    if (!handle_id) return;
    env->SetLongField(self, handle_id, 0);
    release_tkv(h->tkv);
    std::free(h);
}
