/* Stand-ins for stages of the output chain that are built elsewhere: the
 * clean-audio gains and the digital output control. Each does what its
 * stage does when it has nothing to do. */
#ifndef ZOR_OUTPUT_STAGE_SEAMS_H
#define ZOR_OUTPUT_STAGE_SEAMS_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct zorPlayer;
struct zorPlayerGainRecord;
struct zorPlayerStreamState;

/* As for gains of 0: nothing. */
void zorApplyCleanAudioGain(struct zorPlayerGainRecord *record, zorUInt32 speakerMask,
                            struct zorPlayerStreamState *stream, zorUInt32 mode, zorUInt32 *pcmModified);
/* 0: the core is never passed through. */
zorInt32 zorUseParse512Core(struct zorPlayer *player);
/* An empty digital output (sample count 0). 1. */
zorInt32 zorPlayerSPDIFOutputControl(struct zorPlayer *player, zorUInt32 subFrameIndex,
                                     zorUInt32 subFramesPerFrame);

ZOR_EXTERN_C_END

#endif
