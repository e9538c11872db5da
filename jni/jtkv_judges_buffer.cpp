// Tkv.judgesBuffer(int[] type, int[] ltype, byte[] data, int length, int hint):
// judges the first `length` bytes of `data`.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_judgesBuffer(JNIEnv *env, jobject self, jintArray type,
                                                                   jintArray ltype, jbyteArray data, jint length,
                                                                   jint hint) {
    if (jtkv_null_arg(env, data, "data")) return 0;
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JtkvIntOut type_out(env, type);
    JtkvIntOut ltype_out(env, ltype);

    const jsize n = jtkv_cut_length(env, data, length);
    jbyte empty = 0;
    jbyte *bytes = n > 0 ? env->GetByteArrayElements(data, nullptr) : &empty;
    if (!bytes) return jtkv_leave(env, self, h, EALLOC); // OutOfMemoryError pending

    jtkv_set_source(ctx, kJtkvModeBuffer);
    const int result = tkv_judges_buffer(ctx, type_out.ptr, ltype_out.ptr, bytes, static_cast<size_t>(n), hint);
    ctx->mode &= ~MODE_SOURCE_MASK;

    if (bytes != &empty) env->ReleaseByteArrayElements(data, bytes, JNI_ABORT);
    type_out.store(env);
    ltype_out.store(env);
    return jtkv_leave(env, self, h, result);
}
