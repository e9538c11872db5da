// Tkv.judgesFile(int[] type, int[] ltype, byte[] path, int hint): judges the
// file named by the bytes of `path`.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_judgesFile(JNIEnv *env, jobject self, jintArray type,
                                                                 jintArray ltype, jbyteArray path, jint hint) {
    if (jtkv_null_arg(env, path, "path")) return 0;
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JtkvIntOut type_out(env, type);
    JtkvIntOut ltype_out(env, ltype);

    char name[kJtkvPathMax];
    jtkv_copy_path(env, path, name);

    jtkv_set_source(ctx, kJtkvModeFile);
    const int result = tkv_judges_file(ctx, type_out.ptr, ltype_out.ptr, name, hint);
    ctx->mode &= ~MODE_SOURCE_MASK;

    type_out.store(env);
    ltype_out.store(env);
    return jtkv_leave(env, self, h, result);
}
