/* The LBR output limiter: one gain for all channels, pulled down when a
 * sample instant would pass the threshold and released slowly, and the
 * packing of limited samples into 16- or 24-bit PCM. */
#ifndef LBR_LIMITER_H
#define LBR_LIMITER_H

#include "lbr/lbr_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct LBR_Limiter {
  zorInt32 gain;         /* Q32 offset, never above 0 */
  zorInt32 step;         /* Q32 per sample while an attack runs */
  zorInt32 countdown;    /* Q15 samples of attack left */
  zorInt32 release;      /* Q32 per sample */
  zorInt32 attackLength; /* Q15 */
  zorInt32 maxStep;
  zorInt32 threshold;    /* 24-bit scale */
  zorInt32 maxReduction; /* Q32 fraction */
} LBR_Limiter;

/* Lowest gain: -(1 - 10^(-3/20)) in Q32. */
#define LBR_LIMITER_MIN_GAIN (-1254130432)

/* Sets every field for a frame of frameSize samples (up-sampling included);
 * bitRate is the one the reduction bound is computed from. */
void lbrdec_InitializeLimiter(LBR_Limiter *limiter, zorUInt32 frameSize, zorUInt32 bitRate,
                              zorUInt32 codedChannels);
/* Upper bound of the reduction one peak asks for, from the bit rate per
 * channel (Q32 fraction). */
zorInt32 lbrdec_LimiterMaxReduction(zorUInt32 bitRate, zorUInt32 codedChannels);

/* Gain update after one sample instant whose largest magnitude is peak. */
void lbrdec_UpdateLimiter(zorInt64 peak, LBR_Limiter *limiter);

/* slots: one pointer per output channel, `samples` 24-bit-scale samples each. */
void lbrdec_LimitRange16Bit(zorInt32 *const *slots, zorUInt8 *output, LBR_Limiter *limiter,
                            zorInt32 samples, zorInt32 channels);
void lbrdec_LimitRange24Bit(zorInt32 *const *slots, zorUInt8 *output, LBR_Limiter *limiter,
                            zorInt32 samples, zorInt32 channels);
/* One buffer per channel: outputs[c].data. */
void lbrdec_LimitRange16Bit_NI(zorInt32 *const *slots, LBR_Buffer *outputs, LBR_Limiter *limiter,
                               zorInt32 samples, zorInt32 channels);
void lbrdec_LimitRange24Bit_NI(zorInt32 *const *slots, LBR_Buffer *outputs, LBR_Limiter *limiter,
                               zorInt32 samples, zorInt32 channels);

ZOR_EXTERN_C_END

#endif
