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
