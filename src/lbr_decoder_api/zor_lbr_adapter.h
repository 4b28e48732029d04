/* Adapter between the player and the low bit-rate decoder: one state per
 * decoded stream, placed in that stream's shared area by the frame player.
 *
 * This is the stand-in the player is built against until the decoder exists:
 * it keeps the state the player reads, refuses every LBR frame ("no LBR
 * decoder") and has no embedded downmix tables. A test source can be
 * installed (zorLBRStandInSetSource) that makes every frame decode to silent
 * blocks of a chosen rate and layout, sixteen units a frame. */
#ifndef ZOR_LBR_ADAPTER_H
#define ZOR_LBR_ADAPTER_H

#include "common/zor_bitstream.h"
#include "common/zor_runtime_channels.h"
#include "common/zor_pcm_descriptor.h"
#include "common/zor_substream_asset.h"
#include "core/zor_decoder_config.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

#define ZOR_LBR_MAX_CHANNELS 6
#define ZOR_LBR_SAMPLES_PER_CHANNEL 1024
#define ZOR_LBR_UNITS_PER_FRAME 16

struct zorFadeIn;

typedef struct zorLBRDecoderState {
  zorUInt32 decoderPlaced; /* 1 once initialised; cleared by zorLBRDecoderDeinitialize */
  zorUInt32 frameError;    /* a unit of the current frame failed */
  zorUInt32 anyFrameError; /* some frame failed since initialisation */
  zorUInt32 subframeCounter;  /* 0..15, 0 right after a frame completed */
  zorUInt16 subframesPerFrame; /* 16 after a header */
  zorUInt32 frameCount;
  zorUInt32 errorFreeFrameCount; /* frames decoded before the first failed one */
  zorUInt16 channelCount;        /* decoded channels */
  zorUInt16 outputChannelCount;  /* delivered channels */
  zorUInt32 samplesPerSubframe;
  zorUInt32 isSecondary; /* set by the player before each secondary call */
  const zorDecoderConfig *config;
  zorPCMDescriptor pcmDescriptor;
  zorInt32 samples[ZOR_LBR_MAX_CHANNELS][ZOR_LBR_SAMPLES_PER_CHANNEL];
  /* The destination when the combined downmix widens the layout. */
  zorInt32 wideSamples[ZOR_LBR_MAX_CHANNELS][ZOR_LBR_SAMPLES_PER_CHANNEL];
} zorLBRDecoderState;

/* Initialises the state on the first call after a de-initialisation, then
 * reads the frame's LBR header. 1 with *unitsPerFrame = 16 when a frame is
 * ready to decode, else 0. */
zorUInt32 zorLBRFrameParser(zorLBRDecoderState *state, const zorDecoderConfig *config,
                            zorBitstreamSegment *segment, const zorSubstreamAsset *asset,
                            zorUInt32 upSampleRate, zorUInt32 speakerOutMask,
                            zorUInt32 *unitsPerFrame, zorUInt32 referenceSpeakerMask,
                            struct zorFadeIn *fadeIn, zorUInt32 *restart);
/* Decodes the next unit of the frame into the state's channel buffers. 1, or
 * 0 with frameError set. */
zorInt32 zorLBRDecoderDecodeSubSubFrame(zorLBRDecoderState *state, zorUInt32 firstCall);
void zorLBRDecoderSetupActiveOutput(zorLBRDecoderState *state, zorPCMDescriptor **output);
/* Ends the decoder; the next frame parse initialises the state again. 1. */
zorInt32 zorLBRDecoderDeinitialize(zorLBRDecoderState *state);
void zorLBRDecoderInitDownmixer(zorLBRDecoderState *state, const zorDecoderConfig *config);
/* 1 with an embedded primary downmix (rows of six Q15 words), else 0 with
 * *type = 0. */
zorInt32 zorLBRDecoderGetPrmDownMixCoeffTable(zorLBRDecoderState *state, zorUInt32 *amode,
                                              zorUInt32 *type, zorInt32 *coefficients);
/* 1 when the stream carries ES downmix parameters (90-word set), else 0. */
zorInt32 zorLBRDecoderGetESDownMixCoeffTable(zorLBRDecoderState *state, zorInt32 *coefficients);

/* Test source of the stand-in: while installed every frame with an LBR
 * segment parses, and each unit delivers `samplesPerUnit` zero samples per
 * channel of `speakerMask` at `sampleRate`. */
typedef struct zorLBRStandInSource {
  zorUInt32 sampleRate;
  zorUInt32 speakerMask;
  zorUInt32 samplesPerUnit; /* at most ZOR_LBR_SAMPLES_PER_CHANNEL */
  zorUInt32 failUnit;       /* 1-based unit of every frame that fails; 0 none */
} zorLBRStandInSource;
/* Installs (or, with null, removes) the process-wide test source. */
void zorLBRStandInSetSource(const zorLBRStandInSource *source);

ZOR_EXTERN_C_END

#endif
