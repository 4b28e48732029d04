/* Records handed from core decoding to the synthesis filter banks: the
 * subband samples of one sub-sub-frame and the decimated LFE samples of one
 * sub-frame with the history the LFE interpolation needs. */
#ifndef ZOR_CORE_SUBBAND_SAMPLES_H
#define ZOR_CORE_SUBBAND_SAMPLES_H

#include "zor_types.h"

#define ZOR_CORE_EXT_PRM_CHANNELS 5
#define ZOR_CORE_SUBBANDS 32
#define ZOR_CORE_SUBBAND_SAMPLES 8 /* samples per subband and sub-sub-frame */
#define ZOR_CORE_LFE_HISTORY 8
#define ZOR_CORE_LFE_MAX_SAMPLES 16 /* 4 sub-sub-frames x LFE factor 2 x 2 */

ZOR_EXTERN_C_BEGIN

typedef struct zorCoreSubbandSamples {
  zorUInt8 recordType; /* 1 */
  zorUInt8 channels;   /* primary channels held, 1..5 */
  zorUInt8 filterSelect;
  zorUInt16 sampleRate; /* Hz */
  zorUInt8 bitWidth;    /* 24 */
  /* samples[ch][band][j]: per channel band k, sample j is word 8k + j. First
   * the sample codes, then (in place) the rebuilt 24-bit samples. */
  zorInt32 samples[ZOR_CORE_EXT_PRM_CHANNELS][ZOR_CORE_SUBBANDS][ZOR_CORE_SUBBAND_SAMPLES];
} zorCoreSubbandSamples;

typedef struct zorCoreLFEData {
  zorUInt8 lfeFlag; /* 0 none, 1 or 2 the sample-count factor (3: present, no samples) */
  /* history and samples are one continuous sequence: sub-sub-frame k of the
   * sub-frame starts at sequence index 8 + 2 x lfeFlag x k. */
  zorInt32 history[ZOR_CORE_LFE_HISTORY];
  zorInt32 samples[ZOR_CORE_LFE_MAX_SAMPLES];
} zorCoreLFEData;

ZOR_EXTERN_C_END

#ifdef __cplusplus
#include <cstddef>
static_assert(offsetof(zorCoreLFEData, samples) ==
                  offsetof(zorCoreLFEData, history) + sizeof(zorInt32) * ZOR_CORE_LFE_HISTORY,
              "LFE history and samples must be contiguous");
#endif

#endif
