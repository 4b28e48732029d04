/* The mixer's stages outside the coefficient-driven mixers: doubling a
 * 96 kHz secondary's rate under a 192 kHz primary, and the ratio mix of the
 * HD DVD mode, which needs no metadata. */
#include <bit>
#include <cstring>

#include "common/zor_debug.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"
#include "zor_fixed.h"

namespace {

/* 0.5048503 in Q31: the mean of two neighbours raised by 0.084 dB. */
constexpr zorInt64 kInterpolationCoeff = 1084157717;
constexpr zorInt64 kOneQ30 = zorInt64{1} << 30;

// Speaker mask bits. A bit's position is also the channel's slot index, which slotOf relies on:
// kLs, 0x8, is slot 3.
constexpr zorUInt32 kC = 0x1, kL = 0x2, kR = 0x4, kLs = 0x8, kRs = 0x10, kLsr = 0x80,
                    kRsr = 0x100, kLss = 0x200, kRss = 0x400;

// Two equal samples of 1000 give 2000 * 0.5048503 = 1009.7, rounded to 1010. The sum wraps at 32
// bits before the 64-bit product.
zorInt32 between(zorInt32 a, zorInt32 b) {
  const zorInt32 sum = zor::fx::wrapAdd(a, b);
  return zor::fx::wrap32((sum * kInterpolationCoeff + (zorInt64{1} << 30)) >> 31);
}

bool has(zorUInt32 mask, zorUInt32 bits) { return (mask & bits) == bits; }

zorUInt32 slotOf(zorUInt32 speaker) { return static_cast<zorUInt32>(std::countr_zero(speaker)); }

/* The destination slot takes the source's channel. */
void copySlot(zorPCMDescriptor &to, zorUInt32 dst, const zorPCMDescriptor &from, zorUInt32 src) {
  // The samples are not copied: both slots then share one buffer.
  to.sampleBuffer[dst] = from.sampleBuffer[src];
  to.bitWidth[dst] = from.bitWidth[src];
  to.sampleRate[dst] = from.sampleRate[src];
  to.speakerMask |= 1u << dst;
}
void clearSlot(zorPCMDescriptor &d, zorUInt32 slot) {
  d.sampleBuffer[slot] = nullptr;
  d.bitWidth[slot] = 0;
  d.sampleRate[slot] = 0;
  d.speakerMask &= ~(1u << slot);
}
// dst and src must differ, since the source is cleared last and would take the moved channel with
// it.
void moveSlot(zorPCMDescriptor &d, zorUInt32 dst, zorUInt32 src) {
  copySlot(d, dst, d, src);
  clearSlot(d, src);
}

}  // namespace

extern "C" {

// Puts each input sample at an odd output position and the raised mean of it and its predecessor
// just before it. The secondary is not changed: the result is a copied descriptor inside work,
// which must live as long as mixInput is used. An empty speaker mask passes the secondary through,
// and too many samples return 0 with mixInput still pointing at the input.
zorInt32 zorMixingInterpolate96to192(zorMixingConfig *config, const zorPCMDescriptor *secondary,
                                     zorMixingInterpolation *work,
                                     const zorPCMDescriptor **mixInput) {
  ZOR_CHECK_PTR(config, 0);
  ZOR_CHECK_PTR(secondary, 0);
  ZOR_CHECK_PTR(work, 0);
  ZOR_CHECK_PTR(mixInput, 0);
  *mixInput = secondary;
  const zorPCMDescriptor &s = *secondary;
  if (s.speakerMask == 0) return 1;
  const zorUInt32 n = s.numSamples;
  if (n > ZOR_MIXING_MAX_INTERPOLATED_INPUT) return 0;
  zorPCMDescriptor &out = work->output;
  std::memcpy(&out, &s, sizeof out);
  zorUInt32 used = 0;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    const zorInt32 *x = s.sampleBuffer[slot];
    if (!x || !(s.speakerMask >> slot & 1u)) continue;
    /* The mixer has positions for six channels; further ones are not mixed. */
    if (used == ZOR_MIXING_MAX_CHANNELS) {
      clearSlot(out, slot);
      continue;
    }
    zorInt32 *y = work->buffer[used++];
    zorInt32 &history = config->interpolationHistory[slot];
    // An empty block must leave the history alone, as there is no last sample to store.
    if (n > 0) {
      // The last sample of the previous block is the left neighbour of the first one here, so
      // blocks join without a seam. History 0 and input 100, 200 give 50, 100, 151, 200.
      y[0] = between(history, x[0]);
      for (zorUInt32 k = 0; k < n; ++k) {
        if (k > 0) y[2 * k] = between(x[k - 1], x[k]);
        y[2 * k + 1] = x[k];
      }
      history = x[n - 1];
    }
    out.sampleBuffer[slot] = y;
  }
  for (zorUInt32 &rate : out.sampleRate) rate = 192000;
  out.numSamples = 2 * n;
  *mixInput = &out;
  return 1;
}

// The two Q30 ratios add up to 2^30: a user ratio of 268435456 (0.25) leaves 805306368 (0.75) for
// the primary.
void zorMixGetUserMixRatios(const zorMixingConfig *config, zorInt32 *primaryRatio,
                            zorInt32 *secondaryRatio) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(primaryRatio);
  ZOR_CHECK_PTR_VOID(secondaryRatio);
  *secondaryRatio = config->userMixRatio;
  *primaryRatio = static_cast<zorInt32>(kOneQ30 - config->userMixRatio);
}

// The mix adds equal slots only, so a secondary channel in a slot the primary lacks would be lost.
// This moves it to the matching slot, provided the primary has that speaker and the target is
// still free. With equal flags nothing moves.
void zorMixingHDDVDMapAltSurroundChannels(const zorMixingConfig *config,
                                          const zorPCMDescriptor *primary,
                                          zorPCMDescriptor *secondaryCopy) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(primary);
  ZOR_CHECK_PTR_VOID(secondaryCopy);
  const zorUInt32 p = primary->speakerMask;
  zorPCMDescriptor &s = *secondaryCopy;
  if (config->primaryHasAltSurround == 1 && config->secondaryHasAltSurround == 0) {
    if ((p & kLss) && (s.speakerMask & kLs) && !(s.speakerMask & kLss)) moveSlot(s, slotOf(kLss), slotOf(kLs));
    if ((p & kRss) && (s.speakerMask & kRs) && !(s.speakerMask & kRss)) moveSlot(s, slotOf(kRss), slotOf(kRs));
  } else if (config->primaryHasAltSurround == 0 && config->secondaryHasAltSurround == 1) {
    if ((p & kLs) && !(s.speakerMask & kLs)) {
      if (s.speakerMask & kLss) moveSlot(s, slotOf(kLs), slotOf(kLss));
      else if (s.speakerMask & kLsr) moveSlot(s, slotOf(kLs), slotOf(kLsr));
    }
    if ((p & kRs) && !(s.speakerMask & kRs)) {
      if (s.speakerMask & kRss) moveSlot(s, slotOf(kRs), slotOf(kRss));
      else if (s.speakerMask & kRsr) moveSlot(s, slotOf(kRs), slotOf(kRsr));
    }
  }
}

void zorMixingPerformPrimarySecondaryMixWithNoMixingCoeff(zorMixingConfig *config,
                                                          zorPCMDescriptor *primary,
                                                          const zorPCMDescriptor *secondaryCopy) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(primary);
  ZOR_CHECK_PTR_VOID(secondaryCopy);
  zorInt32 wp = 0, ws = 0;
  zorMixGetUserMixRatios(config, &wp, &ws);
  zorPCMDescriptor &p = *primary;
  const zorPCMDescriptor &s = *secondaryCopy;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (!(p.speakerMask >> slot & 1u)) continue;
    zorInt32 *x = p.sampleBuffer[slot];
    if (!x) continue;
    // A missing secondary channel or a different block length leaves y null. The primary is then
    // still scaled by its ratio, so its channels keep their balance.
    const zorInt32 *y = s.numSamples == p.numSamples && (s.speakerMask >> slot & 1u)
                            ? s.sampleBuffer[slot]
                            : nullptr;
    for (zorUInt32 k = 0; k < p.numSamples; ++k) {
      const zorInt64 sum = zorInt64{x[k]} * wp + (y ? zorInt64{y[k]} * ws : 0) + (1 << 29);
      x[k] = zor::fx::wrap32(sum >> 30);
    }
    p.bitWidth[slot] = 24;
  }
  config->limitOutput = 1;
}

zorInt32 zorMixingMixPrimaryAndSecondaryWithNoMixingCoeff(zorMixingConfig *config,
                                                          zorPCMDescriptor *primary,
                                                          const zorPCMDescriptor *secondary) {
  ZOR_CHECK_PTR(config, 1);
  if (!primary || !secondary) return 1;
  zorUInt32 pa = 0, sa = 0;
  zorMixingConvertChMaskToSpkrActChMask(primary->speakerMask, &pa);
  zorMixingConvertChMaskToSpkrActChMask(secondary->speakerMask, &sa);
  zorPCMDescriptor copy;
  // Channels are remapped in a local descriptor, so the caller's secondary keeps its slots; its
  // samples are shared and only read.
  std::memcpy(&copy, secondary, sizeof copy);
  constexpr zorUInt32 kActC = 0x1, kActLR = 0x2;
  // A secondary with kActC but not kActLR, under a primary with the reverse, goes into both kL and
  // kR, each at the full secondary ratio.
  if ((sa & kActC) && !(sa & kActLR) && (pa & kActLR) && !(pa & kActC)) {
    copySlot(copy, slotOf(kL), *secondary, slotOf(kC));
    copySlot(copy, slotOf(kR), *secondary, slotOf(kC));
    clearSlot(copy, slotOf(kC));
  } else if (sa == 0 && config->numSecDecChannels == 1) {
    if (secondary->speakerMask == 0) return 1;
    const zorUInt32 first = static_cast<zorUInt32>(std::countr_zero(secondary->speakerMask));
    if (first >= ZOR_PCM_NUM_SLOTS) return 1;
    if (primary->speakerMask & kC) {
      copySlot(copy, slotOf(kC), *secondary, first);
      // The slot just filled may be the source itself, and clearing it would drop the channel.
      if (first != slotOf(kC)) clearSlot(copy, first);
    } else if (has(primary->speakerMask, kL | kR)) {
      copySlot(copy, slotOf(kL), *secondary, first);
      copySlot(copy, slotOf(kR), *secondary, first);
      if (first != slotOf(kL) && first != slotOf(kR)) clearSlot(copy, first);
    } else {
      return 1;
    }
  } else if (sa == 0) {
    return 1;
  } else {
    zorMixingHDDVDMapAltSurroundChannels(config, primary, &copy);
  }
  zorMixingPerformPrimarySecondaryMixWithNoMixingCoeff(config, primary, &copy);
  return 1;
}

}  // extern "C"
