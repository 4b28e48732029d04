/* The player's side of the secondary stream: its decode beside the
 * primary, the mixing control that adds it to the primary block, and the
 * audio-description and clean-audio controls. */
#ifndef ZOR_SECONDARY_AUDIO_H
#define ZOR_SECONDARY_AUDIO_H

#include "downmixer/zor_dialnorm.h"
#include "downmixer/zor_drc.h"
#include "downmixer/zor_level_sources.h"
#include "player/zor_frame_player_config.h"
#include "player/zor_player.h"
#include "player/zor_segmenter.h"
#include "sec_audio_mixing/zor_mixing_config.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* One unit of the secondary per primary sub-frame; outputThisSubFrame says
 * whether it produced a block. A secondary frame that fails is dropped (the
 * primary goes on unmixed): 1, or 0 for a null player. */
zorInt32 zorControlSecondaryAudioDecode(zorPlayer *player, zorUInt32 *maxSampleRate,
                                        zorUInt32 discontinuity);
/* Aims the secondary decoder's downmixer at a primary layout of fewer than
 * six channels. */
void UpdateSecondaryDownmixer(zorPlayer *player);

/* Blocks narrower than 24 bits (16-bit primaries, secondaries) reach the
 * mixer at 24 bits; slots of width 0 (never used) are left alone. */
void zorPlayerWidenTo24(zorPCMDescriptor *d);

/* What dial-norm and DRC read of a stream's frame: its asset and, for a CA
 * stream, the levels of its core frame (kept in `core`). */
const zorLevelSources *zorPlayerFillLevelSources(const zorPlayerStreamState *stream,
                                                 const zorAssetSegments *asset,
                                                 zorCoreLevelInfo *core, zorLevelSources *sources);

/* Adds the secondary block into the primary one (player: the mixer's
 * interpolation buffers). The last stage's result (1 on success). */
zorInt32 zorMixingControlSecondaryAudioMixing(zorPlayer *player, zorAssetSegments *primaryAsset,
                                              zorAssetSegments *secondaryAsset,
                                              zorPlayerStreamState *primary,
                                              zorPlayerStreamState *secondary,
                                              zorMixingConfig *mixing, zorInt32 drcPercentage,
                                              zorDRC *drc, zorDialNorm *dialNorm,
                                              ZORDecFramePlayerConfig *config,
                                              zorUInt32 *pcmModified);
/* Refreshes the caller fields of the mixing record from both decoders and
 * the secondary asset's metadata. */
void zorInitialiseMixingConfig(zorMixingConfig *mixing, zorAssetSegments *primaryAsset,
                               zorAssetSegments *secondaryAsset,
                               const zorPlayerStreamState *primary,
                               const zorPlayerStreamState *secondary, const zorDialNorm *dialNorm,
                               zorInt32 drcPercentage, const ZORDecFramePlayerConfig *config);
/* 1 when a mix-out configuration was chosen. */
zorInt32 zorGetPrimarySecondaryMixOutConfig(zorMixingConfig *mixing);
/* Solo 1 silences the secondary block, solo 2 the primary one. */
void zorHandleSoloMuting(const zorMixingConfig *mixing, zorPlayerStreamState *primary,
                         zorPlayerStreamState *secondary);

ZOR_EXTERN_C_END

#endif
