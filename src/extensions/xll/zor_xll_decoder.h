/* Services of the lossless extension decoder as the CA decoder and the
 * player use them.
 *
 * This is a stand-in for a library built without lossless decoding: every
 * operation behaves as for a stream that carries no lossless data the
 * decoder can use. Frame starts fail (the CA decoder then falls back to the
 * core), queries report nothing present, and the output operations leave the
 * core output as it is. Operations return 1 on success and 0 on failure. */
#ifndef ZOR_XLL_DECODER_H
#define ZOR_XLL_DECODER_H

#include "common/zor_bitstream.h"
#include "common/zor_pcm_descriptor.h"
#include "zor_memory.h"
#include "zor_types.h"

#define ZOR_XLL_MAX_CHANNEL_SETS 4
#define ZOR_XLL_MAX_SPEAKERS 29
#define ZOR_XLL_DECIMATION_CHANNELS 6
#define ZOR_XLL_DECIMATION_TAPS 7

ZOR_EXTERN_C_BEGIN

struct zorDownmixer;
struct zorDownmixerConfig;

/* Settings handed to zorDecoderLossLessInitialize (8 bytes). */
typedef struct zorDecoderLossLessSettings {
  zorUInt32 losslessMode;
  zorUInt32 max6Channel;
} zorDecoderLossLessSettings;

/* The instance each CA decoder owns. Fields read by other modules: the
 * remaining initial decoding delay (in frames; the output is usable at 0),
 * the embedded-downmix-in-first-frame flag and the asset's one-to-one
 * channel-to-speaker mapping flag copied at each frame start. */
typedef struct zorDecoderXLLInstance {
  zorDecoderLossLessSettings settings;
  zorUInt32 frameDelayActive;
  zorInt32 frameDelay;
  zorUInt32 embDwnMixFirstFrame;
  zorUInt32 oneToOneMapping;
  zorUInt32 sampleCount; /* samples per channel of the current block */
} zorDecoderXLLInstance;

/* The CA decoder's per-frame lossless record. */
typedef struct zorDecoderLossLessRecord {
  zorDecoderXLLInstance *instance;
  zorBitstreamSegment *segment; /* the lossless component of the asset */
  zorUInt32 subFrame;
  zorUInt32 subSubFrame;
  zorUInt32 segmentsPerFrame;
  zorUInt32 segmentsPerSubSubFrame;
  zorUInt32 max6Channel;
  zorUInt32 corePresent;
  zorUInt32 replacementSets[3][2];
  zorUInt32 valid; /* the frame's lossless data decoded */
} zorDecoderLossLessRecord;

/* Per-channel histories of the two decimation stages. */
typedef struct zorXLLDecimationHistory {
  zorInt32 history[ZOR_XLL_DECIMATION_CHANNELS][2][ZOR_XLL_DECIMATION_TAPS];
} zorXLLDecimationHistory;

/* ---- sizing, creation, settings ---- */

/* Scratch bytes for C channels and S channel sets (null limits: 6 and 4):
 * 18488 + S x 384 (rounded up to 8) + C x 2272 + 8. */
zorUInt32 zorDecoderXLLInstance_GetSizeOf_Scratch(const ZORDecChannelLimits *limits);
/* In caller memory: *slot holds the instance block (8-aligned), or is set
 * from `scratch` when empty; the instance is zeroed. With callbacks the
 * instance is requested (memory type 0x4000000D). Non-zero on success. */
zorInt32 zorDecoderXLLInstance_Create(zorDecoderXLLInstance **slot, void *scratch,
                                      const ZORDecMemoryCallbacks *callbacks, const ZORDecChannelLimits *limits);
zorInt32 zorDecoderXLLInstance_Destroy(zorDecoderXLLInstance *instance, const ZORDecMemoryCallbacks *callbacks);
void zorDecoderXLLInstance_Flush(zorDecoderXLLInstance *instance);
/* "Invalid Config Pointer\n" and 0 for null settings. */
zorInt32 zorDecoderLossLessInitialize(const zorDecoderLossLessSettings *settings, zorDecoderXLLInstance *instance);

/* ---- per frame and sub-sub-frame ---- */

/* Fails with "Error decoding XLL Common Header\n" (priority 1): no lossless
 * frame is decoded here, so the CA decoder takes the frame as corrupt
 * lossless data and outputs the core. */
zorInt32 zorDecoderLossLessFrameStart(zorDecoderLossLessRecord *record, zorUInt32 *segmentsPerSubSubFrame);
zorInt32 zorDecoderLossLessDecodePartial(zorDecoderLossLessRecord *record, zorUInt32 channelSetGroup);
zorInt32 zorDecoderLossLessGetNumSubSubFrames(zorDecoderLossLessRecord *record, zorUInt32 *count);
void zorSetupScalableLSBs(zorDecoderLossLessRecord *record, zorUInt32 *segmentCounts);
zorInt32 zorXLLMSBLSB(zorDecoderLossLessRecord *record, zorUInt32 band, zorUInt32 segment, zorInt32 **channels);
void zorDecoderLossLessInverseScaleLossy(zorDecoderXLLInstance *instance, zorInt32 **channels, zorInt32 scale,
                                         zorUInt32 coreChannels, zorUInt32 coreBitWidth);
zorInt32 zorDecoderLossLessCombine(zorDecoderLossLessRecord *record, zorInt32 **channels);
zorInt32 zorDecoderLossLessOutputCore(zorDecoderLossLessRecord *record, zorInt32 **channels, zorInt32 **table);
void zorDecoderLossLessFrameEnd(zorDecoderLossLessRecord *record);
void zorXLLDecrementFrameDelay(zorDecoderLossLessRecord *record);
/* 0 for lossless coding mode 1; otherwise 1: the core output is needed. */
zorInt32 zorUseLossyDecoder(zorDecoderXLLInstance *instance, zorUInt32 codingMode);

/* ---- channel mapping ---- */

void zorDecoderLossLessMapCoreChXLLCh(zorUInt32 losslessChannels, const zorUInt8 *channelMap,
                                      const zorUInt32 *speakerTable, zorInt32 **outputChannels,
                                      zorInt32 **losslessChannelPtrs, zorUInt32 coreChannels);
zorInt32 zorDecoderLossLessMapXLLCh(zorUInt32 losslessChannels, const zorUInt8 *channelMap,
                                    const zorUInt32 *speakerTable, zorUInt32 *channelToSpeaker,
                                    zorInt32 **channels, zorInt32 **speakerPtrs);
void zorDecoderXLLGetLLChlMap(zorDecoderXLLInstance *instance, zorUInt32 coreAmode);
zorUInt32 zorDecoderXLLGetChannelMask(zorDecoderXLLInstance *instance, zorUInt32 representationType,
                                      zorUInt32 remapDisabled);
zorUInt32 zorDecoderXLLGetLLAMODE(zorDecoderXLLInstance *instance, zorUInt32 *channelSet, zorUInt32 flag);
void zorXLLDeriveNumXChannels(zorDecoderXLLInstance *instance, zorUInt32 *count);
void zorXLLGetNumChannelsInPrimaryChSetGrp(zorDecoderXLLInstance *instance, zorUInt32 *count);

/* ---- embedded downmix queries ---- */

zorInt32 zorXLLHasEmbeddedCoeffs(zorDecoderXLLInstance *instance);
zorUInt32 zorXLLGetDownMixFlag(zorDecoderXLLInstance *instance);
zorUInt32 zorXLLGetDownMixType(zorDecoderXLLInstance *instance);
zorInt32 zorXLLGetDownMixCoeffs(zorDecoderXLLInstance *instance, zorInt32 *rowsOfSix);
zorInt32 zorXLLGetESDownMixCoefArray(zorDecoderXLLInstance *instance, zorInt32 *matrix);
zorInt32 zorXLLGetAvgESDownMixScaleCoeff(zorDecoderXLLInstance *instance, zorInt32 *scale);
zorInt32 zorXLLInitDwnMixCoeffs(zorDecoderXLLInstance *instance, struct zorDownmixer *downmixer,
                                struct zorDownmixerConfig *config);
zorInt32 zorDecoderLossLessIsEmbDwnMixFirstFrame(zorDecoderXLLInstance *instance);
void zorXLLDownMixLacunaInc(zorDecoderXLLInstance *instance);

/* ---- output ---- */

zorInt32 zorDecoderLossLessAmbisonicReconstruct(zorDecoderXLLInstance *instance, zorInt32 **channels,
                                                zorInt32 **table, const zorUInt32 *speakerMap,
                                                zorXLLDecimationHistory *history, zorUInt32 *state);
void ResetDecimationHistory(zorXLLDecimationHistory *history);
/* Finishes a block's lossless output into the CA decoder's descriptor; always 1. */
zorInt32 zorDecoderControlLossLessDownMix(zorDecoderXLLInstance *instance, zorInt32 **losslessChannels,
                                          zorPCMDescriptor *losslessDesc, zorPCMDescriptor *outputDesc,
                                          zorInt32 **bufferSetA, zorInt32 **bufferSetB,
                                          struct zorDownmixer *losslessDownmixer, struct zorDownmixer *coreDownmixer,
                                          zorInt32 **channels, zorUInt32 channelLimit);

ZOR_EXTERN_C_END

#endif
