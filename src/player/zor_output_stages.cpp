/* The player's output stages and the post-process-only path. */
#include "player/zor_output_stages.h"

#include "common/zor_debug.h"
#include "core/zor_core_output.h"
#include "downmixer/zor_downmixer_pcm_descriptor.h"
#include "zor_fixed.h"

namespace {

constexpr zorUInt32 kSlots = ZOR_PCM_NUM_SLOTS;
constexpr zorUInt32 kLs = 0x8, kRs = 0x10, kLfe = 0x20, kLsr = 0x80, kRsr = 0x100, kLss = 0x200,
                    kRss = 0x400;
constexpr zorUInt32 kMaxPostProcessSamples = 512, kMaxPostProcessRate = 384000;

/* zorRound24To16Bit in 32-bit steps the compiler can vectorise: beyond
 * +-2^24 the result saturates anyway, so the input is clamped there first;
 * the quotient truncates toward zero. */
inline zorInt32 round24To16One(zorInt32 x) {
  x = x > (1 << 24) ? (1 << 24) : (x < -(1 << 24) ? -(1 << 24) : x);
  zorInt32 v = x > 0 ? x + 128 : x - 128;
  v = v > 0x7FFFFF ? 0x7FFFFF : (v < -8388608 ? -8388608 : v);
  return (v + ((v >> 31) & 255)) >> 8;
}

ZOR_VECTOR_KERNEL void round24To16(zorInt32 *x, zorUInt32 n) {
  for (zorUInt32 i = 0; i < n; ++i) x[i] = round24To16One(x[i]);
}

ZOR_VECTOR_KERNEL void shiftSamples(zorInt32 *x, zorUInt32 n, zorInt32 shift) {
  for (zorUInt32 i = 0; i < n; ++i) x[i] = zor::fx::shiftWrap(x[i], shift);
}

}  // namespace

void zorMoveSpeaker(zorPCMDescriptor *desc, zorUInt32 dst, zorUInt32 dstBit, zorUInt32 src,
                    zorUInt32 srcBit) {
  ZOR_CHECK_PTR_VOID(desc);
  if (dst >= kSlots || src >= kSlots) return;
  desc->speakerMask &= ~srcBit;
  desc->sampleBuffer[dst] = desc->sampleBuffer[src];
  desc->bitWidth[dst] = desc->bitWidth[src];
  desc->sampleRate[dst] = desc->sampleRate[src];
  desc->sampleBuffer[src] = nullptr;
  desc->bitWidth[src] = 0;
  desc->speakerMask |= dstBit;
}

void zorRemapSurroundSpeakers(zorPCMDescriptor *desc, zorUInt32 target) {
  ZOR_CHECK_PTR_VOID(desc);
  if ((target | kLfe) != 0x3F) return;
  const zorUInt32 m = desc->speakerMask;
  const bool rear = (m & (kLsr | kRsr)) != 0, side = (m & (kLss | kRss)) != 0;
  if ((rear && side) || !(rear || side) || (m & (kLs | kRs)) != 0) return;
  if (desc->speakerMask & kLss) zorMoveSpeaker(desc, 3, kLs, 9, kLss);
  if (desc->speakerMask & kRss) zorMoveSpeaker(desc, 4, kRs, 10, kRss);
  if (desc->speakerMask & kLsr) zorMoveSpeaker(desc, 3, kLs, 7, kLsr);
  if (desc->speakerMask & kRsr) zorMoveSpeaker(desc, 4, kRs, 8, kRsr);
}

zorInt32 zorRound24To16Bit(zorInt32 sample) { return round24To16One(sample); }

zorInt32 zorConvertPCMBitWidth(zorPCMDescriptor *desc, zorUInt32 width, zorUInt32 *forceMono) {
  ZOR_CHECK_PTR(desc, 0);
  const zorUInt32 mask = desc->speakerMask;
  zorUInt32 w0 = 0;
  for (zorUInt32 s = 0; s < kSlots && w0 == 0; ++s)
    if (mask >> s & 1u) w0 = desc->bitWidth[s];
  if (width == 0) {
    for (zorUInt32 s = 0; s < kSlots; ++s)
      if ((mask >> s & 1u) && desc->bitWidth[s] != w0 && forceMono != nullptr) *forceMono = 1;
    return 1;
  }
  for (zorUInt32 s = 0; s < kSlots; ++s) {
    if (!(mask >> s & 1u)) continue;
    zorInt32 *x = desc->sampleBuffer[s];
    const zorUInt32 n = desc->numSamples;
    if (desc->bitWidth[s] == 24 && width == 16) {
      if (x == nullptr) return 0;
      round24To16(x, n);
      desc->bitWidth[s] = 16;
    }
    if (desc->bitWidth[s] == width) continue;
    if (x == nullptr) return 0;
    const zorInt32 from = desc->bitWidth[s] > 24 ? 24 : desc->bitWidth[s];
    shiftSamples(x, n, static_cast<zorInt32>(width) - from);
    desc->bitWidth[s] = static_cast<zorUInt16>(width);
  }
  return 1;
}

void zorRunPostProcessingCallback(zorPostProcessingCallback callback, void *userData,
                                  zorPCMDescriptor *desc, zorUInt32 *pcmModified) {
  ZOR_CHECK_PTR_VOID(desc);
  if (callback == nullptr) return;
  if (pcmModified != nullptr) *pcmModified = 1;
  zorPCMDescriptor replacement = *desc;
  callback(desc, &replacement, userData);
  *desc = replacement;
}

zorInt32 zorPostProcessInputIsValid(const zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR(desc, 0);
  // The chain copies into 512-sample areas, shifts by 24 minus the width and
  // divides by the frame length.
  if (desc->numSamples < 1 || desc->numSamples > kMaxPostProcessSamples) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Cannot post-process %u samples\n", desc->numSamples);
    return 0;
  }
  for (zorUInt32 s = 0; s < kSlots; ++s) {
    if (!(desc->speakerMask >> s & 1u)) continue;
    if (desc->sampleBuffer[s] == nullptr || desc->bitWidth[s] < 1 || desc->bitWidth[s] > 32 ||
        desc->sampleRate[s] < 1 || desc->sampleRate[s] > kMaxPostProcessRate) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Cannot post-process channel %u\n", s);
      return 0;
    }
  }
  return 1;
}

void zorWidenTo24Bits(zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR_VOID(desc);
  for (zorUInt32 s = 0; s < kSlots; ++s) {
    if (!(desc->speakerMask >> s & 1u) || desc->bitWidth[s] >= 24 || desc->sampleBuffer[s] == nullptr)
      continue;
    shiftSamples(desc->sampleBuffer[s], desc->numSamples, 24 - desc->bitWidth[s]);
    desc->bitWidth[s] = 24;
  }
}

zorInt32 zorComboDownmixSetup(zorDownmixer *dm, zorUInt32 outputMask, const zorCoreAuxInfo *aux,
                              zorUInt32 auxSourceChannels) {
  ZOR_CHECK_PTR(dm, 0);
  zorUInt32 amode = 0;
  zorDecoderDeriveAMODEFromSpeakerOut(outputMask, &amode);
  const zorUInt32 lfe = (outputMask & kLfe) ? 1 : 0;
  zorInt32 result = zorDownmixerInitialiseDefaultCoefficients(dm, static_cast<zorInt32>(amode),
                                                              static_cast<zorInt32>(lfe));
  if (result == 1 && aux != nullptr && aux->embeddedDownmixPresent == 1 &&
      dm->destinationAmode == zorDownmixerAmodeFromDownmixType(aux->downmixType)) {
    result = zorDownmixerInitialiseCoefficientsFromEmbeddedCodes(
        dm, aux->downmixType, aux->downmixCodes,
        static_cast<zorUInt32>(zorDownmixerNumChannels(static_cast<zorInt32>(amode))), lfe,
        auxSourceChannels);
  }
  zorDownmixerScaleCoefficients(dm);
  return result;
}

zorInt32 zorPostProcessComboDownmixBlock(zorDownmixer *dm, zorPCMDescriptor *desc,
                                         zorUInt32 subFramesPerFrame) {
  ZOR_CHECK_PTR(dm, 0);
  ZOR_CHECK_PTR(desc, 0);
  const zorInt32 result = zorComboDownmixSetup(dm, desc->speakerMask, nullptr, 0);
  if (dm->enable == 1 && desc->speakerMask == 0x3F) {
    // AMODE 9 order, the LFE last, downmixed in place.
    zorInt32 *buffers[ZOR_DOWNMIXER_MAX_CHANNELS] = {
        desc->sampleBuffer[ZOR_PCM_SLOT_C],  desc->sampleBuffer[ZOR_PCM_SLOT_L],
        desc->sampleBuffer[ZOR_PCM_SLOT_R],  desc->sampleBuffer[ZOR_PCM_SLOT_LS],
        desc->sampleBuffer[ZOR_PCM_SLOT_RS], desc->sampleBuffer[ZOR_PCM_SLOT_LFE1]};
    const zorUInt32 n = desc->numSamples;
    zorDownmixerPerformDownmix(dm, buffers, buffers, n, subFramesPerFrame * n);
    zorDownmixerSetupPCMDescriptor(dm, buffers, desc);
  }
  return result;
}
