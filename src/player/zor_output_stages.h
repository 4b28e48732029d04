/* The player's output stages: after a sub-frame is decoded (and mixed), the
 * clean-audio gains, the two extra downmix outputs, re-encoding for the
 * digital output, the combined downmix to the configured layout, surround
 * speaker moves, the output bit width, fade-in and the digital output
 * control; and the same chain for PCM handed in for post-processing only. */
#ifndef ZOR_OUTPUT_STAGES_H
#define ZOR_OUTPUT_STAGES_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Moves side or rear surrounds into Ls/Rs for a 5.1 or 5.0 target when the
 * descriptor carries only one of the two surround pairs and no Ls/Rs. */
void zorRemapSurroundSpeakers(zorPCMDescriptor *desc, zorUInt32 speakerOutMask);
/* Slot dst takes slot src's buffer, width and rate (and dstBit src's bit). */
void zorMoveSpeaker(zorPCMDescriptor *desc, zorUInt32 dst, zorUInt32 dstBit, zorUInt32 src,
                    zorUInt32 srcBit);
/* A 24-bit sample rounded half away from zero to 16 bits, saturating. */
zorInt32 zorRound24To16Bit(zorInt32 sample);
/* Converts every present slot to `width` bits (0: leave the widths, but set
 * *forceMono when they differ). 1, or 0 when a slot to convert has no
 * buffer (slots before it are converted). */
zorInt32 zorConvertPCMBitWidth(zorPCMDescriptor *desc, zorUInt32 width, zorUInt32 *forceMono);

ZOR_EXTERN_C_END

#endif
