// Stages of the lossless decoder that are not built yet: the downmix stages
// leave the core output as it is, and the queries report nothing present.
#include <cstring>

#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_decoder.h"

extern "C" {

zorInt32 zorXLLInitDwnMixCoeffs(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                struct zorDownmixer *coreDownmixer) {
  (void)instance;
  (void)xllDownmixer;
  (void)coreDownmixer;
  return zorTrue;
}

// Makes every decoded channel an output channel and notes the last decoded set. The downmixers,
// representation type and rejection flag have no influence on the result.
zorInt32 zorXLLManageNumChannelsDecoded(zorDecoderXLLInstance *instance, struct zorDownmixer *xllDownmixer,
                                        struct zorDownmixer *coreDownmixer, zorUInt32 representationType,
                                        zorUInt32 soundFieldRejected) {
  (void)xllDownmixer;
  (void)coreDownmixer;
  (void)representationType;
  (void)soundFieldRejected;
  ZOR_CHECK_PTR(instance, zorFalse);
  instance->numOutputChannels = instance->numChannelsDecoded;
  // Stores an index, not a count: three decoded sets give 2. With no set decoded the earlier value
  // stays, since 0 - 1 would wrap to 255 in eight bits.
  if (instance->numChSetsDecoded) instance->lastDecodedChSet = static_cast<zorUInt8>(instance->numChSetsDecoded - 1);
  return zorTrue;
}

// The value behind soundFieldRejected is not written, so a caller has to initialise it before the
// call and will read back its own value.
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

// Reports success while llBuffers and decoded keep their contents, so later stages work on the
// samples exactly as they were passed in.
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

}  // extern "C"
