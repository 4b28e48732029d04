/* LBR residual, frame level. */
#include "lbr/lbr_residual.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"
#include "lbr/lbr_lpc.h"
#include "lbr/lbr_quantization.h"

extern "C" {

// Decodes a frame's residual chunks into scale factors, quantisation modes and, per quarter of a
// sub-band, a recorded bit position where its samples start. lbrdec_DecodeResidual sorts the
// chunks by pair slot and kind, then takes each channel pair through grid 1, the level profile
// with LPC data, and two rounds of time samples. Pass 0 reads the first channel and the low bands
// of the second; pass 1 reads what the second still lacks. A stream that runs short is emptied, so
// later reads fall back to defaults. In spatial mode an extra pair comes last and supplies the
// masked quarters.
const zorUInt8 lbr_ScalefactorToGrid1[64] = {0,  1,  2,  3,  4,  4,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,
                                             8,  8,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 10, 10,
                                             11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12,
                                             12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
const zorUInt8 lbr_ScalefactorToGrid2[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                             2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                             3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
const zorUInt8 lbr_Grid2Mapping[4] = {4, 10, 18, 32};
// One sub-band number per grid-1 band, compared with lowBand: below it the second channel has its
// own values in pass 0, from it on they follow in pass 1.
const zorUInt8 lbr_Grid1ToLowRes[13] = {0, 1, 2, 3, 4, 6, 7, 10, 14, 19, 26, 32, 44};

}  // extern "C"

namespace {

inline bool channelOk(zorInt32 c) { return c >= 0 && c < LBR_MAX_CHANNELS; }
inline zorInt32 subbands(const LBRDEC_Decoder *d) { return 8 << (d->rangeIndex & 3); }

}  // namespace

extern "C" {

void lbrdec_SetResidualRandomAmplitude(LBRDEC_Decoder *d, zorInt32 scale) {
  for (zorInt32 s = 0; s < LBR_MAX_SUBBANDS; ++s) {
    // Zero for sub-bands 0 and 1, then a linear ramp up to a constant from 5 on. The product is
    // rounded from 25 fraction bits and needs 64 bits: scale 100 at s = 2 gives 658505700, which
    // is 19.6 and becomes 20.
    const zorInt64 a = s < 2 ? 0 : s <= 4 ? zorInt64{s - 1} * 6585057 : 26340229;
    d->residualRandomAmplitude[s] = static_cast<zorInt32>((scale * a + (zorInt64{1} << 24)) >> 25);
  }
}

namespace {

// Where a reader at byte p (unclamped) with `bits` buffered continues, as a
// record: whole buffered bytes are given back to the stream.
void setRecord(LBR_SampleStream *r, const zorUInt8 *at, zorUInt32 bits, zorUInt32 buffer, zorInt32 bitsLeft,
               const zorUInt8 *base, const zorUInt8 *end) {
  // A position outside the frame yields an all-zero record, which the open and store functions
  // take as no stream.
  if (base == nullptr || end == nullptr || at < base || at > end) {
    *r = LBR_SampleStream{};
    return;
  }
  // Counted from one, so that zero stays free to mean an empty record.
  r->position = static_cast<zorUInt32>(at - base) + 1;
  r->bitsInBuffer = static_cast<zorUInt8>(bits % 8);
  // Only the loose bits below a whole byte are kept. With 19 bits buffered, resumeAt steps back
  // two bytes and 3 bits stay here; keeping more would read those bytes twice.
  r->bitBuffer = static_cast<zorUInt8>(buffer & ((1u << (bits % 8)) - 1u));
  r->bitsLeft = bitsLeft;
}

// The byte a reader continues from: its position less the whole bytes still
// buffered, never past its limit.
const zorUInt8 *resumeAt(const LBR_BitStream *s) {
  const zorInt64 back = s->bitsInBuffer / 8;
  zorInt64 at = static_cast<zorInt64>(s->bytePosition) - back;
  // The position can run past the limit, because fetches there still count, so it is clamped
  // before a pointer is formed.
  if (at > static_cast<zorInt64>(s->byteLimit)) at = s->byteLimit;
  if (at < 0) at = 0;
  return s->data + at;
}

}  // namespace

void lbr_RecordSampleStream(LBR_SampleStream *r, const LBR_BitStream *s, const zorUInt8 *base, const zorUInt8 *end) {
  setRecord(r, resumeAt(s), s->bitsInBuffer, s->bitBuffer, s->bitsLeft, base, end);
}

void lbr_OpenSampleStream(const LBR_SampleStream *r, LBR_BitStream *s, zorUInt8 *base, const zorUInt8 *end) {
  static zorUInt8 none[4];
  // An empty record, or one pointing beyond the frame, opens a stream with no bits instead of
  // failing, so callers need no check of their own.
  if (r->position == 0 || base == nullptr || end == nullptr || base + (r->position - 1) > end) {
    lbr_OpenBitStream(s, none, 0, 0);
    return;
  }
  zorUInt8 *at = base + (r->position - 1);
  const zorUInt32 readable = static_cast<zorUInt32>(end - at);
  // Opened with length zero because the buffered bits, their number and the bits left are restored
  // from the record just below.
  lbr_OpenBitStream(s, at, 0, readable);
  s->byteLimit = readable;  // may be below the bits left: fetches past it give zeros
  s->bitBuffer = r->bitBuffer;
  s->bitsInBuffer = r->bitsInBuffer;
  s->bitsLeft = r->bitsLeft;
}

void lbr_StoreSampleStream(LBR_SampleStream *r, const LBR_BitStream *s, const zorUInt8 *base, const zorUInt8 *end) {
  // An empty record was opened on the static dummy buffer, so its position has no meaning relative
  // to base and must not be stored.
  if (r->position == 0) return;
  setRecord(r, resumeAt(s), s->bitsInBuffer, s->bitBuffer, s->bitsLeft, base, end);
}

void lbrdec_InitializeResidual(LBRDEC_Decoder *d, zorInt32 randomScale) {
  std::memset(d->partialStereoLastScale, 16, sizeof d->partialStereoLastScale);
  std::memset(d->spatialLastScale, 16, sizeof d->spatialLastScale);
  lbrdec_SetResidualRandomAmplitude(d, randomScale);
}

// Builds eight values as a line through a few coded points: a start value, then pairs of a run
// length and a difference until index 7. If the bits run short, the entries not yet reached keep
// their old contents, so callers that need zeros must clear them.
void lbrdec_ReadResidualScalefactors(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt8 *values) {
  if (s->bitsLeft < 20) {
    lbr_EmptyBitStream(s);
    return;
  }
  zorInt32 prev = lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualAmplitudeHuffmanTable, s, d, 0, 68, 0);
  if (prev > 56) prev = 56;
  values[0] = static_cast<zorInt8>(prev);
  zorInt32 p = 0;
  while (p != 7) {
    if (s->bitsLeft < 20) {
      lbr_EmptyBitStream(s);
      return;
    }
    // The run is 1 to 7 - p long. The upper bound 6 - p matters, since the loop ends only when p
    // is exactly 7 and a longer run would write past the eighth value.
    const zorInt32 L =
        lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualApproximationHuffmanTable, s, d, 0, static_cast<zorUInt16>(6 - p), 0) +
        1;
    if (s->bitsLeft < 20) {
      lbr_EmptyBitStream(s);
      return;
    }
    const zorInt32 code = lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualAmplitudeDifferenceHuffmanTable, s, d, 0, 112, 2);
    // Unfolds an unsigned code into a signed difference: 0, 1, 2, 3, 4 become 0, 1, -1, 2, -2.
    const zorInt32 diff = code % 2 == 0 ? -(code / 2) : (code + 1) / 2;
    // Fills the points between the two ends, with division truncating toward zero. From prev 10
    // with diff 5 and L 4 come 11, 12 and 13, and the end point is 15.
    for (zorInt32 i = 1; i < L; ++i) values[p + i] = static_cast<zorInt8>(prev + i * diff / L);
    prev += diff;
    values[p + L] = static_cast<zorInt8>(prev);
    p += L;
  }
}

namespace {

// Grid 3 starts at sub-band 4, so group g belongs to sub-band g + 4 and 32 sub-bands have 28
// groups.
zorInt32 grid3Groups(zorInt32 n) { return n - 1 > 4 ? n - 4 : 1; }

zorInt8 readAverage(LBRDEC_Decoder *d, LBR_BitStream *s) {
  // Codes carry a bias of 16, so a code of 16 stands for an average of zero.
  return static_cast<zorInt8>(lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualGrid3AverageHuffmanTable, s, d, 0, 72, 16) - 16);
}

// Four codes per group of four sub-bands (one per quarter) plus the offset.
void readScaleGrid(LBRDEC_Decoder *d, LBR_BitStream *s, zorUInt8 (*grid)[4], zorInt32 group, zorInt32 offset) {
  for (int q = 0; q < 4; ++q)
    grid[group][q] = static_cast<zorUInt8>(
        lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualStereoGridHuffmanTable, s, d, 0, 31, 0) + offset);
}

}  // namespace

// The first pass reads all of c1 and the part of c2 below lowBand, copying c1 into the rest of c2.
// The second pass overwrites those copies with c2's own values. A single channel is passed as c1
// == c2 and has no second pass.
void lbrdec_GetGrid1(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2, zorInt32 secondPass) {
  if (!channelOk(c1) || !channelOk(c2)) return;
  const zorInt32 n = subbands(d);
  // The band of the last sub-band plus one: 32 sub-bands end in band 10, which makes 11 bands.
  const zorInt32 B = lbr_ScalefactorToGrid1[n - 1] + 1;
  const zorInt32 m = grid3Groups(n);
  if (secondPass) {
    if (c2 == c1) return;
    for (zorInt32 b = 2; b < B; ++b) {
      if (lbr_Grid1ToLowRes[b] < d->lowBand) continue;
      lbrdec_ReadResidualScalefactors(d, s, d->grid1Scalefactors[c2][b]);
      // A band that leaves fewer than 20 bits is cleared whole, even if it was read to its end,
      // because the reader may have stopped halfway and left a mix of new and copied values.
      if (s->bitsLeft < 20) {
        std::memset(d->grid1Scalefactors[c2][b], 0, 8);
        lbr_EmptyBitStream(s);
      }
    }
    for (zorInt32 g = 0; g < m; ++g) {
      if (g + 4 < d->lowBand) continue;
      // When the bits run out, c2 keeps the average copied from c1 in the first pass.
      if (s->bitsLeft < 20) {
        lbr_EmptyBitStream(s);
        continue;
      }
      d->grid3Averages[c2][g] = readAverage(d, s);
    }
    return;
  }

  for (zorInt32 b = 2; b < B; ++b) {
    lbrdec_ReadResidualScalefactors(d, s, d->grid1Scalefactors[c1][b]);
    if (c2 == c1) continue;
    if (lbr_Grid1ToLowRes[b] < d->lowBand) lbrdec_ReadResidualScalefactors(d, s, d->grid1Scalefactors[c2][b]);
    else std::memcpy(d->grid1Scalefactors[c2][b], d->grid1Scalefactors[c1][b], 8);
  }
  // Bands 0 and 1 are coded in another chunk and read by lbrdec_GetGrids. That call has to come
  // after this one, or its values would be wiped here.
  for (zorInt32 b = 0; b < 2; ++b) {
    std::memset(d->grid1Scalefactors[c1][b], 0, 8);
    std::memset(d->grid1Scalefactors[c2][b], 0, 8);
  }
  for (zorInt32 g = 0; g < m; ++g) {
    d->grid3Averages[c1][g] = readAverage(d, s);
    if (c2 == c1) continue;
    d->grid3Averages[c2][g] = g + 4 < d->lowBand ? readAverage(d, s) : d->grid3Averages[c1][g];
  }

  const zorInt32 pair = c1 / 2;
  d->partialStereoEnabled[pair] = 0;
  if (s->bitsLeft > 7) {
    d->partialStereoEnabled[pair] = 1;
    if (c2 != c1) {
      const zorInt32 offset1 = lbrdec_GetBitStreamValueSafe(s, 4, d, 0, 15, 0);
      const zorInt32 offset2 = lbrdec_GetBitStreamValueSafe(s, 4, d, 0, 15, 0);
      // Group 0 starts at lowBand here, whereas the spatial grids below count their groups from
      // sub-band 0.
      for (zorInt32 sb = d->lowBand, group = 0; sb < n && group < 17; sb += 4, ++group) {
        readScaleGrid(d, s, d->stereoGrid[c1], group, offset1);
        readScaleGrid(d, s, d->stereoGrid[c2], group, offset2);
      }
    }
  }
  // The spatial grids of channels 2 and up are carried by the first pair's chunk alone. A later
  // pair with its own time samples clears its flags again in lbrdec_DecodeResidual.
  if (c1 != 0) return;
  for (zorInt32 c = 2; c < d->codedChannels && c < LBR_MAX_CHANNELS; ++c) {
    d->spatialEnabled[c] = 0;
    if (s->bitsLeft <= 7) continue;
    d->spatialEnabled[c] = 1;
    const zorInt32 offset = lbrdec_GetBitStreamValueSafe(s, 4, d, 0, 15, 0);
    for (zorInt32 sb = 0, group = 0; sb < n && group < 17; sb += 4, ++group) readScaleGrid(d, s, d->spatialGrid[c], group, offset);
  }
}

namespace {

// One grid-2 band of 64 values; false when the band ended up zeroed.
void readGrid2Band(LBR_BitStream *s, zorInt8 *band) {
  // Eight groups of eight values, each led by a bit that is 0 for an all-zero group. If the bits
  // run out midway the whole band is cleared, including groups already read, so no partial band is
  // left.
  for (int group = 0; group < 8; ++group) {
    if (s->bitsLeft <= 0) {
      std::memset(band, 0, 64);
      return;
    }
    zorInt8 *v = band + 8 * group;
    if (lbr_GetBitStreamBit(s) == 0) {
      std::memset(v, 0, 8);
      continue;
    }
    for (int i = 0; i < 8; ++i) {
      if (s->bitsLeft < 20) {
        lbr_EmptyBitStream(s);
        std::memset(band, 0, 64);
        return;
      }
      v[i] = static_cast<zorInt8>(lbrdec_GetHuffmanCodeByTree_RGr2A(s));
    }
  }
}

}  // namespace

// Handles bands f to t. Pass 0 reads c1, and c2 either reads its own values or takes a copy of
// c1's; pass 1 reads only the c2 bands that were copied.
void lbrdec_GetGrid2(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 f, zorInt32 t, zorInt32 c1, zorInt32 c2,
                     zorInt32 pass) {
  if (!channelOk(c1) || !channelOk(c2)) return;
  const zorInt32 bands = lbr_ScalefactorToGrid2[subbands(d) - 1] + 1;
  if (f < 0) f = 0;
  for (zorInt32 g = f; g <= t && g < bands; ++g) {
    const bool secondRead = lbr_Grid2Mapping[g] < d->lowBand;
    if (pass == 0) {
      readGrid2Band(s, d->grid2Values[c1][g]);
      if (c2 == c1) continue;
      if (secondRead) readGrid2Band(s, d->grid2Values[c2][g]);
      else std::memcpy(d->grid2Values[c2][g], d->grid2Values[c1][g], 64);
    } else if (c2 != c1 && !secondRead) {
      readGrid2Band(s, d->grid2Values[c2][g]);
    }
  }
}

void lbrdec_GetGrid3(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c, zorInt32 g, zorInt32 pass) {
  if (!channelOk(c) || g < 0 || g >= LBR_GRID3_GROUPS) return;
  // The second channel of a pair is recognised by its odd number, so pairs must start on an even
  // channel. From lowBand up its values wait for pass 1; pass 0 clears them and leaves grid3Read
  // unset so that they are still read later.
  const bool second = (c & 1) && g + 4 >= d->lowBand;
  if (pass == 0 && second) {
    std::memset(d->grid3Values[c][g], 0, 8);
    return;
  }
  if (pass != 0 && !second) return;
  for (int i = 0; i < 8; ++i) {
    if (s->bitsLeft < 20) {
      lbr_EmptyBitStream(s);
      return;
    }
    d->grid3Values[c][g][i] = static_cast<zorInt8>(static_cast<zorInt32>(lbrdec_GetHuffmanCodeByTree_RGr3A(s)) - 16);
  }
  d->grid3Read[c][g] = 1;
}

// Has to run after the time sample passes, because they read the grid-3 values used here.
void lbrdec_CompileResidualScalefactors(LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2) {
  const zorInt32 n = subbands(d);
  for (zorInt32 c : {c1, c2}) {
    if (!channelOk(c)) continue;
    for (zorInt32 s = 0; s < n; ++s) {
      const zorInt32 b = lbr_LowResMapping[s];
      for (zorInt32 t = 0; t < 8; ++t) {
        // Blends two neighbouring grid-1 bands with weights of 7 fraction bits; band 12 is the
        // last and has no neighbour. Weights 64 and 64 on values 20 and 30 give 3200 >> 7 = 25,
        // and an average of 3 and a grid-3 value of 1 bring that down to 21.
        zorInt32 v = lbr_Grid1Shapes[b][s] * d->grid1Scalefactors[c][b][t];
        if (b < 12) v += lbr_Grid1Shapes[b + 1][s] * d->grid1Scalefactors[c][b + 1][t];
        // The sum is reduced to 16 bits before the shift, so a sum beyond that range wraps.
        v = static_cast<zorInt16>(v) >> 7;
        if (s >= 4) {
          v -= d->grid3Averages[c][s - 4];
          if (s < d->highBand) v -= d->grid3Values[c][s - 4][t];
        }
        d->compiledScalefactors[c][s][t] = static_cast<zorInt8>(v);
      }
    }
    if (c2 == c1) break;
  }
}

}  // extern "C"

namespace {

// Skips n bits (fetches past the end see zeros and count).
void skipBits(LBR_BitStream *s, zorInt32 n) {
  while (n > 0) {
    const zorInt32 k = n > 16 ? 16 : n;
    lbr_GetBitStreamValue(s, k);
    n -= k;
  }
}

zorInt32 limited(const LBR_BitStream *s, zorInt32 bits) {
  const zorInt32 left = s->bitsLeft > 0 ? s->bitsLeft : 0;
  return bits < left ? bits : left;
}


// The bits one quarter of a stream uses, skipped; returns the new carry.
zorInt32 skipQuarter(LBR_BitStream *s, zorInt32 mode, bool sparse, zorInt32 carry) {
  // Modes 1 and 5 take 1 and 4 bits a sample. Modes 2 and 3 pack 5 samples in 8 bits and 3 in 7,
  // so the last code word may reach into the next quarter; carry counts those samples. In mode 2 a
  // quarter with carry 0 takes 7 words, 35 samples, and hands on 3; the next needs only 29
  // samples, 6 words, and hands on 1.
  switch (mode) {
    case 1:
      skipBits(s, limited(s, 32));
      return 0;
    case 2:
      if (sparse) {
        for (int i = 0; i < 32; ++i) {
          // Checking every fifth sample is enough, as five samples use at most ten bits.
          if (i % 5 == 0 && s->bitsLeft < 10) {
            lbr_EmptyBitStream(s);
            break;
          }
          if (lbr_GetBitStreamBit(s)) lbr_GetBitStreamBit(s);
        }
        return 0;
      } else {
        const zorInt32 samples = 32 - carry;
        const zorInt32 bits = limited(s, 8 * ((samples + 4) / 5));
        skipBits(s, bits);
        // Recomputed from the bits really skipped. If the stream ended early the result is
        // negative and the carry becomes 0.
        const zorInt32 next = bits * 5 / 8 + carry - 32;
        return next > 0 ? next : 0;
      }
    case 3: {
      const zorInt32 samples = 32 - carry;
      const zorInt32 bits = limited(s, 7 * ((samples + 2) / 3));
      skipBits(s, bits);
      const zorInt32 next = bits * 3 / 7 + carry - 32;
      return next > 0 ? next : 0;
    }
    case 4:
      for (int i = 0; i < 32; ++i) {
        if (s->bitsLeft < 8) {
          lbr_EmptyBitStream(s);
          break;
        }
        lbrdec_GetHuffmanCodeRQ30(s);
      }
      return 0;
    case 5:
      skipBits(s, limited(s, 128));
      return 0;
    default:
      return 0;
  }
}

void readGrid3Pair(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2, zorInt32 g, zorInt32 pass) {
  for (zorInt32 c : {c1, c2}) {
    // A group may be asked for by its own sub-band's rank and again by the sweep at rank 12. The
    // flag keeps it from being read twice, which would shift all later reads.
    if (!d->grid3Read[c][g]) lbrdec_GetGrid3(d, s, c, g, pass);
    if (c2 == c1) break;
  }
}

void openEmpty(LBR_BitStream *s) {
  static zorUInt8 none[4];
  lbr_OpenBitStream(s, none, 0, 0);
}

}  // namespace

extern "C" {

// Goes through ranks f to t - 1, finds each rank's sub-band, gives it the mode level[k] and
// records where its sample streams start. Samples are only skipped, not decoded, but the skip must
// use the exact number of bits since everything after it follows in the same stream.
void lbrdec_PrepareTimeSamples(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 f, zorInt32 t, zorInt32 pass,
                               zorInt32 c1, zorInt32 c2, zorInt8 *rankOrder) {
  if (!channelOk(c1) || !channelOk(c2)) return;
  const zorInt32 n = subbands(d);
  LBR_SubbandProfile &prof = d->subbandProfile[c1 / 2];
  const bool pair = c2 != c1;
  if (t > n) t = n;
  for (zorInt32 k = f < 0 ? 0 : f; k < t; ++k) {
    // 1. The rank's sub-band.
    zorInt32 sb;
    // Ranks from band14k on first appear in pass 1 and get their sub-band there. Lower ranks reuse
    // in pass 1 the order stored in pass 0.
    const bool assigns = pass == 0 || k >= d->band14k;
    // The first six ranks are fixed to sub-bands 0 to 5 and cost no bits.
    if (k < 6) {
      sb = k;
    } else if (assigns) {
      // Without enough bits the rank takes the lowest free sub-band from 6 up, where rank 255
      // marks a free one, or 0 if none is free.
      if (s->bitsLeft < 28) {
        sb = 0;
        for (zorInt32 x = 6; x < n; ++x)
          if (prof.rank[x] == 255) {
            sb = x;
            break;
          }
        lbr_EmptyBitStream(s);
      } else {
        // The width follows the sub-band count: rangeIndex 2 means 32 sub-bands and 5 bits.
        sb = lbrdec_GetBitStreamValueSafe(s, d->rangeIndex + 3, d, 6, static_cast<zorUInt16>(n - 1), 6);
      }
    } else {
      sb = rankOrder[k];
      // Still -1 when pass 0 never assigned this rank.
      if (sb < 0 || sb >= n) continue;
    }
    // 2. Mode.
    const zorInt32 m = prof.level[k];
    if (assigns) {
      rankOrder[k] = static_cast<zorInt8>(sb);
      prof.rank[sb] = static_cast<zorUInt8>(k);
      // Kept per quarter because the spatial pair may later replace single quarters with a
      // different mode.
      for (int q = 0; q < 4; ++q) {
        d->quantMode[c1][sb][q] = static_cast<zorUInt8>(m);
        d->quantMode[c2][sb][q] = static_cast<zorUInt8>(m);
      }
    }
    // 3. Grid-3 values.
    if (k == 12) {
      const zorInt32 groups = d->highBand < 5 ? 0 : d->highBand - 4;
      for (zorInt32 g = 0; g < groups && g < LBR_GRID3_GROUPS; ++g) readGrid3Pair(d, s, c1, c2, g, pass);
    } else if (k < 12 && sb > 3) {
      readGrid3Pair(d, s, c1, c2, sb - 4 > 0 ? sb - 4 : 0, pass);
    }
    // 4. Matrix codes.
    zorInt32 second = 0;
    if (pair) {
      if (pass == 0 || sb >= d->band14k) {
        if (s->bitsLeft < 20) lbr_EmptyBitStream(s);
        else prof.matrixCode[sb] = static_cast<zorUInt8>(lbrdec_GetBitStreamValueSafe(s, 8, d, 0, 255, 0));
      }
      // Read ahead of the streams but held in a local, because it is stored only if more than 19
      // bits remain after them.
      if (pass != 0 && sb >= d->lowBand) {
        if (s->bitsLeft < 20) lbr_EmptyBitStream(s);
        else second = lbrdec_GetBitStreamValueSafe(s, 8, d, 0, 255, 0);
      }
    }
    // 5 and 6. Streams of the coded channels.
    zorInt32 coded[2] = {c1, c2};
    zorInt32 count = pair ? 2 : 1;
    // Here each pass carries one channel, c1 in pass 0 and c2 in pass 1. Elsewhere both channels
    // follow each other in the same pass.
    if (pair && sb >= d->lowBand && k < d->band14k) {
      coded[0] = pass == 0 ? c1 : c2;
      count = 1;
    }
    for (zorInt32 i = 0; i < count; ++i) {
      const zorInt32 c = coded[i];
      zorInt32 carry = 0;
      bool sparseRead = false;
      const bool mayReplace = d->spatialMode && c < d->codedChannels;
      for (int q = 0; q < 4; ++q) {
        // A quarter the spatial pair supplies has no bits here.
        if (mayReplace && lbr_StreamMaskBit(d->streamReplaceMask, c, n, sb, q)) {
          // Nothing is stored for this quarter, so samples left over from the one before cannot
          // carry across it.
          carry = 0;
          continue;
        }
        // One flag bit serves all four quarters. It precedes the first quarter actually stored, so
        // a fully replaced sub-band has no flag bit at all.
        if (!sparseRead) {
          const zorUInt8 bit = s->bitsLeft <= 0 ? 0 : static_cast<zorUInt8>(lbr_GetBitStreamBit(s));
          for (int x = 0; x < 4; ++x) d->sparseFlag[c][sb][x] = bit;
          sparseRead = true;
        }
        // Quarter q spans the time values 2q and 2q + 1, which are cleared when hardly any bits
        // are left for it.
        if (s->bitsLeft < 32 && sb < 12) {
          const zorInt32 g = sb - 4 > 0 ? sb - 4 : 0;
          d->grid3Values[c][g][2 * q] = 0;
          d->grid3Values[c][g][2 * q + 1] = 0;
        }
        // Must come before the skip, which moves the stream past this quarter.
        lbr_RecordSampleStream(&d->sampleStreams[c][sb][q], s, d->frameData, d->frameEnd);
        carry = skipQuarter(s, m, d->sparseFlag[c][sb][q] != 0, carry);
      }
    }
    // 7. The second matrix code.
    if (pair && pass != 0 && sb >= d->lowBand && s->bitsLeft > 19) {
      prof.matrixCode2[sb] = static_cast<zorUInt8>(second);
      prof.secondCoded[sb] = 1;
    }
  }
}

void lbrdec_GetGrids(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2, zorInt8 *rankOrder) {
  if (!channelOk(c1) || !channelOk(c2)) return;
  const zorInt32 n = subbands(d);
  const zorUInt32 code = lbrdec_GetBitStreamValueSafe(s, 8, d, 0, 255, 192);
  // The levels have to be in place before lbrdec_PrepareTimeSamples, which takes each rank's mode
  // from them.
  lbr_CalculateQuantization(code, d->subbandProfile[c1 / 2].level, n, static_cast<zorInt32>(d->coreSampleRate));
  lbrdec_ProcessLPCData(d, s, 0, 2, c1, c2);
  lbrdec_PrepareTimeSamples(d, s, 0, 2, 0, c1, c2, rankOrder);
  for (zorInt32 b = 0; b < 2; ++b)
    for (zorInt32 c : {c1, c2}) {
      lbrdec_ReadResidualScalefactors(d, s, d->grid1Scalefactors[c][b]);
      if (s->bitsLeft < 20) {
        std::memset(d->grid1Scalefactors[c][b], 0, 8);
        lbr_EmptyBitStream(s);
        break;
      }
      if (c2 == c1) break;
    }
}

void lbrdec_ProcessTimeSamples1(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2, zorInt8 *rankOrder) {
  // LPC data, ranks 2 and 3, grid-2 band 0 and ranks 4 and 5 lie in the stream in this order, so
  // the calls cannot be swapped.
  lbrdec_ProcessLPCData(d, s, 2, 3, c1, c2);
  lbrdec_PrepareTimeSamples(d, s, 2, 4, 0, c1, c2, rankOrder);
  lbrdec_GetGrid2(d, s, 0, 0, c1, c2, 0);
  lbrdec_PrepareTimeSamples(d, s, 4, 6, 0, c1, c2, rankOrder);
}

void lbrdec_ProcessTimeSamples2(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 present, zorInt32 c1, zorInt32 c2,
                                zorInt8 *rankOrder) {
  const zorInt32 n = subbands(d);
  if (present) lbrdec_GetGrid2(d, s, 1, 3, c1, c2, 0);
  // Runs even without a chunk: on an empty stream the ranks still receive sub-bands and modes,
  // while the grids are left alone.
  lbrdec_PrepareTimeSamples(d, s, 6, d->band14k, 0, c1, c2, rankOrder);
  if (present) {
    lbrdec_GetGrid1(d, s, c1, c2, 1);
    lbrdec_GetGrid2(d, s, 0, 3, c1, c2, 1);
  }
  lbrdec_PrepareTimeSamples(d, s, d->lowBand, n, 1, c1, c2, rankOrder);
}

void lbrdec_DecodeResidual(LBRDEC_Decoder *d) {
  std::memset(d->grid1Present, 0, sizeof d->grid1Present);
  std::memset(d->grid3Values, 0, sizeof d->grid3Values);
  std::memset(d->grid3Read, 0, sizeof d->grid3Read);
  // Mode 1 and empty stream records are the state of a quarter that no chunk reaches; rank 255
  // below marks a sub-band as unassigned.
  std::memset(d->quantMode, 1, sizeof d->quantMode);
  std::memset(d->sampleStreams, 0, sizeof d->sampleStreams);
  for (LBR_SubbandProfile &p : d->subbandProfile) {
    std::memset(p.matrixCode, 0, sizeof p.matrixCode);
    std::memset(p.matrixCode2, 0, sizeof p.matrixCode2);
    std::memset(p.secondCoded, 0, sizeof p.secondCoded);
    std::memset(p.rank, 255, sizeof p.rank);
  }
  lbrdec_InitializeLPCData(d);

  // Chunks by pair slot and kind (grid 1, high grids, time samples 1 and 2).
  const LBR_Chunk *chunks[16][4] = {};
  const zorInt32 X = d->extendedDownmix || d->spatialMode ? d->nonLfeChannels : d->codedChannels;
  const zorInt32 P = (X + 1) / 2;
  const zorInt32 count = d->residualChunkCount < LBR_MAX_SUBCHUNKS ? d->residualChunkCount : LBR_MAX_SUBCHUNKS;
  for (zorInt32 i = 0; i < count; ++i) {
    const LBR_Chunk *c = d->residualChunks[i];
    if (c == nullptr || c->id < 0x30 || c->id > 0x6F) continue;
    zorInt32 k = c->id & 15;
    if (k >= P) continue;
    // Maps the coded slot to the decoder's pair order. Each row is a permutation, so two slots
    // never collide: with an even channel count and row 0, slot 0 becomes 3 and slot 2 becomes 0.
    if (d->extendedDownmix && d->downmixChannelBOrder >= 0) {
      static const zorInt8 kEven[2][4] = {{3, 1, 0, 2}, {0, 3, 1, 2}};
      static const zorInt8 kOdd[2][5] = {{4, 1, 3, 0, 2}, {0, 4, 3, 1, 2}};
      const zorInt32 row = d->downmixChannelAOrder >= 1 ? 1 : 0;
      // A slot the map does not list keeps its number.
      if (d->codedChannels % 2 == 0) {
        if (k < 4) k = kEven[row][k];
      } else if (k < 5) {
        k = kOdd[row][k];
      }
    }
    // The high digit of the id selects the kind and the low digit the slot: 0x52 is kind 2 of slot
    // 2. A repeated id replaces the earlier chunk.
    chunks[k][(c->id >> 4) - 3] = c;
  }

  LBR_BitStream s;
  auto open = [&](const LBR_Chunk *c) {
    zorUInt32 readable = c->length;
    // Bytes may be fetched up to the end of the frame, while the length passed beside it stays
    // that of the chunk.
    if (d->frameEnd != nullptr && d->frameEnd > c->payload) readable = static_cast<zorUInt32>(d->frameEnd - c->payload);
    lbr_OpenBitStream(&s, c->payload, c->length, readable);
  };
  // In spatial mode slot 0 is the spatial pair's and pair p has slot p + 1.
  const zorInt32 firstSlot = d->spatialMode ? 1 : 0;
  for (zorInt32 c1 = 0, pair = 0; c1 < d->codedChannels && c1 < LBR_MAX_CHANNELS; c1 += 2, ++pair) {
    // With an odd channel count the last channel is paired with itself, which the readers treat as
    // a single channel.
    const zorInt32 c2 = c1 + 1 < d->codedChannels && c1 + 1 < LBR_MAX_CHANNELS ? c1 + 1 : c1;
    zorInt8 rankOrder[64];
    std::memset(rankOrder, -1, sizeof rankOrder);
    const LBR_Chunk *const *kind = chunks[pair + firstSlot];
    if (kind[0] != nullptr) {
      d->grid1Present[pair] = 1;
      open(kind[0]);
      lbrdec_GetGrid1(d, &s, c1, c2, 0);
    }
    if (kind[1] != nullptr) {
      open(kind[1]);
      lbrdec_GetGrids(d, &s, c1, c2, rankOrder);
    } else {
      lbrdec_ResetLPC(d, c1, c2);
    }
    // Time samples count only when both grid chunks are there; otherwise the passes below run on
    // an empty stream.
    const bool base = kind[0] != nullptr && kind[1] != nullptr;
    if (base && kind[2] != nullptr) {
      d->spatialEnabled[c1] = d->spatialEnabled[c2] = 0;
      open(kind[2]);
    } else {
      openEmpty(&s);
    }
    lbrdec_ProcessTimeSamples1(d, &s, c1, c2, rankOrder);
    const bool second = base && kind[3] != nullptr;
    if (second) open(kind[3]);
    else openEmpty(&s);
    lbrdec_ProcessTimeSamples2(d, &s, second ? 1 : 0, c1, c2, rankOrder);
    if (d->grid1Present[pair]) lbrdec_CompileResidualScalefactors(d, c1, c2);
  }
  if (!d->spatialMode) return;

  // The spatial pair: no grid-1 chunk; its streams go to the coded channels
  // the replace mask marks.
  const zorInt32 c1 = d->channelPairsTimesTwo, c2 = c1 + 1;
  // The layout refuses a spatial pair past the channel limit before any frame.
  assert(c2 < LBR_MAX_CHANNELS);
  if (c2 >= LBR_MAX_CHANNELS) return;
  zorInt8 rankOrder[64];
  std::memset(rankOrder, -1, sizeof rankOrder);
  const LBR_Chunk *const *kind = chunks[0];
  if (kind[1] != nullptr) {
    open(kind[1]);
    lbrdec_GetGrids(d, &s, c1, c2, rankOrder);
  } else {
    lbrdec_ResetLPC(d, c1, c2);
  }
  if (kind[2] != nullptr) {
    d->spatialEnabled[c1] = d->spatialEnabled[c2] = 0;
    open(kind[2]);
  } else {
    openEmpty(&s);
  }
  lbrdec_ProcessTimeSamples1(d, &s, c1, c2, rankOrder);
  if (kind[3] != nullptr) open(kind[3]);
  else openEmpty(&s);
  lbrdec_ProcessTimeSamples2(d, &s, kind[3] != nullptr ? 1 : 0, c1, c2, rankOrder);
  // Needs the coded pairs and the spatial pair finished, as it copies from one to the other.
  lbrdec_ReplaceSubframeSampleStreams(d);
}

void lbrdec_ReplaceSubframeSampleStreams(LBRDEC_Decoder *d) {
  if (!d->spatialMode) return;
  const zorInt32 spatial = d->channelPairsTimesTwo;
  assert(spatial + 1 < LBR_MAX_CHANNELS);
  if (spatial + 1 >= LBR_MAX_CHANNELS) return;
  const zorInt32 n = subbands(d);
  for (zorInt32 c = 0; c < d->codedChannels && c < LBR_MAX_CHANNELS; ++c)
    for (zorInt32 b = 0; b < n; ++b)
      for (zorInt32 q = 0; q < 4; ++q) {
        if (!lbr_StreamMaskBit(d->streamReplaceMask, c, n, b, q)) continue;
        // The source mask bit picks the first or second channel of the spatial pair.
        const zorInt32 src = spatial + lbr_StreamMaskBit(d->streamReplaceSourceMask, c, n, b, q);
        // Stream, mode and sparse flag move together, since the recorded bits can only be read
        // with the mode and flag they were skipped with.
        d->sampleStreams[c][b][q] = d->sampleStreams[src][b][q];
        d->quantMode[c][b][q] = d->quantMode[src][b][q];
        d->sparseFlag[c][b][q] = d->sparseFlag[src][b][q];
      }
}

}  // extern "C"
