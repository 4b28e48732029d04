/* LBR LFE channel: a low-rate ADPCM signal (four samples per sub-frame, 4
 * or 6 bits each) raised to the output rate by zero stuffing and a
 * three-section IIR low-pass. */
#ifndef LBR_LFE_H
#define LBR_LFE_H

#include "lbr/lbr_bitstream.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

struct LBRDEC_Decoder;

#define LBR_LFE_IIR_SECTIONS 3
#define LBR_LFE_IIR_SETS 10
#define LBR_LFE_SAMPLES 4
#define LBR_LFE_PREDICTOR_LIMIT 174483040
/* Chunks of more bits than this are in the 24-bit mode. */
#define LBR_LFE_24BIT_THRESHOLD 415

/* One section's state: the two previous inputs, the two previous outputs,
 * the fractions (2^-32 of an output step) of the two previous outputs. */
typedef struct LBR_LfeIirSection {
  zorInt32 x1, x2, y1, y2, f1, f2;
} LBR_LfeIirSection;

extern const zorInt8 lbr_lfeadpcm_StepIndexTable16[8];
extern const zorInt8 lbr_lfeadpcm_StepIndexTable24[32];
extern const zorInt32 lbr_lfeadpcm_StepSizeTable16[101];
extern const zorInt32 lbr_lfeadpcm_StepSizeTable24[144];
/* Q30, per section b0, b1, b2, a1, a2 (feedback added with these signs). */
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_8000[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_11025[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_12000[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_16000[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_22050[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_24000[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_32000[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_44100[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_48000[15];
extern const zorInt32 lbrdec_lfeadpcm_LFE_IIR_Coefs_96000[15];
/* The sets in rising rate order, and the highest rate each serves (the
 * last serves every rate above 48000). */
extern const zorInt32 *const lbrdec_lfeadpcm_LFE_IIR_Sets[LBR_LFE_IIR_SETS];
extern const zorUInt32 lbrdec_lfeadpcm_LFE_IIR_Rates[LBR_LFE_IIR_SETS];

/* Interpolation factor, gain and coefficient set from coreSampleRate and
 * upsampleMode; predictor and step index to 0 (the filter state stays). */
void lbrdec_LfeAdpcm_Initialize(struct LBRDEC_Decoder *d);
/* The frame's start state from the LFE chunk reader s (copied into
 * lfeStream): 24-bit mode for chunks of more than 415 bits. */
void lbrdec_LfeAdpcm_DecodeFrameInitial(struct LBRDEC_Decoder *d, const LBR_BitStream *s);
/* Four ADPCM samples from lfeStream, interpolated into output
 * (lfeInterpolation x 4 words); *count gets the samples written. 0. */
zorInt32 lbrdec_LfeAdpcm_DecodeSubFrame(struct LBRDEC_Decoder *d, zorInt32 *output, zorInt32 *count);
/* A sub-frame of a frame without an LFE chunk: the filter is run on four
 * zero samples so that it rings down instead of leaving a stale block. */
zorInt32 lbrdec_LfeAdpcm_RingDown(struct LBRDEC_Decoder *d, zorInt32 *output, zorInt32 *count);
/* Interpolates *count samples (four) into output; *count becomes the
 * samples written (times lfeInterpolation). */
void lbrdec_LfeAdpcm_Interpolate(struct LBRDEC_Decoder *d, const zorInt32 *samples, zorInt32 *output,
                                 zorInt32 *count);
/* Kernel: count input samples, each followed by factor - 1 zeros, through
 * the sections of coefficients (15 words per three sections), state kept. */
void lbrdec_LfeAdpcm_InterpolateCore64(const zorInt32 *samples, zorInt32 *output, const zorInt32 *coefficients,
                                       LBR_LfeIirSection *state, zorInt32 factor, zorInt32 count);

ZOR_EXTERN_C_END

#endif
