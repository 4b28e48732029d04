/* Lossless extension services of a build without lossless decoding: the
 * stream is treated as carrying no usable lossless data. */
#include "extensions/xll/zor_xll_decoder.h"

#include <string.h>

#include "common/zor_debug.h"

extern "C" {

// Answers the lossless decoder's calls without decoding any samples. Create obtains a zeroed
// instance, Initialize clears it again and stores the settings, and Destroy hands it to the free
// callback if there is one. Frame start fails on every call and zeroes the record's segment
// counts, so the sub-sub-frame query fails as well while they stay zero. The combining, mapping
// and downmix steps leave the sample buffers as they were, and the channel and downmix queries
// report zero or failure.
zorUInt32 zorDecoderXLLInstance_GetSizeOf_Scratch(const ZORDecChannelLimits *limits) {
  const zorUInt32 c = limits ? limits->maxChannels : ZOR_DEFAULT_MAX_CHANNELS;
  const zorUInt32 s = limits ? limits->maxChannelSets : ZOR_DEFAULT_MAX_CHANNEL_SETS;
  // The final 8 bytes leave room for Create to round the scratch address up to a multiple of 8.
  // With 6 channels and 4 sets the sum is 18488 + 1536 + 6 * 2272 + 8 = 33664.
  return 18488 + ((s * 384 + 7) & ~7u) + c * (2048 + 128 + 64 + 32) + 8;
}

// Picks the memory in a fixed order: the alloc callback first, then an instance already in *slot,
// then the scratch block. With an alloc callback, scratch is ignored and an earlier *slot value is
// overwritten; if that allocation fails, *slot keeps its old value.
zorInt32 zorDecoderXLLInstance_Create(zorDecoderXLLInstance **slot, void *scratch,
                                      const ZORDecMemoryCallbacks *callbacks, const ZORDecChannelLimits *limits) {
  (void)limits;
  ZOR_CHECK_PTR(slot, zorFalse);
  if (callbacks != nullptr && callbacks->alloc != nullptr) {
    void *block = callbacks->alloc(sizeof(zorDecoderXLLInstance), ZOR_MEMTYPE_XLL_INSTANCE, callbacks->userData);
    if (block == nullptr) return zorFalse;
    *slot = static_cast<zorDecoderXLLInstance *>(block);
  } else if (*slot == nullptr) {
    if (scratch == nullptr) return zorFalse;
    // Rounds up to the next multiple of 8: an address ending in 0x3 moves to 0x8, one ending in
    // 0x8 stays. At most 7 bytes are lost.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(scratch) + 7) & ~static_cast<uintptr_t>(7);
    *slot = reinterpret_cast<zorDecoderXLLInstance *>(aligned);
  }
  // Runs for all three memory sources, so an instance the caller placed in *slot loses its
  // contents too.
  memset(*slot, 0, sizeof(zorDecoderXLLInstance));
  return zorTrue;
}

// The instance does not record where its memory came from. Pass a free callback only for a block
// that the matching alloc supplied; for caller memory pass null callbacks or a null free.
zorInt32 zorDecoderXLLInstance_Destroy(zorDecoderXLLInstance *instance, const ZORDecMemoryCallbacks *callbacks) {
  if (instance != nullptr && callbacks != nullptr && callbacks->free != nullptr)
    callbacks->free(instance, callbacks->userData);
  return zorTrue;
}

void zorDecoderXLLInstance_Flush(zorDecoderXLLInstance *instance) {
  if (instance != nullptr) memset(instance, 0, sizeof(*instance));
}

zorInt32 zorDecoderLossLessInitialize(const zorDecoderLossLessSettings *settings, zorDecoderXLLInstance *instance) {
  ZOR_CHECK_PTR(instance, zorFalse);
  // Tested before the flush, so a null settings pointer leaves the instance unchanged.
  if (settings == nullptr) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid Config Pointer\n");
    return zorFalse;
  }
  // Must come before the copy, because the flush zeroes the settings along with the rest. For the
  // same reason the argument must not point at the instance's own settings.
  zorDecoderXLLInstance_Flush(instance);
  instance->settings = *settings;
  return zorTrue;
}

zorInt32 zorDecoderLossLessFrameStart(zorDecoderLossLessRecord *record, zorUInt32 *segmentsPerSubSubFrame) {
  // The outputs are cleared before the failure is returned, so a caller that reads them anyway
  // finds zeros and not values from an earlier frame.
  if (segmentsPerSubSubFrame != nullptr) *segmentsPerSubSubFrame = 0;
  if (record != nullptr) {
    record->segmentsPerFrame = 0;
    record->segmentsPerSubSubFrame = 0;
    record->valid = 0;
  }
  ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error decoding XLL Common Header\n");
  return zorFalse;
}

zorInt32 zorDecoderLossLessDecodePartial(zorDecoderLossLessRecord *record, zorUInt32 channelSetGroup) {
  (void)record;
  (void)channelSetGroup;
  return zorFalse;
}

zorInt32 zorDecoderLossLessGetNumSubSubFrames(zorDecoderLossLessRecord *record, zorUInt32 *count) {
  ZOR_CHECK_PTR(count, zorFalse);
  *count = 0;
  // Guards the division below; *count is already 0 on this path. With 16 segments per frame and 4
  // per sub-sub-frame the result is 4, and a remainder is dropped.
  if (record == nullptr || record->segmentsPerSubSubFrame == 0) return zorFalse;
  *count = record->segmentsPerFrame / record->segmentsPerSubSubFrame;
  return zorTrue;
}

void zorSetupScalableLSBs(zorDecoderLossLessRecord *record, zorUInt32 *segmentCounts) {
  (void)record;
  (void)segmentCounts;
}

// Reports success with the channels unchanged, so a caller does not treat the skipped stage as an
// error.
zorInt32 zorXLLMSBLSB(zorDecoderLossLessRecord *record, zorUInt32 band, zorUInt32 segment, zorInt32 **channels) {
  (void)record;
  (void)band;
  (void)segment;
  (void)channels;
  return zorTrue;
}

void zorDecoderLossLessInverseScaleLossy(zorDecoderXLLInstance *instance, zorInt32 **channels, zorInt32 scale,
                                         zorUInt32 coreChannels, zorUInt32 coreBitWidth) {
  (void)instance;
  (void)channels;
  (void)scale;
  (void)coreChannels;
  (void)coreBitWidth;
}

// Only validates the pointers; on success the channels keep the samples they came in with.
zorInt32 zorDecoderLossLessCombine(zorDecoderLossLessRecord *record, zorInt32 **channels) {
  if (record == nullptr || channels == nullptr) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
    return zorFalse;
  }
  return zorTrue;
}

zorInt32 zorDecoderLossLessOutputCore(zorDecoderLossLessRecord *record, zorInt32 **channels, zorInt32 **table) {
  if (record == nullptr || channels == nullptr || table == nullptr) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
    return zorFalse;
  }
  return zorTrue;
}

// Drops the valid mark only; the segment counts stay until the next frame start clears them.
void zorDecoderLossLessFrameEnd(zorDecoderLossLessRecord *record) {
  if (record != nullptr) record->valid = 0;
}

void zorXLLDecrementFrameDelay(zorDecoderLossLessRecord *record) {
  if (record == nullptr || record->instance == nullptr) return;
  zorDecoderXLLInstance *x = record->instance;
  // Stops at 0, so a delay of 2 goes 1, 0, 0 over three calls. The active flag stays set, and a
  // freshly zeroed instance does not count at all.
  if (x->frameDelayActive && x->frameDelay > 0) --x->frameDelay;
}

zorInt32 zorUseLossyDecoder(zorDecoderXLLInstance *instance, zorUInt32 codingMode) {
  (void)instance;
  // Mode 1 is the single value answered with zorFalse; the instance plays no part in the choice.
  return codingMode == 1 ? zorFalse : zorTrue;
}

void zorDecoderLossLessMapCoreChXLLCh(zorUInt32 losslessChannels, const zorUInt8 *channelMap,
                                      const zorUInt32 *speakerTable, zorInt32 **outputChannels,
                                      zorInt32 **losslessChannelPtrs, zorUInt32 coreChannels) {
  (void)losslessChannels;
  (void)channelMap;
  (void)speakerTable;
  (void)outputChannels;
  (void)losslessChannelPtrs;
  (void)coreChannels;
}

// Returns zorTrue without writing channelToSpeaker or speakerPtrs, so the caller must have given
// both usable values beforehand.
zorInt32 zorDecoderLossLessMapXLLCh(zorUInt32 losslessChannels, const zorUInt8 *channelMap,
                                    const zorUInt32 *speakerTable, zorUInt32 *channelToSpeaker,
                                    zorInt32 **channels, zorInt32 **speakerPtrs) {
  (void)losslessChannels;
  (void)channelMap;
  (void)speakerTable;
  (void)channelToSpeaker;
  (void)channels;
  (void)speakerPtrs;
  return zorTrue;
}

void zorDecoderXLLGetLLChlMap(zorDecoderXLLInstance *instance, zorUInt32 coreAmode) {
  (void)instance;
  (void)coreAmode;
}

zorUInt32 zorDecoderXLLGetChannelMask(zorDecoderXLLInstance *instance, zorUInt32 representationType,
                                      zorUInt32 remapDisabled) {
  (void)instance;
  (void)representationType;
  (void)remapDisabled;
  return 0;
}

zorUInt32 zorDecoderXLLGetLLAMODE(zorDecoderXLLInstance *instance, zorUInt32 *channelSet, zorUInt32 flag) {
  (void)instance;
  (void)flag;
  // The set index is cleared as well, so it agrees with the returned 0.
  if (channelSet != nullptr) *channelSet = 0;
  return 0;
}

void zorXLLDeriveNumXChannels(zorDecoderXLLInstance *instance, zorUInt32 *count) {
  (void)instance;
  if (count != nullptr) *count = 0;
}

void zorXLLGetNumChannelsInPrimaryChSetGrp(zorDecoderXLLInstance *instance, zorUInt32 *count) {
  (void)instance;
  if (count != nullptr) *count = 0;
}

zorInt32 zorXLLHasEmbeddedCoeffs(zorDecoderXLLInstance *instance) {
  (void)instance;
  return zorFalse;
}

zorUInt32 zorXLLGetDownMixFlag(zorDecoderXLLInstance *instance) {
  (void)instance;
  return 0;
}

zorUInt32 zorXLLGetDownMixType(zorDecoderXLLInstance *instance) {
  (void)instance;
  return 0;
}

// The rows are not written, not even with zeros, so the result must be checked before reading
// them. The two getters below behave the same way.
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

zorInt32 zorXLLInitDwnMixCoeffs(zorDecoderXLLInstance *instance, struct zorDownmixer *downmixer,
                                struct zorDownmixerConfig *config) {
  (void)instance;
  (void)downmixer;
  (void)config;
  return zorTrue;  // nothing embedded to reverse
}

zorInt32 zorDecoderLossLessIsEmbDwnMixFirstFrame(zorDecoderXLLInstance *instance) {
  // Clears the stored flag as well as answering no, so code that reads the field directly sees the
  // same state.
  if (instance != nullptr) instance->embDwnMixFirstFrame = 0;
  return zorFalse;
}

void zorXLLDownMixLacunaInc(zorDecoderXLLInstance *instance) { (void)instance; }

zorInt32 zorDecoderLossLessAmbisonicReconstruct(zorDecoderXLLInstance *instance, zorInt32 **channels,
                                                zorInt32 **table, const zorUInt32 *speakerMap,
                                                zorXLLDecimationHistory *history, zorUInt32 *state) {
  (void)instance;
  (void)channels;
  (void)table;
  (void)speakerMap;
  (void)history;
  (void)state;
  return zorTrue;
}

void ResetDecimationHistory(zorXLLDecimationHistory *history) {
  if (history != nullptr) memset(history, 0, sizeof(*history));
}

// Succeeds without touching the descriptors, buffers or downmixers; whatever the output held
// before the call is what remains.
zorInt32 zorDecoderControlLossLessDownMix(zorDecoderXLLInstance *instance, zorInt32 **losslessChannels,
                                          zorPCMDescriptor *losslessDesc, zorPCMDescriptor *outputDesc,
                                          zorInt32 **bufferSetA, zorInt32 **bufferSetB,
                                          struct zorDownmixer *losslessDownmixer, struct zorDownmixer *coreDownmixer,
                                          zorInt32 **channels, zorUInt32 channelLimit) {
  (void)instance;
  (void)losslessChannels;
  (void)losslessDesc;
  (void)outputDesc;
  (void)bufferSetA;
  (void)bufferSetB;
  (void)losslessDownmixer;
  (void)coreDownmixer;
  (void)channels;
  (void)channelLimit;
  return zorTrue;
}

}  // extern "C"
