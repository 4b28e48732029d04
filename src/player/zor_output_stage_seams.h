/* Stand-in for a stage of the output chain that is built elsewhere: the
 * clean-audio gains. It does what the stage does when it has nothing to do. */
#ifndef ZOR_OUTPUT_STAGE_SEAMS_H
#define ZOR_OUTPUT_STAGE_SEAMS_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct zorPlayerGainRecord;
struct zorPlayerStreamState;

/* As for gains of 0: nothing. */
void zorApplyCleanAudioGain(struct zorPlayerGainRecord *record, zorUInt32 speakerMask,
                            struct zorPlayerStreamState *stream, zorUInt32 mode, zorUInt32 *pcmModified);

ZOR_EXTERN_C_END

#endif
