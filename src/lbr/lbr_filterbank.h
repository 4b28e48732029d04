/* LBR synthesis filter bank: per half sub-frame and channel, a short
 * windowed transform of each sub-band's four samples into four spectral
 * lines, alias cancellation between neighbouring sub-bands, the inverse MDCT
 * of the spectrum (zero-padded when the output rate is raised) and a
 * windowed overlap-add with the previous block. */
#ifndef LBR_FILTERBANK_H
#define LBR_FILTERBANK_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct LBRDEC_Decoder;

#define LBR_FILTERBANK_HISTORY 768
#define LBR_MAX_BLOCK 384 /* K, spectrum lines of one block */

/* upsampleMode values. */
#define LBR_UPSAMPLE_1_5X 0x400u
#define LBR_UPSAMPLE_2X 0x800u
#define LBR_UPSAMPLE_3X 0xC00u
#define LBR_UPSAMPLE_4X 0x1000u
#define LBR_UPSAMPLE_NONE 0x1400u
#define LBR_UPSAMPLE_8X 0x1800u

extern const zorInt32 lbrdec_ShortWin[4];
extern const zorInt32 lbrdec_CoefMDCT3[16];
extern const zorInt32 lbrdec_CoefAliasCancal[2];
extern const zorInt32 lbrdec_LongWin[768];

/* Block size K for n sub-bands in an up-sampling mode: 4n times 1, 1.5, 2,
 * 3, 4 or 8; 0 when K would pass LBR_MAX_BLOCK or n is not 8, 16, 32, 64. */
zorInt32 lbrdec_FilterbankBlockSize(zorInt32 n, zorUInt32 upsampleMode);

/* Clears the histories of all channels; unless p is 2 builds the
 * power-of-two inverse MDCT of size 2^(p + 6). 0, or -6 for p outside 0 to 3. */
zorInt32 lbrdec_FilterbankInit(struct LBRDEC_Decoder *d, zorInt32 *history, zorInt32 p);
void lbrdec_FilterbankFree(struct LBRDEC_Decoder *d);

/* One half sub-frame of channel c: block holds 4 samples of each of the
 * 2^log2n sub-bands (sub-band by sub-band); output receives K samples. h is
 * the slot (0 or 4). 0, or -6 (nothing written) when the geometry is out of
 * range. */
zorInt32 lbrdec_FilterBank128(struct LBRDEC_Decoder *d, zorInt32 channel, const zorInt32 *block, zorInt32 *output,
                              zorInt32 h, zorInt32 log2n);

/* Short transform of n sub-bands against their previous samples (prev,
 * updated) into spectrum lines 0 to 4n - 1, then alias cancellation. */
void lbrdec_MDCT3_CancelAlias(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum, zorInt32 n);
/* output[i] = history[i] + round(y[i] w[i step]); history[i] =
 * round(y[K + i] w[(K - 1 - i) step]), i below K. */
void lbrdec_OverlapAdd(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *window,
                       zorInt32 step, zorInt32 K);

ZOR_EXTERN_C_END

#endif
