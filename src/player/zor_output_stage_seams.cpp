/* Stand-ins for the clean-audio gains and the digital output control. */
#include "player/zor_output_stage_seams.h"

#include "common/zor_debug.h"
#include "player/zor_player.h"

void zorApplyCleanAudioGain(struct zorPlayerGainRecord *record, zorUInt32 speakerMask,
                            struct zorPlayerStreamState *stream, zorUInt32 mode, zorUInt32 *pcmModified) {
  (void)record;
  (void)speakerMask;
  (void)stream;
  (void)mode;
  (void)pcmModified;
}

zorInt32 zorUseParse512Core(struct zorPlayer *player) {
  (void)player;
  return 0;
}

zorInt32 zorPlayerSPDIFOutputControl(struct zorPlayer *player, zorUInt32 subFrameIndex,
                                     zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(player, 0);
  (void)subFrameIndex;
  (void)subFramesPerFrame;
  player->spdifController.output.numSamples = 0;
  return 1;
}
