// The native methods of pelkin.tkv.Tkv: judging and converting a byte[], a
// file or an InputStream; the options and results kept in the context; and
// the library facts that need no context.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "jtkv.h"

namespace {

// ---------------------------------------------------------------------------
// One judging or converting call.
// ---------------------------------------------------------------------------

// The input of a call: exactly one of data, path and stream is set.
struct CallInput {
    jbyteArray data = nullptr; // with `length`, cut to the array
    jint length = 0;
    jbyteArray path = nullptr;
    jobject stream = nullptr;

    jobject arg() const {
        return data ? static_cast<jobject>(data) : path ? static_cast<jobject>(path) : stream;
    }
    const char *arg_name() const { return data ? "data" : path ? "path" : "stream"; }
};

// A Java file name as a NUL-terminated native string, whole: a name is
// never shortened (a cut name can name another file), so one longer than the
// system allows fails in the open with ENAMETOOLONG.  A name holding a NUL
// byte cannot be passed whole and is refused.
class FileName {
  public:
    FileName(JNIEnv *env, jbyteArray path) {
        const jsize n = env->GetArrayLength(path);
        name_ = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
        if (!name_) return;
        env->GetByteArrayRegion(path, 0, n, reinterpret_cast<jbyte *>(name_));
        name_[n] = '\0';
        has_nul_ = std::memchr(name_, '\0', static_cast<size_t>(n)) != nullptr;
    }
    ~FileName() { std::free(name_); }
    FileName(const FileName &) = delete;
    FileName &operator=(const FileName &) = delete;

    // SUCCESS, or the status of a name that cannot be handed to the library
    // (with the context's record of the failure filled in as a failed open).
    int check(TkvInfo *ctx) const {
        if (!name_) return EALLOC;
        if (!has_nul_) return SUCCESS;
        ctx->saved_errno = EINVAL;
        ctx->status = EROPEN;
        return EROPEN;
    }
    const char *c_str() const { return name_; }

  private:
    char *name_ = nullptr;
    bool has_nul_ = false;
};

// `length` of a byte[] argument cut to the array: negative counts as 0.
jsize cut_length(JNIEnv *env, jbyteArray data, jint length) {
    const jsize n = env->GetArrayLength(data);
    if (length < 0) return 0;
    return length < n ? length : n;
}

// Sets up the read function's part of the call record for a byte[] or
// stream input.  False (with an exception pending) when the stream cannot
// be read through JNI.
bool attach_input(JNIEnv *env, JniCallInfo &info, const CallInput &in) {
    if (in.data) {
        jtkv_attach_array(&info, in.data, cut_length(env, in.data, in.length));
        return true;
    }
    return !in.stream || jtkv_attach_stream(env, &info, in.stream);
}

// Runs `body(ctx, info, file)` between the call's entry and exit; the result
// goes to `sts`.  `prepare(info)` fills the call record first; when it
// fails the call ends with EALLOC.
template <typename Prepare, typename Body>
jint run_call(JNIEnv *env, jobject self, const CallInput &in, Prepare prepare, Body body) {
    if (jtkv_null_arg(env, in.arg(), in.arg_name())) return 0;
    JniHandle *h = jtkv_enter(env, self);
    if (!h) return 0;
    TkvInfo *ctx = h->tkv;

    JniCallInfo info{};
    info.env = env;
    info.self = self;
    info.handle = h;
    int result = EALLOC;
    if (prepare(info)) {
        if (in.path) {
            const FileName name(env, in.path);
            result = name.check(ctx);
            if (result == SUCCESS) result = body(ctx, &info, name.c_str());
        } else {
            result = body(ctx, &info, nullptr);
        }
    }
    if (info.array) env->DeleteLocalRef(info.array);
    return jtkv_leave(env, self, h, result);
}

// Judges a byte[] in place: judging calls back into nothing, so the array
// can be held as a critical region throughout (no copy where the JVM can
// avoid one).
int judge_array(JNIEnv *env, TkvInfo *ctx, int *type, int *ltype, jbyteArray data, jsize length, jint hint) {
    void *bytes = length > 0 ? env->GetPrimitiveArrayCritical(data, nullptr) : nullptr;
    if (length > 0 && !bytes) return EALLOC;
    const int r = tkv_judges_buffer(ctx, type, ltype, bytes, static_cast<size_t>(length), hint);
    if (bytes) env->ReleasePrimitiveArrayCritical(data, bytes, JNI_ABORT);
    return r;
}

jint judge(JNIEnv *env, jobject self, jintArray type, jintArray ltype, const CallInput &in, jint hint) {
    JtkvIntOut type_out(env, type);
    JtkvIntOut ltype_out(env, ltype);
    auto prepare = [&](JniCallInfo &info) { return attach_input(env, info, in); };
    auto body = [&](TkvInfo *ctx, JniCallInfo *info, const char *file) {
        if (file) return tkv_judges_file(ctx, type_out.ptr, ltype_out.ptr, file, hint);
        if (in.data) return judge_array(env, ctx, type_out.ptr, ltype_out.ptr, in.data, info->data_length, hint);
        return tkv_judges_reader(ctx, type_out.ptr, ltype_out.ptr, jtkv_read_stream, info, hint);
    };
    const jint result = run_call(env, self, in, prepare, body);
    if (!env->ExceptionCheck()) {
        type_out.store(env);
        ltype_out.store(env);
    }
    return result;
}

// Converts a byte[].  With a given type it is read piece by piece as the
// conversion goes.  Judged input is read twice (once to judge, once to
// convert) while the writer calls back into Java, which rules out holding
// the array: the conversion runs on a native copy, which costs far less
// than keeping the judged bytes aside as a stream's are.
int convert_array(JNIEnv *env, TkvInfo *ctx, JniCallInfo *info, int in_type, int out_type, int force,
                  TkvObserver obs, TkvWriter wr) {
    if (force) return tkv_convert_reader(ctx, jtkv_read_array, info, in_type, out_type, 1, obs, wr, info);
    const size_t n = static_cast<size_t>(info->data_length);
    void *copy = std::malloc(n ? n : 1);
    if (!copy) {
        ctx->saved_errno = ENOMEM;
        ctx->status = EALLOC;
        return EALLOC;
    }
    env->GetByteArrayRegion(info->data, 0, info->data_length, static_cast<jbyte *>(copy));
    const int r = tkv_convert_buffer(ctx, copy, n, in_type, out_type, 0, obs, wr, info);
    std::free(copy);
    return r;
}

jint convert(JNIEnv *env, jobject self, const CallInput &in, jint in_type, jint out_type, jboolean force,
             jobject observer, jobject writer, jobject user_data) {
    auto prepare = [&](JniCallInfo &info) {
        return jtkv_attach_callbacks(env, &info, observer, writer, user_data) && attach_input(env, info, in);
    };
    auto body = [&](TkvInfo *ctx, JniCallInfo *info, const char *file) {
        const TkvObserver obs = observer ? jtkv_observer : nullptr;
        const TkvWriter wr = writer ? jtkv_writer : nullptr;
        const int f = force ? 1 : 0;
        if (file) return tkv_convert_file(ctx, file, in_type, out_type, f, obs, wr, info);
        if (in.data) return convert_array(env, ctx, info, in_type, out_type, f, obs, wr);
        return tkv_convert_reader(ctx, jtkv_read_stream, info, in_type, out_type, f, obs, wr, info);
    };
    return run_call(env, self, in, prepare, body);
}

CallInput array_input(jbyteArray data, jint length) {
    CallInput in;
    in.data = data;
    in.length = length;
    return in;
}

CallInput path_input(jbyteArray path) {
    CallInput in;
    in.path = path;
    return in;
}

CallInput stream_input(jobject stream) {
    CallInput in;
    in.stream = stream;
    return in;
}

// ---------------------------------------------------------------------------
// Options and results: `read(ctx)` or `write(ctx)` on the object's context,
// `fallback` when the object has none (an exception is pending then).
// ---------------------------------------------------------------------------

template <typename R, typename Read>
R read_context(JNIEnv *env, jobject self, R fallback, Read read) {
    JniHandle *h = jtkv_handle(env, self);
    return h ? static_cast<R>(read(h->tkv)) : fallback;
}

template <typename Write>
void write_context(JNIEnv *env, jobject self, Write write) {
    if (JniHandle *h = jtkv_handle(env, self)) write(h->tkv);
}

jboolean as_jboolean(bool b) { return b ? JNI_TRUE : JNI_FALSE; }

bool mapped(const void *table, bool wide, int64_t index) {
    return wide ? static_cast<const uint32_t *>(table)[index] != 0
                : static_cast<const uint16_t *>(table)[index] != 0;
}

// Whether the EUC-JP decoding tables installed in the context map `code` (a
// two-byte code, or 0x8Fxxxx for the three-byte codes of JIS X 0212 and
// JIS X 0213 plane 2).
bool euc_mapped(const TkvInfo *ctx, jlong code) {
    if (code < 0) return false;
    // The slots hold the tables of the type the last conversion installed
    // (source_type), or the defaults; only EUC-JIS-2004's have 32-bit entries.
    const bool wide = ctx->source_type == TYPE_EUC_2004;
    if (static_cast<uint64_t>(code) < ctx->euc2uni_size) {
        if (!ctx->euc2uni_table) return false;
        return mapped(ctx->euc2uni_table, wide, code);
    }
    if (code >= 0x8F0000 && code <= 0x8FFFFF) {
        if (!ctx->euc2uni_table8f) return false;
        const int64_t d = (code & 0xFFFF) - static_cast<int64_t>(ctx->euc2uni_8f_offset);
        if (d < 0 || static_cast<uint64_t>(d) >= ctx->euc2uni_8f_size) return false;
        return mapped(ctx->euc2uni_table8f, wide, d);
    }
    return false;
}

jlong first_position(TkvInfo *ctx) { return ctx->nochar_count != 0 ? ctx->first_nochar_index : -1; }
jlong last_position(TkvInfo *ctx) { return ctx->nochar_count != 0 ? ctx->last_nochar_index : -1; }

jint int_exact(JNIEnv *env, jlong value) {
    if (value >= INT32_MIN && value <= INT32_MAX) return static_cast<jint>(value);
    jtkv_throw(env, "java/lang/ArithmeticException", "integer overflow");
    return -1;
}

} // namespace

#define JTKV_METHOD(ret, name) extern "C" JNIEXPORT ret JNICALL Java_pelkin_tkv_Tkv_##name

// ---------------------------------------------------------------------------
// Judging and converting.
// ---------------------------------------------------------------------------

JTKV_METHOD(jint, judgesBuffer)(JNIEnv *env, jobject self, jintArray type, jintArray ltype, jbyteArray data,
                                jint length, jint hint) {
    return judge(env, self, type, ltype, array_input(data, length), hint);
}

JTKV_METHOD(jint, judgesFile)(JNIEnv *env, jobject self, jintArray type, jintArray ltype, jbyteArray path,
                              jint hint) {
    return judge(env, self, type, ltype, path_input(path), hint);
}

JTKV_METHOD(jint, judgesStream)(JNIEnv *env, jobject self, jintArray type, jintArray ltype, jobject stream,
                                jint hint) {
    return judge(env, self, type, ltype, stream_input(stream), hint);
}

JTKV_METHOD(jint, convertBuffer)(JNIEnv *env, jobject self, jbyteArray data, jint length, jint in_type,
                                 jint out_type, jboolean force, jobject observer, jobject writer,
                                 jobject user_data) {
    return convert(env, self, array_input(data, length), in_type, out_type, force, observer, writer, user_data);
}

JTKV_METHOD(jint, convertFile)(JNIEnv *env, jobject self, jbyteArray path, jint in_type, jint out_type,
                               jboolean force, jobject observer, jobject writer, jobject user_data) {
    return convert(env, self, path_input(path), in_type, out_type, force, observer, writer, user_data);
}

JTKV_METHOD(jint, convertStream)(JNIEnv *env, jobject self, jobject stream, jint in_type, jint out_type,
                                 jboolean force, jobject observer, jobject writer, jobject user_data) {
    return convert(env, self, stream_input(stream), in_type, out_type, force, observer, writer, user_data);
}

// ---------------------------------------------------------------------------
// Options kept in the context.
// ---------------------------------------------------------------------------

JTKV_METHOD(jint, getLtype)(JNIEnv *env, jobject self) {
    return read_context<jint>(env, self, 0, [](TkvInfo *ctx) { return ctx->mode & LTYPE_MASK; });
}

// 0 keeps line endings, 1 LF, 2 CR, 4 CR LF; other values are ignored.
JTKV_METHOD(void, setLtype)(JNIEnv *env, jobject self, jint ltype) {
    if (ltype != LTYPE_KEEP && ltype != LTYPE_LF && ltype != LTYPE_CR && ltype != LTYPE_CRLF) {
        jtkv_handle(env, self); // a released object still throws
        return;
    }
    write_context(env, self,
                  [ltype](TkvInfo *ctx) { ctx->mode = (ctx->mode & ~LTYPE_MASK) | static_cast<uint32_t>(ltype); });
}

JTKV_METHOD(jboolean, isHankanaTo)(JNIEnv *env, jobject self) {
    return read_context<jboolean>(env, self, JNI_FALSE, [](TkvInfo *ctx) { return as_jboolean(ctx->hankana_to); });
}

JTKV_METHOD(void, setHankanaTo)(JNIEnv *env, jobject self, jboolean on) {
    write_context(env, self, [on](TkvInfo *ctx) { ctx->hankana_to = on ? 1 : 0; });
}

JTKV_METHOD(jboolean, isSuppress)(JNIEnv *env, jobject self) {
    return read_context<jboolean>(env, self, JNI_FALSE, [](TkvInfo *ctx) { return as_jboolean(ctx->suppress); });
}

JTKV_METHOD(void, setSuppress)(JNIEnv *env, jobject self, jboolean on) {
    write_context(env, self, [on](TkvInfo *ctx) { ctx->suppress = on ? 1 : 0; });
}

// The error policy (TKV_ERRORS_*); the library ignores other values.
JTKV_METHOD(jint, getErrors)(JNIEnv *env, jobject self) {
    return read_context<jint>(env, self, 0, [](TkvInfo *ctx) { return ctx->errors; });
}

JTKV_METHOD(void, setErrors)(JNIEnv *env, jobject self, jint policy) {
    write_context(env, self, [policy](TkvInfo *ctx) { tkv_set_errors(ctx, policy); });
}

JTKV_METHOD(jboolean, isUtfmacTo)(JNIEnv *env, jobject self) {
    return read_context<jboolean>(env, self, JNI_FALSE, [](TkvInfo *ctx) { return as_jboolean(ctx->utfmac_to); });
}

JTKV_METHOD(void, setUtfmacTo)(JNIEnv *env, jobject self, jboolean on) {
    write_context(env, self, [on](TkvInfo *ctx) { ctx->utfmac_to = on ? 1 : 0; });
}

// Bytes of unseekable input kept in memory while it is judged; the rest goes
// to a temporary file.  0 restores the library's default.
JTKV_METHOD(void, setSpillBudget)(JNIEnv *env, jobject self, jlong bytes) {
    if (bytes < 0) {
        jtkv_throw(env, "java/lang/IllegalArgumentException", "negative spill budget");
        return;
    }
    write_context(env, self, [bytes](TkvInfo *ctx) { tkv_set_spill_budget(ctx, static_cast<size_t>(bytes)); });
}

// ---------------------------------------------------------------------------
// Results kept in the context.
// ---------------------------------------------------------------------------

JTKV_METHOD(jboolean, utfmacExists)(JNIEnv *env, jobject self) {
    return read_context<jboolean>(env, self, JNI_FALSE,
                                  [](TkvInfo *ctx) { return as_jboolean(ctx->utfmac_exists); });
}

JTKV_METHOD(jint, getNoCharCount)(JNIEnv *env, jobject self) {
    return read_context<jint>(env, self, 0, [](TkvInfo *ctx) { return ctx->nochar_count; });
}

JTKV_METHOD(jlong, getFirstNoChar)(JNIEnv *env, jobject self) {
    return read_context<jlong>(env, self, 0,
                               [](TkvInfo *ctx) { return ctx->nochar_count != 0 ? ctx->first_nochar : 0; });
}

JTKV_METHOD(jlong, getLastNoChar)(JNIEnv *env, jobject self) {
    return read_context<jlong>(env, self, 0,
                               [](TkvInfo *ctx) { return ctx->nochar_count != 0 ? ctx->last_nochar : 0; });
}

// Input positions of the first and last unconvertible characters, -1 when
// there is none.  The int forms throw ArithmeticException (as
// Math.toIntExact does) for a position past Integer.MAX_VALUE rather than
// returning a wrapped value.
JTKV_METHOD(jlong, getFirstNoCharPosition)(JNIEnv *env, jobject self) {
    return read_context<jlong>(env, self, -1, first_position);
}

JTKV_METHOD(jlong, getLastNoCharPosition)(JNIEnv *env, jobject self) {
    return read_context<jlong>(env, self, -1, last_position);
}

JTKV_METHOD(jint, getFirstNoCharIndex)(JNIEnv *env, jobject self) {
    return int_exact(env, read_context<jlong>(env, self, -1, first_position));
}

JTKV_METHOD(jint, getLastNoCharIndex)(JNIEnv *env, jobject self) {
    return int_exact(env, read_context<jlong>(env, self, -1, last_position));
}

// errno of the last failed system call of a judging or converting call.
JTKV_METHOD(jint, getSavedErrno)(JNIEnv *env, jobject self) {
    return read_context<jint>(env, self, 0, [](TkvInfo *ctx) { return ctx->saved_errno; });
}

JTKV_METHOD(jboolean, isEucLong)(JNIEnv *env, jobject self, jlong code) {
    return read_context<jboolean>(env, self, JNI_FALSE,
                                  [code](TkvInfo *ctx) { return as_jboolean(euc_mapped(ctx, code)); });
}

// ---------------------------------------------------------------------------
// Library facts (static methods: no context).
// ---------------------------------------------------------------------------

JTKV_METHOD(jint, cmpBom)(JNIEnv *, jclass, jint from, jint to) { return tkv_cmp_bom(from, to); }

JTKV_METHOD(jfloat, getVersion)(JNIEnv *, jclass) { return tkv_get_version(); }

// The name of a code type, or for a set of flags the names of its types
// separated by semicolons.
JTKV_METHOD(jstring, typeName)(JNIEnv *env, jclass, jint type) {
    char names[1024];
    tkv_multi_type_names(names, sizeof names, type);
    return env->NewStringUTF(names);
}

// The code type of a name (any case), or ECTYPE.
JTKV_METHOD(jint, nameToType)(JNIEnv *env, jclass, jstring name) {
    if (jtkv_null_arg(env, name, "name")) return ECTYPE;
    const char *chars = env->GetStringUTFChars(name, nullptr);
    if (!chars) return ECTYPE; // OutOfMemoryError pending
    const int type = tkv_nameto_type(chars);
    env->ReleaseStringUTFChars(name, chars);
    return type;
}
