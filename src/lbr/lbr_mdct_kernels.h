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
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
void prerotateAvx2(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                   zorInt32 N, zorInt32 shift);
void postProductsAvx2(const zorInt32 *in, zorInt32 *w, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                      zorInt32 quarter, zorInt32 gain);
#endif

}  // namespace zor::lbr

#endif
