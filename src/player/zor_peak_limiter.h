/* Peak limiters for sums of 24-bit samples (full scale FS = 2^23), in place
 * and without memory. The hard limiter saturates to -8388608..8388607; the
 * soft limiters leave |x| <= 0.8 FS alone and bend 0.8..1.25 FS onto
 * 0.8..1.0 FS, with a straight line or a cubic spline (slope 1 at the knee,
 * slope 0 at full scale), and saturate beyond.
 *
 * The headroom family takes input whose full scale is 2^(23 - h) and scales
 * it up by 2^h while limiting, landing within the last input bits where the
 * plain limiter lands the scaled input. Headroom must lie in 0..23 (0..22 for
 * the soft-linear member); other values are refused with 0 and the samples
 * unchanged. Null sample pointers are reported and refused. */
#ifndef ZOR_PEAK_LIMITER_H
#define ZOR_PEAK_LIMITER_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

enum {
  ZOR_PEAK_LIMITER_SOFT_LINEAR = 0,
  ZOR_PEAK_LIMITER_HARD = 1,
  ZOR_PEAK_LIMITER_SOFT_CSPLINE = 2
};

#define ZOR_PEAK_LIMITER_KNEE 6710886  /* 0.8 FS */
#define ZOR_PEAK_LIMITER_CLIP 10485760 /* 1.25 FS */

/* Limits count samples in place with the limiter of that type: 1, or 0
 * (samples unchanged) for an unknown type or null samples. */
zorInt32 zorPeakLimitMixOut(zorInt32 *samples, zorUInt32 count, zorInt32 type);
void zorPeakLimiter_Hard(zorInt32 *samples, zorUInt32 count);
void zorPeakLimiter_SoftLinear(zorInt32 *samples, zorUInt32 count);
void zorPeakLimiter_SoftCSpline(zorInt32 *samples, zorUInt32 count);

/* Hard-limits numSamples samples of every slot named by the speaker mask
 * that has a buffer and a width of 24 bits or less. */
void zorLimitOutput(zorPCMDescriptor *desc);
/* Clamps one sample to -8388608..8388607. */
void zorSaturateTo24bit(zorInt32 *sample);

/* Headroom family: 1, or 0 (samples unchanged) for an unknown type, a
 * headroom the limiter cannot apply, or null samples. */
zorInt32 zorPeakLimitMixOut24b(zorInt32 *samples, zorUInt32 count, zorInt32 type,
                               zorInt32 headroom);
zorInt32 zorPeakLimiter_Hard24b(zorInt32 *samples, zorUInt32 count, zorInt32 headroom);
zorInt32 zorPeakLimiter_SoftLinear24b(zorInt32 *samples, zorUInt32 count, zorInt32 headroom);
zorInt32 zorPeakLimiter_SoftCSpline24b(zorInt32 *samples, zorUInt32 count, zorInt32 headroom);

/* |sample|; the most negative value gives 0x7FFFFFFF. */
zorInt32 zorPeakLimiterAbs(zorInt32 sample);

ZOR_EXTERN_C_END

#endif
