// A secondary core stream handed in beside a primary one through the frame
// player's decode call, mixed by the user ratio (no mixing metadata, HD DVD
// mode): the PCM equals, bit for bit, the ratio mix of the two streams
// decoded apart, with the level stages neutral.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/zor_dmix_tables.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_player_queries.h"
#include "support/ca_pipeline.h"
#include "support/output_capture.h"
#include "support/parser_harness.h"
#include "support/mixing_streams.h"
#include "support/substream_builder.h"
#include "support/transenc_streams.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

constexpr int kFrames = 6;

std::vector<std::vector<uint8_t>> toneFrames(int channels, double baseFreq, double amplitude) {
  return toneCoreFrames(channels, 0, baseFreq, amplitude, kFrames);
}

std::vector<std::vector<uint8_t>> captured(const std::vector<std::vector<uint8_t>> &frames) {
  return capturedFrames(frames);
}

using Frames = std::vector<std::vector<uint8_t>>;

Frames slice(const Frames &f, size_t from, size_t to) { return Frames(f.begin() + from, f.begin() + to); }

/* Decodes the primary frames through the player, offering the secondary
 * frames in turn whenever the last call's flags allow a new one. Every call
 * must succeed. With `midway`, it runs on the player after the first half
 * of the frames. */
SlotPcm decodeMixed(const std::vector<std::vector<uint8_t>> &primaryFrames,
                    const std::vector<std::vector<uint8_t>> &secondaryFrames, double ratio, int solo,
                    bool hdDvd = true, const std::function<void(ZORDecFramePlayerInstance *)> &midway = {}) {
  ZORDecFramePlayerInstance *h = nullptr;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
  ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
  ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
  ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
  if (hdDvd) ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(h, ratio);
  if (solo == 1) ZORDecFramePlayer_SAPI_Config_Enable_Solo_Primary(h);
  if (solo == 2) ZORDecFramePlayer_SAPI_Config_Enable_Solo_Secondary(h);

  SlotPcm mixed;
  if (midway) {
    const size_t half = primaryFrames.size() / 2;
    EXPECT_EQ(decodeWithSecondary(h, slice(primaryFrames, 0, half), slice(secondaryFrames, 0, half), &mixed), 0);
    midway(h);
    EXPECT_EQ(decodeWithSecondary(h, slice(primaryFrames, half, primaryFrames.size()),
                                  slice(secondaryFrames, half, secondaryFrames.size()), &mixed),
              0);
  } else {
    EXPECT_EQ(decodeWithSecondary(h, primaryFrames, secondaryFrames, &mixed), 0);
  }
  ZORDecFramePlayer_SAPI_Destroy(h);
  return mixed;
}

/* Each stream decoded apart; split in halves decoded by fresh decoders,
 * as after a restart or a re-initialisation of the player. */
SlotPcm decodedApart(const Frames &frames, bool split) {
  SlotPcm pcm;
  const size_t half = split ? frames.size() / 2 : frames.size();
  for (auto [from, to] : {std::pair{size_t{0}, half}, std::pair{half, frames.size()}}) {
    CAPipeline alone;
    for (size_t f = from; f < to; ++f) alone.decodeFrame(frames[f]);
    for (size_t slot = 0; slot < pcm.slots.size(); ++slot)
      pcm.slots[slot].insert(pcm.slots[slot].end(), alone.pcm().slots[slot].begin(), alone.pcm().slots[slot].end());
    pcm.speakerMask |= alone.pcm().speakerMask;
  }
  return pcm;
}

struct Case {
  const char *name;
  double ratio;
  int solo;  // 0 none, 1 primary only, 2 secondary only
};

class SecondaryMixEndToEnd : public testing::TestWithParam<Case> {};

TEST_P(SecondaryMixEndToEnd, RatioMixOfTheTwoStreamsDecodedApart) {
  const Case &cs = GetParam();
  OutputCapture quiet;
  const auto primaryFrames = captured(toneFrames(2, 441, 2e6));
  const auto secondaryFrames = captured(toneFrames(2, 1303, 3e6));
  ASSERT_EQ(primaryFrames.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames));

  // The secondary reaches the mixer in its own layout.
  const SlotPcm p = decodedApart(primaryFrames, false), s = decodedApart(secondaryFrames, false);

  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, cs.ratio, cs.solo);

  ASSERT_EQ(mixed.speakerMask, p.speakerMask);
  const zorInt64 ws = static_cast<zorInt64>(cs.ratio * (1 << 30)), wp = (zorInt64{1} << 30) - ws;
  for (int slot : {1, 2}) {
    ASSERT_EQ(mixed.slots[slot].size(), p.slots[slot].size());
    ASSERT_EQ(s.slots[slot].size(), p.slots[slot].size());
    for (size_t k = 0; k < p.slots[slot].size(); ++k) {
      const zorInt64 pv = cs.solo == 2 ? 0 : p.slots[slot][k];
      const zorInt64 sv = cs.solo == 1 ? 0 : s.slots[slot][k];
      zorInt64 want = (pv * wp + sv * ws + (1 << 29)) >> 30;
      want = want > 8388607 ? 8388607 : (want < -8388608 ? -8388608 : want);
      ASSERT_EQ(mixed.slots[slot][k], want) << cs.name << " slot " << slot << " sample " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, SecondaryMixEndToEnd,
                         testing::Values(Case{"ratio 0.9", 0.9, 0}, Case{"ratio 0.5", 0.5, 0},
                                         Case{"solo primary", 0.9, 1}, Case{"solo secondary", 0.9, 2}),
                         [](const testing::TestParamInfo<Case> &i) {
                           std::string n = i.param.name;
                           for (char &ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

/* A secondary frame that cannot be decoded is dropped: its primary frame
 * comes out alone and at full level, and the next secondary frame mixes
 * again. */
TEST(SecondaryMixEndToEnd, CorruptSecondaryFrameLeavesThePrimaryAlone) {
  OutputCapture quiet;
  const auto primaryFrames = captured(toneFrames(2, 441, 2e6));
  auto secondaryFrames = captured(toneFrames(2, 1303, 3e6));
  ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames));
  secondaryFrames[2].resize(16);
  const SlotPcm p = decodedApart(primaryFrames, false);
  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0.5, 0);
  ASSERT_EQ(mixed.slots[1].size(), p.slots[1].size());
  const size_t frame = 512;
  size_t same[kFrames] = {};
  for (size_t k = 0; k < p.slots[1].size(); ++k) same[k / frame] += mixed.slots[1][k] == p.slots[1][k];
  for (int f = 0; f < kFrames; ++f) {
    if (f == 2) EXPECT_EQ(same[f], frame) << "frame " << f;
    else EXPECT_LT(same[f], frame / 4) << "frame " << f;
  }
}

/* Stereo commentary cores in substream assets with mixing metadata for a
 * stereo configuration: per-channel scale codes of the programme, a matrix
 * (secondary L into L, secondary R into L and R) and a post-mix gain. */
struct MetadataCodes {
  uint8_t scale[2];
  uint8_t coeff[3];  // L->L, R->L, R->R
  uint8_t postMix;
};

std::vector<std::vector<uint8_t>> withMetadata(const std::vector<std::vector<uint8_t>> &cores, const MetadataCodes &m) {
  CommentaryAsset commentary;
  AssetMixing mix;
  mix.postMixGainCode = m.postMix;
  mix.drcControl = 0;
  mix.drcLimit = 7;
  mix.perChannelScale = true;
  mix.scaleCodes = {{m.scale[0], m.scale[1]}};
  /* Bit o of a row: mix-out position o. */
  mix.mixMaps = {{{MixMapRow{0x1, {m.coeff[0]}}, MixMapRow{0x3, {m.coeff[1], m.coeff[2]}}}}};
  commentary.mixing = mix;
  std::vector<std::vector<uint8_t>> out;
  for (const auto &core : cores) out.push_back(wrapCommentaryCore(core, commentary));
  return out;
}

zorInt64 q15(zorInt64 x, zorInt64 g) { return (x * g + (1 << 14)) >> 15; }

TEST(SecondaryMixEndToEnd, MetadataMixOfTheTwoStreamsDecodedApart) {
  struct Case {
    const char *name;
    MetadataCodes codes;
    zorInt64 postMix;  // Q20
  } cases[] = {{"post-mix 30", {{55, 57}, {58, 40, 58}, 30}, 0x100000},
               {"post-mix 42", {{49, 49}, {49, 1, 52}, 42}, 2094102}};
  for (const Case &cs : cases) {
    OutputCapture quiet;
    const auto primaryFrames = captured(toneFrames(2, 441, 1e6));
    const auto built = withMetadata(toneFrames(2, 1303, 1e6), cs.codes);
    const auto secondaryFrames = captured(built);
    ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames)) << cs.name;
    const SlotPcm p = decodedApart(primaryFrames, false), s = decodedApart(secondaryFrames, false);
    const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0, 0, false);
    ASSERT_EQ(mixed.slots[1].size(), p.slots[1].size()) << cs.name;
    ASSERT_EQ(s.slots[1].size(), p.slots[1].size()) << cs.name;
    auto gain = [](uint8_t code) -> zorInt64 { return code <= 1 ? 0 : dmixCoeffTable[4 * (code - 1)]; };
    for (size_t k = 0; k < p.slots[1].size(); ++k) {
      zorInt64 l = q15(p.slots[1][k], gain(cs.codes.scale[0]));
      l += q15(s.slots[1][k], gain(cs.codes.coeff[0]));
      if (cs.codes.coeff[1] > 1) l += q15(s.slots[2][k], gain(cs.codes.coeff[1]));
      zorInt64 r = q15(p.slots[2][k], gain(cs.codes.scale[1])) + q15(s.slots[2][k], gain(cs.codes.coeff[2]));
      if (cs.postMix != 0x100000) {
        l = (l * cs.postMix + (1 << 19)) >> 20;
        r = (r * cs.postMix + (1 << 19)) >> 20;
      }
      ASSERT_EQ(mixed.slots[1][k], l) << cs.name << " L " << k;
      ASSERT_EQ(mixed.slots[2][k], r) << cs.name << " R " << k;
    }
  }
}

/* Stereo commentary into a 5.1 programme through a 5.1 configuration: both
 * commentary channels into C, each also into its own side, the programme's
 * centre and fronts ducked. */
TEST(SecondaryMixEndToEnd, StereoCommentaryIntoFiveOne) {
  OutputCapture quiet;
  CommentaryAsset commentary;
  commentary.mixOutMasks = {0xF};
  AssetMixing mix;
  mix.postMixGainCode = 29;
  mix.drcLimit = 7;
  mix.perChannelScale = true;
  const uint8_t scale[6] = {49, 55, 55, 61, 61, 57};
  mix.scaleCodes = {{scale[0], scale[1], scale[2], scale[3], scale[4], scale[5]}};
  mix.mixMaps = {{{MixMapRow{0x3, {50, 58}}, MixMapRow{0x5, {50, 58}}}}};
  commentary.mixing = mix;
  std::vector<std::vector<uint8_t>> wrapped;
  for (const auto &core : toneFrames(2, 1303, 1e6)) wrapped.push_back(wrapCommentaryCore(core, commentary));
  const auto secondaryFrames = captured(wrapped);
  const auto primaryFrames = captured(toneCoreFrames(5, 1, 220, 1e6, kFrames));
  ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames));
  ASSERT_EQ(primaryFrames.size(), static_cast<size_t>(kFrames));
  const SlotPcm p = decodedApart(primaryFrames, false), s = decodedApart(secondaryFrames, false);
  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0, 0, false);
  ASSERT_EQ(p.speakerMask, 0x3Fu);
  ASSERT_EQ(s.speakerMask, 0x6u);
  auto gain = [](uint8_t code) -> zorInt64 { return code <= 1 ? 0 : dmixCoeffTable[4 * (code - 1)]; };
  const zorInt64 post = 990146;
  for (int slot = 0; slot < 6; ++slot) {
    ASSERT_EQ(mixed.slots[slot].size(), p.slots[slot].size()) << slot;
    for (size_t k = 0; k < p.slots[slot].size(); ++k) {
      zorInt64 y = q15(p.slots[slot][k], gain(scale[slot]));
      if (slot == 0) y += q15(s.slots[1][k], gain(50)) + q15(s.slots[2][k], gain(50));
      if (slot == 1) y += q15(s.slots[1][k], gain(58));
      if (slot == 2) y += q15(s.slots[2][k], gain(58));
      y = (y * post + (1 << 19)) >> 20;
      ASSERT_EQ(mixed.slots[slot][k], y) << "slot " << slot << " sample " << k;
    }
  }
}

/* Codes that change between frames: the frame of the change ramps every
 * gain on a line from the previous frame's value across its 512 samples
 * (both of its blocks), the frames after it hold the new values. */
TEST(SecondaryMixEndToEnd, CodesChangingBetweenFramesRampOverTheFrame) {
  OutputCapture quiet;
  const MetadataCodes before{{61, 55}, {61, 1, 50}, 30}, after{{49, 61}, {52, 40, 61}, 30};
  const auto cores = toneFrames(2, 1303, 1e6);
  auto first = withMetadata(std::vector<std::vector<uint8_t>>(cores.begin(), cores.begin() + 3), before);
  const auto second = withMetadata(std::vector<std::vector<uint8_t>>(cores.begin() + 3, cores.end()), after);
  first.insert(first.end(), second.begin(), second.end());
  const auto primaryFrames = captured(toneFrames(2, 441, 1e6));
  const auto secondaryFrames = captured(first);
  ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames));
  const SlotPcm p = decodedApart(primaryFrames, false), s = decodedApart(secondaryFrames, false);
  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0, 0, false);
  ASSERT_EQ(mixed.slots[1].size(), p.slots[1].size());
  auto gain = [](uint8_t code) -> double { return code <= 1 ? 0 : dmixCoeffTable[4 * (code - 1)]; };
  for (size_t k = 0; k < p.slots[1].size(); ++k) {
    const size_t frame = k / 512, at = k % 512;
    const double t = frame < 3 ? 0.0 : frame > 3 ? 1.0 : double(at) / 512;
    auto g = [&](uint8_t b, uint8_t a) { return gain(b) + (gain(a) - gain(b)) * t; };
    const double pl = p.slots[1][k], pr = p.slots[2][k], sl = s.slots[1][k], sr = s.slots[2][k];
    const double l = (pl * g(before.scale[0], after.scale[0]) + sl * g(before.coeff[0], after.coeff[0]) +
                      sr * g(before.coeff[1], after.coeff[1])) / 32768;
    const double r = (pr * g(before.scale[1], after.scale[1]) + sr * g(before.coeff[2], after.coeff[2])) / 32768;
    const double slack = 3 + (std::abs(pl) + std::abs(pr) + std::abs(sl) + std::abs(sr)) * 2 / 32768;
    ASSERT_NEAR(mixed.slots[1][k], l, slack) << "L " << k;
    ASSERT_NEAR(mixed.slots[2][k], r, slack) << "R " << k;
  }
}

/* Stereo commentary cores with one-to-one mixing (no mixing metadata, the
 * asset decoded in the secondary decoder) for a stereo configuration: each
 * side mixes one to one at unity, the programme scaled by the one-to-one
 * scale codes. */
TEST(SecondaryMixEndToEnd, OneToOneStereoIntoStereo) {
  OutputCapture quiet;
  const auto primaryFrames = captured(toneFrames(2, 441, 1e6));
  CommentaryAsset commentary;
  commentary.oneToOne = AssetOneToOneMixing{true, {{57, 57}}};
  commentary.decodeInSecondary = true;
  std::vector<std::vector<uint8_t>> wrapped;
  for (const auto &core : toneFrames(2, 1303, 1e6)) wrapped.push_back(wrapCommentaryCore(core, commentary));
  const auto secondaryFrames = captured(wrapped);
  ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames));
  const SlotPcm p = decodedApart(primaryFrames, false), s = decodedApart(secondaryFrames, false);
  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0, 0, false);
  ASSERT_EQ(s.speakerMask, 0x6u);
  ASSERT_EQ(mixed.slots[1].size(), p.slots[1].size());
  const zorInt64 scale = dmixCoeffTable[4 * (57 - 1)];
  for (int slot : {1, 2})
    for (size_t k = 0; k < p.slots[slot].size(); ++k)
      ASSERT_EQ(mixed.slots[slot][k], (p.slots[slot][k] * scale + s.slots[slot][k] * zorInt64{32768} + (1 << 14)) >> 15)
          << slot << " " << k;
}

/* A mono commentary core with one-to-one mixing under a stereo programme:
 * the commentary stays mono through its decoder and reaches L and R at
 * 23170 each, the programme scaled by its one-to-one codes. The same holds
 * after a restart of the streams and after a re-initialisation of the
 * player, which once aimed the commentary's decoder at the programme's
 * layout (a mono commentary then came out as L alone, at full level). */
TEST(SecondaryMixEndToEnd, MonoCommentaryIntoStereoOneToOne) {
  struct Case {
    const char *name;
    std::function<void(ZORDecFramePlayerInstance *)> midway;
  } cases[] = {{"straight through", {}},
               {"restart midway", [](ZORDecFramePlayerInstance *h) { ZORDecFramePlayer_SAPI_ResetStreams(h); }},
               {"re-initialised midway",
                [](ZORDecFramePlayerInstance *h) { ZORDecFramePlayer_SAPI_Config_Init_MixerPeakLimiter(h, 1); }}};
  OutputCapture quiet;
  const auto primaryFrames = captured(toneFrames(2, 441, 1e6));
  CommentaryAsset commentary;
  commentary.totalChannels = 1;
  commentary.activityMask = 0x1;
  commentary.oneToOne = AssetOneToOneMixing{true, {{55, 57}}};
  commentary.decodeInSecondary = true;
  Frames wrapped;
  for (const auto &core : toneFrames(1, 1303, 1e6)) wrapped.push_back(wrapCommentaryCore(core, commentary));
  const auto secondaryFrames = captured(wrapped);
  ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames));
  const zorInt64 scale[2] = {dmixCoeffTable[4 * (55 - 1)], dmixCoeffTable[4 * (57 - 1)]};
  for (const Case &cs : cases) {
    const bool split = static_cast<bool>(cs.midway);
    const SlotPcm p = decodedApart(primaryFrames, split), s = decodedApart(secondaryFrames, split);
    ASSERT_EQ(s.speakerMask, 0x1u) << cs.name;
    const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0, 0, false, cs.midway);
    ASSERT_EQ(mixed.speakerMask, 0x6u) << cs.name;
    for (int slot : {1, 2}) {
      ASSERT_EQ(mixed.slots[slot].size(), p.slots[slot].size()) << cs.name;
      ASSERT_EQ(s.slots[0].size(), p.slots[slot].size()) << cs.name;
      for (size_t k = 0; k < p.slots[slot].size(); ++k)
        ASSERT_EQ(mixed.slots[slot][k],
                  (p.slots[slot][k] * scale[slot - 1] + s.slots[0][k] * zorInt64{23170} + (1 << 14)) >> 15)
            << cs.name << " slot " << slot << " sample " << k;
    }
  }
}

/* A 5.1 commentary (with LFE) under a stereo programme, mixed by metadata
 * for a 5.1 configuration: the mixer folds its matrix down to the
 * programme's two channels with the default 5.0-to-stereo matrix at the
 * -3 dB level (23193), the commentary's LFE reaches no channel (no LFE
 * boost), then the post-mix gain. Against a double model of that
 * arithmetic; the bound covers the Q15 roundings of the fold (about one
 * Q15 unit per folded coefficient) and of each kernel term. */
TEST(SecondaryMixEndToEnd, FiveOneCommentaryIntoStereoByFoldDown) {
  OutputCapture quiet;
  CommentaryAsset commentary;
  commentary.totalChannels = 6;
  commentary.activityMask = 0xF;
  commentary.mixOutMasks = {0xF};
  AssetMixing mix;
  mix.postMixGainCode = 29;
  mix.drcLimit = 7;
  mix.perChannelScale = true;
  /* Configuration positions C, L, R, Ls, Rs, LFE; folded, the programme's
   * L and R take positions 0 and 1, so C, L and R share one code. */
  const uint8_t scale[6] = {55, 55, 55, 61, 49, 57};
  mix.scaleCodes = {{scale[0], scale[1], scale[2], scale[3], scale[4], scale[5]}};
  /* Commentary channel n (C, L, R, Ls, Rs, LFE) into the positions of its
   * mask, one code per position in ascending order. */
  const std::vector<MixMapRow> rows = {{0x01, {58}}, {0x02, {61}}, {0x04, {59}},
                                       {0x08, {55}}, {0x14, {52, 57}}, {0x20, {61}}};
  mix.mixMaps = {{rows}};
  commentary.mixing = mix;
  Frames wrapped;
  for (const auto &core : toneCoreFrames(5, 1, 1303, 5e5, kFrames)) wrapped.push_back(wrapCommentaryCore(core, commentary));
  const auto secondaryFrames = captured(wrapped);
  const auto primaryFrames = captured(toneFrames(2, 441, 1e6));
  ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames));
  const SlotPcm p = decodedApart(primaryFrames, false), s = decodedApart(secondaryFrames, false);
  ASSERT_EQ(p.speakerMask, 0x6u);
  ASSERT_EQ(s.speakerMask, 0x3Fu);
  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0, 0, false);
  ASSERT_EQ(mixed.speakerMask, 0x6u);

  auto gain = [](uint8_t code) { return code <= 1 ? 0.0 : dmixCoeffTable[4 * (code - 1)] / 32768.0; };
  double m[6][6] = {};  // [commentary channel][configuration position]
  for (size_t n = 0; n < rows.size(); ++n)
    for (int o = 0, k = 0; o < 6; ++o)
      if (rows[n].mask >> o & 1) m[n][o] = gain(rows[n].codes[k++]);
  /* 5.0 to stereo: L = 0.7078 C + L + 0.7078 Ls (R mirrored), at 23193. */
  const double level = 23193 / 32768.0, c3 = 23193 / 32768.0;
  const double fold[2][5] = {{c3, 1, 0, c3, 0}, {c3, 0, 1, 0, c3}};
  double f[6][2] = {};
  for (int n = 0; n < 6; ++n)
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 5; ++j) f[n][k] += m[n][j] * fold[k][j] * level;
  const double post = dmixCoeffTable[29] * 5827066.0 / 1024 / (1 << 20);

  double worst = 0, worstAbsolute = 0;
  for (int k = 0; k < 2; ++k) {
    const int slot = 1 + k;
    ASSERT_EQ(mixed.slots[slot].size(), p.slots[slot].size());
    for (size_t t = 0; t < p.slots[slot].size(); ++t) {
      double want = p.slots[slot][t] * gain(scale[k]), magnitude = std::abs(p.slots[slot][t]);
      for (int n = 0; n < 6; ++n) {
        ASSERT_EQ(s.slots[n].size(), p.slots[slot].size()) << n;
        want += s.slots[n][t] * f[n][k];
        magnitude += std::abs(s.slots[n][t]);
      }
      want *= post;
      const double bound = 4 + magnitude * 2 / 32768;
      worst = std::max(worst, std::abs(mixed.slots[slot][t] - want) / bound);
      worstAbsolute = std::max(worstAbsolute, std::abs(mixed.slots[slot][t] - want));
      ASSERT_NEAR(mixed.slots[slot][t], want, bound) << "slot " << slot << " sample " << t;
    }
  }
  RecordProperty("worstErrorOverBound", std::to_string(worst));
  RecordProperty("worstErrorLsb", std::to_string(worstAbsolute));
}


/* Mixing switched off, in each of its forms, with a secondary handed in
 * that would otherwise be mixed: the output is the programme decoded alone,
 * bit for bit. Where the secondary is still decoded, its last block is the
 * commentary decoded alone, so no level stage touched it either. */
TEST(SecondaryMixEndToEnd, MixingOffLeavesTheProgrammeAlone) {
  struct Case {
    const char *name;
    bool metadata;         // commentary carries mixing metadata
    bool hdDvd;            // HD DVD ratio mixing (0.5) switched on
    bool disableMixing;    // secondary mixing switched off on the player
    bool primaryOnly;      // primary-only decode
    bool secondaryDecoded;
  } cases[] = {
      {"mixing disabled, ratio mix", false, true, true, false, true},
      {"mixing disabled, metadata mix", true, false, true, false, true},
      {"HD DVD mixing off, no metadata", false, false, false, false, true},
      {"primary-only decode", true, true, false, true, false},
  };
  for (const Case &cs : cases) {
    OutputCapture quiet;
    const auto primaryFrames = captured(toneFrames(2, 441, 2e6));
    const auto cores = toneFrames(2, 1303, 3e6);
    const auto secondaryFrames = captured(cs.metadata ? withMetadata(cores, {{55, 57}, {58, 40, 58}, 30}) : cores);
    ASSERT_EQ(secondaryFrames.size(), static_cast<size_t>(kFrames)) << cs.name;
    const SlotPcm p = decodedApart(primaryFrames, false), s = decodedApart(secondaryFrames, false);

    ZORDecFramePlayerInstance *h = nullptr;
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
    ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
    ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
    ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
    ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
    if (cs.hdDvd) ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(h, 0.5);
    else ZORDecFramePlayer_SAPI_Config_SecondaryMixing_DisableHDDVDMixing(h);
    if (cs.primaryOnly) ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(h);
    if (cs.disableMixing) {
      ASSERT_EQ(ZORDecPlayer_DisableSecAudioMixing(&h->player, 1), 1) << cs.name;
    }
    SlotPcm mixed;
    EXPECT_EQ(decodeWithSecondary(h, primaryFrames, secondaryFrames, &mixed), 0) << cs.name;

    EXPECT_EQ(mixed.speakerMask, p.speakerMask) << cs.name;
    for (int slot : {1, 2}) {
      ASSERT_EQ(mixed.slots[slot].size(), p.slots[slot].size()) << cs.name;
      for (size_t k = 0; k < p.slots[slot].size(); ++k)
        ASSERT_EQ(mixed.slots[slot][k], p.slots[slot][k]) << cs.name << " slot " << slot << " sample " << k;
    }

    const zorPlayer &player = h->player;
    const zorPCMDescriptor *sec = player.secondary.output;
    if (cs.secondaryDecoded) {
      ASSERT_NE(sec, nullptr) << cs.name;
      ASSERT_EQ(sec->speakerMask, s.speakerMask) << cs.name;
      ASSERT_GT(sec->numSamples, 0u) << cs.name;
      for (int slot : {1, 2}) {
        ASSERT_GE(s.slots[slot].size(), sec->numSamples) << cs.name;
        const size_t tail = s.slots[slot].size() - sec->numSamples;
        for (size_t k = 0; k < sec->numSamples; ++k)
          ASSERT_EQ(sec->sampleBuffer[slot][k], s.slots[slot][tail + k]) << cs.name << " secondary slot " << slot << " " << k;
      }
    } else {
      EXPECT_EQ(h->config.secondaryAudioEnabled, 0u) << cs.name;
      EXPECT_EQ(h->config.secondaryDecodeEnabled, 0u) << cs.name;
      EXPECT_TRUE(sec == nullptr || sec->numSamples == 0) << cs.name;
    }
    ZORDecFramePlayer_SAPI_Destroy(h);
  }
}

}  // namespace
