/* Audio description (a mono commentary placed in the sound field through
 * the secondary asset's mixing metadata, with the programme ducked) and the
 * clean-audio gains on the primary output. */
#ifndef ZOR_AUDIO_DESCRIPTION_H
#define ZOR_AUDIO_DESCRIPTION_H

#include "math/zor_smooth.h"
#include "player/zor_frame_player_config.h"
#include "player/zor_player.h"
#include "player/zor_segmenter.h"
#include "sec_audio_mixing/zor_mixing_config.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_AD_PAN_TABLE_ENTRIES 256
/* Speakers of the larger AD layout (0x7A7); the dB arrays hold as many. */
#define ZOR_AD_MAX_SPEAKERS 8

/* Pan p: first speaker's Q15 gain in the upper 16 bits, second's below. */
extern const zorUInt32 fiveChannelPanGainTable[ZOR_AD_PAN_TABLE_ENTRIES];
extern const zorUInt32 sevenChannelPanGainTable[ZOR_AD_PAN_TABLE_ENTRIES];

/* Writes the AD settings into the secondary asset's mixing metadata, once
 * per secondary frame. 1. */
zorInt32 zorAudioDescriptionControl(zorPlayer *player, zorAssetSegments *secondaryAsset,
                                    zorAudioDescriptionSettings *audioDescription,
                                    zorMixingConfig *mixing);
/* Words 0..7 speaker masks, 8..15 their Q15 gains, for a pan value and an
 * AD layout (0x3F or 0x7A7 forms); all zero for another layout. */
void zorAudioDescriptionCalculatePanningMatrix(zorUInt32 pan, zorUInt32 speakerMask,
                                               zorUInt32 matrix[ZOR_PLAYER_AD_PAN_MATRIX_WORDS]);
/* dB[k] += gain for the k-th speaker of the mask that the selection names;
 * dB holds ZOR_AD_MAX_SPEAKERS entries. */
void zorAddGainToMaskedChannels(zorInt32 dB[ZOR_AD_MAX_SPEAKERS], zorUInt32 speakerMask, zorInt32 gain,
                                zorUInt32 selection);
/* The dmixCoeffTable entry nearest a Q15 gain (the later on a tie); 0 for a
 * gain of 0 or less. */
zorUInt32 zorFindNearestDmixCoeffIndex(zorInt32 gain);

/* One clean-audio gain record on the stream's output (mode 0: the mask's
 * speakers; mode 1: the user balance between the mask and the rest). */
void zorApplyCleanAudioGain(zorPlayerGainRecord *record, zorUInt32 speakerMask,
                            zorPlayerStreamState *stream, zorUInt32 mode, zorUInt32 *pcmModified);
/* Q of the clean-audio ramp for a gain: 18 above +6 dB, else 30; *back = 1
 * when a ramp in Q18 is to return to Q30 after this step. */
void GetDVBAttenuationQ(zorInt32 gain, zorGainRamp *ramp, zorInt32 *q, zorUInt32 *back);

ZOR_EXTERN_C_END

#endif
