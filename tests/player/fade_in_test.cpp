/*
 * Checks the fade-in applied to PCM blocks: its step gains, its state across frames, and its
 * sample arithmetic. Signal holds whole channels and hands out descriptors that point into them,
 * so fading changes the Signal in place and a copy taken earlier serves as the reference. For each
 * block, zorUpdateFadeIn must run before zorFadeIn, since it handles restarts and moves the step
 * on at frame starts. The results are compared with a floating-point model, with other ways of
 * cutting the same frames, and, for the ramp kernel, with vector code switched off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "player/zor_fade_in.h"
#include "support/output_capture.h"

namespace {

/* Channels of random 24-bit samples, L R and C by default. */
struct Signal {
  std::vector<std::vector<zorInt32>> ch;
  zorUInt32 mask;
  Signal(zorUInt32 mask_, zorUInt32 n, unsigned seed) : ch(ZOR_PCM_NUM_SLOTS), mask(mask_) {
    std::mt19937 rng(seed);
    // The full 24-bit range, so the extreme values can occur as well.
    std::uniform_int_distribution<zorInt32> d(-8388608, 8388607);
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
      if (mask >> s & 1u) {
        ch[s].resize(n);
        for (auto &v : ch[s]) v = d(rng);
      }
  }
  /* Descriptor of samples [at, at + n). */
  zorPCMDescriptor block(zorUInt32 at, zorUInt32 n, zorUInt32 rate = 48000) {
    zorPCMDescriptor d{};
    d.speakerMask = mask;
    d.numSamples = n;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
      if (mask >> s & 1u) {
        // Points into ch without copying, so the block is valid only while the vector is neither
        // resized nor destroyed.
        d.sampleBuffer[s] = ch[s].data() + at;
        d.sampleRate[s] = rate;
        d.bitWidth[s] = 24;
      }
    return d;
  }
};

/* Fades `frames` frames of length L, each cut into blocks of the given
 * lengths (repeated), after a restart. */
void fadeFrames(Signal &sig, struct zorFadeIn &fade, zorUInt32 frames, zorUInt32 L,
                const std::vector<zorUInt32> &blocks) {
  zorUInt32 at = 0;
  for (zorUInt32 f = 0; f < frames; ++f) {
    zorUInt32 pos = 0;
    for (size_t b = 0; pos < L; ++b) {
      // The last block is cut to end exactly at the frame. With L = 4096 and blocks of 1365, the
      // lengths are 1365, 1365, 1365 and 1.
      const zorUInt32 n = std::min(blocks[b % blocks.size()], L - pos);
      zorPCMDescriptor d = sig.block(at, n);
      // The restart flag stays set for all blocks of frame 0, yet the fade must restart only at
      // the frame's first block, or the split would change the samples. A failed assertion leaves
      // this helper, not the calling test.
      ASSERT_EQ(zorUpdateFadeIn(&fade, &d, pos == 0 ? 0 : 1, L, f == 0 ? 1 : 0), 1);
      ASSERT_EQ(zorFadeIn(&fade, &d, L), 1);
      pos += n;
      at += n;
    }
  }
}

/* The fade written as real arithmetic: the amplitude rises linearly from
 * 1036/32768 to 1 over N steps and is squared; within a frame (or a quarter,
 * for N = 1) the gain moves linearly with the frame position. */
double modelGain(zorUInt32 N, zorUInt32 L, zorUInt32 frame, zorUInt32 pos) {
  // Gain reached at the end of step k, in Q15. For N = 9 and k = 0 the amplitude is (1036 +
  // 3525.8) / 32768 = 0.1392, and its square times 32768 is 635. Before the first step, 1036
  // squared / 32768 rounds to 33.
  auto g = [&](int k) -> double {
    if (k < 0) return 33;
    const double steps = N >= 2 ? N : 4;
    const double amp = (1036 + 31732.0 * (k + 1) / steps) / 32768.0;
    return 32768 * amp * amp;
  };
  if (N >= 2) {
    if (frame >= N) return 32768;
    return g(static_cast<int>(frame) - 1) + (g(static_cast<int>(frame)) - g(static_cast<int>(frame) - 1)) * pos / L;
  }
  if (frame >= 1) return 32768;
  const int k = static_cast<int>(pos / (L / 4));
  // The position counts from the start of the frame, not of the quarter. With L = 4096 and pos =
  // 1024, k is 1 and the gain is 2455 + (8718 - 2455) / 4, about 4021.
  return g(k - 1) + (g(k) - g(k - 1)) * pos / L;
}

TEST(FadeInGains, StepGainsAt48kHz) {
  struct Case {
    zorUInt32 frameLength;
    zorUInt32 steps;
    std::vector<zorInt32> gains;
  };
  // The step counts agree with 4800 / frameLength rounded down, 4800 samples being 100 ms at 48
  // kHz: 9 for 512, 1 for 4096 and 0 for 10240. A single step is divided into four gains.
  const Case cases[] = {
      {512, 9, {635, 1996, 4116, 6994, 10632, 15028, 20182, 26096, 32768}},
      {4096, 1, {2455, 8718, 18823, 32768}},
      {10240, 0, {}},
  };
  for (const Case &c : cases) {
    struct zorFadeIn fade = {};
    zorFadeInInitialise(&fade, 48000, c.frameLength);
    EXPECT_EQ(fade.stepCount, c.steps) << c.frameLength;
    for (size_t k = 0; k < c.gains.size(); ++k) {
      EXPECT_EQ(zorFadeInStepGain(static_cast<zorInt32>(k), fade.stepCount, c.frameLength), c.gains[k])
          << c.frameLength << " step " << k;
    }
    EXPECT_EQ(zorFadeInStepGain(-1, fade.stepCount, c.frameLength), 33);
  }
}

}  // namespace

namespace {

TEST(FadeIn, AnySplitGivesTheSameSamplesAndFollowsTheModel) {
  struct Case {
    zorUInt32 L, frames;
    std::vector<std::vector<zorUInt32>> splits;
  };
  // The frame counts exceed the step counts of 9 and 1, so the samples after the fade, at full
  // gain, are checked too.
  const Case cases[] = {
      {512, 11, {{512}, {256}, {100, 412}, {1, 7, 200, 33}}},
      {4096, 2, {{4096}, {1024}, {512}, {1000, 3000, 96}, {1365}, {7, 1500}}},
  };
  for (const Case &c : cases) {
    std::vector<std::vector<zorInt32>> first;
    for (const auto &split : c.splits) {
      // The same seed for each split gives identical input. Only the first split is held against
      // the model; the others must equal it bit for bit.
      Signal sig(0x7, c.L * c.frames, 9);
      const Signal orig = sig;
      struct zorFadeIn fade = {};
      fadeFrames(sig, fade, c.frames, c.L, split);
      if (first.empty()) {
        first = sig.ch;
        const zorUInt32 N = fade.stepCount;
        for (zorUInt32 s = 0; s < 3; ++s)
          for (zorUInt32 i = 0; i < c.L * c.frames; ++i) {
            const double x = orig.ch[s][i];
            const double y = x * modelGain(N, c.L, i / c.L, i % c.L) / 32768.0;
            // Gains are whole Q15 steps: one step of error, plus rounding.
            ASSERT_LE(std::fabs(sig.ch[s][i] - y), std::fabs(x) * 1.01 / 32768 + 1.0)
                << "L " << c.L << " sample " << i;
          }
      } else {
        EXPECT_EQ(sig.ch, first) << "L " << c.L << " split of " << split.size();
      }
    }
  }
}

TEST(FadeIn, NoFadeAt10240AndForTinyFrames) {
  for (zorUInt32 L : {10240u, 0u}) {
    Signal sig(0x6, 16, 1);
    const Signal orig = sig;
    struct zorFadeIn fade = {};
    zorPCMDescriptor d = sig.block(0, std::min<zorUInt32>(L, 16));
    ASSERT_EQ(zorUpdateFadeIn(&fade, &d, 0, L, 1), 1);
    EXPECT_EQ(zorFadeIn(&fade, &d, L), 1);
    EXPECT_EQ(sig.ch, orig.ch) << L;
  }
  // A 3-sample frame at 30 Hz has N = 1 but no quarter to step through.
  struct zorFadeIn fade = {};
  // Here L / 4 is 0 in integer arithmetic, so a quarter index cannot be formed and the samples
  // must stay as they are.
  zorFadeInInitialise(&fade, 30, 3);
  EXPECT_EQ(fade.stepCount, 1u);
  Signal sig(0x6, 3, 1);
  const Signal orig = sig;
  zorPCMDescriptor d = sig.block(0, 3);
  EXPECT_EQ(zorFadeIn(&fade, &d, 3), 1);
  EXPECT_EQ(sig.ch, orig.ch);
}

TEST(FadeIn, ResetWithMaskFadesOnlyThoseChannelsFromTheNextFrame) {
  const zorUInt32 L = 512;
  Signal sig(0x7, L * 3, 4);
  const Signal orig = sig;
  struct zorFadeIn fade = {};
  // Frame 0: restart, every channel fades.
  zorPCMDescriptor d0 = sig.block(0, L);
  zorUpdateFadeIn(&fade, &d0, 0, L, 1);
  zorFadeIn(&fade, &d0, L);
  // Called between frames, so the new mask waits for the next update at position 0, which happens
  // here without a restart flag.
  zorResetFadeIn(&fade, 0x6);
  // The reset takes effect at the next frame start: a later block of frame 0
  // would still use the old state; frame 1 restarts on L and R only.
  zorPCMDescriptor d1 = sig.block(L, L);
  zorUpdateFadeIn(&fade, &d1, 0, L, 0);
  EXPECT_EQ(fade.step, 0u);
  EXPECT_EQ(fade.channelMask, 0x6u);
  zorFadeIn(&fade, &d1, L);
  for (zorUInt32 i = 0; i < L; ++i) {
    EXPECT_EQ(sig.ch[0][L + i], orig.ch[0][L + i]);  // C untouched
    // A zero sample stays zero under any gain, so it is compared with 1 instead and passes.
    ASSERT_NE(sig.ch[0][i], orig.ch[0][i] == 0 ? 1 : orig.ch[0][i]);
  }
  EXPECT_NE(sig.ch[1][L + 10], orig.ch[1][L + 10]);
  // Frame 1 of the restarted fade starts from 33 again.
  EXPECT_EQ(sig.ch[1][L], static_cast<zorInt32>((zorInt64{orig.ch[1][L]} * 33 + 16384) >> 15));
}

TEST(FadeIn, DisablingMidFadeStopsAndKeepsTheStep) {
  const zorUInt32 L = 512;
  Signal sig(0x2, L * 4, 5);
  struct zorFadeIn fade = {};
  // Step is 0 during the first frame and 1 during the second.
  fadeFrames(sig, fade, 2, L, {L});
  EXPECT_EQ(fade.step, 1u);
  zorDisableFadeIn(&fade);
  EXPECT_EQ(zorFadeInIsRequired(&fade), 0);
  const Signal before = sig;
  zorPCMDescriptor d = sig.block(2 * L, L);
  zorUpdateFadeIn(&fade, &d, 0, L, 0);
  EXPECT_EQ(zorFadeIn(&fade, &d, L), 1);
  EXPECT_EQ(sig.ch, before.ch);
  EXPECT_EQ(fade.step, 1u);
  zorEnableFadeIn(&fade);
  EXPECT_EQ(zorFadeInIsRequired(&fade), 1);
}

TEST(FadeIn, ConstantGainSaturatesAndErrorsAreReported) {
  std::vector<zorInt32> x = {8388607, -8388608, 1000, -1};
  // Equal current and previous gains mean no ramp. The gain 40000 is about 1.22, so full-scale
  // samples must clamp, while 1000 becomes 1221.
  zorFadeInChannel(x.data(), 4, 512, 0, 40000, 40000);
  EXPECT_EQ(x, (std::vector<zorInt32>{8388607, -8388608, (1000 * 40000 + 16384) >> 15, (-40000 + 16384) >> 15}));

  zortest::OutputCapture capture;
  struct zorFadeIn fade = {};
  zorPCMDescriptor none{};
  none.speakerMask = 0x3;
  none.numSamples = 16;
  // A marker value: the failed update must leave the earlier state alone.
  fade.stepCount = 7;
  EXPECT_EQ(zorUpdateFadeIn(&fade, &none, 0, 512, 1), 0);
  EXPECT_NE(capture.text().find("Error initialising fade-in handler"), std::string::npos);
  EXPECT_EQ(fade.stepCount, 7u);
  // A channel to fade without a buffer: 0, the ones before it faded.
  Signal sig(0x3, 16, 2);
  const Signal orig = sig;
  zorPCMDescriptor d = sig.block(0, 16);
  // Channels are handled in ascending slot order, so slot 0 is already faded when slot 1 fails.
  d.sampleBuffer[1] = nullptr;
  zorFadeInInitialise(&fade, 48000, 512);
  fade.channelMask = ZOR_FADE_IN_ALL_CHANNELS;
  EXPECT_EQ(zorFadeIn(&fade, &d, 512), 0);
  EXPECT_NE(sig.ch[0], orig.ch[0]);
}

}  // namespace

#include "cmfb/zor_flib_cmfb_simd.h"

namespace {

TEST(FadeIn, VectorRampEqualsThePlainOne) {
  std::mt19937 rng(21);
  std::uniform_int_distribution<zorInt32> sample(INT32_MIN, INT32_MAX), gain(-33000, 33000);
  for (int trial = 0; trial < 3000; ++trial) {
    // Lengths from 0 to 69 cover empty input and leftovers that do not fill a vector.
    const zorUInt32 n = rng() % 70;
    const zorUInt32 shift = rng() % 32;
    // Positions run up to twice 1 << shift, past the end of a ramp; the cap at 20 bounds them
    // below 2^21.
    const zorUInt32 position = rng() % (2u << (shift > 20 ? 20 : shift));
    // One trial in five uses equal gains, to reach the case without a ramp.
    const zorInt32 cur = gain(rng), prev = (trial % 5 == 0) ? cur : gain(rng);
    std::vector<zorInt32> x(n);
    for (auto &v : x) v = trial % 2 ? sample(rng) : sample(rng) >> 8;
    std::vector<zorInt32> plain = x, vec = x;
    // This switch outlives the call. It is turned on again before the assertion, so a failure
    // cannot leave it off for later tests.
    zor::cmfb::allowVectorKernels(false);
    zorFadeInChannelCore(plain.data(), n, shift, position, cur, prev);
    zor::cmfb::allowVectorKernels(true);
    zorFadeInChannelCore(vec.data(), n, shift, position, cur, prev);
    ASSERT_EQ(vec, plain) << "trial " << trial << " n " << n << " s " << shift << " p " << position
                          << " cur " << cur << " prev " << prev;
  }
}

}  // namespace
