/* Choice of the filter banks' vector kernels. On x86-64 the hot loops have
 * an AVX2 form picked at run time when the processor has it; both forms give
 * the same bits. Tests switch the vector forms off to check the plain ones. */
#ifndef ZOR_FLIB_CMFB_SIMD_H
#define ZOR_FLIB_CMFB_SIMD_H

#include "zor_types.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZOR_CMFB_X86_KERNELS 1
#else
#define ZOR_CMFB_X86_KERNELS 0
#endif

namespace zor::cmfb {

/* True when the AVX2 kernels run (processor support and not switched off). */
bool useAvx2();
/* True when the AVX-512 kernels run (F, BW, DQ and VL, and not switched off). */
bool useAvx512();
/* Switches the vector kernels off (false) or back to what the processor has. */
void allowVectorKernels(bool allow);

#if ZOR_CMFB_X86_KERNELS
/* The lossy 32-point DCT-IV of eight blocks at once (AVX2 only, call when
 * useAvx2()): x[8k + l] is input k of block l, y the same layout. Gives the
 * bits of zor_flib_cmfb_i32_fastdct_32 for every block. */
void dct32Lanes8Avx2(const zorInt32 *x, zorInt32 *y);
/* The same transforms followed by the ring words of each block: words[32l + k]
 * is t[k] - t[31-k] (k < 16) and t[k-16] + t[47-k] (k >= 16), wrapping, of block l. */
void ringWords32Lanes8Avx2(const zorInt32 *x, zorInt32 *words);
/* The windowing's carried partial sums: sat32((acc + 2^27) >> 28) of four
 * 64-bit lanes, the saturation read from the high words. */
void carry28Lanes4Avx2(const zorInt64 *acc, zorInt32 *out);
#endif

}  // namespace zor::cmfb

#endif
