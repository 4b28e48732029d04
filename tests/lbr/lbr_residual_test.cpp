#include "lbr/lbr_residual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"
#include "support/generated_file.h"
#include "support/lbr_residual_writer.h"

namespace {

using namespace zortest::lbr;

std::unique_ptr<LBRDEC_Decoder> newDecoder(int rangeIndex = 2) {
  auto d = std::make_unique<LBRDEC_Decoder>();
  std::memset(d.get(), 0, sizeof *d);
  d->rangeIndex = static_cast<zorUInt8>(rangeIndex);
  d->strictValues = 1;
  return d;
}

struct Stream {
  std::vector<uint8_t> bytes;
  LBR_BitStream s;
  explicit Stream(const LsbWriter &w) : bytes(w.bytes()) {
    bytes.resize(bytes.size() + 4, 0);
    lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(w.bytes().size()),
                      static_cast<zorUInt32>(w.bytes().size()));
  }
  // The decoder takes these bytes as its frame (stream records are offsets
  // into it).
  void attach(LBRDEC_Decoder *d) {
    d->frameData = bytes.data();
    d->frameEnd = bytes.data() + s.byteLimit;
  }
};

TEST(LbrResidual, TablesAreTheGeneratorsOutput) {
  const zortest::GeneratedFile f = zortest::loadGeneratedFile("gen_lbr_residual_tables", "src/lbr/lbr_residual_tables.cpp");
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

TEST(LbrResidual, Grid1ShapesFromTheCentreRule) {
  // The rows the format quotes.
  EXPECT_EQ(lbr_Grid1Shapes[5][7], 85);
  EXPECT_EQ(lbr_Grid1Shapes[6][7], 43);
  EXPECT_EQ(lbr_Grid1Shapes[6][10], 96);
  EXPECT_EQ(lbr_Grid1Shapes[7][10], 32);
  EXPECT_EQ(lbr_Grid1Shapes[11][44], 122);
  EXPECT_EQ(lbr_Grid1Shapes[12][44], 6);
  const int centres[] = {0, 1, 2, 3, 4, 6, 9, 13, 18, 24, 31, 43, 63};
  for (int s = 0; s < 64; ++s) {
    int sum = 0, nonZero = 0;
    for (int b = 0; b < 13; ++b) {
      sum += lbr_Grid1Shapes[b][s];
      nonZero += lbr_Grid1Shapes[b][s] != 0;
    }
    EXPECT_EQ(sum, 128) << s;
    EXPECT_LE(nonZero, 2) << s;
    // The mapped band and the next one carry the weight.
    const int b = lbr_LowResMapping[s];
    EXPECT_LE(centres[b], s);
    EXPECT_EQ(lbr_Grid1Shapes[b][s] + (b < 12 ? lbr_Grid1Shapes[b + 1][s] : 0), 128) << s;
  }
  for (int b = 0; b < 13; ++b) EXPECT_EQ(lbr_Grid1Shapes[b][centres[b]], 128) << b;
  EXPECT_EQ(lbr_Grid1Shapes[4][5], 128);
  EXPECT_EQ(lbr_LowResMapping[5], 4);
  EXPECT_EQ(lbr_LowResMapping[63], 12);
  // Band counts of the four stream sizes.
  EXPECT_EQ(lbr_ScalefactorToGrid1[7] + 1, 6);
  EXPECT_EQ(lbr_ScalefactorToGrid1[15] + 1, 8);
  EXPECT_EQ(lbr_ScalefactorToGrid1[31] + 1, 11);
  EXPECT_EQ(lbr_ScalefactorToGrid1[63] + 1, 13);
  EXPECT_EQ(lbr_ScalefactorToGrid2[9], 0);
  EXPECT_EQ(lbr_ScalefactorToGrid2[10], 1);
  EXPECT_EQ(lbr_ScalefactorToGrid2[31], 2);
  EXPECT_EQ(lbr_ScalefactorToGrid2[32], 3);
}

TEST(LbrResidual, InitialisationAndNoiseAmplitudes) {
  auto d = newDecoder();
  lbrdec_InitializeResidual(d.get(), 1 << 25);
  EXPECT_EQ(d->residualRandomAmplitude[0], 0);
  EXPECT_EQ(d->residualRandomAmplitude[1], 0);
  EXPECT_EQ(d->residualRandomAmplitude[2], 6585057);
  EXPECT_EQ(d->residualRandomAmplitude[4], 3 * 6585057);
  EXPECT_EQ(d->residualRandomAmplitude[5], 26340229);
  EXPECT_EQ(d->residualRandomAmplitude[63], 26340229);
  for (int c = 0; c < 10; ++c)
    for (int g = 0; g < 17; ++g) {
      EXPECT_EQ(d->partialStereoLastScale[c][g], 16);
      EXPECT_EQ(d->spatialLastScale[c][g], 16);
    }
  lbrdec_SetResidualRandomAmplitude(d.get(), 1000);
  EXPECT_EQ(d->residualRandomAmplitude[3], static_cast<zorInt32>((1000LL * 2 * 6585057 + (1 << 24)) >> 25));
}

TEST(LbrResidual, EnvelopeCases) {
  struct Case {
    const char *name;
    int first;
    std::vector<EnvelopeRun> runs;
  };
  const std::vector<Case> cases = {
      {"runs of one: seven differences", 30, {{1, 2}, {1, -3}, {1, 0}, {1, 5}, {1, -1}, {1, 4}, {1, -2}}},
      {"one run of seven interpolates six values", 10, {{7, 20}}},
      {"negative interpolation truncates towards zero", 40, {{3, -5}, {4, 7}}},
      {"first value above 56 is held at 56", 60, {{7, -14}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto d = newDecoder();
    LsbWriter w;
    putEnvelope(w, c.first, c.runs);
    w.put(0xFFFFF, 20);  // the reader wants 20 bits left before every field
    Stream st(w);
    zorInt8 v[8] = {};
    lbrdec_ReadResidualScalefactors(d.get(), &st.s, v);
    const std::vector<int> want = envelopeValues(c.first, c.runs);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], want[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(st.s.bitsLeft, 20 + static_cast<int>(st.bytes.size() - 4) * 8 - static_cast<int>(w.bitCount()));
    EXPECT_EQ(d->valueError, 0);
  }
  // Fewer than 20 bits: nothing read, the values stay, the chunk is dropped.
  auto d = newDecoder();
  LsbWriter w;
  w.put(0xFFFF, 16);
  Stream st(w);
  zorInt8 v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  lbrdec_ReadResidualScalefactors(d.get(), &st.s, v);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], i + 1);
  EXPECT_EQ(st.s.bitsLeft, 0);
  // Running out half way: the values reached are set, the rest stay.
  LsbWriter w2;
  putEnvelope(w2, 20, {{1, 1}, {1, 1}});
  while (w2.bitCount() < 24) w2.put(0, 1);  // 18 bits left after the first value
  Stream st2(w2);
  zorInt8 v2[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  const int bits = st2.s.bitsLeft;
  lbrdec_ReadResidualScalefactors(d.get(), &st2.s, v2);
  EXPECT_EQ(v2[0], 20);
  EXPECT_EQ(st2.s.bitsLeft, 0);
  EXPECT_LT(bits, 40);
}

TEST(LbrResidual, Grid2BandsAndPasses) {
  auto d = newDecoder(2);  // 32 sub-bands: grid-2 bands 0 to 2
  d->lowBand = 18;          // bands 0 and 1 read for both channels, band 2 copied in the first pass
  std::vector<std::vector<int>> groups(8);
  groups[1] = {0, 1, 2, 3, 4, 5, 6, 7};
  groups[6] = {18, 0, 0, 2, 9, 11, 16, 13};
  LsbWriter w;
  for (int band = 0; band < 3; ++band) {
    putGrid2Band(w, groups);
    if (band < 2) putGrid2Band(w, {{}, {}, {}, {}, {}, {}, {}, {5, 5, 5, 5, 5, 5, 5, 5}});
  }
  w.put(0xFFFFF, 20);
  Stream st(w);
  lbrdec_GetGrid2(d.get(), &st.s, 0, 3, 0, 1, 0);
  for (int band = 0; band < 3; ++band)
    for (int i = 0; i < 64; ++i) {
      const size_t g = static_cast<size_t>(i / 8);
      const int want = groups[g].empty() ? 0 : groups[g][static_cast<size_t>(i % 8)];
      EXPECT_EQ(d->grid2Values[0][band][i], want) << band << " " << i;
      const int want2 = band == 2 ? want : (i >= 56 ? 5 : 0);
      EXPECT_EQ(d->grid2Values[1][band][i], want2) << band << " " << i;
    }
  EXPECT_EQ(st.s.bitsLeft, 20 + static_cast<int>(st.bytes.size() - 4) * 8 - static_cast<int>(w.bitCount()));

  // Second pass: only the second channel's bands from lowBand up.
  LsbWriter w2;
  putGrid2Band(w2, {{}, {}, {1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {}, {}, {}});
  w2.put(0xFFFFF, 20);
  Stream st2(w2);
  lbrdec_GetGrid2(d.get(), &st2.s, 0, 3, 0, 1, 1);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(d->grid2Values[1][2][i], (i / 8 == 2) ? 1 : 0) << i;
  EXPECT_EQ(d->grid2Values[1][0][56], 5);

  // Running out inside a band zeroes the whole band.
  LsbWriter w3;
  putGrid2Band(w3, {{0, 0, 0, 0, 0, 0, 0, 0}, {}, {}, {}, {}, {}, {}, {}});  // 24 bits with padding
  Stream st3(w3);
  ASSERT_EQ(st3.s.bitsLeft, 24);
  std::memset(d->grid2Values, 7, sizeof d->grid2Values);
  lbrdec_GetGrid2(d.get(), &st3.s, 0, 0, 0, 0, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(d->grid2Values[0][0][i], 0) << i;
  EXPECT_EQ(st3.s.bitsLeft, 0);
}

TEST(LbrResidual, Grid3FirstAndSecondPass) {
  auto d = newDecoder(2);
  d->lowBand = 10;
  const std::vector<int> values = {0, -1, 1, -2, 2, 5, -6, 3};
  LsbWriter w;
  putGrid3Group(w, values);
  putGrid3Group(w, values);
  w.put(0xFFFFF, 20);
  Stream st(w);
  std::memset(d->grid3Values, 9, sizeof d->grid3Values);
  // Channel 0 reads; channel 1 at a group from lowBand - 4 up is zeroed and
  // not marked in the first pass, then read in the second.
  lbrdec_GetGrid3(d.get(), &st.s, 0, 7, 0);
  lbrdec_GetGrid3(d.get(), &st.s, 1, 7, 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(d->grid3Values[0][7][i], values[static_cast<size_t>(i)]);
    EXPECT_EQ(d->grid3Values[1][7][i], 0);
  }
  EXPECT_EQ(d->grid3Read[0][7], 1);
  EXPECT_EQ(d->grid3Read[1][7], 0);
  lbrdec_GetGrid3(d.get(), &st.s, 0, 7, 1);  // first channel: nothing in the second pass
  lbrdec_GetGrid3(d.get(), &st.s, 1, 7, 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(d->grid3Values[1][7][i], values[static_cast<size_t>(i)]);
  EXPECT_EQ(d->grid3Read[1][7], 1);
  EXPECT_EQ(st.s.bitsLeft, 20 + static_cast<int>(st.bytes.size() - 4) * 8 - static_cast<int>(w.bitCount()));
}

TEST(LbrResidual, CompiledScalefactors) {
  auto d = newDecoder(3);  // 64 sub-bands
  d->highBand = 20;
  for (int b = 0; b < 13; ++b)
    for (int t = 0; t < 8; ++t) d->grid1Scalefactors[2][b][t] = static_cast<zorInt8>(3 * b + t);
  for (int g = 0; g < 60; ++g) {
    d->grid3Averages[2][g] = static_cast<zorInt8>(g % 5 - 2);
    for (int t = 0; t < 8; ++t) d->grid3Values[2][g][t] = static_cast<zorInt8>((g + t) % 3 - 1);
  }
  lbrdec_CompileResidualScalefactors(d.get(), 2, 2);
  const int centres[] = {0, 1, 2, 3, 4, 6, 9, 13, 18, 24, 31, 43, 63};
  for (int s = 0; s < 64; ++s)
    for (int t = 0; t < 8; ++t) {
      // Linear interpolation between the band centres (sub-bands 4 and 5
      // both band 4), truncated towards minus infinity.
      int b = 0;
      while (b + 1 < 13 && centres[b + 1] <= s) ++b;
      int v;
      if (b == 12 || s == centres[b] || (b == 4 && s == 5)) {
        v = 3 * b + t;
      } else {
        const int lo = b == 4 ? 5 : centres[b];
        (void)lo;
        v = (lbr_Grid1Shapes[b][s] * (3 * b + t) + lbr_Grid1Shapes[b + 1][s] * (3 * (b + 1) + t)) >> 7;
      }
      if (s >= 4) v -= d->grid3Averages[2][s - 4] + (s < 20 ? d->grid3Values[2][s - 4][t] : 0);
      EXPECT_EQ(d->compiledScalefactors[2][s][t], v) << s << " " << t;
    }
  // At a centre the envelope value itself comes through.
  EXPECT_EQ(d->compiledScalefactors[2][13][0], 3 * 7 - d->grid3Averages[2][9] - d->grid3Values[2][9][0]);
}

// Grid-1 chunk pieces.
void putAverage(LsbWriter &w, int v) {
  static const CodeBook book = codeBookFromTree(lbr_ResidualGrid3AverageHuffmanTable);
  putValue(w, book, static_cast<uint32_t>(v + 16));
}
void putStereoCode(LsbWriter &w, int v) {
  static const CodeBook book = codeBookFromTree(lbr_ResidualStereoGridHuffmanTable);
  putValue(w, book, static_cast<uint32_t>(v));
}
std::vector<EnvelopeRun> runsFor(int b) { return {{3, b}, {4, -b}}; }

TEST(LbrResidual, Grid1FirstPassOfAPair) {
  auto d = newDecoder(1);  // 16 sub-bands: grid-1 bands 0 to 7, 12 grid-3 groups
  d->lowBand = 6;          // bands 2 to 4 and groups 0, 1 read for both channels
  d->codedChannels = 2;
  LsbWriter w;
  for (int b = 2; b < 8; ++b) {
    putEnvelope(w, 10 + b, runsFor(b));
    if (b <= 4) putEnvelope(w, 30 + b, runsFor(-b));
  }
  for (int g = 0; g < 12; ++g) {
    putAverage(w, g - 3);
    if (g < 2) putAverage(w, 5 - g);
  }
  w.put(3, 4);  // offsets
  w.put(7, 4);
  const int groups = 3;  // sub-bands 6, 10, 14
  for (int g = 0; g < groups; ++g)
    for (int c = 0; c < 2; ++c)
      for (int q = 0; q < 4; ++q) putStereoCode(w, (g * 8 + c * 4 + q) % 24);
  w.put(0xFFFFF, 20);
  Stream st(w);
  lbrdec_GetGrid1(d.get(), &st.s, 0, 1, 0);
  for (int b = 0; b < 8; ++b) {
    const std::vector<int> e1 = b < 2 ? std::vector<int>(8, 0) : envelopeValues(10 + b, runsFor(b));
    const std::vector<int> e2 = b < 2 ? std::vector<int>(8, 0) : b <= 4 ? envelopeValues(30 + b, runsFor(-b)) : e1;
    for (int t = 0; t < 8; ++t) {
      EXPECT_EQ(d->grid1Scalefactors[0][b][t], e1[static_cast<size_t>(t)]) << b << " " << t;
      EXPECT_EQ(d->grid1Scalefactors[1][b][t], e2[static_cast<size_t>(t)]) << b << " " << t;
    }
  }
  for (int g = 0; g < 12; ++g) {
    EXPECT_EQ(d->grid3Averages[0][g], g - 3) << g;
    EXPECT_EQ(d->grid3Averages[1][g], g < 2 ? 5 - g : g - 3) << g;
  }
  EXPECT_EQ(d->partialStereoEnabled[0], 1);
  // Codes that are not in the stereo tree's range come back as their default.
  for (int g = 0; g < groups; ++g)
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(d->stereoGrid[0][g][q], (g * 8 + q) % 24 + 3) << g << " " << q;
      EXPECT_EQ(d->stereoGrid[1][g][q], (g * 8 + 4 + q) % 24 + 7) << g << " " << q;
    }
  EXPECT_EQ(st.s.bitsLeft, 20 + static_cast<int>(st.bytes.size() - 4) * 8 - static_cast<int>(w.bitCount()));
  EXPECT_EQ(d->valueError, 0);
}

TEST(LbrResidual, StereoGridsNeedEightBits) {
  // A mono pair after its envelopes and averages: 7 bits left leave
  // partial stereo off, 8 switch it on (a pair then reads its offsets,
  // which default when the bits run out).
  for (int pairOf : {1, 2})
    for (int left : {7, 8}) {
      SCOPED_TRACE(testing::Message() << "channels " << pairOf << " bits " << left);
      auto d = newDecoder(0);  // 8 sub-bands: bands 2 to 5, 4 groups
      d->codedChannels = static_cast<zorUInt8>(pairOf);
      d->lowBand = 0;
      LsbWriter w;
      for (int b = 2; b < 6; ++b) putEnvelope(w, 20, {{7, 1}});
      // Escaped averages (21 bits each) keep 20 bits behind every envelope field.
      for (int g = 0; g < 4; ++g) putAverage(w, 50);
      const int content = static_cast<int>(w.bitCount());
      w.put(0, 32);
      Stream st(w);
      st.s.bitsLeft = content + left;  // exactly `left` bits after the averages
      lbrdec_GetGrid1(d.get(), &st.s, 0, pairOf - 1, 0);
      EXPECT_EQ(d->grid3Averages[0][3], 50);
      EXPECT_EQ(d->partialStereoEnabled[0], left == 8 ? 1 : 0);
    }
}

TEST(LbrResidual, Grid1SecondPass) {
  auto d = newDecoder(1);
  d->lowBand = 6;  // bands 5 to 7 and groups 2 to 11 belong to the second pass
  LsbWriter w;
  for (int b = 5; b < 8; ++b) putEnvelope(w, 40 - b, runsFor(b));
  for (int g = 2; g < 12; ++g) putAverage(w, -g);
  w.put(0xFFFFF, 20);
  Stream st(w);
  lbrdec_GetGrid1(d.get(), &st.s, 0, 1, 1);
  for (int b = 5; b < 8; ++b)
    for (int t = 0; t < 8; ++t)
      EXPECT_EQ(d->grid1Scalefactors[1][b][t], envelopeValues(40 - b, runsFor(b))[static_cast<size_t>(t)]) << b;
  for (int g = 2; g < 12; ++g) EXPECT_EQ(d->grid3Averages[1][g], -g) << g;
  EXPECT_EQ(d->grid3Averages[1][1], 0);  // below lowBand: untouched
  EXPECT_EQ(d->grid1Scalefactors[0][5][0], 0);

  // Bits running short after an envelope: that band becomes zeros and the
  // rest of the chunk is dropped.
  auto d2 = newDecoder(1);
  d2->lowBand = 6;
  LsbWriter w2;
  putEnvelope(w2, 33, runsFor(2));
  const int envelopeBits = static_cast<int>(w2.bitCount());
  w2.put(0xFFFF, 32);
  Stream st2(w2);
  st2.s.bitsLeft = envelopeBits + 19;  // read in full, then 19 bits left
  lbrdec_GetGrid1(d2.get(), &st2.s, 0, 1, 1);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(d2->grid1Scalefactors[1][5][t], 0);
  EXPECT_EQ(st2.s.bitsLeft, 0);
}

TEST(LbrResidual, SpatialGridsInTheFirstPairsChunk) {
  auto d = newDecoder(0);  // 8 sub-bands: two groups of four
  d->codedChannels = 4;
  d->lowBand = 8;  // no stereo groups
  LsbWriter w;
  for (int b = 2; b < 6; ++b) {
    putEnvelope(w, 20, {{7, 1}});
    putEnvelope(w, 21, {{7, 1}});
  }
  for (int g = 0; g < 4; ++g) {
    putAverage(w, 1);
    putAverage(w, 2);
  }
  w.put(0, 4);  // stereo offsets, no groups from sub-band 8
  w.put(0, 4);
  for (int c = 2; c < 4; ++c) {
    w.put(static_cast<uint32_t>(c), 4);
    for (int g = 0; g < 2; ++g)
      for (int q = 0; q < 4; ++q) putStereoCode(w, g + q);
  }
  w.put(0xFFFFF, 20);
  Stream st(w);
  lbrdec_GetGrid1(d.get(), &st.s, 0, 1, 0);
  for (int c = 2; c < 4; ++c) {
    EXPECT_EQ(d->spatialEnabled[c], 1);
    for (int g = 0; g < 2; ++g)
      for (int q = 0; q < 4; ++q) EXPECT_EQ(d->spatialGrid[c][g][q], g + q + c) << c << " " << g << " " << q;
  }
  EXPECT_EQ(st.s.bitsLeft, 20 + static_cast<int>(st.bytes.size() - 4) * 8 - static_cast<int>(w.bitCount()));
}

TEST(LbrResidual, SpatialModeShiftsThePairsSlots) {
  // Four coded channels, spatial pair at 4 and 5 (slot 0). Grid-1 chunks of
  // slots 0 to 3: in spatial mode pair p reads slot p + 1 (slot 0's grid 1 is
  // not read, slot 3 is past P = 3); without it pair p reads slot p (slots 2
  // and 3 past P = 2). Slot 1 carries envelopes 20/21 and channels 2 and 3's
  // spatial grids, read only in the chunk of the pair at channel 0.
  LsbWriter w;
  for (int b = 2; b < 6; ++b) {
    putEnvelope(w, 20, {{7, 1}});
    putEnvelope(w, 21, {{7, 1}});
  }
  for (int g = 0; g < 4; ++g) {
    putAverage(w, 1);
    putAverage(w, 2);
  }
  w.put(0, 4);
  w.put(0, 4);
  for (int c = 2; c < 4; ++c) {
    w.put(static_cast<uint32_t>(c), 4);
    for (int g = 0; g < 2; ++g)
      for (int q = 0; q < 4; ++q) putStereoCode(w, g + q);
  }
  w.put(0xFFFFF, 20);
  std::vector<uint8_t> bytes = w.bytes();
  bytes.resize(bytes.size() + 8, 0);
  for (const int spatial : {1, 0}) {
    auto d = newDecoder(0);
    d->codedChannels = 4;
    d->nonLfeChannels = spatial ? 6 : 4;
    d->spatialMode = static_cast<zorUInt8>(spatial);
    d->channelPairsTimesTwo = 4;
    d->lowBand = d->band14k = d->highBand = 8;
    LBR_Chunk chunks[4] = {};
    for (int k = 0; k < 4; ++k) {
      chunks[k].id = static_cast<zorUInt8>(0x30 + k);
      chunks[k].payload = bytes.data();
      chunks[k].length = static_cast<zorUInt16>(k == 1 ? w.bytes().size() : 0);
      d->residualChunks[k] = &chunks[k];
    }
    d->frameData = bytes.data();
    d->frameEnd = bytes.data() + bytes.size();
    d->residualChunkCount = 4;
    lbrdec_DecodeResidual(d.get());
    EXPECT_EQ(d->grid1Present[0], 1) << spatial;
    EXPECT_EQ(d->grid1Present[1], 1) << spatial;
    EXPECT_EQ(d->grid1Present[2], 0) << spatial;  // the spatial pair has no grid 1
    const int withEnvelopes = spatial ? 0 : 2;                  // the pair that read slot 1
    EXPECT_EQ(d->grid1Scalefactors[withEnvelopes][2][0], 20) << spatial;
    EXPECT_EQ(d->grid1Scalefactors[withEnvelopes + 1][2][7], 22) << spatial;
    EXPECT_EQ(d->grid1Scalefactors[2 - withEnvelopes][2][0], 0) << spatial;
    for (int c = 2; c < 4; ++c) {
      EXPECT_EQ(d->spatialEnabled[c], spatial) << c;
      if (spatial) {
        EXPECT_EQ(d->spatialGrid[c][1][3], 1 + 3 + c) << c;
      }
    }
  }
}

TEST(LbrResidual, SpatialPairPastTheChannelLimitIsRefused) {
  // A layout that would put the spatial pair at channels 10 and 11 (the
  // initialisation refuses it; debug builds assert): release builds skip the
  // pair and its replacements, and no stream field past the last channel
  // is touched.
#ifndef NDEBUG
  GTEST_SKIP() << "asserts in debug builds";
#else
  for (const int first : {8, 10}) {
    auto d = newDecoder(0);
    d->codedChannels = 3;
    d->nonLfeChannels = 12;
    d->spatialMode = 1;
    d->channelPairsTimesTwo = static_cast<zorUInt8>(first);
    d->coreSampleRate = 48000;
    d->lowBand = d->band14k = d->highBand = 8;
    for (int c = 0; c < 10; ++c) d->subbandProfile[c / 2].level[2] = 1;
    std::memset(d->streamReplaceMask, 0xFF, 8);
    std::vector<uint8_t> bytes(64, 0x55);
    LBR_Chunk ts1{0x50, 1, 56, bytes.data()};
    d->frameData = bytes.data();
    d->frameEnd = bytes.data() + bytes.size();
    d->residualChunks[0] = &ts1;
    d->residualChunkCount = 1;
    lbrdec_DecodeResidual(d.get());
    EXPECT_EQ(d->coreSampleRate, 48000u);
    // Every stream of channels 0 and 1 is marked: taken from channel 8, or
    // (pair refused) none set up at all.
    if (first == 8) {
      EXPECT_NE(d->sampleStreams[8][2][0].position, 0u);
      EXPECT_EQ(d->sampleStreams[0][2][0].position, d->sampleStreams[8][2][0].position);
    } else {
      for (int b = 0; b < 8; ++b) EXPECT_EQ(d->sampleStreams[0][b][0].position, 0u) << b;
    }
  }
#endif
}

TEST(LbrResidual, FrameWithoutResidualChunks) {
  // Empty-stream runs still assign ranks 2 and up in order, with the
  // modes of the pair's last profile; sub-bands 0 and 1 keep mode 1; every
  // stream has no bits; compiled scale factors stay.
  auto d = newDecoder(1);  // 16 sub-bands
  d->codedChannels = 2;
  d->lowBand = 12;  // the second pass takes ranks 12 up
  d->band14k = 12;
  for (int k = 0; k < 64; ++k) d->subbandProfile[0].level[k] = static_cast<zorUInt8>(1 + k % 5);
  std::memset(d->compiledScalefactors, 5, sizeof d->compiledScalefactors);
  lbrdec_DecodeResidual(d.get());
  const LBR_SubbandProfile &p = d->subbandProfile[0];
  EXPECT_EQ(p.rank[0], 255);
  EXPECT_EQ(p.rank[1], 255);
  for (int c = 0; c < 2; ++c)
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(d->quantMode[c][0][q], 1);
      EXPECT_EQ(d->quantMode[c][1][q], 1);
    }
  for (int sb = 2; sb < 16; ++sb) {
    // Ranks below 12 in the first pass, 12 up (at or above band14k) in the second.
    EXPECT_EQ(p.rank[sb], sb) << sb;
    for (int c = 0; c < 2; ++c)
      for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(d->quantMode[c][sb][q], 1 + sb % 5) << sb;
        EXPECT_EQ(d->sampleStreams[c][sb][q].bitsLeft, 0);
      }
  }
  EXPECT_EQ(d->grid1Present[0], 0);
  EXPECT_EQ(d->compiledScalefactors[1][7][3], 5);
}

// Bit use of a quarter by mode, from the skipping rule, for the expected
// stream positions.
int quarterBits(int mode, int &carry) {
  switch (mode) {
    case 1: carry = 0; return 32;
    case 5: carry = 0; return 128;
    case 2: {
      const int bits = 8 * ((32 - carry + 4) / 5);
      carry = std::max(0, bits * 5 / 8 + carry - 32);
      return bits;
    }
    case 3: {
      const int bits = 7 * ((32 - carry + 2) / 3);
      carry = std::max(0, bits * 3 / 7 + carry - 32);
      return bits;
    }
  }
  return 0;
}

TEST(LbrResidual, StreamRecordsFollowEachModesBitUse) {
  // A mono time-samples-1 chunk at rangeIndex 0: LPC set of sub-band 2,
  // ranks 2 and 3, grid-2 band 0, ranks 4 and 5 (each with its grid-3 group).
  // The chunk ends 64 bits after the streams, or 9000 bytes after them: the
  // records' bit counts then pass 16 bits.
  for (const int tailWords : {2, 2250}) {
    SCOPED_TRACE(tailWords);
    auto d = newDecoder(0);
    d->codedChannels = 1;
    d->lowBand = 8;
    d->band14k = 8;
    d->highBand = 8;
    const int modes[6] = {1, 1, 1, 5, 3, 2};
    for (int k = 0; k < 6; ++k) d->subbandProfile[0].level[k] = static_cast<zorUInt8>(modes[k]);
    std::memset(d->subbandProfile[0].rank, 255, 64);
    LsbWriter w;
    std::vector<std::pair<int, int>> at;  // (sub-band, bit position) of each quarter's record
    auto quarters = [&](int sb) {
      w.put(0, 1);  // not sparse
      int carry = 0;
      for (int q = 0; q < 4; ++q) {
        at.push_back({sb, static_cast<int>(w.bitCount())});
        const int bits = quarterBits(modes[sb], carry);
        for (int i = 0; i < bits; ++i) w.put(static_cast<uint32_t>(i * 7 + q) & 1, 1);
      }
    };
    for (int i = 0; i < 8; ++i) w.put(8, 4);  // LPC codes
    quarters(2);
    quarters(3);
    putGrid2Band(w, {{}, {}, {}, {}, {}, {}, {}, {}});
    for (int sb = 4; sb < 6; ++sb) {
      putGrid3Group(w, {0, 0, 0, 0, 0, 0, 0, 0});  // group sb - 4, read at this rank
      quarters(sb);
    }
    for (int i = 0; i < tailWords; ++i) w.put(0, 32);
    const int tail = 32 * tailWords;
    Stream st(w);
    st.attach(d.get());
    zorInt8 rankOrder[64];
    std::memset(rankOrder, -1, sizeof rankOrder);
    lbrdec_ProcessTimeSamples1(d.get(), &st.s, 0, 0, rankOrder);
    const int start = static_cast<int>((st.bytes.size() - 4) * 8);
    size_t i = 0;
    for (int sb = 2; sb < 6; ++sb)
      for (int q = 0; q < 4; ++q, ++i) {
        const LBR_SampleStream &r = d->sampleStreams[0][sb][q];
        EXPECT_EQ(r.bitsLeft, start - at[i].second) << sb << " " << q;
        // The record resumes at that bit: next byte and buffered bits.
        const int pos = at[i].second;
        EXPECT_EQ(r.bitsInBuffer, (8 - pos % 8) % 8) << sb << " " << q;
        EXPECT_EQ(r.position, static_cast<zorUInt32>((pos + 7) / 8 + 1)) << sb << " " << q;
      }
    EXPECT_EQ(d->grid3Read[0][0], 1);
    EXPECT_EQ(d->grid3Read[0][1], 1);
    EXPECT_EQ(d->valueError, 0);
    EXPECT_EQ(st.s.bitsLeft, start - (static_cast<int>(w.bitCount()) - tail));
  }
}

TEST(LbrResidual, ExtendedDownmixSlotMap) {
  // An empty grid-1 chunk in one slot: the pair whose grid1Present it sets.
  // Ten channels give five slots; the even layout's map lists four, so
  // slot 4 keeps its number.
  struct Case {
    int coded, aOrder, bOrder, slot, pair;
  };
  const Case cases[] = {
      {10, 0, 0, 0, 3},  {10, 0, 0, 1, 1},  {10, 0, 0, 2, 0},  {10, 0, 0, 3, 2},  {10, 0, 0, 4, 4},
      {10, 1, 0, 0, 0},  {10, 2, 0, 1, 3},  {10, 1, 0, 2, 1},  {10, 1, 0, 3, 2},  {10, 1, 0, 4, 4},
      {10, -2, 0, 0, 3}, {9, 0, 0, 0, 4},   {9, 0, 0, 1, 1},   {9, 0, 0, 2, 3},   {9, 0, 0, 3, 0},
      {9, 0, 0, 4, 2},   {9, 1, 0, 0, 0},   {9, 1, 0, 1, 4},   {9, 1, 0, 2, 3},   {9, 1, 0, 3, 1},
      {9, 1, 0, 4, 2},   {10, 0, -1, 0, 0}, {10, 0, -1, 4, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.coded << " channels, A " << c.aOrder << ", B " << c.bOrder << ", slot "
                                      << c.slot);
    auto d = newDecoder(0);
    d->codedChannels = static_cast<zorUInt8>(c.coded);
    d->nonLfeChannels = 10;
    d->extendedDownmix = 1;
    d->downmixChannelAOrder = static_cast<zorInt8>(c.aOrder);
    d->downmixChannelBOrder = static_cast<zorInt8>(c.bOrder);
    d->lowBand = 8;
    d->band14k = 8;
    d->highBand = 8;
    zorUInt8 none[4] = {};
    LBR_Chunk chunk = {static_cast<zorUInt8>(0x30 + c.slot), 2, 0, none};
    d->residualChunks[0] = &chunk;
    d->residualChunkCount = 1;
    lbrdec_DecodeResidual(d.get());
    for (int p = 0; p < 5; ++p) EXPECT_EQ(d->grid1Present[p], p == c.pair ? 1 : 0) << p;
  }
}

TEST(LbrResidual, FirstPassCodesTheFirstChannelAboveLowBand) {
  // A pair at rangeIndex 0 with lowBand 4 and band14k 8: ranks 4 and 5 of
  // the time-samples-1 chunk code only the first channel.
  auto d = newDecoder(0);
  d->codedChannels = 2;
  d->lowBand = 4;
  d->band14k = 8;
  for (int k = 0; k < 8; ++k) d->subbandProfile[0].level[k] = 1;
  std::memset(d->subbandProfile[0].rank, 255, 64);
  LsbWriter w;
  for (int i = 0; i < 16; ++i) w.put(8, 4);  // two LPC sets
  for (int i = 0; i < 4000; ++i) w.put(0, 1);
  Stream st(w);
  st.attach(d.get());
  zorInt8 rankOrder[64];
  std::memset(rankOrder, -1, sizeof rankOrder);
  lbrdec_ProcessTimeSamples1(d.get(), &st.s, 0, 1, rankOrder);
  for (int sb = 2; sb < 6; ++sb)
    for (int q = 0; q < 4; ++q) {
      EXPECT_NE(d->sampleStreams[0][sb][q].position, 0u) << sb;
      if (sb < 4) EXPECT_NE(d->sampleStreams[1][sb][q].position, 0u) << sb;
      else EXPECT_EQ(d->sampleStreams[1][sb][q].position, 0u) << sb;
    }
}

void markStream(zorUInt8 *mask, int c, int n, int b, int q) {
  const int i = (c * n + b) * 4 + q;
  mask[i / 8] = static_cast<zorUInt8>(mask[i / 8] | (1 << (i % 8)));
}

TEST(LbrResidual, ReplacedQuartersHaveNoStreamOfTheirOwn) {
  // Mono rank 2 (sub-band 2), mode 2: quarter 1 marked; the carry restarts
  // after it. Rank 3 (sub-band 3) with all four quarters marked reads not
  // even the sparse bit. Without spatial mode the mask is not looked at.
  for (const int spatial : {1, 0}) {
    auto d = newDecoder(0);
    d->codedChannels = 1;
    d->spatialMode = static_cast<zorUInt8>(spatial);
    d->lowBand = d->band14k = d->highBand = 8;
    d->subbandProfile[0].level[2] = 2;
    d->subbandProfile[0].level[3] = 1;
    d->subbandProfile[0].level[4] = 1;
    std::memset(d->subbandProfile[0].rank, 255, 64);
    markStream(d->streamReplaceMask, 0, 8, 2, 1);
    for (int q = 0; q < 4; ++q) markStream(d->streamReplaceMask, 0, 8, 3, q);
    LsbWriter w;
    for (int i = 0; i < 8; ++i) w.put(8, 4);  // LPC codes
    std::vector<int> at(8, -1);
    w.put(0, 1);  // sparse bit of sub-band 2
    int carry = 0;
    for (int q = 0; q < 4; ++q) {
      if (spatial && q == 1) {
        carry = 0;
        continue;
      }
      at[static_cast<size_t>(q)] = static_cast<int>(w.bitCount());
      const int bits = quarterBits(2, carry);
      for (int i = 0; i < bits; ++i) w.put(1, 1);
    }
    if (!spatial) {
      w.put(0, 1);
      for (int q = 0; q < 4; ++q) {
        at[static_cast<size_t>(4 + q)] = static_cast<int>(w.bitCount());
        for (int i = 0; i < 32; ++i) w.put(0, 1);
      }
    }
    putGrid2Band(w, {{}, {}, {}, {}, {}, {}, {}, {}});
    putGrid3Group(w, {0, 0, 0, 0, 0, 0, 0, 0});  // rank 4: group 0
    w.put(0, 1);
    const int rank4 = static_cast<int>(w.bitCount());
    for (int i = 0; i < 400; ++i) w.put(0, 1);
    Stream st(w);
    st.attach(d.get());
    const int start = static_cast<int>((st.bytes.size() - 4) * 8);
    zorInt8 rankOrder[64];
    std::memset(rankOrder, -1, sizeof rankOrder);
    lbrdec_ProcessTimeSamples1(d.get(), &st.s, 0, 0, rankOrder);
    for (int i = 0; i < 8; ++i) {
      const LBR_SampleStream &r = d->sampleStreams[0][2 + i / 4][i % 4];
      if (at[static_cast<size_t>(i)] < 0) {
        EXPECT_EQ(r.position, 0u) << spatial << " " << i;
      } else {
        EXPECT_NE(r.position, 0u) << spatial << " " << i;
        EXPECT_EQ(r.bitsLeft, start - at[static_cast<size_t>(i)]) << spatial << " " << i;
      }
    }
    EXPECT_EQ(d->quantMode[0][2][1], 2);  // the mode is set for every quarter
    EXPECT_EQ(d->sampleStreams[0][4][0].bitsLeft, start - rank4) << spatial;
  }
}

TEST(LbrResidual, ReplacedStreamsComeFromTheSpatialPair) {
  // Channels 0 to 2 with the spatial pair at 4 and 5 (rangeIndex 1, 16
  // sub-bands): each marked quarter takes record, mode and sparse flag of
  // the channel the source bit names; the others stay.
  auto d = newDecoder(1);
  d->codedChannels = 3;
  d->channelPairsTimesTwo = 4;
  d->spatialMode = 1;
  for (int c = 0; c < 6; ++c)
    for (int b = 0; b < 16; ++b)
      for (int q = 0; q < 4; ++q) {
        d->sampleStreams[c][b][q].bitsLeft = 1000 * c + 10 * b + q;
        d->quantMode[c][b][q] = static_cast<zorUInt8>(c);
        d->sparseFlag[c][b][q] = static_cast<zorUInt8>(c & 1);
      }
  struct Mark { int c, b, q, source; };
  const Mark marks[] = {{0, 0, 0, 0}, {0, 15, 3, 1}, {2, 7, 2, 1}, {1, 9, 1, 0}};
  for (const Mark &m : marks) {
    markStream(d->streamReplaceMask, m.c, 16, m.b, m.q);
    if (m.source) markStream(d->streamReplaceSourceMask, m.c, 16, m.b, m.q);
  }
  // A source bit without its replace bit does nothing.
  markStream(d->streamReplaceSourceMask, 2, 16, 0, 0);
  lbrdec_ReplaceSubframeSampleStreams(d.get());
  for (int c = 0; c < 6; ++c)
    for (int b = 0; b < 16; ++b)
      for (int q = 0; q < 4; ++q) {
        int from = c;
        for (const Mark &m : marks)
          if (m.c == c && m.b == b && m.q == q) from = 4 + m.source;
        EXPECT_EQ(d->sampleStreams[c][b][q].bitsLeft, 1000 * from + 10 * b + q) << c << " " << b << " " << q;
        EXPECT_EQ(d->quantMode[c][b][q], from);
        EXPECT_EQ(d->sparseFlag[c][b][q], from & 1);
      }
}

}  // namespace
