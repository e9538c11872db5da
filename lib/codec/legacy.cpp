// The switches of the legacy readers' run loops and their wide path (legacy.h).
#include <atomic>

#include "codec/legacy.h"

namespace tkv {

namespace {
std::atomic<bool> g_runs{true};
std::atomic<bool> g_kernels{true};
} // namespace

bool legacy_runs() { return g_runs.load(std::memory_order_relaxed); }
void allow_legacy_runs(bool allow) { g_runs.store(allow, std::memory_order_relaxed); }
bool legacy_kernels() { return g_kernels.load(std::memory_order_relaxed); }
void allow_legacy_kernels(bool allow) { g_kernels.store(allow, std::memory_order_relaxed); }

} // namespace tkv
