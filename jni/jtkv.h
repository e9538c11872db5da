// Java binding of libtkv: the records and helpers shared by the native
// methods of pelkin.tkv.Tkv.
//
//   jtkv_handle.cpp    the object's handle: lookup, lifecycle, call entry/exit
//   jtkv_adapters.cpp  reading a byte[] or an InputStream, observer and writer
//   jtkv_methods.cpp   the native methods of Tkv
//   jtkv_coder.cpp     the native methods of NativeCoder (the push coder)
#ifndef JTKV_H
#define JTKV_H

#include <jni.h>

#include <cstddef>
#include <cstdint>

#include "tkv.h"

// Size of the Java transfer array: read buffer of a stream, output buffer of a writer.
constexpr jsize kJtkvArrayLength = 8192;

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

// One per running judging or converting call, kept on the native stack of the
// call.  Its address is the user data of the read function and of the
// observer and writer adapters, so every callback finds its own call
// without process-wide state.
struct JniCallInfo {
    JNIEnv *env;
    jobject self;
    JniHandle *handle;
    jobject stream;
    jmethodID read_mid;  // read([BII)I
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

// ---------------------------------------------------------------------------
// jtkv_handle.cpp
// ---------------------------------------------------------------------------

// Throws a new exception of the named class unless one is pending already.
void jtkv_throw(JNIEnv *env, const char *cls_name, const char *message);

// A null reference that must not be null: throws NullPointerException.
bool jtkv_null_arg(JNIEnv *env, jobject arg, const char *name);

// The handle of `self`, or nullptr with an exception pending: the object's
// context was released or never created (IllegalStateException), or the
// field is missing.
JniHandle *jtkv_handle(JNIEnv *env, jobject self);

// The handle for a judging or converting call: as jtkv_handle, and marks the
// context busy.  A call made while another one runs on the same context (from
// inside a callback) throws IllegalStateException instead.
JniHandle *jtkv_enter(JNIEnv *env, jobject self);

// Ends a judging or converting call: stores `result` in `sts` and returns it.
// An exception raised by a Java callback stays pending for the caller.
jint jtkv_leave(JNIEnv *env, jobject self, JniHandle *h, jint result);

// ---------------------------------------------------------------------------
// jtkv_adapters.cpp
// ---------------------------------------------------------------------------

// The adapters handed to the library as observer and writer; their user data
// is the running call's JniCallInfo.
int jtkv_observer(int type, void *user_data);
int jtkv_writer(const char *data, size_t length, void *user_data);

// The library's read functions (TkvRead) of a byte[] (the first
// `data_length` bytes of `data`) and of an InputStream (`stream`); their
// user data is the running call's JniCallInfo.
ptrdiff_t jtkv_read_array(unsigned char *dst, size_t length, void *user_data);
ptrdiff_t jtkv_read_stream(unsigned char *dst, size_t length, void *user_data);

// Makes jtkv_read_array deliver the first `length` bytes of `data`.
void jtkv_attach_array(JniCallInfo *info, jbyteArray data, jsize length);

// Fills the stream part of `info` (stream, read method ID) and the transfer
// array.  False with an exception pending when the stream has no read
// method or the array cannot be made.
bool jtkv_attach_stream(JNIEnv *env, JniCallInfo *info, jobject stream);

// Fills the callback part of `info`: observer, writer, user data, the method
// IDs of observe and write, and the transfer array.  False with an exception
// pending when a lookup or the array failed.
bool jtkv_attach_callbacks(JNIEnv *env, JniCallInfo *info, jobject observer, jobject writer,
                           jobject user_data);

// The int[] out-parameter of a judging method held in native memory during
// the call: `ptr` is null when the array is null or empty (the value is not
// wanted), else it points at a copy of element 0 that store() writes back.
struct JtkvIntOut {
    jintArray arr;
    jint value = 0; // as Java holds it
    int slot = 0;   // as the library writes it (jint is long on Windows)
    int *ptr = nullptr;

    JtkvIntOut(JNIEnv *env, jintArray a);
    void store(JNIEnv *env);
};

#endif // JTKV_H
