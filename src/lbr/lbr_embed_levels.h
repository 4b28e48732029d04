/* LBR embedded downmix levels: the per-channel scaling an encoder applied
 * when it formed an embedded downmix, undone on the outputs with gains that
 * ramp from one frame's level to the next, and reported to the caller; in
 * spatial mode the same chunk maps which sample streams the extra pair
 * replaces. */
#ifndef LBR_EMBED_LEVELS_H
#define LBR_EMBED_LEVELS_H

#include "lbr/lbr_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct LBRDEC_Decoder;

/* Output slots with a level (ten channels). */
#define LBR_LEVEL_SLOTS 10
/* Longest sub-frame: two blocks of at most 384 samples. */
#define LBR_MAX_SUBFRAME 768

extern const float lbr_DMixScaling_IndexTodB[32];
extern const zorInt32 lbr_DMixScaling_IndexToInvScale[32]; /* Q28 */
extern const float lbr_DMixContribution_IndexTodB[62];
/* Q32 per-sample steps: entry 2d + 60 (16384 samples) and 2d + 61 (24576)
 * for a level difference of d half-decibels, d from -30 to 30. */
extern const zorInt32 lbr_DMixScaling_Smoothing[122];
extern const zorInt8 lbr_DMixCodedOrder[4][6];

/* Reads the frame's embedded-levels chunk (d->embedLevelsChunk; none:
 * embedLevelsRead becomes 0). */
void lbrdec_ReadEmbedLevels(struct LBRDEC_Decoder *d);
/* Spatial form over s into the two bit sets of `bytes` bytes each (cleared
 * first): bit ((channel x B) + band) x 4 + segment, B = 8 << rangeIndex. */
void lbrdec_ReadEmbedLevelsSpatial(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorUInt8 *replaceMask,
                                   zorUInt8 *sourceMask, zorUInt32 bytes);
/* Fills unscaleGains with the sub-frame's gains of one slot. */
void LBRDEC_ComputeUnScaling(struct LBRDEC_Decoder *d, zorInt32 slot);
/* Sets up the ramp of a change from index prev to cur. */
void LBRDEC_CalculateDMixScaling(struct LBRDEC_Decoder *d, zorInt32 slot, zorInt32 cur, zorInt32 prev);
/* Writes count gains of the slot's running ramp. */
void LBRDEC_ApplySmoothing(struct LBRDEC_Decoder *d, zorInt32 slot, zorInt32 count, zorInt32 *destination);
void lbr_VectorCopyScalarValue(zorInt32 *destination, zorInt32 value, zorInt32 count);
/* y = (x gain + 2^27) >> 28 with the slot's unscaleGains (count at most
 * LBR_MAX_SUBFRAME), saturated to 32 bits. */
void lbrdec_ApplyUnScaling(const struct LBRDEC_Decoder *d, zorInt32 *samples, zorInt32 count);
/* The levels as the caller sees them; each output may be null. 0, or -2
 * without a levels chunk in the frame, in spatial or stereo-only mode. */
zorInt32 LBRDEC_GetMultichannelDownMixParameters(struct LBRDEC_Decoder *d, float *contributions, float *levels,
                                                 zorInt32 *channelA, zorInt32 *channelB, zorInt32 raw);
/* The index of a level (dB when isDb, else linear). */
zorInt32 lbr_DMixScaling_dBToIndex(float value, zorInt32 isDb);
zorInt32 lbr_DMixContribution_dBToIndex(float value, zorInt32 isDb);

ZOR_EXTERN_C_END

#endif
