/* The core kernels use the library's fixed-point operations. */
#ifndef ZOR_CORE_FIXED_H
#define ZOR_CORE_FIXED_H

#include "zor_fixed.h"

#ifdef __cplusplus
namespace zor::core {
using zor::fx::kMax24;
using zor::fx::kMin24;
using zor::fx::sat24;
using zor::fx::sat32;
}  // namespace zor::core
#endif

#endif
