/* The LBR decoder instance. Each module of the decoder owns a group of its
 * fields; the groups are filled in as the modules are built. */
#ifndef LBR_DECODER_H
#define LBR_DECODER_H

#include "lbr/lbr_bitstream.h"
#include "lbr/lbr_fft.h"
#include "lbr/lbr_filterbank.h"
#include "lbr/lbr_limiter.h"
#include "lbr/lbr_mdct.h"
#include "zor_types.h"

#define LBR_MAX_CHANNELS 10
#define LBR_MAX_SUBBANDS 64
#define LBR_SUBFRAME_SAMPLES 8
#define LBR_LPC_ORDER 8
#define LBR_LPC_SETS 10
#define LBR_LPC_SUBBANDS 3

ZOR_EXTERN_C_BEGIN

typedef struct LBRDEC_Decoder {
  /* Residual samples of the current sub-frame per channel and sub-band. */
  zorInt32 residualSamples[LBR_MAX_CHANNELS][LBR_MAX_SUBBANDS][LBR_SUBFRAME_SAMPLES];

  /* Frame driver. */
  zorUInt16 maxFrameBytes;
  zorUInt8 rangeIndex;    /* 0 to 3: 8 << r sub-bands */
  zorUInt32 upsampleMode; /* LBR_UPSAMPLE_* */
  zorUInt8 subframeIndex; /* 0 to 15 */

  LBR_Limiter limiter;

  /* Value checking: strictValues is the switch, valueError the mark the safe
   * reads leave. */
  zorUInt8 strictValues;
  zorUInt8 valueError;
  zorUInt8 strictChecksum;

  /* LPC of sub-bands 0 to 2: buffer 0 the previous frame's sets, buffer 1
   * this frame's (Q25). */
  zorInt32 lpcCoefficients[2][LBR_MAX_CHANNELS][LBR_LPC_SETS][LBR_LPC_ORDER];
  zorUInt8 lpcValid[2][LBR_MAX_CHANNELS][LBR_LPC_SETS];
  zorUInt8 lpcSetCount[LBR_MAX_CHANNELS];
  zorInt32 lpcHistory[LBR_MAX_CHANNELS][LBR_LPC_SUBBANDS][LBR_LPC_ORDER]; /* most recent first */

  /* Synthesis filter bank: per channel K words of overlap, then the last
   * four samples of every sub-band. */
  zorInt32 filterbankHistory[LBR_MAX_CHANNELS][LBR_FILTERBANK_HISTORY];
  LBR_MDCTTables mdctTables;
  LBR_FFTState mdctFftState;
  LBR_MixedFFTState non2NFftState;
} LBRDEC_Decoder;

ZOR_EXTERN_C_END

#endif
