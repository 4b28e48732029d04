/* LBR tonal components. */
#include "lbr/lbr_tonal.h"

#include <cassert>
#include <cstring>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"
#include "zor_fixed.h"

extern "C" {

// Decodes tonal components, waves given by frequency, amplitude and phase, and adds them to a
// channel's MDCT spectrum. Waves lie in two sets; within a set, group g divides the frame into 2^g
// slots whose start and end marks index the common wave array. Decoding first carries each group's
// last slot over as slot 0, then appends the new waves behind it. For synthesis a channel is
// mapped to a set and a wave channel, and the slots around the current sub-frame are weighted by
// an envelope. Adding a wave also advances its stored phase, so each step must run once and in
// order.
const zorUInt8 lbr_FrequencyToScalefactor[32] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                                                 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
const zorUInt8 lbr_BitsForChNum[10] = {1, 1, 2, 2, 3, 3, 3, 3, 4, 4};
// Two steps double the value: entry 9 is 215 and entry 11 is 430. Entries 56 to 63 are zero, so
// indexes up there are silent.
const zorInt32 lbr_xLawToLinear[64] = {
    4,         12,        19,        26,        38,        53,        76,        107,       152,
    215,       304,       430,       608,       861,       1217,      1722,      2435,      3444,
    4870,      6888,      9741,      13777,     19483,     27554,     38967,     55108,     77935,
    110217,    155871,    220435,    311743,    440871,    623487,    881743,    1246974,   1763487,
    2493948,   3526975,   4987896,   7053950,   9975792,   14107901,  19951584,  28215802,  39903168,
    56431602,  79806338,  112863207, 159612678, 225726418, 319225357, 451452836, 638450702, 902905646,
    1276901418, 1805811318, 0, 0, 0, 0, 0, 0, 0, 0};

}  // extern "C"

namespace {

using zor::fx::sat32;

// Groups of each tonal chunk id, from 0x10; 0x16 holds the six offsets and
// then all five groups.
struct ChunkGroups {
  zorInt32 count;
  zorInt32 groups[5];
};
// The single-group ids run downwards: 0x11 holds group 4 and 0x15 group 0.
const ChunkGroups kChunkGroups[12] = {
    {5, {0, 1, 2, 3, 4}}, {1, {4}}, {1, {3}}, {1, {2}}, {1, {1}}, {1, {0}},
    {5, {0, 1, 2, 3, 4}}, {1, {4}}, {1, {3}}, {1, {2}}, {1, {1}}, {1, {0}},
};

void openChunk(const LBRDEC_Decoder *d, const LBR_Chunk *c, LBR_BitStream *s) {
  // The chunk's length is passed on unchanged; only the extent the reader may touch is set to the
  // distance to the frame end.
  zorUInt32 readable = c->length;
  if (d->frameEnd != nullptr && d->frameEnd > c->payload)
    readable = static_cast<zorUInt32>(d->frameEnd - c->payload);
  lbr_OpenBitStream(s, c->payload, c->length, readable);
}

void readOffsets(LBRDEC_Decoder *d, LBR_BitStream *s) {
  for (int i = 0; i < 6; ++i) d->tonalScalefactorOffsets[i] = lbrdec_GetBitStreamValueSafe(s, 6, d, 0, 55, 0);
}

// Channels a to e - 1 of a read, bounded by the instance's 10 channels.
zorInt32 channelEnd(zorInt32 e) { return e > LBR_MAX_CHANNELS ? LBR_MAX_CHANNELS : e; }

void readChunkGroups(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 group) {
  const zorInt32 n = d->nonLfeChannels;
  if (!d->extendedDownmix) {
    lbrdec_ReadWaves(d, s, group, 0, n, 0);
    return;
  }
  // The last three or four channels belong to set 1. Both reads take from the same stream, so set
  // 0 has to come first.
  const zorInt32 k = d->downmixChannelB < 0 ? 3 : 4;
  lbrdec_ReadWaves(d, s, group, 0, n - k, 0);
  lbrdec_ReadWaves(d, s, group, n - k, n, 1);
}

}  // namespace

extern "C" {

// Splits position f into a bin and a place within it in 1/32 steps, and turns the phases to match.
// With t = 2, f = 45 gives bin 5, sub 20 and step 48; the phase becomes 80 minus the coded one.
void lbrdec_preRotate(zorInt32 f, zorInt32 t, LBR_TonalWave *wave, zorInt32 a, zorInt32 e, zorInt32 rangeIndex) {
  static const zorInt32 R[8] = {-32, 96, -96, 32, 96, -32, 32, -96};
  const zorInt32 bin = f >> (t + 1);
  const zorInt32 sub = (f & ((1 << (t + 1)) - 1)) << (4 - t);
  const zorInt32 step = ((bin & 1) * -32 - sub + 64) * 4;
  wave->bin = static_cast<zorUInt16>(bin);
  wave->subPosition = static_cast<zorUInt8>(sub);
  wave->phaseStep = static_cast<zorUInt8>(step & 255);
  e = channelEnd(e);
  for (zorInt32 c = a < 0 ? 0 : a; c < e; ++c) {
    // Amplitude 0 marks a channel without this wave and must stay 0, so the range offset is not
    // added.
    if (wave->amplitude[c] == 0) continue;
    wave->amplitude[c] = static_cast<zorUInt8>(wave->amplitude[c] + rangeIndex - 2);
    const zorInt32 p = 128 - wave->phase[c] - ((step * ((1 << (t + 1)) - 1)) & 255) + R[(bin & 3) * 2 + (f & 1)];
    wave->phase[c] = static_cast<zorUInt8>(p & 255);
  }
}

// Reads the waves of group g for channels a to e - 1 into set S, slot by slot, appending to the
// set's array. Positions are coded as differences and start again at 1 in each slot.
void lbrdec_ReadWaves(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 g, zorInt32 a, zorInt32 e, zorInt32 S) {
  if (g < 0 || g > 4 || S < 0 || S > 1 || a < 0 || a >= e) return;
  // The layout refuses more than 10 channels before any frame is decoded.
  assert(e <= LBR_MAX_CHANNELS);
  e = channelEnd(e);
  const zorInt32 t = 4 - g;
  const zorUInt8 *table = lbr_TonalFrequencyDifferenceHuffmanTable[t];
  const zorInt32 r = d->rangeIndex;
  const zorUInt16 maxCode = static_cast<zorUInt16>(((1 << (r + 11)) >> g) + 2);
  const zorInt32 slots = 1 << g;
  zorInt16 &count = d->tonalWaveCount[S];
  zorInt32 k = 1, f = 1;
  d->tonalSlotStart[S][g][1] = count;
  for (;;) {
    zorInt32 v = lbrdec_GetHuffmanCodeByTreeSafe(table, s, d, 0, maxCode, 0);
    if (v >= LBR_HUFFMAN_FIRST_NUM_COUNT) {
      // No class for it: the checked read's default.
      d->valueError = d->strictValues;
      v = 0;
    }
    // The class also gives the number of extra bits, class / 4: classes 0 to 3 have none, class 9
    // has two.
    if (v / 4 > 0) v = lbr_HuffmanFirstNum[v] + lbrdec_GetBitStreamValueSafe(s, v / 4, d, 0, 0xFFFF, 0);
    else v = lbr_HuffmanFirstNum[v];
    if (v == 0 || v == 1) {
      d->tonalSlotEnd[S][g][k] = count;
      f = 1;
      // Value 0 ends this slot; value 1 ends it and moves on by eight. The slots passed over stay
      // empty because lbrdec_DecodeTonal has cleared their marks.
      k += v == 0 ? 1 : 8;
      if (k > slots) return;
      d->tonalSlotStart[S][g][k] = count;
      continue;
    }
    f += v - 2;
    // A wave reaches five bins to either side, so one too close to the top of the spectrum is
    // passed over, with no further fields read for it.
    if ((f >> (t + 1)) + 5 > (1 << (r + 5))) continue;
    zorInt32 m = a;
    if (e >= 2) {
      const zorInt32 idx = e - a - 1 < 10 ? e - a - 1 : 9;
      m = a + lbrdec_GetBitStreamValueSafe(s, lbr_BitsForChNum[idx], d, 0, 0xFFFF, 0);
    }
    LBR_TonalWave w;
    std::memset(&w, 0, sizeof w);
    // f >> (t + 3) is the bin divided by 4, so the last region holds everything from bin 64 up.
    const zorInt32 region = lbr_FrequencyToScalefactor[(f >> (t + 3)) < 32 ? (f >> (t + 3)) : 31];
    zorInt32 ampM = lbrdec_GetHuffmanCodeByTreeSafe(lbr_TonalScalefactorHuffmanTable, s, d, 0, 56, 0) +
                    d->tonalScalefactorOffsets[region];
    if (ampM < 0) ampM = 0;
    zorInt32 phaseM = lbrdec_GetBitStreamValueSafe(s, 3, d, 0, 7, 0);
    for (zorInt32 c = a; c < e; ++c) {
      if (c == m) continue;
      if (lbrdec_GetBitStreamValueSafe(s, 1, d, 0, 1, 0) == 0) continue;
      const zorInt32 amp = ampM - lbrdec_GetHuffmanCodeByTreeSafe(lbr_TonalAmplitudeDifferenceHuffmanTable, s, d, 0, 5, 0);
      zorInt32 ph = phaseM - lbrdec_GetHuffmanCodeByTreeSafe(lbr_TonalPhaseDifferenceHuffmanTable, s, d, 0, 7, 0);
      // Phases are coded in eighths of a turn and wrap: 2 minus 5 gives 5, stored as 160 of 256.
      if (ph < 0) ph += 8;
      w.amplitude[c] = static_cast<zorUInt8>(amp);
      w.phase[c] = static_cast<zorUInt8>(ph * 32);
    }
    // A main channel the chunk's channels do not have: read, then dropped.
    const bool keep = m < e;
    if (keep) {
      w.amplitude[m] = static_cast<zorUInt8>(ampM);
      w.phase[m] = static_cast<zorUInt8>(phaseM * 32);
    }
    lbrdec_preRotate(f, t, &w, a, e, r);
    // A wave that finds the array full is dropped only after all its fields are read, which keeps
    // the stream in step for the next one.
    if (keep && count < LBR_MAX_WAVES) {
      LBR_TonalWave &dst = d->tonalWaves[S][count];
      std::memset(&dst, 0, sizeof dst);
      dst.bin = w.bin;
      dst.subPosition = w.subPosition;
      dst.phaseStep = w.phaseStep;
      const zorInt32 last = d->stereoDownmixOnly ? channelEnd(d->codedChannels) : e;
      for (zorInt32 c = a; c < last; ++c) {
        dst.amplitude[c] = w.amplitude[c];
        dst.phase[c] = w.phase[c];
      }
      ++count;
    }
    f += 1;
  }
}

void lbrdec_DecodeTonal(LBRDEC_Decoder *d) {
  // Carry-over: each group's last slot becomes its slot 0. Waves are
  // gathered in a copy so that moving one group cannot overwrite another's
  // waves before they are moved.
  static_assert(sizeof(LBR_TonalWave) * LBR_MAX_WAVES < 16384, "carry-over copy on the stack");
  for (int S = 0; S < 2; ++S) {
    LBR_TonalWave kept[LBR_MAX_WAVES];
    zorInt32 n = 0;
    const zorInt32 count = d->tonalWaveCount[S];
    for (int g = 0; g < LBR_TONAL_GROUPS; ++g) {
      const zorInt32 last = 1 << g;
      zorInt32 start = d->tonalSlotStart[S][g][last], end = d->tonalSlotEnd[S][g][last];
      if (start < 0) start = 0;
      if (end > count) end = count;
      const zorInt32 first = n;
      // The marks come from the preceding call, so they are held within the wave count, and a
      // group whose last slot is empty gets an empty slot 0.
      for (zorInt32 i = start; i < end && n < LBR_MAX_WAVES; ++i) kept[n++] = d->tonalWaves[S][i];
      d->tonalSlotStart[S][g][0] = static_cast<zorInt16>(first);
      d->tonalSlotEnd[S][g][0] = static_cast<zorInt16>(n);
      // Cleared marks make start equal end, so a group without a chunk in this frame adds nothing.
      for (int k = 1; k < LBR_TONAL_SLOTS; ++k) d->tonalSlotStart[S][g][k] = d->tonalSlotEnd[S][g][k] = 0;
    }
    std::memcpy(d->tonalWaves[S], kept, sizeof(LBR_TonalWave) * static_cast<size_t>(n));
    d->tonalWaveCount[S] = static_cast<zorInt16>(n);
  }

  LBR_BitStream s;
  // The offsets go into the amplitudes as waves are read, so this chunk comes before the wave
  // chunks. Without it the stored offsets stay in force.
  if (d->tonalScalefactorChunk != nullptr && d->tonalScalefactorChunk->length > 0) {
    openChunk(d, d->tonalScalefactorChunk, &s);
    readOffsets(d, &s);
  }
  const zorInt32 chunks = d->tonalChunkCount < LBR_MAX_SUBCHUNKS ? d->tonalChunkCount : LBR_MAX_SUBCHUNKS;
  for (zorInt32 i = 0; i < chunks; ++i) {
    const LBR_Chunk *c = d->tonalChunks[i];
    if (c == nullptr || c->length == 0 || c->id < 0x10 || c->id > 0x1B) continue;
    openChunk(d, c, &s);
    if (c->id == 0x16) readOffsets(d, &s);
    const ChunkGroups &cg = kChunkGroups[c->id - 0x10];
    for (zorInt32 j = 0; j < cg.count; ++j) readChunkGroups(d, &s, cg.groups[j]);
  }
}

// Adds each wave to the 11 bins around its own, with weights from its phase and a coefficient row
// chosen by subPosition.
void lbrdec_AddTonalWaves(LBR_TonalWave *waves, zorInt32 count, zorUInt32 envelope, zorInt32 binLimit, zorInt32 *mdct,
                          zorInt32 channel) {
  for (zorInt32 i = 0; i < count; ++i) {
    LBR_TonalWave &w = waves[i];
    const zorUInt8 amp = w.amplitude[channel];
    if (amp == 0 || w.bin >= binLimit) continue;
    const zorInt64 A = static_cast<zorInt64>((zorUInt64{envelope} * static_cast<zorUInt32>(lbr_xLawToLinear[amp & 63])) >> 32);
    const zorUInt8 p = w.phase[channel];
    const zorInt32 C = 2 * static_cast<zorInt32>((lbr_Cosine[p] * A + (zorInt64{1} << 31)) >> 32);
    // 256 phase units make a turn, so 64 further is a quarter turn.
    const zorInt32 D = 2 * static_cast<zorInt32>((lbr_Cosine[(p + 64) & 255] * A + (zorInt64{1} << 31)) >> 32);
    // Advanced in the stored wave itself: a wave skipped above or added twice would have another
    // phase from then on.
    w.phase[channel] = static_cast<zorUInt8>(p + w.phaseStep);
    const zorInt32 weight[4] = {-D, C, D, -C};
    const zorInt32 *row = lbr_SynthCoefficientsMDCT[w.subPosition & 31];
    const zorInt32 bin = w.bin;
    for (zorInt32 j = 0; j < 11; ++j) {
      const zorInt32 at = bin - 5 + j;
      const zorInt32 wt = weight[j & 3];
      if (j < 5 && bin < 5) {
        if (bin == 0) continue;
        const zorInt32 term = static_cast<zorInt32>((zorInt64{row[j]} * wt + (zorInt64{1} << 31)) >> 32);
        // Bins below zero are mirrored: for bin 2, j = 0 aims at -3 and lands on 2.
        const zorInt32 to = at < 0 ? -1 - at : at;
        mdct[to] = zor::fx::wrapAdd(mdct[to], term);
        continue;
      }
      // Same scale as the low-bin branch, since halving the weight makes up for the smaller shift,
      // but rounded and saturated differently.
      mdct[at] = sat32(zorInt64{mdct[at]} + zor::fx::mulQ(row[j], wt / 2, 31));
    }
  }
}

// First finds the set and wave channel that hold output channel c, then adds the waves of up to
// two adjacent slots per group. half selects the first or second half of the sub-frame.
void lbrdec_AddTonalWavesToMDCT(LBRDEC_Decoder *d, zorInt32 c, zorInt32 *mdct, zorInt32 half) {
  if (c < 0 || c >= LBR_MAX_CHANNELS) return;
  zorInt32 set = 0, ch = c;
  if (d->extendedDownmix) {
    const zorInt32 P1 = d->downmixChannelAOrder, P2 = d->downmixChannelBOrder, N = d->codedChannels;
    if (P2 < 0) {
      if (c == P1) { set = 1; ch = N; }
      else if (c >= N - 2) { set = 1; }
    } else {
      if (c == P1) { set = 1; ch = N; }
      else if (c == P2) { set = 1; ch = N + 1; }
      else if (N % 2 == 0) { if (c >= N - 2) set = 1; }
      else if (c == N - 1) { ch = c - 2; }
      else if (c >= N - 3) { set = 1; ch = c + 1; }
    }
  } else if (!d->stereoDownmixOnly) {
    ch = c + d->nonLfeChannels - d->codedChannels;
  }
  if (ch < 0 || ch >= LBR_MAX_CHANNELS) return;
  // Runs from 5 to 15 over sub-frames 0 to 10, then from 0 to 4 over the last five.
  const zorInt32 pos = (d->subframeIndex + 5) % 16;
  static const zorInt32 kLimit[5] = {47, 55, 59, 61, 62};
  // Leaves room for the five bins above a wave, so the highest index written is 2^(rangeIndex + 5)
  // - 1.
  const zorInt32 binLimit = (1 << (d->rangeIndex + 5)) - 5;
  const zorInt32 count = d->tonalWaveCount[set];
  for (zorInt32 g = 0; g < LBR_TONAL_GROUPS; ++g) {
    const zorInt32 t = 4 - g;
    const zorInt32 k0 = pos >> t;
    for (zorInt32 k = k0; k <= k0 + 1 && k < LBR_TONAL_SLOTS; ++k) {
      // Slot k0 is in the second half of the 64-step envelope and slot k0 + 1 in the first. For g
      // = 2, pos = 6 and half = 0, slot 1 gets E = 51 and slot 2 gets 19.
      const zorInt32 E = (((1 - k) * (1 << t) + pos) * (1 << (g + 1))) + (half << g) + (15 >> t);
      if (E < 0 || E > kLimit[t]) continue;
      zorInt32 start = d->tonalSlotStart[set][g][k], end = d->tonalSlotEnd[set][g][k];
      if (start < 0) start = 0;
      if (end > count) end = count;
      if (end > start) lbrdec_AddTonalWaves(d->tonalWaves[set] + start, end - start, lbrdec_Envelope[E], binLimit, mdct, ch);
    }
  }
}

}  // extern "C"
