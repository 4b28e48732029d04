/* Fixed-point operations shared by the downmix, dial-norm and DRC kernels. */
#ifndef ZOR_DOWNMIXER_FIXED_H
#define ZOR_DOWNMIXER_FIXED_H

#include "zor_types.h"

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
