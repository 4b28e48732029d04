// Stand-ins for the driver's later stages (see zor_player_seams.h): each
// passes the block on unchanged; the secondary stream gives no output.
#include "player/zor_player_seams.h"

#include "common/zor_debug.h"

zorInt32 zorAudioDescriptionControl(zorPlayer *player, zorAssetSegments *secondaryAsset,
                                    zorAudioDescriptionSettings *audioDescription, zorMixingConfig *mixing) {
  (void)player;
  (void)secondaryAsset;
  (void)audioDescription;
  (void)mixing;
  return 1;
}
