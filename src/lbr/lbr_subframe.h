/* LBR residual sub-frame synthesis: the sample streams read by their
 * quantisation modes (noise where no bits are left), scaling with the
 * compiled scale factors and grid 2, de-matrixing and LPC restoration of
 * pairs, partial stereo, spatial prediction, and the hand-off of every
 * channel's sub-band samples to the synthesis filter bank. */
#ifndef LBR_SUBFRAME_H
#define LBR_SUBFRAME_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct LBRDEC_Decoder;

extern const zorInt32 lbrdec_ResidualQuantizednLevel10[2];
extern const zorInt32 lbrdec_ResidualLevels3[3];
extern const zorInt32 lbrdec_ResidualQuantizednLevel16[2];
extern const zorInt32 lbrdec_ResidualLevels5[5];
extern const zorInt32 lbr_ResidualLevels8[8];
extern const zorInt32 lbr_ResidualLevels16[16];
extern const zorUInt16 lbrdec_ResidualPack5In8_packed[256];
extern const zorUInt8 lbrdec_ResidualPack3In7[128][3];
extern const zorInt32 lbrdec_ResidualScale[33];

zorInt32 lbrdec_GetRandomSample(struct LBRDEC_Decoder *d, zorInt32 subband);
void lbrdec_SetRandomSamples(struct LBRDEC_Decoder *d, zorInt32 subband, zorInt32 *out, zorInt32 channel);
/* Scales eight unscaled samples u of (c, b) into residualSamples. */
void lbrdec_ScaleTimeSamples(struct LBRDEC_Decoder *d, zorInt32 c, zorInt32 b, const zorInt32 *u);
void lbrdec_DeMatrixing(struct LBRDEC_Decoder *d, zorInt32 b, zorInt32 c1, zorInt32 c2, zorUInt8 *restoreFirst,
                        zorUInt8 *restoreSecond);
void lbrdec_DecodeResidualSubFrame(struct LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2);
void lbrdec_ProcessResidualPartialStereo(struct LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2);
void lbrdec_ProcessSpatial(struct LBRDEC_Decoder *d, zorInt32 source, zorInt32 c, zorInt32 enabled);
/* Filter bank of every coded channel into channelBuffers (each with room
 * for a sub-frame). */
void lbrdec_SynthResidual(struct LBRDEC_Decoder *d);

ZOR_EXTERN_C_END

#endif
