// Java binding of libtkv: records and helpers shared by the native methods of
// pelkin.tkv.Tkv.  Each native method lives in its own jtkv_*.cpp unit.
#ifndef JTKV_H
#define JTKV_H

#include <jni.h>

#include <climits>
#include <cstddef>
#include <cstdlib>

#include "tkv_internal.h"

// Mode bits the binding sets before calling the library: a file opened by the
// library (0x70), or input read through ctx->jreader (0xC0).  A Java byte
// array is read through jreader as well, block by block straight out of the
// array: pinning it would copy the whole array first (HotSpot does not pin
// byte arrays in place), doubling the memory of a large input and costing
// more time than the conversion itself.
constexpr uint32_t kJtkvModeFile = MODE_JAVA | MODE_OWNED_FILE | MODE_STREAM;  // 0x70
constexpr uint32_t kJtkvModeReader = MODE_JAVA | MODE_JAVA_STREAM;             // 0xC0

// Size of the Java transfer array: read buffer of a stream, output buffer of a writer.
constexpr jsize kJtkvArrayLength = 8192;

// Longest file name handed over from Java, including its terminating NUL.
#if defined(_WIN32)
constexpr size_t kJtkvPathMax = 260;
#elif defined(PATH_MAX)
constexpr size_t kJtkvPathMax = PATH_MAX;
#else
constexpr size_t kJtkvPathMax = 4096;
#endif

// One per Java object; its address lives in the object's `_htkvInfo`.
struct JniHandle {
    JNIEnv *env;          // environment of the creating call (not used later)
    jclass cls;           // class at creation (not used later)
    jobject obj;          // object at creation (not used later)
    TkvInfo *tkv;         // the object's context
    jfieldID sts_id;      // instance field `sts`
    jfieldID nversion_id; // static field `nversion`
    bool busy;            // a judging or converting call is running on the context
                          // (the Java methods are synchronized on the object)
};

// One per running call that reads a byte[] or a stream, or converts, kept on
// the native stack of the call.  The library gets
// the address of `reader` as ctx->jreader and the address of the record as
// the user data of the observer and writer adapters, so every callback finds
// its own call without any process-wide state.
struct JniCallInfo {
    TkvStreamReader reader; // first member: ctx->jreader points here
    JNIEnv *env;
    jobject self;
    JniHandle *handle;
    jobject stream;
    jmethodID read_mid;  // read([BII)I
    jmethodID read1_mid; // read()I
    jbyteArray array;    // kJtkvArrayLength bytes
    jmethodID observe_mid;
    jmethodID write_mid;
    jobject observer;
    jobject writer;
    jobject user_data;   // handed back unchanged to observe and write
    bool failed;         // a callback threw; the exception is pending
    jbyteArray data;     // byte[] input: the array, its usable length and
    jsize data_length;   // the position of the next byte
    jsize data_pos;
};

inline JniCallInfo *jtkv_call_of(TkvStreamReader *reader) {
    return reinterpret_cast<JniCallInfo *>(reinterpret_cast<char *>(reader) -
                                           offsetof(JniCallInfo, reader));
}

// Throws a new exception of the named class unless one is pending already.
inline void jtkv_throw(JNIEnv *env, const char *cls_name, const char *message) {
    if (env->ExceptionCheck()) return;
    jclass cls = env->FindClass(cls_name);
    if (cls) {
        env->ThrowNew(cls, message);
        env->DeleteLocalRef(cls);
    }
}

// The handle of `self`, or nullptr with an exception pending: the object's
// context was released or never created (IllegalStateException), or the
// field is missing.
inline JniHandle *jtkv_handle(JNIEnv *env, jobject self) {
    jclass cls = env->GetObjectClass(self);
    jfieldID id = env->GetFieldID(cls, "_htkvInfo", "J");
    env->DeleteLocalRef(cls);
    if (!id) return nullptr; // NoSuchFieldError pending
    jlong value = env->GetLongField(self, id);
    if (value == 0) {
        jtkv_throw(env, "java/lang/IllegalStateException",
                   "the Tkv context is released or was never created");
        return nullptr;
    }
    return reinterpret_cast<JniHandle *>(static_cast<intptr_t>(value));
}

// The handle for a judging or converting call: as jtkv_handle, and marks the
// context busy.  A call made while another one runs on the same context (from
// inside a callback) throws IllegalStateException instead.
inline JniHandle *jtkv_enter(JNIEnv *env, jobject self) {
    JniHandle *h = jtkv_handle(env, self);
    if (h && h->busy) {
        jtkv_throw(env, "java/lang/IllegalStateException",
                   "the Tkv context is busy with another call");
        return nullptr;
    }
    if (h) h->busy = true;
    return h;
}

// Ends a judging or converting call: stores `result` in `sts` and returns it.
// An exception raised by a Java callback stays pending for the caller; it is
// held aside while `sts` is written so that no JNI function runs with an
// exception pending.
inline jint jtkv_leave(JNIEnv *env, jobject self, JniHandle *h, jint result) {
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

// The int[] out-parameters of the judging methods: the result goes to
// element 0; a null or empty array means the value is not wanted.
inline bool jtkv_wants(JNIEnv *env, jintArray arr) {
    return arr && env->GetArrayLength(arr) > 0;
}

// An int[] out-parameter held in native memory during the call: `ptr` is
// null when the array is not wanted, else it points at a copy of element 0
// that is written back by store().
struct JtkvIntOut {
    jintArray arr;
    jint value = 0;
    int *ptr = nullptr;

    JtkvIntOut(JNIEnv *env, jintArray a) : arr(a) {
        if (jtkv_wants(env, arr)) {
            env->GetIntArrayRegion(arr, 0, 1, &value);
            ptr = &value;
        }
    }
    void store(JNIEnv *env) {
        if (ptr) env->SetIntArrayRegion(arr, 0, 1, &value);
    }
};

// Marks the source of the call in the mode word.
inline void jtkv_set_source(TkvInfo *ctx, uint32_t bits) {
    ctx->mode = (ctx->mode & ~MODE_SOURCE_MASK) | bits;
}

// `length` of a byte[] argument cut to the array: negative counts as 0.
inline jsize jtkv_cut_length(JNIEnv *env, jbyteArray data, jint length) {
    const jsize n = env->GetArrayLength(data);
    if (length < 0) return 0;
    return length < n ? length : n;
}

// Copies the bytes of a Java file name into `dst` (kJtkvPathMax bytes), cut
// to one byte less than the buffer and ended with a NUL.
inline void jtkv_copy_path(JNIEnv *env, jbyteArray path, char *dst) {
    jsize n = env->GetArrayLength(path);
    if (static_cast<size_t>(n) > kJtkvPathMax - 1) n = static_cast<jsize>(kJtkvPathMax - 1);
    env->GetByteArrayRegion(path, 0, n, reinterpret_cast<jbyte *>(dst));
    dst[n] = '\0';
}

// A null reference that must not be null: throws NullPointerException.
inline bool jtkv_null_arg(JNIEnv *env, jobject arg, const char *name) {
    if (arg) return false;
    jtkv_throw(env, "java/lang/NullPointerException", name);
    return true;
}

// ---------------------------------------------------------------------------
// Pieces shared by the converting methods and judgesStream.
// ---------------------------------------------------------------------------

// The adapters handed to the library as observer and writer; their user data
// is the running call's JniCallInfo.
int _jtkv_observer(int type, void *user_data);
int _jtkv_writer(const char *data, size_t length, void *user_data);

// Makes the reader of `info` deliver the first `length` bytes of `data`.
void jtkv_attach_array(JniCallInfo *info, jbyteArray data, jsize length);

// Fills the stream part of `info` (reader functions, stream, read method IDs).
// False with an exception pending when the stream has no read methods.
bool jtkv_attach_stream(JNIEnv *env, JniCallInfo *info, jobject stream);

// Prepares the record of a converting call: env, self, handle, observer,
// writer, user data, the method IDs of observe and write, and the transfer
// array.  False with an exception pending when a lookup or the array failed.
bool jtkv_prepare_convert(JNIEnv *env, JniCallInfo *info, jobject self, JniHandle *h,
                          jobject observer, jobject writer, jobject user_data);

#endif // JTKV_H
