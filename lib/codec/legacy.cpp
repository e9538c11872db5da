// The switch of the legacy readers' run loops (legacy.h).
#include <atomic>

#include "codec/legacy.h"

namespace tkv {

namespace {
std::atomic<bool> g_runs{true};
} // namespace

bool legacy_runs() { return g_runs.load(std::memory_order_relaxed); }
void allow_legacy_runs(bool allow) { g_runs.store(allow, std::memory_order_relaxed); }

} // namespace tkv
