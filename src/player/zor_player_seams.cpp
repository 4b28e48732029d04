// Stand-ins for the driver's later stages (see zor_player_seams.h): each
// passes the block on unchanged; the secondary stream gives no output.
#include "player/zor_player_seams.h"

#include "common/zor_debug.h"

void zorPlayerExchangePresentation(zorPlayer *player, zorInt32 *substreamId, zorInt32 *presentationIndex,
                                   zorUInt8 *outputAssetMasks) {
  (void)player;
  (void)substreamId;
  (void)presentationIndex;
  (void)outputAssetMasks;
}
