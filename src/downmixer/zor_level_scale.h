/* The gain stage shared by dialogue normalisation and DRC: one gain sequence
 * per block, computed once and applied to every channel the descriptor's
 * speaker mask names. */
#ifndef ZOR_LEVEL_SCALE_H
#define ZOR_LEVEL_SCALE_H

#include "common/zor_pcm_descriptor.h"
#include "math/zor_smooth.h"

namespace zor::level {

/* Unity target, not initialised, coefficient 1.0, current gain 0. */
void resetRamp(zorGainRamp *ramp);

enum class Widen { AfterScale, BeforeScale };

/* Smoothing update of the block: advances the ramp one step towards the dB
 * value (scaled by percentage) and gives the first sample's gain, or false
 * when the ramp is settled at unity and the block needs no work. */
bool startBlock(zorInt32 dB, zorInt32 percentage, zorGainRamp *ramp);

/* Scales the named channels of `desc` from the ramp's current gain, the gain
 * advancing once per sample, and widens channels below 24 bits. Stores the
 * last sample's gain as the ramp's current gain. */
void scaleBlock(zorPCMDescriptor *desc, zorGainRamp *ramp, Widen widen);

}  // namespace zor::level

#endif
