/* Coefficient tables of the core synthesis and LFE interpolation. */
#ifndef ZOR_SYNTHESIS_TABLES_H
#define ZOR_SYNTHESIS_TABLES_H

#include "zor_types.h"

/* x64 interpolation FIR, Q23: phase m, tap t at word 64t + m; each phase sums to 2^23. */
extern const zorInt32 zorLfeFirCoeff[512];
/* The 2x stage of the 96 kHz LFE: about 1/4, 3/4, 3/4, 1/4 in Q23. */
extern const zorInt32 zorLfeX96Coeff[4];
/* Three IIR sections (b0, b1, b2, a1, a2), Q30. */
extern const zorInt32 zorLfeIirCoeff[15];
/* The three tables in order: FIR, 2x stage, IIR. */
extern const zorInt32 *const lfeCoeff[3];

#endif
