// The one run-time choice between the scanners' baseline compilation and
// their AVX2 compilation (see isa.h).
#include <atomic>

#include "judge/isa.h"

namespace tkv::judge {

namespace {

bool cpu_has_avx2() {
#ifdef TKV_JUDGE_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    return false;
#endif
}

std::atomic<bool> g_avx2_allowed{true};

} // namespace

bool use_avx2() {
    static const bool has = cpu_has_avx2();
    return has && g_avx2_allowed.load(std::memory_order_relaxed);
}

void allow_avx2(bool allow) { g_avx2_allowed.store(allow, std::memory_order_relaxed); }

} // namespace tkv::judge
