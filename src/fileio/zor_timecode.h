/* Conversions between timecodes (hours, minutes, seconds, frames at the
 * frame rate of a rate code), frame counts and sample counts.
 *
 * Rate codes 1 to 11 (23.976, 24, 25, 29.97 drop, 29.97, 30 drop, 30, 50,
 * 59.94 drop, 59.94, 60 frames per second); every other code is refused.
 * Drop-frame counting skips fps / 15 frame numbers at the start of every
 * minute except each tenth: 2 at 30 frames per second, 4 at 60.
 *
 * Results are 1 (success) or 0 (failure). A refused code or a sample rate of
 * 0 fails the conversion and leaves its output unwritten. Sample and frame
 * products are formed without overflow; a result beyond 64 bits fails. */
#ifndef ZOR_TIMECODE_H
#define ZOR_TIMECODE_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

typedef struct zorTimecode {
  zorUInt32 hours;
  zorUInt32 minutes;
  zorUInt32 seconds;
  zorUInt32 reserved;
  zorUInt64 frames; /* frame within the second */
  zorUInt32 isValid;
  zorUInt32 isDropFrame;
} zorTimecode;

/* Nominal frames per second, the num / den scaling to the true rate and the
 * drop-frame flag of a rate code. A refused code leaves fps unwritten, num
 * and den 1000 and the flag 0. */
zorInt32 zorConvertFrameCode(zorUInt32 code, zorUInt32 *fps, zorUInt64 *num, zorUInt64 *den,
                             zorUInt32 *dropFrame);
/* Frames since 00:00:00:00; drop-frame labels are counted as such when the
 * record's isValid and isDropFrame are both 1. */
zorInt32 zorTimecodeToFrames(const zorTimecode *timecode, zorUInt32 code, zorUInt64 *frames);
/* Samples at that rate for a number of frames, rounded to nearest, halves
 * up (the name is historical: the result is a sample count). */
zorInt32 zorFramesToSeconds(zorUInt64 frames, zorUInt32 code, zorUInt32 sampleRate,
                            zorUInt64 *samples);
zorInt32 zorTimecodeToSamples(const zorTimecode *timecode, zorUInt32 code, zorUInt32 sampleRate,
                              zorUInt64 *samples);
/* Whole frames in a sample count with a residual. */
zorInt32 zorSamplesToFrames(zorUInt64 samples, zorUInt64 residual, zorUInt32 sampleRate,
                            zorUInt32 code, zorUInt64 *frames);
zorInt32 zorFramesToTimecode(zorUInt32 code, zorTimecode *timecode, zorUInt64 frames);
/* Splits a label count into hours (mod 24), minutes, seconds and frames;
 * result the whole seconds, 0 (record untouched) for fps 0. */
zorUInt32 zorFramesToTimecodeSplit(zorUInt64 frames, zorUInt32 fps, zorTimecode *timecode);
zorInt32 zorSamplesToTimecode(zorTimecode *timecode, zorUInt32 code, zorUInt32 sampleRate,
                              zorUInt32 unused, zorUInt64 samples, zorUInt64 residual,
                              zorUInt32 roundUp);

ZOR_EXTERN_C_END

#endif
