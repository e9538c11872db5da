/*
 * tkv - judging and converting Japanese text encodings.
 *
 * The one public header of libtkv.  It is valid C (C99 and later) and C++.
 * Every exported name has C linkage.
 */
#ifndef TKV_H
#define TKV_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* Windows: exported from tkv.dll, imported by its users; TKV_STATIC for the
 * static library, where neither applies. */
#if defined(_WIN32) && defined(TKV_STATIC) && !defined(TKV_BUILDING_LIBRARY)
#  define TKV_API
#elif defined(_WIN32)
#  if defined(TKV_BUILDING_LIBRARY)
#    define TKV_API __declspec(dllexport)
#  else
#    define TKV_API __declspec(dllimport)
#  endif
#else
#  define TKV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Code types.  An index 0..29; a judging result of 64 or more is a set of
 * the flags below, a negative value a status.
 * ---------------------------------------------------------------------- */
typedef enum CodeType {
    TYPE_EMPTY = 0,
    TYPE_ASCII = 1,
    TYPE_JIS = 2,
    TYPE_JIS_CP50221 = 3,
    TYPE_JIS_2004 = 4,
    TYPE_JIS_3 = 5,
    TYPE_SJIS = 6,
    TYPE_SJIS_CP932 = 7,
    TYPE_SJIS_2004 = 8,
    TYPE_EUC = 9,
    TYPE_EUC_CP20932 = 10,
    TYPE_EUC_CP51932 = 11,
    TYPE_EUC_MS = 12,
    TYPE_EUC_2004 = 13,
    TYPE_UTF8 = 20,
    TYPE_UTF8_BOM = 21,
    TYPE_UTF16BE = 22,
    TYPE_UTF16BE_BOM = 23,
    TYPE_UTF16LE = 24,
    TYPE_UTF16LE_BOM = 25,
    TYPE_UTF32BE = 26,
    TYPE_UTF32BE_BOM = 27,
    TYPE_UTF32LE = 28,
    TYPE_UTF32LE_BOM = 29
} CodeType;

/* Flag bit of each type, used for sets of candidate types. */
#define FLAG_ASCII          0x40u
#define FLAG_JIS            0x80u
#define FLAG_JIS_CP50221    0x100u
#define FLAG_JIS_2004       0x200u
#define FLAG_JIS_3          0x400u
#define FLAG_SJIS           0x800u
#define FLAG_SJIS_CP932     0x1000u
#define FLAG_SJIS_2004      0x2000u
#define FLAG_EUC            0x4000u
#define FLAG_EUC_CP20932    0x8000u
#define FLAG_EUC_CP51932    0x10000u
#define FLAG_EUC_MS         0x20000u
#define FLAG_EUC_2004       0x40000u
#define FLAG_UTF8           0x200000u
#define FLAG_UTF8_BOM       0x400000u
#define FLAG_UTF16BE        0x800000u
#define FLAG_UTF16BE_BOM    0x1000000u
#define FLAG_UTF16LE        0x2000000u
#define FLAG_UTF16LE_BOM    0x4000000u
#define FLAG_UTF32BE        0x8000000u
#define FLAG_UTF32BE_BOM    0x10000000u
#define FLAG_UTF32LE        0x20000000u
#define FLAG_UTF32LE_BOM    0x40000000u

/* Line-ending types (judging result bits, conversion request in mode). */
#define LTYPE_KEEP 0
#define LTYPE_LF   1
#define LTYPE_CR   2
#define LTYPE_CRLF 4
#define LTYPE_MASK 0x7u

/* Bits of TkvInfo.mode besides the line-ending type. */
#define MODE_BUFFER      0x08u
#define MODE_STREAM      0x10u
#define MODE_OWNED_FILE  0x20u
/* Unused by the library (set or not, they change nothing); kept so that
 * code that names them still compiles.  Like every source bit they are
 * cleared when a call ends. */
#define MODE_JAVA        0x40u
#define MODE_JAVA_STREAM 0x80u
#define MODE_SOURCE_MASK 0xF8u

/* ------------------------------------------------------------------------
 * Statuses.  EOF has the same value as stdio's EOF.
 * ---------------------------------------------------------------------- */
#define SUCCESS      0
#ifndef EOF
#define EOF          (-1)
#endif
#define ENOTEXISTS   (-2)
#define ENOTFILE     (-3)
#define EALLOC       (-4)
#define EROPEN       (-5)
#define EWOPEN       (-6)
#define EREAD        (-7)
#define EWRITE       (-8)
#define EIOMODE      (-10)
#define EIOFDRANGE   (-11)
#define EIONOTOPEN   (-12)
#define EIOMAX       (-13)
#define ECTYPE       (-20)
#define EBOM         (-21)
#define EUEXPEOD     (-22)
#define ECHAR        (-23)
#define ELTYPE       (-24)

/* ------------------------------------------------------------------------
 * Input block chain.
 * ---------------------------------------------------------------------- */
#define TKV_BLOCK_SIZE     8192
#define TKV_BLOCK_HEADROOM 32
#define TKV_BLOCK_FILL_END 8160

typedef struct InputBlock {
    unsigned char data[TKV_BLOCK_SIZE];
    int start;       /* first byte of this block's own data */
    int end;         /* one past the last byte */
    int scan_pos[5]; /* resume offsets of the five judging scanners */
} InputBlock;

typedef struct LLHeader LLHeader;

typedef struct LLNode {
    void *data;            /* the owned copy; NULL in an empty list's only node */
    struct LLNode *prev;
    struct LLNode *next;
    LLHeader *header;
} LLNode;

struct LLHeader {
    uint32_t count;
    LLNode *first;
    LLNode *last;
};

/* ------------------------------------------------------------------------
 * Callbacks.
 * ---------------------------------------------------------------------- */
typedef int (*TkvWriter)(const char *data, size_t length, void *user_data);
typedef int (*TkvObserver)(int type, void *user_data);

/* ------------------------------------------------------------------------
 * The context record.  Field order is part of the interface.
 * ---------------------------------------------------------------------- */
typedef struct TkvInfo {
    InputBlock block; /* first member: the work and output area */

    /* Mapping tables in force. */
    const void *jis2uni_table;      /* uint32_t, uint16_t for CP50221 */
    const void *sjis2uni_table;     /* uint16_t, uint32_t for 2004 */
    const void *euc2uni_table;      /* uint16_t, uint32_t for 2004 */
    const void *euc2uni_table8f;    /* uint16_t, uint32_t for 2004 */
    const uint16_t *uni2jis_table;
    const uint8_t *uni2jis_bits;
    const uint16_t *uni2jis_srg;
    const uint8_t *uni2jis_srg_bits;
    const uint16_t *uni2sjis_table;
    const uint32_t *uni2sjis_srg;
    const uint16_t *uni2euc_table;
    const uint32_t *uni2euc_table32;
    const uint32_t *uni2euc_srg;
    const uint16_t *uni_def_table;
    size_t jis2uni_offset;
    size_t jis2uni_size;
    size_t sjis2uni_size;
    size_t euc2uni_size;
    size_t euc2uni_8f_offset;
    size_t euc2uni_8f_size;
    size_t uni2jis_size;
    size_t uni2jis_bits_size;
    size_t uni2jis_srg_size;
    size_t uni2jis_srg_bits_size;
    size_t uni2sjis_size;
    size_t uni2sjis_srg_size;
    size_t uni2euc_size;
    size_t uni2euc32_size;
    size_t uni2euc_srg_size;
    size_t uni_def_size;

    /* Input source. */
    FILE *fp;
    const unsigned char *src_cur;
    const unsigned char *src_end;
    int16_t pushback[16];
    int16_t *pushback_top;
    int16_t *pushback_base;

    /* Mode word and results. */
    uint32_t mode;
    int saved_errno;
    unsigned char srg_exists;
    unsigned char utfmac_exists;
    unsigned char utfmac_to;
    unsigned char hankana_to;
    unsigned char suppress;

    /* Record of unconvertible characters.  Input positions are 64-bit on
     * every platform, also where `long` has 32 bits (Windows, wasm32).  The
     * count saturates at INT_MAX (2,147,483,647) instead of wrapping. */
    int64_t consumed;
    const unsigned char *block_data;
    int64_t first_nochar_index;
    int64_t last_nochar_index;
    int nochar_count;
    uint64_t first_nochar;
    uint64_t last_nochar;

    /* Chain, callbacks, status. */
    LLNode *blocks;
    void *jreader;        /* unused; keeps the layout */
    void *user_data;
    TkvWriter writer;
    TkvObserver observer;
    int status;
    float version;

    /* Added after the fields above, which keep their order. */
    void *input;          /* the running call's input (internal) */
    size_t spill_budget;  /* see tkv_set_spill_budget */
    /* The type whose decoding tables are in the slots above (internal; set
     * by the conversion driver, TYPE_EMPTY for the defaults).  Readers take
     * the entry width from it, never from a slot's address.  A caller that
     * fills the slots and calls a converter itself sets it too. */
    int source_type;
    int errors;           /* TKV_ERRORS_*, see tkv_set_errors */
    void *coder_spare;    /* the buffers a closed coder left for the next (internal) */
} TkvInfo;

/* ------------------------------------------------------------------------
 * Names of code types and messages of statuses.
 * ---------------------------------------------------------------------- */
typedef struct TkvTypeName {
    uint32_t flag;
    int32_t index;
    const char *name;
} TkvTypeName;

typedef struct TkvStatusMessage {
    int32_t status;
    const char *message;
} TkvStatusMessage;

TKV_API extern const TkvTypeName _typeNames[];
TKV_API extern const int _typeNamesSize;
TKV_API extern const TkvStatusMessage _satusMessage[];
TKV_API extern const int _satusMessageSize;

TKV_API int tkv_typeto_name(char *dst, int type);
TKV_API int tkv_nameto_type(const char *name);
TKV_API int tkv_multi_type_names(char *dst, size_t length, int types);
TKV_API int tkv_all_type_names(char *dst, size_t length);
TKV_API int tkv_all_type_names_length(void);
TKV_API int tkv_cmp_bom(int from, int to);
TKV_API float tkv_get_version(void);

/* ------------------------------------------------------------------------
 * Context lifecycle.
 * ---------------------------------------------------------------------- */
TKV_API TkvInfo *create_tkv(void);
TKV_API void release_tkv(TkvInfo *ctx);

/* ------------------------------------------------------------------------
 * List module.
 * ---------------------------------------------------------------------- */
TKV_API LLNode *ll_create(void);
TKV_API LLNode *ll_add(LLNode *node, const void *data, size_t size);
TKV_API void ll_clear(LLNode *node);
TKV_API void ll_release(LLNode **node);
TKV_API LLNode *ll_delete(LLNode *node);
TKV_API LLNode *ll_replace(LLNode *node, const void *data, size_t size);

/* ------------------------------------------------------------------------
 * Status messages.
 * ---------------------------------------------------------------------- */
TKV_API int tkv_statusto_message(TkvInfo *ctx, char *dst, int status, int type);
TKV_API int tkv_get_strerror(TkvInfo *ctx, int errnum, char *dst, size_t length, int type);

/* ------------------------------------------------------------------------
 * Judging.
 * ---------------------------------------------------------------------- */
TKV_API int tkv_judges_buffer(TkvInfo *ctx, int *type_out, int *ltype_out,
                              const void *buf, size_t length, int hint);
TKV_API int tkv_judges_stream(TkvInfo *ctx, int *type_out, int *ltype_out,
                              FILE *fp, int hint);
TKV_API int tkv_judges_file(TkvInfo *ctx, int *type_out, int *ltype_out,
                            const char *path, int hint);

/* ------------------------------------------------------------------------
 * Conversion.
 * ---------------------------------------------------------------------- */
TKV_API int tkv_convert_buffer(TkvInfo *ctx, const void *buf, size_t length,
                               int in_type, int out_type, int force,
                               TkvObserver observer, TkvWriter writer, void *user_data);
TKV_API int tkv_convert_stream(TkvInfo *ctx, FILE *stream,
                               int in_type, int out_type, int force,
                               TkvObserver observer, TkvWriter writer, void *user_data);
TKV_API int tkv_convert_file(TkvInfo *ctx, const char *path,
                             int in_type, int out_type, int force,
                             TkvObserver observer, TkvWriter writer, void *user_data);

/* ------------------------------------------------------------------------
 * Streaming.  Every entry point reads its input block by block and keeps a
 * small, fixed amount of it in memory, whatever the input's size.  Input
 * that must be judged before it is converted is read twice: files and
 * seekable streams from where they began, exactly as many bytes as were
 * judged; input that cannot be read twice (pipes, the functions below) is
 * kept while it is judged, in memory up to the spill budget and beyond it
 * in an unlinked temporary file in $TMPDIR (EWOPEN or EWRITE, with
 * saved_errno, when that file cannot be made or written; nothing is then
 * handed to the writer).
 * ---------------------------------------------------------------------- */

/* Reads up to `length` bytes into `dst`: returns the number read
 * (1..length), 0 at the end of the input, or a negative value when reading
 * failed (the call then returns EREAD). */
typedef ptrdiff_t (*TkvRead)(unsigned char *dst, size_t length, void *reader_data);

TKV_API int tkv_judges_reader(TkvInfo *ctx, int *type_out, int *ltype_out,
                              TkvRead read, void *reader_data, int hint);
TKV_API int tkv_convert_reader(TkvInfo *ctx, TkvRead read, void *reader_data,
                               int in_type, int out_type, int force,
                               TkvObserver observer, TkvWriter writer, void *user_data);

/* Bytes of unseekable input kept in memory while it is judged (default
 * 4 MiB; 0 restores the default). */
#define TKV_DEFAULT_SPILL_BUDGET ((size_t)4 << 20)
TKV_API void tkv_set_spill_budget(TkvInfo *ctx, size_t bytes);

/* ------------------------------------------------------------------------
 * Error policy: what a conversion does with a character it cannot convert.
 * REPLACE writes the substitute ("?", or the full-width question mark in
 * ISO-2022-JP) and records it; IGNORE records it and writes nothing (as
 * `suppress`); STRICT stops the conversion there: everything before the
 * character has been handed over, the result is ECHAR and the record holds
 * that character with its position and code.  Applies to every converting
 * entry point and the coder.
 * ---------------------------------------------------------------------- */
#define TKV_ERRORS_REPLACE 0
#define TKV_ERRORS_IGNORE  1
#define TKV_ERRORS_STRICT  2
TKV_API void tkv_set_errors(TkvInfo *ctx, int policy);

/* ------------------------------------------------------------------------
 * The coder: a conversion that the caller pushes input into, piece by
 * piece, with output into the caller's own buffers.
 *
 *   TkvCoder *c = tkv_coder_open(ctx, in_type, out_type, force);
 *   r = tkv_coder_convert(c, src, &src_len, dst, &dst_len, last);
 *
 * On entry *src_len and *dst_len are the sizes of src and dst; on return
 * they are the bytes consumed and written.  The result is TKV_INPUT_EMPTY
 * (all of src consumed and all output so far written), TKV_OUTPUT_FULL
 * (call again with more room; unconsumed input is given again) or a
 * negative status (ECHAR under the strict policy, EALLOC, EWOPEN/EWRITE/
 * EREAD for held input).  A character cut at the end of a piece is kept by
 * the coder; `last` says that src ends the input.  Any split of the input
 * and any room, down to one byte, give the same bytes.
 *
 * With `force` and a type (or input that starts with a byte-order mark),
 * output follows the input as it comes, in constant memory: after each
 * call every character complete in the input so far has been written (or
 * waits for room), but for a CR that may start a CR LF when line endings
 * are converted, a katakana or a base that a following sound mark may join
 * (widening, composition, a JIS X 0213 base in its pair's target), and up
 * to four first bytes that may still begin a byte-order mark.  Otherwise the
 * input is held (in memory up to the spill budget, then in an unlinked
 * temporary file), judged at `last` with `in_type` as the hint, and then
 * converted; tkv_coder_set_hold_limit makes the coder judge once it holds
 * that many bytes instead (tkv_coder_judged_early then says so).  An
 * `out_type` of TYPE_EMPTY only judges: nothing is written and close
 * returns what tkv_judges_buffer would.
 *
 * tkv_coder_close frees the coder and returns what tkv_convert_buffer
 * would have returned for the whole input (the context's record and status
 * are the same too); *type_out (may be NULL) gets the input type used.
 * The coder's buffers (40 KiB, 72 KiB after judged input) stay with the
 * context until release_tkv, for its next coder: opening a coder on a
 * context that has served one allocates nothing large, so a conversion of
 * a short text (a line, a field) costs little more than its bytes.
 * A context serves one open coder at a time and takes no other call while
 * it is open; the options are taken from it when the coder is opened.
 * ---------------------------------------------------------------------- */
typedef struct TkvCoder TkvCoder;
#define TKV_INPUT_EMPTY 0
#define TKV_OUTPUT_FULL 1
TKV_API TkvCoder *tkv_coder_open(TkvInfo *ctx, int in_type, int out_type, int force);
TKV_API int tkv_coder_convert(TkvCoder *coder, const void *src, size_t *src_len,
                              void *dst, size_t *dst_len, int last);
/* A room for one call with src_len bytes and `last` that never gives
 * TKV_OUTPUT_FULL, in the coder's present state. */
TKV_API size_t tkv_coder_max_output(const TkvCoder *coder, size_t src_len);
TKV_API int tkv_coder_close(TkvCoder *coder, int *type_out);
/* Judge once this many bytes are held (0: at the end of the input). */
TKV_API void tkv_coder_set_hold_limit(TkvCoder *coder, uint64_t bytes);
/* The input type decided (-1 before), the line-ending type of a judge-only
 * coder (after the last call), and whether the judgement was made on the
 * bytes held at the hold limit rather than on the whole input. */
TKV_API int tkv_coder_type(const TkvCoder *coder);
TKV_API int tkv_coder_ltype(const TkvCoder *coder);
TKV_API int tkv_coder_judged_early(const TkvCoder *coder);
/* Input bytes taken in but not converted yet: a character cut at the end of
 * the last piece, a character waiting for what may join it, or input held
 * to be judged.
 * Pushing these bytes into a fresh coder (of a type without shift states)
 * continues the conversion where this one stands. */
TKV_API size_t tkv_coder_unread(const TkvCoder *coder);

/* ------------------------------------------------------------------------
 * Registry of code types and statuses: the facts every front end reads.
 * ---------------------------------------------------------------------- */
#define TKV_FAMILY_ASCII 1
#define TKV_FAMILY_JIS   2
#define TKV_FAMILY_SJIS  3
#define TKV_FAMILY_EUC   4
#define TKV_FAMILY_UTF8  5
#define TKV_FAMILY_UTF16 6
#define TKV_FAMILY_UTF32 7

typedef struct TkvTypeInfo {
    int type;
    uint32_t flag;
    int family;                /* TKV_FAMILY_* */
    int unit_bytes;            /* 1, 2 or 4 */
    int big_endian;            /* 1 for the big-endian Unicode forms */
    int bom;                   /* 1 for the forms written with a byte-order mark */
    const char *short_name;    /* "s1" */
    const char *formal_name;   /* "CP932" */
    const char *judged_name;   /* the name judging prints */
    const char *short_alias;   /* a second short name ("u16b"), or NULL */
    const char *const *aliases; /* the library's own type names, NULL-terminated */
} TkvTypeInfo;
/* NULL for a number that is not a type of a family (TYPE_EMPTY too). */
TKV_API const TkvTypeInfo *tkv_type_info(int type);
/* A type from its short, formal, judged name or an alias, in any case;
 * ECTYPE when none matches. */
TKV_API int tkv_lookup_type(const char *name);
/* "EUEXPEOD" for EUEXPEOD, "SUCCESS" for 0; NULL for an unknown status. */
TKV_API const char *tkv_status_name(int status);

/* ------------------------------------------------------------------------
 * Internal entry points.  Exported so that the Java binding, tests and
 * tools can reach them; ordinary callers use the functions above.
 * ---------------------------------------------------------------------- */
TKV_API int _tkv_judges(TkvInfo *ctx, int *type_out, int *ltype_out, int hint, int force, int fill);
TKV_API int _fill_buffer(TkvInfo *ctx, int type);
TKV_API int _check_ln(TkvInfo *ctx, int type);
TKV_API int _tkv_convert(TkvInfo *ctx, int in_type, int out_type, int force);
TKV_API int _tkv_copy(TkvInfo *ctx, int type);
TKV_API int _add_bom(TkvInfo *ctx, int type);
TKV_API int _delete_bom(TkvInfo *ctx, int type);
TKV_API int _convert_buf(TkvInfo *ctx, char *dst, size_t length, int type);
TKV_API int _convert_buf_writer(const char *data, size_t length, void *user_data);

/* The 36 converters. */
TKV_API int _jisto_jis(TkvInfo *ctx);
TKV_API int _jisto_sjis(TkvInfo *ctx);
TKV_API int _jisto_euc(TkvInfo *ctx);
TKV_API int _jisto_utf8(TkvInfo *ctx, int bom);
TKV_API int _jisto_unibe(TkvInfo *ctx, int bom, int unit);
TKV_API int _jisto_unile(TkvInfo *ctx, int bom, int unit);
TKV_API int _sjisto_jis(TkvInfo *ctx);
TKV_API int _sjisto_sjis(TkvInfo *ctx);
TKV_API int _sjisto_euc(TkvInfo *ctx);
TKV_API int _sjisto_utf8(TkvInfo *ctx, int bom);
TKV_API int _sjisto_unibe(TkvInfo *ctx, int bom, int unit);
TKV_API int _sjisto_unile(TkvInfo *ctx, int bom, int unit);
TKV_API int _eucto_jis(TkvInfo *ctx);
TKV_API int _eucto_sjis(TkvInfo *ctx);
TKV_API int _eucto_euc(TkvInfo *ctx);
TKV_API int _eucto_utf8(TkvInfo *ctx, int bom);
TKV_API int _eucto_unibe(TkvInfo *ctx, int bom, int unit);
TKV_API int _eucto_unile(TkvInfo *ctx, int bom, int unit);
TKV_API int _utf8to_jis(TkvInfo *ctx);
TKV_API int _utf8to_sjis(TkvInfo *ctx);
TKV_API int _utf8to_euc(TkvInfo *ctx);
TKV_API int _utf8to_utf8(TkvInfo *ctx, int bom);
TKV_API int _utf8to_unibe(TkvInfo *ctx, int bom, int unit);
TKV_API int _utf8to_unile(TkvInfo *ctx, int bom, int unit);
TKV_API int _unibeto_jis(TkvInfo *ctx, int unit);
TKV_API int _unibeto_sjis(TkvInfo *ctx, int unit);
TKV_API int _unibeto_euc(TkvInfo *ctx, int unit);
TKV_API int _unibeto_utf8(TkvInfo *ctx, int bom, int unit);
TKV_API int _unibeto_unibe(TkvInfo *ctx, int bom, int unit);
TKV_API int _unibeto_unile(TkvInfo *ctx, int bom, int unit);
TKV_API int _unileto_jis(TkvInfo *ctx, int unit);
TKV_API int _unileto_sjis(TkvInfo *ctx, int unit);
TKV_API int _unileto_euc(TkvInfo *ctx, int unit);
TKV_API int _unileto_utf8(TkvInfo *ctx, int bom, int unit);
TKV_API int _unileto_unibe(TkvInfo *ctx, int bom, int unit);
TKV_API int _unileto_unile(TkvInfo *ctx, int bom, int unit);

#ifdef __cplusplus
}
#endif

#endif /* TKV_H */
