/* Halves the sample rate of a block in place (192 to 96 kHz, or 96 to
 * 48 kHz): a 15-tap half-band low-pass filter keeping every second output.
 * Each channel keeps 16 input samples of history, so blocks join without
 * seams. Output n is centred on input 2n - 9.
 *
 * Every channel buffer needs room for 16 samples in front of it: a block's
 * output starts 16 samples before its input and the descriptor's pointers
 * move there. */
#ifndef ZOR_DECIMATOR_H
#define ZOR_DECIMATOR_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_DECIMATOR_RECORDS 22
#define ZOR_DECIMATOR_RECORD_WORDS 32
#define ZOR_DECIMATOR_HISTORY 16

typedef struct zorDecimatorState {
  /* words 0..15: the last 16 input samples, oldest first; 16..31 working space */
  zorInt32 record[ZOR_DECIMATOR_RECORDS][ZOR_DECIMATOR_RECORD_WORDS];
} zorDecimatorState;

/* Q31 taps at offsets 7, 5, 3 and 1 from the centre (the centre is 0.5). */
extern const zorInt32 ZOR_DECIMATOR_COEFFICIENTS[4];

/* Silence as history. */
void zorDecimatorInitialise(zorDecimatorState *state);
/* Decimates every present channel (up to the run-time limit; later ones are
 * reported and dropped from the mask) and rewrites the descriptor. 0 with
 * the block unchanged for null arguments or an odd sample count, else 1. */
zorInt32 zorDecimate192to96(zorDecimatorState *state, zorPCMDescriptor *desc);
/* One channel: N/2 outputs from N inputs and the record's history; `out` may
 * lie 16 samples before `in`. 0 (nothing written) for an odd N. */
zorInt32 zorDecimate192to96_filter(const zorInt32 *in, zorInt32 *record, zorInt32 *out, zorUInt32 n);

ZOR_EXTERN_C_END

#endif
