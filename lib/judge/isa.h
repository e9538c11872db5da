// Instruction sets for the judging scanners.  On x86-64 each scanner is
// compiled twice: once for the baseline (SSE2) and once with AVX2, BMI1/2,
// LZCNT and POPCNT enabled for its region only; the second is taken when the
// processor has them.  Both count exactly the same.
#ifndef TKV_JUDGE_ISA_H
#define TKV_JUDGE_ISA_H

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TKV_JUDGE_AVX2 1
// The region compiled for AVX2: g++ takes the target for a stretch of code
// through its own pragma, clang through an attribute on every function.
#if defined(__clang__)
#define TKV_AVX2_BEGIN                                                                      \
    _Pragma("clang attribute push(__attribute__((target(\"avx2,bmi,bmi2,lzcnt,popcnt\"))), \
            apply_to = function)")
#define TKV_AVX2_END _Pragma("clang attribute pop")
#else
#define TKV_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,lzcnt,popcnt\")")
#define TKV_AVX2_END _Pragma("GCC pop_options")
#endif
#endif

namespace tkv::judge {

// Whether the AVX2 compilation runs (false where there is none).
bool use_avx2();

// For tests: runs the baseline compilation even where AVX2 is there (false),
// or goes back to the processor's choice (true).
void allow_avx2(bool allow);

} // namespace tkv::judge

#endif // TKV_JUDGE_ISA_H
