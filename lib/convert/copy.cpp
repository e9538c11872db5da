// Copying the input: unchanged when the output type equals the judged type,
// with a byte-order mark put in front, or without the mark (judging has
// taken the input's mark off already).
#include "convert/copy.h"

using namespace tkv;

extern "C" int _tkv_copy(TkvInfo *ctx, int type) {
    CopyRun run(ctx);
    int r;
    switch (type) {
    case TYPE_UTF8_BOM:
    case TYPE_UTF16BE_BOM:
    case TYPE_UTF16LE_BOM:
    case TYPE_UTF32BE_BOM:
    case TYPE_UTF32LE_BOM: {
        // The input's own mark was taken off by judging: write the one mark.
        const Mark m = type_mark(type);
        run.put(m.bytes, static_cast<size_t>(m.length));
        r = run.copy(type_unit(type), kCopyUnitLimit);
        break;
    }
    case TYPE_UTF16BE:
    case TYPE_UTF16LE:
    case TYPE_UTF32BE:
    case TYPE_UTF32LE:
        r = run.copy(type_unit(type), kCopyUnitLimit);
        break;
    case TYPE_JIS:
    case TYPE_JIS_CP50221:
    case TYPE_JIS_2004:
    case TYPE_JIS_3: {
        static const unsigned char esc_ascii[3] = {0x1B, 0x28, 0x42};
        if (run.starts_with(esc_ascii, 3)) run.skip(3);
        r = run.copy(1, kCopyByteLimit);
        break;
    }
    case TYPE_ASCII:
    case TYPE_SJIS:
    case TYPE_SJIS_CP932:
    case TYPE_SJIS_2004:
    case TYPE_EUC:
    case TYPE_EUC_CP20932:
    case TYPE_EUC_CP51932:
    case TYPE_EUC_MS:
    case TYPE_EUC_2004:
    case TYPE_UTF8:
        r = run.copy(1, kCopyByteLimit);
        break;
    default:
        r = SUCCESS; // nothing to write for other types
        break;
    }
    ctx->status = r;
    return r;
}

extern "C" int _add_bom(TkvInfo *ctx, int type) {
    CopyRun run(ctx);
    const Mark m = type_mark(type);
    run.put(m.bytes, static_cast<size_t>(m.length));
    // An input that carries the same mark itself keeps only one.
    if (m.length && run.starts_with(m.bytes, m.length)) run.skip(m.length);
    const int r = run.copy(type_unit(type), kCopyUnitLimit);
    ctx->status = r;
    return r;
}

extern "C" int _delete_bom(TkvInfo *ctx, int type) {
    CopyRun run(ctx);
    const int r = run.copy(type_unit(type), kCopyUnitLimit);
    ctx->status = r;
    return r;
}
