/* Downmixer: turns decoded channels laid out by AMODE into the requested
 * speaker layout with an 8x8 Q15 matrix (destination row by source column),
 * ramping every coefficient across the frame from the previous frame's value.
 *
 * Channel buffer arrays hold the AMODE's channels from index 0 and the LFE at
 * index ZOR_DOWNMIXER_LFE_INDEX. Internal functions return 1 on success and
 * 0 on failure. */
#ifndef ZOR_DOWNMIXER_H
#define ZOR_DOWNMIXER_H

#include "common/zor_pcm_descriptor.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_MAX_SUPPORTED_AMODE 9
#define ZOR_MAX_DOWNMIX_TYPES 7
#define ZOR_DOWNMIXER_MATRIX_SIZE 8
/* Channel buffers a downmix touches: five primary channels and the LFE. */
#define ZOR_DOWNMIXER_MAX_CHANNELS 6
#define ZOR_DOWNMIXER_LFE_INDEX (ZOR_DOWNMIXER_MAX_CHANNELS - 1)
/* Embedded coefficient codes a core frame can carry. */
#define ZOR_DOWNMIXER_MAX_EMBEDDED_CODES 32

#define ZOR_DOWNMIXER_SPKR_LFE 0x20u
#define ZOR_DOWNMIXER_SPKR_LTRT 0x30000000u

/* Q15 gains of the default tables and the rules around them. */
#define ZOR_DOWNMIXER_UNITY 32768
#define ZOR_DOWNMIXER_MINUS_3DB 23193
#define ZOR_DOWNMIXER_MINUS_6DB 16384
#define ZOR_DOWNMIXER_NO_MIX_SCALE 23198
#define ZOR_DOWNMIXER_LFE_BOOST 103547

typedef struct zorDownmixerConfig {
  zorUInt32 enable;             /* 0: pass channels through, default 1 */
  zorUInt32 lfeIntoFront;       /* 1: mix an LFE the output cannot carry at +10 dB */
  zorUInt32 speakerOutMask;     /* requested layout; 0x20 LFE, 0x30000000 Lt/Rt */
  zorUInt32 analogCompensation; /* 1: scale from the analog-domain level table */
} zorDownmixerConfig;

typedef struct zorDownmixer {
  zorDownmixerConfig *config;
  zorInt32 enable;               /* a downmix (or LFE treatment) applies */
  zorInt32 scale;                /* Q15 */
  zorInt32 scaleLimit;           /* Q15 */
  zorInt32 destinationSupported;
  zorInt32 lfeIntoFront;
  zorInt32 lfeBoost;             /* Q15, 103547 with LFE into front */
  zorInt32 lfeMixLevel;          /* Q15, written into the LFE column */
  zorInt32 lfePassGain;          /* Q15, LFE carried as its own output */
  zorInt32 prevLfePassGain;
  zorInt32 embedded;             /* matrix came from stream coefficients */
  zorInt32 embeddedType;         /* 0..6 */
  zorInt32 sourceAmode;          /* always 0..9 */
  zorInt32 sourceLfe;
  zorUInt32 speakerOutMask;
  zorInt32 destinationAmode;     /* always 0..9 */
  zorInt32 lfeOutput;
  zorInt32 dualMonoMode;         /* 0 channel A, 1 channel B, 2 both */
  zorInt32 coefficients[ZOR_DOWNMIXER_MATRIX_SIZE][ZOR_DOWNMIXER_MATRIX_SIZE];
  zorInt32 scaled;
  zorInt32 prevCoefficients[ZOR_DOWNMIXER_MATRIX_SIZE][ZOR_DOWNMIXER_MATRIX_SIZE];
  zorInt32 rampValid;
  zorUInt32 framePosition;       /* samples of the current frame processed */
  zorInt32 embeddedInUse;        /* also the limiter type: 1 hard, 0 soft linear */
  zorInt32 analogSaturation;     /* outputs only saturated to 24 bits */
  zorInt32 sourceOrder[ZOR_DOWNMIXER_MAX_CHANNELS];
  zorInt32 destinationOrder[ZOR_DOWNMIXER_MAX_CHANNELS];
} zorDownmixer;

/* One input of a destination row for the apply kernel. */
typedef struct zorDownmixerTerm {
  const zorInt32 *buffer;
  zorInt32 current;  /* Q15 gain at the end of the frame */
  zorInt32 previous; /* Q15 gain at the start of the frame */
} zorDownmixerTerm;

/* Channel count (without LFE) of an AMODE; 0 outside 0..9. */
zorInt32 zorDownmixerNumChannels(zorInt32 amode);
/* Index of the left channel in an AMODE's buffer order; 0 outside 0..9. */
zorInt32 zorDownmixerLeftChannelIndex(zorInt32 amode);
/* Destination AMODE of an embedded downmix type, -1 for a type of 7 or more. */
zorInt32 zorDownmixerAmodeFromDownmixType(zorUInt32 type);

void zorDownmixerInitConfig(zorDownmixerConfig *config);
zorInt32 zorDownmixerValidateConfig(const zorDownmixerConfig *config);
/* 1 when the mask (LFE bit ignored) names a layout the downmixer produces. */
zorInt32 zorDownmixerIsSupportedSpeakerOut(zorUInt32 speakerOutMask);

/* Zeroes the downmixer and sets it up from the configuration. */
zorInt32 zorDownmixerInitialise(zorDownmixer *dm, zorDownmixerConfig *config);
/* Chooses whether a downmix applies for the source layout and loads the
 * default matrix and LFE column. A source AMODE outside 0..9 is taken as the
 * destination's. */
zorInt32 zorDownmixerInitialiseDefaultCoefficients(zorDownmixer *dm, zorInt32 sourceAmode,
                                                   zorInt32 sourceLfe);
/* One 9-bit embedded downmix code as a signed Q15 gain: index 0 is silence,
 * bit 8 set keeps the table gain positive. An index past the gain table is
 * reported and gives 0. */
zorInt32 zorDownmixerGainFromEmbeddedCode(zorUInt32 code, zorInt32 *gain);
/* Decodes 9-bit stream codes (row-major, `numChannels` columns plus the LFE
 * column when `lfeColumn`) into the matrix. `codes` holds at least
 * rows x columns entries, at most ZOR_DOWNMIXER_MAX_EMBEDDED_CODES. A type of
 * 7 or more, or a size beyond the matrix, is refused with 0 and the
 * downmixer unchanged. */
zorInt32 zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(zorDownmixer *dm, zorUInt32 type,
                                                             const zorUInt32 *codes,
                                                             zorUInt32 numChannels,
                                                             zorUInt32 lfeColumn,
                                                             zorUInt32 numRows);
/* Copies ready Q15 coefficients: from `packed` (row-major with the column
 * count) when given, else from the first columns of each row of six in
 * `rowsOfSix`. Refuses types of 7 or more and sizes beyond the matrix (or
 * beyond six columns for `rowsOfSix`) with 0 and the downmixer unchanged. */
zorInt32 zorDownmixerInitialiseCoefficients(zorDownmixer *dm, zorUInt32 type,
                                            const zorInt32 *rowsOfSix, const zorInt32 *packed,
                                            zorUInt32 numChannels, zorUInt32 lfeColumn,
                                            zorUInt32 numRows);
/* Normalises the matrix and sets the LFE pass-through gain and limiter type. */
zorInt32 zorDownmixerScaleCoefficients(zorDownmixer *dm);

/* Applies the matrix to one block: `n` samples of a frame of `frameLength`.
 * Input and output may be the same array (the in-place path is tried first,
 * the results then lie in the buffers named by sourceOrder). Any n works. */
zorInt32 zorDownmixerPerformDownmix(zorDownmixer *dm, zorInt32 *const *in, zorInt32 *const *out,
                                    zorUInt32 n, zorUInt32 frameLength);
/* The in-place variant; 0 (and nothing changed but the order tables) when
 * the arrays differ or the matrix does not allow writing into the sources. */
zorInt32 zorDownmixerPerformInplaceDownmix(zorDownmixer *dm, zorInt32 *const *in,
                                           zorInt32 *const *out, zorUInt32 n,
                                           zorUInt32 frameLength);
/* target = sum of (term sample x term gain + 16384) >> 15 over the terms;
 * gains ramp from previous to current across the frame (2^rampShift >=
 * frame length). A term may read the target itself only as the first term. */
void zorDownmixerPerformDownmixApply(zorInt32 *target, zorUInt32 numTerms,
                                     const zorDownmixerTerm *terms, zorUInt32 n,
                                     zorUInt32 framePosition, zorUInt32 rampShift);
void zorDownmixerEndOfFrame(zorDownmixer *dm);
/* 1 and the Q15 level when the table has one for the pair, else 0. */
zorInt32 zorDownmixerGetDownmixLevelForAnalogDomain(zorUInt32 sourceAmode, zorUInt32 destAmode,
                                                    zorInt32 *level);
/* Smallest s with 2^s >= frameLength. */
zorUInt32 zorDownmixerRampShift(zorUInt32 frameLength);

/* In-place downmix over one buffer array; keepLfe 0 first drops the source
 * LFE. */
zorInt32 zorDecoderDownMixInPCMDomain(zorDownmixer *dm, zorInt32 *const *buffers, zorUInt32 n,
                                      zorUInt32 frameLength, zorUInt32 keepLfe);
/* When `active` is 1: the in-place downmix over `buffers`, then the
 * descriptor filled for the destination layout. The lossless downmixer is
 * not used. */
void zorDecoderDownMixToLossless(zorDownmixer *dm, zorDownmixer *losslessDm, zorUInt32 active,
                                 zorInt32 *const *buffers, zorUInt32 frameLength, zorUInt32 n,
                                 zorUInt32 keepLfe, zorPCMDescriptor *desc);

ZOR_EXTERN_C_END

#endif
