// Native side of pelkin.tkv.NativeCoder: a push coder on a context of its
// own, driven from Java piece by piece (the Charset decoders and encoders,
// the readers and the stream conversions), and the registry of code types
// and statuses that the Java side reads its names from.
#include <atomic>
#include <cstdlib>

#include "jtkv.h"

namespace {

// Contexts of freed coders, kept for the next coder: new String makes a
// decoder, and so a coder, per call, and a context costs more to make than
// a short line costs to decode.  A context also keeps the buffers of its
// last coder (about 40 KiB), so a coder opened on it allocates nothing large.
std::atomic<TkvInfo *> spare_contexts[8];

TkvInfo *take_context() {
    for (auto &slot : spare_contexts)
        if (TkvInfo *ctx = slot.exchange(nullptr, std::memory_order_acquire)) return ctx;
    return create_tkv();
}

void give_context(TkvInfo *ctx) {
    for (auto &slot : spare_contexts) {
        TkvInfo *none = nullptr;
        if (slot.compare_exchange_strong(none, ctx, std::memory_order_release)) return;
    }
    release_tkv(ctx);
}

// One coder with the context it reports to; its address is the Java handle.
struct CoderHandle {
    TkvInfo *ctx;
    TkvCoder *coder; // null once closed
};

CoderHandle *from(jlong h) { return reinterpret_cast<CoderHandle *>(static_cast<intptr_t>(h)); }

jobjectArray string_array(JNIEnv *env, jsize n) {
    jclass string_class = env->FindClass("java/lang/String");
    if (!string_class) return nullptr;
    jobjectArray a = env->NewObjectArray(n, string_class, nullptr);
    env->DeleteLocalRef(string_class);
    return a;
}

bool put_string(JNIEnv *env, jobjectArray a, jsize i, const char *s) {
    if (!s) return true;
    jstring js = env->NewStringUTF(s);
    if (!js) return false;
    env->SetObjectArrayElement(a, i, js);
    env->DeleteLocalRef(js);
    return true;
}

} // namespace

#define JCODER_METHOD(ret, name) extern "C" JNIEXPORT ret JNICALL Java_pelkin_tkv_NativeCoder_##name

// Opens a coder with the given options: its handle, or the status (negative)
// when it cannot.
JCODER_METHOD(jlong, open)(JNIEnv *, jclass, jint in_type, jint out_type, jboolean force, jint errors, jint ltype,
                           jboolean hankana, jboolean utfmac, jlong spill_budget) {
    int st = EALLOC;
    CoderHandle *h = static_cast<CoderHandle *>(std::calloc(1, sizeof(CoderHandle)));
    if (h) h->ctx = take_context();
    if (h && h->ctx) {
        // Every option is set: the context may have served another coder.
        TkvInfo *ctx = h->ctx;
        tkv_set_errors(ctx, errors);
        const bool converts = ltype == LTYPE_LF || ltype == LTYPE_CR || ltype == LTYPE_CRLF;
        ctx->mode = (ctx->mode & ~LTYPE_MASK) | (converts ? static_cast<uint32_t>(ltype) : 0u);
        ctx->hankana_to = hankana ? 1 : 0;
        ctx->utfmac_to = utfmac ? 1 : 0;
        tkv_set_spill_budget(ctx, spill_budget > 0 ? static_cast<size_t>(spill_budget) : 0);
        h->coder = tkv_coder_open(ctx, in_type, out_type, force ? 1 : 0);
        if (h->coder) return static_cast<jlong>(reinterpret_cast<uintptr_t>(h)); // positive: statuses are not
        st = ctx->status;
        give_context(ctx);
    }
    std::free(h);
    return st < 0 ? st : EALLOC;
}

// One push: io[0] and io[1] get the bytes consumed and written.
JCODER_METHOD(jint, convert)(JNIEnv *env, jclass, jlong handle, jbyteArray src, jint src_off, jint src_len,
                             jbyteArray dst, jint dst_off, jint dst_len, jboolean last, jintArray io) {
    CoderHandle *h = from(handle);
    if (!h || !h->coder) {
        jtkv_throw(env, "java/lang/IllegalStateException", "coder closed");
        return 0;
    }
    size_t in_n = static_cast<size_t>(src_len);
    size_t out_n = static_cast<size_t>(dst_len);
    // The arrays are only read and written by the library in between: no JNI
    // call happens while they are held, and no copy is made where the JVM can
    // help it.
    auto *s = src && src_len > 0 ? static_cast<jbyte *>(env->GetPrimitiveArrayCritical(src, nullptr)) : nullptr;
    auto *d = static_cast<jbyte *>(env->GetPrimitiveArrayCritical(dst, nullptr));
    int r = EALLOC;
    if (d && (s || src_len <= 0)) {
        if (!s) in_n = 0;
        r = tkv_coder_convert(h->coder, s ? s + src_off : nullptr, &in_n, d + dst_off, &out_n, last ? 1 : 0);
    } else {
        in_n = out_n = 0;
    }
    if (d) env->ReleasePrimitiveArrayCritical(dst, d, 0);
    if (s) env->ReleasePrimitiveArrayCritical(src, s, JNI_ABORT);
    const jint counts[2] = {static_cast<jint>(in_n), static_cast<jint>(out_n)};
    env->SetIntArrayRegion(io, 0, 2, counts);
    return r;
}

JCODER_METHOD(jlong, maxOutput)(JNIEnv *, jclass, jlong handle, jlong n) {
    CoderHandle *h = from(handle);
    if (!h || !h->coder || n < 0) return 0;
    const size_t m = tkv_coder_max_output(h->coder, static_cast<size_t>(n));
    return m > static_cast<size_t>(INT64_MAX) ? INT64_MAX : static_cast<jlong>(m);
}

// The input type decided so far (-1 before).
JCODER_METHOD(jint, type)(JNIEnv *, jclass, jlong handle) {
    CoderHandle *h = from(handle);
    return h && h->coder ? tkv_coder_type(h->coder) : -1;
}

// The record of unconvertible characters so far: count, first index, first
// code, last index, last code.
JCODER_METHOD(void, record)(JNIEnv *env, jclass, jlong handle, jlongArray out) {
    CoderHandle *h = from(handle);
    if (!h) return;
    const TkvInfo *ctx = h->ctx;
    const bool any = ctx->nochar_count != 0;
    const jlong v[5] = {ctx->nochar_count, any ? ctx->first_nochar_index : -1,
                        any ? static_cast<jlong>(ctx->first_nochar) : 0, any ? ctx->last_nochar_index : -1,
                        any ? static_cast<jlong>(ctx->last_nochar) : 0};
    env->SetLongArrayRegion(out, 0, 5, v);
}

// Ends the coder: the result of the whole conversion in the low 32 bits, the
// input type used in the high ones.  The context stays for record() until
// free(), unless `free_too` frees it now.
JCODER_METHOD(jlong, close)(JNIEnv *, jclass, jlong handle, jboolean free_too) {
    CoderHandle *h = from(handle);
    if (!h) return static_cast<uint32_t>(EALLOC);
    int t = 0;
    const int r = h->coder ? tkv_coder_close(h->coder, &t) : EALLOC;
    h->coder = nullptr;
    if (free_too) {
        give_context(h->ctx);
        std::free(h);
    }
    return static_cast<jlong>(static_cast<uint64_t>(static_cast<uint32_t>(t)) << 32 | static_cast<uint32_t>(r));
}

JCODER_METHOD(void, free)(JNIEnv *, jclass, jlong handle) {
    CoderHandle *h = from(handle);
    if (!h) return;
    if (h->coder) tkv_coder_close(h->coder, nullptr);
    give_context(h->ctx);
    std::free(h);
}

// The names of a code type, or null when the number is none: short name,
// formal name, judged name, second short name (or null), then the aliases.
JCODER_METHOD(jobjectArray, typeNames)(JNIEnv *env, jclass, jint type) {
    const TkvTypeInfo *ti = tkv_type_info(type);
    if (!ti) return nullptr;
    jsize n = 4;
    if (ti->aliases)
        for (const char *const *a = ti->aliases; *a; ++a) ++n;
    jobjectArray arr = string_array(env, n);
    if (!arr) return nullptr;
    if (!put_string(env, arr, 0, ti->short_name) || !put_string(env, arr, 1, ti->formal_name) ||
        !put_string(env, arr, 2, ti->judged_name) || !put_string(env, arr, 3, ti->short_alias))
        return nullptr;
    jsize i = 4;
    if (ti->aliases)
        for (const char *const *a = ti->aliases; *a; ++a)
            if (!put_string(env, arr, i++, *a)) return nullptr;
    return arr;
}

// The facts of a code type: flag, family, unit bytes, big-endian, mark; null
// when the number is none.
JCODER_METHOD(jintArray, typeFacts)(JNIEnv *env, jclass, jint type) {
    const TkvTypeInfo *ti = tkv_type_info(type);
    if (!ti) return nullptr;
    const jint v[5] = {static_cast<jint>(ti->flag), ti->family, ti->unit_bytes, ti->big_endian, ti->bom};
    jintArray arr = env->NewIntArray(5);
    if (arr) env->SetIntArrayRegion(arr, 0, 5, v);
    return arr;
}

JCODER_METHOD(jint, lookupType)(JNIEnv *env, jclass, jstring name) {
    if (jtkv_null_arg(env, name, "name")) return ECTYPE;
    const char *chars = env->GetStringUTFChars(name, nullptr);
    if (!chars) return ECTYPE;
    const int type = tkv_lookup_type(chars);
    env->ReleaseStringUTFChars(name, chars);
    return type;
}

JCODER_METHOD(jstring, statusName)(JNIEnv *env, jclass, jint status) {
    const char *s = tkv_status_name(status);
    return s ? env->NewStringUTF(s) : nullptr;
}

// One push of a charset decoder or encoder between primitive arrays (byte[]
// and char[]; offsets and lengths in bytes): UTF-16 in the machine's order
// is a char[]'s memory, so the coder reads or writes chars in place.  io
// gets the bytes consumed, the bytes written and the bytes the coder holds
// (taken but not converted yet: a character cut at the end, or input held
// to be judged).  Returns what tkv_coder_convert returns.
JCODER_METHOD(jint, push)(JNIEnv *env, jclass, jlong handle, jarray src, jint src_off, jint src_len, jarray dst,
                          jint dst_off, jint dst_len, jboolean last, jintArray io) {
    CoderHandle *h = from(handle);
    if (!h || !h->coder) {
        jtkv_throw(env, "java/lang/IllegalStateException", "coder closed");
        return 0;
    }
    size_t in_n = src && src_len > 0 ? static_cast<size_t>(src_len) : 0;
    size_t out_n = static_cast<size_t>(dst_len);
    // No JNI call happens while the arrays are held.
    auto *s = in_n ? static_cast<unsigned char *>(env->GetPrimitiveArrayCritical(src, nullptr)) : nullptr;
    auto *d = static_cast<unsigned char *>(env->GetPrimitiveArrayCritical(dst, nullptr));
    int r = EALLOC;
    if (d && (s || !in_n)) {
        r = tkv_coder_convert(h->coder, s ? s + src_off : nullptr, &in_n, d + dst_off, &out_n, last ? 1 : 0);
    } else {
        in_n = out_n = 0;
    }
    const size_t held = tkv_coder_unread(h->coder);
    if (d) env->ReleasePrimitiveArrayCritical(dst, d, 0);
    if (s) env->ReleasePrimitiveArrayCritical(src, s, JNI_ABORT);
    const jint v[3] = {static_cast<jint>(in_n), static_cast<jint>(out_n),
                       static_cast<jint>(held > INT32_MAX ? INT32_MAX : held)};
    env->SetIntArrayRegion(io, 0, 3, v);
    return r;
}
