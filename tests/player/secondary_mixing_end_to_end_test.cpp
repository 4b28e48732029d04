// A secondary core stream handed in beside a primary one through the frame
// player's decode call, mixed by the user ratio (no mixing metadata, HD DVD
// mode): the PCM equals, bit for bit, the ratio mix of the two streams
// decoded apart, with the level stages neutral.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/output_capture.h"
#include "support/parser_harness.h"
#include "support/transenc_streams.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

constexpr int kFrames = 6;

std::vector<std::vector<uint8_t>> toneFrames(int channels, double baseFreq, double amplitude) {
  const size_t len = 512 * kFrames;
  std::vector<std::vector<int32_t>> in;
  for (int ch = 0; ch < channels; ++ch) {
    std::vector<int32_t> s(len);
    for (size_t n = 0; n < len; ++n)
      s[n] = static_cast<int32_t>(std::lround(amplitude * std::sin(2 * M_PI * baseFreq * (ch + 1) * n / 48000 + ch)));
    in.push_back(s);
  }
  return encodeCoreFrames(channels, 0, 48000, in, kFrames);
}

std::vector<std::vector<uint8_t>> captured(const std::vector<std::vector<uint8_t>> &frames) {
  const auto stream = concatFrames(frames);
  ParserHarness parser;
  std::vector<std::vector<uint8_t>> out;
  for (const CaptureEvent &e : parser.run(stream, wholeChunks(stream.size())))
    if (e.rc == 0 && !e.frame.empty()) out.push_back(e.frame);
  return out;
}

/* Decodes the primary frames through the player, offering the secondary
 * frames in turn whenever the last call's flags allow a new one. Every call
 * must succeed. */
SlotPcm decodeMixed(const std::vector<std::vector<uint8_t>> &primaryFrames,
                    const std::vector<std::vector<uint8_t>> &secondaryFrames, double ratio, int solo) {
  ZORDecFramePlayerInstance *h = nullptr;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
  ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
  ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
  ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
  ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(h, ratio);
  if (solo == 1) ZORDecFramePlayer_SAPI_Config_Enable_Solo_Primary(h);
  if (solo == 2) ZORDecFramePlayer_SAPI_Config_Enable_Solo_Secondary(h);

  SlotPcm mixed;
  size_t next = 0;
  zorUInt32 secondaryFlags = 0;
  for (const auto &frame : primaryFrames) {
    zorUInt32 flags = 0;
    for (int call = 0; call < 64; ++call) {
      const bool offer = next < secondaryFrames.size() && !(secondaryFlags & ZOR_FRAME_PLAYER_FLAG_MORE);
      const auto *sec = offer ? secondaryFrames[next].data() : nullptr;
      const zorUInt32 secBytes = offer ? static_cast<zorUInt32>(secondaryFrames[next].size()) : 0;
      zorPCMDescriptor *out = nullptr;
      const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
          h, frame.data(), static_cast<zorUInt32>(frame.size()), &flags, sec, secBytes, &secondaryFlags, &out,
          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(rc, 0);
      if (rc != 0 || out == nullptr) break;
      if (offer) ++next;
      appendSlotPcm(mixed, *out);
      if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
      flags = 0;
    }
  }
  ZORDecFramePlayer_SAPI_Destroy(h);
  return mixed;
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

  // The player aims the secondary's downmixer at the primary's layout.
  CAPipeline primaryAlone, secondaryAlone(0, 0x6);
  for (const auto &f : primaryFrames) primaryAlone.decodeFrame(f);
  for (const auto &f : secondaryFrames) secondaryAlone.decodeFrame(f);

  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, cs.ratio, cs.solo);

  const SlotPcm &p = primaryAlone.pcm();
  const SlotPcm &s = secondaryAlone.pcm();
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
  CAPipeline primaryAlone;
  for (const auto &f : primaryFrames) primaryAlone.decodeFrame(f);
  const SlotPcm mixed = decodeMixed(primaryFrames, secondaryFrames, 0.5, 0);
  const SlotPcm &p = primaryAlone.pcm();
  ASSERT_EQ(mixed.slots[1].size(), p.slots[1].size());
  const size_t frame = 512;
  size_t same[kFrames] = {};
  for (size_t k = 0; k < p.slots[1].size(); ++k) same[k / frame] += mixed.slots[1][k] == p.slots[1][k];
  for (int f = 0; f < kFrames; ++f) {
    if (f == 2) EXPECT_EQ(same[f], frame) << "frame " << f;
    else EXPECT_LT(same[f], frame / 4) << "frame " << f;
  }
}

}  // namespace
