/* The burst payload's hot loop: 32 stream bits per sample pair, split into
 * a left and a right 16-bit word (sign-extended), from `n` consecutive
 * 32-bit reader words starting `offset` bits into the first (0..31). At
 * most words[n] is read. The vector form (an AVX2 clone picked at load
 * time) and the plain form give the same words. */
#ifndef ZOR_SPDIF_PAIRS_H
#define ZOR_SPDIF_PAIRS_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

void zorSPDIFSplitPairs(const zorUInt32 *words, zorUInt32 offset, zorInt32 *left, zorInt32 *right,
                        zorUInt32 n);
void zorSPDIFSplitPairsPlain(const zorUInt32 *words, zorUInt32 offset, zorInt32 *left,
                             zorInt32 *right, zorUInt32 n);

ZOR_EXTERN_C_END

#endif
