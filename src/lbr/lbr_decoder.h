/* The LBR decoder instance. Each module of the decoder owns a group of its
 * fields; the groups are filled in as the modules are built. */
#ifndef LBR_DECODER_H
#define LBR_DECODER_H

#include "lbr/lbr_bitstream.h"
#include "lbr/lbr_embed_levels.h"
#include "lbr/lbr_fft.h"
#include "lbr/lbr_lfe.h"
#include "lbr/lbr_filterbank.h"
#include "lbr/lbr_limiter.h"
#include "lbr/lbr_mdct.h"
#include "lbr/lbr_residual.h"
#include "lbr/lbr_tonal.h"
#include "zor_lbr_decoder.h"
#include "zor_types.h"

#define LBR_MAX_CHANNELS 10
#define LBR_MAX_SUBBANDS 64
#define LBR_SUBFRAME_SAMPLES 8
#define LBR_LPC_ORDER 8
#define LBR_LPC_SETS 10
#define LBR_LPC_SUBBANDS 3
/* One bit per (channel, sub-band, quarter): bit ((c x n) + b) x 4 + q. */
#define LBR_STREAM_MASK_BYTES (LBR_MAX_CHANNELS * LBR_MAX_SUBBANDS * 4 / 8)

ZOR_EXTERN_C_BEGIN

typedef struct LBRDEC_Decoder {
  /* Residual samples of the current sub-frame per channel and sub-band. */
  zorInt32 residualSamples[LBR_MAX_CHANNELS][LBR_MAX_SUBBANDS][LBR_SUBFRAME_SAMPLES];

  /* Residual grids and scale factors (frame level). */
  zorUInt8 lowBand;  /* first sub-band coded jointly in a pair */
  zorUInt8 highBand; /* grid-3 values apply below it */
  zorUInt8 band14k;
  zorInt8 grid1Scalefactors[LBR_MAX_CHANNELS][LBR_GRID1_BANDS][8];
  zorInt8 grid3Averages[LBR_MAX_CHANNELS][LBR_GRID3_GROUPS];
  zorInt8 grid3Values[LBR_MAX_CHANNELS][LBR_GRID3_GROUPS][8];
  zorUInt8 grid3Read[LBR_MAX_CHANNELS][LBR_GRID3_GROUPS];
  zorInt8 grid2Values[LBR_MAX_CHANNELS][LBR_GRID2_BANDS][64];
  zorInt8 compiledScalefactors[LBR_MAX_CHANNELS][LBR_MAX_SUBBANDS][8];
  zorInt32 residualRandomAmplitude[LBR_MAX_SUBBANDS];
  zorInt8 partialStereoLastScale[LBR_MAX_CHANNELS][17];
  zorInt8 spatialLastScale[LBR_MAX_CHANNELS][17];
  zorUInt8 stereoGrid[LBR_MAX_CHANNELS][17][4];  /* groups of four sub-bands from lowBand, quarters */
  zorUInt8 spatialGrid[LBR_MAX_CHANNELS][17][4]; /* groups of four sub-bands from 0, quarters */
  zorUInt8 partialStereoEnabled[LBR_MAX_CHANNELS / 2];
  zorUInt8 spatialEnabled[LBR_MAX_CHANNELS];
  zorUInt8 grid1Present[LBR_MAX_CHANNELS / 2];
  LBR_SubbandProfile subbandProfile[LBR_MAX_CHANNELS / 2];
  zorUInt8 quantMode[LBR_MAX_CHANNELS][LBR_MAX_SUBBANDS][4];
  zorUInt8 sparseFlag[LBR_MAX_CHANNELS][LBR_MAX_SUBBANDS][4];
  LBR_SampleStream sampleStreams[LBR_MAX_CHANNELS][LBR_MAX_SUBBANDS][4];
  zorUInt32 coreSampleRate;
  zorUInt8 residualChunkCount;
  LBR_Chunk *residualChunks[LBR_MAX_SUBCHUNKS];

  /* Sub-frame synthesis. */
  zorUInt8 packedCode[LBR_MAX_CHANNELS][LBR_MAX_SUBBANDS];
  zorInt32 lowBandEnvelope[LBR_MAX_CHANNELS][8];
  zorUInt32 randomSeedBase;
  zorInt16 randomState;
  zorUInt8 startupCountdown;
  zorInt32 *channelBuffers[LBR_MAX_CHANNELS]; /* each a sub-frame long */

  /* Frame driver. */
  zorInt32 channelSamples[LBR_MAX_CHANNELS][LBR_MAX_SUBFRAME]; /* what channelBuffers point at */
  zorUInt8 *frameData;    /* the current frame (set at every sub-frame) */
  zorUInt16 frameBytes;
  zorUInt8 frameChecksumFailed;
  zorUInt8 bitRateFromFrameSize;
  zorUInt32 bitRate;      /* nominal, or derived from the last frame's size */
  zorUInt8 profileChannels;
  zorUInt8 profileIndex;
  zorUInt8 output24Bit;
  zorUInt8 nonInterleaved;
  zorUInt8 lfeDecoding;   /* the layout has an LFE the ADPCM decoder serves */
  zorUInt16 subframeSize2x;
  LBR_Frame frame;
  LBR_Chunk *lfeChunk;
  zorUInt8 initialized;
  zorUInt16 streamChannels; /* the channel count the bit rates were checked against */
  zorUInt16 maxFrameBytes;
  zorUInt8 rangeIndex;    /* 0 to 3: 8 << r sub-bands */
  zorUInt32 upsampleMode; /* LBR_UPSAMPLE_* */
  /* Channel layout (set with the geometry). */
  zorUInt8 codedChannels;    /* channels with residual data, LFE excluded */
  zorUInt8 nonLfeChannels;
  zorUInt8 extendedDownmix;
  zorUInt8 stereoDownmixOnly;
  zorInt8 downmixChannelB;      /* -1: none */
  zorInt8 downmixChannelAOrder; /* positions in the coded order */
  zorInt8 downmixChannelBOrder; /* -1: none */
  zorUInt8 spatialMode;          /* the two extra channels drive spatial prediction */
  zorUInt8 channelPairsTimesTwo; /* codedChannels raised to even: the spatial pair's first channel */
  /* Spatial mode: the (channel, sub-band, quarter) streams taken from the
   * spatial pair, and which of its two channels each comes from. */
  zorUInt8 streamReplaceMask[LBR_STREAM_MASK_BYTES];
  zorUInt8 streamReplaceSourceMask[LBR_STREAM_MASK_BYTES];
  /* The frame's sub-chunks by kind (pointers into the frame being decoded);
   * frameEnd bounds what a chunk's reader may touch. */
  zorUInt8 tonalChunkCount;
  LBR_Chunk *tonalChunks[LBR_MAX_SUBCHUNKS];
  LBR_Chunk *tonalScalefactorChunk;
  const zorUInt8 *frameEnd;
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

  /* Tonal components: set 0 the main channels, set 1 the extension channels
   * of the extended-downmix layout. */
  LBR_TonalWave tonalWaves[2][LBR_MAX_WAVES];
  zorInt16 tonalWaveCount[2];
  zorInt16 tonalSlotStart[2][LBR_TONAL_GROUPS][LBR_TONAL_SLOTS];
  zorInt16 tonalSlotEnd[2][LBR_TONAL_GROUPS][LBR_TONAL_SLOTS];
  zorUInt16 tonalScalefactorOffsets[6];

  /* Synthesis filter bank: per channel K words of overlap, then the last
   * four samples of every sub-band. */
  zorInt32 filterbankHistory[LBR_MAX_CHANNELS][LBR_FILTERBANK_HISTORY];
  /* The long window's rising and falling halves for blocks of windowBlock
   * lines (0: not gathered yet). */
  zorInt32 windowRise[LBR_MAX_BLOCK];
  zorInt32 windowFall[LBR_MAX_BLOCK];
  zorInt32 windowBlock;
  LBR_MDCTTables mdctTables;
  LBR_FFTState mdctFftState;
  LBR_MixedFFTState non2NFftState;

  /* Stream geometry beyond the residual's (set by the driver). */
  zorUInt8 totalChannels;  /* stream channels, plus 2 for the extra pair */
  zorUInt8 outputChannels;
  zorUInt8 lfeInExtension;
  zorUInt16 frameSize;    /* samples per channel, up-sampling included */
  zorUInt16 subframeSize;

  /* LFE: ADPCM state, interpolator and its reader over the frame's chunk. */
  zorInt32 lfeInterpolation; /* output samples per ADPCM sample */
  zorInt32 lfeGain;
  const zorInt32 *lfeIirCoefficients;
  zorInt32 lfeIirSections;
  LBR_LfeIirSection lfeIirState[LBR_LFE_IIR_SECTIONS];
  zorUInt8 lfe24Bit;
  zorInt32 lfePredictor;
  zorUInt8 lfeStepIndex;
  LBR_BitStream lfeStream;
  zorInt32 lfeSamples[LBR_LFE_SAMPLES];

  /* Embedded downmix levels, per output slot. */
  zorInt8 downmixChannelA;
  zorUInt8 embedLevelsRead; /* the frame had an embedded-levels chunk */
  LBR_Chunk *embedLevelsChunk;
  zorUInt8 scaleIndex[LBR_LEVEL_SLOTS];
  zorUInt8 prevScaleIndex[LBR_LEVEL_SLOTS];
  zorUInt8 prevPrevScaleIndex[LBR_LEVEL_SLOTS];
  zorUInt32 rampPosition[LBR_LEVEL_SLOTS];
  zorUInt8 scalingReady[LBR_LEVEL_SLOTS];
  zorUInt8 startupFrame;
  zorUInt32 smoothingBackward[LBR_LEVEL_SLOTS];
  /* A backward ramp: the gain it is written back from, and how many of its
   * samples the earlier calls gave. */
  zorInt32 smoothingEnd[LBR_LEVEL_SLOTS];
  zorUInt32 smoothingWritten[LBR_LEVEL_SLOTS];
  zorInt32 currentUnscale[LBR_LEVEL_SLOTS];
  zorInt32 smoothingStep[LBR_LEVEL_SLOTS];
  zorInt32 invScale[LBR_LEVEL_SLOTS];
  float levelDb[LBR_LEVEL_SLOTS];
  zorInt32 targetUnscale[LBR_LEVEL_SLOTS];
  float contributionDb[4];
  zorInt32 unscaleGains[LBR_MAX_SUBFRAME];
} LBRDEC_Decoder;

/* Frame parse at sub-frame 0: chunks by kind, lengths cut to the frame,
 * ancillary payload copied. 0, -8 (not a frame, or an unrecognised chunk) or
 * -10 (checksum; it takes precedence over -8). */
zorInt32 lbrdec_ParseFrame(LBRDEC_Decoder *d, LBR_Buffer *ancillary);
/* Q25 noise scale for a bit rate over `channels` coded channels. */
zorInt32 lbrdec_GetRandomScale(zorUInt32 bitRate, zorUInt32 channels);
/* rangeIndex, profileIndex and the band limits for a coded rate. */
void lbr_InitializeParameters(zorUInt32 rate, zorInt32 channels, zorUInt32 bitRate, LBRDEC_Decoder *outputs);
/* A sub-frame decode in its stages (LBRDEC_DecodeSubFrame runs them in
 * order): frame parse and frame work at sub-frame 0, tonal at 11, the LFE
 * and every pair's residual synthesis (0 or a result that ends the call);
 * then the synthesis filter bank (lbrdec_SynthResidual); then output slots,
 * un-scaling, limiter and PCM, and the sub-frame counters (its result). */
zorInt32 lbrdec_DecodeSubFrameChannels(LBRDEC_Decoder *d, LBR_Buffer *frame, LBR_Buffer *ancillary);
zorInt32 lbrdec_DeliverSubFrame(LBRDEC_Decoder *d, LBR_Buffer *outputs);
/* Output slot i's channel buffer index. */
zorInt32 lbrdec_OutputSlotBuffer(const LBRDEC_Decoder *d, zorInt32 slot);

/* Bit (c, b, q) of a stream mask; positions past the set read as 0. */
static inline int lbr_StreamMaskBit(const zorUInt8 *mask, zorInt32 c, zorInt32 n, zorInt32 b, zorInt32 q) {
  const zorInt32 i = (c * n + b) * 4 + q;
  if (c < 0 || b < 0 || q < 0 || i < 0 || i >= LBR_STREAM_MASK_BYTES * 8) return 0;
  return (mask[i >> 3] >> (i & 7)) & 1;
}

ZOR_EXTERN_C_END

#endif
