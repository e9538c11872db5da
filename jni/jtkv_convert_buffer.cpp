// Tkv.convertBuffer(byte[] data, int length, int inType, int outType,
// boolean force, Observer observer, Writer writer, Object userData): converts
// the first `length` bytes of `data` (read through the array reader of
// judgesBuffer).  Also holds the observer and writer adapters used by all
// three converting methods.
#include "jtkv.h"

// The library's observer: calls observer.observe(type, userData).  A thrown
// exception stays pending and stops the conversion.
int _jtkv_observer(int type, void *user_data) {
    auto *info = static_cast<JniCallInfo *>(user_data);
    if (info->failed) return 1;
    JNIEnv *env = info->env;
    const jint r = env->CallIntMethod(info->observer, info->observe_mid, static_cast<jint>(type), info->user_data);
    if (env->ExceptionCheck()) {
        info->failed = true;
        return 1;
    }
    return r;
}

// The library's writer: hands the bytes to writer.write(array, length,
// userData) through the call's transfer array.  A thrown exception stays
// pending and ends the conversion with EWRITE.
int _jtkv_writer(const char *data, size_t length, void *user_data) {
    auto *info = static_cast<JniCallInfo *>(user_data);
    if (info->failed) return EWRITE;
    JNIEnv *env = info->env;
    // The library hands over at most one array's worth; anything longer is
    // passed on in array-sized pieces.
    while (length > 0) {
        const jsize n = length > static_cast<size_t>(kJtkvArrayLength) ? kJtkvArrayLength
                                                                       : static_cast<jsize>(length);
        env->SetByteArrayRegion(info->array, 0, n, reinterpret_cast<const jbyte *>(data));
        if (env->ExceptionCheck()) {
            info->failed = true;
            return EWRITE;
        }
        const jint r = env->CallIntMethod(info->writer, info->write_mid, info->array, n, info->user_data);
        if (env->ExceptionCheck()) {
            info->failed = true;
            return EWRITE;
        }
        if (r != 0) return r;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

bool jtkv_prepare_convert(JNIEnv *env, JniCallInfo *info, jobject self, JniHandle *h, jobject observer,
                          jobject writer, jobject user_data) {
    info->env = env;
    info->self = self;
    info->handle = h;
    info->observer = observer;
    info->writer = writer;
    info->user_data = user_data;
    if (observer) {
        jclass cls = env->GetObjectClass(observer);
        info->observe_mid = env->GetMethodID(cls, "observe", "(ILjava/lang/Object;)I");
        env->DeleteLocalRef(cls);
        if (!info->observe_mid) return false;
    }
    if (writer) {
        jclass cls = env->GetObjectClass(writer);
        info->write_mid = env->GetMethodID(cls, "write", "([BILjava/lang/Object;)I");
        env->DeleteLocalRef(cls);
        if (!info->write_mid) return false;
    }
    info->array = env->NewByteArray(kJtkvArrayLength);
    return info->array != nullptr;
}

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_convertBuffer(JNIEnv *env, jobject self, jbyteArray data,
                                                                    jint length, jint in_type, jint out_type,
                                                                    jboolean force, jobject observer,
                                                                    jobject writer, jobject user_data) {
    if (jtkv_null_arg(env, data, "data")) return 0;
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JniCallInfo info{};
    int result = EALLOC;
    if (jtkv_prepare_convert(env, &info, self, h, observer, writer, user_data)) {
        jtkv_attach_array(&info, data, jtkv_cut_length(env, data, length));
        ctx->jreader = &info.reader;
        jtkv_set_source(ctx, kJtkvModeReader);
        result = tkv_convert_stream(ctx, nullptr, in_type, out_type, force ? 1 : 0,
                                    observer ? _jtkv_observer : nullptr, writer ? _jtkv_writer : nullptr, &info);
        ctx->mode &= ~MODE_SOURCE_MASK;
        ctx->jreader = nullptr;
    }
    if (info.array) env->DeleteLocalRef(info.array);
    return jtkv_leave(env, self, h, result);
}
