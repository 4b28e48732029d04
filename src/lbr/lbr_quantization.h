/* The LBR residual quantisation profile: level counts 1 to 5 of every band
 * from one 8-bit profile code (pivot bits 0-2, boost bits 3-5, tilt bits 6-7). */
#ifndef LBR_QUANTIZATION_H
#define LBR_QUANTIZATION_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Fills levels[0 .. n - 1] for n bands up to the top frequency F; n below 8
 * writes nothing. */
void lbr_CalculateQuantization(zorUInt32 code, zorUInt8 *levels, zorInt32 n, zorInt32 F);
zorInt32 lbr_AbsValue(zorInt32 x);

ZOR_EXTERN_C_END

#endif
