/*
 * Checks the pan tables and panning matrix, the control step that writes mixing codes into the
 * secondary asset, and the ramped gain applied to PCM blocks. Expected gains are recomputed in
 * double precision or given as fixed numbers, so an error in a table or in the fixed-point code
 * shows as a difference. The control tests set up an AdFixture, call run() and read the resulting
 * codes from the asset and from mixing. The ramp tests send successive blocks through one Clean,
 * whose record carries the gain from block to block, so the order of their calls matters.
 */
#include "player/zor_audio_description.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_dmix_tables.h"
#include "common/zor_speaker_masks.h"
#include "support/generated_file.h"
#include "support/output_capture.h"

namespace {

// One bit per speaker. A speaker's index in a packed per-speaker array is the number of layout
// bits below its own. Layout 0x3F is the first six names; 0x7A7 is eight speakers, with Lsr, Rsr,
// Lss and Rss in place of Ls and Rs.
constexpr zorUInt32 C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20, Lsr = 0x80, Rsr = 0x100,
                    Lss = 0x200, Rss = 0x400;

/* The pan rule in double precision, independently of the generator. */
std::pair<long, long> panGains(const std::vector<double> &ring, int p) {
  // A pan value is a 256th of a turn, so 64 is 90 degrees.
  const double a = p * 360.0 / 256.0;
  size_t i = 0;
  // An angle equal to a ring entry opens the segment above it, so a stays below ring[i + 1], r
  // stays below 1 and the division by 1 - r is defined. Value 255 is about 358.6 degrees, still
  // under the closing entry of 360.
  for (size_t k = 0; k + 1 < ring.size(); ++k)
    if (ring[k] <= a) i = k;
  const double m = (ring[i] + ring[i + 1]) / 2, h = (ring[i + 1] - ring[i]) / 2;
  // For p = 64 on the five-speaker ring the segment is 30 to 110, so m = 70, h = 40, r = 0.532, t
  // = 3.274 and g = 0.292: 9571 for the speaker at 30 degrees and 31339 for the one at 110.
  // Exactly on a ring entry r is -1 and t is 0, which gives that speaker the full 32768.
  const double r = std::sin((a - m) * M_PI / 180) / std::sin(h * M_PI / 180);
  const double t = (1 + r) / (1 - r), g = 1 / std::sqrt(1 + t * t);
  return {std::lround(32768 * g), std::lround(32768 * g * t)};
}

TEST(AudioDescriptionPan, TablesFollowTheSineLaw) {
  // Angles run from the centre towards R. The centre stands at both 0 and 360 so that the last
  // segment, from L, closes the ring.
  const std::vector<double> five = {0, 30, 110, 250, 330, 360}, seven = {0, 30, 110, 150, 210, 250, 330, 360};
  for (int p = 0; p < 256; ++p) {
    for (const auto &[table, ring] : {std::pair{fiveChannelPanGainTable, five}, std::pair{sevenChannelPanGainTable, seven}}) {
      const auto [g1, g2] = panGains(ring, p);
      // The upper half of a table word is the gain of the segment's lower-angle speaker, the lower
      // half that of the other. Full gain, 32768, fits because the halves are unsigned.
      EXPECT_EQ(table[p] >> 16, static_cast<zorUInt32>(g1)) << p;
      EXPECT_EQ(table[p] & 0xFFFF, static_cast<zorUInt32>(g2)) << p;
      // Constant power within rounding: a gain is off by at most 0.5, which moves its square by
      // about the gain itself, and the two gains sum to at most 1.42 * 32768.
      EXPECT_NEAR(double(g1) * g1 + double(g2) * g2, 32768.0 * 32768, 2 * 32768.0) << p;
    }
  }
  // Fixed numbers that do not pass through panGains, so a mistake in that helper cannot hide one
  // in the table.
  struct Example {
    int p;
    zorUInt32 first, second;
  } examples[] = {{0, 32768, 0}, {1, 32730, 1576}, {64, 9571, 31339}, {128, 23170, 23170}, {250, 11836, 30556}};
  for (const Example &e : examples) {
    EXPECT_EQ(fiveChannelPanGainTable[e.p] >> 16, e.first) << e.p;
    EXPECT_EQ(fiveChannelPanGainTable[e.p] & 0xFFFF, e.second) << e.p;
  }
}

TEST(AudioDescriptionPan, CommittedFileMatchesGenerator) {
  // The test is skipped, not failed, when the generated text cannot be had.
  const zortest::GeneratedFile f = zortest::loadGeneratedFile("gen_ad_pan_tables", "src/player/zor_ad_pan_tables.cpp");
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

// The matrix is eight speaker bits followed by their eight gains in the same order. A speaker that
// is not listed reads as 0, so an expected 0 holds both for a silent speaker and for an absent
// one.
zorUInt32 gainOf(const zorUInt32 *m, zorUInt32 speaker) {
  for (int k = 0; k < 8; ++k)
    if (m[k] == speaker) return m[8 + k];
  return 0;
}

TEST(AudioDescriptionPan, PanningMatrix) {
  struct Case {
    zorUInt32 pan, layout;
    std::vector<std::pair<zorUInt32, zorUInt32>> gains;
  } cases[] = {
      {0, 0x3F, {{C, 32768}, {L, 0}, {R, 0}, {Ls, 0}, {Rs, 0}}},
      {64, 0x3F, {{R, 9571}, {Rs, 31339}, {C, 0}}},
      {250, 0x3F, {{L, 11836}, {C, 30556}}},
      {128, 0x7A7, {{Rsr, 23170}, {Lsr, 23170}}},
      {0, 0x7A7, {{C, 32768}, {Lss, 0}}},
      {0, C | L | R | Lss | Rss, {{C, 32768}}},  // sides taken as Ls/Rs
  };
  for (const Case &cs : cases) {
    zorUInt32 m[16];
    zorAudioDescriptionCalculatePanningMatrix(cs.pan, cs.layout, m);
    for (const auto &[speaker, gain] : cs.gains) EXPECT_EQ(gainOf(m, speaker), gain) << cs.pan << " " << speaker;
    EXPECT_EQ(gainOf(m, LFE), 0u);
  }
  // The array is left uninitialised on purpose of the check below: a layout without a centre and
  // surrounds must still get all 16 words written as zero, together with the message.
  zorUInt32 m[16];
  zortest::OutputCapture capture;
  zorAudioDescriptionCalculatePanningMatrix(10, L | R, m);
  for (zorUInt32 w : m) EXPECT_EQ(w, 0u);
  EXPECT_NE(capture.text().find("Unsupported output speaker configuration for audio description"), std::string::npos);
}

TEST(AudioDescriptionCodes, NearestTableEntryAndMaskedGains) {
  EXPECT_EQ(zorFindNearestDmixCoeffIndex(0), 0u);
  EXPECT_EQ(zorFindNearestDmixCoeffIndex(-40000), 0u);
  EXPECT_EQ(zorFindNearestDmixCoeffIndex(32768), 240u);
  EXPECT_EQ(zorFindNearestDmixCoeffIndex(99999), 240u);
  EXPECT_EQ(zorFindNearestDmixCoeffIndex(23170), 216u);
  // When the two entries have an even sum, this is the exact midpoint, and the tie must go to the
  // higher index. With an odd sum no integer lies halfway, so there is nothing to check.
  const zorInt32 mid = (dmixCoeffTable[100] + dmixCoeffTable[101] + 1) / 2;
  if ((dmixCoeffTable[100] + dmixCoeffTable[101]) % 2 == 0) {
    EXPECT_EQ(zorFindNearestDmixCoeffIndex(mid), 101u);
  }
  for (zorUInt32 i = 1; i < 241; ++i) EXPECT_EQ(zorFindNearestDmixCoeffIndex(dmixCoeffTable[i]), i);

  // Entries are packed by the layout 0x7A7. The second call's mask meets it in 0x780, the four
  // highest speakers, so indexes 4 to 7 gain 10. The last call adds 1 to all eight entries and
  // must not write beyond them.
  zorInt32 dB[8] = {};
  zorAddGainToMaskedChannels(dB, 0x7A7, 100, 0x1);
  zorAddGainToMaskedChannels(dB, 0x7A7, 10, 0x7D8);
  zorAddGainToMaskedChannels(dB, 0xFFFFFFFFu, 1, 0xFFFFFFFFu);  // stops at eight speakers
  const zorInt32 want[8] = {101, 1, 1, 1, 11, 11, 11, 11};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(dB[k], want[k]) << k;
}

/* A mono commentary's secondary asset with one or two configurations, the
 * player's outputs and gain records around it. */
struct AdFixture {
  std::unique_ptr<zorPlayer> player = std::make_unique<zorPlayer>();
  ZORDecFramePlayerConfig config{};
  zorSubstreamHeader header{};
  zorSubstreamAsset asset{};
  zorAssetSegments segments{};
  zorPCMDescriptor primaryOut{}, secondaryOut{};
  zorMixingConfig mixing{};
  // An alias into config, while player and segments point at other members. A copied or moved
  // fixture would still refer to the old one, so build each in place.
  zorAudioDescriptionSettings &ad = config.audioDescription;
  AdFixture(zorUInt32 primaryMask = 0x3F) {
    // Clears the whole player, so it has to come before the pointers are set.
    std::memset(player.get(), 0, sizeof *player);
    player->config = &config;
    player->primary.output = &primaryOut;
    player->secondary.output = &secondaryOut;
    primaryOut.speakerMask = primaryMask;
    secondaryOut.speakerMask = C;
    segments.pHeader = &header;
    segments.pAsset = &asset;
    segments.nuComponentMask = 0x100;
    segments.bPresent[ZOR_ASSET_LBR] = 1;
  }
  zorSubstreamMixMetaData &mix() { return header.staticFields.mixMetaData; }
  // The call is expected to return 1 even when it has nothing to mix, so a test must look at the
  // asset or mixing to see whether it acted.
  void run() { EXPECT_EQ(zorAudioDescriptionControl(player.get(), &segments, &ad, &mixing), 1); }
  // Finds the packed index by counting the layout bits below the speaker: Rs in 0x3F has four
  // below it, so its code is at index 4.
  zorUInt32 coeff(int cfg, zorUInt32 speaker, zorUInt32 layout) {
    return asset.nuMixCoeffCodes[cfg][0][0][std::popcount(layout & (speaker - 1))];
  }
};

// Codes step through every fourth table entry, starting at 1. Gain 0 gives code 1, 23170 has index
// 216 and gives 55, and 32768 has index 240 and gives 61.
zorUInt32 code(zorInt32 gain) { return (zorFindNearestDmixCoeffIndex(gain) >> 2) + 1; }

TEST(AudioDescriptionControl, PanPlacesTheCommentary) {
  struct Case {
    zorUInt32 pan;
    std::vector<std::pair<zorUInt32, zorInt32>> five;  // speaker, Q15 gain in the 0x3F layout
  } cases[] = {{0, {{C, 32768}, {L, 0}, {R, 0}, {Ls, 0}, {Rs, 0}, {LFE, 0}}},
               {64, {{R, 9571}, {Rs, 31339}, {C, 0}}},
               {128, {{Ls, 23170}, {Rs, 23170}}},
               {250, {{L, 11836}, {C, 30556}}}};
  for (const Case &cs : cases) {
    // A new fixture for each pan, because a run clears panPresent and leaves its codes in the
    // asset.
    AdFixture f;
    f.ad.enabled = f.ad.panEnabled = f.ad.panPresent = 1;
    f.ad.panValue = cs.pan;
    f.run();
    EXPECT_EQ(f.mixing.mixingAsset, &f.asset);
    EXPECT_EQ(f.asset.bMixMetadataPresent, 1u);
    EXPECT_EQ(f.mix().nuNumMixOutConfigs, 2);
    // Configuration 0 is the eight-speaker layout 0x7A7 and configuration 1 the six-speaker 0x3F,
    // which is why the coefficient checks below use index 1 with 0x3F.
    EXPECT_EQ(f.mix().nuNumMixOutSpeakers[0], 8);
    EXPECT_EQ(f.mix().nuNumMixOutSpeakers[1], 6);
    EXPECT_EQ(f.mix().nuMixOutChMask[1], zorConvertSpkrMaskToSpkrActMask(0x3F));
    // The map includes the LFE, whose coefficient is then code 1, the code of gain 0.
    EXPECT_EQ(f.asset.nuMixMapMask[1][0][0], 0x3Fu);
    EXPECT_EQ(f.ad.panPresent, 0u);
    for (const auto &[speaker, gain] : cs.five) {
      EXPECT_EQ(f.coeff(1, speaker, 0x3F), code(gain)) << cs.pan << " " << speaker;
      // The same codes must appear in mixing as in the asset.
      EXPECT_EQ(f.mixing.mixCoeffCodes[1][0][0][std::popcount(0x3Fu & (speaker - 1))], code(gain));
    }
    EXPECT_EQ(f.coeff(0, LFE, 0x7A7), 1u) << cs.pan;  // never a code for the LFE
    EXPECT_EQ(f.asset.nuPostMixGainAdjCode, 30);
  }
}

TEST(AudioDescriptionControl, ProgrammeDuck) {
  /* Fade code 255 with AD on: every programme speaker at the floor code 2. */
  {
    AdFixture f;
    f.ad.enabled = f.ad.panEnabled = f.ad.panPresent = 1;
    // Gains are in 1/256 dB, so the -19583 expected below is about -76.5 dB.
    f.config.gains[ZOR_GAIN_AD_FADE].gainDb = zorPlayerFadeCodeToDb(255);
    f.run();
    EXPECT_EQ(f.config.gains[ZOR_GAIN_AD_FADE].gainDb, -19583);
    for (int cfg = 0; cfg < 2; ++cfg)
      for (int k = 0; k < 6; ++k) EXPECT_EQ(f.asset.nuMainAudioScaleCodes[cfg][k], 2u) << cfg << k;
    EXPECT_EQ(f.asset.bOneToOnePerChannelScale, 1u);
  }
  /* A user boost of +6 dB, AD off: the programme ducks 6 dB, the commentary
   * codes stay. */
  {
    AdFixture f;
    f.asset.bMixMetadataPresent = 1;
    // With AD off, the mix metadata already in the asset is used: one configuration with two
    // speakers.
    f.mix().nuNumMixOutConfigs = 1;
    f.mix().nuNumMixOutSpeakers[0] = 2;
    f.mix().nuMixOutChMask[0] = 0x2;
    f.asset.nuMixCoeffCodes[0][0][0][0] = 55;
    f.asset.nuMixCoeffCodes[0][0][0][1] = 58;
    f.config.gains[ZOR_GAIN_SECONDARY_USER].gainDb = 1536;
    f.run();
    EXPECT_EQ(f.asset.nuMixCoeffCodes[0][0][0][0], 55);
    EXPECT_EQ(f.asset.nuMixCoeffCodes[0][0][0][1], 58);
    // -6 dB is 16423 in Q15. The boost is made by lowering the programme, so this is a plain scale
    // and the inverse flag stays 0.
    const zorUInt32 duck = code(static_cast<zorInt32>(std::lround(32768 * std::pow(10, -6.0 / 20))));
    EXPECT_EQ(f.asset.nuMainAudioScaleCodes[0][0], duck);
    EXPECT_EQ(f.asset.nuMainAudioScaleCodes[0][1], duck);
    EXPECT_EQ(f.mixing.inverseMainAudioScale[0][0], 0u);
  }
  /* A user cut scales the commentary's codes. */
  {
    AdFixture f;
    f.asset.bMixMetadataPresent = 1;
    f.mix().nuNumMixOutConfigs = 1;
    f.mix().nuNumMixOutSpeakers[0] = 2;
    f.mix().nuMixOutChMask[0] = 0x2;
    // Code 61 is full gain and drops to the code of 16423. Code 1 is gain 0 and has to stay 1,
    // since scaling zero gives zero.
    f.asset.nuMixCoeffCodes[0][0][0][0] = 61;
    f.asset.nuMixCoeffCodes[0][0][0][1] = 1;
    f.config.gains[ZOR_GAIN_SECONDARY_USER].gainDb = -1536;
    f.run();
    EXPECT_EQ(f.asset.nuMixCoeffCodes[0][0][0][0], code(16423));
    EXPECT_EQ(f.asset.nuMixCoeffCodes[0][0][0][1], 1);
  }
  /* A centre boost of +3 dB: the reciprocal of -3 dB with its inverse flag. */
  {
    AdFixture f;
    f.ad.enabled = f.ad.panEnabled = f.ad.panPresent = 1;
    f.config.gains[ZOR_GAIN_AD_CENTRE].gainDb = 768;
    f.run();
    // Scale codes end at 61, full gain, so a boost is written as the code of a cut, 23170 or about
    // -3 dB, with a flag that inverts it. Index 0 is the centre, the lowest bit of 0x3F.
    EXPECT_EQ(f.asset.nuMainAudioScaleCodes[1][0], code(23170));
    EXPECT_EQ(f.mixing.inverseMainAudioScale[1][0], 1u);
    for (int k = 1; k < 6; ++k) {
      EXPECT_EQ(f.asset.nuMainAudioScaleCodes[1][k], 61u) << k;
      EXPECT_EQ(f.mixing.inverseMainAudioScale[1][k], 0u) << k;
    }
  }
}

TEST(AudioDescriptionControl, OnlyMonoCommentaryWithAnAsset) {
  AdFixture f;
  f.ad.enabled = f.ad.panEnabled = f.ad.panPresent = 1;
  // A stereo secondary is left alone: no metadata is made and the pan stays pending.
  f.secondaryOut.speakerMask = L | R;
  f.run();
  EXPECT_EQ(f.asset.bMixMetadataPresent, 0u);
  EXPECT_EQ(f.ad.panPresent, 1u);
  AdFixture g;
  g.ad.enabled = g.ad.panEnabled = 1;
  // Without an asset there is nothing to carry the codes, so mixingAsset stays null.
  g.segments.pAsset = nullptr;
  g.segments.bPresent[ZOR_ASSET_LBR] = 0;
  g.segments.nuComponentMask = 0x1;
  g.run();
  EXPECT_EQ(g.mixing.mixingAsset, nullptr);
}

/* Clean audio: one block of `n` samples of a constant on every slot. */
struct Clean {
  zorPlayerGainRecord record{};
  zorPlayerStreamState stream{};
  zorPCMDescriptor out{};
  // The braces make this many empty buffers, because an integer does not convert implicitly to an
  // inner vector.
  std::vector<std::vector<zorInt32>> buffers{ZOR_PCM_NUM_SLOTS};
  zorUInt32 modified = 0;
  explicit Clean(zorUInt32 mask) {
    out.speakerMask = mask;
    stream.output = &out;
  }
  // Refills the buffers with the constant each time, so output divided by value is the gain at
  // that sample. The record and stream state carry over between calls, and modified is not reset
  // here.
  void block(zorInt32 gainDb, zorInt32 value, zorUInt32 n, zorUInt32 mask, zorUInt32 mode) {
    record.gainDb = gainDb;
    out.numSamples = n;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      buffers[s].assign(n, value);
      out.sampleBuffer[s] = (out.speakerMask >> s & 1u) ? buffers[s].data() : nullptr;
    }
    zorApplyCleanAudioGain(&record, mask, &stream, mode, &modified);
  }
};

/* The one-pole ramp as a real number: gain after `steps` steps from c0. */
double pole(double c0, double target, double tau, double steps) {
  return target + (c0 - target) * std::exp(-steps / tau);
}

TEST(CleanAudio, GainsFollowTheOnePoleRamp) {
  const zorInt32 x = 1 << 20;
  Clean c(C | L | R);
  c.block(0, x, 256, C, 0);
  EXPECT_EQ(c.modified, 0u);
  EXPECT_EQ(c.buffers[0][0], x);
  /* -6 dB on a fresh ramp: at its target at once. */
  c.block(-1536, x, 256, C, 0);
  EXPECT_EQ(c.modified, 1u);
  const double g6 = std::pow(10, -6.0 / 20);
  EXPECT_NEAR(c.buffers[0][0], x * g6, 2);
  EXPECT_EQ(c.buffers[1][0], x);
  /* -12 dB: falls with the 120-sample constant in the block of the change;
   * the smoother takes its rising constant once the dB value holds. */
  double g = g6;
  const double target = std::pow(10, -12.0 / 20);
  for (int b = 0; b < 3; ++b) {
    c.block(-3072, x, 256, C, 0);
    // Only the block in which the dB value changes uses 120. The later blocks use 1200 although
    // the gain is still falling.
    const double tau = b == 0 ? 120 : 1200;
    for (int k = 0; k < 256; ++k)
      EXPECT_NEAR(c.buffers[0][k], x * pole(g, target, tau, k + 1), x * 2e-4) << b << " " << k;
    // Carries the ideal gain on to the next block: the first one takes it from 0.501 to about
    // 0.281 on the way to 0.251.
    g = pole(g, target, tau, 256);
  }
  /* Back to 0 dB: rises with the 1200-sample constant for one frame, then
   * the record (0 and 0) is no longer applied. */
  const double start = c.record.ramp.currentGain / double(1 << 30);
  c.block(0, x, 256, C, 0);
  for (int k = 0; k < 256; k += 17) EXPECT_NEAR(c.buffers[0][k], x * pole(start, 1.0, 1200, k + 1), x * 2e-4) << k;
  c.block(0, x, 256, C, 0);
  EXPECT_EQ(c.buffers[0][0], x);
}

TEST(CleanAudio, BoostsAboveSixDbRunInQ18AndReturnWithoutADrop) {
  const zorInt32 x = 1 << 20;
  Clean c(C);
  c.block(2304, x, 256, C, 0);  // +9 dB
  const double g9 = std::pow(10, 9.0 / 20);
  EXPECT_NEAR(c.buffers[0][0], x * g9, x * 1e-4);
  // +9 dB is a factor of 2.818. Q30 in a signed 32-bit word ends just below 2, so the state is
  // held in Q18 here.
  EXPECT_NEAR(c.record.ramp.currentGain, g9 * (1 << 18), 2e-4 * (1 << 18));
  c.block(768, x, 256, C, 0);  // +3 dB: this block still in Q18
  EXPECT_NEAR(c.buffers[0][0], x * pole(g9, std::pow(10, 3.0 / 20), 120, 1), x * 2e-3);
  const zorInt32 last = c.buffers[0][255];
  /* Back in Q30: the next block continues from the gain reached. */
  EXPECT_GT(c.record.ramp.currentGain, 1 << 30);
  // The gain has come down to about 1.58 and is still falling towards 1.41, so the first sample
  // must lie close to the last one but below it.
  c.block(768, x, 256, C, 0);
  EXPECT_NEAR(c.buffers[0][0], last, x * 2e-2);
  EXPECT_LT(c.buffers[0][0], last);
}

TEST(CleanAudio, SignChangePassesZeroAndUserBalance) {
  const zorInt32 x = 1 << 20;
  {
    Clean c(C);
    // From +3 dB to -3 dB the first block heads for 0 dB and ends near 1.049. Only the block after
    // it may go below unity.
    c.block(768, x, 256, C, 0);
    c.block(-768, x, 256, C, 0);  // one block towards 0 dB
    const double start = std::pow(10, 3.0 / 20);
    EXPECT_NEAR(c.buffers[0][255], x * pole(start, 1.0, 120, 256), x * 2e-3);
    c.block(-768, x, 256, C, 0);
    EXPECT_LT(c.buffers[0][255], x);
  }
  struct Case {
    zorInt32 gain;
    double centre, rest;
  } cases[] = {{-1536, 1.0, std::pow(10, -6.0 / 20)}, {1536, std::pow(10, -6.0 / 20), 1.0}};
  for (const Case &cs : cases) {
    Clean c(C | L | R | Ls | Rs);
    // The mask takes every slot but the centre. In this mode a cut lowers the masked channels,
    // while a boost leaves them alone and lowers the centre by the same amount. A new Clean starts
    // at its target, so sample 10 is already settled.
    c.block(cs.gain, x, 64, 0xFFFFFFFEu, 1);
    EXPECT_NEAR(c.buffers[0][10], x * cs.centre, 4) << cs.gain;
    for (int s : {1, 2, 3, 4}) EXPECT_NEAR(c.buffers[s][10], x * cs.rest, 4) << cs.gain << " " << s;
  }
}

}  // namespace
