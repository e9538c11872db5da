// The coder against the buffer conversion: arbitrary bytes between any two
// code types with any options and error policy, pushed in pieces and taken
// out in rooms whose sizes come from the input, must give the bytes, the
// result, the record and the type of one tkv_convert_buffer call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_common.h"

namespace {

struct Outcome {
    int rc = 0, type = -1, count = 0;
    int64_t first = 0, last = 0;
    uint64_t first_code = 0, last_code = 0;
    std::vector<unsigned char> out;
    bool operator==(const Outcome &o) const {
        return rc == o.rc && type == o.type && count == o.count && first == o.first && last == o.last &&
               first_code == o.first_code && last_code == o.last_code && out == o.out;
    }
};

void take(const TkvInfo *ctx, Outcome &o) {
    o.count = ctx->nochar_count;
    o.first = ctx->first_nochar_index;
    o.last = ctx->last_nochar_index;
    o.first_code = ctx->first_nochar;
    o.last_code = ctx->last_nochar;
}

int append(const char *d, size_t n, void *ud) {
    auto *o = static_cast<Outcome *>(ud);
    o->out.insert(o->out.end(), d, d + n);
    return 0;
}

int observe(int type, void *ud) {
    static_cast<Outcome *>(ud)->type = type;
    return 0;
}

bool in_family(int t) { return (t >= 1 && t <= 13) || (t >= 20 && t <= 29); }

void set_options(TkvInfo *ctx, unsigned opts) {
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | (opts & 7);
    ctx->suppress = (opts >> 3) & 1;
    ctx->hankana_to = (opts >> 4) & 1;
    ctx->utfmac_to = (opts >> 5) & 1;
    tkv_set_errors(ctx, static_cast<int>((opts >> 7) % 3));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    const int in_type = data[0] % 30;
    const int out_type = data[1] % 30;
    const unsigned opts = data[2] | (data[3] << 8);
    const unsigned seed = data[4] | (data[5] << 8);
    data += 6;
    size -= 6;
    const int force = (opts >> 6) & 1;
    if (!in_family(out_type) || (force && !in_family(in_type))) return 0;

    static TkvInfo *ctx = create_tkv();
    set_options(ctx, opts);
    Outcome want;
    want.rc = tkv_convert_buffer(ctx, data, size, in_type, out_type, force, observe, append, &want);
    take(ctx, want);
    // The buffer call tells the observer nothing when judging fails.
    if (want.rc < 0 && want.type == -1) return 0;

    set_options(ctx, opts);
    TkvCoder *c = tkv_coder_open(ctx, in_type, out_type, force);
    FUZZ_CHECK(c != nullptr);
    Outcome got;
    uint32_t rng = seed * 2654435761u + 1;
    auto next = [&rng](uint32_t mod) {
        rng = rng * 1103515245u + 12345u;
        return 1 + (rng >> 8) % mod;
    };
    // Rooms of a few bytes, and (seed & 4) rooms about one output area
    // large, below and above what the coder writes into in place.
    std::vector<unsigned char> room(seed & 4 ? 12000 : 64);
    size_t at = 0;
    for (int rounds = 0;; ++rounds) {
        FUZZ_CHECK(rounds < 1000000);
        size_t sl = std::min<size_t>(size - at, next(seed & 1 ? 7 : 3000));
        const int last = at + sl == size;
        const size_t given = sl;
        size_t dl = seed & 4 ? 8000 + next(4000) : next(seed & 2 ? 3 : 64);
        // A piece of its own size, spoilt after the call: large pieces are
        // read in place, never beyond their end nor after the call.
        std::vector<unsigned char> piece(data + at, data + at + sl);
        const int r = tkv_coder_convert(c, piece.data(), &sl, room.data(), &dl, last);
        std::fill(piece.begin(), piece.end(), 0xA5);
        FUZZ_CHECK(sl <= given);
        got.out.insert(got.out.end(), room.begin(), room.begin() + static_cast<long>(dl));
        at += sl;
        if (r < 0) break;
        FUZZ_CHECK(r == TKV_INPUT_EMPTY || r == TKV_OUTPUT_FULL);
        if (r == TKV_INPUT_EMPTY) {
            FUZZ_CHECK(sl == given);
            if (last) break;
        }
    }
    got.rc = tkv_coder_close(c, &got.type);
    FUZZ_CHECK(ctx->status == got.rc);
    take(ctx, got);
    FUZZ_CHECK(got == want);
    return 0;
}
