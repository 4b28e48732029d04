/*
 * Checks the fixed-point gain ramps and the four sample kernels that apply them, against exact
 * integers, real-number formulas and the plain versions of the vector code. A ramp is set up from
 * a target gain, a previous gain, a frame length and a position. The resulting shift, start
 * accumulator and step go into a kernel, which works in place on its first buffer and returns the
 * accumulator for the block that follows. The post-mix kernel takes no step and keeps a 64-bit
 * accumulator instead. Gains are Q15 (32768 is unity) except in the post-mix kernel, where they
 * are Q20 (0x100000 is unity).
 */
#include "sec_audio_mixing/zor_mixing_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Uniform samples over the full signed 24-bit range, -2^23 to 2^23 - 1. The caller's seed fixes
// the sequence, so a failing sample index can be reproduced.
std::vector<zorInt32> randomSamples(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<zorInt32> d(-8388608, 8388607);
  std::vector<zorInt32> v(n);
  for (auto &x : v) x = d(rng);
  return v;
}

/* The gain the ramp would have on a straight line from P to C across the
 * frame, as a real number. */
double lineGain(zorInt32 c, zorInt32 p, zorUInt32 frameLength, zorUInt32 position) {
  // C is widened before the subtraction, so even gains far apart can't overflow. Position 0 gives
  // P and position frameLength gives C.
  return p + (double(c) - p) * position / frameLength;
}

TEST(MixingRamp, FrameLengthsAndHeadroom) {
  EXPECT_EQ(zorMixingGetFrameLength(44100), 512u);
  EXPECT_EQ(zorMixingGetFrameLength(48000), 512u);
  EXPECT_EQ(zorMixingGetFrameLength(88200), 1024u);
  EXPECT_EQ(zorMixingGetFrameLength(96000), 1024u);
  EXPECT_EQ(zorMixingGetFrameLength(192000), 2048u);
  struct Case {
    zorInt32 c, p;
    zorUInt32 length;
    // With S = log2(length) and headroom h, the shift is S - h and the step is (C - P) >> h, so
    // length steps shifted back down give C - P again. For a change of 1 << 22 over 512 samples, h
    // = 1: the step is 1 << 21, the accumulator ends at 2^30, and 2^30 >> 8 = 2^22. Without the
    // headroom it would reach 2^31 and no longer fit 32 bits.
    zorInt32 shift, step;
  } cases[] = {
      {32768, 0, 512, 9, 32768},                    // t = 0: no headroom
      {1 << 22, 0, 512, 8, 1 << 21},                // t = 1: h = 1
      {1 << 23, 0, 512, 7, 1 << 21},                // t = 2: h = 2
      {3 << 22, 0, 512, 6, 3 << 19},                // t = 3: h = 3
      {1 << 24, 0, 512, 6, 1 << 21},                // t = 4: h = 3
      {0, 5 << 22, 1024, 5, -(5 << 17)},            // t = 10: h = 5, downwards
      {3 << 29, 0, 512, 0, 3 << 20},  // h would pass S: the step carries the whole change
  };
  for (const Case &k : cases) {
    zorMixingGainRamp r{};
    zorMixingSetupGainRamp(k.c, k.p, k.length, 3, &r);
    EXPECT_EQ(r.shift, k.shift) << k.c;
    EXPECT_EQ(r.step, k.step) << k.c;
    // The ramp was set up at position 3, so it must start three steps in: 98304 for a step of
    // 32768. Multiplying as unsigned and casting back also gives the right value for the downward
    // step.
    EXPECT_EQ(r.startAccumulator, static_cast<zorInt32>(static_cast<uint32_t>(k.step) * 3u)) << k.c;
  }
}

// With C equal to P the kernels must take the gain as constant: the start values 5 and 11 come
// back unchanged although a step of 7 is passed. The length 67 is a multiple of neither 4 nor 8,
// so samples are left over after whole vectors of those widths.
TEST(MixingKernels, EqualGainsOfUnityAreTheIdentity) {
  const auto in = randomSamples(67, 1);
  auto x = in;
  EXPECT_EQ(zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(x.data(), 32768, 32768, 67, 9, 5, 7), 5);
  EXPECT_EQ(x, in);
  EXPECT_EQ(zorMixingPostMixGainAdjustPrmAndSecMixCore(x.data(), 0x100000, 0x100000, 67, 9, 11), 11);
  EXPECT_EQ(x, in);
}

TEST(MixingKernels, RampAcrossTwoBlocksReachesTheTarget) {
  const zorUInt32 length = 512, block = 256;
  std::vector<zorInt32> x(block);
  zorInt32 gainAtStart[2], gainAtEnd = 0;
  for (zorUInt32 b = 0; b < 2; ++b) {
    zorMixingGainRamp r{};
    // The second block gets its start from the position alone, not from the first block's result.
    // The step is 32768 and the shift 9, so position 256 starts at 2^23, and 2^23 >> 9 = 16384,
    // half way up.
    zorMixingSetupGainRamp(32768, 0, length, b * block, &r);
    std::fill(x.begin(), x.end(), 32768);  // a sample of 1.0 reads back the gain
    const zorInt32 acc = zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(
        x.data(), 32768, 0, block, r.shift, r.startAccumulator, r.step);
    gainAtStart[b] = x[0];
    // The previous gain is 0, so the rounded accumulator alone is the gain the next sample would
    // get. After 512 steps it is 2^24, and 2^24 >> 9 = 32768: the target is reached one sample
    // past the frame, not on its last one.
    gainAtEnd = (acc + (1 << (r.shift - 1))) >> r.shift;
    for (zorUInt32 k = 1; k < block; ++k) EXPECT_GE(x[k], x[k - 1]);
  }
  EXPECT_EQ(gainAtStart[0], 0);
  EXPECT_EQ(gainAtStart[1], 16384);
  EXPECT_EQ(gainAtEnd, 32768);
}

// Where the ramp is below zero the kernel must leave the destination alone rather than subtract
// the source. The test covers a ramp that crosses zero and gains that stay negative throughout.
TEST(MixingKernels, NegativeGainsSkipOnlyTheirSamples) {
  const zorUInt32 n = 16;
  // A source of 32768 makes the amount added equal to the gain itself. From -1 to 16384 over 512
  // samples, g(1) = -1 + 16385 / 512, which rounds to 31, so d[1] is 1031.
  const std::vector<zorInt32> source(n, 32768);
  zorMixingGainRamp r{};
  zorMixingSetupGainRamp(16384, -1, 512, 0, &r);
  std::vector<zorInt32> d(n, 1000);
  zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(d.data(), source.data(), 16384, -1, n, r.shift,
                                                     r.startAccumulator, r.step);
  EXPECT_EQ(d[0], 1000);  // g(0) = -1
  for (zorUInt32 k = 1; k < n; ++k)
    EXPECT_EQ(d[k], 1000 + std::lround(lineGain(16384, -1, 512, k))) << k;

  struct Case {
    zorInt32 c, p;
  } untouched[] = {{-5, -5}, {-5, -300}, {-1, -32768}};
  for (const Case &k : untouched) {
    std::vector<zorInt32> e(n, 1000);
    zorMixingSetupGainRamp(k.c, k.p, 512, 0, &r);
    const zorInt32 acc = zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(
        e.data(), source.data(), k.c, k.p, n, r.shift, r.startAccumulator, r.step);
    EXPECT_EQ(e, std::vector<zorInt32>(n, 1000)) << k.c << " " << k.p;
    if (k.c != k.p) {
      // The accumulator has to advance even though nothing is mixed, or the next block would
      // resume too early on the line. From -300 to -5 the step is 295, so 16 samples move it by
      // 4720.
      EXPECT_EQ(acc, r.startAccumulator + static_cast<zorInt32>(n) * r.step);
    }
  }
}

// Results may leave the 24-bit range, and the kernels must not clip them there. Each of the first
// four checks doubles full scale, by a gain of 2.0 or by adding two full-scale samples at unity: 2
// x 8388607 = 16777214. Gains are equal, so the shift, start and step don't affect the values.
TEST(MixingKernels, SumsPastTwentyFourBitsAreKept) {
  std::vector<zorInt32> x(4, 8388607), s(4, 8388607);
  zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(x.data(), 65536, 65536, 4, 9, 0, 0);
  EXPECT_EQ(x[0], 16777214);
  std::fill(x.begin(), x.end(), 8388607);
  zorMixingMixOneToOnePrimaryAndSecondaryCoreMix(x.data(), s.data(), 32768, 32768, 32768, 4, 9, 0, 0);
  EXPECT_EQ(x[3], 16777214);
  std::fill(x.begin(), x.end(), 8388607);
  zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(x.data(), s.data(), 32768, 32768, 4, 9, 0, 0);
  EXPECT_EQ(x[1], 16777214);
  std::fill(x.begin(), x.end(), 8388607);
  zorMixingPostMixGainAdjustPrmAndSecMixCore(x.data(), 0x200000, 0x200000, 4, 9, 0);
  EXPECT_EQ(x[2], 16777214);
  // The low 32 bits of a product past 32 bits, not a saturated value.
  std::vector<zorInt32> big(1, INT32_MAX);
  // 2147483647 x 2 = 4294967294, whose low 32 bits read as a signed number are -2.
  zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(big.data(), 65536, 65536, 1, 9, 0, 0);
  EXPECT_EQ(big[0], -2);
}

/* A post-mix change of 6.0 at 48 kHz: |C - P| x 512 passes 2^31. */
TEST(MixingKernels, LargePostMixChangeFollowsTheWideLine) {
  const zorInt32 p = 0x100000, c = 0x100000 * 7;
  // C - P is 6 x 2^20 = 6291456, so the line passes INT32_MAX at position 342. The block covers
  // positions 128 to 383 and therefore has samples on both sides of that point.
  const zorUInt32 length = 512, position = 128, n = 256;
  const auto in = randomSamples(n, 2);
  auto x = in;
  const zorInt64 start = zorInt64{c - p} * position;
  const zorInt64 end = zorMixingPostMixGainAdjustPrmAndSecMixCore(x.data(), c, p, n, 9, start);
  EXPECT_EQ(end, zorInt64{c - p} * (position + n));
  bool wouldWrap = false;
  for (zorUInt32 k = 0; k < n; ++k) {
    const zorInt64 acc = zorInt64{c - p} * (position + k);
    // Adding 256, half of 2^9, rounds the gain to nearest. The next line does the same for the Q20
    // product with 2^19, in 64 bits because the product can need about 46.
    const zorInt64 g = p + ((acc + 256) >> 9);
    EXPECT_EQ(x[k], static_cast<zorInt32>((in[k] * g + (1 << 19)) >> 20)) << k;
    EXPECT_NEAR(double(g), lineGain(c, p, length, position + k), 1.0);
    wouldWrap |= acc > INT32_MAX;
  }
  // Guards the choice of numbers above: if they were changed so that a 32-bit accumulator
  // sufficed, the test would no longer prove anything about the wide one.
  EXPECT_TRUE(wouldWrap);
}

/* Each kernel against its formula evaluated on real numbers: within the
 * ramp's own rounding of the straight line. */
TEST(MixingKernels, KernelsFollowTheirFormulas) {
  const zorUInt32 length = 1024, position = 200, n = 333;
  const zorInt32 secondaryGain = 20000;
  const auto in = randomSamples(n, 3), sec = randomSamples(n, 4);
  struct Gains {
    zorInt32 c, p;
  } gains[] = {{32768, 32768}, {12000, 30000}, {30000, 100}, {65380, 1000}, {0, 23170}};
  for (const Gains &gp : gains) {
    zorMixingGainRamp r{};
    zorMixingSetupGainRamp(gp.c, gp.p, length, position, &r);
    // Bound on the gain error. A step that has lost its low bits is off by less than one
    // accumulator unit, so over at most 1024 samples the error stays below 1024 >> shift, which is
    // 2^(10 - shift). The extra 1 covers rounding the gain. Constant gains have no such error.
    const double slack = gp.c == gp.p ? 0 : std::ldexp(1.0, 9 + 1 - r.shift) + 1;
    auto a = in, b = in, d = in;
    zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(a.data(), gp.c, gp.p, n, r.shift,
                                                      r.startAccumulator, r.step);
    zorMixingMixOneToOnePrimaryAndSecondaryCoreMix(b.data(), sec.data(), gp.c, gp.p, secondaryGain,
                                                    n, r.shift, r.startAccumulator, r.step);
    zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(d.data(), sec.data(), gp.c, gp.p, n, r.shift,
                                                       r.startAccumulator, r.step);
    for (zorUInt32 k = 0; k < n; ++k) {
      const double g = gp.c == gp.p ? gp.c : lineGain(gp.c, gp.p, length, position + k);
      // One unit for rounding the sample, plus the gain error carried through both inputs. The
      // bound is shared by the three kernels, so it is wider than needed for those that ramp one
      // input.
      const double tolerance = 1 + std::abs(double(in[k])) * slack / 32768 +
                               std::abs(double(sec[k])) * slack / 32768;
      EXPECT_NEAR(a[k], in[k] * g / 32768, tolerance) << k;
      // Here the primary follows the ramp and the secondary has its fixed gain. In the next check
      // the roles differ: the primary passes unscaled and the secondary is ramped.
      EXPECT_NEAR(b[k], (in[k] * g + double(sec[k]) * secondaryGain) / 32768, tolerance) << k;
      EXPECT_NEAR(d[k], in[k] + sec[k] * g / 32768, tolerance) << k;
    }
    auto e = in;
    // Q15 to Q20 is a factor of 2^5, so 32768 becomes 1048576.
    const zorInt32 pc = gp.c * 32, pp = gp.p * 32;  // as Q20 gains
    zorMixingPostMixGainAdjustPrmAndSecMixCore(e.data(), pc, pp, n, 10,
                                               zorInt64{pc - pp} * position);
    for (zorUInt32 k = 0; k < n; ++k) {
      const double g = pc == pp ? pc : lineGain(pc, pp, length, position + k);
      // The 64-bit accumulator drops no bits from the step, so the gain is within one Q20 unit of
      // the line and the tolerance needs no slack term.
      EXPECT_NEAR(e[k], in[k] * g / 1048576, 1 + std::abs(double(in[k])) / 1048576) << k;
    }
  }
}

/* A frame split into blocks of any size continues one line when each block
 * starts from the accumulator the previous one returned. */
TEST(MixingKernels, BlocksOfAnySizeContinueOneRamp) {
  const zorUInt32 length = 512;
  const auto in = randomSamples(length, 5);
  zorMixingGainRamp r{};
  zorMixingSetupGainRamp(5000, 31000, length, 0, &r);
  auto whole = in, split = in;
  zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(whole.data(), 5000, 31000, length, r.shift,
                                                    r.startAccumulator, r.step);
  zorInt32 acc = r.startAccumulator;
  zorUInt32 at = 0;
  // The sizes add up to 512, and the odd ones put later blocks at offsets such as 1, 4 and 11, so
  // a kernel can't rely on aligned data or whole vectors.
  for (zorUInt32 size : {1u, 3u, 7u, 64u, 5u, 200u, 232u}) {
    acc = zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(split.data() + at, 5000, 31000, size,
                                                            r.shift, acc, r.step);
    at += size;
  }
  ASSERT_EQ(at, length);
  EXPECT_EQ(split, whole);
}

/* The vector forms equal the plain ones bit for bit, for every block size,
 * constant and ramped gains, negative gains and full-scale input included. */
TEST(MixingKernels, VectorFormsEqualThePlainOnes) {
  using namespace zor::mixing;
  std::mt19937 rng(11);
  std::uniform_int_distribution<zorInt32> wide(INT32_MIN, INT32_MAX);
  struct Gains {
    // The pairs cover constant, rising, falling, zero-crossing and wholly negative gains. In the
    // last one C - P is 2^32 - 2, which doesn't fit 32 bits.
    zorInt32 c, p;
  } gains[] = {{32768, 32768}, {12000, 30000}, {-1, 16384}, {16384, -5}, {-7, -3},
               {-200, -200}, {65380, 1000}, {0x7FFFFFFF, -0x7FFFFFFF}};
  // Lengths 1 to 64 reach each possible remainder for vectors of up to 64 samples, including
  // blocks too short to fill one.
  for (zorUInt32 n = 1; n <= 64; ++n) {
    const auto in = randomSamples(n, 100 + n), sec = randomSamples(n, 200 + n);
    std::vector<zorInt32> full(n);
    for (auto &x : full) x = wide(rng);
    for (const Gains &g : gains) {
      zorMixingGainRamp r{};
      zorMixingSetupGainRamp(g.c, g.p, 1024, n * 3, &r);
      for (const std::vector<zorInt32> &source : {in, full}) {
        const std::vector<zorInt32> *src = &source;
        auto a = *src, b = *src;
        // Comparing the return values matters as much as the samples: a wrong accumulator would
        // show up only in the following block.
        EXPECT_EQ(scalePlain(a.data(), g.c, g.p, n, r.shift, r.startAccumulator, r.step),
                  scaleVector(b.data(), g.c, g.p, n, r.shift, r.startAccumulator, r.step));
        EXPECT_EQ(a, b) << "scale n=" << n << " c=" << g.c;
        // The kernels overwrite their first buffer, so both copies are reloaded before the next
        // pair is compared.
        a = *src, b = *src;
        EXPECT_EQ(mixOneToOnePlain(a.data(), sec.data(), g.c, g.p, 20000, n, r.shift,
                                   r.startAccumulator, r.step),
                  mixOneToOneVector(b.data(), sec.data(), g.c, g.p, 20000, n, r.shift,
                                    r.startAccumulator, r.step));
        EXPECT_EQ(a, b) << "one-to-one n=" << n << " c=" << g.c;
        a = *src, b = *src;
        EXPECT_EQ(mixNonOneToOnePlain(a.data(), full.data(), g.c, g.p, n, r.shift,
                                      r.startAccumulator, r.step),
                  mixNonOneToOneVector(b.data(), full.data(), g.c, g.p, n, r.shift,
                                       r.startAccumulator, r.step));
        EXPECT_EQ(a, b) << "non-one-to-one n=" << n << " c=" << g.c;
        a = *src, b = *src;
        // Widened before subtracting, since the last pair's difference overflows 32 bits. The
        // start matches the ramp position n * 3, and the shift of 10 below is log2 of the frame
        // length 1024.
        const zorInt64 start = (zorInt64{g.c} - g.p) * (n * 3);
        EXPECT_EQ(postMixPlain(a.data(), g.c, g.p, n, 10, start),
                  postMixVector(b.data(), g.c, g.p, n, 10, start));
        EXPECT_EQ(a, b) << "post-mix n=" << n << " c=" << g.c;
      }
    }
  }
}

}  // namespace
