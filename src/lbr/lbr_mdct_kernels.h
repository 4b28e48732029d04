/* The inverse MDCT's rotation kernels in a plain and an AVX2 form with the
 * same bits: the pre-rotation, and the post-rotation's products W[k] = Z[k]
 * (c - i s) G before the spread. */
#ifndef LBR_MDCT_KERNELS_H
#define LBR_MDCT_KERNELS_H

#include "zor_types.h"

namespace zor::lbr {

void prerotatePlain(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                    zorInt32 N, zorInt32 shift);
void postProductsPlain(const zorInt32 *in, zorInt32 *w, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                       zorInt32 quarter, zorInt32 gain);
/* output[i] = sat32(history[i] + round(y[i] rise[i])), history[i] =
 * round(y[K + i] fall[i]) (Q31), i below K. */
void overlapAddPlain(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *rise,
                     const zorInt32 *fall, zorInt32 K);
/* The filter bank's short transform of n sub-bands (window w, 4 x 4 matrix
 * m by rows): four lines per sub-band from its previous and current four
 * samples; prev takes the current samples. */
void shortTransformPlain(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum, zorInt32 n, const zorInt32 *w,
                         const zorInt32 *m);
/* The alias cancellation after it, on lines 4b + 2 .. 4b + 5 for b from
 * first to last (weights a0, a1). */
void cancelAliasPlain(zorInt32 *spectrum, zorInt32 first, zorInt32 last, zorInt32 a0, zorInt32 a1);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
void cancelAliasAvx2(zorInt32 *spectrum, zorInt32 first, zorInt32 last, zorInt32 a0, zorInt32 a1);
void shortTransformAvx2(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum, zorInt32 n, const zorInt32 *w,
                        const zorInt32 *m);
void overlapAddAvx2(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *rise,
                    const zorInt32 *fall, zorInt32 K);
void prerotateAvx2(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                   zorInt32 N, zorInt32 shift);
void postProductsAvx2(const zorInt32 *in, zorInt32 *w, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                      zorInt32 quarter, zorInt32 gain);
#endif

}  // namespace zor::lbr

#endif
