/* LBR residual, frame level. */
#include "lbr/lbr_residual.h"

#include <cstring>
#include <initializer_list>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"

extern "C" {

const zorUInt8 lbr_ScalefactorToGrid1[64] = {0,  1,  2,  3,  4,  4,  5,  5,  6,  6,  6,  6,  7,  7,  7,  7,
                                             8,  8,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10, 10, 10,
                                             11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12,
                                             12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
const zorUInt8 lbr_ScalefactorToGrid2[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
                                             2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                             3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
const zorUInt8 lbr_Grid2Mapping[4] = {4, 10, 18, 32};
const zorUInt8 lbr_Grid1ToLowRes[13] = {0, 1, 2, 3, 4, 6, 7, 10, 14, 19, 26, 32, 44};

}  // extern "C"

namespace {

inline bool channelOk(zorInt32 c) { return c >= 0 && c < LBR_MAX_CHANNELS; }
inline zorInt32 subbands(const LBRDEC_Decoder *d) { return 8 << (d->rangeIndex & 3); }

}  // namespace

extern "C" {

void lbrdec_SetResidualRandomAmplitude(LBRDEC_Decoder *d, zorInt32 scale) {
  for (zorInt32 s = 0; s < LBR_MAX_SUBBANDS; ++s) {
    const zorInt64 a = s < 2 ? 0 : s <= 4 ? zorInt64{s - 1} * 6585057 : 26340229;
    d->residualRandomAmplitude[s] = static_cast<zorInt32>((scale * a + (zorInt64{1} << 24)) >> 25);
  }
}

void lbrdec_InitializeResidual(LBRDEC_Decoder *d, zorInt32 randomScale) {
  std::memset(d->partialStereoLastScale, 16, sizeof d->partialStereoLastScale);
  std::memset(d->spatialLastScale, 16, sizeof d->spatialLastScale);
  lbrdec_SetResidualRandomAmplitude(d, randomScale);
}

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
    const zorInt32 L =
        lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualApproximationHuffmanTable, s, d, 0, static_cast<zorUInt16>(6 - p), 0) +
        1;
    if (s->bitsLeft < 20) {
      lbr_EmptyBitStream(s);
      return;
    }
    const zorInt32 code = lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualAmplitudeDifferenceHuffmanTable, s, d, 0, 112, 2);
    const zorInt32 diff = code % 2 == 0 ? -(code / 2) : (code + 1) / 2;
    for (zorInt32 i = 1; i < L; ++i) values[p + i] = static_cast<zorInt8>(prev + i * diff / L);
    prev += diff;
    values[p + L] = static_cast<zorInt8>(prev);
    p += L;
  }
}

namespace {

zorInt32 grid3Groups(zorInt32 n) { return n - 1 > 4 ? n - 4 : 1; }

zorInt8 readAverage(LBRDEC_Decoder *d, LBR_BitStream *s) {
  return static_cast<zorInt8>(lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualGrid3AverageHuffmanTable, s, d, 0, 72, 16) - 16);
}

// Four codes per group of four sub-bands (one per quarter) plus the offset.
void readScaleGrid(LBRDEC_Decoder *d, LBR_BitStream *s, zorUInt8 (*grid)[4], zorInt32 group, zorInt32 offset) {
  for (int q = 0; q < 4; ++q)
    grid[group][q] = static_cast<zorUInt8>(
        lbrdec_GetHuffmanCodeByTreeSafe(lbr_ResidualStereoGridHuffmanTable, s, d, 0, 31, 0) + offset);
}

}  // namespace

void lbrdec_GetGrid1(LBRDEC_Decoder *d, LBR_BitStream *s, zorInt32 c1, zorInt32 c2, zorInt32 secondPass) {
  if (!channelOk(c1) || !channelOk(c2)) return;
  const zorInt32 n = subbands(d);
  const zorInt32 B = lbr_ScalefactorToGrid1[n - 1] + 1;
  const zorInt32 m = grid3Groups(n);
  if (secondPass) {
    if (c2 == c1) return;
    for (zorInt32 b = 2; b < B; ++b) {
      if (lbr_Grid1ToLowRes[b] < d->lowBand) continue;
      lbrdec_ReadResidualScalefactors(d, s, d->grid1Scalefactors[c2][b]);
      if (s->bitsLeft < 20) {
        std::memset(d->grid1Scalefactors[c2][b], 0, 8);
        lbr_EmptyBitStream(s);
      }
    }
    for (zorInt32 g = 0; g < m; ++g) {
      if (g + 4 < d->lowBand) continue;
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
      for (zorInt32 sb = d->lowBand, group = 0; sb < n && group < 17; sb += 4, ++group) {
        readScaleGrid(d, s, d->stereoGrid[c1], group, offset1);
        readScaleGrid(d, s, d->stereoGrid[c2], group, offset2);
      }
    }
  }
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

void lbrdec_CompileResidualScalefactors(LBRDEC_Decoder *d, zorInt32 c1, zorInt32 c2) {
  const zorInt32 n = subbands(d);
  for (zorInt32 c : {c1, c2}) {
    if (!channelOk(c)) continue;
    for (zorInt32 s = 0; s < n; ++s) {
      const zorInt32 b = lbr_LowResMapping[s];
      for (zorInt32 t = 0; t < 8; ++t) {
        zorInt32 v = lbr_Grid1Shapes[b][s] * d->grid1Scalefactors[c][b][t];
        if (b < 12) v += lbr_Grid1Shapes[b + 1][s] * d->grid1Scalefactors[c][b + 1][t];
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
