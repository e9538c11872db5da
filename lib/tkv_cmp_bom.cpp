// Whether two code types differ only by a byte-order mark.
#include "tkv.h"

namespace {
bool is_unicode_form(int t) { return t >= TYPE_UTF8 && t <= TYPE_UTF32LE_BOM; }
} // namespace

extern "C" TKV_API int tkv_cmp_bom(int from, int to) {
    if (!is_unicode_form(from) || !is_unicode_form(to)) return 0;
    const bool from_has_mark = (from - TYPE_UTF8) % 2 == 1;
    if (!from_has_mark && to == from + 1) return 1;
    if (from_has_mark && to == from - 1) return -1;
    return 0;
}
