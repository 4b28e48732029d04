/* LBR prefix codes: the tree walker with its escape for rare values, its
 * checked form, and the fast decoders of the grid-2, grid-3 and 8-level
 * codes. Trees are byte tables of two-byte entries: entry 0 the header
 * (escape switch, 0), entry 1 the root; a node holds the forward distances
 * to its children on bit 0 and bit 1, a leaf 255 and its value (0 the
 * escape, v the value v - 1). */
#ifndef LBR_HUFFMAN_H
#define LBR_HUFFMAN_H

#include "lbr/lbr_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define LBR_HUFFMAN_FAILURE 65535u

extern const zorUInt8 lbr_ResidualAmplitudeHuffmanTable[96];
extern const zorUInt8 lbr_ResidualAmplitudeDifferenceHuffmanTable[132];
extern const zorUInt8 lbr_ResidualApproximationHuffmanTable[24];
extern const zorUInt8 lbr_ResidualGrid2AmplitudeHuffmanTable[80];
extern const zorUInt8 lbr_ResidualGrid3AmplitudeHuffmanTable[52];
extern const zorUInt8 lbr_ResidualGrid3AverageHuffmanTable[72];
extern const zorUInt8 lbr_ResidualStereoGridHuffmanTable[88];
extern const zorUInt8 lbr_ResidualQuantization30HuffmanTable[36];
extern const zorUInt8 lbr_TonalScalefactorHuffmanTable[80];
extern const zorUInt8 lbr_TonalAmplitudeDifferenceHuffmanTable[28];
extern const zorUInt8 lbr_TonalPhaseDifferenceHuffmanTable[36];
extern const zorUInt8 lbr_TonalFrequencyDifferenceHuffmanTable0[92];
extern const zorUInt8 lbr_TonalFrequencyDifferenceHuffmanTable1[112];
extern const zorUInt8 lbr_TonalFrequencyDifferenceHuffmanTable2[124];
extern const zorUInt8 lbr_TonalFrequencyDifferenceHuffmanTable3[136];
extern const zorUInt8 lbr_TonalFrequencyDifferenceHuffmanTable4[148];
/* Tables 0 to 4, indexed by 4 minus the tonal group. */
extern const zorUInt8 *const lbr_TonalFrequencyDifferenceHuffmanTable[5];

/* Fast decoders' look-up tables, indexed by the next bits (first in bit 0).
 * Grid 2 and 3: length in the top 3 bits, value in the low 5 (31: longer than
 * 5 bits). 8-level: lengths and values of the next 6 bits. */
extern const zorUInt8 lbr_Grid2FastTable[32];
extern const zorUInt8 lbr_Grid3FastTable[32];
extern const zorInt8 lbr_RQ30FastLengths[64];
extern const zorInt8 lbr_RQ30FastValues[64];

/* First value of each tonal frequency-step class; class k carries k / 4 raw bits. */
#define LBR_HUFFMAN_FIRST_NUM_COUNT 44
extern const zorUInt16 lbr_HuffmanFirstNum[LBR_HUFFMAN_FIRST_NUM_COUNT];

/* The decoded value (0 to 65534), or 65535 when the bits run out or an unused
 * branch is reached. */
zorUInt32 lbrdec_GetHuffmanCodeByTree(const zorUInt8 *table, LBR_BitStream *s);
/* A value in [min, max], else def (failure included); an out-of-range value
 * raises valueError when strict values were asked for. */
zorUInt16 lbrdec_GetHuffmanCodeByTreeSafe(const zorUInt8 *table, LBR_BitStream *s, struct LBRDEC_Decoder *decoder,
                                          zorUInt16 min, zorUInt16 max, zorUInt16 def);
/* A 3-bit width less one, then that many raw bits (1 to 8); 65535 when the
 * stream runs out. */
zorUInt32 lbrdec_ReadRareValue(LBR_BitStream *s);

/* Fast decoders. They do not check bitsLeft (it may go below zero); callers
 * check it before each value. */
zorUInt32 lbrdec_GetHuffmanCodeRQ30(LBR_BitStream *s);           /* 0 to 7 */
zorUInt32 lbrdec_GetHuffmanCodeByTree_RGr2A(LBR_BitStream *s);   /* 0 to 56 */
zorUInt32 lbrdec_GetHuffmanCodeByTree_RGr3A(LBR_BitStream *s);   /* 0 to 56, less 16 by the caller */

ZOR_EXTERN_C_END

#endif
