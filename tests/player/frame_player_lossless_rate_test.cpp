// Lossless-only sets above 96 kHz through the frame player's decode call:
// the CA decoder gives band 0 only, at half the set's rate, and every stage
// after it must see the samples as such (the output's rate, the
// trans-encoder's input, which would otherwise halve them once more).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/frame_player_harness.h"
#include "support/hybrid_streams.h"
#include "support/output_capture.h"
#include "support/xll_encoder.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

TEST(FramePlayerLosslessRate, ASetAboveNinetySixKPlaysItsBandZeroAtHalfItsRate) {
  constexpr size_t kFrames = 8, kBand = 512;  // band samples per frame
  const struct {
    uint8_t rateIndex;
    uint32_t bandRate;
    bool transEncode;
  } cases[] = {
      {14, 96000, false},  // 192 kHz
      {14, 96000, true},
      {8, 88200, false},  // 176.4 kHz
      {4, 64000, false},  // 128 kHz
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "rate index " << int(c.rateIndex) << (c.transEncode ? ", trans-encoding" : ""));
    XllEncodeLayout layout;
    XllEncodeSet s;
    s.numChannels = 2;
    s.channelMask = 0x6;
    s.sampleRateIndex = c.rateIndex;
    layout.sets.push_back(s);
    XllEncodeInput in;
    std::mt19937 rng(4);
    in.pcm.assign(2, std::vector<int32_t>(kFrames * kBand));
    in.band1.assign(2, std::vector<int32_t>(kFrames * kBand));
    for (size_t k = 0; k < 2; ++k)
      for (size_t i = 0; i < kFrames * kBand; ++i) {
        in.pcm[k][i] = static_cast<int32_t>(std::lround(2e6 * std::sin(0.02 * static_cast<double>((k + 1) * i))));
        in.band1[k][i] = static_cast<int32_t>(rng() % 2001) - 1000;
      }
    std::vector<std::vector<uint8_t>> frames;
    for (const auto &f : xllEncode(layout, in)) frames.push_back(alignedXllSubstream(f, 1, c.rateIndex, 2));
    ASSERT_EQ(frames.size(), kFrames);

    OutputCapture quiet;
    FramePlayerHarness player([&](ZORDecFramePlayerInstance *h) {
      ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
      ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
      ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
      if (c.transEncode) ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(h);
    });
    const auto results = player.decodeStream(concatFrames(frames));
    ASSERT_EQ(results.size(), kFrames);
    for (const auto &r : results)
      for (int rc : r.results) EXPECT_EQ(rc, 0);
    const SlotPcm &got = player.pcm();
    EXPECT_EQ(got.speakerMask, 0x6u);
    EXPECT_EQ(got.sampleRate, c.bandRate);
    EXPECT_EQ(got.slots[1], in.pcm[0]);
    EXPECT_EQ(got.slots[2], in.pcm[1]);
    if (c.transEncode) {
      // At 96 kHz the encoder codes frames of 1024 samples, each sent as 512
      // pairs at half the rate: half a pair per decoded sample (a second
      // halving would give a quarter).
      EXPECT_EQ(player.digital().size(), kFrames * kBand / 2);
    }
  }
}

}  // namespace
