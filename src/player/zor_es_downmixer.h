/* ES downmixer: folds the extended surround channels of a layout (rear
 * surrounds, for instance) into at most six output channels with a 9 x 10
 * coefficient set, ramping every coefficient across the frame from the
 * previous frame's set.
 *
 * Coefficient set, nine rows of ten signed words: row 0 words 2..9 hold the
 * speaker-mask bit of each source column; row r (1..8) holds the mask bit of
 * output channel r in word 0, its Q15 scale in word 1 and the Q15
 * coefficients of the source columns in words 2..9. A mask word that is not
 * a single bit of slots 0..28 takes no part. */
#ifndef ZOR_ES_DOWNMIXER_H
#define ZOR_ES_DOWNMIXER_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_ES_ROWS 9
#define ZOR_ES_COLUMNS 10
#define ZOR_ES_SET_WORDS (ZOR_ES_ROWS * ZOR_ES_COLUMNS)
/* Work area of zorESDownmixerProcess: six channels of 512 samples. */
#define ZOR_ES_WORK_CHANNELS 6
#define ZOR_ES_WORK_SAMPLES 512

typedef struct zorESDownmixer {
  zorInt32 current[ZOR_ES_SET_WORDS];
  zorUInt32 setLoaded;
  zorInt32 previous[ZOR_ES_SET_WORDS];
  zorUInt32 previousValid; /* gains ramp from previous to current */
  zorUInt32 outputMask;    /* recorded for the previous set */
  zorUInt32 sourceMask;
  zorUInt32 applied;       /* some coefficient was non-zero in the last block */
  zorUInt32 framePosition; /* samples of the current frame processed */
} zorESDownmixer;

/* The work area the player gives zorESDownmixerProcess for output A, and
 * the buffers of output B. */
typedef struct zorESDownmixerWorkArea {
  zorInt32 buffer[ZOR_ES_WORK_CHANNELS][ZOR_ES_WORK_SAMPLES];
} zorESDownmixerWorkArea;

/* The built-in set for Lsr/Rsr into Lss/Rss. */
extern const zorInt32 DEFAULT_ES_MATRIX[ZOR_ES_SET_WORDS];

void zorESDownmixerInitialise(zorESDownmixer *es);
/* Copies the set in as current; set-loaded = 1. */
void zorESDownmixerSetCoefficientMatrix(zorESDownmixer *es, const zorInt32 *set);
/* One block from `in` into `out` (null: in place on `in`), with the work
 * area for a separate output. A set that does not cover the input layout
 * makes `out` a copy of up to six input channels. 1, or 0 for null
 * arguments or a block longer than the work area (then `out`, when given,
 * carries no channel). */
zorInt32 zorESDownmixerProcess(zorESDownmixer *es, zorPCMDescriptor *in, zorPCMDescriptor *out,
                               zorESDownmixerWorkArea *work, zorUInt32 samplesPerFrame);
/* out[k] += ramped coefficient(k, j) x src[j], for a loaded set. */
void zorESDownmixerPerformDownmix(zorESDownmixer *es, zorInt32 *const *sources,
                                  zorUInt32 numSources, zorInt32 *const *outputs,
                                  zorUInt32 numOutputs, zorUInt32 n, zorUInt32 samplesPerFrame);
/* Ramped scale of every output, then 24-bit saturation, when the last mix
 * applied a coefficient. */
void zorESDownmixerPerformScaling(zorESDownmixer *es, zorInt32 *const *outputs,
                                  zorUInt32 numOutputs, zorUInt32 n, zorUInt32 samplesPerFrame);
/* Frame end: the current set becomes the previous one. */
void zorESDownmixerStorePreviousCoefficients(zorESDownmixer *es);

ZOR_EXTERN_C_END

#endif
