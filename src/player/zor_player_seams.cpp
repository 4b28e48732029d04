// Stand-ins for the driver's later stages (see zor_player_seams.h): each
// passes the block on unchanged; the secondary stream gives no output.
#include "player/zor_player_seams.h"

#include "common/zor_debug.h"

zorInt32 zorControlSecondaryAudioDecode(zorPlayer *player, zorUInt32 *maxSampleRate, zorUInt32 discontinuity) {
  (void)maxSampleRate;
  (void)discontinuity;
  ZOR_CHECK_PTR(player, 0);
  player->secondaryControl.outputThisSubFrame = 0;
  return 1;
}

zorInt32 zorAudioDescriptionControl(zorPlayer *player, zorAssetSegments *secondaryAsset,
                                    zorAudioDescriptionSettings *audioDescription, zorMixingConfig *mixing) {
  (void)player;
  (void)secondaryAsset;
  (void)audioDescription;
  (void)mixing;
  return 1;
}

zorInt32 zorPlayerControlDownmix(zorPlayer *player, zorAssetSegments *primaryAsset,
                                 zorAssetSegments *secondaryAsset, zorInt8 subFrameIndex,
                                 zorUInt32 blocksPerFrame, zorPCMDescriptor *output) {
  (void)player;
  (void)primaryAsset;
  (void)secondaryAsset;
  (void)subFrameIndex;
  (void)blocksPerFrame;
  (void)output;
  return 1;
}

zorInt32 zorMoveSpeakersForOutput(zorPlayer *player) {
  (void)player;
  return 1;
}

zorInt32 zorMixingControlSecondaryAudioMixing(zorAssetSegments *primaryAsset, zorAssetSegments *secondaryAsset,
                                              zorPlayerStreamState *primary, zorPlayerStreamState *secondary,
                                              zorMixingConfig *mixing, zorInt32 drcPercentage, zorDRC *drc,
                                              zorDialNorm *dialNorm, ZORDecFramePlayerConfig *config,
                                              zorUInt32 *pcmModified) {
  (void)primaryAsset;
  (void)secondaryAsset;
  (void)primary;
  (void)secondary;
  (void)mixing;
  (void)drcPercentage;
  (void)drc;
  (void)dialNorm;
  (void)config;
  (void)pcmModified;
  return 1;
}

void zorPerformPostProcessingThirdPartyCallout(zorPlayer *player, zorPCMDescriptor *output) {
  (void)player;
  (void)output;
}

zorInt32 zorPlayerPostProcessPrimary(zorPlayer *player, zorUInt32 discontinuity) {
  (void)player;
  (void)discontinuity;
  return 1;
}

zorInt32 zorDecodeOutputStage(zorPlayer *player) {
  (void)player;
  return 1;
}

zorInt32 zorPostProcessOnly(zorPlayer *player, zorPCMDescriptor *input) {
  ZOR_CHECK_PTR(player, 0);
  ZOR_CHECK_PTR(input, 0);
  player->primary.output = input;
  player->subFramesPerFrame = 1;
  return 1;
}

void zorPlayerExchangePresentation(zorPlayer *player, zorInt32 *substreamId, zorInt32 *presentationIndex,
                                   zorUInt8 *outputAssetMasks) {
  (void)player;
  (void)substreamId;
  (void)presentationIndex;
  (void)outputAssetMasks;
}
