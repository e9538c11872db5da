// Copying the input: unchanged when the output type equals the judged type,
// with a byte-order mark put in front, or without the mark (judging has
// taken the input's mark off already).
#include "convert/copy.h"

using namespace tkv;

extern "C" int _tkv_copy(TkvInfo *ctx, int type) {
    return run_copy(ctx, [type](CopyRun &run) {
        switch (type) {
        case TYPE_UTF8_BOM:
        case TYPE_UTF16BE_BOM:
        case TYPE_UTF16LE_BOM:
        case TYPE_UTF32BE_BOM:
        case TYPE_UTF32LE_BOM: {
            // The input's own mark was taken off by judging: write the one mark.
            const Mark m = type_mark(type);
            run.put(m.bytes, static_cast<size_t>(m.length));
            run.units(type_unit(type), kCopyUnitLimit);
            break;
        }
        case TYPE_UTF16BE:
        case TYPE_UTF16LE:
        case TYPE_UTF32BE:
        case TYPE_UTF32LE:
            run.units(type_unit(type), kCopyUnitLimit);
            break;
        case TYPE_JIS:
        case TYPE_JIS_CP50221:
        case TYPE_JIS_2004:
        case TYPE_JIS_3: {
            static const unsigned char esc_ascii[3] = {0x1B, 0x28, 0x42};
            run.skip_prefix(esc_ascii, 3);
            run.units(1, kCopyByteLimit);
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
            run.units(1, kCopyByteLimit);
            break;
        default:
            run.finish(SUCCESS, &run.result); // nothing to write for other types
            break;
        }
    });
}

extern "C" int _add_bom(TkvInfo *ctx, int type) {
    return run_copy(ctx, [type](CopyRun &run) {
        const Mark m = type_mark(type);
        run.put(m.bytes, static_cast<size_t>(m.length));
        // An input that carries the same mark itself keeps only one.
        if (m.length) run.skip_prefix(m.bytes, m.length);
        run.units(type_unit(type), kCopyUnitLimit);
    });
}

extern "C" int _delete_bom(TkvInfo *ctx, int type) {
    return run_copy(ctx, [type](CopyRun &run) { run.units(type_unit(type), kCopyUnitLimit); });
}
