/*
 * Checks the two steps used when a secondary stream comes without mixing coefficients: doubling
 * its rate from 96 to 192 kHz, and blending it into the primary by one user ratio. The
 * interpolator writes to buffers in a work object and hands back a descriptor, while the last
 * sample of each channel stays in the mixing config so that consecutive blocks join up. The blend
 * changes the primary in place. It may adapt the secondary's layout to the primary's on the way,
 * but must leave the secondary's samples, mask and buffer pointers as it found them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sec_audio_mixing/mixing_blocks.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

namespace {

using namespace mixtest;

// Interpolation factor in Q31, about 0.50485. Applied to the sum of two samples it gives their
// mean raised by roughly 0.97 %, so two samples of 3000001 give about 3029100.
constexpr zorInt64 kK = 1084157717;

zorMixingConfig freshConfig() {
  zorMixingConfig c;
  std::memset(&c, 0, sizeof c);
  zorMixingInitConfig(&c);
  return c;
}

// Expected sample between two neighbours, rounded to nearest by the added 2^30. The sum is formed
// in 32 bits, so a and b together must fit zorInt32, as 24-bit samples do.
zorInt32 interpolated(zorInt32 a, zorInt32 b) {
  return static_cast<zorInt32>((zorInt64{a + b} * kK + (zorInt64{1} << 30)) >> 31);
}

/* Constant input with a matching history: every interpolated sample is the
 * raised mean, every taken-over one the input; the next block joins on to
 * the last sample of this one; the decoder's buffers stay as they were. */
TEST(MixingInterpolation, DoublesTheRateIntoTheMixersBuffers) {
  zorMixingConfig c = freshConfig();
  auto work = std::make_unique<zorMixingInterpolation>();
  const zorInt32 value = 3000001;
  Block s(L | R, 512, 96000, 1);
  for (zorUInt32 k = 0; k < 512; ++k) s.at(L)[k] = s.at(R)[k] = value;
  // Slots 1 and 2 are L and R. The first output sample lies between the history and the first
  // input, so without this seeding it would differ from the rest of the block.
  c.interpolationHistory[1] = c.interpolationHistory[2] = value;
  const Block in = s;
  const zorPCMDescriptor *out = nullptr;
  ASSERT_EQ(zorMixingInterpolate96to192(&c, &s.d, work.get(), &out), 1);
  // The result points into the work object: it is usable only as long as that lives, and the next
  // call with the same object writes there again.
  ASSERT_EQ(out, &work->output);
  EXPECT_EQ(out->numSamples, 1024u);
  EXPECT_EQ(out->speakerMask, L | R);
  for (zorUInt32 rate : out->sampleRate) EXPECT_EQ(rate, 192000u);
  for (zorUInt32 slot : {1u, 2u}) {
    for (zorUInt32 k = 0; k < 1024; ++k)
      ASSERT_EQ(out->sampleBuffer[slot][k], k % 2 ? value : interpolated(value, value)) << k;
  }
  EXPECT_EQ(s.buffers, in.buffers);
  EXPECT_EQ(s.d.numSamples, 512u);

  Block next(L | R, 4, 96000, 2);
  const zorInt32 x[4] = {100, -300, 700, 50};
  // The four values change sign and size so that a swapped or shifted neighbour would show. Only L
  // is set and checked.
  for (zorUInt32 k = 0; k < 4; ++k) next.at(L)[k] = x[k];
  ASSERT_EQ(zorMixingInterpolate96to192(&c, &next.d, work.get(), &out), 1);
  const zorInt32 *y = out->sampleBuffer[1];
  EXPECT_EQ(y[0], interpolated(value, 100));
  for (zorUInt32 k = 0; k < 4; ++k) EXPECT_EQ(y[2 * k + 1], x[k]);
  // Even outputs lie before the input sample they precede: y[2] is between 100 and -300, a sum of
  // -200, which gives -101.
  for (zorUInt32 k = 1; k < 4; ++k) EXPECT_EQ(y[2 * k], interpolated(x[k - 1], x[k]));
  EXPECT_EQ(c.interpolationHistory[1], 50);
}

TEST(MixingInterpolation, EmptyOversizedAndWideSecondaries) {
  zorMixingConfig c = freshConfig();
  auto work = std::make_unique<zorMixingInterpolation>();
  const zorPCMDescriptor *out = nullptr;
  Block empty(0, 256, 96000, 3);
  ASSERT_EQ(zorMixingInterpolate96to192(&c, &empty.d, work.get(), &out), 1);
  // With no speakers there is nothing to interpolate. The call still succeeds and passes the input
  // descriptor through, its rate and length unchanged.
  EXPECT_EQ(out, &empty.d);
  EXPECT_EQ(empty.d.numSamples, 256u);
  EXPECT_EQ(empty.d.sampleRate[0], 96000u);

  // One sample more than the 512 accepted above. The call reports failure, yet still sets the
  // output to the input descriptor instead of leaving it null.
  Block big(L | R, 513, 96000, 4);
  out = nullptr;
  EXPECT_EQ(zorMixingInterpolate96to192(&c, &big.d, work.get(), &out), 0);
  EXPECT_EQ(out, &big.d);

  /* Ten channels: the mixer has six positions, the others are dropped. */
  Block wide(0x7BF & ~Cs, 256, 96000, 5);
  ASSERT_EQ(zorMixingInterpolate96to192(&c, &wide.d, work.get(), &out), 1);
  EXPECT_EQ(std::popcount(out->speakerMask), 6);
  EXPECT_EQ(out->speakerMask, 0x3Fu);
  for (zorUInt32 slot = 6; slot < ZOR_PCM_NUM_SLOTS; ++slot) EXPECT_EQ(out->sampleBuffer[slot], nullptr);
}

/* (p x (1 - r) + s x r + 2^29) >> 30 in Q30. */
zorInt32 ratioMix(zorInt32 p, zorInt32 s, zorInt32 ratio) {
  // The two weights add up to 2^30, so equal inputs come out unchanged. At a ratio of 1 << 29, 100
  // and 51 give 75.5, rounded up to 76.
  return static_cast<zorInt32>((zorInt64{p} * ((1 << 30) - ratio) + zorInt64{s} * ratio + (1 << 29)) >> 30);
}

TEST(MixingRatioMix, BlendsByTheUserRatioAfterAdaptingTheLayout) {
  struct Case {
    const char *name;
    zorUInt32 primaryMask, secondaryMask, numSecondary, primaryAlt, secondaryAlt;
    zorInt32 ratio;
    /* primary speaker -> secondary speaker mixed into it (0: none) */
    std::vector<std::pair<zorUInt32, zorUInt32>> pairs;
  } cases[] = {
      {"0.9, 5.1 under stereo", L | R, 0x3F, 6, 0, 0, 0x39999999, {{L, L}, {R, R}}},
      {"0.5, stereo under 5.1", 0x3F, L | R, 2, 0, 0, 1 << 29, {{L, L}, {R, R}, {C, 0}, {Ls, 0}, {Rs, 0}, {LFE, 0}}},
      {"mono C into stereo", L | R, C, 1, 0, 0, 0x39999999, {{L, C}, {R, C}}},
      {"surrounds into sides", C | L | R | Lss | Rss, 0x1F, 5, 1, 0, 0x39999999,
       {{C, C}, {L, L}, {R, R}, {Lss, Ls}, {Rss, Rs}}},
      {"sides into surrounds", 0x1F, C | L | R | Lss | Rss, 5, 0, 1, 0x39999999,
       {{C, C}, {L, L}, {R, R}, {Ls, Lss}, {Rs, Rss}}},
      {"unplaced mono into C", 0x3F, 1u << 28, 1, 0, 0, 0x39999999,
       {{C, 1u << 28}, {L, 0}, {R, 0}, {Ls, 0}, {Rs, 0}, {LFE, 0}}},
  };
  for (const Case &cs : cases) {
    zorMixingConfig c = freshConfig();
    c.userMixRatio = cs.ratio;
    c.numSecDecChannels = cs.numSecondary;
    c.primaryHasAltSurround = cs.primaryAlt;
    c.secondaryHasAltSurround = cs.secondaryAlt;
    Block p(cs.primaryMask, 256, 48000, 6), s(cs.secondaryMask, 256, 48000, 7);
    const Block pin = p, sin = s;
    EXPECT_EQ(zorMixingMixPrimaryAndSecondaryWithNoMixingCoeff(&c, &p.d, &s.d), 1);
    for (const auto &[ps, ss] : cs.pairs)
      for (zorUInt32 k = 0; k < 256; ++k)
        ASSERT_EQ(p.at(ps)[k], ratioMix(pin.at(ps)[k], ss ? sin.at(ss)[k] : 0, cs.ratio)) << cs.name << " " << ps;
    EXPECT_EQ(s.buffers, sin.buffers) << cs.name;
    EXPECT_EQ(s.d.speakerMask, cs.secondaryMask) << cs.name;
    // The layout change made for the blend must be undone, down to the pointers: a slot still
    // holding a borrowed buffer would corrupt later use of the descriptor.
    for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot)
      EXPECT_EQ(s.d.sampleBuffer[slot], s.buffers[slot].empty() ? nullptr : s.buffers[slot].data());
    EXPECT_EQ(c.limitOutput, 1u);
  }
}

TEST(MixingRatioMix, NothingToMixLeavesBothStreams) {
  zorMixingConfig c = freshConfig();
  // With two channels declared, the unplaced speaker isn't treated as mono and sent to C, as it
  // was above with a count of 1. No pair is left, and the primary must then keep its full level
  // instead of being scaled down by the ratio.
  c.numSecDecChannels = 2;
  Block p(0x3F, 64, 48000, 8), s((1u << 28), 64, 48000, 9);
  const Block pin = p;
  EXPECT_EQ(zorMixingMixPrimaryAndSecondaryWithNoMixingCoeff(&c, &p.d, &s.d), 1);
  EXPECT_EQ(p.buffers, pin.buffers);
  EXPECT_EQ(zorMixingMixPrimaryAndSecondaryWithNoMixingCoeff(&c, &p.d, nullptr), 1);
  EXPECT_EQ(p.buffers, pin.buffers);
  EXPECT_EQ(c.limitOutput, 0u);
  zorInt32 wp = 0, ws = 0;
  // No ratio was set here, so these are the defaults from the init: about 0.9 for the secondary
  // and the exact complement to 2^30 for the primary.
  zorMixGetUserMixRatios(&c, &wp, &ws);
  EXPECT_EQ(ws, 0x39999999);
  EXPECT_EQ(wp, (1 << 30) - 0x39999999);
}

}  // namespace
