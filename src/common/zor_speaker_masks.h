/* Speaker-activity masks of the extension substream (one bit per speaker or
 * symmetric pair, 16 bits) against the decoder's speaker mask (one bit per
 * channel slot), and the speaker count of an activity mask. */
#ifndef ZOR_SPEAKER_MASKS_H
#define ZOR_SPEAKER_MASKS_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define NUM_ELEMENTS_IN_SPEAKER_ACT_TABLE 16
#define NUM_ELEMENTS_IN_SPEAKER_ACT_CH_MASK_TABLE 16
#define NUM_ELEMENTS_IN_SPKRACTNUMCH_TABLE 16

/* Row n: activity bit 1 << n, the speaker-mask bits it stands for and their
 * number. Speaker-mask bits 25..28 have no activity bit. */
extern const zorUInt32 SPEAKER_ACT_TABLE[NUM_ELEMENTS_IN_SPEAKER_ACT_TABLE];
extern const zorUInt32 SPEAKER_ACT_CH_MASK_TABLE[NUM_ELEMENTS_IN_SPEAKER_ACT_CH_MASK_TABLE];
extern const zorUInt8 SPKRACTNUMCH_TABLE[NUM_ELEMENTS_IN_SPKRACTNUMCH_TABLE];

/* Number of speakers an activity mask names; bits above 15 are ignored. */
zorUInt8 zorGetNumSpeakersFromSpeakerActMask(zorUInt32 speakerActMask);
/* OR of the speaker-mask bits of every activity bit set. */
zorUInt32 zorConvertSpkrActMaskToSpkrMask(zorUInt32 speakerActMask);
/* OR of the activity bits of every row sharing a bit with the speaker mask:
 * one speaker of a pair gives the pair's bit. */
zorUInt32 zorConvertSpkrMaskToSpkrActMask(zorUInt32 speakerMask);

ZOR_EXTERN_C_END

#endif
