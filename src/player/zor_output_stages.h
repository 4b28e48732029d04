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
 * embedded downmix (its own row count) when that leads to the configured
 * layout; then scaled. The downmixer's result (1 on success). */
zorInt32 zorComboDownmixSetup(zorDownmixer *dm, zorUInt32 outputMask, const zorCoreAuxInfo *aux);
/* The post-process path's combined downmix: set-up, then for a 5.1 block
 * (mask 0x3F) the downmix in place and the descriptor rewritten for the
 * configured layout; any other layout is left unchanged. */
zorInt32 zorPostProcessComboDownmixBlock(zorDownmixer *dm, zorPCMDescriptor *desc,
                                         zorUInt32 subFramesPerFrame);

/* ---- The player's chain ---- */

struct zorPlayer;

/* Clean audio, the extra downmix outputs and the trans-encoder's input for
 * the primary output. 1 or the failing stage's result. */
zorInt32 zorPlayerPostProcessPrimary(struct zorPlayer *player, zorUInt32 discontinuity);
/* The end of the decode path and of the post-process-only path: combined
 * downmix, bit width and fade-in of the primary and the extra outputs, the
 * digital output. 1 or the failing stage's result. */
zorInt32 zorDecodeOutputStage(struct zorPlayer *player);
zorInt32 zorPostProcessOnlyOutputStage(struct zorPlayer *player);
/* The combined downmix of the primary output to the configured layout. */
zorInt32 zorControlPrimarySecondaryComboDownmix(struct zorPlayer *player, zorUInt32 subFramesPerFrame);
zorInt32 zorPostProcessComboDownmix(struct zorPlayer *player, zorUInt32 subFramesPerFrame);
/* Surround moves of the primary output (and of the secondary output while a
 * secondary frame is new) for their speaker-out masks. 1. */
zorInt32 zorMoveSpeakersForOutput(struct zorPlayer *player);
/* zorConvertPCMBitWidth with the configuration's forceMonoOutput. */
zorInt32 zorConvertOutputBitWidth(struct zorPlayer *player, zorPCMDescriptor *desc, zorUInt32 width);
/* The configured post-processing callback on desc. */
void zorPerformPostProcessingThirdPartyCallout(struct zorPlayer *player, zorPCMDescriptor *desc);
/* Post-processes PCM decoded elsewhere; input that
 * zorPostProcessInputIsValid refuses gives 0 with nothing changed. 1 or the
 * failing stage's result. */
zorInt32 zorPostProcessOnly(struct zorPlayer *player, zorPCMDescriptor *input);
zorInt32 zorPlayerReinitRequired(const struct zorPlayer *player);

ZOR_EXTERN_C_END

#endif
