// Tkv.judgesStream(int[] type, int[] ltype, InputStream stream, int hint):
// judges what `stream` delivers.  Also holds the reader through which the
// library reads a Java stream (used by convertStream as well).
#include "jtkv.h"

namespace {

// One byte from read(): 0..255, -1 at the end, -2 when read threw (the
// exception is cleared; the library reports EREAD).
int read_byte(TkvStreamReader *reader) {
    JniCallInfo *info = jtkv_call_of(reader);
    if (info->failed) return -2;
    JNIEnv *env = info->env;
    const jint r = env->CallIntMethod(info->stream, info->read1_mid);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return -2;
    }
    return r < 0 ? -1 : (r & 0xFF);
}

// Up to n bytes through read(byte[], 0, n) into the transfer array, copied out
// to dst: the count (0 is not the end), -1 at the end, -2 on an exception.
int read_block(TkvStreamReader *reader, unsigned char *dst, int n) {
    JniCallInfo *info = jtkv_call_of(reader);
    if (info->failed) return -2;
    if (n <= 0) return 0;
    if (n > kJtkvArrayLength) n = kJtkvArrayLength;
    JNIEnv *env = info->env;
    jint r = env->CallIntMethod(info->stream, info->read_mid, info->array, 0, n);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return -2;
    }
    if (r < 0) return -1;
    if (r > n) r = n; // a stream that claims more than it was asked for
    if (r > 0) {
        env->GetByteArrayRegion(info->array, 0, r, reinterpret_cast<jbyte *>(dst));
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
            return -2;
        }
    }
    return r;
}

int transfer_length(TkvStreamReader *) { return kJtkvArrayLength; }

} // namespace

bool jtkv_attach_stream(JNIEnv *env, JniCallInfo *info, jobject stream) {
    info->reader.read_byte = read_byte;
    info->reader.read_block = read_block;
    info->reader.transfer_length = transfer_length;
    info->stream = stream;
    jclass cls = env->GetObjectClass(stream);
    info->read_mid = env->GetMethodID(cls, "read", "([BII)I");
    if (info->read_mid) info->read1_mid = env->GetMethodID(cls, "read", "()I");
    env->DeleteLocalRef(cls);
    return info->read_mid && info->read1_mid;
}

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_judgesStream(JNIEnv *env, jobject self, jintArray type,
                                                                   jintArray ltype, jobject stream, jint hint) {
    if (jtkv_null_arg(env, stream, "stream")) return 0;
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JtkvIntOut type_out(env, type);
    JtkvIntOut ltype_out(env, ltype);

    JniCallInfo info{};
    info.env = env;
    info.self = self;
    if (!jtkv_attach_stream(env, &info, stream)) return jtkv_leave(env, self, h, EALLOC);
    info.array = env->NewByteArray(kJtkvArrayLength);
    if (!info.array) return jtkv_leave(env, self, h, EALLOC);

    ctx->jreader = &info.reader;
    jtkv_set_source(ctx, kJtkvModeReader);
    const int result = tkv_judges_stream(ctx, type_out.ptr, ltype_out.ptr, nullptr, hint);
    ctx->mode &= ~MODE_SOURCE_MASK;
    ctx->jreader = nullptr;

    env->DeleteLocalRef(info.array);
    type_out.store(env);
    ltype_out.store(env);
    return jtkv_leave(env, self, h, result);
}
