// A lossless-only stream through the frame player's decode call, with the
// level stages that change samples off (dial-norm, DRC) and a fade-in at
// the start: once the fade-in is over, every channel is the encoded PCM exactly.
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

struct Case {
  std::vector<uint32_t> setMasks;  // each set's channel mask
};

TEST(FramePlayerLossless, LosslessOnlyStreamEqualsTheInputAfterTheFadeIn) {
  for (const Case &c : {Case{{0x6}}, Case{{0x6, 0x39}}}) {
    constexpr size_t kFrames = 14, kLength = 512;
    XllEncodeLayout layout;
    size_t channels = 0;
    std::vector<uint32_t> slots;
    for (uint32_t m : c.setMasks) {
      XllEncodeSet s;
      s.numChannels = static_cast<uint8_t>(__builtin_popcount(m));
      s.channelMask = m;
      for (uint32_t b = 0; b < 32; ++b)
        if (m & (1u << b)) slots.push_back(b);
      channels += s.numChannels;
      layout.sets.push_back(s);
    }
    SCOPED_TRACE(channels);
    XllEncodeInput in;
    std::mt19937 rng(3);
    in.pcm.assign(channels, std::vector<int32_t>(kFrames * kLength));
    for (size_t k = 0; k < channels; ++k)
      for (size_t i = 0; i < in.pcm[k].size(); ++i)
        in.pcm[k][i] = static_cast<int32_t>(std::lround(2e6 * std::sin(0.01 * static_cast<double>((k + 1) * i)))) +
                       static_cast<int32_t>(rng() % 512) - 256;
    std::vector<std::vector<uint8_t>> frames;
    for (const auto &f : xllEncode(layout, in))
      frames.push_back(alignedXllSubstream(f, 1, 12, static_cast<uint16_t>(channels)));
    ASSERT_EQ(frames.size(), kFrames);

    OutputCapture quiet;
    FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
      ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
      ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
      ZORDecFramePlayer_SAPI_Config_Init_Auto_Fade_In_Start(h);
    });
    const auto results = player.decodeStream(concatFrames(frames));
    ASSERT_EQ(results.size(), kFrames);
    for (const auto &r : results)
      for (int rc : r.results) EXPECT_EQ(rc, 0);
    const SlotPcm &got = player.pcm();
    EXPECT_EQ(got.sampleRate, 48000u);
    // The fade-in ends somewhere in the first frames; from there on, exact.
    size_t faded = 0;
    for (size_t k = 0; k < channels; ++k) {
      const std::vector<int32_t> &g = got.slots[slots[k]];
      ASSERT_EQ(g.size(), in.pcm[k].size()) << "slot " << slots[k];
      size_t last = g.size();
      while (last > 0 && g[last - 1] == in.pcm[k][last - 1]) --last;
      faded = std::max(faded, last);
    }
    EXPECT_GT(faded, 0u) << "the fade-in touched the start";
    // At 48 kHz with 512-sample frames the fade-in takes nine steps of a frame.
    EXPECT_LE(faded, 9 * kLength) << "exact after the fade-in";
  }
}

}  // namespace
