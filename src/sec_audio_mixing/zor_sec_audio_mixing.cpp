/* The coefficient-driven mixers: the secondary added into the primary's
 * channel buffers in place, one block at a time, each gain ramped across the
 * frame from the previous frame's value. */
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

#include <bit>
#include <initializer_list>

#include "common/zor_debug.h"
#include "player/zor_peak_limiter.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_mixing_internal.h"
#include "sec_audio_mixing/zor_mixing_kernels.h"

namespace {

using namespace zor::mixing;

// Mixes a block of secondary audio into the primary's buffers. zorMixingMixPrimaryAndSecondary
// picks one of two mixers, and both load coefficients, map mix-out positions to buffer slots, ramp
// the primary and add the secondary, scale the primary channels left over, and finish with the
// limiter. They share framePosition, which places the block within the frame's gain ramps, and
// prevValid, which tells whether the previous frame's gains may be used as a start. framePosition
// may move on only after the block's last ramp has read it.
constexpr zorUInt32 kC = 0x1, kL = 0x2, kR = 0x4, kLs = 0x8, kRs = 0x10, kLsr = 0x80,
                    kRsr = 0x100, kLss = 0x200, kRss = 0x400;
// As a fraction of unity, 23170 / 32768 is about 0.7071, so one channel sent to two positions at
// this gain keeps its total power.
constexpr zorInt32 kMinus3dB = 23170;
// Marks a position without a channel. zorMixingGetFirstEmptyBufferIdx looks for this same value,
// and present() turns it down by its range test.
constexpr zorUInt32 kNoSlot = ~0u;
/* Samples widened at a time when a secondary channel arrives narrower than
 * 24 bits: the secondary is only read. */
constexpr zorUInt32 kWidenChunk = 256;

// Needs every bit asked for: has(0x200, kLss | kRss) is false.
bool has(zorUInt32 mask, zorUInt32 bits) { return (mask & bits) == bits; }

/* A slot that carries a channel: named by the mask and with a buffer. */
bool present(const zorPCMDescriptor &d, zorUInt32 slot) {
  // The range test comes first because it guards both the shift and the array index against
  // kNoSlot.
  return slot < ZOR_PCM_NUM_SLOTS && (d.speakerMask >> slot & 1u) && d.sampleBuffer[slot];
}

// The lookup leaves slot untouched when it fails, so kNoSlot comes back. A slot found here may
// still have a null buffer, which is why present() is asked before samples are touched.
zorUInt32 slotIn(const zorPCMDescriptor &d, zorUInt32 speaker) {
  zorUInt32 slot = kNoSlot;
  zorMixingGetAudioBufferIdxByChMask(speaker, &slot, d.speakerMask);
  return slot;
}

void widenTo24(zorPCMDescriptor &d, zorUInt32 slot) {
  const zorUInt32 width = d.bitWidth[slot];
  // A width of 0 is taken as needing no shift. A 16-bit sample is shifted by 8, so 1000 becomes
  // 256000.
  if (width == 0 || width >= 24) return;
  zorInt32 *x = d.sampleBuffer[slot];
  for (zorUInt32 k = 0; k < d.numSamples; ++k)
    x[k] = static_cast<zorInt32>(static_cast<zorUInt32>(x[k]) << (24 - width));
  // Makes a second call on the same slot do nothing; without it the samples would be shifted up
  // again.
  d.bitWidth[slot] = 24;
}

/* A secondary channel at 24 bits: the buffer itself, or chunks of a widened
 * copy handed to `use(samples, offset, count)`. */
template <typename Use>
void withSecondary(const zorPCMDescriptor &s, zorUInt32 slot, zorUInt32 n, Use use) {
  const zorUInt32 width = s.bitWidth[slot];
  const zorInt32 *x = s.sampleBuffer[slot];
  // Wide enough samples go to `use` in one call with offset 0, with no copy made.
  if (width == 0 || width >= 24) {
    use(x, 0u, n);
    return;
  }
  zorInt32 chunk[kWidenChunk];
  // A block of 600 samples is handed over as 256, 256 and 88. `use` runs several times per block,
  // so a caller must carry its ramp state from one call to the next.
  for (zorUInt32 at = 0; at < n; at += kWidenChunk) {
    const zorUInt32 count = n - at < kWidenChunk ? n - at : kWidenChunk;
    for (zorUInt32 k = 0; k < count; ++k)
      chunk[k] = static_cast<zorInt32>(static_cast<zorUInt32>(x[at + k]) << (24 - width));
    use(chunk, at, count);
  }
}

// Starts the ramp at `position` within a frame of `length` samples, so the block takes up its own
// part of the line from previous to current.
void rampScale(zorInt32 *x, zorUInt32 n, zorInt32 current, zorInt32 previous, zorUInt32 length,
               zorUInt32 position) {
  zorMixingGainRamp r{};
  zorMixingSetupGainRamp(current, previous, length, position, &r);
  zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(x, current, previous, n, r.shift,
                                                   r.startAccumulator, r.step);
}

// Scales the primary and adds the secondary in one pass. The current and previous pair is ramped,
// while secondaryGain goes in as a single value for the whole block.
void rampMixOneToOne(zorInt32 *p, const zorPCMDescriptor &s, zorUInt32 secSlot, zorUInt32 n,
                     zorInt32 current, zorInt32 previous, zorInt32 secondaryGain,
                     zorUInt32 length, zorUInt32 position) {
  zorMixingGainRamp r{};
  zorMixingSetupGainRamp(current, previous, length, position, &r);
  zorInt32 acc = r.startAccumulator;
  withSecondary(s, secSlot, n, [&](const zorInt32 *x, zorUInt32 at, zorUInt32 count) {
    // The returned accumulator feeds the next chunk; starting each chunk from r.startAccumulator
    // would make the gain jump back every 256 samples.
    acc = zorMixingMixOneToOnePrimaryAndSecondaryCoreMix(p + at, x, current, previous,
                                                         secondaryGain, count, r.shift, acc,
                                                         r.step);
  });
}

// Here the ramped pair is the secondary's matrix coefficient. The primary must have been scaled
// beforehand, or its scale would also fall on the secondary added here.
void rampAdd(zorInt32 *p, const zorPCMDescriptor &s, zorUInt32 secSlot, zorUInt32 n,
             zorInt32 current, zorInt32 previous, zorUInt32 length, zorUInt32 position) {
  zorMixingGainRamp r{};
  zorMixingSetupGainRamp(current, previous, length, position, &r);
  zorInt32 acc = r.startAccumulator;
  withSecondary(s, secSlot, n, [&](const zorInt32 *x, zorUInt32 at, zorUInt32 count) {
    acc = zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(p + at, x, current, previous, count,
                                                            r.shift, acc, r.step);
  });
}

/* The mix-out positions: the first `count` set bits of the layout. */
zorUInt32 positionsOf(zorUInt32 mask, zorUInt32 count, zorUInt32 speakers[ZOR_MIXING_MAX_CHANNELS]) {
  zorUInt32 n = 0;
  while (mask && n < count && n < ZOR_MIXING_MAX_CHANNELS) {
    // Isolates the lowest set bit, and the next line clears it: 0x206 yields 0x2, then 0x4, then
    // 0x200. The resulting index selects the entry in mainAudioScale and the matrix, so this order
    // must not change.
    speakers[n++] = mask & (0u - mask);
    mask &= mask - 1;
  }
  return n;
}

struct Averages {
  bool known = false;
  zorInt32 current = ZOR_MIXING_UNITY, previous = ZOR_MIXING_UNITY;
};

/* Primary channels the mix-out layout does not name: each present one
 * outside the mapped set is ramped by the average scale, once, and takes a
 * free position (for the limiter) while one is left. */
void scaleUnnamed(zorMixingConfig &c, zorPCMDescriptor &p, zorUInt32 mapped,
                  zorUInt32 primarySlot[ZOR_MIXING_MAX_CHANNELS], zorUInt32 length) {
  Averages avg;
  for (zorUInt32 bit = 0; bit < 32; ++bit) {
    const zorUInt32 speaker = 1u << bit;
    // A speaker in `mapped` has been assigned to a position, and scaling it here as well would
    // apply a second gain.
    if (mapped & speaker) continue;
    const zorUInt32 slot = slotIn(p, speaker);
    if (!present(p, slot)) continue;
    // The average is worked out when the first such channel turns up and reused for the others.
    if (!avg.known) {
      zorMixingGetAvgScaleCoeff(&c, &avg.current, &avg.previous);
      avg.known = true;
    }
    widenTo24(p, slot);
    rampScale(p.sampleBuffer[slot], p.numSamples, avg.current, avg.previous, length,
              c.framePosition);
    zorUInt32 free = 0;
    if (zorMixingGetFirstEmptyBufferIdx(primarySlot, &free)) primarySlot[free] = slot;
  }
}

// With a 512-sample frame and 256-sample blocks the position goes 0, 256, 0. Call it once per
// block, after all the ramps.
void advanceFramePosition(zorMixingConfig &c, zorUInt32 samples, zorUInt32 length) {
  c.framePosition += samples;
  /* A block that passes the frame's end (a rate change mid-frame) starts
   * the next frame rather than ramping on past the target. */
  if (c.framePosition >= length) c.framePosition = 0;
}

zorInt32 limitPositions(const zorPCMDescriptor &p, const zorUInt32 primarySlot[ZOR_MIXING_MAX_CHANNELS],
                        zorInt32 limiterType) {
  // Stays 1 when no position has a buffer; otherwise the last limiter call decides the result.
  zorInt32 result = 1;
  for (zorUInt32 i = 0; i < ZOR_MIXING_MAX_CHANNELS; ++i)
    if (primarySlot[i] != kNoSlot && present(p, primarySlot[i]))
      result = zorPeakLimitMixOut(p.sampleBuffer[primarySlot[i]], p.numSamples, limiterType);
  return result;
}

/* Secondary channels are read over the primary's sample count: a shorter
 * secondary block is not mixed. */
bool secondaryFits(const zorPCMDescriptor &p, const zorPCMDescriptor &s) {
  // A secondary of 256 samples against a primary of 512 is refused; a longer one passes and its
  // surplus is not read.
  return s.numSamples != 0 && s.numSamples >= p.numSamples &&
         zorMixingGetFrameLength(s.sampleRate[0]) >= zorMixingGetFrameLength(p.sampleRate[0]);
}

}  // namespace

extern "C" {

zorInt32 zorMixingGetAudioBufferIdxByChMask(zorUInt32 speakerBit, zorUInt32 *slot,
                                            zorUInt32 speakerMask) {
  ZOR_CHECK_PTR(slot, 0);
  // Accepts a single bit no higher than kRss. The slot number is the bit number, so 0x200 gives
  // slot 9.
  if (speakerBit == 0 || (speakerBit & (speakerBit - 1)) || speakerBit > kRss) return 0;
  if (!(speakerMask & speakerBit)) return 0;
  *slot = static_cast<zorUInt32>(std::countr_zero(speakerBit));
  return 1;
}

zorInt32 zorMixingGetFirstEmptyBufferIdx(const zorUInt32 primarySlot[ZOR_MIXING_MAX_CHANNELS],
                                         zorUInt32 *index) {
  ZOR_CHECK_PTR(primarySlot, 0);
  ZOR_CHECK_PTR(index, 0);
  for (zorUInt32 i = 0; i < ZOR_MIXING_MAX_CHANNELS; ++i) {
    // The index is written just on success, so a caller must test the result before using it.
    if (primarySlot[i] == kNoSlot) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

void zorMixingGetAvgScaleCoeff(const zorMixingConfig *config, zorInt32 *current,
                               zorInt32 *previous) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(current);
  ZOR_CHECK_PTR_VOID(previous);
  *current = *previous = ZOR_MIXING_UNITY;
  const zorUInt32 n = numSlots(*config);
  // Leaves both outputs at unity, which also keeps the divisions below from dividing by zero.
  if (config->coeffsValid != 1 || n == 0) return;
  zorInt64 sum = 0, prevSum = 0;
  // Scales of 32768 and 16384 average to 24576. Without valid previous values the previous average
  // equals the current one and the ramp is flat.
  for (zorUInt32 i = 0; i < n; ++i) {
    sum += config->mainAudioScale[i];
    prevSum += config->prevMainAudioScale[i];
  }
  *current = static_cast<zorInt32>(sum / n);
  *previous = config->prevValid == 1 ? static_cast<zorInt32>(prevSum / n) : *current;
}

// Expects a layout naming both the side and the rear speaker of each side, since each sum is
// halved whatever it holds. Scales of 32768 and 16384 both become 24576, written back into
// mainAudioScale.
void zorMixingAverageSurroundScales(zorMixingConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  zorMixingConfig &c = *config;
  zorUInt32 speakers[ZOR_MIXING_MAX_CHANNELS] = {};
  const zorUInt32 n = positionsOf(c.mixOutSpeakerMask, numSlots(c), speakers);
  zorInt64 left = 0, right = 0;
  for (zorUInt32 i = 0; i < n; ++i) {
    if (speakers[i] == kLss || speakers[i] == kLsr) left += c.mainAudioScale[i];
    if (speakers[i] == kRss || speakers[i] == kRsr) right += c.mainAudioScale[i];
  }
  for (zorUInt32 i = 0; i < n; ++i) {
    if (speakers[i] == kLss || speakers[i] == kLsr) c.mainAudioScale[i] = static_cast<zorInt32>(left / 2);
    if (speakers[i] == kRss || speakers[i] == kRsr) c.mainAudioScale[i] = static_cast<zorInt32>(right / 2);
  }
}

zorInt32 zorMixingMixOneToOnePrimaryAndSecondary(zorMixingConfig *config, zorInt32 limiterType,
                                                 zorPCMDescriptor *primary,
                                                 const zorPCMDescriptor *secondary) {
  ZOR_CHECK_PTR(config, 0);
  ZOR_CHECK_PTR(primary, 0);
  ZOR_CHECK_PTR(secondary, 0);
  zorMixingConfig &c = *config;
  zorPCMDescriptor &p = *primary;
  const zorPCMDescriptor &s = *secondary;
  if (!zorMixingLookUpAssetMixCoefArray(&c)) return 0;
  // Without coefficients the block counts as handled: the samples, framePosition and prevValid
  // stay as they are.
  if (c.coeffsValid == 0) return 1;

  const zorUInt32 mo = c.mixOutSpeakerMask;
  // A layout with both side speakers but neither Ls nor Rs implies alternate surrounds. The flag
  // is written to the config and so outlasts this call.
  if (c.primaryHasAltSurround == 0 && !(mo & (kLs | kRs)) && has(mo, kLss | kRss))
    c.primaryHasAltSurround = 1;
  const bool alt = c.primaryHasAltSurround == 1;
  // Marks the cases where the secondary's Ls and Rs are mixed at -3 dB. Setting kLfeBit before
  // comparing makes the two layouts match with or without that channel.
  const bool fullAlt = alt && c.secondaryHasAltSurround == 0 &&
                       (((p.speakerMask | kLfeBit) == 0x7A7 && (s.speakerMask | kLfeBit) == 0x3F) ||
                        mo == 0x3F || mo == 0x1F);
  // A secondary of C alone, with or without LFE, has no counterpart in a primary that has L and R
  // but no C, so it is split over those two.
  const bool monoToStereo = (s.speakerMask == kC || s.speakerMask == (kC | kLfeBit)) &&
                            !(p.speakerMask & kC) && has(p.speakerMask, kL | kR);

  zorUInt32 speakers[ZOR_MIXING_MAX_CHANNELS] = {};
  const zorUInt32 n = positionsOf(mo, numSlots(c), speakers);
  zorUInt32 primarySlot[ZOR_MIXING_MAX_CHANNELS], secondarySlot[ZOR_MIXING_MAX_CHANNELS];
  zorInt32 gain[ZOR_MIXING_MAX_CHANNELS] = {};
  zorUInt32 mapped = 0;
  for (zorUInt32 i = 0; i < ZOR_MIXING_MAX_CHANNELS; ++i) primarySlot[i] = secondarySlot[i] = kNoSlot;

  /* The first of `choices` the layout has, or none. */
  auto pick = [](const zorPCMDescriptor &d, std::initializer_list<zorUInt32> choices,
                 zorUInt32 *speaker) {
    for (zorUInt32 ch : choices) {
      const zorUInt32 slot = slotIn(d, ch);
      if (slot != kNoSlot) {
        if (speaker) *speaker = ch;
        return slot;
      }
    }
    return kNoSlot;
  };

  for (zorUInt32 i = 0; i < n; ++i) {
    const zorUInt32 sp = speakers[i];
    // One-to-one mixing uses just the diagonal of the matrix, secondary channel i into position i.
    gain[i] = c.decodeInSecondary ? ZOR_MIXING_UNITY : c.mixCoeff[i][i];
    // Records the speaker really used, which may differ from the position's. If kLs is served by
    // the primary's kLss, `mapped` must get kLss, or scaleUnnamed would scale that channel again.
    zorUInt32 taken = sp;
    primarySlot[i] = pick(p, {sp}, nullptr);
    if (primarySlot[i] == kNoSlot && alt) {
      // The side speaker is tried before the rear one.
      if (sp == kRs) primarySlot[i] = pick(p, {kRss, kRsr}, &taken);
      else if (sp == kLs) primarySlot[i] = pick(p, {kLss, kLsr}, &taken);
      else if (sp == kLss) primarySlot[i] = pick(p, {kLs}, &taken);
      else if (sp == kRss) primarySlot[i] = pick(p, {kRs}, &taken);
    }
    if (primarySlot[i] != kNoSlot) mapped |= taken;

    secondarySlot[i] = pick(s, {sp}, nullptr);
    if (secondarySlot[i] == kNoSlot && alt) {
      if (sp == kRs) secondarySlot[i] = pick(s, {kRss}, nullptr);
      else if (sp == kLs) secondarySlot[i] = pick(s, {kLss}, nullptr);
      else if (sp == kLss || sp == kRss) {
        secondarySlot[i] = pick(s, {sp == kLss ? kLs : kRs}, nullptr);
        if (secondarySlot[i] != kNoSlot && fullAlt) gain[i] = kMinus3dB;
      }
    }
    // Set even when the secondary has its own Ls or Rs, replacing the coefficient chosen above.
    if (fullAlt && (sp == kLs || sp == kRs)) gain[i] = kMinus3dB;
    // Lets the secondary's Ls and Rs feed the rear positions as well. Under fullAlt each copy is
    // at -3 dB, so a signal in both side and rear keeps its power.
    if (secondarySlot[i] == kNoSlot && (sp == kLsr || sp == kRsr) &&
        (fullAlt || c.primaryAltSurroundRearOnly == 1)) {
      secondarySlot[i] = pick(s, {sp == kLsr ? kLs : kRs}, nullptr);
      if (secondarySlot[i] != kNoSlot && fullAlt) gain[i] = kMinus3dB;
    }
    if (secondarySlot[i] == kNoSlot && monoToStereo && (sp == kL || sp == kR)) {
      secondarySlot[i] = pick(s, {kC}, nullptr);
      if (secondarySlot[i] != kNoSlot) gain[i] = kMinus3dB;
    }
  }

  // Has to run before the loop below reads mainAudioScale.
  if ((p.speakerMask | kLfeBit) == 0x3F && (s.speakerMask | kLfeBit) == 0x3F &&
      (mo | kLfeBit) == 0x7A7)
    zorMixingAverageSurroundScales(&c);

  const zorUInt32 lengthP = zorMixingGetFrameLength(p.sampleRate[0]);
  const bool fits = secondaryFits(p, s);
  for (zorUInt32 i = 0; i < n; ++i) {
    const zorUInt32 ps = primarySlot[i];
    if (!present(p, ps)) continue;
    zorUInt32 ss = secondarySlot[i];
    // Dropping the secondary for this position still leaves the primary channel to be scaled
    // below.
    if (ss != kNoSlot && (!present(s, ss) || s.sampleRate[ss] != p.sampleRate[ps] || !fits))
      ss = kNoSlot;
    widenTo24(p, ps);
    const zorInt32 cur = c.mainAudioScale[i];
    // Without valid previous values the ramp starts at its target, which gives a constant gain.
    const zorInt32 prev = c.prevValid == 1 ? c.prevMainAudioScale[i] : cur;
    if (ss != kNoSlot)
      rampMixOneToOne(p.sampleBuffer[ps], s, ss, p.numSamples, cur, prev, gain[i], lengthP,
                      c.framePosition);
    else
      rampScale(p.sampleBuffer[ps], p.numSamples, cur, prev, lengthP, c.framePosition);
  }

  // Must precede the limiter, because it adds the channels it scales to primarySlot.
  scaleUnnamed(c, p, mapped, primarySlot, lengthP);
  advanceFramePosition(c, p.numSamples, lengthP);
  const zorInt32 result = limitPositions(p, primarySlot, limiterType);
  // The previous gains are used up. Until the flag is 1 again, later blocks take the current
  // values at both ends of the ramp.
  c.prevValid = 0;
  return result;
}

void zorMixingPostMixGainAdjustPrmAndSecMix(zorMixingConfig *config, zorPCMDescriptor *primary) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(primary);
  zorMixingConfig &c = *config;
  // Set first, so that the early return leaves unity rather than an older gain.
  c.postMixGain = ZOR_MIXING_POST_MIX_UNITY;
  zorInt32 g = 0;
  if (c.mixMetadataPresent != 1 || !zorMixingGetPostMixGainCoeff(&c, &g)) return;
  c.postMixGain = g;
  if (g == ZOR_MIXING_POST_MIX_UNITY) return;
  const zorInt32 prev = c.prevValid == 1 ? c.prevPostMixGain : g;
  const zorInt32 shift = zorMixingGetFrameShift(zorMixingGetFrameLength(primary->sampleRate[0]));
  // The ramp's progress so far, before division by the frame length: a gain of 30000 after 20000
  // at position 256 gives 2560000. The 64-bit signed difference keeps a falling gain negative. It
  // reads framePosition, so this call must come before the position advances.
  const zorInt64 start = (zorInt64{g} - prev) * c.framePosition;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot)
    if (present(*primary, slot))
      zorMixingPostMixGainAdjustPrmAndSecMixCore(primary->sampleBuffer[slot], g, prev,
                                                 primary->numSamples, shift, start);
}

// Each position first has its primary channel scaled, then receives every secondary channel whose
// coefficient is not zero at both ends of the ramp.
zorInt32 zorMixingMixNonOneToOnePrimaryAndSecondary(zorMixingConfig *config, zorInt32 limiterType,
                                                    zorPCMDescriptor *primary,
                                                    const zorPCMDescriptor *secondary) {
  ZOR_CHECK_PTR(config, 0);
  ZOR_CHECK_PTR(primary, 0);
  ZOR_CHECK_PTR(secondary, 0);
  zorMixingConfig &c = *config;
  zorPCMDescriptor &p = *primary;
  const zorPCMDescriptor &s = *secondary;
  if (!zorMixingLookUpAssetMixCoefArray(&c)) return 0;
  if (c.coeffsValid == 0) return 1;

  const bool alt = c.primaryHasAltSurround == 1 ||
                   (!(c.mixOutSpeakerMask & (kLs | kRs)) && has(c.mixOutSpeakerMask, kLss | kRss));
  // Done before positionsOf, because an added speaker takes a position of its own and moves the
  // higher ones up by one.
  if (alt) c.mixOutSpeakerMask |= kLfeBit;
  const bool rearOnly = c.primaryAltSurroundRearOnly == 1;

  /* Positions beyond the matrix's six columns have no coefficients. */
  zorUInt32 speakers[ZOR_MIXING_MAX_CHANNELS] = {};
  const zorUInt32 n = positionsOf(c.mixOutSpeakerMask, numSlots(c), speakers);
  zorUInt32 primarySlot[ZOR_MIXING_MAX_CHANNELS];
  for (zorUInt32 &slot : primarySlot) slot = kNoSlot;
  zorUInt32 mapped = 0;
  for (zorUInt32 i = 0; i < n; ++i) {
    const zorUInt32 sp = speakers[i];
    zorUInt32 taken = sp;
    zorUInt32 slot = slotIn(p, sp);
    if (slot == kNoSlot && alt) {
      // Does nothing once a slot is found, so successive calls form an order of preference.
      auto take = [&](zorUInt32 speaker) {
        if (slot != kNoSlot) return;
        slot = slotIn(p, speaker);
        if (slot != kNoSlot) taken = speaker;
      };
      // rearOnly decides which of the side and rear positions may borrow the primary's Ls or Rs,
      // so the pair does not claim the same channel twice.
      if (sp == kLsr && rearOnly) take(kLs);
      else if (sp == kLs) { take(kLss); take(kLsr); }
      else if (sp == kRs) { take(kRss); take(kRsr); }
      else if (sp == kLss && !rearOnly) take(kLs);
      else if (sp == kRss && !rearOnly) take(kRs);
      else if (sp == kRsr && rearOnly) take(kRs);
    }
    if (slot != kNoSlot) {
      primarySlot[i] = slot;
      mapped |= taken;
    }
  }

  const zorUInt32 lengthP = zorMixingGetFrameLength(p.sampleRate[0]);
  const bool mixable = s.sampleRate[0] == p.sampleRate[0] && secondaryFits(p, s);
  const zorUInt32 numSec = numSecondary(c);
  for (zorUInt32 i = 0; i < n && mixable; ++i) {
    const zorUInt32 ps = primarySlot[i];
    if (!present(p, ps)) continue;
    widenTo24(p, ps);
    zorInt32 *x = p.sampleBuffer[ps];
    const zorInt32 cur = c.mainAudioScale[i];
    // Comes before the additions below so that the main-audio scale acts on the primary alone.
    rampScale(x, p.numSamples, cur, c.prevValid == 1 ? c.prevMainAudioScale[i] : cur, lengthP,
              c.framePosition);
    // Counts present secondary channels and selects the matrix row; it is not the slot number. If
    // just slots 1 and 2 are present, they use rows 0 and 1.
    zorUInt32 ch = 0;
    for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS && ch < numSec; ++slot) {
      if (!present(s, slot)) continue;
      const zorInt32 mc = c.mixCoeff[ch][i];
      const zorInt32 mp = c.prevValid == 1 ? c.prevMixCoeff[ch][i] : mc;
      // Both ends must be zero to skip the channel: a coefficient going from 8192 to 0 still has
      // to be faded out.
      if (mc != 0 || mp != 0)
        rampAdd(x, s, slot, p.numSamples, mc, mp, lengthP, c.framePosition);
      // Advances for silent channels too, or the following ones would read the wrong row.
      ++ch;
    }
  }

  scaleUnnamed(c, p, mapped, primarySlot, lengthP);
  // Runs once all primary channels carry their mix, so one gain covers the whole sum, and ahead of
  // the limiter, which then sees the final level.
  zorMixingPostMixGainAdjustPrmAndSecMix(&c, &p);
  advanceFramePosition(c, p.numSamples, lengthP);
  for (zorUInt16 &width : p.bitWidth) width = 24;
  const zorInt32 result = limitPositions(p, primarySlot, limiterType);
  c.prevValid = 0;
  return result;
}

zorInt32 zorMixingMixPrimaryAndSecondary(zorMixingConfig *config, zorInt32 limiterType,
                                         zorPCMDescriptor *primary,
                                         const zorPCMDescriptor *secondary,
                                         zorUInt32 multipleAssetDecode) {
  ZOR_CHECK_PTR(config, 0);
  // Metadata takes precedence over one-to-one mode. If neither applies, the primary is left
  // untouched and the result depends on multipleAssetDecode alone.
  if (config->mixMetadataPresent != 0)
    return zorMixingMixNonOneToOnePrimaryAndSecondary(config, limiterType, primary, secondary);
  if (config->oneToOneMode == 1)
    return zorMixingMixOneToOnePrimaryAndSecondary(config, limiterType, primary, secondary);
  return multipleAssetDecode == 1 ? 1 : 0;
}

}  // extern "C"
