/* Dialogue normalisation: attenuates the programme by the stream's dialogue
 * level through a smoothed Q23 gain, and the per-sample scaling kernel that
 * DRC shares. */
#ifndef ZOR_DIALNORM_H
#define ZOR_DIALNORM_H

#include "common/zor_pcm_descriptor.h"
#include "downmixer/zor_level_sources.h"
#include "math/zor_smooth.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_GAIN_UNITY_Q23 0x800000

typedef struct zorDialNormConfig {
  zorUInt32 enable; /* default 1 */
} zorDialNormConfig;

typedef struct zorDialNorm {
  zorDialNormConfig *config;
  zorGainRamp primary;
  zorGainRamp secondary;
} zorDialNorm;

void zorDialNormInitConfig(zorDialNormConfig *config);
/* Keeps the configuration and resets both ramps (unity target, not
 * initialised). 1, or 0 for a null argument. */
zorInt32 zorInitialiseDialNorm(zorDialNorm *dn, zorDialNormConfig *config);
/* Writes the frame's dial-norm in Q8 dB (0 or negative; 0 when the frame
 * has none). 1, or 0 for a null argument. */
zorInt32 zorGetDialNorm(const zorLevelSources *sources, zorInt32 *dialNorm);
/* When enabled, reads the frame's value and applies it with the primary
 * ramp. Always 1. */
zorInt32 zorDecoderControlDialNorm(zorDialNorm *dn, const zorLevelSources *sources,
                                   zorPCMDescriptor *desc, zorUInt32 *changed);
/* Smooths towards the value's gain and scales every channel the speaker mask
 * names, then widens channels below 24 bits to 24. Nothing is touched (and
 * `changed`, which may be null, is not set) at a settled unity gain. */
void zorDialNormApplyDialNorm(zorInt32 dialNorm, zorUInt32 enable, zorGainRamp *ramp,
                              zorPCMDescriptor *desc, zorUInt32 *changed);
/* x[t] = sat24((x[t] x g + 2^22) >> 23), g advancing between samples as
 * g = ((g x coefficient + 2^29) >> 30) + increment. Returns the gain of the
 * last sample. */
zorInt32 zorDialNormDRCScale(zorInt32 *samples, zorUInt32 n, zorInt32 gain, zorInt32 increment,
                             zorInt32 coefficient);

ZOR_EXTERN_C_END

#endif
