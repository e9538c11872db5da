// A libtkv context owned by one thread of a query.
#pragma once

#include "tkv.h"

namespace tkv_duckdb {

class Context {
public:
    Context() : ctx_(create_tkv()) {}
    ~Context() {
        if (ctx_) release_tkv(ctx_);
    }
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
    TkvInfo *get() const { return ctx_; }
    explicit operator bool() const { return ctx_ != nullptr; }

private:
    TkvInfo *ctx_;
};

} // namespace tkv_duckdb
