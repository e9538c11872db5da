// Tkv.judgesBuffer(int[] type, int[] ltype, byte[] data, int length, int hint):
// judges the first `length` bytes of `data`.  Also holds the reader that
// hands a byte[] to the library (used by convertBuffer as well).
#include "jtkv.h"

namespace {

// One byte of the array, -1 at the end of the usable part.
int array_byte(TkvStreamReader *reader) {
    JniCallInfo *info = jtkv_call_of(reader);
    if (info->data_pos >= info->data_length) return -1;
    jbyte b = 0;
    JNIEnv *env = info->env;
    env->GetByteArrayRegion(info->data, info->data_pos, 1, &b);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return -2;
    }
    info->data_pos++;
    return b & 0xFF;
}

// Up to n bytes of the array copied straight into dst, -1 at the end.
int array_block(TkvStreamReader *reader, unsigned char *dst, int n) {
    JniCallInfo *info = jtkv_call_of(reader);
    const jsize left = info->data_length - info->data_pos;
    if (left <= 0) return -1;
    if (n <= 0) return 0;
    if (n > left) n = left;
    JNIEnv *env = info->env;
    env->GetByteArrayRegion(info->data, info->data_pos, n, reinterpret_cast<jbyte *>(dst));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return -2;
    }
    info->data_pos += n;
    return n;
}

int array_transfer_length(TkvStreamReader *) { return kJtkvArrayLength; }

} // namespace

void jtkv_attach_array(JniCallInfo *info, jbyteArray data, jsize length) {
    info->reader.read_byte = array_byte;
    info->reader.read_block = array_block;
    info->reader.transfer_length = array_transfer_length;
    info->data = data;
    info->data_length = length;
    info->data_pos = 0;
}

extern "C" JNIEXPORT jint JNICALL Java_pelkin_tkv_Tkv_judgesBuffer(JNIEnv *env, jobject self, jintArray type,
                                                                   jintArray ltype, jbyteArray data, jint length,
                                                                   jint hint) {
    if (jtkv_null_arg(env, data, "data")) return 0;
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JtkvIntOut type_out(env, type);
    JtkvIntOut ltype_out(env, ltype);

    JniCallInfo info{};
    info.env = env;
    info.self = self;
    info.handle = h;
    jtkv_attach_array(&info, data, jtkv_cut_length(env, data, length));

    ctx->jreader = &info.reader;
    jtkv_set_source(ctx, kJtkvModeReader);
    const int result = tkv_judges_stream(ctx, type_out.ptr, ltype_out.ptr, nullptr, hint);
    ctx->mode &= ~MODE_SOURCE_MASK;
    ctx->jreader = nullptr;

    type_out.store(env);
    ltype_out.store(env);
    return jtkv_leave(env, self, h, result);
}
