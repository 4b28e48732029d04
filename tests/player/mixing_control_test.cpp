// The player's mixing control on hand-made streams: both blocks brought to
// 24 bits, a 96 kHz secondary doubled for a 192 kHz primary into the mixer's
// own buffers, solo, DRC without a configuration, mixing switched off.
#include "player/zor_secondary_audio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "player/zor_peak_limiter.h"
#include "sec_audio_mixing/mixing_blocks.h"
#include "support/output_capture.h"

namespace {

using namespace mixtest;

struct Control {
  zortest::OutputCapture quiet;
  std::unique_ptr<zorPlayer> player = std::make_unique<zorPlayer>();
  std::unique_ptr<ZORDecFramePlayerConfig> config = std::make_unique<ZORDecFramePlayerConfig>();
  zorAssetSegments primaryAsset{}, secondaryAsset{};
  Block primary, secondary;
  Control(zorUInt32 primaryRate, zorUInt32 secondaryRate, zorUInt32 samples = 256)
      : primary(L | R, samples, primaryRate, 1, 2000000, 1024), secondary(L | R, samples, secondaryRate, 2) {
    std::memset(player.get(), 0, sizeof *player);
    zorPlayerInitConfig(config.get());
    player->config = config.get();
    zorInitialiseDRC(&player->drc, &config->drcConfig);
    zorInitialiseDialNorm(&player->dialNorm, &config->dialNormConfig);
    player->primary.output = &primary.d;
    player->secondary.output = &secondary.d;
  }
  zorMixingConfig &mixing() { return config->mixingConfig; }
  zorInt32 run() {
    return zorMixingControlSecondaryAudioMixing(player.get(), &primaryAsset, &secondaryAsset, &player->primary,
                                                &player->secondary, &config->mixingConfig,
                                                config->drcConfig.percentage, &player->drc, &player->dialNorm,
                                                config.get(), &player->pcmModified);
  }
};

TEST(MixingControl, MixingOffStillWidensTheSecondary) {
  Control c(48000, 48000);
  c.config->secondaryMixingEnabled = 0;
  for (auto &x : c.secondary.at(L)) x >>= 8;
  c.secondary.d.bitWidth[1] = 16;
  const Block pin = c.primary, sin = c.secondary;
  EXPECT_EQ(c.run(), 1);
  EXPECT_EQ(c.player->pcmModified, 0u);
  EXPECT_EQ(c.primary.buffers, pin.buffers);
  EXPECT_EQ(c.secondary.d.bitWidth[1], 24);
  for (size_t k = 0; k < 256; ++k) EXPECT_EQ(c.secondary.at(L)[k], sin.at(L)[k] * 256);
}

/* The ratio mix at 1.0 copies the secondary into the primary: under a
 * 192 kHz primary it is the doubled 96 kHz block, read from the mixer's own
 * buffers; the decoder's block is left as it was. */
TEST(MixingControl, NinetySixKilohertzSecondaryIsDoubledForTheMix) {
  Control c(192000, 96000);
  c.mixing().hdDvdMixing = 1;
  c.mixing().userMixRatio = 1 << 30;
  c.primary.d.numSamples = 512;
  const Block sin = c.secondary;
  EXPECT_EQ(c.run(), 1);
  EXPECT_EQ(c.player->pcmModified, 1u);
  EXPECT_EQ(c.secondary.buffers, sin.buffers);
  EXPECT_EQ(c.secondary.d.numSamples, 256u);
  const zorInt32 *doubled = c.player->secondaryInterpolation.output.sampleBuffer[1];
  ASSERT_NE(doubled, nullptr);
  for (size_t k = 0; k < 512; ++k) EXPECT_EQ(c.primary.at(L)[k], doubled[k]) << k;
  for (size_t k = 0; k < 256; ++k) EXPECT_EQ(c.primary.at(L)[2 * k + 1], sin.at(L)[k]) << k;
  /* At 96 kHz under 96 kHz nothing is doubled: the block mixes as it is. */
  Control d(96000, 96000);
  d.mixing().hdDvdMixing = 1;
  d.mixing().userMixRatio = 1 << 30;
  EXPECT_EQ(d.run(), 1);
  EXPECT_EQ(d.primary.at(L)[10], d.secondary.at(L)[10]);
}

TEST(MixingControl, SoloSilencesOneStreamBeforeTheMix) {
  for (zorUInt32 solo : {1u, 2u}) {
    Control c(48000, 48000);
    c.mixing().hdDvdMixing = 1;
    c.mixing().solo = solo;
    const Block pin = c.primary, sin = c.secondary;
    EXPECT_EQ(c.run(), 1);
    const zorInt64 ws = 0x39999999, wp = (1 << 30) - ws;
    for (size_t k = 0; k < 256; ++k) {
      const zorInt64 p = solo == 2 ? 0 : pin.at(L)[k], s = solo == 1 ? 0 : sin.at(L)[k];
      EXPECT_EQ(c.primary.at(L)[k], (p * wp + s * ws + (1 << 29)) >> 30) << solo << " " << k;
    }
  }
}

/* Without a configuration and without the HD DVD mode the streams are not
 * added; with DRC on and both values set, both are compressed and the
 * primary limited. */
TEST(MixingControl, NoConfigurationAppliesDrcToBothAndLimits) {
  Control c(48000, 48000);
  /* A primary without a decoder keeps the DRC value it has; the
   * secondary's comes from its asset. */
  c.mixing().primaryDRCdB = -1200;
  zorSubstreamAsset asset{};
  asset.bDrcPresent = 1;
  asset.nuDrcCode = 40;
  c.secondaryAsset.pAsset = &asset;
  c.secondaryAsset.bPresent[ZOR_ASSET_LBR] = 1;
  zorInt32 secondaryDb = 0;
  ASSERT_EQ(zorGetAssetDRCdB(&asset, &secondaryDb), 1);
  ASSERT_NE(secondaryDb, 0);
  c.config->drcConfig.percentage = 50;
  for (auto &x : c.primary.at(L)) x *= 4;  // beyond 24 bits
  const Block pin = c.primary, sin = c.secondary;
  EXPECT_EQ(c.run(), 1);
  EXPECT_EQ(c.mixing().secondaryDRCdB, secondaryDb);
  Block pd = pin, sd = sin;
  zorDRC fresh{};
  zorInitialiseDRC(&fresh, &c.config->drcConfig);
  zorDRCControl(&pd.d, &fresh.primary, 50, -1200);
  zorDRCControl(&sd.d, &fresh.secondary, 50, secondaryDb);
  zorLimitOutput(&pd.d);
  EXPECT_EQ(c.mixing().limitOutput, 1u);
  EXPECT_EQ(c.primary.buffers, pd.buffers);
  EXPECT_EQ(c.secondary.buffers, sd.buffers);
}

}  // namespace
