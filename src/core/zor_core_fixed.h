/* Fixed-point operations of the core kernels. */
#ifndef ZOR_CORE_FIXED_H
#define ZOR_CORE_FIXED_H

#include "zor_types.h"

#ifdef __cplusplus
namespace zor::core {

constexpr zorInt32 kMax24 = 8388607;
constexpr zorInt32 kMin24 = -8388608;

constexpr zorInt32 sat24(zorInt64 v) {
  return v > kMax24 ? kMax24 : (v < kMin24 ? kMin24 : static_cast<zorInt32>(v));
}
constexpr zorInt32 sat32(zorInt64 v) {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<zorInt32>(v));
}

}  // namespace zor::core
#endif

#endif
