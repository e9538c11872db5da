// Tkv.convertFile(byte[] path, int inType, int outType, boolean force,
// Observer observer, Writer writer, Object userData): converts the file named
// by the bytes of `path`.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_convertFile(JNIEnv *env, jobject self, jbyteArray path,
                                                                  jint in_type, jint out_type, jboolean force,
                                                                  jobject observer, jobject writer,
                                                                  jobject user_data) {
    // A null path throws NullPointerException and returns 0 before the call is entered, so neither
    // `sts` nor the busy flag is touched.
    if (jtkv_null_arg(env, path, "path")) return 0;
    // Refuses a released object, or one already inside a call, with IllegalStateException pending;
    // otherwise marks it busy until jtkv_leave.
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JniCallInfo info{};
    // Stays EALLOC when a callback method cannot be found or the transfer array cannot be made.
    int result = EALLOC;
    if (jtkv_prepare_convert(env, &info, self, h, observer, writer, user_data)) {
        char name[kJtkvPathMax];
        jtkv_copy_path(env, path, name);
        ctx->jreader = &info.reader;
        jtkv_set_source(ctx, kJtkvModeFile);
        result = tkv_convert_file(ctx, name, in_type, out_type, force ? 1 : 0, observer ? _jtkv_observer : nullptr,
                                  writer ? _jtkv_writer : nullptr, &info);
        // Clears the source bits and the reader pointer, which refers to this call's stack record.
        ctx->mode &= ~MODE_SOURCE_MASK;
        ctx->jreader = nullptr;
    }
    if (info.array) env->DeleteLocalRef(info.array);
    // Writes the result to `sts` and clears busy, keeping any exception a callback left pending.
    return jtkv_leave(env, self, h, result);
}
