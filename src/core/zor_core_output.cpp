/* Core output stage and channel mapping. */
#include "core/zor_core_output.h"

#include <string.h>

#include "zor_fixed.h"
#include "common/zor_debug.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"

namespace {

constexpr zorUInt32 kLfeBit = 0x20u;

// One channel arrangement: the first count entries of slots give the speakers of channel buffers
// 0, 1 and so on. The remaining entries are zero-filled and must not be read as speakers.
struct AmodeLayout {
  zorUInt32 count;
  zorUInt8 slots[5];
};

/* Speaker slot of each channel buffer, per AMODE. */
constexpr AmodeLayout kLayouts[10] = {
    {1, {ZOR_PCM_SLOT_C}},
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}},
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}},
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}},
    {2, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}},
    {3, {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R}},
    {3, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_CS}},
    {4, {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_CS}},
    {4, {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}},
    {5, {ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_LS, ZOR_PCM_SLOT_RS}},
};

// An AMODE of 10 or more counts as no channels, which keeps the callers' loops and pair tests from
// indexing past kLayouts.
zorUInt32 channelsOf(zorUInt32 amode) { return amode < 10 ? kLayouts[amode].count : 0; }

void sumDiffPair(zorInt32 *const *channels, zorUInt32 left, zorUInt32 samples) {
  zorInt32 *l = channels[left], *r = channels[left + 1];
  if (l == nullptr || r == nullptr) {
    ZOR_ASSERT_REPORT(l == nullptr ? l : r);
    return;
  }
  for (zorUInt32 i = 0; i < samples; ++i) {
    // Both inputs are taken before either buffer is written, since the conversion is in place: 5
    // and 3 become 8 and 2.
    const zorInt32 a = l[i], b = r[i];
    l[i] = zor::fx::wrapAdd(a, b);
    r[i] = zor::fx::wrapSub(a, b);
  }
}

bool hasCore(const zorAssetSegments *s) {
  return s->bPresent[ZOR_ASSET_CORE] != 0 || s->bPresent[ZOR_ASSET_EXSS_CORE] != 0;
}

}  // namespace

extern "C" {

void zorDecoderProcessSumDiff(const zorDecoderCore *core, zorInt32 *const *channels, zorUInt32 samples) {
  ZOR_CHECK_PTR_VOID(core);
  ZOR_CHECK_PTR_VOID(channels);
  const zorCoreFrameHeader &h = core->frameHeader;
  const zorUInt32 amode = h.AMODE;
  // AMODE 5, 7 and 9 put the centre in buffer 0, so their left/right pair starts at buffer 1.
  const zorUInt32 front = (amode == 5 || amode == 7 || amode == 9) ? 1 : 0;
  const zorUInt32 count = channelsOf(amode);
  /* A pair is converted only where the AMODE has both channels: the flags
   * come from the stream and may ask for a pair a layout does not carry. */
  if ((h.frontSumDiff > 0 || amode == 3) && front + 1 < count) sumDiffPair(channels, front, samples);
  // AMODE 9 has front 1 and count 5, so 4 < 5 holds and buffers 3 and 4 are converted. AMODE 7 has
  // only four channels: 4 < 4 fails and its single surround is left alone.
  if (h.surroundSumDiff > 0 && front + 3 < count) sumDiffPair(channels, front + 2, samples);
}

void zorDecoderLimitandDitherCore(zorInt32 *buffer, zorUInt32 *limiterState, zorUInt32 bitWidth, zorUInt32 samples) {
  (void)limiterState;
  ZOR_CHECK_PTR_VOID(buffer);
  // Other widths leave the buffer as it is. The limits are formed in 64 bits because width 32
  // needs 1 << 31, too large for a signed 32-bit value; width 24 gives -8388608 to 8388607.
  if (bitWidth < 2 || bitWidth > 32) return;
  // Both limits fit 32 bits for every width: a 32-bit clamp, which vectorises.
  const zorInt32 hi = static_cast<zorInt32>((zorInt64{1} << (bitWidth - 1)) - 1);
  const zorInt32 lo = static_cast<zorInt32>(-(zorInt64{1} << (bitWidth - 1)));
  for (zorUInt32 i = 0; i < samples; ++i) {
    const zorInt32 v = buffer[i];
    buffer[i] = v > hi ? hi : (v < lo ? lo : v);
  }
}

void zorDecoderLimitandDither(zorDecoderCore *core, zorInt32 *const *channels, zorUInt32 samples,
                              zorUInt32 *limiterState) {
  ZOR_CHECK_PTR_VOID(core);
  ZOR_CHECK_PTR_VOID(channels);
  ZOR_CHECK_PTR_VOID(core->subbandSamples);
  if (samples > 0) {
    zorUInt32 primaries = core->subbandSamples->channels;
    // The count comes from the subband record, so it is capped before it indexes the channel
    // array.
    if (primaries > ZOR_CORE_EXT_PRM_CHANNELS) primaries = ZOR_CORE_EXT_PRM_CHANNELS;
    for (zorUInt32 c = 0; c < primaries; ++c)
      zorDecoderLimitandDitherCore(channels[c], limiterState ? limiterState + c : nullptr, 24, samples);
    if (core->frameHeader.lfeFlag != 0) {
      if (channels[ZOR_CORE_OUTPUT_LFE_INDEX] == nullptr)
        ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
      else
        zorDecoderLimitandDitherCore(channels[ZOR_CORE_OUTPUT_LFE_INDEX],
                                     limiterState ? limiterState + ZOR_CORE_LIMITER_STATES - 1 : nullptr, 24,
                                     samples);
    }
  }
  core->subbandSamples->bitWidth = 24;
}

void zorDecoderInitDitherLimit(zorUInt32 *limiterState) {
  ZOR_CHECK_PTR_VOID(limiterState);
  memset(limiterState, 0, ZOR_CORE_LIMITER_STATES * sizeof(zorUInt32));
}

zorInt32 zorDecoderCoreMapCoreCh(const zorDecoderCore *core, zorInt32 **slots, zorInt32 *const *channels,
                                 zorUInt32 amode, zorUInt32 lfeFlag, zorUInt32 *speakerMask, zorUInt32 *flags) {
  ZOR_CHECK_PTR(slots, zorFalse);
  ZOR_CHECK_PTR(speakerMask, zorFalse);
  *speakerMask = 0;
  // Slots and mask are cleared before the core is checked, so a call refused for an uninitialised
  // core leaves no pointers from an earlier one.
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) slots[s] = nullptr;
  if (core == nullptr || !core->initialised) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Core not initialised\n");
    return zorFalse;
  }
  ZOR_CHECK_PTR(channels, zorFalse);
  if (lfeFlag == 1) {
    slots[ZOR_PCM_SLOT_LFE1] = channels[ZOR_CORE_OUTPUT_LFE_INDEX];
    *speakerMask |= kLfeBit;
  }
  // An AMODE without a layout maps nothing here, yet the call still returns zorTrue.
  for (zorUInt32 c = 0; c < channelsOf(amode); ++c) {
    slots[kLayouts[amode].slots[c]] = channels[c];
    *speakerMask |= 1u << kLayouts[amode].slots[c];
  }
  // AMODE 4 fills the same two slots as AMODE 1 to 3, so only the flag tells it apart. For other
  // modes *flags keeps the caller's value.
  if (amode == 4 && flags != nullptr) *flags = ZOR_PCM_FLAG_LTRT;
  return zorTrue;
}

void zorDecoderDeriveAMODEFromSpeakerOut(zorUInt32 speakerOutMask, zorUInt32 *amode) {
  ZOR_CHECK_PTR_VOID(amode);
  // The LFE bit is dropped first, so 0x3F and 0x1F both give 9. This is not an exact inverse of
  // the mapping: AMODE 1 to 3 share their slots, and a plain left/right mask comes back as 2.
  switch (speakerOutMask & ~kLfeBit) {
    case 0x1: *amode = 0; break;
    case 0x6: *amode = 2; break;
    case 0x7: *amode = 5; break;
    case 0x1E: *amode = 8; break;
    case 0x1F: *amode = 9; break;
    case 0x46: *amode = 6; break;
    case 0x47: *amode = 7; break;
    case ZOR_SPEAKER_OUT_LTRT: *amode = 4; break;
    default: *amode = 9; break;
  }
}

zorUInt32 zorDecoderGetNumSpkrOutFromSpkrOutMask(zorUInt32 speakerMask, zorUInt32 excludeLfe) {
  // A mask of 0x3F counts 6, or 5 with excludeLfe set.
  zorUInt32 m = speakerMask & ((1u << ZOR_PCM_NUM_SLOTS) - 1);
  if (excludeLfe) m &= ~kLfeBit;
  return static_cast<zorUInt32>(__builtin_popcount(m));
}

zorInt32 zorDecoderPerformESInverseDownmix(zorCoreOutputStage *ca, const zorAssetSegments *segments,
                                           zorUInt32 first, zorUInt32 second) {
  (void)ca;
  (void)segments;
  (void)first;
  (void)second;
  return zorTrue;
}

zorInt32 zorDecoderPerformDownmix(zorCoreOutputStage *ca, const zorCoreOutputPrevious *previous,
                                  const zorAssetSegments *segments, zorUInt32 blocksPerFrame,
                                  zorPCMDescriptor *desc, zorUInt32 *changed) {
  ZOR_CHECK_PTR(ca, zorFalse);
  ZOR_CHECK_PTR(segments, zorFalse);
  ZOR_CHECK_PTR(desc, zorFalse);
  ZOR_CHECK_PTR(changed, zorFalse);
  ZOR_CHECK_PTR(ca->core, zorFalse);
  ZOR_CHECK_PTR(ca->coreDownmixer, zorFalse);
  zorDownmixer *dm = ca->coreDownmixer;

  // The lossless decoder has no initial decoding delay: its output is used
  // from the first frame, so the previous frame's layout is not needed here.
  (void)previous;
  // A lossless frame is finished by the lossless control alone: the core steps below are skipped
  // and *changed is not written here.
  if (segments->bPresent[ZOR_ASSET_XLL] && ca->losslessDecoding == 1) {
    ZOR_CHECK_PTR(ca->lossless, zorFalse);
    return zorDecoderControlLossLessDownMix(ca->lossless, ca->losslessChannels, ca->losslessOutput, ca->output,
                                            ca->losslessBuffersA, ca->losslessBuffersB, ca->losslessDownmixer, dm,
                                            ca->channels, ca->channelLimit);
  }

  // With neither core asset present nothing is done and the call still succeeds.
  if (hasCore(segments)) {
    ZOR_CHECK_PTR(ca->channels, zorFalse);
    const zorUInt32 n = desc->numSamples;
    // The order matters: the sum of two 24-bit values can need 25 bits, so the clamp comes after
    // it and the downmix gets limited input.
    zorDecoderProcessSumDiff(ca->core, ca->channels, n);
    zorDecoderLimitandDither(ca->core, ca->channels, n, ca->core->limiterState);
    // The downmix works in place, with the same channel array as input and output. *changed is
    // only ever raised here, so the caller has to clear it beforehand.
    if (dm->enable != 0) {
      ZOR_CHECK_PTR(ca->output, zorFalse);
      *changed = 1;
      const zorUInt32 block = ca->output->numSamples;
      zorDownmixerPerformDownmix(dm, ca->channels, ca->channels, block, blocksPerFrame * block);
      zorDownmixerSetupPCMDescriptor(dm, ca->channels, desc);
    }
  }
  return zorTrue;
}

}  // extern "C"
