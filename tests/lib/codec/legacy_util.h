// Helpers of the tests of the Shift_JIS, EUC-JP and ISO-2022-JP converters:
// byte strings written in hexadecimal, and a conversion through the public
// entry point with the source type forced.
#ifndef TKV_TESTS_LEGACY_UTIL_H
#define TKV_TESTS_LEGACY_UTIL_H

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tkv.h"

namespace legacy_test {

// "88 9F 41" -> the three bytes.  Spaces are ignored.
inline std::string H(const char *hex) {
    std::string out;
    int hi = -1;
    for (const char *p = hex; *p; ++p) {
        int v;
        if (*p >= '0' && *p <= '9')
            v = *p - '0';
        else if (*p >= 'a' && *p <= 'f')
            v = *p - 'a' + 10;
        else if (*p >= 'A' && *p <= 'F')
            v = *p - 'A' + 10;
        else
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<char>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

inline std::string hex(const std::string &s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Options of a conversion.
enum : unsigned { kHankana = 0x100, kSuppress = 0x200 };
constexpr unsigned ltype(unsigned t) { return t & 7; }

struct Result {
    int status = 0;
    std::string out;
    int calls = 0;
    size_t longest = 0; // longest piece handed to the writer
    int count = 0;
    long first_index = -1, last_index = -1;
    uint64_t first = 0, last = 0;
};

inline int collect(const char *data, size_t length, void *user) {
    auto *r = static_cast<Result *>(user);
    r->out.append(data, length);
    r->calls++;
    if (length > r->longest) r->longest = length;
    return 0;
}

// Converts `in` from the forced type `from` to `to` with the options.
inline Result convert(TkvInfo *ctx, const std::string &in, int from, int to, unsigned opts = 0) {
    Result r;
    ctx->mode = (ctx->mode & ~LTYPE_MASK) | (opts & LTYPE_MASK);
    ctx->hankana_to = (opts & kHankana) ? 1 : 0;
    ctx->suppress = (opts & kSuppress) ? 1 : 0;
    r.status = tkv_convert_buffer(ctx, in.data(), in.size(), from, to, 1, nullptr, collect, &r);
    r.count = ctx->nochar_count;
    r.first_index = ctx->first_nochar_index;
    r.last_index = ctx->last_nochar_index;
    r.first = ctx->first_nochar;
    r.last = ctx->last_nochar;
    return r;
}

inline Result convert(const std::string &in, int from, int to, unsigned opts = 0) {
    TkvInfo *ctx = create_tkv();
    Result r = convert(ctx, in, from, to, opts);
    release_tkv(ctx);
    return r;
}

inline std::string read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string data_path(const std::string &name) {
    return std::string(TKV_TEST_DATA_DIR) + "/legacy/" + name;
}

} // namespace legacy_test

#endif // TKV_TESTS_LEGACY_UTIL_H
