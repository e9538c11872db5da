// The adapters between the library and Java objects: the read functions
// through which the library reads a byte[] or an InputStream, and the
// observer and writer callbacks that call observe and write.
#include <algorithm>

#include "jtkv.h"

namespace {

// A JNI call that threw: the exception is cleared and the library sees a
// failed read, which it reports as EREAD.
bool read_threw(JNIEnv *env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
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

// Up to `length` bytes of the array copied straight into dst; 0 at the end.
ptrdiff_t jtkv_read_array(unsigned char *dst, size_t length, void *user_data) {
    auto *info = static_cast<JniCallInfo *>(user_data);
    if (info->failed) return -1;
    const jsize left = info->data_length - info->data_pos;
    if (left <= 0) return 0;
    const jsize n = static_cast<jsize>(std::min<size_t>(length, static_cast<size_t>(left)));
    info->env->GetByteArrayRegion(info->data, info->data_pos, n, reinterpret_cast<jbyte *>(dst));
    if (read_threw(info->env)) return -1;
    info->data_pos += n;
    return n;
}

// Up to `length` bytes through read(byte[], 0, n) into the transfer array,
// copied out to dst: the count, 0 at the end, -1 when read threw (the
// exception is cleared; the caller's stream keeps it) or a callback threw
// before.  A read of 0 bytes is not the end: it is asked again.
ptrdiff_t jtkv_read_stream(unsigned char *dst, size_t length, void *user_data) {
    auto *info = static_cast<JniCallInfo *>(user_data);
    if (info->failed) return -1;
    JNIEnv *env = info->env;
    const jint n = static_cast<jint>(std::min<size_t>(length, static_cast<size_t>(kJtkvArrayLength)));
    jint r = 0;
    while (r == 0) {
        r = env->CallIntMethod(info->stream, info->read_mid, info->array, 0, n);
        if (read_threw(env)) return -1;
    }
    if (r < 0) return 0;
    if (r > n) r = n; // a stream that claims more than it was asked for
    env->GetByteArrayRegion(info->array, 0, r, reinterpret_cast<jbyte *>(dst));
    if (read_threw(env)) return -1;
    return r;
}

void jtkv_attach_array(JniCallInfo *info, jbyteArray data, jsize length) {
    info->data = data;
    info->data_length = length;
    info->data_pos = 0;
}

bool jtkv_attach_stream(JNIEnv *env, JniCallInfo *info, jobject stream) {
    info->stream = stream;
    info->read_mid = method_of(env, stream, "read", "([BII)I");
    return info->read_mid && attach_transfer_array(env, info);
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
