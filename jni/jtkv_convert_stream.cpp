// Tkv.convertStream(InputStream stream, int inType, int outType, boolean force,
// Observer observer, Writer writer, Object userData): converts what `stream`
// delivers, read through the call's transfer array.
#include "jtkv.h"

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_convertStream(JNIEnv *env, jobject self, jobject stream,
                                                                    jint in_type, jint out_type, jboolean force,
                                                                    jobject observer, jobject writer,
                                                                    jobject user_data) {
    if (jtkv_null_arg(env, stream, "stream")) return 0;
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JniCallInfo info{};
    int result = EALLOC;
    // The stream is attached only after jtkv_prepare_convert has made the transfer array, which
    // read_block fills through read(byte[], 0, n).
    if (jtkv_prepare_convert(env, &info, self, h, observer, writer, user_data) &&
        jtkv_attach_stream(env, &info, stream)) {
        // Library reads now go through the stream's read methods; the writer reuses the same
        // transfer array, which each side fills and empties within one callback.
        ctx->jreader = &info.reader;
        jtkv_set_source(ctx, kJtkvModeReader);
        result = tkv_convert_stream(ctx, nullptr, in_type, out_type, force ? 1 : 0,
                                    observer ? _jtkv_observer : nullptr, writer ? _jtkv_writer : nullptr, &info);
        // Resets before leaving so the context never keeps a pointer into this call's stack
        // record.
        ctx->mode &= ~MODE_SOURCE_MASK;
        ctx->jreader = nullptr;
    }
    // The transfer array exists only if preparation got that far.
    if (info.array) env->DeleteLocalRef(info.array);
    return jtkv_leave(env, self, h, result);
}
