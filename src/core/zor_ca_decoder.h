/* CA decoder: decodes one stream's core and lossless extension into PCM
 * channel buffers. It owns the core decoder state, the synthesis state, the
 * core and lossless downmixers, the lossless decoder instance and one
 * 2048-byte sample buffer per channel.
 *
 * Life: sized (GetSizeOf*), created in caller memory or through the
 * allocator (zorCADecoder_Create), initialised with a configuration
 * (zorInitialiseDecoder) at every player (re)initialisation, then per frame
 * zorCAFrameParser once and zorDecodeSubSubFrame once per sub-sub-frame. */
#ifndef ZOR_CA_DECODER_H
#define ZOR_CA_DECODER_H

#include "common/zor_bitstream.h"
#include "common/zor_runtime_channels.h"
#include "common/zor_pcm_descriptor.h"
#include "core/zor_core_decoder.h"
#include "core/zor_decoder_config.h"
#include "core/zor_synthesis.h"
#include "downmixer/zor_downmixer.h"
#include "core/zor_core_output.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "player/zor_segmenter.h"
#include "zor_memory.h"
#include "zor_types.h"

#define ZOR_CA_CHANNEL_BUFFER_BYTES 2048u
#define ZOR_CA_CHANNEL_BUFFER_SAMPLES 512u
/* Channel buffers a CA decoder can carry (the channel limit is raised to the
 * runtime channel count and may not exceed this). */
#define ZOR_CA_MAX_CHANNELS 32u
#define ZOR_CA_RUNTIME_CHANNELS ((zorUInt32)ZOR_MAX_CHANNELS_RUNTIME)

/* Decoder types of the previous-frame record. */
#define ZOR_DECODER_TYPE_CA 1u
#define ZOR_DECODER_TYPE_LBR 2u

/* Presence flags of the previous-frame record, in order. */
enum {
  ZOR_PREV_X96 = 0,
  ZOR_PREV_XCH,
  ZOR_PREV_XXCH,
  ZOR_PREV_EXSS_CORE,
  ZOR_PREV_XBR,
  ZOR_PREV_EXSS_XXCH,
  ZOR_PREV_EXSS_X96,
  ZOR_PREV_LBR,
  ZOR_PREV_XLL,
  ZOR_PREV_NUM_PRESENCE
};

ZOR_EXTERN_C_BEGIN

/* What the player keeps of the previous frame of a stream. */
typedef struct zorPreviousFrame {
  zorUInt32 bValid;
  zorUInt32 bPresent[ZOR_PREV_NUM_PRESENCE];
  zorUInt8 extAudioPresent;
  zorUInt8 extAudioId;
  zorUInt8 amode;
  zorUInt8 nblks;
  zorUInt32 bLosslessValid;
  zorUInt32 sampleRate; /* Hz */
  zorUInt32 numSamples;
  zorUInt32 numChannels;
  zorUInt32 numLosslessChannels;
  zorUInt32 channelToSpeaker[ZOR_PCM_NUM_SLOTS];
  zorUInt8 channelMap[ZOR_PCM_NUM_SLOTS];
  zorUInt8 channelMapCount;
  zorUInt32 channelMapMask;
  zorInt32 *losslessChannels[ZOR_PCM_NUM_SLOTS];
  zorUInt32 decoderType;
} zorPreviousFrame;

/* The lossless output buffers of the current sub-sub-frame (the layout
 * itself is the lossless instance's). */
typedef struct zorCALosslessLayout {
  zorInt32 *channels[ZOR_PCM_NUM_SLOTS]; /* output buffer of each LL channel */
  zorInt32 *table[ZOR_PCM_NUM_SLOTS];    /* channel-pointer table */
  zorUInt32 speakerMap[ZOR_PCM_NUM_SLOTS];
  zorUInt32 reconstructState;
  zorPCMDescriptor decoded; /* the decoded lossless channels of band 0 */
} zorCALosslessLayout;

typedef struct zorCADecoder {
  zorDecoderConfig *config;
  /* Filter type (0 lossless, 1 lossy; fixed at the first frame) and the
   * force-24-bit LFE copy. */
  zorDecoderSynthesisSettings synthesisSettings;
  zorDecoderSynthesis synthesis;
  zorUInt32 coreAMODE;
  zorUInt32 coreLFEPresent;
  zorUInt32 initialised;
  zorUInt32 frameNumber;
  zorUInt32 goodFrames;
  zorUInt32 frameFailed;
  zorUInt32 failureLatched;
  zorUInt32 interpolate96k;
  zorUInt32 lfeDoubled;
  zorUInt32 subSubFramesPerSubFrame;
  zorUInt32 subFramesPerFrame;
  zorInt32 subSubFrameIndex;
  zorInt32 subFrameIndex;
  zorUInt8 extensionChannels;
  zorUInt32 losslessStopped;
  /* Set when a later sub-frame announced another sub-sub-frame count: the
   * rest of the frame is not decoded. */
  zorUInt32 frameBroken;
  zorUInt32 erroredLosslessFrames;
  zorCoreADPCMHistory adpcmHistory;
  zorDecoderCore core;
  zorCorePrimaryAudioHeader primaryAudioHeader;
  zorCoreSideInfo sideInfo;
  zorCoreHFVQIndexes vqIndexes;
  zorCoreSubbandSamples subbandSamples;
  zorCoreLFEData *lfeData;            /* the core's record of the current sub-frame */
  zorCoreSubbandSamples *coreSamples; /* the core's record of the current sub-sub-frame */
  zorUInt32 coreSubSubFrameOk;
  zorUInt8 dialNormCode;
  zorUInt8 rev2DialNorm;
  zorUInt32 rev2DialNormPresent;
  zorDownmixerConfig coreDownmixerConfig;
  zorDownmixer coreDownmixer;
  zorDownmixer losslessDownmixer;
  zorDecoderLossLessContext lossless;
  zorUInt32 losslessBands;       /* of the current frame, from the frame start */
  zorUInt32 losslessDecodedSets;
  zorCALosslessLayout losslessLayout;
  zorDecoderXLLInstance *pLosslessInstance;
  zorUInt32 losslessValid;
  /* Asset fields the frame parser keeps for the lossless path. */
  zorUInt32 bOne2OneMapping;
  zorUInt32 representationType;
  zorUInt32 defaultSpeakerRemapDisabled;
  zorXLLDecimationHistory decimator; /* for 192 kHz material */
  zorPCMDescriptor output;
  /* How the output relates to speakers: 0 speaker feeds, 1 sound field kept,
   * 2 and 4 other representations. */
  zorUInt32 representationIndicator;
  zorInt32 *channelBuffers[ZOR_CA_MAX_CHANNELS];
  zorInt32 *outputChannels[ZOR_CA_RUNTIME_CHANNELS]; /* the last one is the LFE */
  zorUInt32 maxChannels;    /* C */
  zorUInt32 maxChannelSets; /* S */
  zorUInt32 allocatedByCallbacks; /* block and buffers came from the allocator */
  void *pAllocatedBlock;          /* the allocator's block, which holds this one */
} zorCADecoderInstance;

/* ---- Object ---- */

/* Bytes of the decoder block and the lossless instance, with the slack that
 * moving an unaligned block on to the block's alignment (16 bytes on this
 * build) needs: any address is accepted. */
zorUInt32 zorCADecoder_GetSizeOf_Persistent(void);
/* Channel buffers (C x 2048), alignment slack and the lossless scratch. */
zorUInt32 zorCADecoder_GetSizeOf_Scratch(const ZORDecChannelLimits *limits);
zorUInt32 zorCADecoder_GetSizeOf(const ZORDecChannelLimits *limits);
/* Creates in `persistent` (at least GetSizeOf_Persistent bytes, or
 * GetSizeOf bytes when scratch is null) or, when persistent is null, through
 * the callbacks. Returns the lossless decoder's non-zero creation result, or
 * 0 with everything obtained from the callbacks returned in reverse order. */
zorInt32 zorCADecoder_Create(zorCADecoderInstance **instance, void *persistent, void *scratch,
                             const ZORDecMemoryCallbacks *callbacks,
                             const ZORDecChannelLimits *limits);
/* 1; with callbacks returns every block to the allocator. */
zorInt32 zorCADecoder_Destroy(zorCADecoderInstance *instance,
                              const ZORDecMemoryCallbacks *callbacks);
/* Back to the created state, keeping the memory; zorInitialiseDecoder must
 * follow before the next frame. 1. */
zorInt32 zorCADecoder_Flush(zorCADecoderInstance *instance);
/* 1, or the failing result of the configuration check. */
zorInt32 zorInitialiseDecoder(zorCADecoderInstance *instance, zorDecoderConfig *config);
zorInt32 zorDecoderInitCoreDownmixer(zorCADecoderInstance *instance);
zorInt32 zorDecoderInitXLLDownmixer(zorCADecoderInstance *instance);
/* Clears the history values (the taps stay). */
void zorInitialiseDecimatorHistoryChannelMask(zorXLLDecimationHistory *history);
/* Points the output stage's view at the decoder's own members. */
void zorCADecoderOutputStage(zorCADecoderInstance *instance, zorCoreOutputStage *stage);
/* What the output stage reads of the previous-frame record. */
void zorCADecoderOutputPrevious(const zorPreviousFrame *previousFrame, zorCoreOutputPrevious *view);
/* The package description text, rebuilt in a 1024-byte global buffer. */
const char *ZOR_Decoder_UpdateDescriptionString(void);
extern char zor_dec_pkg_description_string[1024];

/* ---- Frame decoding ---- */

/* Parses the asset's frame headers and first sub-frame; *total = the number
 * of zorDecodeSubSubFrame calls for the frame. */
zorInt32 zorCAFrameParser(zorCADecoderInstance *instance, zorAssetSegments *asset,
                          zorUInt32 *total, zorUInt32 defaultSpeakerRemapDisabled,
                          const zorPreviousFrame *previousFrame, zorUInt32 discontinuity);
/* Decodes the next sub-sub-frame; *output = the decoder's descriptor. */
zorInt32 zorDecodeSubSubFrame(zorCADecoderInstance *instance, const zorPreviousFrame *previousFrame,
                              zorAssetSegments *asset, zorUInt32 defaultSpeakerRemapDisabled,
                              zorPCMDescriptor **output);
zorInt32 zorDecoderChannelMapping(zorCADecoderInstance *instance, const zorPreviousFrame *previousFrame,
                                  zorAssetSegments *asset, zorUInt32 remapDisabled);
zorInt32 zorDecoderInitialiseCoreDownmixCoefficients(zorCADecoderInstance *instance);
void zorResetStreams(zorCADecoderInstance *instance);
void zorResetXLLStreams(zorCADecoderInstance *instance, zorUInt32 discontinuity);

zorInt32 CorePresent(const zorAssetSegments *asset);
zorInt32 XLLPresent(const zorAssetSegments *asset);
zorInt32 zorOnlyCoreSStream(const zorAssetSegments *asset);
zorInt32 PreviousFrameHadValidXLL(const zorPreviousFrame *previousFrame);

/* ---- Queries ---- */

void zorGetPrimAssetPtr(const zorAssetSegments *asset, zorSubstreamAsset **out);
zorUInt32 zorGetCAOne2OneMapChannels2Speakers(const zorCADecoderInstance *instance,
                                              const zorAssetSegments *asset);
zorUInt32 zorGetOne2OneMapChannels2Speakers(const zorSubstreamAsset *descriptor);
zorUInt32 zorGetMixMetadataEnabled(const zorAssetSegments *asset);
zorUInt32 zorGetMixMetadataPresent(const zorSubstreamAsset *descriptor);
zorUInt32 zorGetAssetDecodedInSecondary(const zorSubstreamAsset *descriptor);
void zorGetControlMixerDRCVars(const zorSubstreamAsset *descriptor, zorUInt8 *control,
                               zorUInt8 *limit, zorUInt8 *custom);
zorUInt32 zorGetEnblPerChMainAudioScale(const zorSubstreamAsset *descriptor);
zorUInt32 zorGetOne2OneMixingFlag(const zorSubstreamAsset *descriptor);
zorUInt32 zorDecoderGetNumMixOutCfgs(const zorAssetSegments *asset);
zorUInt32 zorGetEmbeddedSixChFlag(const void *unused1, const void *unused2,
                                  const zorSubstreamAsset *descriptor);
zorUInt32 zorGetEmbeddedStereoFlag(const zorSubstreamAsset *descriptor);
zorUInt32 zorGetTotalDecodedChannels(const zorSubstreamAsset *descriptor);
zorUInt32 zorGetPostMixGainAdjCode(const zorSubstreamAsset *descriptor);
void zorDecoderGetMixOutChMask(const zorAssetSegments *asset, zorUInt32 out[4]);
void zorDecoderGetNumMixOutChs(const zorAssetSegments *asset, zorUInt8 out[4]);
void zorDecoderGetMainAudioScaleCodes(const zorSubstreamAsset *descriptor, zorUInt32 out[4][6]);
void zorDecoderGetMixMapMask(const zorSubstreamAsset *descriptor, zorUInt32 out[4][3][6]);
void zorDecoderGetMixCoeffs(const zorSubstreamAsset *descriptor, zorUInt8 out[4][3][6][6]);
zorUInt32 zorDecoderHasAltSrrd(zorUInt32 channelMask);
zorUInt32 zorDecoderHasAltSrrdRearOnly(zorUInt32 channelMask);
void zorDecoderGetNumXChannels(const zorCADecoderInstance *instance, zorUInt32 *out);
zorInt32 zorDecoderGetPrimaryChannelCount(const zorCADecoderInstance *instance,
                                          const zorAssetSegments *asset, zorUInt32 *out);
zorUInt32 zorGetEmbedPrmDownMixCoeffFlag(const zorCADecoderInstance *instance,
                                         const zorAssetSegments *asset);
zorUInt32 zorGetEmbedPrmDownMixType(const zorCADecoderInstance *instance,
                                    const zorAssetSegments *asset);
/* Rows of six Q15 words, one row per embedded downmix channel; at most 6 x 6. */
zorInt32 zorGetEmbedCoreDownMixCoeffs(const zorCADecoderInstance *instance, zorInt32 *matrix);
zorInt32 zorDecoderGetEmbedPrmDownMixCoeffs(const zorCADecoderInstance *instance,
                                            const zorAssetSegments *asset, zorInt32 *matrix);
zorInt32 zorDecoderGetEsDownMixMatrix(const zorCADecoderInstance *instance,
                                      const zorAssetSegments *asset, zorInt32 *matrix);
zorInt32 zorDecoderGetESDownMixCoefsMatrix(const zorCADecoderInstance *instance, zorInt32 *matrix);
zorInt32 zorDecoderGetESDownMixScaleCoeff(const zorCADecoderInstance *instance,
                                          const zorAssetSegments *asset, zorUInt32 flag,
                                          zorInt32 *out);
zorInt32 zorDecoderGetStereoPrmDownMixScaleCoeff(const zorCADecoderInstance *instance,
                                                 const zorAssetSegments *asset, zorUInt32 flag,
                                                 const zorInt32 *matrix, zorInt32 *out,
                                                 zorUInt32 enable);
zorUInt32 zorGetEmbeddedSixChCoeffFlag(const zorCADecoderInstance *instance, const void *unused,
                                       const zorSubstreamAsset *descriptor);
zorUInt32 zorGetEmbeddedStereoCoeffFlag(const zorCADecoderInstance *instance,
                                        const zorAssetSegments *asset,
                                        const zorSubstreamAsset *descriptor);
zorUInt32 zorCheckDecodeForSampleRateChange(const zorPreviousFrame *previousFrame, const void *unused,
                                            const zorPCMDescriptor *output, zorUInt32 channelCount,
                                            zorUInt32 checkChannels);
void zorRecordPreviousFrameDetails(zorPreviousFrame *previousFrame, zorUInt32 decoderType,
                                   const zorCADecoderInstance *instance,
                                   const zorAssetSegments *asset, const zorPCMDescriptor *output,
                                   zorUInt32 channelCount);
zorUInt32 zorDecoderGetExtErrorFlag(const zorCADecoderInstance *instance,
                                    const zorPreviousFrame *previousFrame,
                                    const zorAssetSegments *asset, zorUInt32 checkAll);

ZOR_EXTERN_C_END

#endif
