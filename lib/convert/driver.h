// The conversion driver's choice for one input, made once and run on one or
// more contexts (the pieces of a large input, convert/pieces.h).
#ifndef TKV_CONVERT_DRIVER_H
#define TKV_CONVERT_DRIVER_H

#include "core/code_types.h"
#include "core/internal.h"

namespace tkv {

struct ConversionPlan {
    int src = 0, dst = 0;    // the types converted as
    bool options = false;    // line endings, widening or composition asked for
    bool copy = false;       // the input goes out as it is (_tkv_copy)
    int cmp = 0;             // tkv_cmp_bom(src, dst)
    Family sf = Family::None, df = Family::None;
    int bom = 0;             // the target carries a byte-order mark
    int unit = 0;            // the converters' unit argument
};

// Chooses the conversion of input judged as `judged` to `out_type` and
// installs the tables of both types in ctx.
ConversionPlan plan_conversion(TkvInfo *ctx, int judged, int out_type);
// Runs it over the input of ctx (or hands it to the coder).
int run_plan(TkvInfo *ctx, const ConversionPlan &p);

} // namespace tkv

#endif // TKV_CONVERT_DRIVER_H
