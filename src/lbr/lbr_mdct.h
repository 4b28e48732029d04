/* LBR inverse (and forward) MDCT in fixed point. For N/2 coefficients X[k]
 * the N outputs are y[m] = g sum_k X[k] cos(2 pi / N (m + 1/2 + N/4)(k + 1/2)),
 * g = 1/2 min(1, 8 / sqrt(N / f)) for the up-sampling factor f. Power-of-two
 * sizes go through pre-rotation, an N/4-point complex FFT and post-rotation;
 * the 1.5x and 3x sizes through the mixed-radix FFT. */
#ifndef LBR_MDCT_H
#define LBR_MDCT_H

#include "lbr/lbr_fft.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define LBR_MDCT_MAX_QUARTER 192 /* N/4 of the largest transform (N = 768) */

/* cos and sin of 2 pi (k + 1/8) / N, Q31, k below N/4. */
typedef struct LBR_MDCTTables {
  zorInt32 cos[128];
  zorInt32 sin[128];
  zorInt32 log2Size; /* -1 before initialisation */
} LBR_MDCTTables;

/* (cos, sin) pairs of 2 pi (k + 1/8) / N for N/4 = 24, 48, 96, 192, and for
 * the 256-point transform's own tables (64 pairs). */
extern const zorInt32 LbrImdctCos_Sine_24[48];
extern const zorInt32 LbrImdctCos_Sine_48[96];
extern const zorInt32 LbrImdctCos_Sine_96[192];
extern const zorInt32 LbrImdctCos_Sine_192[384];
extern const zorInt32 LbrImdctCos_Sine_256[128];

/* log2N 0 to 9, else -6 with nothing changed. Builds the FFT state for
 * log2N - 1 too (when log2N is at least 1). */
zorInt32 lbr_InitializeMDCT(LBR_MDCTTables *tables, LBR_FFTState *fft, zorInt32 log2N);
void lbr_FreeMDCT(LBR_MDCTTables *tables);

/* In place: buffer holds N/2 coefficients on entry and N samples on return
 * (room for N words). log2N 5 to 9 with matching tables, f the up-sampling
 * factor 1, 2, 4 or 8; 0, or -6 with the buffer untouched. */
zorInt32 lbr_IMDCT(const LBR_MDCTTables *tables, const LBR_FFTState *fft, zorInt32 *buffer, zorInt32 log2N,
                   zorInt32 factor);
/* N = 256 with the transform's constant tables. */
void lbr_IMDCT8(zorInt32 *buffer, zorInt32 factor);
/* N = 96 x 2^r (mode 6, the 1.5x case) or 192 x 2^r (mode 12, the 3x case),
 * N/4 one of 24, 48, 96, 192; 0, or -6 with the buffer untouched. */
zorInt32 lbr_IMDCT_non2N(LBR_MixedFFTState *state, zorInt32 *buffer, zorInt32 N, zorInt32 mode);
/* The kernel: twiddles one of the LbrImdctCos_Sine tables, gain g in Q31. */
void lbr_IMDCT_non2N_asm(LBR_MixedFFTState *state, zorInt32 *buffer, zorInt32 N, zorInt32 gain,
                         const zorInt32 *twiddles);

/* Forward: N samples in, N/2 coefficients out (buffer of N words),
 * X[k] = g sum_m x[m] cos(2 pi / N (m + 1/2 + N/4)(k + 1/2)) with the g of
 * the inverse at f = 1. 0, or -6. */
zorInt32 lbr_MDCT(const LBR_MDCTTables *tables, const LBR_FFTState *fft, zorInt32 *buffer, zorInt32 log2N);

/* The steps of the power-of-two inverse. Prerotate: N/2 coefficients to N/4
 * complex values (out must not alias in). Postrotate: N/4 complex FFT
 * outputs to N samples with the gain G (Q31). */
void lbr_IMDCT_Prerotate(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin,
                         zorInt32 stride, zorInt32 N, zorInt32 shift);
void lbr_IMDCT_Postrotate(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin,
                          zorInt32 stride, zorInt32 N, zorInt32 gain);

ZOR_EXTERN_C_END

#endif
