/*
 * Checks how the mixer settles the levels of the primary and secondary streams before they are
 * mixed: dynamic range control, the secondary's gain, and dialogue normalisation. The functions
 * share one mixing config, which carries both their inputs and results such as the secondary gain,
 * the dial-norm adjustments and the flag asking for output limiting. Ramp state lives beside it,
 * in the DRC and dial-norm objects and in the previous secondary gain, so the outcome of a call
 * can depend on the calls before it. Expected samples come from running a control by itself on a
 * copy of the block, or from a real-number gain line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sec_audio_mixing/mixing_blocks.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

namespace {

using namespace mixtest;

// Two blocks of 256 make up the 512-sample frame of a 48 kHz ramp, so a test can place a block in
// its second half.
constexpr zorUInt32 kRate = 48000, kBlock = 256;

// A mixing config with the DRC and dial-norm state it works on, freshly initialised. Tests that
// need ramps without history build a new one per case.
struct Levels {
  zorMixingConfig c;
  zorDRCConfig drcConfig{};
  zorDRC drc{};
  zorDialNormConfig dnConfig{};
  zorDialNorm dn{};
  Levels() {
    // Zeroed before the init call, so that a field the init leaves alone still has a known value.
    std::memset(&c, 0, sizeof c);
    zorMixingInitConfig(&c);
    zorDRCInitConfig(&drcConfig);
    zorInitialiseDRC(&drc, &drcConfig);
    zorDialNormInitConfig(&dnConfig);
    zorInitialiseDialNorm(&dn, &dnConfig);
  }
};

/* A block as zorDRCControl alone leaves it with a fresh ramp. */
std::vector<std::vector<zorInt32>> drcAlone(const Block &b, zorInt32 percentage, zorInt32 value) {
  // Works on a copy so that the caller's block stays available as the untouched input. The ramp is
  // taken from a fresh primary, and the result serves as reference for the secondary too: both
  // streams are expected to start from the same ramp state.
  Block copy = b;
  zorGainRamp ramp{};
  zorDRCConfig config{};
  zorDRC fresh{};
  zorInitialiseDRC(&fresh, &config);
  ramp = fresh.primary;
  zorDRCControl(&copy.d, &ramp, percentage, value);
  return copy.buffers;
}

TEST(MixingLevels, DRCFollowsTheMixerDRCCode) {
  struct Case {
    const char *name;
    // In the table, limit code 4 caps the percentage at 60 and code 2 at 30, while 7 leaves 80
    // alone. A custom code replaces both DRC values by (code - 127) x 64, so 100 gives -1728 and
    // 127 gives 0, and it ignores the limit code. Where both streams are to be controlled from
    // their own values, a zero in one of them turns control off for both.
    zorUInt32 metadata, code, limit, custom, percent;
    zorInt32 primaryDb, secondaryDb;
    bool onPrimary, onSecondary;
    zorInt32 appliedPercent, appliedPrimaryDb, appliedSecondaryDb;
  } cases[] = {
      {"code 0, 80 % capped at 60 %", 1, 0, 4, 0, 80, -1500, -900, true, false, 60, -1500, -900},
      {"code 1", 1, 1, 7, 0, 80, -1500, -900, false, true, 80, -1500, -900},
      {"code 2", 1, 2, 2, 0, 80, -1500, -900, true, true, 30, -1500, -900},
      {"code 2, one value 0", 1, 2, 7, 0, 80, 0, -900, false, false, 0, 0, 0},
      {"custom 127 at 0 %", 1, 3, 0, 127, 0, -1500, -900, true, true, 0, 0, 0},
      {"custom 100 uncapped", 1, 3, 0, 100, 80, -1500, -900, true, true, 80, -27 * 64, -27 * 64},
      {"no metadata, both", 0, 0, 0, 0, 50, -1500, -900, true, true, 50, -1500, -900},
      {"no metadata, one", 0, 0, 0, 0, 50, -1500, 0, false, false, 0, 0, 0},
      {"unknown code", 1, 5, 7, 0, 80, -1500, -900, false, false, 0, 0, 0},
  };
  for (const Case &cs : cases) {
    Levels lv;
    lv.c.mixMetadataPresent = cs.metadata;
    lv.c.mixerDRCControlCode = cs.code;
    lv.c.embeddedDRCLimitCode = cs.limit;
    lv.c.customDRCCode = cs.custom;
    lv.c.drcPercent = cs.percent;
    lv.c.primaryDRCdB = cs.primaryDb;
    lv.c.secondaryDRCdB = cs.secondaryDb;
    Block p(0x3F, kBlock, kRate, 1), s(L | R, kBlock, kRate, 2);
    const Block pin = p, sin = s;
    EXPECT_EQ(zorMixingDRCControl(&lv.c, &lv.drc, &p.d, &s.d), 1);
    EXPECT_EQ(p.buffers, cs.onPrimary ? drcAlone(pin, cs.appliedPercent, cs.appliedPrimaryDb) : pin.buffers) << cs.name;
    EXPECT_EQ(s.buffers, cs.onSecondary ? drcAlone(sin, cs.appliedPercent, cs.appliedSecondaryDb) : sin.buffers) << cs.name;
    // A ramp may be started only for a stream that was really controlled; otherwise a later call
    // would ramp from a gain that was never applied.
    EXPECT_EQ(lv.drc.primary.initialised != 0, cs.onPrimary) << cs.name;
    EXPECT_EQ(lv.drc.secondary.initialised != 0, cs.onSecondary) << cs.name;
    // Limiting is requested as soon as either stream is processed, even at 0 %, as the custom 127
    // row shows.
    EXPECT_EQ(lv.c.limitOutput, cs.onPrimary || cs.onSecondary ? 1u : 0u) << cs.name;
  }
}

/* The secondary gain balances the primary's ES downmix attenuation against
 * its dial-norm: whichever is larger sets the level. */
TEST(MixingLevels, SecondaryGainAgainstDialNorm) {
  struct Case {
    const char *name;
    // Scales are Q15, so 23170 is -3.01 dB, and the dial-norm code counts dB of attenuation.
    // Against code 1 the secondary takes the remaining -2.01 dB and the primary adjustment is 0.
    // Against code 4 the secondary stays at unity and the primary takes the remaining -0.99 dB,
    // which in 1/256 dB is -253.
    zorInt32 scale, stereoScale;
    zorUInt32 oneToOne;
    zorInt8 dialNormCode;
    double gain;
    zorInt32 adjust;
  } cases[] = {
      {"-3 dB against -1 dB", 23170, 32768, 0, 1, 32768 * std::pow(10, (-3.0103 + 1) / 20), 0},
      {"-3 dB against -4 dB", 23170, 32768, 0, 4, 32768, -253},
      {"unity", 32768, 32768, 0, 2, 32768, -512},
      {"one-to-one takes the stereo scale too", 23170, 23170, 1, 0,
       32768 * std::pow(10, -6.0206 / 20), 0},
      {"a scale of 0 is unity", 0, 32768, 0, 3, 32768, -768},
      {"a negative scale is unity", -5, 32768, 0, 0, 32768, 0},
  };
  for (const Case &cs : cases) {
    Levels lv;
    lv.c.esDownmixScale = cs.scale;
    lv.c.primaryStereoDownmixScale = cs.stereoScale;
    lv.c.oneToOneMode = cs.oneToOne;
    // An arbitrary non-zero value, so the rows expecting 0 show that the adjustment is written and
    // not merely left alone.
    lv.c.primaryDialNormAdjust = 12345;
    zorCoreLevelInfo core{};
    core.headerDialNorm = cs.dialNormCode;
    zorLevelSources sources{};
    sources.core = &core;
    sources.coreInCoreStream = 1;
    EXPECT_EQ(zorMixingGetSecondaryGainControl(&sources, &lv.c), 1);
    // 40 parts in 32768 are about 0.01 dB near unity, which leaves room for the fixed-point
    // conversion to and from dB.
    EXPECT_NEAR(lv.c.secondaryGain, cs.gain, 40) << cs.name;
    EXPECT_NEAR(lv.c.primaryDialNormAdjust, cs.adjust, 2) << cs.name;
  }
}

/* The secondary ramps from the previous call's gain over its frame; a
 * return to unity takes effect at once. */
TEST(MixingLevels, SecondaryGainRampsFromTheLastCall) {
  Levels lv;
  zorLevelSources sources{};
  lv.c.esDownmixScale = 23170;
  Block p(L | R, kBlock, kRate, 3), s(L | R, kBlock, kRate, 4);
  zorMixingScaleSecondaryAudio(&lv.c, &sources, &p.d, &s.d);
  const zorInt32 first = lv.c.secondaryGain;
  EXPECT_NEAR(first, 23170, 20);
  EXPECT_EQ(lv.c.prevSecondaryGain, first);

  lv.c.esDownmixScale = 16384;
  // The test moves the frame position itself. This block therefore covers positions 256 to 511 and
  // starts half way between the two gains, near 19777, not at the old gain.
  lv.c.framePosition = kBlock;
  Block s2(L | R, kBlock, kRate, 5);
  const Block in = s2;
  zorMixingScaleSecondaryAudio(&lv.c, &sources, &p.d, &s2.d);
  const zorInt32 second = lv.c.secondaryGain;
  EXPECT_NEAR(second, 16384, 20);
  for (zorUInt32 k = 0; k < kBlock; ++k) {
    const double g = line(second, first, kBlock + k, 512);
    // Two units for rounding the sample, plus a gain error of up to two Q15 units scaled by the
    // sample.
    EXPECT_NEAR(s2.at(L)[k], in.at(L)[k] * g / 32768, 2 + std::abs(in.at(L)[k]) * 2.0 / 32768) << k;
  }

  lv.c.esDownmixScale = 32768;
  Block s3(L | R, kBlock, kRate, 6);
  const Block in3 = s3;
  zorMixingScaleSecondaryAudio(&lv.c, &sources, &p.d, &s3.d);
  // The previous gain was about 16384 and the position is still mid-frame, so a ramp back to unity
  // would have altered these samples.
  EXPECT_EQ(s3.buffers, in3.buffers);
  EXPECT_EQ(lv.c.prevSecondaryGain, 32768);
}

TEST(MixingLevels, DialNormOfEachStreamWithItsOwnRamp) {
  Levels lv;
  Block p(L | R, kBlock, kRate, 7), s(C, kBlock, kRate, 8);
  const Block pin = p, sin = s;
  EXPECT_EQ(zorMixingDialNormControl(&lv.c, &lv.dn, &p.d, &s.d), 1);
  // Both adjustments are still 0 here, so the call succeeds without touching the samples or asking
  // for limiting.
  EXPECT_EQ(p.buffers, pin.buffers);
  EXPECT_EQ(lv.c.limitOutput, 0u);
  lv.c.primaryDialNormAdjust = -253;
  EXPECT_EQ(zorMixingDialNormControl(&lv.c, &lv.dn, &p.d, &s.d), 1);
  EXPECT_NE(p.buffers, pin.buffers);
  EXPECT_EQ(s.buffers, sin.buffers);
  EXPECT_EQ(lv.c.limitOutput, 1u);
  EXPECT_NE(lv.dn.primary.initialised, 0);
  // The secondary's ramp must stay unstarted while its adjustment is 0, so that its first real
  // change begins from a fresh state.
  EXPECT_EQ(lv.dn.secondary.initialised, 0);
  // The roles are swapped on the same state. The primary's samples aren't compared this time,
  // because its ramp already has a history.
  lv.c.primaryDialNormAdjust = 0;
  lv.c.secondaryDialNormAdjust = -512;
  EXPECT_EQ(zorMixingDialNormControl(&lv.c, &lv.dn, &p.d, &s.d), 1);
  EXPECT_NE(s.buffers, sin.buffers);
  EXPECT_NE(lv.dn.secondary.initialised, 0);
}

}  // namespace
