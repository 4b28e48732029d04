#include "lbr/lbr_residual.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"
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

}  // namespace
