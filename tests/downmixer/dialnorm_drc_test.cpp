/*
 * Checks how a level in decibels is picked from the stream data and then applied to PCM as a
 * smoothed gain ramp. Levels are in 1/256 dB, linear gains are scaled by 2^23 and ramp
 * coefficients by 2^30. Expected samples are literals, exponential curves, or the output of the
 * per-sample kernel started from values that kernelStart derives. The ramp state lives in the
 * primary member and carries over from one call to the next, so the order of calls within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/zor_dynrng_table.h"
#include "downmixer/zor_dialnorm.h"
#include "downmixer/zor_drc.h"
#include "support/output_capture.h"

namespace {

constexpr double kQ23 = 8388608.0;

// A descriptor over owned channel buffers.
struct Pcm {
  // Slots outside the mask keep a null pointer and an empty vector. The descriptor points into the
  // vectors, so the code under test changes the samples in place.
  zorPCMDescriptor desc{};
  std::vector<std::vector<zorInt32>> buffers;

  Pcm(zorUInt32 mask, zorUInt32 n, zorInt32 value, zorUInt16 width = 24) {
    desc.speakerMask = mask;
    desc.numSamples = n;
    buffers.resize(ZOR_PCM_NUM_SLOTS);
    for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      // Bit s of the mask stands for slot s, so 0x3F fills slots 0 to 5.
      if (!(mask & (1u << s))) continue;
      buffers[s].assign(n, value);
      desc.sampleBuffer[s] = buffers[s].data();
      desc.bitWidth[s] = width;
      desc.sampleRate[s] = 48000;
    }
  }
  std::vector<zorInt32> &slot(int s) { return buffers[s]; }
};

// Amplitude ratio, not power: -20 dB gives 0.1 and -6 dB about 0.501.
double db(double gainDb) { return std::pow(10.0, gainDb / 20.0); }

// The ramp's values after the block-start update, for the per-sample kernel.
struct KernelStart {
  zorInt32 gain, increment, coefficient;
};
// The ramp is taken by value, so the smoothing step advances a copy and the caller's ramp stays
// where it was. Call this before the apply or control call it is meant to predict, because that
// call moves the real ramp.
KernelStart kernelStart(zorGainRamp ramp, zorInt32 dB, zorInt32 percentage) {
  zorInt32 g = 0;
  zorSmoothCoefficients(dB, &ramp, percentage, 1, &g, 23);
  // Each step is gain * coefficient + increment, so an increment of (1 - coefficient) * target
  // makes the target the resting point. A coefficient of one half and a target of 2^23 give 2^22.
  // The product needs 64 bits before it is rounded and shifted.
  const zorInt64 inc = ((zorInt64{1 << 30} - ramp.coefficient) * ramp.targetGain + (1 << 29)) >> 30;
  return {g, static_cast<zorInt32>(inc), ramp.coefficient};
}

// ---------------------------------------------------------------- kernel

TEST(DialNormKernel, ScalesSaturatesAndAdvancesBetweenSamples) {
  // At gain 2.0 the first two values would leave the 24-bit range, so they must stay at its limits
  // while the small ones double.
  std::vector<zorInt32> x = {8388607, -8388608, 1000, -1000, 3};
  // Gain 2.0 with a coefficient of 1.0 and no increment stays at 2.0.
  const zorInt32 last = zorDialNormDRCScale(x.data(), 5, 2 << 23, 0, 1 << 30);
  EXPECT_EQ(last, 2 << 23);
  EXPECT_EQ(x, (std::vector<zorInt32>{8388607, -8388608, 2000, -2000, 6}));
  // Increment only: gain 0.5, then 0.5 + 0.25 per sample; the last sample's
  // gain is returned (no step after it).
  std::vector<zorInt32> y(3, 1 << 20);
  // The three gains are 0.5, 0.75 and 1.0, so 2^20 becomes 2^19, 3 * 2^18 and 2^20.
  EXPECT_EQ(zorDialNormDRCScale(y.data(), 3, 1 << 22, 1 << 21, 1 << 30), (1 << 22) + 2 * (1 << 21));
  EXPECT_EQ(y, (std::vector<zorInt32>{1 << 19, 3 << 18, 1 << 20}));
  // With no samples the starting gain comes back unchanged; the increment of 1 is not applied.
  EXPECT_EQ(zorDialNormDRCScale(y.data(), 0, 77, 1, 1 << 30), 77);
}

// The block path computes the gains once for all channels: it must equal the
// per-sample kernel on every channel, over several chunks.
TEST(DialNormKernel, BlockPathEqualsKernelOnEveryChannel) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<zorInt32> dist(-8388608, 8388607);
  // The lengths lie just below, at and just above 256, and 1000 is no multiple of it, so full and
  // partial blocks both occur.
  for (zorUInt32 n : {1u, 7u, 255u, 256u, 257u, 1000u}) {
    zorDialNorm dn;
    zorDialNormConfig cfg;
    zorDialNormInitConfig(&cfg);
    zorInitialiseDialNorm(&dn, &cfg);
    Pcm first(0x3F, 16, 0);
    // The first level given to a fresh ramp takes effect at once. This call uses that up, so the
    // -25 dB that follows makes a moving gain; a constant gain would hide an error in how it is
    // carried between chunks.
    zorDialNormApplyDialNorm(-256 * 3, 1, &dn.primary, &first.desc, nullptr);
    Pcm pcm(0x3F, n, 0);
    for (int s = 0; s < 6; ++s)
      for (auto &v : pcm.slot(s)) v = dist(rng);
    // Only the sample vectors of this copy are a snapshot. Its descriptor still points at the
    // buffers of pcm.
    const Pcm before = pcm;
    const KernelStart k = kernelStart(dn.primary, -256 * 25, 100);
    zorDialNormApplyDialNorm(-256 * 25, 1, &dn.primary, &pcm.desc, nullptr);
    for (int s = 0; s < 6; ++s) {
      std::vector<zorInt32> want = before.buffers[s];
      const zorInt32 last = zorDialNormDRCScale(want.data(), n, k.gain, k.increment, k.coefficient);
      ASSERT_EQ(pcm.slot(s), want) << "n " << n << " slot " << s;
      // The ramp must store the gain of the last sample, not the one after it; otherwise the next
      // block would skip a step.
      ASSERT_EQ(dn.primary.currentGain, last);
    }
  }
}

// ---------------------------------------------------------------- dial-norm

struct DialNormFixture : ::testing::Test {
  // The dial-norm object follows later changes to this configuration, as the disabled test shows
  // by switching enable after initialisation, so the configuration has to live as long as the
  // object.
  zorDialNormConfig cfg{};
  zorDialNorm dn{};
  void SetUp() override {
    zorDialNormInitConfig(&cfg);
    ASSERT_EQ(zorInitialiseDialNorm(&dn, &cfg), 1);
  }
};

// A level of 0 dB must skip the widening too: the width stays 16 and the caller is told that
// nothing changed.
TEST_F(DialNormFixture, ZeroDialNormLeavesSixteenBitChannelsAlone) {
  Pcm pcm(0x3F, 64, 1234, 16);
  zorUInt32 changed = 0;
  zorDialNormApplyDialNorm(0, 1, &dn.primary, &pcm.desc, &changed);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(dn.primary.currentGain, ZOR_GAIN_UNITY_Q23);
  EXPECT_EQ(pcm.slot(0)[0], 1234);
  EXPECT_EQ(pcm.desc.bitWidth[0], 16);
}

TEST_F(DialNormFixture, Code31AtOnceThenRisesWithSlowTimeConstant) {
  const zorUInt32 n = 1200;
  const double x = 4000000;
  Pcm a(0x7, n, static_cast<zorInt32>(x));
  zorUInt32 changed = 0;
  zorDialNormApplyDialNorm(-256 * 31, 1, &dn.primary, &a.desc, &changed);
  EXPECT_EQ(changed, 1u);
  const double g31 = db(-31), g20 = db(-20);
  EXPECT_NEAR(dn.primary.targetGain / kQ23, g31, 1e-5);
  for (zorUInt32 t : {0u, 600u, n - 1}) EXPECT_NEAR(a.slot(1)[t], x * g31, 3) << t;

  // Samples are scaled in place, so each stage needs a fresh buffer, while the ramp goes on from
  // the gain of the previous one.
  Pcm b(0x7, n, static_cast<zorInt32>(x));
  zorDialNormApplyDialNorm(-256 * 20, 1, &dn.primary, &b.desc, nullptr);
  EXPECT_EQ(dn.primary.coefficient, ZOR_SMOOTH_COEFFICIENT_RISING);
  // Sample t carries the gain after t + 1 steps: e^-1 of the way left at t = 1199.
  const double expected = g20 + (g31 - g20) * std::exp(-1.0);
  // The gain goes from about 0.0282 towards 0.1, and with e^-1 of the distance left it stands near
  // 0.0736.
  EXPECT_NEAR(b.slot(2)[n - 1] / x, expected, 2e-4);
  for (zorUInt32 t = 1; t < n; ++t) ASSERT_GE(b.slot(2)[t], b.slot(2)[t - 1]);

  // Falling back to 31 uses the fast coefficient (time constant 120).
  Pcm c(0x7, 120, static_cast<zorInt32>(x));
  // Must be read before the next call, which moves currentGain.
  const double from = dn.primary.currentGain / kQ23;
  zorDialNormApplyDialNorm(-256 * 31, 1, &dn.primary, &c.desc, nullptr);
  EXPECT_EQ(dn.primary.coefficient, ZOR_SMOOTH_COEFFICIENT_FALLING);
  EXPECT_NEAR(c.slot(0)[119] / x, g31 + (from - g31) * std::exp(-1.0), 2e-4);
}

// A 16-bit value of 1 is scaled and rounded first, so the result is a multiple of 256. Widening
// first would give about 128 instead. DRC works in the opposite order.
TEST_F(DialNormFixture, ScalesBeforeWidening) {
  Pcm pcm(0x1, 4, 1, 16);
  const KernelStart k = kernelStart(dn.primary, -256 * 6, 100);
  zorDialNormApplyDialNorm(-256 * 6, 1, &dn.primary, &pcm.desc, nullptr);
  std::vector<zorInt32> want(4, 1);
  zorDialNormDRCScale(want.data(), 4, k.gain, k.increment, k.coefficient);
  for (auto &v : want) v *= 256;
  EXPECT_EQ(pcm.slot(0), want);
  EXPECT_EQ(pcm.desc.bitWidth[0], 24);
}

// Scaling slot by slot would hit the shared buffer twice and leave it near -12 dB. Slot 3 has a
// valid pointer, which shows that the mask decides and not the pointer.
TEST_F(DialNormFixture, OnlySlotsOfTheSpeakerMaskAndEachBufferOnce) {
  Pcm pcm(0x7, 32, 1 << 20);
  std::vector<zorInt32> stale(32, 1 << 20);
  pcm.desc.sampleBuffer[3] = stale.data();  // not in the mask
  pcm.desc.sampleBuffer[4] = pcm.desc.sampleBuffer[1];
  pcm.desc.speakerMask |= 0x10;  // slot 4 aliases slot 1
  pcm.desc.bitWidth[4] = 24;
  zorDialNormApplyDialNorm(-256 * 6, 1, &dn.primary, &pcm.desc, nullptr);
  EXPECT_EQ(stale[5], 1 << 20);
  EXPECT_EQ(pcm.slot(1)[5], pcm.slot(0)[5]);  // scaled once, like its neighbour
  EXPECT_NEAR(pcm.slot(0)[5], (1 << 20) * db(-6), 3);
}

// Being disabled counts as success and leaves the ramp uninitialised, so the first level after
// enabling is still applied at once.
TEST_F(DialNormFixture, DisabledDoesNothing) {
  cfg.enable = 0;
  zorLevelSources src{};
  zorSubstreamAsset asset{};
  asset.bDialNormPresent = 1;
  asset.nuDialNormCode = 20;
  src.asset = &asset;
  src.hasLbr = 1;
  Pcm pcm(0x3, 16, 5000, 16);
  zorUInt32 changed = 0;
  EXPECT_EQ(zorDecoderControlDialNorm(&dn, &src, &pcm.desc, &changed), 1);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(pcm.slot(0)[0], 5000);
  EXPECT_EQ(dn.primary.initialised, 0);
  cfg.enable = 1;
  EXPECT_EQ(zorDecoderControlDialNorm(&dn, &src, &pcm.desc, &changed), 1);
  EXPECT_EQ(changed, 1u);
  EXPECT_EQ(dn.primary.lastDb, -256 * 20);
}

struct DialNormSourceCase {
  const char *name;
  bool core, coreInCoreStream, coreInSubstream, xll, lbr;
  zorUInt32 rev2Present;
  bool assetDialNorm;
  zorInt32 expected;  // in dB
};

// Core header 9, Rev2 12, asset 20.
const DialNormSourceCase kDialNormSources[] = {
    {"Rev2WinsInCoreStream", true, true, false, false, false, 1, true, -12},
    {"Rev2IgnoredForSubstreamCore", true, false, true, false, false, 1, true, -20},
    {"XllAsset", false, false, false, true, false, 0, true, -20},
    {"LbrAsset", false, false, false, false, true, 0, true, -20},
    {"XllAssetBeatsCoreHeader", true, true, false, true, false, 0, true, -20},
    {"CoreHeader", true, true, false, false, false, 0, true, -9},
    {"CoreHeaderWithoutAssetValue", true, true, false, true, false, 0, false, -9},
    {"NoCoreNoAsset", false, false, false, false, false, 0, false, 0},
    {"SubstreamCoreWithoutAssetValue", true, false, true, false, false, 0, false, 0},
};

class DialNormSource : public ::testing::TestWithParam<DialNormSourceCase> {};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const DialNormSourceCase &c, std::ostream *os) { *os << c.name; }

// The order the table fixes: the Rev2 value, but only for a core in the core stream; then the
// asset value if XLL, LBR or a substream core is there; then the header of a core in the core
// stream; else 0 dB.
TEST_P(DialNormSource, Rule) {
  const DialNormSourceCase &c = GetParam();
  zorCoreLevelInfo core{};
  core.headerDialNorm = 9;
  core.rev2DialNorm = 12;
  core.rev2DialNormPresent = c.rev2Present;
  zorSubstreamAsset asset{};
  asset.bDialNormPresent = c.assetDialNorm;
  asset.nuDialNormCode = 20;
  zorLevelSources src{c.core ? &core : nullptr, &asset, c.coreInCoreStream,
                      c.coreInSubstream,        c.xll,  c.lbr};
  // Starts at a value that no case expects, so the 0 dB cases show that the result was written.
  zorInt32 value = 1;
  EXPECT_EQ(zorGetDialNorm(&src, &value), 1);
  EXPECT_EQ(value, 256 * c.expected);
}

// The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(DialNorm, DialNormSource, ::testing::ValuesIn(kDialNormSources),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- DRC values

struct DrcCase {
  const char *name;
  bool xll, lbr;
  zorUInt32 outputMask;
  bool embeddedStereo;
  // A version of 0 also clears the Rev2 present flag in the test below.
  zorUInt32 rev2Version, rev2Count;
  zorUInt32 subSubFrame;
  zorInt32 result, value;  // value in Q8 dB
};

// Asset DRC code 119 (-2 dB), stereo-downmix code 100 (-6.75 dB), Rev2
// gain codes {1, -128, 127}.
const DrcCase kDrcCases[] = {
    {"LbrCode119IsMinus2dB", false, true, 0x3F, false, 0, 0, 0, 1, -512},
    {"XllCode119", true, false, 0x3F, false, 0, 0, 0, 1, -512},
    {"StereoOutputUsesDownmixCode", false, true, 0x26, true, 0, 0, 0, 1, -1728},
    {"StereoOutputWithoutEmbeddedStereo", false, true, 0x6, false, 0, 0, 0, 1, -512},
    {"SixChannelsIgnoreDownmixCode", false, true, 0x3F, true, 0, 0, 0, 1, -512},
    {"Rev2Block0", false, true, 0x3F, false, 1, 3, 0, 1, 68},
    {"Rev2Block1", true, false, 0x3F, false, 1, 3, 1, 1, -6165},
    {"Rev2Block2", false, true, 0x3F, false, 1, 3, 2, 1, 6130},
    {"Rev2PastCountFallsBack", false, true, 0x3F, false, 1, 2, 2, 1, -512},
    {"Rev2VersionTwoFallsBack", false, true, 0x3F, false, 2, 3, 0, 1, -512},
    {"NoComponent", false, false, 0x3F, false, 1, 3, 0, 0, 0},
};

class DrcValue : public ::testing::TestWithParam<DrcCase> {};
void PrintTo(const DrcCase &c, std::ostream *os) { *os << c.name; }

// The Rev2 gains are filled in but their present flag stays 0, so the asset code decides until a
// test sets the flag.
zorSubstreamAsset drcAsset() {
  zorSubstreamAsset a{};
  a.bDrcPresent = 1;
  a.nuDrcCode = 119;
  a.nuStereoDownmixDrcCode = 100;
  a.nuRev2DrcGains[0] = 1;
  a.nuRev2DrcGains[1] = -128;
  a.nuRev2DrcGains[2] = 127;
  return a;
}

// The value is compared only when the call succeeds.
TEST_P(DrcValue, Rule) {
  const DrcCase &c = GetParam();
  zorSubstreamAsset asset = drcAsset();
  asset.one2OneMapChannels2Speakers.bEmbeddedStereo = c.embeddedStereo;
  asset.bRev2DrcPresent = c.rev2Version != 0;
  asset.nuRev2DrcVersion = static_cast<zorUInt8>(c.rev2Version);
  asset.nuRev2DrcCount = c.rev2Count;
  zorLevelSources src{nullptr, &asset, 0, 0, c.xll, c.lbr};
  zorInt32 value = 99;
  EXPECT_EQ(zorGetDRCdb(&src, c.outputMask, &value, 0, c.subSubFrame), c.result);
  if (c.result) {
    EXPECT_EQ(value, c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(Drc, DrcValue, ::testing::ValuesIn(kDrcCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Drc, AssetCodeRange) {
  zorSubstreamAsset a = drcAsset();
  zorInt32 v = 0;
  // The level is (code - 127) * 64, a quarter of a decibel per step: code 0 gives -8128 and code
  // 255 gives 8192.
  for (auto [code, want] : {std::pair{127, 0}, {0, -8128}, {255, 8192}}) {
    a.nuDrcCode = static_cast<zorUInt8>(code);
    ASSERT_EQ(zorGetAssetDRCdB(&a, &v), 1);
    EXPECT_EQ(v, want) << code;
  }
  a.bDrcPresent = 0;
  EXPECT_EQ(zorGetAssetDRCdB(&a, &v), 0);
  EXPECT_EQ(zorDRCGet2ChDMixdB(&a, &v), 0);
}

TEST(Drc, CoreBroadcastWinsAndNeedsAVersion) {
  zorCoreLevelInfo core{};
  core.broadcastDrcPresent = 1;
  core.drcVersion = 1;
  core.broadcastDrc[2][1] = 1541;
  zorSubstreamAsset asset = drcAsset();
  // XLL is set and the asset carries a valid code throughout, so the zero results below show that
  // the asset is not asked while a core is present.
  zorLevelSources src{&core, &asset, 0, 1, 1, 0};
  zorInt32 v = 0;
  EXPECT_EQ(zorGetDRCdb(&src, 0x3F, &v, 2, 1), 1);
  EXPECT_EQ(v, 1541);
  EXPECT_EQ(zorGetDRCdb(&src, 0x3F, &v, 4, 0), 0);  // beyond the core's blocks
  core.drcVersion = 0;
  EXPECT_EQ(zorGetDRCdb(&src, 0x3F, &v, 2, 1), 0);  // no fall-back to the asset
  src.coreInSubstream = 0;                          // no core in this frame: the asset decides
  EXPECT_EQ(zorGetDRCdb(&src, 0x3F, &v, 2, 1), 1);
  EXPECT_EQ(v, -512);
}

// ---------------------------------------------------------------- DRC control

struct DrcFixture : ::testing::Test {
  zorDRCConfig cfg{};
  zorDRC drc{};
  zorSubstreamAsset asset = drcAsset();
  // The source points at the asset member, so a test alters the stream by editing the asset
  // between runs.
  zorLevelSources src{nullptr, &asset, 0, 0, 0, 1};
  void SetUp() override {
    zorDRCInitConfig(&cfg);
    EXPECT_EQ(cfg.percentage, 0);
    ASSERT_EQ(zorInitialiseDRC(&drc, &cfg), 1);
  }
  // The block counts from the start of the frame. With two sub-frames of two, block 1 is sub-frame
  // 0, sub-sub-frame 1, and block 3 is the last.
  zorUInt32 run(Pcm &pcm, zorUInt32 block, zorUInt32 subFrames = 2, zorUInt32 subSubFrames = 2) {
    zorUInt32 changed = 0;
    EXPECT_EQ(zorDecoderControlDRC(&src, &drc, subFrames, subSubFrames, block, &pcm.desc, &changed),
              1);
    return changed;
  }
};

TEST_F(DrcFixture, ZeroPercentReadsNothingButAdvances) {
  Pcm pcm(0x3F, 32, 1000, 16);
  EXPECT_EQ(run(pcm, 0), 0u);
  EXPECT_EQ(pcm.slot(0)[0], 1000);
  EXPECT_EQ(pcm.desc.bitWidth[0], 16);
  EXPECT_EQ(drc.primary.initialised, 0);
  EXPECT_EQ(drc.subFrameIndex, 0u);
  EXPECT_EQ(drc.subSubFrameIndex, 1u);
  run(pcm, 1);
  EXPECT_EQ(drc.subFrameIndex, 1u);
  EXPECT_EQ(drc.subSubFrameIndex, 0u);
  run(pcm, 3);
  EXPECT_EQ(drc.subFrameIndex, 0u);  // wrapped at the frame's end
  EXPECT_EQ(drc.subSubFrameIndex, 0u);
}

TEST_F(DrcFixture, Minus2dBAtOnceThenTimeConstants) {
  cfg.percentage = 100;
  const double x = 2000000;
  Pcm a(0x3F, 256, static_cast<zorInt32>(x));
  EXPECT_EQ(run(a, 0), 1u);
  EXPECT_NEAR(a.slot(5)[0] / x, db(-2), 2e-6 * 40);
  EXPECT_NEAR(a.slot(5)[255] / x, db(-2), 2e-6 * 40);

  // Drop to -6 dB: 120-sample time constant.
  asset.nuDrcCode = 127 - 24;  // -6 dB
  Pcm b(0x3F, 120, static_cast<zorInt32>(x));
  run(b, 1);
  EXPECT_EQ(drc.primary.coefficient, ZOR_SMOOTH_COEFFICIENT_FALLING);
  // The gain falls from about 0.794 towards 0.501 and stands near 0.609 after one time constant.
  EXPECT_NEAR(b.slot(0)[119] / x, db(-6) + (db(-2) - db(-6)) * std::exp(-1.0), 2e-4);

  // Rise to 0 dB: 1200-sample time constant, starting from where the fall stood.
  const double from = drc.primary.currentGain / kQ23;
  asset.nuDrcCode = 127;
  Pcm c(0x3F, 1200, static_cast<zorInt32>(x));
  run(c, 2);
  EXPECT_EQ(drc.primary.coefficient, ZOR_SMOOTH_COEFFICIENT_RISING);
  EXPECT_NEAR(c.slot(0)[1199] / x, 1.0 + (from - 1.0) * std::exp(-1.0), 2e-4);
}

// The 16-bit 1 becomes 256 before the gain of about 0.794 is applied, giving roughly 203. Scaling
// first could only yield multiples of 256.
TEST_F(DrcFixture, WidensBeforeScaling) {
  cfg.percentage = 100;
  Pcm pcm(0x3, 4, 1, 16);
  const KernelStart k = kernelStart(drc.primary, -512, 100);
  run(pcm, 0);
  std::vector<zorInt32> want(4, 256);
  zorDialNormDRCScale(want.data(), 4, k.gain, k.increment, k.coefficient);
  EXPECT_EQ(pcm.slot(0), want);
  EXPECT_EQ(pcm.desc.bitWidth[1], 24);
}

TEST_F(DrcFixture, PercentageScalesTheValue) {
  cfg.percentage = 50;
  Pcm pcm(0x3F, 16, 1000);
  run(pcm, 0);
  // Half of -512 is -256, so lastDb holds the level after the percentage is applied.
  EXPECT_EQ(drc.primary.lastDb, -256);
}

// The block position, not a count of calls, picks the block's gain: a
// skipped block does not shift the next one.
TEST_F(DrcFixture, SkippedBlockKeepsGainsInPlace) {
  cfg.percentage = 100;
  asset.bRev2DrcPresent = 1;
  asset.nuRev2DrcVersion = 1;
  asset.nuRev2DrcCount = 3;
  Pcm pcm(0x3F, 16, 1000);
  run(pcm, 0, 1, 3);
  EXPECT_EQ(drc.primary.lastDb, 68);
  // Gain code 127 belongs to block 2. Counting calls would pick block 1's code of -128 and give
  // -6165 instead of 6130.
  run(pcm, 2, 1, 3);  // block 1 skipped
  EXPECT_EQ(drc.primary.lastDb, zor_dynrng_to_db_table[127]);
  EXPECT_EQ(drc.subSubFrameIndex, 0u);
}

// Finding no level is not an error for the control call; the helper still expects it to return 1.
// The width must stay 16 as well, since nothing is scaled.
TEST_F(DrcFixture, NoValueLeavesSignalAndRamp) {
  cfg.percentage = 100;
  asset.bDrcPresent = 0;
  Pcm pcm(0x3F, 16, 1000, 16);
  EXPECT_EQ(run(pcm, 0), 0u);
  EXPECT_EQ(pcm.slot(0)[0], 1000);
  EXPECT_EQ(drc.primary.initialised, 0);
}

}  // namespace
