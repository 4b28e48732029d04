/* The Q31 radix-2 FFT behind ComplexFft128_I32 and the 256-point inverse
 * MDCT, for 4 to 128 points, on the 128-point kernel's tables. A plain form
 * and an AVX2 form of the butterfly stages give the same bits; the entry
 * point picks the AVX2 one when the processor has it. */
#ifndef LBR_FFT_Q31_H
#define LBR_FFT_Q31_H

#include "zor_types.h"

namespace zor::lbr {

/* In place, n = 2^log2n points, log2n 2 to 7. */
void fftQ31(zorInt32 *data, zorInt32 log2n);
void fftQ31Plain(zorInt32 *data, zorInt32 log2n);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
void fftQ31Avx2(zorInt32 *data, zorInt32 log2n);
#endif

/* The radix-2 Q30 transform of lbr_ComplexFFT (state built for log2n + 1). */
void fftQ30Plain(const zorInt32 *cos, const zorInt32 *sin, const zorInt32 *bitReverse, zorInt32 *data,
                 zorInt32 log2n);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
void fftQ30Avx2(const zorInt32 *cos, const zorInt32 *sin, const zorInt32 *bitReverse, const zorInt32 *stages,
                zorInt32 *data, zorInt32 log2n);
#endif

}  // namespace zor::lbr

#endif
