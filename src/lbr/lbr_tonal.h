/* LBR tonal components ("waves"): stationary sinusoids read once per frame
 * from the tonal chunks into two wave sets, added to the MDCT spectrum of
 * every half sub-frame and channel with a sine-squared envelope over two
 * slot lengths, their phases advancing at each use. */
#ifndef LBR_TONAL_H
#define LBR_TONAL_H

#include "lbr/lbr_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct LBRDEC_Decoder;

#define LBR_MAX_WAVES 360
#define LBR_TONAL_GROUPS 5
#define LBR_TONAL_SLOTS 17

typedef struct LBR_TonalWave {
  zorUInt16 bin;
  zorUInt8 subPosition; /* 1/32 of a bin */
  zorUInt8 phaseStep;   /* 1/256 of a turn per use */
  zorUInt8 amplitude[10];
  zorUInt8 phase[10];
} LBR_TonalWave;

extern const zorUInt8 lbr_FrequencyToScalefactor[32];
extern const zorUInt8 lbr_BitsForChNum[10];
extern const zorUInt32 lbrdec_Envelope[64];
extern const zorInt32 lbr_Cosine[256];
extern const zorInt32 lbr_SynthCoefficientsMDCT[32][11];
extern const zorInt32 lbr_xLawToLinear[64];

/* The frame's tonal decoding, at sub-frame 11: carry-over of each group's
 * last slot, the scale-factor chunk, every tonal chunk. */
void lbrdec_DecodeTonal(struct LBRDEC_Decoder *d);
/* One group of one chunk for channels a to e - 1 into set S. */
void lbrdec_ReadWaves(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 group, zorInt32 a, zorInt32 e,
                      zorInt32 set);
/* Bin, sub-position, phase step and start phases of a wave at frequency
 * position f of a group with t = 4 - group. */
void lbrdec_preRotate(zorInt32 f, zorInt32 t, LBR_TonalWave *wave, zorInt32 a, zorInt32 e, zorInt32 rangeIndex);
/* Adds the active waves for channel c and half h (0 or 1) to the spectrum. */
void lbrdec_AddTonalWavesToMDCT(struct LBRDEC_Decoder *d, zorInt32 channel, zorInt32 *mdct, zorInt32 half);
/* Kernel: count waves, envelope gain, bin limit, spectrum, wave channel. */
void lbrdec_AddTonalWaves(LBR_TonalWave *waves, zorInt32 count, zorUInt32 envelope, zorInt32 binLimit, zorInt32 *mdct,
                          zorInt32 channel);

ZOR_EXTERN_C_END

#endif
