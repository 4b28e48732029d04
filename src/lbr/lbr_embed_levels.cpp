/*
 * Reads a frame's embedded downmix levels and turns them into per-sample un-scaling gains. Parsing
 * stores one table index and gain per output slot, or only the stream replacement masks in spatial
 * mode. For each sub-frame, LBRDEC_ComputeUnScaling compares a slot's index with those of the two
 * previous frames and fills unscaleGains with a constant, a ramp, or both. That buffer is shared
 * by the slots, so lbrdec_ApplyUnScaling has to use it before the next slot is computed. Ramp
 * state lives in the decoder and runs across frames, so the calls must follow time order.
 */
#include "lbr/lbr_embed_levels.h"

#include <math.h>
#include <string.h>

#include "lbr/lbr_decoder.h"

extern "C" {

// Rows are picked by codedOrder: two per non-LFE channel count (8, then 9), the second for a
// layout with an LFE.
const zorInt8 lbr_DMixCodedOrder[4][6] = {
    {0, 1, 2, 3, 4, 5}, {0, 1, 2, 4, 3, 5}, {0, 1, 4, 2, 3, 5}, {0, 1, 4, 5, 2, 3}};

namespace {

// The reader may run past the chunk's own length, up to the end of the frame. Without a usable
// frameEnd the chunk length is the bound.
void openChunk(const LBRDEC_Decoder *d, const LBR_Chunk *c, LBR_BitStream *s) {
  zorUInt32 readable = c->length;
  if (d->frameEnd != nullptr && d->frameEnd > c->payload) readable = static_cast<zorUInt32>(d->frameEnd - c->payload);
  lbr_OpenBitStream(s, c->payload, c->length, readable);
}

void setSlot(LBRDEC_Decoder *d, zorInt32 slot, zorUInt32 k) {
  d->scaleIndex[slot] = static_cast<zorUInt8>(k);
  d->levelDb[slot] = lbr_DMixScaling_IndexTodB[k];
  d->invScale[slot] = d->targetUnscale[slot] = lbr_DMixScaling_IndexToInvScale[k];
}

// With 9 non-LFE channels of 10 in total the row is (9 - 8) * 2 + 1 = 3, so channel 2 maps to
// position 4. Layouts or channels outside the table give -1.
zorInt8 codedOrder(const LBRDEC_Decoder *d, zorInt32 channel) {
  const zorInt32 row = (d->nonLfeChannels - 8) * 2 + (d->totalChannels - d->nonLfeChannels);
  if (channel < 0 || channel >= 6 || row < 0 || row >= 4) return -1;
  return lbr_DMixCodedOrder[row][channel];
}

// The change point of a slot's level within the frame (samples).
zorUInt32 changePoint(const LBRDEC_Decoder *d, zorInt32 slot) {
  zorInt32 q = d->rangeIndex;
  if (d->upsampleMode == LBR_UPSAMPLE_2X || d->upsampleMode == LBR_UPSAMPLE_3X) q += 1;
  if (d->upsampleMode == LBR_UPSAMPLE_4X) q += 2;
  // With frameSize 2048, rangeIndex 1 and no up-sampling, base is 1024 + 1024 = 2048 and the
  // change falls at 1536; for the LFE slot it falls at 2048 - 512 - 128 - 68 = 1340.
  const zorInt64 base = d->frameSize / 2 + (static_cast<zorInt64>(512) << q);
  zorInt64 point = base - 512;
  if (slot == 3 && d->nonLfeChannels != d->totalChannels)
    point = base - 512 - (static_cast<zorInt64>(64) << d->rangeIndex) - 68;
  else if (d->upsampleMode != LBR_UPSAMPLE_NONE)
    point = base - 384;
  return point < 0 ? 0u : static_cast<zorUInt32>(point);
}

// Multiplies v by (1 + m / 2^32), rounded, so repeated steps form a geometric ramp. With v = 1000
// and m = -2^30 the result is 750.
inline zorInt32 rampStep(zorInt32 v, zorInt32 m) {
  return static_cast<zorInt32>(static_cast<zorInt64>(v) +
                               ((static_cast<zorInt64>(v) * m + (static_cast<zorInt64>(1) << 31)) >> 32));
}

}  // namespace

void lbr_VectorCopyScalarValue(zorInt32 *destination, zorInt32 value, zorInt32 count) {
  for (zorInt32 i = 0; i < count; ++i) destination[i] = value;
}

void lbrdec_ReadEmbedLevelsSpatial(LBRDEC_Decoder *d, LBR_BitStream *s, zorUInt8 *replaceMask, zorUInt8 *sourceMask,
                                   zorUInt32 bytes) {
  memset(replaceMask, 0, bytes);
  memset(sourceMask, 0, bytes);
  // A power of two, which the band mask below depends on.
  const zorUInt16 B = static_cast<zorUInt16>(8u << (d->rangeIndex & 3));
  const zorUInt16 first = lbrdec_GetBitStreamValueSafe(s, 7, d, 0, B, 0);
  const zorUInt16 end = lbrdec_GetBitStreamValueSafe(s, 7, d, first, B, first);
  if (first >= end) return;
  const zorUInt32 total = 4u * B * d->codedChannels;
  for (zorUInt32 i = 0; i < total; ++i) {
    // Bit i stands for (channel * B + band) * 4 + quarter, the layout lbr_StreamMaskBit expects
    // with n = B. With B = 32, i = 300 is channel 2, band 11, quarter 0, kept in byte 37, bit 4.
    const zorUInt32 band = (i / 4) & (B - 1u);
    if (band < first || band >= end) continue;
    const zorUInt16 replace = lbrdec_GetBitStreamValueSafe(s, 1, d, 0, 1, 0);
    if (!replace) continue;
    const zorUInt16 source = lbrdec_GetBitStreamValueSafe(s, 1, d, 0, 1, 0);
    if (i / 8 >= bytes) continue;  // past the sets: read and dropped
    replaceMask[i / 8] = static_cast<zorUInt8>(replaceMask[i / 8] | (1u << (i & 7)));
    if (source) sourceMask[i / 8] = static_cast<zorUInt8>(sourceMask[i / 8] | (1u << (i & 7)));
  }
}

void lbrdec_ReadEmbedLevels(LBRDEC_Decoder *d) {
  const LBR_Chunk *c = d->embedLevelsChunk;
  // Cleared first, so a frame without the chunk reports no parameters, while the slots keep the
  // levels of the last frame that had one.
  d->embedLevelsRead = 0;
  if (c == nullptr || c->payload == nullptr) return;
  LBR_BitStream s;
  openChunk(d, c, &s);
  if (d->spatialMode) {
    d->embedLevelsRead = 1;
    lbrdec_ReadEmbedLevelsSpatial(d, &s, d->streamReplaceMask, d->streamReplaceSourceMask,
                                  sizeof d->streamReplaceMask);
    return;
  }
  if (d->stereoDownmixOnly) return;
  d->embedLevelsRead = 1;
  const zorInt32 coded = d->codedChannels;
  const zorUInt16 a = lbrdec_GetBitStreamValueSafe(&s, 4, d, 0, static_cast<zorUInt16>(coded > 0 ? coded - 1 : 0), 3);
  zorInt32 b = lbrdec_GetBitStreamValueSafe(&s, 4, d, 0, static_cast<zorUInt16>(coded), 4);
  // With 5 coded channels, 7 or more means no second channel; in the extended-downmix layout 5 and
  // 6 do too.
  if (b >= coded + 2 || (d->extendedDownmix && b >= coded)) b = -1;
  d->downmixChannelA = static_cast<zorInt8>(a);
  d->downmixChannelB = static_cast<zorInt8>(b);
  const zorInt32 contributions = d->lfeInExtension ? 2 : 4;
  for (zorInt32 i = 0; i < contributions; ++i)
    d->contributionDb[i] = lbr_DMixContribution_IndexTodB[lbrdec_GetBitStreamValueSafe(&s, 6, d, 0, 32, 1)];
  // Slots past the instance's are neither read nor written.
  zorInt32 n = d->totalChannels - (d->extendedDownmix ? 4 : 0);
  if (n < 0) n = 0;
  if (n > LBR_LEVEL_SLOTS) n = LBR_LEVEL_SLOTS;
  // A set bit means one 5-bit index per slot; a clear bit means a single index shared by them all.
  if (lbr_GetBitStreamBit(&s)) {
    for (zorInt32 k = 0; k < n; ++k) setSlot(d, k, lbrdec_GetBitStreamValueSafe(&s, 5, d, 0, 32, 1));
  } else {
    const zorUInt16 k = lbrdec_GetBitStreamValueSafe(&s, 5, d, 0, 32, 1);
    for (zorInt32 i = 0; i < n; ++i) setSlot(d, i, k);
  }
  if (d->nonLfeChannels == 8 || d->nonLfeChannels == 9) {
    d->downmixChannelAOrder = codedOrder(d, a);
    d->downmixChannelBOrder = b < 0 ? -1 : codedOrder(d, b);
  }
  // The LFE is coded last; its slot is 3.
  if (d->nonLfeChannels != d->totalChannels && n > 4) {
    // Rotates the last entry into slot 3 and moves the others up: with n = 6, slot 5 goes to 3, 3
    // to 4 and 4 to 5. All four per-slot arrays must move together. With n = 4 the LFE is already
    // in place.
    const zorInt32 last = n - 1;
    const zorUInt8 k = d->scaleIndex[last];
    const float db = d->levelDb[last];
    const zorInt32 inv = d->invScale[last], target = d->targetUnscale[last];
    for (zorInt32 i = last; i > 3; --i) {
      d->scaleIndex[i] = d->scaleIndex[i - 1];
      d->levelDb[i] = d->levelDb[i - 1];
      d->invScale[i] = d->invScale[i - 1];
      d->targetUnscale[i] = d->targetUnscale[i - 1];
    }
    d->scaleIndex[3] = k;
    d->levelDb[3] = db;
    d->invScale[3] = inv;
    d->targetUnscale[3] = target;
  }
}

// Prepares a ramp one frame long between two level indices; LBRDEC_ApplySmoothing then plays it
// out.
void LBRDEC_CalculateDMixScaling(LBRDEC_Decoder *d, zorInt32 slot, zorInt32 cur, zorInt32 prev) {
  if (slot < 0 || slot >= LBR_LEVEL_SLOTS) return;
  cur &= 31;
  prev &= 31;
  // The step table covers two ramp lengths, so the frame size is doubled until it reaches at least
  // 16384: 4096 becomes 16384 (column 0), 3072 becomes 24576 (column 1). A zero size would never
  // get there.
  zorUInt32 L = d->frameSize;
  if (L == 0) return;
  while (L < 16384) L *= 2;
  const zorInt32 column = L == 16384 ? 0 : 1;
  zorInt64 step;
  d->smoothingBackward[slot] = 0;
  if (cur != 0 && prev != 0) {
    // Both indices are 1 to 31, so the difference of -30 to 30 selects rows 0 to 60, with row 30
    // for no change.
    step = lbr_DMixScaling_Smoothing[(cur - prev) * 2 + 60 + column];
    d->currentUnscale[slot] = lbr_DMixScaling_IndexToInvScale[prev];
  } else {
    // A ramp to silence fades from the previous gain, one from silence is
    // written backwards from the new gain; both on the table's lower half.
    const zorInt32 k = cur == 0 ? prev : cur;
    const zorInt64 raw = lbr_DMixScaling_Smoothing[k * 2 + column];
    step = (raw * static_cast<zorInt64>(4288935447u) + (static_cast<zorInt64>(1) << 31)) >> 32;
    if (cur == 0) {
      d->currentUnscale[slot] = lbr_DMixScaling_IndexToInvScale[prev];
    } else {
      d->smoothingBackward[slot] = 1;
      d->currentUnscale[slot] = lbr_DMixScaling_IndexToInvScale[cur];
      // Kept apart because LBRDEC_ApplySmoothing overwrites currentUnscale on each call, while a
      // backward ramp is always recomputed from this end.
      d->smoothingEnd[slot] = d->currentUnscale[slot];
      d->smoothingWritten[slot] = 0;
    }
  }
  if (step != 0) {
    while (d->frameSize < L) {
      // Each halving of the length squares the per-sample factor: (1 + s)^2 = 1 + 2s + s^2, in
      // Q32. A 4096-sample frame does this twice, coming down from 16384.
      step = 2 * step + ((step * step + (static_cast<zorInt64>(1) << 31)) >> 32);
      L /= 2;
    }
  }
  d->smoothingStep[slot] = static_cast<zorInt32>(step);
}

void LBRDEC_ApplySmoothing(LBRDEC_Decoder *d, zorInt32 slot, zorInt32 count, zorInt32 *destination) {
  if (slot < 0 || slot >= LBR_LEVEL_SLOTS || count <= 0) return;
  zorInt32 v = d->currentUnscale[slot];
  const zorInt32 m = d->smoothingStep[slot];
  if (m == 0) {
    lbr_VectorCopyScalarValue(destination, v, count);
  } else if (!d->smoothingBackward[slot]) {
    // The gain is stored before it is stepped, so v leaves the loop as the first gain of the next
    // call.
    for (zorInt32 i = 0; i < count; ++i) {
      destination[i] = v;
      v = rampStep(v, m);
    }
  } else {
    // The ramp covers one frame and is written back from its last sample;
    // it reaches the sub-frames in time order, so each call walks back from
    // the ramp's end to its own last sample first. Samples past the ramp's
    // end keep its last value.
    const zorUInt32 length = d->frameSize;
    const zorUInt32 first = d->smoothingWritten[slot];
    const zorUInt64 last = zorUInt64{first} + static_cast<zorUInt32>(count) - 1;
    v = d->smoothingEnd[slot];
    // For a 2048-sample ramp and a first call of 128 samples, this takes 1920 steps and the next
    // line one more, which puts sample 127 at 2048 - 127 = 1921 steps from the end gain.
    for (zorUInt64 j = length; j > last + 1; --j) v = rampStep(v, m);
    v = rampStep(v, m);
    destination[count - 1] = v;
    for (zorInt32 i = count - 2; i >= 0; --i) {
      if (zorUInt64{first} + static_cast<zorUInt32>(i) + 1 < length) v = rampStep(v, m);
      destination[i] = v;
    }
    d->smoothingWritten[slot] = first + static_cast<zorUInt32>(count);
  }
  d->currentUnscale[slot] = v;
}

// Gains before the change point still belong to the previous frame's level or its unfinished ramp;
// those after it lead to the current level. Needs to run for all 16 sub-frames of a slot, since
// the first resets the position and the last shifts the history.
void LBRDEC_ComputeUnScaling(LBRDEC_Decoder *d, zorInt32 slot) {
  if (slot < 0 || slot >= LBR_LEVEL_SLOTS) return;
  zorInt32 S = d->subframeSize;
  if (S > LBR_MAX_SUBFRAME) S = LBR_MAX_SUBFRAME;
  zorInt32 *g = d->unscaleGains;
  const zorInt32 cur = d->scaleIndex[slot] & 31, prev = d->prevScaleIndex[slot] & 31,
                 prev2 = d->prevPrevScaleIndex[slot] & 31;
  const zorUInt32 change = changePoint(d, slot);
  if (d->subframeIndex == 0) {
    d->rampPosition[slot] = 0;
    d->scalingReady[slot] = 0;
  }
  const zorUInt32 pos = d->rampPosition[slot];
  zorInt32 n = S;
  // Splits the sub-frame that holds the change point: with change 1340, position 1280 and 128
  // samples, 60 come before it and 68 after.
  if (pos < change && change < pos + static_cast<zorUInt32>(S)) n = static_cast<zorInt32>(change - pos);
  // When false, the ramp begun at the previous frame's change point is still running. It lasts one
  // frame, so it ends at this frame's change point.
  const bool settled = prev == prev2 || d->startupFrame;
  if (cur == prev || d->startupCountdown != 0) {
    if (d->startupCountdown != 0 || settled) {
      lbr_VectorCopyScalarValue(g, lbr_DMixScaling_IndexToInvScale[cur], S);
    } else {
      zorInt32 done = 0;
      if (pos < change) {
        LBRDEC_ApplySmoothing(d, slot, n, g);
        d->rampPosition[slot] += static_cast<zorUInt32>(n);
        done = n;
      }
      lbr_VectorCopyScalarValue(g + done, lbr_DMixScaling_IndexToInvScale[cur], S - done);
    }
  } else {
    zorInt32 done = 0;
    if (pos < change) {
      if (settled)
        lbr_VectorCopyScalarValue(g, lbr_DMixScaling_IndexToInvScale[prev], n);
      else
        LBRDEC_ApplySmoothing(d, slot, n, g);
      d->rampPosition[slot] += static_cast<zorUInt32>(n);
      done = n;
    }
    if (S - done > 0) {
      // Set up once per frame; doing it again in a later sub-frame would restart the ramp from its
      // beginning.
      if (!d->scalingReady[slot]) {
        LBRDEC_CalculateDMixScaling(d, slot, cur, prev);
        d->scalingReady[slot] = 1;
      }
      LBRDEC_ApplySmoothing(d, slot, S - done, g + done);
    }
  }
  if (d->subframeIndex == 15) {
    d->prevPrevScaleIndex[slot] = static_cast<zorUInt8>(prev);
    d->prevScaleIndex[slot] = static_cast<zorUInt8>(cur);
  }
}

void lbrdec_ApplyUnScaling(const LBRDEC_Decoder *d, zorInt32 *samples, zorInt32 count) {
  if (count > LBR_MAX_SUBFRAME) count = LBR_MAX_SUBFRAME;
  for (zorInt32 i = 0; i < count; ++i) {
    // Q28 product rounded to nearest, halves upward: a sample of 3 at gain 1.5 gives 5. The result
    // saturates to 32 bits instead of wrapping.
    const zorInt64 y = (static_cast<zorInt64>(samples[i]) * d->unscaleGains[i] + (1 << 27)) >> 28;
    samples[i] = y > 2147483647 ? 2147483647 : y < -2147483647 - 1 ? -2147483647 - 1 : static_cast<zorInt32>(y);
  }
}

// Returns -12 for a null decoder and -2 when the last frame gave no levels. Each output pointer
// may be null to skip that value. raw selects dB, otherwise values are linear: a contribution of
// -20 dB becomes 0.1.
zorInt32 LBRDEC_GetMultichannelDownMixParameters(LBRDEC_Decoder *d, float *contributions, float *levels,
                                                 zorInt32 *channelA, zorInt32 *channelB, zorInt32 raw) {
  if (d == nullptr) return -12;
  if (!d->embedLevelsRead || d->spatialMode || d->stereoDownmixOnly) return -2;
  if (channelA) *channelA = d->downmixChannelA;
  if (channelB) *channelB = d->downmixChannelB;
  if (levels) {
    zorInt32 n = d->totalChannels - (d->extendedDownmix ? 4 : 0);
    if (n < 0) n = 0;
    if (n > LBR_LEVEL_SLOTS) n = LBR_LEVEL_SLOTS;
    for (zorInt32 i = 0; i < n; ++i) {
      // The linear level is the inverse of the Q28 un-scaling gain; silence
      // (gain 0) reports 0.
      if (raw)
        levels[i] = d->levelDb[i];
      else
        levels[i] = d->targetUnscale[i] > 0 ? static_cast<float>(268435456.0 / d->targetUnscale[i]) : 0.0f;
    }
  }
  if (contributions) {
    const zorInt32 count = d->lfeInExtension ? 2 : 4;
    for (zorInt32 i = 0; i < count; ++i)
      contributions[i] = raw ? d->contributionDb[i] : static_cast<float>(pow(10.0, d->contributionDb[i] * 0.05));
  }
  return 0;
}

namespace {

float toDb(float value, zorInt32 isDb) {
  if (isDb) return value;
  // Zero and negative values have no logarithm and are given a fixed floor of -200 dB.
  return value > 0.0f ? static_cast<float>(20.0 * log10(static_cast<double>(value))) : -200.0f;
}

}  // namespace

zorInt32 lbr_DMixScaling_dBToIndex(float value, zorInt32 isDb) {
  const float db = toDb(value, isDb);
  // Takes the first entry that is no more than 0.25 dB above the value: an entry of -3.0 accepts
  // -3.2 but not -3.3. A value below every entry gives index 0.
  for (zorInt32 n = 1; n < 32; ++n)
    if (lbr_DMixScaling_IndexTodB[n] - 0.25f <= db) return n;
  return 0;
}

zorInt32 lbr_DMixContribution_dBToIndex(float value, zorInt32 isDb) {
  const float db = toDb(value, isDb);
  for (zorInt32 n = 1; n <= 40; ++n)
    if (lbr_DMixContribution_IndexTodB[n] - 0.25f <= db) return n;
  // The later entries are matched with a wider margin of 0.5 dB.
  for (zorInt32 n = 41; n < 62; ++n)
    if (lbr_DMixContribution_IndexTodB[n] - 0.5f <= db) return n;
  return 0;
}

}  // extern "C"
