// Whether two code types differ only by a byte-order mark.
#include "core/code_types.h"

extern "C" TKV_API int tkv_cmp_bom(int from, int to) {
    const tkv::CodeTypeInfo &f = tkv::code_type(from);
    if (!tkv::is_unicode_family(f.family) || f.mark_pair != to) return 0;
    return f.mark_length ? -1 : 1;
}
