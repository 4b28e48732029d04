/* Dynamic range control: picks the DRC value of the current block from the
 * stream, scales it by the user's percentage and applies it with the gain
 * smoother of dialogue normalisation. */
#ifndef ZOR_DRC_H
#define ZOR_DRC_H

#include "common/zor_pcm_descriptor.h"
#include "common/zor_substream_asset.h"
#include "downmixer/zor_level_sources.h"
#include "math/zor_smooth.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct zorDRCConfig {
  zorInt32 percentage; /* 0..100, 0 switches DRC off */
} zorDRCConfig;

typedef struct zorDRC {
  zorUInt32 subFrameIndex;    /* of the next block */
  zorUInt32 subSubFrameIndex; /* of the next block */
  zorDRCConfig *config;
  zorGainRamp primary;
  zorGainRamp secondary;
} zorDRC;

void zorDRCInitConfig(zorDRCConfig *config);
zorInt32 zorInitialiseDRC(zorDRC *drc, zorDRCConfig *config);
/* One block: `blockIndex` is the block's position in its frame (blocks of
 * subSubFramesPerSubFrame per sub-frame), so a skipped block never shifts
 * the gains of the next. With a percentage, the block's value (if the stream
 * has one) sets `changed` and is applied to the descriptor. The state's
 * indexes then name the block after this one. Always 1. */
zorInt32 zorDecoderControlDRC(const zorLevelSources *sources, zorDRC *drc,
                              zorUInt32 subFramesPerFrame, zorUInt32 subSubFramesPerSubFrame,
                              zorUInt32 blockIndex, zorPCMDescriptor *desc, zorUInt32 *changed);
/* The DRC value (Q8 dB) of a block for an output layout; 0 when the stream
 * has none for it. */
zorInt32 zorGetDRCdb(const zorLevelSources *sources, zorUInt32 outputSpeakerMask,
                     zorInt32 *value, zorUInt32 subFrameIndex, zorUInt32 subSubFrameIndex);
/* Revision-2 gain of a block: 1 for version 1 and an index below the count. */
zorInt32 zorGetAssetBroadcastDRCdB(const zorSubstreamAsset *asset, zorInt32 *value,
                                   zorUInt32 blockIndex);
/* The stereo-downmix DRC code: 1 when the asset has DRC and an embedded stereo downmix. */
zorInt32 zorDRCGet2ChDMixdB(const zorSubstreamAsset *asset, zorInt32 *value);
/* The asset's DRC code: 1 when the asset has DRC. */
zorInt32 zorGetAssetDRCdB(const zorSubstreamAsset *asset, zorInt32 *value);
/* Smooths towards percentage x value and, unless settled at unity, widens
 * channels below 24 bits and scales every channel the speaker mask names. */
void zorDRCControl(zorPCMDescriptor *desc, zorGainRamp *ramp, zorInt32 percentage,
                   zorInt32 value);

ZOR_EXTERN_C_END

#endif
