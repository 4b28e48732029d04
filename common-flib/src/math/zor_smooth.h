/* The one-pole gain smoother shared by dial-norm, DRC, clean audio and the
 * mixer: a dB value becomes a linear target gain, and the current gain moves
 * towards it once per call (and once per sample in the scaling kernels),
 * quickly when the gain falls and slowly when it rises. */
#ifndef ZOR_SMOOTH_H
#define ZOR_SMOOTH_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Coefficients in Q30: 2^30 x e^(-1/120) for a falling gain (time constant
 * 120 samples), 2^30 x e^(-1/1200) for a rising one (1200 samples). */
#define ZOR_SMOOTH_COEFFICIENT_FALLING 0x3F7808B3
#define ZOR_SMOOTH_COEFFICIENT_RISING 0x3FF25A34

/* Five 32-bit words, in this order. */
typedef struct {
  zorInt32 targetGain;   /* gain the ramp moves towards, caller's Q (Q23 for dial-norm, DRC) */
  zorInt32 lastDb;       /* scaled dB value of the previous update, Q8 dB */
  zorInt32 initialised;  /* 0 until the first update */
  zorInt32 coefficient;  /* smoothing coefficient, Q30 */
  zorInt32 currentGain;  /* gain reached so far, same Q as the target */
} zorGainRamp;

/* With update 1: scales dB (Q8) by percentage / 100, sets the target gain to
 * 10^(scaled / 5120) in Q(qout), picks the falling or rising coefficient by
 * comparing it with the gain of the previous update (a fresh ramp starts at
 * its target). With any update value, then advances the current gain one
 * step and writes it to *out. A null ramp or out is reported and ignored. */
void zorSmoothCoefficients(zorInt32 dB, zorGainRamp *ramp, zorInt32 percentage, zorInt32 update,
                           zorInt32 *out, zorInt32 qout);

ZOR_EXTERN_C_END

#endif
