/* LBR residual, frame level: the grid tables, the residual state's
 * initialisation and noise amplitudes, the scale-factor envelopes, grids 2
 * and 3, and the compilation of the scale factors the sub-frame synthesis
 * applies. */
#ifndef LBR_RESIDUAL_H
#define LBR_RESIDUAL_H

#include "lbr/lbr_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct LBRDEC_Decoder;

#define LBR_GRID1_BANDS 13
#define LBR_GRID3_GROUPS 60
#define LBR_GRID2_BANDS 4

/* Where one sample stream (channel, sub-band, quarter) continues: 2,560 of
 * them, so kept small: a byte offset into the frame rather than a pointer,
 * and fewer than 8 buffered bits (whole buffered bytes are read again). */
typedef struct LBR_SampleStream {
  zorUInt32 position;   /* offset of the next unread byte from the frame start, plus 1; 0: never set up */
  zorInt32 bitsLeft;    /* 32 bits: chunks may pass 8191 bytes */
  zorUInt8 bitBuffer;
  zorUInt8 bitsInBuffer;
} LBR_SampleStream;

/* The record of where s (a reader inside the frame base .. end) continues;
 * a reader outside the frame is recorded as never set up. */
void lbr_RecordSampleStream(LBR_SampleStream *r, const LBR_BitStream *s, const zorUInt8 *base, const zorUInt8 *end);
/* A reader resuming a record (an empty one when never set up); it may touch
 * the frame up to end. */
void lbr_OpenSampleStream(const LBR_SampleStream *r, LBR_BitStream *s, zorUInt8 *base, const zorUInt8 *end);
/* Stores where a reader of lbr_OpenSampleStream stopped. */
void lbr_StoreSampleStream(LBR_SampleStream *r, const LBR_BitStream *s, const zorUInt8 *base, const zorUInt8 *end);

typedef struct LBR_SubbandProfile {
  zorUInt8 level[64]; /* by rank */
  zorUInt8 matrixCode[64];
  zorUInt8 matrixCode2[64];
  zorUInt8 secondCoded[64];
  zorUInt8 rank[64];  /* 255: not assigned */
} LBR_SubbandProfile;

extern const zorUInt8 lbr_ScalefactorToGrid1[64];
extern const zorUInt8 lbr_ScalefactorToGrid2[64];
extern const zorUInt8 lbr_Grid2Mapping[4];
extern const zorUInt8 lbr_Grid1ToLowRes[13];
extern const zorUInt8 lbr_LowResMapping[64];
extern const zorUInt8 lbr_Grid1Shapes[13][64];
extern const zorUInt16 lbrdec_ResidualPack5In8_packed[256];
extern const zorUInt8 lbrdec_ResidualPack3In7[128][3];

/* Last partial-stereo and spatial scale indexes to 16; noise amplitudes
 * from the random scale. */
void lbrdec_InitializeResidual(struct LBRDEC_Decoder *d, zorInt32 randomScale);
/* residualRandomAmplitude[s] = round(scale a(s) / 2^25). */
void lbrdec_SetResidualRandomAmplitude(struct LBRDEC_Decoder *d, zorInt32 scale);

/* One scale-factor envelope of 8 values (first value, then runs with
 * linear interpolation); with fewer than 20 bits left the rest of the
 * chunk is dropped and the values not reached stay as they are. */
void lbrdec_ReadResidualScalefactors(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt8 *values);
/* The grid-1 chunk for the pair c1, c2: envelopes from band 2 up, grid-3
 * averages, stereo grids, and (in the chunk of the pair at channel 0) the
 * spatial grids; the second pass (from the time-samples-2 chunk) reads the
 * second channel's envelopes and averages from lowBand up. */
void lbrdec_GetGrid1(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2, zorInt32 secondPass);
/* Grid-2 bands f to t (limited to the bands n sub-bands have) for the pair
 * c1, c2; pass 0 the first pass, 1 the second. */
void lbrdec_GetGrid2(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 f, zorInt32 t, zorInt32 c1, zorInt32 c2,
                     zorInt32 pass);
/* Grid-3 values of channel c, group g. */
void lbrdec_GetGrid3(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c, zorInt32 g, zorInt32 pass);
/* Ranks f to t - 1 of the pair c1, c2: sub-bands, modes, grid-3 values,
 * matrix codes and one stream record per coded channel and quarter, the
 * stream skipped over what each quarter uses. rankOrder: the pair's
 * sub-band per rank (-1 unassigned). */
void lbrdec_PrepareTimeSamples(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 f, zorInt32 t, zorInt32 pass,
                               zorInt32 c1, zorInt32 c2, zorInt8 *rankOrder);
/* The high-grid chunk: profile, LPC of sub-bands 0 and 1, ranks 0 and 1,
 * grid-1 bands 0 and 1. */
void lbrdec_GetGrids(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2, zorInt8 *rankOrder);
void lbrdec_ProcessTimeSamples1(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2,
                                zorInt8 *rankOrder);
void lbrdec_ProcessTimeSamples2(struct LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 present, zorInt32 c1,
                                zorInt32 c2, zorInt8 *rankOrder);
/* The frame's residual chunks to grids, streams and scale factors. */
void lbrdec_DecodeResidual(struct LBRDEC_Decoder *d);
/* Spatial mode: the marked (channel, sub-band, quarter) streams, modes and
 * sparse flags taken from the spatial pair's channel the source mask names. */
void lbrdec_ReplaceSubframeSampleStreams(struct LBRDEC_Decoder *d);
/* compiledScalefactors of c1 and c2 from grid 1 and grid 3. */
void lbrdec_CompileResidualScalefactors(struct LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2);

ZOR_EXTERN_C_END

#endif
