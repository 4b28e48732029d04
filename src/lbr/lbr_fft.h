/* LBR fixed-point FFTs: forward, unnormalised, X[k] = sum x[m] e^(-2 pi i m k / n),
 * on interleaved complex 32-bit data (real, imaginary). A radix-2 in-place
 * transform over tables built for size 2n, a 128-point kernel with constant
 * tables, a mixed-radix transform for sizes that divide 192, and a real
 * transform. Twiddles are Q30 (Q31 in the 128-point kernel). */
#ifndef LBR_FFT_H
#define LBR_FFT_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Radix-2 tables for a table size T = 2^log2Size (0 to 9): cos and sin of
 * 2 pi j / T for j up to T/4, and the (log2Size - 1)-bit reversal of j below T/2. */
typedef struct LBR_FFTState {
  zorInt32 cos[136];
  zorInt32 sin[136];
  zorInt32 bitReverse[258];
  zorInt32 log2Size; /* -1 before initialisation */
  /* The same twiddles stage by stage for the vector form: stage h (4 up to
   * half the transform size) starts at pair h - 4 and holds (cos, sin) of
   * 2 pi j / (2h), j below h. */
  zorInt32 stageTwiddles[2 * 252];
} LBR_FFTState;

#define LBR_MIXED_FFT_MAX 192

typedef struct LBR_MixedFFTState {
  zorInt32 size; /* n of the twiddles, 0 before first use */
  zorInt32 work[2 * LBR_MIXED_FFT_MAX];
  zorInt32 twiddle[2 * LBR_MIXED_FFT_MAX]; /* (cos, sin) of 2 pi j / n, Q30 */
} LBR_MixedFFTState;

extern const zorInt32 n2fft_cos192[192];
/* (cos, sin) of 2 pi a / 256 for a = 0 to 128, Q31; the unit entries are
 * 2^31 - 1 and are never multiplied by. */
extern const zorInt32 FftCos_SineTables_128_I32[258];
extern const zorUInt16 FftBitReverseTables_128_I32[130];
/* The 128-point kernel's pairs stage by stage: stage h = 4 to 64 starts at
 * pair h - 4 and holds the pairs of a = (128 / h) j, j below h. */
extern const zorInt32 lbr_Fft128StageTwiddles[248];

/* 0, or -6 when t is outside 0 to 9 (the tables are then untouched). */
zorInt32 lbr_InitializeFFT(LBR_FFTState *state, zorInt32 t);
void lbr_FreeFFT(LBR_FFTState *state);
/* In place, n = 2^log2n points; the state must be built for log2n + 1.
 * 0, or -6 (nothing done) for another state. */
zorInt32 lbr_ComplexFFT(const LBR_FFTState *state, zorInt32 *data, zorInt32 log2n);
/* The 128-point transform of lbr_ComplexFFT with the kernel's own tables;
 * the same bits. */
void ComplexFft128_I32(zorInt32 *data);

/* Mixed radix: n must divide 192 (n = 0 is refused); 0, or -6 with the data
 * unchanged. */
zorInt32 lbr_ComplexFFT_non2N(LBR_MixedFFTState *state, zorInt32 *data, zorInt32 n);
zorInt32 lbr_fft(LBR_MixedFFTState *state, zorInt32 *data, zorInt32 n);
void lbr_fft_asm(zorInt32 *work, zorInt32 *data, zorInt32 n, const zorInt32 *twiddles);
void init_fft_tables(LBR_MixedFFTState *state, zorInt32 n);
/* Butterflies of the generic loop: inputs data[first + q * stride] (complex
 * indexes), outputs out[0 .. p - 1] (complex), the forward DFT of size p. */
void fft_root_2(zorInt32 first, zorInt32 stride, const zorInt32 *data, zorInt32 *out);
void fft_root_3(zorInt32 first, zorInt32 stride, const zorInt32 *data, zorInt32 *out);
void fft_root_5(zorInt32 first, zorInt32 stride, const zorInt32 *data, zorInt32 *out);

/* Real-input transform of N = 2^log2N points (log2N 1 to 9) through the
 * N/2-point complex transform; the state must be built for log2N. In: N
 * samples. Out, same scale as the complex transform (unnormalised): data[0]
 * = X[0], data[1] = X[N/2] (both real), data[2k], data[2k+1] = re, im of X[k]
 * for k = 1 to N/2 - 1. 0, or -6 for another state. */
zorInt32 lbr_RealFFT(const LBR_FFTState *state, zorInt32 *data, zorInt32 log2N);

ZOR_EXTERN_C_END

#endif
