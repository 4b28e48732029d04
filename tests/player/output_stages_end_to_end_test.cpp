// The output stages through the frame player's decode call: the PCM of the
// CA decoder path on its own with the stages applied directly gives, bit for
// bit, the primary output and the extra downmix outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "downmixer/zor_downmixer.h"
#include "player/zor_fade_in.h"
#include "player/zor_output_stages.h"
#include "support/ca_pipeline.h"
#include "support/frame_player_harness.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

// Six frames are fewer than the nine fade steps at this frame length, so in the fade test the
// stream ends before the ramp does.
constexpr int kFrames = 6;
constexpr zorUInt32 kFrameLength = 512;

// Each channel carries its own frequency and phase, so a swapped slot shows up as a mismatch. The
// amplitude of 2e6 stays well below the 24-bit limit of 8388607.
std::vector<uint8_t> fiveOneStream() {
  const size_t len = kFrameLength * kFrames;
  const double freqs[6] = {997, 1503, 440.5, 2711, 5100, 61};
  std::vector<std::vector<int32_t>> in;
  for (int ch = 0; ch < 6; ++ch) {
    std::vector<int32_t> s(len);
    for (size_t n = 0; n < len; ++n) s[n] = static_cast<int32_t>(std::lround(2e6 * std::sin(2 * M_PI * freqs[ch] * n / 48000 + ch)));
    in.push_back(s);
  }
  return concatFrames(encodeCoreFrames(5, true, 48000, in, kFrames));
}

// The reference path applies no player gain, so dialogue normalisation and DRC have to be off or
// no sample would compare equal.
void neutralLevels(ZORDecFramePlayerInstance *h) {
  ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
}

// Works on a copy, so the 24-bit reference can still be used after a rounded comparison.
std::vector<int32_t> rounded16(std::vector<int32_t> v) {
  for (auto &x : v) x = zorRound24To16Bit(x);
  return v;
}

/* Stereo downmix of the reference's 5.1 slots, frame by frame. */
std::vector<std::vector<int32_t>> stereo(const SlotPcm &ref) {
  zorDownmixerConfig config{};
  zorDownmixerInitConfig(&config);
  config.speakerOutMask = 0x6;
  zorDownmixer dm{};
  EXPECT_EQ(zorDownmixerInitialise(&dm, &config), 1);
  const size_t total = ref.slots[0].size();
  std::vector<std::vector<int32_t>> out(2, std::vector<int32_t>(total));
  for (size_t at = 0; at < total; at += kFrameLength) {
    // The defaults are loaded first and scaled second, and both are done again for each block
    // before it is mixed.
    EXPECT_EQ(zorDownmixerInitialiseDefaultCoefficients(&dm, 9, 1), 1);
    EXPECT_EQ(zorDownmixerScaleCoefficients(&dm), 1);
    // The reference is const while the downmixer takes writable pointers, hence the copy of each
    // block.
    std::vector<std::vector<int32_t>> copy(6);
    zorInt32 *src[6];
    for (int c = 0; c < 6; ++c) {
      copy[c].assign(ref.slots[c].begin() + at, ref.slots[c].begin() + at + kFrameLength);
      src[c] = copy[c].data();
    }
    // Outputs are packed: out[0] and out[1] stand for bits 1 and 2 of mask 0x6, so callers compare
    // them with slots 1 and 2.
    zorInt32 *dst[6] = {out[0].data() + at, out[1].data() + at, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(zorDownmixerPerformDownmix(&dm, src, dst, kFrameLength, kFrameLength), 1);
  }
  return out;
}

TEST(OutputStagesEndToEnd, FiveOneWithOutputsAAndBAt16Bits) {
  OutputCapture quiet;
  const auto stream = fiveOneStream();
  CAPipeline reference;
  ASSERT_EQ(reference.decodeStream(stream).size(), static_cast<size_t>(kFrames));
  const SlotPcm &want = reference.pcm();
  ASSERT_EQ(want.speakerMask, 0x3Fu);

  // Fade-in is disabled because it would scale the first frames. An ASSERT in this lambda leaves
  // only the lambda; the test body carries on.
  FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
    neutralLevels(h);
    ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(h, 0x2), 0);
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(h, 16), 0);
  });
  for (const auto &r : player.decodeStream(stream))
    for (int rc : r.results) ASSERT_EQ(rc, 0);

  // The downmix is taken from the 24-bit reference and rounded afterwards. This pins the order in
  // the player: rounding before the downmix could change the lowest bits.
  const auto b = stereo(want);
  EXPECT_EQ(player.pcm().speakerMask, 0x3Fu);
  EXPECT_EQ(player.extraA().speakerMask, 0x3Fu);
  EXPECT_EQ(player.extraB().speakerMask, 0x6u);
  for (int s = 0; s < 6; ++s) {
    EXPECT_TRUE(player.pcm().slots[s] == rounded16(want.slots[s])) << "slot " << s;
    EXPECT_TRUE(player.extraA().slots[s] == rounded16(want.slots[s])) << "slot " << s;
  }
  EXPECT_TRUE(player.extraB().slots[1] == rounded16(b[0]));
  EXPECT_TRUE(player.extraB().slots[2] == rounded16(b[1]));
}

TEST(OutputStagesEndToEnd, FadeInOnTheFirstFrames) {
  OutputCapture quiet;
  const auto stream = fiveOneStream();
  CAPipeline reference;
  ASSERT_EQ(reference.decodeStream(stream).size(), static_cast<size_t>(kFrames));
  FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
    neutralLevels(h);
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Config_Init_Auto_Fade_In_Start(h), 0);
  });
  for (const auto &r : player.decodeStream(stream))
    for (int rc : r.results) ASSERT_EQ(rc, 0);

  // 48 kHz, 512-sample frames: nine steps, frame 0 ramping up from 33.
  SlotPcm want = reference.pcm();
  for (int s = 0; s < 6; ++s) {
    for (int f = 0; f < kFrames; ++f) {
      // Each frame ramps from the previous step's gain to its own; for f = 0 the previous step is
      // -1, the start of the ramp.
      const zorInt32 cur = zorFadeInStepGain(f, 9, kFrameLength), prev = zorFadeInStepGain(f - 1, 9, kFrameLength);
      zorFadeInChannel(want.slots[s].data() + f * kFrameLength, kFrameLength, kFrameLength, 0, cur, prev);
    }
    ASSERT_EQ(player.pcm().slots[s].size(), want.slots[s].size());
    EXPECT_TRUE(player.pcm().slots[s] == want.slots[s]) << "slot " << s;
    // Guards against a fade that does nothing on both sides, which would satisfy the equality
    // above.
    EXPECT_NE(player.pcm().slots[s], reference.pcm().slots[s]);
  }
}

}  // namespace
