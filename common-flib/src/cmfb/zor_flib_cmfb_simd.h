/* Choice of the filter banks' vector kernels. On x86-64 the hot loops have
 * an AVX2 form picked at run time when the processor has it; both forms give
 * the same bits. Tests switch the vector forms off to check the plain ones. */
#ifndef ZOR_FLIB_CMFB_SIMD_H
#define ZOR_FLIB_CMFB_SIMD_H

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZOR_CMFB_X86_KERNELS 1
#else
#define ZOR_CMFB_X86_KERNELS 0
#endif

namespace zor::cmfb {

/* True when the AVX2 kernels run (processor support and not switched off). */
bool useAvx2();
/* Switches the vector kernels off (false) or back to what the processor has. */
void allowVectorKernels(bool allow);

}  // namespace zor::cmfb

#endif
