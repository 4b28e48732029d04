/* Run-time choice of the filter banks' vector kernels. */
#include "cmfb/zor_flib_cmfb_simd.h"

#include <atomic>

namespace zor::cmfb {
namespace {

bool processorHasAvx2() {
#if ZOR_CMFB_X86_KERNELS
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool processorHasAvx512() {
#if ZOR_CMFB_X86_KERNELS
  // All four feature sets are required together; a processor with only some of them counts as
  // having none.
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

// Relaxed order is enough because the flag guards no other data.
std::atomic<bool> g_allowed{true};

}  // namespace

bool useAvx2() {
  // Detection runs once, on the first call, but the switch is read each time, so
  // allowVectorKernels takes effect on the next call.
  static const bool kHas = processorHasAvx2();
  return kHas && g_allowed.load(std::memory_order_relaxed);
}

bool useAvx512() {
  static const bool kHas = processorHasAvx512();
  return kHas && g_allowed.load(std::memory_order_relaxed);
}

void allowVectorKernels(bool allow) { g_allowed.store(allow, std::memory_order_relaxed); }

}  // namespace zor::cmfb
