/* Core synthesis: the subband samples of one sub-sub-frame (8 samples in each
 * of 32 bands per channel) become PCM through five filter banks, and the
 * decimated LFE is interpolated back to the full rate.
 *
 * Three paths: lossy 32-band synthesis (filter types 1 and 2), and for the
 * lossless extension (filter type 0) the bit-exact lossless 32-band
 * synthesis or the 64-band one that rebuilds the core at 96 kHz.
 * Operations return 1 on success and 0 on failure. */
#ifndef ZOR_SYNTHESIS_H
#define ZOR_SYNTHESIS_H

#include "core/zor_core_subband_samples.h"
#include "zor_flib_cmfb.h"
#include "zor_types.h"

/* Channel pointers handed to the synthesis; the last one is the LFE buffer. */
#define ZOR_SYNTHESIS_CHANNEL_POINTERS 6
#define ZOR_SYNTHESIS_LFE_INDEX (ZOR_SYNTHESIS_CHANNEL_POINTERS - 1)
#define ZOR_SYNTHESIS_BANKS ZOR_CORE_EXT_PRM_CHANNELS
#define ZOR_SYNTHESIS_IIR_SECTIONS 3
/* A 64-band bank block, padded so that consecutive blocks stay 16-byte aligned. */
#define ZOR_SYNTHESIS_BANK_BYTES ((ZOR_FLIB_CMFB_BLOCK_BYTES(64) + 15) & ~(size_t)15)

enum {
  ZOR_SYNTHESIS_FILTER_LOSSLESS = 0, /* 1 and 2: lossy 32-band synthesis */
  ZOR_SYNTHESIS_FILTER_MAX = 2
};
enum {
  ZOR_LFE_INTERPOLATION_NONE = 0,
  ZOR_LFE_DECIMATION_128 = 1, /* 2 LFE samples per sub-sub-frame */
  ZOR_LFE_DECIMATION_64 = 2   /* 4 LFE samples per sub-sub-frame */
};

ZOR_EXTERN_C_BEGIN

struct zorCADecoder;

/* The two settings words the CA decoder keeps for its synthesis. */
typedef struct zorDecoderSynthesisSettings {
  zorUInt32 filterType;   /* 0 lossless, 1 or 2 lossy */
  zorUInt32 force24BitLfe; /* 1: FIR LFE interpolation */
} zorDecoderSynthesisSettings;

typedef struct zorDecoderSynthesis {
  zorUInt32 filterType;
  zorUInt32 force24BitLfe;
  zorUInt32 initialised;
  zorUInt32 x96Flag; /* last value given to zorDecoderSynthesisProcessSubSubFrame */
  zor_flib_cmfb_i32_t *lossyBanks[ZOR_SYNTHESIS_BANKS];
  zor_flib_cmfb_i32_t *losslessBanks[ZOR_SYNTHESIS_BANKS]; /* the same five objects */
  alignas(16) zorUInt8 bankBlocks[ZOR_SYNTHESIS_BANKS][ZOR_SYNTHESIS_BANK_BYTES];
  zorUInt32 iirSections; /* 3 */
  zorInt32 lfeIirMemory[ZOR_SYNTHESIS_IIR_SECTIONS * 6];
  zorInt32 x96LfeState; /* carried sample of the 96 kHz LFE stage */
  zorInt32 *outputChannels[ZOR_SYNTHESIS_CHANNEL_POINTERS];
} zorDecoderSynthesis;

/* Zeroes the state, lays out and initialises the five 64-band banks, copies
 * the settings. "Invalid Config Pointer\n" and 0 for null settings. */
zorInt32 zorDecoderSynthesisInitialize(const zorDecoderSynthesisSettings *settings,
                                       zorDecoderSynthesis *synthesis);

/* Synthesises sub-sub-frame `subSubFrame` (0..3) of every channel of `subbands`
 * into channels[0..channels-1] (256 samples each, 512 on the 96 kHz lossless
 * path) and interpolates the LFE into channels[ZOR_SYNTHESIS_LFE_INDEX].
 * A lossy filter type with the 96 kHz flag set fails: the core has no 96 kHz
 * synthesis, and nothing is written. `lfeDoubling` is not used. */
zorInt32 zorDecoderSynthesisProcessSubSubFrame(struct zorCADecoder *caDecoder, zorDecoderSynthesis *synthesis,
                                               zorInt32 *const *channels, const zorCoreLFEData *lfe,
                                               const zorCoreSubbandSamples *subbands, zorUInt32 x96Flag,
                                               zorUInt32 lfeDoubling, zorUInt32 subSubFrame);

/* Resets banks first..end-1. */
void zorClearSynthesisHistory(zorDecoderSynthesis *synthesis, zorUInt32 first, zorUInt32 end);
/* Zeroes the IIR state. */
void zorClearLFEMemory(zorDecoderSynthesis *synthesis);
/* Zeroes the first LFE output sample (when a buffer is set) and the 96 kHz state. */
void zorClearLFE(zorDecoderSynthesis *synthesis);

/* LFE interpolators for one sub-sub-frame; each reads the LFE record from
 * sample 8 + 2 x type x subSubFrame and writes the LFE output buffer
 * (256 samples, 512 for the 96 kHz forms). 0 for a bad type or index or a
 * missing buffer. */
zorInt32 zorDecoderSynthesisLfeIirInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                zorUInt32 subSubFrame);
zorInt32 zorDecoderX96SynthesisLfeIirInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                   zorUInt32 subSubFrame);
zorInt32 zorDecoderSynthesisLfeFirInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                zorUInt32 subSubFrame);
zorInt32 zorDecoderSynthesisLfeFir96KInterpolation(zorDecoderSynthesis *synthesis, const zorCoreLFEData *lfe,
                                                   zorUInt32 subSubFrame);

/* Kernels. FIR: 64 outputs per input x[0..count-1], each reading the 7
 * samples before it (x[-7..-1] must be valid). IIR: the 256 values (each
 * input followed by factor-1 zeros) through the three sections in cascade;
 * `out` gets the third section's unclipped outputs. */
void zorDecoderSynthesisLfeFirInterpolationCore(const zorInt32 *x, zorUInt32 count, const zorInt32 *fir,
                                                zorInt32 *out);
void zorDecoderSynthesisLfeIirInterpolationCore(const zorInt32 *x, zorUInt32 count, zorUInt32 factor,
                                                const zorInt32 *coeffs, zorInt32 *memory, zorInt32 *out);

ZOR_EXTERN_C_END

#endif
