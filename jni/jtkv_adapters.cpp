// The adapters between the library and Java objects: the readers through
// which the library reads a byte[] or an InputStream (ctx->jreader), and the
// observer and writer callbacks that call observe and write.
#include "jtkv.h"

namespace {

JniCallInfo *call_of(TkvStreamReader *reader) {
    return reinterpret_cast<JniCallInfo *>(reinterpret_cast<char *>(reader) - offsetof(JniCallInfo, reader));
}

// A JNI call that threw: the exception is cleared and the library sees a
// failed read (-2), which it reports as EREAD.
bool read_threw(JNIEnv *env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

int transfer_length(TkvStreamReader *) { return kJtkvArrayLength; }

// --- byte[] ---------------------------------------------------------------

// One byte of the array, -1 at the end of the usable part.
int array_byte(TkvStreamReader *reader) {
    JniCallInfo *info = call_of(reader);
    if (info->data_pos >= info->data_length) return -1;
    jbyte b = 0;
    info->env->GetByteArrayRegion(info->data, info->data_pos, 1, &b);
    if (read_threw(info->env)) return -2;
    info->data_pos++;
    return b & 0xFF;
}

// Up to n bytes of the array copied straight into dst, -1 at the end.
int array_block(TkvStreamReader *reader, unsigned char *dst, int n) {
    JniCallInfo *info = call_of(reader);
    const jsize left = info->data_length - info->data_pos;
    if (left <= 0) return -1;
    if (n <= 0) return 0;
    if (n > left) n = left;
    info->env->GetByteArrayRegion(info->data, info->data_pos, n, reinterpret_cast<jbyte *>(dst));
    if (read_threw(info->env)) return -2;
    info->data_pos += n;
    return n;
}

// --- InputStream ----------------------------------------------------------

// One byte from read(): 0..255, -1 at the end, -2 when read threw.
int stream_byte(TkvStreamReader *reader) {
    JniCallInfo *info = call_of(reader);
    if (info->failed) return -2;
    const jint r = info->env->CallIntMethod(info->stream, info->read1_mid);
    if (read_threw(info->env)) return -2;
    return r < 0 ? -1 : (r & 0xFF);
}

// Up to n bytes through read(byte[], 0, n) into the transfer array, copied out
// to dst: the count (0 is not the end), -1 at the end, -2 on an exception.
int stream_block(TkvStreamReader *reader, unsigned char *dst, int n) {
    JniCallInfo *info = call_of(reader);
    if (info->failed) return -2;
    if (n <= 0) return 0;
    if (n > kJtkvArrayLength) n = kJtkvArrayLength;
    JNIEnv *env = info->env;
    jint r = env->CallIntMethod(info->stream, info->read_mid, info->array, 0, n);
    if (read_threw(env)) return -2;
    if (r < 0) return -1;
    if (r > n) r = n; // a stream that claims more than it was asked for
    if (r > 0) {
        env->GetByteArrayRegion(info->array, 0, r, reinterpret_cast<jbyte *>(dst));
        if (read_threw(env)) return -2;
    }
    return r;
}

// A byte[] is read a second time from any position (a judged conversion
// reads it twice instead of keeping a copy).
int array_seek(TkvStreamReader *reader, uint64_t pos) {
    JniCallInfo *info = call_of(reader);
    if (pos > static_cast<uint64_t>(info->data_length)) return -2;
    info->data_pos = static_cast<jsize>(pos);
    return 0;
}

bool attach_transfer_array(JNIEnv *env, JniCallInfo *info) {
    if (!info->array) info->array = env->NewByteArray(kJtkvArrayLength);
    return info->array != nullptr;
}

jmethodID method_of(JNIEnv *env, jobject obj, const char *name, const char *signature) {
    jclass cls = env->GetObjectClass(obj);
    jmethodID id = env->GetMethodID(cls, name, signature);
    env->DeleteLocalRef(cls);
    return id; // null with NoSuchMethodError pending
}

} // namespace

void jtkv_attach_array(JniCallInfo *info, jbyteArray data, jsize length) {
    info->reader.read_byte = array_byte;
    info->reader.read_block = array_block;
    info->reader.transfer_length = transfer_length;
    info->reader.seek = array_seek;
    info->data = data;
    info->data_length = length;
    info->data_pos = 0;
}

bool jtkv_attach_stream(JNIEnv *env, JniCallInfo *info, jobject stream) {
    info->reader.read_byte = stream_byte;
    info->reader.read_block = stream_block;
    info->reader.transfer_length = transfer_length;
    info->stream = stream;
    info->read_mid = method_of(env, stream, "read", "([BII)I");
    if (!info->read_mid) return false;
    info->read1_mid = method_of(env, stream, "read", "()I");
    return info->read1_mid && attach_transfer_array(env, info);
}

bool jtkv_attach_callbacks(JNIEnv *env, JniCallInfo *info, jobject observer, jobject writer, jobject user_data) {
    info->observer = observer;
    info->writer = writer;
    info->user_data = user_data;
    if (observer) {
        info->observe_mid = method_of(env, observer, "observe", "(ILjava/lang/Object;)I");
        if (!info->observe_mid) return false;
    }
    if (writer) {
        info->write_mid = method_of(env, writer, "write", "([BILjava/lang/Object;)I");
        if (!info->write_mid) return false;
    }
    return attach_transfer_array(env, info);
}

// The library's observer: calls observer.observe(type, userData).  A thrown
// exception stays pending and stops the conversion.
int jtkv_observer(int type, void *user_data) {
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
int jtkv_writer(const char *data, size_t length, void *user_data) {
    auto *info = static_cast<JniCallInfo *>(user_data);
    if (info->failed) return EWRITE;
    JNIEnv *env = info->env;
    // The library hands over at most one array's worth; anything longer is
    // passed on in array-sized pieces.
    while (length > 0) {
        const jsize n =
            length > static_cast<size_t>(kJtkvArrayLength) ? kJtkvArrayLength : static_cast<jsize>(length);
        env->SetByteArrayRegion(info->array, 0, n, reinterpret_cast<const jbyte *>(data));
        if (!env->ExceptionCheck()) {
            const jint r = env->CallIntMethod(info->writer, info->write_mid, info->array, n, info->user_data);
            if (!env->ExceptionCheck() && r != 0) return r;
        }
        if (env->ExceptionCheck()) {
            info->failed = true;
            return EWRITE;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return 0;
}

JtkvIntOut::JtkvIntOut(JNIEnv *env, jintArray a) : arr(a) {
    if (arr && env->GetArrayLength(arr) > 0) {
        env->GetIntArrayRegion(arr, 0, 1, &value);
        slot = static_cast<int>(value);
        ptr = &slot;
    }
}

void JtkvIntOut::store(JNIEnv *env) {
    if (!ptr) return;
    value = static_cast<jint>(slot);
    env->SetIntArrayRegion(arr, 0, 1, &value);
}
