#include "lbr/lbr_subframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"
#include "support/lbr_residual_writer.h"
#include "support/lbr_tonal_writer.h"
#include "support/lbr_writer.h"

namespace {

using zortest::lbr::LsbWriter;

// One channel at rangeIndex 0 (8 sub-bands) with a grid-1 chunk this frame,
// every compiled scale factor at index 40 and grid 2 at zero.
struct Fixture {
  std::unique_ptr<LBRDEC_Decoder> d{new LBRDEC_Decoder};
  std::vector<uint8_t> bytes;
  Fixture() {
    std::memset(d.get(), 0, sizeof *d);
    d->codedChannels = 1;
    d->lowBand = 8;
    d->grid1Present[0] = 1;
    std::memset(d->compiledScalefactors, 40, sizeof d->compiledScalefactors);
    for (int s = 0; s < 64; ++s) d->residualRandomAmplitude[s] = 1 << 22;
    d->strictValues = 1;
  }
  // The stream of (channel 0, sub-band b, quarter q) over these bits,
  // with `bits` of them counted as left.
  void stream(int b, int q, const LsbWriter &w, int bits) {
    bytes = w.bytes();
    bytes.resize(bytes.size() + 16, 0);
    LBR_SampleStream &r = d->sampleStreams[0][b][q];
    d->frameData = bytes.data();
    d->frameEnd = bytes.data() + bytes.size();
    r.position = 1;
    r.bitBuffer = 0;
    r.bitsInBuffer = 0;
    r.bitsLeft = bits;
  }
  zorInt32 scaled(zorInt32 level) const {
    return static_cast<zorInt32>((zorInt64{level} * lbr_xLawToLinear[40] + (1 << 29)) >> 30);
  }
};

TEST(LbrSubframe, HandCopiedTablesStepAsStated) {
  // Scale: unity at 16, 2^(1/2) per step with the quarter-step offset near
  // unity, doubling/halving beyond, index 0 = index 1.
  EXPECT_EQ(lbrdec_ResidualScale[16], 1 << 20);
  EXPECT_EQ(lbrdec_ResidualScale[0], lbrdec_ResidualScale[1]);
  for (int j = 1; j <= 10; ++j)
    EXPECT_NEAR(lbrdec_ResidualScale[16 - j] / 1048576.0, std::pow(2.0, j / 2.0 - 0.25), 2e-6 * std::pow(2.0, j / 2.0)) << j;
  for (int i = 1; i < 6; ++i) EXPECT_NEAR(double(lbrdec_ResidualScale[i]) / lbrdec_ResidualScale[i + 1], 2.0, 1e-6) << i;
  for (int j = 1; j <= 10; ++j)
    EXPECT_NEAR(lbrdec_ResidualScale[16 + j] / 1048576.0, std::pow(2.0, 0.25 - j / 2.0), 3e-6) << j;
  for (int i = 26; i < 32; ++i) EXPECT_NEAR(double(lbrdec_ResidualScale[i]) / lbrdec_ResidualScale[i + 1], 2.0, 0.01) << i;
  // xLaw: 3 dB per step, about 2^(3.25 + k/2).
  for (int k = 8; k < 55; ++k)
    EXPECT_NEAR(double(lbr_xLawToLinear[k + 1]) / lbr_xLawToLinear[k], std::sqrt(2.0), 0.003) << k;
  for (int k = 10; k < 56; ++k) EXPECT_NEAR(std::log2(double(lbr_xLawToLinear[k])), 3.25 + k / 2.0, 0.01) << k;
  for (int k = 56; k < 64; ++k) EXPECT_EQ(lbr_xLawToLinear[k], 0);
  // Packed digits.
  EXPECT_EQ(lbrdec_ResidualPack5In8_packed[121], 0x155);  // all five digits 1
  EXPECT_EQ(lbrdec_ResidualPack3In7[62][0], 2);
  EXPECT_EQ(lbrdec_ResidualPack3In7[62][1], 2);
  EXPECT_EQ(lbrdec_ResidualPack3In7[62][2], 2);
}

TEST(LbrSubframe, ModesDecodeToTheirLevels) {
  struct Case {
    const char *name;
    int mode;
    bool sparse;
    std::function<void(LsbWriter &)> write;
    std::vector<zorInt32> levels;
  };
  const zorInt32 L10 = 15770583, L3 = 21642608, L5a = 29360128, L5b = 12582912;
  std::vector<Case> cases = {
      {"mode 1: bits of the byte", 1, false, [](LsbWriter &w) { w.put(0xA5, 8); },
       {L10, -L10, L10, -L10, -L10, L10, -L10, L10}},
      // Sub-frame 0: a code at samples 0 and 5. 121 (all digits 1) -> zeros;
      // code 0 -> all -L3; 242 -> all +L3.
      {"mode 2: packed threes", 2, false, [](LsbWriter &w) { w.put(0, 8); w.put(242, 8); },
       {-L3, -L3, -L3, -L3, -L3, L3, L3, L3}},
      {"mode 2: sparse", 2, true, [](LsbWriter &w) { for (int i = 0; i < 8; ++i) { w.put(i % 3 != 0, 1); if (i % 3) w.put(i % 2, 1); } },
       {0, L3, -L3, 0, -L3, L3, 0, L3}},
      // Mode 3: codes at samples 0, 3, 6: 124 = (4, 4, 4), 0 = (0, 0, 0), 31 = (1, 1, 1).
      {"mode 3: packed fives", 3, false, [](LsbWriter &w) { w.put(124, 7); w.put(0, 7); w.put(31, 7); },
       {L5a, L5a, L5a, -L5a, -L5a, -L5a, -L5b, -L5b}},
      {"mode 5: sixteen levels", 5, false, [](LsbWriter &w) { for (int i = 0; i < 8; ++i) w.put(static_cast<uint32_t>(2 * i), 4); },
       {-44040192, -32296140, -20552089, -8808038, 2936012, 14680064, 26424115, 38168166}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.d->subframeIndex = 0;
    for (int b = 0; b < 8; ++b) f.d->quantMode[0][b][0] = 1;  // others: noise, not looked at
    f.d->quantMode[0][5][0] = static_cast<zorUInt8>(c.mode);
    f.d->sparseFlag[0][5][0] = c.sparse;
    LsbWriter w;
    c.write(w);
    for (int i = 0; i < 64; ++i) w.put(0, 1);
    f.stream(5, 0, w, static_cast<int>(w.bitCount()));
    lbrdec_DecodeResidualSubFrame(f.d.get(), 0, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.d->residualSamples[0][5][i], f.scaled(c.levels[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(f.d->valueError, 0);
  }
}

TEST(LbrSubframe, DefaultsAndTheSixteenBitThreshold) {
  // Mode 2 with 15 bits left: noise for the whole sub-frame; with 16 it is
  // decoded. Out-of-range codes take the defaults: 121 (zeros) for mode 2,
  // 62 (zeros) for mode 3, 7 for mode 5; mode 1's 85 alternates from +.
  struct Case {
    const char *name;
    int mode;
    int bits;
    std::function<void(LsbWriter &)> write;
    bool noise;
    std::vector<zorInt32> levels;
  };
  const zorInt32 L3 = 21642608, L10 = 15770583;
  const std::vector<Case> cases = {
      {"mode 2, 15 bits", 2, 15, [](LsbWriter &w) { w.put(0, 16); }, true, {}},
      {"mode 2, 16 bits", 2, 16, [](LsbWriter &w) { w.put(0, 16); }, false, {-L3, -L3, -L3, -L3, -L3, -L3, -L3, -L3}},
      {"mode 2, code 250 checked", 2, 64, [](LsbWriter &w) { w.put(250, 8); w.put(250, 8); w.put(0, 48); }, false,
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"mode 3, code 126 checked", 3, 64, [](LsbWriter &w) { w.put(126, 7); w.put(126, 7); w.put(126, 7); w.put(0, 43); },
       false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"mode 1, no byte in range to fail: 85 needs strict bits", 1, 8, [](LsbWriter &w) { w.put(85, 8); }, false,
       {L10, -L10, L10, -L10, L10, -L10, L10, -L10}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (int b = 0; b < 8; ++b) f.d->quantMode[0][b][0] = 1;
    f.d->quantMode[0][6][0] = static_cast<zorUInt8>(c.mode);
    LsbWriter w;
    c.write(w);
    f.stream(6, 0, w, c.bits);
    // The noise the sub-band gets with no bits, from the same seed.
    Fixture g;
    for (int b = 0; b < 8; ++b) g.d->quantMode[0][b][0] = 1;
    g.d->quantMode[0][6][0] = 7;  // no mode: noise
    lbrdec_DecodeResidualSubFrame(g.d.get(), 0, 0);
    lbrdec_DecodeResidualSubFrame(f.d.get(), 0, 0);
    for (int i = 0; i < 8; ++i) {
      if (c.noise) EXPECT_EQ(f.d->residualSamples[0][6][i], g.d->residualSamples[0][6][i]) << i;
      else EXPECT_EQ(f.d->residualSamples[0][6][i], f.scaled(c.levels[static_cast<size_t>(i)])) << i;
    }
  }
  // Mode 5's default.
  Fixture f;
  f.d->quantMode[0][3][0] = 5;
  LsbWriter w;
  for (int i = 0; i < 8; ++i) w.put(15, 4);
  f.stream(3, 0, w, 32);
  f.d->strictValues = 0;
  lbrdec_DecodeResidualSubFrame(f.d.get(), 0, 0);
  EXPECT_EQ(f.d->residualSamples[0][3][7], f.scaled(44040192));
  EXPECT_EQ(lbr_ResidualLevels16[7], -2936012);
}

TEST(LbrSubframe, PackedGroupCarriesAcrossQuarters) {
  // Sub-frame 3 (last of quarter 0): samples 24 to 31; codes start at 25
  // and 30, the second covering 30 to 34. Quarter 1's first sub-frame takes
  // samples 32 to 34 from the kept code without reading, then reads at 35.
  Fixture f;
  for (int b = 0; b < 8; ++b)
    for (int q = 0; q < 2; ++q) f.d->quantMode[0][b][q] = 1;
  f.d->quantMode[0][4][0] = f.d->quantMode[0][4][1] = 2;
  f.d->subframeIndex = 3;
  f.d->packedCode[0][4] = 121;
  LsbWriter w;
  w.put(242, 8);  // samples 25 to 29
  w.put(45, 8);   // digits 0 1 2 0 0
  for (int i = 0; i < 40; ++i) w.put(0, 1);
  f.stream(4, 0, w, static_cast<int>(w.bitCount()));
  lbrdec_DecodeResidualSubFrame(f.d.get(), 0, 0);
  const zorInt32 L3 = 21642608;
  EXPECT_EQ(f.d->residualSamples[0][4][0], f.scaled(0));    // sample 24: digit 4 of the kept 121
  EXPECT_EQ(f.d->residualSamples[0][4][1], f.scaled(L3));   // sample 25: 242
  EXPECT_EQ(f.d->residualSamples[0][4][6], f.scaled(-L3));  // sample 30: digit 0 = 0
  EXPECT_EQ(f.d->residualSamples[0][4][7], f.scaled(0));    // sample 31: digit 1 = 1
  EXPECT_EQ(f.d->packedCode[0][4], 45);
  // Quarter 1: a fresh stream; samples 32, 33, 34 are digits 2, 3, 4 of 45.
  f.d->subframeIndex = 4;
  LsbWriter w2;
  w2.put(242, 8);
  for (int i = 0; i < 40; ++i) w2.put(0, 1);
  std::vector<uint8_t> keep = f.bytes;
  f.stream(4, 1, w2, static_cast<int>(w2.bitCount()));
  lbrdec_DecodeResidualSubFrame(f.d.get(), 0, 0);
  EXPECT_EQ(f.d->residualSamples[0][4][0], f.scaled(L3));   // digit 2 = 2
  EXPECT_EQ(f.d->residualSamples[0][4][1], f.scaled(-L3));  // digit 3 = 0
  EXPECT_EQ(f.d->residualSamples[0][4][2], f.scaled(-L3));  // digit 4 = 0
  EXPECT_EQ(f.d->residualSamples[0][4][3], f.scaled(L3));   // new code 242: all 2
  EXPECT_EQ(f.d->sampleStreams[0][4][1].bitsLeft, static_cast<int>(w2.bitCount()) - 8);
}

TEST(LbrSubframe, ConcealmentAroundSubband25) {
  // No grid-1 chunk: at sub-frames 0 and 8 slots 6 and 7 drop by 2; the
  // gain is their mean's; sub-bands from 25 up are silent.
  Fixture f;
  f.d->rangeIndex = 2;  // 32 sub-bands
  f.d->lowBand = 32;
  f.d->grid1Present[0] = 0;
  for (int b = 0; b < 32; ++b) {
    f.d->quantMode[0][b][0] = 7;  // noise
    f.d->compiledScalefactors[0][b][6] = 30;
    f.d->compiledScalefactors[0][b][7] = 1;
  }
  f.d->subframeIndex = 0;
  zorInt32 u[8];
  // The unscaled noise of sub-band b, from the same seed.
  auto noiseOf = [&](int b) {
    LBRDEC_Decoder &d = *f.d;
    const zorInt16 keep = d.randomState;
    d.randomState = static_cast<zorInt16>(static_cast<zorUInt16>(d.randomSeedBase + 8 * b));
    lbrdec_GetRandomSample(&d, b);
    lbrdec_SetRandomSamples(&d, b, u, 0);
    d.randomState = keep;
  };
  for (int b : {10, 24, 25, 31}) {
    std::memset(f.d->lowBandEnvelope, 0, sizeof f.d->lowBandEnvelope);
    noiseOf(b);
    std::vector<zorInt32> un(u, u + 8);
    lbrdec_ScaleTimeSamples(f.d.get(), 0, b, un.data());
    EXPECT_EQ(f.d->compiledScalefactors[0][b][6], 28);
    EXPECT_EQ(f.d->compiledScalefactors[0][b][7], 0);
    for (int i = 0; i < 8; ++i) {
      const zorInt64 gain = b < 25 ? lbr_xLawToLinear[14] : 0;
      EXPECT_EQ(f.d->residualSamples[0][b][i], static_cast<zorInt32>((un[static_cast<size_t>(i)] * gain + (1 << 29)) >> 30)) << b;
    }
  }
  // Other sub-frames leave the slots.
  f.d->subframeIndex = 3;
  lbrdec_ScaleTimeSamples(f.d.get(), 0, 10, u);
  EXPECT_EQ(f.d->compiledScalefactors[0][10][6], 28);
}

TEST(LbrSubframe, NoiseBlocksFollowTheGeneratorSampleBySample) {
  // Eight samples of noise at once give the generator's sequence one step
  // at a time: across the 16-bit wrap, at full-scale amplitudes and
  // envelopes, below and above sub-band 10.
  Fixture f;
  LBRDEC_Decoder &d = *f.d;
  const zorInt32 amplitudes[] = {1 << 22, INT32_MAX, INT32_MIN, -1, 0, 123456789};
  const zorInt32 envelopes[] = {0, INT32_MAX, INT32_MIN, 1 << 25, -3};
  const zorInt16 states[] = {0, -1, 32767, -32768, 1234, -13849};
  for (zorInt32 amplitude : amplitudes)
    for (zorInt32 envelope : envelopes)
      for (zorInt16 state : states)
        for (int b : {0, 9, 10, 63}) {
          d.residualRandomAmplitude[b] = amplitude;
          for (int i = 0; i < 8; ++i) d.lowBandEnvelope[1][i] = i % 2 ? envelope : envelope / (i + 1);
          d.randomState = state;
          zorInt32 u[8];
          lbrdec_SetRandomSamples(&d, b, u, 1);
          zorUInt16 x = static_cast<zorUInt16>(state);
          for (int i = 0; i < 8; ++i) {
            x = static_cast<zorUInt16>(x * 9293u + 13849u);
            const zorInt32 r = static_cast<zorInt32>((zorInt64{amplitude} * static_cast<zorInt16>(x)) >> 15);
            const zorInt64 half = r >> 1;
            const zorInt64 e = d.lowBandEnvelope[1][i] >> 1;
            const zorInt32 want = b < 10 ? r : static_cast<zorInt32>(half + ((e * half + (1 << 24)) >> 25));
            ASSERT_EQ(u[i], want) << amplitude << " " << envelope << " " << state << " " << b << " " << i;
          }
          ASSERT_EQ(d.randomState, static_cast<zorInt16>(x));
        }
}

TEST(LbrSubframe, PartialStereoInterpolatesAfterStartup) {
  // A pair with partial stereo from sub-band 4: code 0 (index 16, unity)
  // now, previous index 18 (half). During start-up (countdown 13 or more)
  // the current gain alone applies.
  for (int countdown : {16, 12}) {
    Fixture f;
    f.d->codedChannels = 2;
    f.d->lowBand = 4;
    f.d->startupCountdown = static_cast<zorUInt8>(countdown);
    f.d->subframeIndex = 1;  // p = 8 .. 15
    for (int c = 0; c < 2; ++c) {
      f.d->partialStereoLastScale[c][0] = 18;
      for (int b = 4; b < 8; ++b)
        for (int i = 0; i < 8; ++i) f.d->residualSamples[c][b][i] = 1 << 20;
    }
    lbrdec_ProcessResidualPartialStereo(f.d.get(), 0, 1);
    for (int i = 0; i < 8; ++i) {
      const zorInt64 p = 8 + i;
      const zorInt64 previous = countdown < 13 ? lbrdec_ResidualScale[18] : lbrdec_ResidualScale[16];
      const zorInt64 want = ((32 - p) * (1 << 20) * previous + p * (1 << 20) * lbrdec_ResidualScale[16] + (1 << 24)) >> 25;
      EXPECT_EQ(f.d->residualSamples[1][5][i], want) << countdown << " " << i;
    }
    EXPECT_EQ(f.d->partialStereoLastScale[0][0], 18);  // kept until the quarter's last sub-frame
  }
}

void markStream(zorUInt8 *mask, int c, int n, int b, int q) {
  const int i = (c * n + b) * 4 + q;
  mask[i / 8] = static_cast<zorUInt8>(mask[i / 8] | (1 << (i % 8)));
}

TEST(LbrSubframe, PackedGroupsRestartAfterAReplacedQuarter) {
  // Mode 2 in sub-frame 8 (samples 64 to 71, quarter 2) with the kept code
  // 0 (all digits 0) and stream codes 242 (all digits 2): a quarter the
  // spatial pair supplied before this one puts the group origin at the
  // start of the quarter after it; from origin 0 sample 64 is the last
  // digit of the kept code.
  struct Case {
    const char *name;
    std::vector<int> marked;  // quarters of (0, 3) in the replace mask
    bool stereoDownmixOnly;
    bool firstFromStream;     // sample 64 starts a group (origin 64)
    int firstAtOrigin32 = -1; // origin 32: groups start at 65 and 70
  };
  const Case cases[] = {
      {"quarter 1 replaced", {1}, false, true},
      {"quarters 0 and 1: the latest counts", {0, 1}, false, true},
      {"no quarter replaced", {}, false, false},
      {"stereo downmix only", {1}, true, false},
      {"this quarter replaced", {1, 2}, false, false},
      {"quarter 0 replaced", {0}, false, false, 1},
  };
  for (const Case &k : cases) {
    Fixture f;
    f.d->spatialMode = 1;
    f.d->stereoDownmixOnly = k.stereoDownmixOnly ? 1 : 0;
    for (int q : k.marked) markStream(f.d->streamReplaceMask, 0, 8, 3, q);
    for (int b = 0; b < 8; ++b) f.d->quantMode[0][b][2] = 7;  // noise elsewhere
    f.d->quantMode[0][3][2] = 2;
    f.d->subframeIndex = 8;
    f.d->packedCode[0][3] = 0;
    LsbWriter w;
    for (int i = 0; i < 4; ++i) w.put(242, 8);
    f.stream(3, 2, w, static_cast<int>(w.bitCount()));
    lbrdec_DecodeResidualSubFrame(f.d.get(), 0, 0);
    const zorInt32 L3 = 21642608;
    const zorInt32 *y = f.d->residualSamples[0][3];
    if (k.firstFromStream) {
      for (int i = 0; i < 8; ++i) EXPECT_EQ(y[i], f.scaled(L3)) << k.name << " " << i;
      EXPECT_EQ(f.d->sampleStreams[0][3][2].bitsLeft, 16) << k.name;
    } else if (k.firstAtOrigin32 > 0) {
      // (64 - 32) mod 5 = 2: samples 64..66 from the kept code.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(y[i], f.scaled(-L3)) << k.name << " " << i;
      for (int i = 3; i < 8; ++i) EXPECT_EQ(y[i], f.scaled(L3)) << k.name << " " << i;
    } else {
      // 64 mod 5 = 4: one sample from the kept code, groups at 65 and 70.
      EXPECT_EQ(y[0], f.scaled(-L3)) << k.name;
      for (int i = 1; i < 8; ++i) EXPECT_EQ(y[i], f.scaled(L3)) << k.name << " " << i;
      EXPECT_EQ(f.d->sampleStreams[0][3][2].bitsLeft, 16) << k.name;
    }
  }
}

TEST(LbrSubframe, SpatialPredictionFromTheFrontPair) {
  // Channel 4 from source channel 1 at rangeIndex 0 (groups 0 and 1):
  // interpolation from the last index to the current one over the quarter,
  // the last index stored at the quarter's end (also when not enabled),
  // indexes past 32 clamped, and the 32-bit products wrapping as words.
  const zorInt32 ys[] = {1 << 20, -3 << 19, INT32_MIN, INT32_MAX, 123456789};
  for (const int enabled : {1, 0})
    for (const int sub : {1, 3}) {
      Fixture f;
      f.d->codedChannels = 5;
      f.d->subframeIndex = static_cast<zorUInt8>(4 + sub);  // quarter 1
      f.d->spatialLastScale[4][0] = 18;
      f.d->spatialLastScale[4][1] = 16;
      f.d->spatialGrid[4][0][1] = 5;   // odd: 16 + 2 = 18
      f.d->spatialGrid[4][1][1] = 40;  // even: 16 - 20 < 0, clamped to 0
      for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 8; ++i) {
          f.d->residualSamples[1][b][i] = ys[(b + i) % 5];
          f.d->residualSamples[4][b][i] = 77;
        }
      lbrdec_ProcessSpatial(f.d.get(), 1, 4, enabled);
      for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 8; ++i) {
          zorInt64 want = 77;
          if (enabled) {
            const zorInt64 prev = lbrdec_ResidualScale[b < 4 ? 18 : 16];
            const zorInt64 cur = lbrdec_ResidualScale[b < 4 ? 18 : 0];
            const uint32_t p = static_cast<uint32_t>(8 * sub + i);
            const uint32_t y = static_cast<uint32_t>(ys[(b + i) % 5]);
            const zorInt64 a = static_cast<int32_t>((32u - p) * y), e = static_cast<int32_t>(p * y);
            want = ((a * prev + (1 << 24)) >> 25) + ((e * cur + (1 << 24)) >> 25);
            want = want > INT32_MAX ? INT32_MAX : want < INT32_MIN ? INT32_MIN : want;
          }
          EXPECT_EQ(f.d->residualSamples[4][b][i], want) << enabled << " " << sub << " " << b << " " << i;
        }
      EXPECT_EQ(f.d->spatialLastScale[4][0], 18);
      EXPECT_EQ(f.d->spatialLastScale[4][1], sub == 3 ? 0 : 16) << enabled;
    }
}

TEST(LbrSubframe, SpatialPairStreamsReplaceCodedChannelsQuarters) {
  // Three coded channels and the spatial pair at 4 and 5 (8 sub-bands). Only
  // the spatial pair has a chunk (time samples 1, slot 0; all modes 1):
  // ranks 2 and 3 carry a known word per channel and quarter. The replace
  // map gives channel 0's sub-band 3 quarter 1 from channel 5 and channel
  // 2's quarter 2 from channel 4: those sub-frames decode the words' bits
  // (mode 1: one level per bit, its sign the bit); elsewhere it is noise.
  zortest::lbr::Geometry g;
  g.codedChannels = 3;
  g.nonLfeChannels = 5;
  g.spatialMode = true;
  zortest::lbr::SynthesisHarness h(g);
  for (auto &p : h.decoder().subbandProfile) std::memset(p.level, 1, sizeof p.level);
  // No grid-1 chunk: the concealment gain of slots 6 and 7 applies.
  std::memset(h.decoder().compiledScalefactors, 40, sizeof h.decoder().compiledScalefactors);
  auto word = [](int c, int b, int q) { return 0x9E3779B9u * static_cast<uint32_t>(c * 64 + b * 4 + q + 1); };
  LsbWriter w;
  for (int i = 0; i < 16; ++i) w.put(8, 4);  // LPC codes of both channels
  for (int b = 2; b < 4; ++b) {
    w.put(0, 8);  // matrix code
    for (int c = 4; c < 6; ++c) {
      w.put(0, 1);  // not sparse
      for (int q = 0; q < 4; ++q) w.put(word(c, b, q), 32);
    }
  }
  for (int i = 0; i < 1200; ++i) w.put(0, 1);
  zortest::lbr::SpatialReplaceRecord map;
  map.firstBand = 0;
  map.endBand = 8;
  map.marks = {{0, 3, 1, 1}, {2, 3, 2, 0}};
  // The map travels in the frame's embedded-levels chunk (its spatial form).
  zortest::lbr::FrameRecord f;
  f.chunks.push_back({11, zortest::lbr::spatialReplacePayload(map, 8, 3)});
  f.chunks.push_back({0x50, w.bytes()});
  struct Seen { int decoded = 0, noise = 0; };
  Seen seen[2];
  h.afterResidual = [&](int sf) {
    const LBRDEC_Decoder &d = h.decoder();
    const int q = sf / 4;
    for (int k = 0; k < 2; ++k) {
      const int c = k == 0 ? 0 : 2;
      const zorInt32 *y = d.residualSamples[c][3];
      const bool replaced = (c == 0 && q == 1) || (c == 2 && q == 2);
      bool levels = y[0] != 0;
      for (int i = 1; i < 8; ++i) levels = levels && (y[i] == y[0] || y[i] == -y[0]);
      if (!replaced) {
        if (!levels) ++seen[k].noise;
        continue;
      }
      ++seen[k].decoded;
      const uint32_t bits = word(c == 0 ? 5 : 4, 3, q) >> (8 * (sf % 4));
      EXPECT_TRUE(levels) << c << " " << sf;
      for (int i = 0; i < 8; ++i) EXPECT_EQ(y[i] > 0, ((bits >> i) & 1) != 0) << c << " " << sf << " " << i;
    }
  };
  h.runFrame(zortest::lbr::buildFrame(f));
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(seen[k].decoded, 4) << k;
    EXPECT_EQ(seen[k].noise, 12) << k;
  }
}

TEST(LbrSubframe, GridsWithEmptyStreamsGiveNoiseOfTheirBandEnergies) {
  // A grid-1 chunk alone (no high grids, no time samples): every stream is
  // empty, so each sub-band is noise scaled by its compiled scale factor.
  // Grid-1 bands 2 to 7 of a 16-sub-band channel hold constant envelopes
  // 40 + band; the measured energy of sub-bands 2 to 9 over a frame meets the
  // expected one within a dB bound.
  zortest::lbr::Geometry g;
  g.rangeIndex = 1;
  zortest::lbr::SynthesisHarness h(g);
  LsbWriter w;
  for (int b = 2; b < 8; ++b) zortest::lbr::putEnvelope(w, 40 + b, {{7, 0}});
  const zortest::lbr::CodeBook avg = zortest::lbr::codeBookFromTree(lbr_ResidualGrid3AverageHuffmanTable);
  for (int grp = 0; grp < 12; ++grp) zortest::lbr::putValue(w, avg, 16);  // averages 0
  for (int i = 0; i < 40; ++i) w.put(0, 1);
  zortest::lbr::FrameRecord f;
  f.id = 6;
  f.chunks.push_back({0x30, w.bytes()});
  std::vector<double> energy(16, 0.0);
  h.afterResidual = [&](int) {
    for (int b = 0; b < 16; ++b)
      for (int i = 0; i < 8; ++i) energy[static_cast<size_t>(b)] += std::pow(double(h.decoder().residualSamples[0][b][i]), 2);
  };
  h.runFrame(zortest::lbr::buildFrame(f));
  const LBRDEC_Decoder &d = h.decoder();
  double worst = 0;
  for (int b = 2; b < 10; ++b) {
    const int band = lbr_LowResMapping[b];
    const int e0 = band < 2 ? 0 : 40 + band, e1 = band + 1 < 2 ? 0 : 40 + band + 1;
    const int index = (lbr_Grid1Shapes[band][b] * e0 + (band < 12 ? lbr_Grid1Shapes[band + 1][b] * e1 : 0)) >> 7;
    EXPECT_EQ(d.compiledScalefactors[0][b][3], index) << b;
    // Noise: amplitude times a 16-bit state of RMS about 2^15 / sqrt 3.
    const double rms = d.residualRandomAmplitude[b] / std::sqrt(3.0) * lbr_xLawToLinear[index] / 1073741824.0;
    const double measured = std::sqrt(energy[static_cast<size_t>(b)] / 128);
    const double dB = 20 * std::log10(measured / rms);
    worst = std::max(worst, std::fabs(dB));
    EXPECT_LT(std::fabs(dB), 1.0) << b;
  }
  ::testing::Test::RecordProperty("band_energy_worst_dB", std::to_string(worst));
}

}  // namespace
