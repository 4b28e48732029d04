// Stages of the lossless decoder that are not built yet: the mapping and
// downmix stages leave the core output as it is, and the queries report
// nothing present.
#include <cstring>

#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_decoder.h"

extern "C" {

void zorDecoderXLLGetLLChlMap(zorDecoderXLLInstance *instance, zorUInt32 coreAmode) {
  (void)coreAmode;
  ZOR_CHECK_PTR_VOID(instance);
  instance->lfeLLChannelIndex = -1;
  std::memset(instance->llChannelMap, 0, sizeof instance->llChannelMap);
}

void zorDecoderXLLGetChannelMask(zorDecoderXLLInstance *instance, zorUInt32 representationType,
                                 zorUInt32 soundFieldRejected) {
  (void)representationType;
  (void)soundFieldRejected;
  ZOR_CHECK_PTR_VOID(instance);
  std::memset(instance->channelSpeaker, 0, sizeof instance->channelSpeaker);
}

zorUInt8 zorDecoderXLLGetLLAMODE(zorDecoderXLLInstance *instance, zorUInt8 *highestSet, zorUInt32 primaryOnly) {
  (void)instance;
  (void)primaryOnly;
  if (highestSet) *highestSet = 0;
  return 0;
}

void zorDecoderLossLessMapCoreChXLLCh(zorUInt32 count, zorInt32 lfeIndex, const zorUInt8 *map,
                                      zorInt32 **coreBuffers, zorInt32 **llBuffers, zorUInt32 coreChannels) {
  (void)count;
  (void)lfeIndex;
  (void)map;
  (void)coreBuffers;
  (void)llBuffers;
  (void)coreChannels;
}

zorInt32 zorDecoderLossLessMapXLLCh(zorUInt32 count, const zorUInt32 *speakerBits, zorInt32 **buffers,
                                    struct zorDownmixer *xllDownmixer, const zorPCMDescriptor *source,
                                    zorPCMDescriptor *output) {
  (void)count;
  (void)speakerBits;
  (void)buffers;
  (void)xllDownmixer;
  (void)source;
  (void)output;
  return zorTrue;
}

void zorXLLDeriveNumXChannels(zorDecoderXLLInstance *instance, zorUInt32 *count) {
  (void)instance;
  if (count) *count = 0;
}

zorInt32 zorXLLInitDwnMixCoeffs(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                struct zorDownmixer *coreDownmixer) {
  (void)instance;
  (void)xllDownmixer;
  (void)coreDownmixer;
  return zorTrue;
}

zorInt32 zorDecoderLossLessIsEmbDwnMixFirstFrame(zorDecoderXLLInstance *instance) {
  if (instance) instance->embDwnMixFirstFrame = 0;
  return zorFalse;
}

void zorXLLDownMixLacunaInc(zorDecoderXLLInstance *instance) { (void)instance; }

void zorXLLGetNumChannelsInPrimaryChSetGrp(zorDecoderXLLInstance *instance, zorUInt8 *count) {
  (void)instance;
  if (count) *count = 0;
}

zorInt32 zorXLLDeriveEmbeddedStereoDownmixCoefficients(zorDecoderXLLInstance *instance) {
  (void)instance;
  return zorFalse;
}

zorInt32 zorDecoderLossLessInverseScaleLossy(zorDecoderXLLInstance *instance, zorInt32 **buffers,
                                             zorUInt32 samples, zorUInt32 coreChannels, zorUInt32 coreLfe) {
  (void)instance;
  (void)buffers;
  (void)samples;
  (void)coreChannels;
  (void)coreLfe;
  return zorTrue;
}

zorInt32 zorXLLManageNumChannelsDecoded(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                        struct zorDownmixer *coreDownmixer, zorUInt32 representationType,
                                        zorUInt32 soundFieldRejected) {
  (void)xllDownmixer;
  (void)coreDownmixer;
  (void)representationType;
  (void)soundFieldRejected;
  ZOR_CHECK_PTR(instance, zorFalse);
  instance->numOutputChannels = instance->numChannelsDecoded;
  if (instance->numChSetsDecoded) instance->lastDecodedChSet = static_cast<zorUInt8>(instance->numChSetsDecoded - 1);
  return zorTrue;
}

zorInt32 zorManageCfgForNotOne2OneCh2Spkr(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                          struct zorDownmixer *coreDownmixer, zorUInt32 representationType,
                                          zorUInt32 corePresent, zorUInt32 *soundFieldRejected,
                                          zorInt32 soundFieldIndex) {
  (void)instance;
  (void)xllDownmixer;
  (void)coreDownmixer;
  (void)representationType;
  (void)corePresent;
  (void)soundFieldRejected;
  (void)soundFieldIndex;
  return zorTrue;
}

zorInt32 zorDecoderLossLessAmbisonicReconstruct(zorDecoderXLLInstance *instance, zorInt32 **llBuffers,
                                                zorPCMDescriptor *decoded, void *a, void *b, void *c) {
  (void)instance;
  (void)llBuffers;
  (void)decoded;
  (void)a;
  (void)b;
  (void)c;
  return zorTrue;
}

zorUInt32 zorXLLHasEmbeddedCoeffs(zorDecoderXLLInstance *instance) {
  (void)instance;
  return 0;
}

zorUInt32 zorXLLGetDownMixFlag(zorDecoderXLLInstance *instance) {
  (void)instance;
  return 0;
}

zorUInt32 zorXLLGetDownMixType(zorDecoderXLLInstance *instance) {
  (void)instance;
  return 0;
}

zorInt32 zorXLLGetDownMixCoeffs(zorDecoderXLLInstance *instance, zorInt32 *rowsOfSix) {
  (void)instance;
  (void)rowsOfSix;
  return zorFalse;
}

zorInt32 zorXLLGetESDownMixCoefArray(zorDecoderXLLInstance *instance, zorInt32 *matrix) {
  (void)instance;
  (void)matrix;
  return zorFalse;
}

zorInt32 zorXLLGetAvgESDownMixScaleCoeff(zorDecoderXLLInstance *instance, zorInt32 *scale) {
  (void)instance;
  (void)scale;
  return zorFalse;
}

zorInt32 zorDecoderControlLossLessDownMix(zorDecoderLossLessContext *context, zorInt32 **outputBuffers,
                                          zorPCMDescriptor *decoded, zorPCMDescriptor *output, void *a, void *b,
                                          struct zorDownmixer *xllDownmixer, struct zorDownmixer *coreDownmixer,
                                          zorInt32 **coreBuffers, zorUInt32 unused) {
  (void)context;
  (void)outputBuffers;
  (void)decoded;
  (void)output;
  (void)a;
  (void)b;
  (void)xllDownmixer;
  (void)coreDownmixer;
  (void)coreBuffers;
  (void)unused;
  return zorTrue;
}

}  // extern "C"
