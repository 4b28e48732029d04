/* Fixed-point operations of the filter banks and the synthesis stages:
 * 64-bit products brought back with a rounding arithmetic shift, saturation
 * and 24-bit clipping, and 32-bit wrap-around sums. */
#ifndef ZOR_FLIB_CMFB_FIXED_H
#define ZOR_FLIB_CMFB_FIXED_H

#include <stdint.h>

namespace zor::fx {

constexpr int32_t kMax24 = 8388607;
constexpr int32_t kMin24 = -8388608;

inline int32_t sat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}
inline int32_t clip24(int64_t v) {
  return v > kMax24 ? kMax24 : (v < kMin24 ? kMin24 : static_cast<int32_t>(v));
}
/* (v + 2^(s-1)) >> s with arithmetic shift, s >= 1. */
inline int64_t roundShift(int64_t v, int s) {
  return static_cast<int64_t>(static_cast<uint64_t>(v) + (uint64_t{1} << (s - 1))) >> s;
}
/* Two's-complement wrap of a 32-bit sum, difference or left shift. */
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint64_t>(v)); }
/* A 32-bit shift that wraps on the left and truncates on the right. */
inline int32_t shiftWrap(int32_t v, int s) {
  if (s >= 0) return static_cast<int32_t>(static_cast<uint32_t>(v) << (s > 31 ? 31 : s));
  return v >> (s < -31 ? 31 : -s);
}
/* Multiplication by a multiplier (t, q): sat32(round(v * t / 2^q)). */
inline int32_t mulQ(int32_t v, int32_t t, int q) {
  return sat32(roundShift(static_cast<int64_t>(v) * t, q));
}

}  // namespace zor::fx

#endif
