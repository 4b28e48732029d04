/* Fixed-point operations shared by the downmix, dial-norm and DRC kernels. */
#ifndef ZOR_DOWNMIXER_FIXED_H
#define ZOR_DOWNMIXER_FIXED_H

#include "zor_types.h"

/* Per-sample loops with 64-bit products vectorise well only with wider
 * multiply instructions than the baseline target has; on x86-64 Linux such
 * kernels get an AVX2 clone chosen at load time. */
#if defined(__x86_64__) && defined(__linux__) && !defined(__ANDROID__) && \
    (defined(__GNUC__) || defined(__clang__))
#define ZOR_VECTOR_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ZOR_VECTOR_KERNEL
#endif

namespace zor::fx {

constexpr zorInt32 kMax24 = 8388607;
constexpr zorInt32 kMin24 = -8388608;

/* (a x b + 2^(shift-1)) >> shift with a 64-bit product, low 32 bits kept. */
inline zorInt32 mulRound(zorInt64 a, zorInt64 b, int shift) {
  return static_cast<zorInt32>((a * b + (zorInt64{1} << (shift - 1))) >> shift);
}

inline zorInt64 mulRound64(zorInt64 a, zorInt64 b, int shift) {
  return (a * b + (zorInt64{1} << (shift - 1))) >> shift;
}

inline zorInt32 sat24(zorInt64 v) {
  return static_cast<zorInt32>(v > kMax24 ? kMax24 : (v < kMin24 ? kMin24 : v));
}

}  // namespace zor::fx

#endif
