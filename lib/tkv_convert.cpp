// The conversion driver: the three entry points and _tkv_convert, which has
// the input judged and read into the block chain, tells the observer,
// copies or installs the tables of the source and target types and calls
// one of the 36 converters.
#include <cerrno>
#include <cstdio>

#include "tkv_internal.h"

namespace {

// Groups type codes by the converter family that handles them; kNone marks any code not listed in
// family_of.
enum Family { kNone, kJis, kSjis, kEuc, kUtf8, kUnibe, kUnile };

// The range tests assume the JIS, SJIS and EUC type codes are contiguous. UTF-16 and UTF-32 share
// a family by byte order; their width is told apart later by is_utf32 and the unit value.
Family family_of(int t) {
    if (t >= TYPE_JIS && t <= TYPE_JIS_3) return kJis;
    if (t >= TYPE_SJIS && t <= TYPE_SJIS_2004) return kSjis;
    if (t >= TYPE_EUC && t <= TYPE_EUC_2004) return kEuc;
    switch (t) {
    case TYPE_UTF8:
    case TYPE_UTF8_BOM: return kUtf8;
    case TYPE_UTF16BE:
    case TYPE_UTF16BE_BOM:
    case TYPE_UTF32BE:
    case TYPE_UTF32BE_BOM: return kUnibe;
    case TYPE_UTF16LE:
    case TYPE_UTF16LE_BOM:
    case TYPE_UTF32LE:
    case TYPE_UTF32LE_BOM: return kUnile;
    default: return kNone;
    }
}

// Relies on the four UTF-32 codes lying contiguously between TYPE_UTF32BE and TYPE_UTF32LE_BOM.
bool is_utf32(int t) { return t >= TYPE_UTF32BE && t <= TYPE_UTF32LE_BOM; }
bool is_bom_type(int t) {
    return t == TYPE_UTF8_BOM || t == TYPE_UTF16BE_BOM || t == TYPE_UTF16LE_BOM ||
           t == TYPE_UTF32BE_BOM || t == TYPE_UTF32LE_BOM;
}

// Stores any table type in the context's untyped slot and narrows the 64-bit table size to size_t.
template <class T>
void set_table(const void *&slot, size_t &size, const T *table, uint64_t table_size) {
    slot = table;
    size = static_cast<size_t>(table_size);
}

// Picks the to-Unicode table for the source type. Types with no case here, the Unicode ones among
// them, leave the context's table fields as they were.
void install_source_tables(TkvInfo *ctx, int src) {
    switch (src) {
    case TYPE_JIS:
        set_table(ctx->jis2uni_table, ctx->jis2uni_size, _jis2unibe2022jp_table, _jis2unibe2022jp_table_size);
        ctx->jis2uni_offset = 0;
        break;
    case TYPE_JIS_CP50221:
        set_table(ctx->jis2uni_table, ctx->jis2uni_size, _jis2unibe50221_table01, _jis2unibe50221_table01_size);
        ctx->jis2uni_offset = 0;
        break;
    case TYPE_JIS_2004:
        set_table(ctx->jis2uni_table, ctx->jis2uni_size, _jis2unibe2022jp2004_table01,
                  _jis2unibe2022jp2004_table01_size);
        ctx->jis2uni_offset = 0;
        break;
    case TYPE_JIS_3:
        set_table(ctx->jis2uni_table, ctx->jis2uni_size, _jis2unibe2022jp3_table01,
                  _jis2unibe2022jp3_table01_size);
        ctx->jis2uni_offset = 0;
        break;
    case TYPE_SJIS:
        set_table(ctx->sjis2uni_table, ctx->sjis2uni_size, _sjis2unibe_table, _sjis2unibe_table_size);
        break;
    case TYPE_SJIS_CP932:
        set_table(ctx->sjis2uni_table, ctx->sjis2uni_size, _sjis2unibe932_table, _sjis2unibe932_table_size);
        break;
    case TYPE_SJIS_2004:
        set_table(ctx->sjis2uni_table, ctx->sjis2uni_size, _sjis2unibe2004_table, _sjis2unibe2004_table_size);
        break;
    case TYPE_EUC:
    case TYPE_EUC_CP51932:
        // TYPE_EUC and TYPE_EUC_CP51932 share the clearing of the 0x8F fields below and differ
        // only in the main table.
        if (src == TYPE_EUC)
            set_table(ctx->euc2uni_table, ctx->euc2uni_size, _euc2unibecommon_table00,
                      _euc2unibecommon_table00_size);
        else
            set_table(ctx->euc2uni_table, ctx->euc2uni_size, _euc2unibe51932_table00,
                      _euc2unibe51932_table00_size);
        // These types have no 0x8F table, so the fields are reset rather than left holding a table
        // from an earlier call on the same context.
        ctx->euc2uni_table8f = nullptr;
        ctx->euc2uni_8f_offset = 0;
        ctx->euc2uni_8f_size = 0;
        break;
    case TYPE_EUC_CP20932:
        set_table(ctx->euc2uni_table, ctx->euc2uni_size, _euc2unibe20932_table00, _euc2unibe20932_table00_size);
        set_table(ctx->euc2uni_table8f, ctx->euc2uni_8f_size, _euc2unibe20932_table8f,
                  _euc2unibe20932_table8f_size);
        ctx->euc2uni_8f_offset = static_cast<size_t>(_euc2unibe20932_table8f_offset);
        break;
    case TYPE_EUC_MS:
        set_table(ctx->euc2uni_table, ctx->euc2uni_size, _euc2unibems_table00, _euc2unibems_table00_size);
        set_table(ctx->euc2uni_table8f, ctx->euc2uni_8f_size, _euc2unibems_table8f, _euc2unibems_table8f_size);
        ctx->euc2uni_8f_offset = static_cast<size_t>(_euc2unibems_table8f_offset);
        break;
    case TYPE_EUC_2004:
        set_table(ctx->euc2uni_table, ctx->euc2uni_size, _euc2unibe2004_table00, _euc2unibe2004_table00_size);
        set_table(ctx->euc2uni_table8f, ctx->euc2uni_8f_size, _euc2unibe2004_table8f,
                  _euc2unibe2004_table8f_size);
        ctx->euc2uni_8f_offset = static_cast<size_t>(_euc2unibe2004_table8f_offset);
        break;
    default: break;
    }
}

// Sets all eight target fields together. Types without surrogate tables pass nullptr and 0, so no
// earlier surrogate table stays installed.
void set_jis_target(TkvInfo *ctx, const uint16_t *t, uint64_t ts, const uint8_t *b, uint64_t bs,
                    const uint16_t *s, uint64_t ss, const uint8_t *sb, uint64_t sbs) {
    ctx->uni2jis_table = t;
    ctx->uni2jis_size = static_cast<size_t>(ts);
    ctx->uni2jis_bits = b;
    ctx->uni2jis_bits_size = static_cast<size_t>(bs);
    ctx->uni2jis_srg = s;
    ctx->uni2jis_srg_size = static_cast<size_t>(ss);
    ctx->uni2jis_srg_bits = sb;
    ctx->uni2jis_srg_bits_size = static_cast<size_t>(sbs);
}

void set_euc_target(TkvInfo *ctx, const uint16_t *t16, uint64_t s16, const uint32_t *t32, uint64_t s32) {
    ctx->uni2euc_table = t16;
    ctx->uni2euc_size = static_cast<size_t>(s16);
    ctx->uni2euc_table32 = t32;
    ctx->uni2euc32_size = static_cast<size_t>(s32);
}

// Picks the from-Unicode table for the target type. Other types leave the context unchanged.
void install_target_tables(TkvInfo *ctx, int dst) {
    switch (dst) {
    case TYPE_JIS:
        // A plain JIS target takes the 2022-JP tables only when srg_exists is false. Otherwise it
        // falls through and uses the TYPE_JIS_3 tables, which include surrogate tables.
        if (!ctx->srg_exists) {
            set_jis_target(ctx, _unibe2jis2022jp_table, _unibe2jis2022jp_table_size, _unibe2jis2022jp_table_bits,
                           _unibe2jis2022jp_table_bits_size, nullptr, 0, nullptr, 0);
            break;
        }
        [[fallthrough]];
    case TYPE_JIS_3:
        set_jis_target(ctx, _unibe2jis2022jp3_table, _unibe2jis2022jp3_table_size, _unibe2jis2022jp3_table_bits,
                       _unibe2jis2022jp3_table_bits_size, _unibe2jis2022jp3_table_srg,
                       _unibe2jis2022jp3_table_srg_size, _unibe2jis2022jp3_table_srg_bits,
                       _unibe2jis2022jp3_table_srg_bits_size);
        break;
    case TYPE_JIS_CP50221:
        set_jis_target(ctx, _unibe2jis50221_table, _unibe2jis50221_table_size, _unibe2jis50221_table_bits,
                       _unibe2jis50221_table_bits_size, nullptr, 0, nullptr, 0);
        break;
    case TYPE_JIS_2004:
        set_jis_target(ctx, _unibe2jis2022jp2004_table, _unibe2jis2022jp2004_table_size,
                       _unibe2jis2022jp2004_table_bits, _unibe2jis2022jp2004_table_bits_size,
                       _unibe2jis2022jp2004_table_srg, _unibe2jis2022jp2004_table_srg_size,
                       _unibe2jis2022jp2004_table_srg_bits, _unibe2jis2022jp2004_table_srg_bits_size);
        break;
    case TYPE_SJIS:
        ctx->uni2sjis_table = _unibe2sjis_table;
        ctx->uni2sjis_size = static_cast<size_t>(_unibe2sjis_table_size);
        break;
    case TYPE_SJIS_CP932:
        ctx->uni2sjis_table = _unibe2sjis932_table;
        ctx->uni2sjis_size = static_cast<size_t>(_unibe2sjis932_table_size);
        break;
    case TYPE_SJIS_2004:
        ctx->uni2sjis_table = _unibe2sjis2004_table;
        ctx->uni2sjis_size = static_cast<size_t>(_unibe2sjis2004_table_size);
        break;
    case TYPE_EUC:
        // Each EUC target uses either a 16-bit or a 32-bit table and sets the other to nullptr and
        // 0.
        set_euc_target(ctx, _unibe2euccommon_table, _unibe2euccommon_table_size, nullptr, 0);
        break;
    case TYPE_EUC_CP20932:
        set_euc_target(ctx, nullptr, 0, _unibe2euc20932_table, _unibe2euc20932_table_size);
        break;
    case TYPE_EUC_CP51932:
        set_euc_target(ctx, _unibe2euc51932_table, _unibe2euc51932_table_size, nullptr, 0);
        break;
    case TYPE_EUC_MS:
        set_euc_target(ctx, nullptr, 0, _unibe2eucms_table, _unibe2eucms_table_size);
        break;
    case TYPE_EUC_2004:
        set_euc_target(ctx, nullptr, 0, _unibe2euc2004_table, _unibe2euc2004_table_size);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Converters whose source or target is a legacy family (ISO-2022-JP,
// Shift_JIS, EUC-JP).  They are wired in here, all in one place.
// ---------------------------------------------------------------------------
int dispatch_legacy(TkvInfo *ctx, Family sf, Family df, int bom, int unit) {
    // The bom flag is passed only to converters with a Unicode target, and unit only to those
    // whose source or target is UTF-16/32. Unicode-to-Unicode pairs fall to the defaults here and
    // return SUCCESS without converting; _tkv_convert sends them to dispatch_unicode instead.
    switch (sf) {
    case kJis:
        switch (df) {
        case kJis: return _jisto_jis(ctx);
        case kSjis: return _jisto_sjis(ctx);
        case kEuc: return _jisto_euc(ctx);
        case kUtf8: return _jisto_utf8(ctx, bom);
        case kUnibe: return _jisto_unibe(ctx, bom, unit);
        case kUnile: return _jisto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case kSjis:
        switch (df) {
        case kJis: return _sjisto_jis(ctx);
        case kSjis: return _sjisto_sjis(ctx);
        case kEuc: return _sjisto_euc(ctx);
        case kUtf8: return _sjisto_utf8(ctx, bom);
        case kUnibe: return _sjisto_unibe(ctx, bom, unit);
        case kUnile: return _sjisto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case kEuc:
        switch (df) {
        case kJis: return _eucto_jis(ctx);
        case kSjis: return _eucto_sjis(ctx);
        case kEuc: return _eucto_euc(ctx);
        case kUtf8: return _eucto_utf8(ctx, bom);
        case kUnibe: return _eucto_unibe(ctx, bom, unit);
        case kUnile: return _eucto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case kUtf8:
        switch (df) {
        case kJis: return _utf8to_jis(ctx);
        case kSjis: return _utf8to_sjis(ctx);
        case kEuc: return _utf8to_euc(ctx);
        default: return SUCCESS;
        }
    case kUnibe:
        switch (df) {
        case kJis: return _unibeto_jis(ctx, unit);
        case kSjis: return _unibeto_sjis(ctx, unit);
        case kEuc: return _unibeto_euc(ctx, unit);
        default: return SUCCESS;
        }
    case kUnile:
        switch (df) {
        case kJis: return _unileto_jis(ctx, unit);
        case kSjis: return _unileto_sjis(ctx, unit);
        case kEuc: return _unileto_euc(ctx, unit);
        default: return SUCCESS;
        }
    default: return SUCCESS;
    }
}

// Converters among the Unicode families.
int dispatch_unicode(TkvInfo *ctx, int src, int dst, Family sf, Family df, int bom, int unit,
                     int cmp, bool options) {
    // Same family and same unit width without options: only the mark differs.
    const bool same_form = sf == df && is_utf32(src) == is_utf32(dst);
    // Here the two types differ only in the mark. A cmp of 1 means the target adds it (for example
    // UTF-8 to UTF-8 with mark), so _add_bom is called. Any other value goes to _delete_bom.
    if (same_form && !options) return cmp == 1 ? _add_bom(ctx, dst) : _delete_bom(ctx, dst);
    switch (sf) {
    case kUtf8:
        switch (df) {
        case kUtf8: return _utf8to_utf8(ctx, bom);
        case kUnibe: return _utf8to_unibe(ctx, bom, unit);
        case kUnile: return _utf8to_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case kUnibe:
        switch (df) {
        case kUtf8: return _unibeto_utf8(ctx, bom, unit);
        case kUnibe: return _unibeto_unibe(ctx, bom, unit);
        case kUnile: return _unibeto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case kUnile:
        switch (df) {
        case kUtf8: return _unileto_utf8(ctx, bom, unit);
        case kUnibe: return _unileto_unibe(ctx, bom, unit);
        case kUnile: return _unileto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    default: return SUCCESS;
    }
}

// Common tail of the three entry points.
int finish_call(TkvInfo *ctx, int r) {
    // Clearing the source bits lets the next entry point set its own source mode. ll_clear frees
    // the block chain but keeps its first node for reuse. The result is also kept in status.
    ctx->mode &= ~static_cast<uint32_t>(MODE_SOURCE_MASK);
    if (ctx->blocks) ll_clear(ctx->blocks);
    ctx->status = r;
    return r;
}

void store_callbacks(TkvInfo *ctx, TkvObserver observer, TkvWriter writer, void *user_data) {
    ctx->writer = writer;
    ctx->observer = observer;
    ctx->user_data = user_data;
}

} // namespace

// Judges the input and gives the observer the chance to stop. It returns early for error results
// or a plain copy, installs the tables, then routes to the Unicode or legacy dispatcher.
extern "C" int _tkv_convert(TkvInfo *ctx, int in_type, int out_type, int force) {
    // The result is either a type code or an error code, told apart at the check below.
    const int judged = _tkv_judges(ctx, nullptr, nullptr, in_type, force, 1);
    if (ctx->observer) {
        // A nonzero observer answer stops before any conversion, and the judged value is returned
        // as the result.
        if (ctx->observer(judged, ctx->user_data) != 0) return judged;
    }
    // The unsigned cast makes negative values huge, so anything outside 0..63 is returned as is.
    // Example: -1 becomes 4294967295 for a 32-bit unsigned and is returned.
    if (static_cast<unsigned>(judged) > 63) return judged;

    // ASCII is handled as Shift_JIS on both sides, so ASCII to SJIS counts as the same type.
    const int src = judged == TYPE_ASCII ? TYPE_SJIS : judged;
    const int dst = out_type == TYPE_ASCII ? TYPE_SJIS : out_type;

    // Mac UTF conversion (only when requested and present), half-width kana conversion or any
    // line-type bit means the data must be rewritten even when source and target types match.
    const bool options = (ctx->utfmac_to && ctx->utfmac_exists) || ctx->hankana_to || (ctx->mode & LTYPE_MASK) != 0;
    if (!options && src == dst) return _tkv_copy(ctx, dst);

    // cmp is only used by dispatch_unicode to choose between adding and deleting the mark.
    const int cmp = tkv_cmp_bom(src, dst);
    // Tables are installed for every pair. Each install function ignores types it has no tables
    // for.
    install_source_tables(ctx, src);
    install_target_tables(ctx, dst);

    const Family sf = family_of(src);
    const Family df = family_of(dst);
    // A type outside every family ends the call with SUCCESS and no converter runs.
    if (sf == kNone || df == kNone) return SUCCESS;

    // The mark flag: the target is a mark-carrying type.  The unit: 1 or 2
    // for 16- or 32-bit input (1 for other sources), plus 4 for 16-bit or
    // non-UTF-16/32 output or 8 for 32-bit output.
    const int bom = is_bom_type(dst) ? 1 : 0;
    // Examples: UTF-32BE to UTF-16LE gives 2 + 4 = 6, UTF-8 to UTF-32LE gives 1 + 8 = 9, and
    // Shift_JIS to UTF-8 gives 1 + 4 = 5.
    const int unit = (is_utf32(src) ? 2 : 1) + (is_utf32(dst) ? 8 : 4);

    const bool unicode_src = sf == kUtf8 || sf == kUnibe || sf == kUnile;
    const bool unicode_dst = df == kUtf8 || df == kUnibe || df == kUnile;
    // Mixed pairs, and pairs with two legacy families, go to dispatch_legacy.
    if (unicode_src && unicode_dst) return dispatch_unicode(ctx, src, dst, sf, df, bom, unit, cmp, options);
    return dispatch_legacy(ctx, sf, df, bom, unit);
}

// A null buf gives an empty range (end equals start), whatever length says. MODE_BUFFER is set
// only when the caller has set no source mode already.
extern "C" int tkv_convert_buffer(TkvInfo *ctx, const void *buf, size_t length, int in_type, int out_type,
                                  int force, TkvObserver observer, TkvWriter writer, void *user_data) {
    if (!ctx) return EALLOC;
    ctx->src_cur = static_cast<const unsigned char *>(buf);
    ctx->src_end = buf ? ctx->src_cur + length : ctx->src_cur;
    store_callbacks(ctx, observer, writer, user_data);
    if (!(ctx->mode & MODE_SOURCE_MASK)) ctx->mode |= MODE_BUFFER;
    return finish_call(ctx, _tkv_convert(ctx, in_type, out_type, force));
}

// A null stream is accepted only when tkv::is_java_stream says so. Otherwise EBADF is saved and
// EREAD goes through finish_call, so the mode bits and block chain are still reset.
extern "C" int tkv_convert_stream(TkvInfo *ctx, FILE *stream, int in_type, int out_type, int force,
                                  TkvObserver observer, TkvWriter writer, void *user_data) {
    if (!ctx) return EALLOC;
    ctx->fp = stream;
    store_callbacks(ctx, observer, writer, user_data);
    if (!(ctx->mode & MODE_SOURCE_MASK)) ctx->mode |= MODE_STREAM;
    if (!stream && !tkv::is_java_stream(ctx)) {
        ctx->saved_errno = EBADF; // no stream to read
        return finish_call(ctx, EREAD);
    }
    return finish_call(ctx, _tkv_convert(ctx, in_type, out_type, force));
}

// If the file cannot be opened, status and saved_errno are set directly and finish_call is not
// run. saved_errno is EINVAL for a null path, otherwise the errno left by fopen.
extern "C" int tkv_convert_file(TkvInfo *ctx, const char *path, int in_type, int out_type, int force,
                                TkvObserver observer, TkvWriter writer, void *user_data) {
    if (!ctx) return EALLOC;
    FILE *fp = path ? std::fopen(path, "rb") : nullptr;
    if (!fp) {
        ctx->saved_errno = path ? errno : EINVAL;
        ctx->status = EROPEN;
        return EROPEN;
    }
    ctx->fp = fp;
    store_callbacks(ctx, observer, writer, user_data);
    // MODE_OWNED_FILE is set with MODE_STREAM only when no source mode was set beforehand.
    if (!(ctx->mode & MODE_SOURCE_MASK)) ctx->mode |= MODE_STREAM | MODE_OWNED_FILE;
    const int r = finish_call(ctx, _tkv_convert(ctx, in_type, out_type, force));
    std::fclose(fp);
    // Read after fclose, so saved_errno reflects errno as left by the conversion and the close
    // together.
    ctx->saved_errno = errno;
    ctx->fp = nullptr;
    return r;
}
