/* The player's output stages: after a sub-frame is decoded (and mixed), the
 * clean-audio gains, the two extra downmix outputs, re-encoding for the
 * digital output, the combined downmix to the configured layout, surround
 * speaker moves, the output bit width, fade-in and the digital output
 * control; and the same chain for PCM handed in for post-processing only. */
#ifndef ZOR_OUTPUT_STAGES_H
#define ZOR_OUTPUT_STAGES_H

#include "common/zor_pcm_descriptor.h"
#include "core/zor_core_decoder.h"
#include "downmixer/zor_downmixer.h"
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

/* A caller's post-processing callback: gets the output and a record to fill,
 * which then replaces the output. */
typedef zorInt32 (*zorPostProcessingCallback)(zorPCMDescriptor *output, zorPCMDescriptor *replacement,
                                              void *userData);
/* With a callback: *pcmModified = 1 and the output is replaced by the
 * callback's record, which it receives as a copy of the output (a callback
 * filling part of it leaves the rest as it was). */
void zorRunPostProcessingCallback(zorPostProcessingCallback callback, void *userData,
                                  zorPCMDescriptor *desc, zorUInt32 *pcmModified);

/* 1 when PCM handed in for post-processing can be taken: 1..512 samples,
 * every present slot with a buffer, a width of 1..32 bits and a rate of
 * 1..384000 Hz; else 0 (reported). */
zorInt32 zorPostProcessInputIsValid(const zorPCMDescriptor *desc);
/* Every present slot narrower than 24 bits is shifted up to 24. */
void zorWidenTo24Bits(zorPCMDescriptor *desc);

/* The combined downmix's set-up for an output layout: default coefficients,
 * or with `aux` (a CA primary's core auxiliary data, else null) its
 * embedded downmix when that leads to the configured layout; then scaled.
 * `auxSourceChannels` is the channel count of the core's own layout. The
 * downmixer's result (1 on success). */
zorInt32 zorComboDownmixSetup(zorDownmixer *dm, zorUInt32 outputMask, const zorCoreAuxInfo *aux,
                              zorUInt32 auxSourceChannels);
/* The post-process path's combined downmix: set-up, then for a 5.1 block
 * (mask 0x3F) the downmix in place and the descriptor rewritten for the
 * configured layout; any other layout is left unchanged. */
zorInt32 zorPostProcessComboDownmixBlock(zorDownmixer *dm, zorPCMDescriptor *desc,
                                         zorUInt32 subFramesPerFrame);

ZOR_EXTERN_C_END

#endif
