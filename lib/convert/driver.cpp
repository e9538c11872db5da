// The conversion driver: the three entry points and _tkv_convert, which has
// the input judged and read into the block chain, tells the observer,
// copies or installs the tables of the source and target types and calls
// one of the 36 converters.
#include <cerrno>
#include <cstdio>

#include "convert/driver.h"
#include "convert/pieces.h"
#include "core/code_types.h"
#include "core/input.h"
#include "core/internal.h"

namespace {

using tkv::CodeTypeInfo;
using tkv::Family;
using tkv::code_type;

// The decoding tables of the source type go into the context's slots.
void install_source_tables(TkvInfo *ctx, int src) {
    const tkv::DecodeTables &d = code_type(src).decode;
    if (!d.table) return;
    switch (code_type(src).family) {
    case Family::Jis:
        ctx->jis2uni_table = d.table;
        ctx->jis2uni_size = static_cast<size_t>(*d.size);
        ctx->jis2uni_offset = 0;
        break;
    case Family::Sjis:
        ctx->sjis2uni_table = d.table;
        ctx->sjis2uni_size = static_cast<size_t>(*d.size);
        break;
    case Family::Euc:
        ctx->euc2uni_table = d.table;
        ctx->euc2uni_size = static_cast<size_t>(*d.size);
        ctx->euc2uni_table8f = d.table8f;
        ctx->euc2uni_8f_size = d.size8f ? static_cast<size_t>(*d.size8f) : 0;
        ctx->euc2uni_8f_offset = d.offset8f ? static_cast<size_t>(*d.offset8f) : 0;
        break;
    default: break;
    }
}

size_t size_or_zero(const uint64_t *size) { return size ? static_cast<size_t>(*size) : 0; }

// The encoding tables of the target type go into the context's slots.
void install_target_tables(TkvInfo *ctx, int dst) {
    // Plain ISO-2022-JP output of input with characters beyond the BMP is
    // written with the ISO-2022-JP-3 tables, which hold them.
    if (dst == TYPE_JIS && ctx->srg_exists) dst = TYPE_JIS_3;
    const tkv::EncodeTables &e = code_type(dst).encode;
    if (!e.table) return;
    switch (code_type(dst).family) {
    case Family::Jis:
        ctx->uni2jis_table = static_cast<const uint16_t *>(e.table);
        ctx->uni2jis_size = static_cast<size_t>(*e.size);
        ctx->uni2jis_bits = e.bits;
        ctx->uni2jis_bits_size = size_or_zero(e.bits_size);
        ctx->uni2jis_srg = e.srg;
        ctx->uni2jis_srg_size = size_or_zero(e.srg_size);
        ctx->uni2jis_srg_bits = e.srg_bits;
        ctx->uni2jis_srg_bits_size = size_or_zero(e.srg_bits_size);
        break;
    case Family::Sjis:
        ctx->uni2sjis_table = static_cast<const uint16_t *>(e.table);
        ctx->uni2sjis_size = static_cast<size_t>(*e.size);
        break;
    case Family::Euc:
        // A variant has either a 16-bit or a 32-bit table; the other slot is empty.
        ctx->uni2euc_table = e.wide ? nullptr : static_cast<const uint16_t *>(e.table);
        ctx->uni2euc_size = e.wide ? 0 : static_cast<size_t>(*e.size);
        ctx->uni2euc_table32 = e.wide ? static_cast<const uint32_t *>(e.table) : nullptr;
        ctx->uni2euc32_size = e.wide ? static_cast<size_t>(*e.size) : 0;
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// Converters whose source or target is a legacy family (ISO-2022-JP,
// Shift_JIS, EUC-JP).  They are wired in here, all in one place.
// ---------------------------------------------------------------------------
int dispatch_legacy(TkvInfo *ctx, Family sf, Family df, int bom, int unit) {
    using enum Family;
    switch (sf) {
    case Jis:
        switch (df) {
        case Jis: return _jisto_jis(ctx);
        case Sjis: return _jisto_sjis(ctx);
        case Euc: return _jisto_euc(ctx);
        case Utf8: return _jisto_utf8(ctx, bom);
        case Unibe: return _jisto_unibe(ctx, bom, unit);
        case Unile: return _jisto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case Sjis:
        switch (df) {
        case Jis: return _sjisto_jis(ctx);
        case Sjis: return _sjisto_sjis(ctx);
        case Euc: return _sjisto_euc(ctx);
        case Utf8: return _sjisto_utf8(ctx, bom);
        case Unibe: return _sjisto_unibe(ctx, bom, unit);
        case Unile: return _sjisto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case Euc:
        switch (df) {
        case Jis: return _eucto_jis(ctx);
        case Sjis: return _eucto_sjis(ctx);
        case Euc: return _eucto_euc(ctx);
        case Utf8: return _eucto_utf8(ctx, bom);
        case Unibe: return _eucto_unibe(ctx, bom, unit);
        case Unile: return _eucto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case Utf8:
        switch (df) {
        case Jis: return _utf8to_jis(ctx);
        case Sjis: return _utf8to_sjis(ctx);
        case Euc: return _utf8to_euc(ctx);
        default: return SUCCESS;
        }
    case Unibe:
        switch (df) {
        case Jis: return _unibeto_jis(ctx, unit);
        case Sjis: return _unibeto_sjis(ctx, unit);
        case Euc: return _unibeto_euc(ctx, unit);
        default: return SUCCESS;
        }
    case Unile:
        switch (df) {
        case Jis: return _unileto_jis(ctx, unit);
        case Sjis: return _unileto_sjis(ctx, unit);
        case Euc: return _unileto_euc(ctx, unit);
        default: return SUCCESS;
        }
    default: return SUCCESS;
    }
}

// Converters among the Unicode families.
int dispatch_unicode(TkvInfo *ctx, int src, int dst, Family sf, Family df, int bom, int unit,
                     int cmp, bool options) {
    using enum Family;
    // Same family and same unit width without options: only the mark differs.
    const bool same_form = sf == df && tkv::is_utf32(src) == tkv::is_utf32(dst);
    if (same_form && !options) return cmp == 1 ? _add_bom(ctx, dst) : _delete_bom(ctx, dst);
    switch (sf) {
    case Utf8:
        switch (df) {
        case Utf8: return _utf8to_utf8(ctx, bom);
        case Unibe: return _utf8to_unibe(ctx, bom, unit);
        case Unile: return _utf8to_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case Unibe:
        switch (df) {
        case Utf8: return _unibeto_utf8(ctx, bom, unit);
        case Unibe: return _unibeto_unibe(ctx, bom, unit);
        case Unile: return _unibeto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    case Unile:
        switch (df) {
        case Utf8: return _unileto_utf8(ctx, bom, unit);
        case Unibe: return _unileto_unibe(ctx, bom, unit);
        case Unile: return _unileto_unile(ctx, bom, unit);
        default: return SUCCESS;
        }
    default: return SUCCESS;
    }
}

// Common tail of the three entry points.
int finish_call(TkvInfo *ctx, int r) {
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

// Whether the types of a call name something to convert: the output type
// always, the input type when it is forced (ASCII counts as Shift_JIS).
bool types_known(int in_type, int out_type, int force) {
    if (tkv::family_of(out_type) == Family::None) return false;
    return !force || tkv::family_of(in_type) != Family::None;
}

} // namespace

extern "C" int _tkv_convert(TkvInfo *ctx, int in_type, int out_type, int force) {
    if (!types_known(in_type, out_type, force)) return ECTYPE;
    const int judged = _tkv_judges(ctx, nullptr, nullptr, in_type, force, 1);
    tkv::InputState *const in = tkv::input_of(ctx);
    if (in && in->failed) return in->failed; // the kept input could not be written
    // A failed judgement (negative) is no type: the caller learns it from
    // the result alone, the observer is not told.
    if (judged < 0) return judged;
    if (ctx->observer) {
        if (ctx->observer(judged, ctx->user_data) != 0) return judged;
    }
    if (static_cast<unsigned>(judged) > 63) return judged;
    if (!in) return tkv::convert_judged(ctx, judged, out_type);

    // A large input in pieces on two threads, where that gives the same.
    if (const int r = tkv::convert_in_pieces(ctx, judged, out_type); r != tkv::kNotInPieces) return r;
    // Streaming: the text again from its beginning.
    if (const int s = tkv::input_replay(ctx, in->text_start); s < 0) return s;
    const int r = tkv::convert_judged(ctx, judged, out_type);
    if (in->failed) return in->failed == EALLOC ? EALLOC : EREAD;
    return r;
}

tkv::ConversionPlan tkv::plan_conversion(TkvInfo *ctx, int judged, int out_type) {
    ConversionPlan p;
    p.src = code_type(judged).convert_as;
    p.dst = code_type(out_type).convert_as;
    p.options = (ctx->utfmac_to && ctx->utfmac_exists) || ctx->hankana_to || (ctx->mode & LTYPE_MASK) != 0;
    p.copy = !p.options && p.src == p.dst;
    if (p.copy) return p;

    p.cmp = tkv_cmp_bom(p.src, p.dst);
    install_source_tables(ctx, p.src);
    ctx->source_type = p.src;
    install_target_tables(ctx, p.dst);

    p.sf = tkv::family_of(p.src);
    p.df = tkv::family_of(p.dst);
    // The mark flag: the target is a mark-carrying type.  The unit: 1 or 2
    // for 16- or 32-bit input (1 for other sources), plus 4 for 16-bit or
    // non-UTF-16/32 output or 8 for 32-bit output.
    p.bom = tkv::has_mark(p.dst) ? 1 : 0;
    p.unit = (tkv::is_utf32(p.src) ? 2 : 1) + (tkv::is_utf32(p.dst) ? 8 : 4);
    return p;
}

int tkv::run_plan(TkvInfo *ctx, const ConversionPlan &p) {
    if (p.copy) return _tkv_copy(ctx, p.dst);
    if (p.sf == Family::None || p.df == Family::None) return SUCCESS;
    if (tkv::is_unicode_family(p.sf) && tkv::is_unicode_family(p.df))
        return dispatch_unicode(ctx, p.src, p.dst, p.sf, p.df, p.bom, p.unit, p.cmp, p.options);
    return dispatch_legacy(ctx, p.sf, p.df, p.bom, p.unit);
}

int tkv::convert_judged(TkvInfo *ctx, int judged, int out_type) {
    return run_plan(ctx, plan_conversion(ctx, judged, out_type));
}

namespace {

// Converts with `in` as the call's input, which is always read twice when
// it is judged (once for judging, once for converting).
int convert_input(TkvInfo *ctx, tkv::InputState &in, int in_type, int out_type, int force) {
    tkv::input_attach(ctx, in, true);
    const int r = _tkv_convert(ctx, in_type, out_type, force);
    ctx->input = nullptr;
    return r;
}

} // namespace

extern "C" int tkv_convert_buffer(TkvInfo *ctx, const void *buf, size_t length, int in_type, int out_type,
                                  int force, TkvObserver observer, TkvWriter writer, void *user_data) {
    if (!ctx) return EALLOC;
    if (!types_known(in_type, out_type, force)) return finish_call(ctx, ECTYPE);
    ctx->src_cur = static_cast<const unsigned char *>(buf);
    ctx->src_end = buf ? ctx->src_cur + length : ctx->src_cur;
    store_callbacks(ctx, observer, writer, user_data);
    if (!(ctx->mode & MODE_SOURCE_MASK)) ctx->mode |= MODE_BUFFER;
    tkv::InputState in;
    tkv::input_from_buffer(in, buf, length);
    return finish_call(ctx, convert_input(ctx, in, in_type, out_type, force));
}

extern "C" int tkv_convert_stream(TkvInfo *ctx, FILE *stream, int in_type, int out_type, int force,
                                  TkvObserver observer, TkvWriter writer, void *user_data) {
    if (!ctx) return EALLOC;
    if (!types_known(in_type, out_type, force)) return finish_call(ctx, ECTYPE);
    ctx->fp = stream;
    store_callbacks(ctx, observer, writer, user_data);
    if (!(ctx->mode & MODE_SOURCE_MASK)) ctx->mode |= MODE_STREAM;
    if (!stream) {
        ctx->saved_errno = EBADF; // no stream to read
        return finish_call(ctx, EREAD);
    }
    tkv::InputState in;
    tkv::input_from_stdio(in, stream);
    return finish_call(ctx, convert_input(ctx, in, in_type, out_type, force));
}

extern "C" int tkv_convert_file(TkvInfo *ctx, const char *path, int in_type, int out_type, int force,
                                TkvObserver observer, TkvWriter writer, void *user_data) {
    if (!ctx) return EALLOC;
    if (!types_known(in_type, out_type, force)) return finish_call(ctx, ECTYPE);
    std::unique_ptr<char[]> buffer; // outlives the fclose below
    FILE *fp = tkv::open_input_file(ctx, path, &buffer);
    if (!fp) return EROPEN;
    ctx->fp = fp;
    ctx->saved_errno = 0;
    store_callbacks(ctx, observer, writer, user_data);
    if (!(ctx->mode & MODE_SOURCE_MASK)) ctx->mode |= MODE_STREAM | MODE_OWNED_FILE;
    int r;
    {
        tkv::InputState in;
        tkv::input_from_stdio(in, fp);
        r = finish_call(ctx, convert_input(ctx, in, in_type, out_type, force));
    }
    if (std::fclose(fp) != 0 && r == SUCCESS) {
        ctx->saved_errno = errno;
        r = ctx->status = EREAD;
    }
    ctx->fp = nullptr;
    return r;
}

extern "C" int tkv_convert_reader(TkvInfo *ctx, TkvRead read, void *reader_data, int in_type, int out_type,
                                  int force, TkvObserver observer, TkvWriter writer, void *user_data) {
    if (!ctx) return EALLOC;
    if (!types_known(in_type, out_type, force)) return finish_call(ctx, ECTYPE);
    store_callbacks(ctx, observer, writer, user_data);
    if (!read) {
        ctx->saved_errno = EINVAL;
        return finish_call(ctx, EREAD);
    }
    tkv::InputState in;
    in.kind = tkv::InputState::Kind::Callback;
    in.read_fn = read;
    in.read_data = reader_data;
    return finish_call(ctx, convert_input(ctx, in, in_type, out_type, force));
}
