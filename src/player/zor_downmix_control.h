/* The player's two extra downmix outputs, built from the primary output of
 * each block: output A, at most six channels with the extended surrounds
 * folded in by the ES downmixer, and output B, output A downmixed further to
 * a configured layout by a downmixer of the player's own. */
#ifndef ZOR_DOWNMIX_CONTROL_H
#define ZOR_DOWNMIX_CONTROL_H

#include "common/zor_pcm_descriptor.h"
#include "downmixer/zor_downmixer.h"
#include "player/zor_es_downmixer.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_DOWNMIX_OUTPUT_B_CHANNELS 6
#define ZOR_DOWNMIX_OUTPUT_B_SAMPLES 512

/* The stream's embedded downmix for output B, as the decoder reports it. */
typedef struct zorEmbeddedDownmix {
  zorUInt32 present;
  zorUInt32 type;                                 /* 0..6 */
  zorInt32 rowsOfSix[ZOR_DOWNMIXER_MAX_CHANNELS * 6]; /* Q15, one row per destination channel */
} zorEmbeddedDownmix;

/* Output A from the primary output: with the stream's 90-word ES set, or
 * (null) the built-in one, whose Lss/Rss rows go to Ls/Rs when the primary
 * carries those instead. The frame is subFramesPerFrame x numSamples. 1. */
zorInt32 zorDownmixControlOutputA(zorESDownmixer *es, const zorInt32 *streamSet,
                                  zorPCMDescriptor *primary, zorPCMDescriptor *outputA,
                                  zorESDownmixerWorkArea *work, zorUInt32 subFramesPerFrame);
/* Output B from output A with `dm` (set up from its configuration), into
 * `buffers`; `embedded` may be null. Nothing happens for an empty output A,
 * a block longer than the buffers or coefficients the downmixer refuses.
 * 1. */
zorInt32 zorDownmixControlOutputB(zorDownmixer *dm, const zorEmbeddedDownmix *embedded,
                                  const zorPCMDescriptor *outputA, zorPCMDescriptor *outputB,
                                  zorInt32 (*buffers)[ZOR_DOWNMIX_OUTPUT_B_SAMPLES],
                                  zorUInt32 subFramesPerFrame);

struct zorPlayer;
struct zorAssetSegments;

/* The decoder's own downmix of the primary block: the ES inverse downmix of
 * both CA decoders, then, when both succeed, the primary CA decoder's
 * downmix into `output` (the player's pcmModified records whether one
 * applied). The inverse downmix's result. */
zorInt32 zorPlayerControlDownmix(struct zorPlayer *player, struct zorAssetSegments *primarySegments,
                                 struct zorAssetSegments *secondarySegments, zorInt8 flag,
                                 zorUInt32 blocksPerFrame, zorPCMDescriptor *output);
/* Output A, when output A, output B or trans-encoding is on. 1. */
zorInt32 zorPlayerControlSixChannelDownmix(struct zorPlayer *player, zorUInt32 subFramesPerFrame);
/* Output B from output A with the player's second downmixer. 1. */
zorInt32 zorPlayerControlNon6ChannelDownmix(struct zorPlayer *player, zorUInt32 subFramesPerFrame);

ZOR_EXTERN_C_END

#endif
