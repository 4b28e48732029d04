/* Two-band synthesis of lossless channel sets above 96 kHz: two bands of N
 * samples become one signal of 2N samples at twice their rate, through a
 * rotation and eight lifting stages, seven of which delay band 0 by a sample
 * and carry that sample (a tap) to the next block. The taps live in the CA
 * decoder's decimation history (zorXLLDecimationHistory), 7 per channel.
 *
 * Also the rate doubling of decoded PCM without band data (band 1 silent),
 * with its map from output slots to history channels.
 *
 * Products are rounded Q31: (2 x c + 2^31) >> 32 in 64 bits, saturated to
 * 32 bits; additions and subtractions wrap in 32 bits. */
#ifndef ZOR_XLL_RECONSTRUCT192_H
#define ZOR_XLL_RECONSTRUCT192_H

#include "common/zor_pcm_descriptor.h"
#include "extensions/xll/zor_xll_types.h"
#include "zor_types.h"

/* Band coefficients c0..c15 of the lifting stages (Q31). */
#define ZOR_XLL_BAND_COEFFICIENTS 16u
/* Rotation of the first synthesis step (Q31). */
#define ZOR_XLL_ROTATION_A ((zorInt32)0x1A827A00)  /* (sqrt 2 - 1) / 2 */
#define ZOR_XLL_ROTATION_B ((zorInt32)0xD2BEC300)  /* -1 / (2 sqrt 2) */
#define ZOR_XLL_ROTATION_C ((zorInt32)0xDA827A00)  /* -(1 - 1 / sqrt 2) */
/* Map entry of an output slot that has no history channel. */
#define ZOR_XLL_NO_HISTORY_CHANNEL 0xFFFFFFFFu

ZOR_EXTERN_C_BEGIN

extern const zorInt32 zorXLLBandCoefficients[ZOR_XLL_BAND_COEFFICIENTS];

/* One channel's synthesis: N samples per band and its 7 history taps. */
typedef struct zorXLLSynthesisContext {
  zorUInt32 numSamples;
  zorInt32 *historyTaps;
} zorXLLSynthesisContext;

/* The rate doubling's work buffers: two per work channel (band 0, band 1),
 * each of `samples` samples. */
typedef struct zorXLLReconstructWork {
  zorInt32 *band0[ZOR_XLL_MAX_CHANNELS];
  zorInt32 *band1[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 samples;
} zorXLLReconstructWork;

/* The rate the doubling aims at when its alternative-rate flag is set. */
typedef struct zorXLLAlternativeRate {
  zorUInt32 sampleRate;
} zorXLLAlternativeRate;

/* Rotation then the lifting stages over the context's N samples, in place;
 * the taps keep the new values. 1. */
zorInt32 zorDecoderReverseScale(zorXLLSynthesisContext *context, zorInt32 *band0, zorInt32 *band1);
/* The rotation step over `count` samples of a (band 0) and b (band 1). */
void zorDecoderRevABksc(zorInt32 *band0, zorInt32 *band1, zorUInt32 count);
/* The eight lifting stages with the 16 band coefficients; stage k (1..7)
 * delays band 0 through tap 7 - k. */
void zorDecoderRevABkSpPred(zorInt32 *band0, zorInt32 *band1, zorInt32 *historyTaps, const zorInt32 *coefficients,
                            zorUInt32 count);
/* Synthesis of one channel into 2N output samples when ratio is 2 (other
 * ratios: nothing, 1). 0 with "Null pointer detected" for a null output (the
 * bands and taps are already rewritten then). */
zorInt32 zorDecoderReconstruct_192(zorXLLSynthesisContext *context, zorInt32 *band0, zorInt32 *band1,
                                   zorInt32 *output, zorUInt32 ratio);
/* output[2i] = band1[i], output[2i + 1] = band0[i] for i below count. */
void zorDecoderReconstruct_192_copy(const zorInt32 *band0, const zorInt32 *band1, zorInt32 *output,
                                    zorUInt32 count);

/* Raises the descriptor's channels to the target rate (or the alternative
 * record's rate when the flag is set): with ratio target / (2 x base) of 2,
 * the first N samples of each slot with a buffer (at most 6 slots; N = 1024
 * when 4 x base exceeds 192000, else 512) are synthesised with a silent band
 * 1 into 2N samples in place. Every slot's rate becomes the target, the
 * sample count N x ratio, and slots firstSlot..5 take slot 0's rate.
 * `slotCapacity` is the samples each slot buffer holds: when N x ratio does
 * not fit, or N does not fit the work buffers, nothing changes and the
 * result is 0, as for a base rate of 0. A slot whose history channel is 6 or
 * more has no taps in the block and is left at its rate. Disabled: 1, no
 * change. */
zorInt32 zorDecodersReconstruct_192_384_NO_XLL(zorXLLReconstructWork *work, zorUInt16 baseRate, zorUInt32 enable,
                                               zorInt32 *historyTaps, zorUInt32 *historyValues,
                                               zorUInt32 firstSlot, zorUInt32 targetRate,
                                               zorPCMDescriptor *descriptor, zorUInt32 alternativeRateFlag,
                                               const zorXLLAlternativeRate *alternative, zorUInt32 slotCapacity);
/* Map from output slots to history channels: without any history value the
 * descriptor's slots take channels 0, 1, ... in slot order (at most 6, and
 * their speaker bits become the history values), every other slot the next
 * numbers; otherwise each slot takes the channel whose value is its speaker
 * bit (Lss and Rss falling back to Ls and Rs) and the rest of the mask the
 * channels above the largest found one while they stay below 6. Slots left
 * without a channel hold ZOR_XLL_NO_HISTORY_CHANNEL. 1. */
zorInt32 Init_192_384_NO_XLL(zorUInt32 *historyValues, const zorPCMDescriptor *descriptor,
                             zorUInt32 map[ZOR_PCM_NUM_SLOTS]);
/* map[slot] = the first history channel (0..5) whose value is `speakerBit`;
 * 1 when found, else 0 and the map unchanged. */
zorInt32 zorMatchHistoryChannelMaskToOutputChannelMask(zorUInt32 slot, const zorUInt32 *historyValues,
                                                       zorUInt32 speakerBit, zorUInt32 *map);

ZOR_EXTERN_C_END

#ifdef __cplusplus
/* The kernels' plain forms, which the vector forms must match bit for bit. */
namespace zor::xll::plain {
void revABksc(zorInt32 *band0, zorInt32 *band1, zorUInt32 count);
void revABkSpPred(zorInt32 *band0, zorInt32 *band1, zorInt32 *historyTaps, const zorInt32 *coefficients,
                  zorUInt32 count);
}  // namespace zor::xll::plain
#endif

#endif
