/* Fade-in of a PCM output after a start, a restart or a discontinuity: over
 * about 100 ms, in steps of one frame, with a square-law gain curve (Q15).
 * Within a frame the gain moves linearly from the previous step's gain to
 * the current one. A fade shorter than two frames happens inside one frame
 * in four quarter-frame steps.
 *
 * Callers pass the frame length L = sub-frames per frame x numSamples and
 * call zorUpdateFadeIn before zorFadeIn for every block. */
#ifndef ZOR_FADE_IN_H
#define ZOR_FADE_IN_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_FADE_IN_UNITY 32768
#define ZOR_FADE_IN_START_GAIN 33 /* the gain before the first step, about -60 dB */
#define ZOR_FADE_IN_ALL_CHANNELS 0xFFFFFFFFu
#define ZOR_FADE_IN_MAX24 8388607

/* The record shares its name with the function zorFadeIn: declare it as
 * `struct zorFadeIn`. */
struct zorFadeIn {
  zorUInt32 disabled;     /* 1: no fade is applied */
  zorUInt32 step;         /* current step k, from 0 */
  zorUInt32 stepCount;    /* N, frame steps of the whole fade; 0: no fade */
  zorUInt32 position;     /* samples of the current frame already faded */
  zorUInt32 resetPending; /* the next update restarts the fade */
  zorUInt32 channelMask;  /* speaker-mask bits of the slots to fade */
};

/* N = frames in 100 ms, to the nearest; step and position 0. A frame length
 * of 0 gives N = 0 (no fade). */
void zorFadeInInitialise(struct zorFadeIn *fade, zorUInt32 sampleRate, zorUInt32 frameLength);
void zorEnableFadeIn(struct zorFadeIn *fade);
void zorDisableFadeIn(struct zorFadeIn *fade);
/* The fade restarts at the next frame start, on the slots of the mask. */
void zorResetFadeIn(struct zorFadeIn *fade, zorUInt32 channelMask);
/* Per-frame bookkeeping, at sub-frame 0 only: advances the step, or restarts
 * the fade after a reset or with the restart flag (which also selects every
 * channel). 0 when a restart finds no slot with a sample rate (the fade
 * keeps its step count), else 1. */
zorInt32 zorUpdateFadeIn(struct zorFadeIn *fade, const zorPCMDescriptor *desc, zorUInt32 subFrameIndex,
                         zorUInt32 frameLength, zorUInt32 restart);
/* Fades the block when a fade is in progress: 1, or 0 when a channel to be
 * faded has no buffer (channels before it in slot order are faded). */
zorInt32 zorFadeIn(struct zorFadeIn *fade, zorPCMDescriptor *desc, zorUInt32 frameLength);
/* 1 while a fade is in progress. */
zorInt32 zorFadeInIsRequired(const struct zorFadeIn *fade);
/* The single-frame (N = 1) or multi-frame form on the block. */
zorInt32 zorPerformFadeIn(struct zorFadeIn *fade, zorPCMDescriptor *desc, zorUInt32 frameLength);
/* Step gain g(k) (Q15) for frame length L and N steps; g(-1) is the start
 * gain. */
zorInt32 zorFadeInStepGain(zorInt32 step, zorUInt32 stepCount, zorUInt32 frameLength);
/* Ramps n samples at frame position p from prev (frame start) towards cur
 * (frame end), saturating to 24 bits. */
void zorFadeInChannel(zorInt32 *samples, zorUInt32 n, zorUInt32 frameLength, zorUInt32 position,
                      zorInt32 cur, zorInt32 prev);
/* Kernel of zorFadeInChannel with the ramp shift s (2^s >= L). */
void zorFadeInChannelCore(zorInt32 *samples, zorUInt32 n, zorUInt32 shift, zorUInt32 position,
                          zorInt32 cur, zorInt32 prev);

ZOR_EXTERN_C_END

#endif
