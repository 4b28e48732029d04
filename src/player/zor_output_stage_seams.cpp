/* Stand-in for the clean-audio gains. */
#include "player/zor_output_stage_seams.h"

#include "player/zor_player.h"

// Leaves the record, the stream and pcmModified untouched; the void casts only keep
// unused-parameter warnings quiet.
void zorApplyCleanAudioGain(struct zorPlayerGainRecord *record, zorUInt32 speakerMask,
                            struct zorPlayerStreamState *stream, zorUInt32 mode, zorUInt32 *pcmModified) {
  (void)record;
  (void)speakerMask;
  (void)stream;
  (void)mode;
  (void)pcmModified;
}
