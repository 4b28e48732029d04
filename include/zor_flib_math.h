/* Fixed-point logarithms and powers of the filter-bank and mathematics
 * library. A value in Qn is a signed 32-bit x standing for x / 2^n; every
 * function takes the Q format of its input and of its result. The functions
 * are table-driven piecewise-linear approximations (128 segments per octave,
 * relative error around 10^-5) in integer arithmetic only.
 *
 * Results that do not fit 32 bits in the requested Q format wrap. Q formats
 * must lie in 0..31 (they end up as shift counts); any other Q format gives
 * the result 0. */
#ifndef ZOR_FLIB_MATH_H
#define ZOR_FLIB_MATH_H

#include "zor_flib_print.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* log2(x / 2^qin) in Q(qout). x = 0 gives 0x80000000 (the most negative
 * value), x < 0 gives 0. */
zorInt32 zor_flib_math_log2_i32(zorInt32 x, zorInt32 qin, zorInt32 qout);
/* log10(x / 2^qin) in Q(qout); x <= 0 gives the same values as log2. */
zorInt32 zor_flib_math_log10_i32(zorInt32 x, zorInt32 qin, zorInt32 qout);
/* 2^(x / 2^qin) in Q(qout), rounded to nearest when the result is shifted
 * down; results below half an output step give 0. */
zorInt32 zor_flib_math_pow2_i32(zorInt32 x, zorInt32 qin, zorInt32 qout);
/* 10^(x / 2^qin) in Q(qout); x = 0 gives exactly 1 << qout. */
zorInt32 zor_flib_math_pow10_i32(zorInt32 x, zorInt32 qin, zorInt32 qout);
/* out[n] = zor_flib_math_log2_i32(in[n], qin, qout) for n < count. Result
 * k_zor_flib_result_okay, or k_zor_flib_result_error_bad_arguments (nothing
 * written) when count > 0 and an array is null. */
zor_flib_result_t zor_flib_array_log2_i32(const zorInt32 *in, zorInt32 *out, zorInt32 count,
                                          zorInt32 qin, zorInt32 qout);

ZOR_EXTERN_C_END

#endif
