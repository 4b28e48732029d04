/* Gain ramps and sample kernels of the secondary-audio mixer. Samples are
 * 24-bit PCM in 32-bit words; gains are Q15 (Q20 for the post-mix gain).
 * A gain that changed since the previous frame moves linearly across the
 * frame: g(k) = previous + ((A + 2^(shift-1)) >> shift), A = start + k x step.
 * Products are 64 bits wide, rounded once and never saturated: the low 32
 * bits are kept for the limiter that follows. Every kernel takes any n. */
#ifndef ZOR_MIXING_KERNELS_H
#define ZOR_MIXING_KERNELS_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct zorMixingGainRamp {
  zorInt32 shift;
  zorInt32 startAccumulator;
  zorInt32 step;
} zorMixingGainRamp;

/* Frame length the ramps span for a sample rate: 512 up to 48 kHz, 1024 up
 * to 96 kHz, 2048 above. */
zorUInt32 zorMixingGetFrameLength(zorUInt32 sampleRate);
/* log2 of a frame length of zorMixingGetFrameLength. */
zorInt32 zorMixingGetFrameShift(zorUInt32 frameLength);
/* Ramp from `previous` to `current` over a frame of `frameLength` samples
 * for a block starting `framePosition` samples into the frame. */
void zorMixingSetupGainRamp(zorInt32 current, zorInt32 previous, zorUInt32 frameLength,
                            zorUInt32 framePosition, zorMixingGainRamp *ramp);

/* x = (x g(k) + 2^14) >> 15. Returns the accumulator after n samples. */
zorInt32 zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(zorInt32 *buffer, zorInt32 current,
                                                          zorInt32 previous, zorUInt32 n,
                                                          zorInt32 shift, zorInt32 start,
                                                          zorInt32 step);
/* p = (p g(k) + s secondaryGain + 2^14) >> 15. Returns the accumulator after
 * n samples. */
zorInt32 zorMixingMixOneToOnePrimaryAndSecondaryCoreMix(zorInt32 *primary, const zorInt32 *secondary,
                                                        zorInt32 current, zorInt32 previous,
                                                        zorInt32 secondaryGain, zorUInt32 n,
                                                        zorInt32 shift, zorInt32 start,
                                                        zorInt32 step);
/* d = d + ((s g(k) + 2^14) >> 15), skipped for every sample whose gain is
 * negative. Returns the accumulator after n samples. */
zorInt32 zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(zorInt32 *destination,
                                                           const zorInt32 *source,
                                                           zorInt32 current, zorInt32 previous,
                                                           zorUInt32 n, zorInt32 shift,
                                                           zorInt32 start, zorInt32 step);
/* x = (x g(k) + 2^19) >> 20 with Q20 gains and step = current - previous.
 * The accumulator is 64 bits wide, so a change of any size ramps without
 * wrapping. Returns the accumulator after n samples. */
zorInt64 zorMixingPostMixGainAdjustPrmAndSecMixCore(zorInt32 *buffer, zorInt32 current,
                                                    zorInt32 previous, zorUInt32 n,
                                                    zorInt32 shift, zorInt64 start);

ZOR_EXTERN_C_END

#ifdef __cplusplus
namespace zor::mixing {
/* The plain forms are the reference of the vector forms, which the exported
 * kernels use (an AVX2 clone where the processor has it). */
zorInt32 scalePlain(zorInt32 *buffer, zorInt32 current, zorInt32 previous, zorUInt32 n,
                    zorInt32 shift, zorInt32 start, zorInt32 step);
zorInt32 mixOneToOnePlain(zorInt32 *primary, const zorInt32 *secondary, zorInt32 current,
                          zorInt32 previous, zorInt32 secondaryGain, zorUInt32 n, zorInt32 shift,
                          zorInt32 start, zorInt32 step);
zorInt32 mixNonOneToOnePlain(zorInt32 *destination, const zorInt32 *source, zorInt32 current,
                             zorInt32 previous, zorUInt32 n, zorInt32 shift, zorInt32 start,
                             zorInt32 step);
zorInt64 postMixPlain(zorInt32 *buffer, zorInt32 current, zorInt32 previous, zorUInt32 n,
                      zorInt32 shift, zorInt64 start);
zorInt32 scaleVector(zorInt32 *buffer, zorInt32 current, zorInt32 previous, zorUInt32 n,
                     zorInt32 shift, zorInt32 start, zorInt32 step);
zorInt32 mixOneToOneVector(zorInt32 *primary, const zorInt32 *secondary, zorInt32 current,
                           zorInt32 previous, zorInt32 secondaryGain, zorUInt32 n, zorInt32 shift,
                           zorInt32 start, zorInt32 step);
zorInt32 mixNonOneToOneVector(zorInt32 *destination, const zorInt32 *source, zorInt32 current,
                              zorInt32 previous, zorUInt32 n, zorInt32 shift, zorInt32 start,
                              zorInt32 step);
zorInt64 postMixVector(zorInt32 *buffer, zorInt32 current, zorInt32 previous, zorUInt32 n,
                       zorInt32 shift, zorInt64 start);
}  // namespace zor::mixing
#endif

#endif
