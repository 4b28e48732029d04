/*
 * Checks the output limiter that scales all channels by one shared gain and packs them as 16-bit
 * or 24-bit samples. A Channels object supplies the per-channel pointers, run and runSeparate call
 * the interleaved and the separate-buffer forms, and both decode the bytes into the same
 * per-channel layout so results can be compared directly. The gain is stored as an offset from
 * unity, so 0 leaves samples unscaled and negative values reduce them. Gain, countdown and step
 * live in LBR_Limiter between calls; tests therefore start from a fresh limiter or from copies of
 * one state.
 */
#include "lbr/lbr_limiter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"

namespace {

LBR_Limiter freshLimiter() {
  LBR_Limiter l;
  lbrdec_InitializeLimiter(&l, 2048, 64000, 2);
  return l;
}

// Owns a copy of the samples, so each run starts from untouched input. The slots point into this
// object's own rows, so pass it by reference: a copied object would still point at the source's
// samples.
struct Channels {
  std::vector<std::vector<zorInt32>> data;
  std::vector<zorInt32 *> slots;
  explicit Channels(const std::vector<std::vector<zorInt32>> &d) : data(d) {
    for (auto &c : data) slots.push_back(c.data());
  }
  int samples() const { return static_cast<int>(data[0].size()); }
  int channels() const { return static_cast<int>(data.size()); }
};

// Three little-endian bytes. Shifting up and back down by 8 spreads bit 23 over the top byte: 00
// 00 80 gives 0x00800000, then -8388608.
zorInt32 read24(const uint8_t *p) {
  const zorInt32 v = p[0] | (p[1] << 8) | (p[2] << 16);
  return (v << 8) >> 8;
}
zorInt32 read16(const uint8_t *p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// Samples per channel, read back from interleaved output.
std::vector<std::vector<zorInt32>> run(Channels &in, LBR_Limiter &l, int bytes) {
  const int n = in.samples(), ch = in.channels();
  std::vector<uint8_t> out(static_cast<size_t>(n * ch * bytes));
  if (bytes == 2) lbrdec_LimitRange16Bit(in.slots.data(), out.data(), &l, n, ch);
  else lbrdec_LimitRange24Bit(in.slots.data(), out.data(), &l, n, ch);
  std::vector<std::vector<zorInt32>> r(static_cast<size_t>(ch), std::vector<zorInt32>(static_cast<size_t>(n)));
  for (int j = 0; j < n; ++j)
    for (int c = 0; c < ch; ++c) {
      // Frames are interleaved, so channel c of sample j starts at (j x ch + c) x bytes.
      const uint8_t *p = &out[static_cast<size_t>((j * ch + c) * bytes)];
      r[static_cast<size_t>(c)][static_cast<size_t>(j)] = bytes == 2 ? read16(p) : read24(p);
    }
  return r;
}

std::vector<std::vector<zorInt32>> runSeparate(Channels &in, LBR_Limiter &l, int bytes) {
  const int n = in.samples(), ch = in.channels();
  std::vector<std::vector<uint8_t>> out(static_cast<size_t>(ch), std::vector<uint8_t>(static_cast<size_t>(n * bytes)));
  std::vector<LBR_Buffer> buffers;
  // The buffers hold pointers into out, whose rows are already at their final size and don't move
  // afterwards.
  for (auto &o : out) buffers.push_back({static_cast<zorUInt32>(o.size()), o.data()});
  if (bytes == 2) lbrdec_LimitRange16Bit_NI(in.slots.data(), buffers.data(), &l, n, ch);
  else lbrdec_LimitRange24Bit_NI(in.slots.data(), buffers.data(), &l, n, ch);
  std::vector<std::vector<zorInt32>> r(static_cast<size_t>(ch), std::vector<zorInt32>(static_cast<size_t>(n)));
  for (int c = 0; c < ch; ++c)
    for (int j = 0; j < n; ++j) {
      const uint8_t *p = &out[static_cast<size_t>(c)][static_cast<size_t>(j * bytes)];
      r[static_cast<size_t>(c)][static_cast<size_t>(j)] = bytes == 2 ? read16(p) : read24(p);
    }
  return r;
}

// The gain that produced y from x, as a fraction (1 + g / 2^32).
double gainOf(zorInt32 x, zorInt32 y) { return static_cast<double>(y) / x; }

// The threshold itself must still pass, so one sample is set to each of its signs. In 16-bit
// output a sample only gets rounded: 7919356 becomes (7919356 + 128) >> 8 = 30935.
TEST(LbrLimiter, AtOrBelowTheThresholdNothingChanges) {
  std::mt19937 rng(1);
  std::vector<std::vector<zorInt32>> d(3, std::vector<zorInt32>(512));
  for (auto &c : d)
    for (auto &v : c) v = static_cast<zorInt32>(rng() % (2 * 7919356 + 1)) - 7919356;
  d[1][100] = 7919356;
  d[2][200] = -7919356;
  for (int bytes : {2, 3}) {
    Channels in(d);
    LBR_Limiter l = freshLimiter();
    const auto out = run(in, l, bytes);
    EXPECT_EQ(l.gain, 0);
    for (size_t c = 0; c < d.size(); ++c)
      for (size_t j = 0; j < d[c].size(); ++j)
        ASSERT_EQ(out[c][j], bytes == 2 ? (d[c][j] + 128) >> 8 : d[c][j]) << bytes << " " << c << " " << j;
  }
}

TEST(LbrLimiter, OnePeakPullsTheGainDownThenReleases) {
  // Channel 0 carries the peak at sample 10; channel 1 a steady probe that
  // shows the gain each sample was scaled by.
  const int n = 16384;  // the release takes a few frames
  std::vector<std::vector<zorInt32>> d(2, std::vector<zorInt32>(n, 0));
  d[0][10] = 8388607;
  for (auto &v : d[1]) v = 4000000;
  Channels in(d);
  LBR_Limiter l = freshLimiter();
  const auto out = run(in, l, 3);
  std::vector<double> g(n);
  // The probe's constant value is well below the threshold, so any change in it comes from the
  // gain that channel 0 caused.
  for (int j = 0; j < n; ++j) g[static_cast<size_t>(j)] = gainOf(4000000, out[1][static_cast<size_t>(j)]);
  // The gain works only on samples after the one that raised it, so sample 10 itself still passes
  // unscaled.
  for (int j = 0; j <= 10; ++j) EXPECT_EQ(out[1][static_cast<size_t>(j)], 4000000) << j;
  // Falls while the attack runs, then rises back to unity and stays.
  int lowest = 11;
  for (int j = 11; j < n; ++j)
    if (g[static_cast<size_t>(j)] < g[static_cast<size_t>(lowest)]) lowest = j;
  EXPECT_GT(lowest, 12);
  EXPECT_LT(lowest, 11 + 71);
  // The probe resolves the gain in steps of 1 / 4000000, or 2.5e-7. The allowance of 1e-6 covers
  // its rounding without hiding a real reversal.
  for (int j = 12; j <= lowest; ++j) EXPECT_LE(g[static_cast<size_t>(j)], g[static_cast<size_t>(j - 1)] + 1e-6) << j;
  for (int j = lowest + 1; j < n; ++j) EXPECT_GE(g[static_cast<size_t>(j)], g[static_cast<size_t>(j - 1)] - 1e-6) << j;
  // About the 0.56 dB the peak asked for (0.944 of it), at most 3 dB.
  EXPECT_LT(g[static_cast<size_t>(lowest)], 0.99);
  EXPECT_GT(g[static_cast<size_t>(lowest)], std::pow(10.0, -3.0 / 20) - 1e-6);
  // The gain must return to exactly 0, not merely near it, or quiet passages would stay altered
  // after a peak.
  EXPECT_EQ(l.gain, 0);
  EXPECT_EQ(out[1][n - 1], 4000000);
}

TEST(LbrLimiter, GainStaysWithinThreeDecibels) {
  // Full-scale and beyond, held: every extreme input including the most
  // negative 32-bit word (|y| and y + 128 need 64 bits).
  const int n = 3000;
  std::vector<std::vector<zorInt32>> d(2, std::vector<zorInt32>(n));
  for (int j = 0; j < n; ++j) {
    d[0][static_cast<size_t>(j)] = j % 2 ? INT32_MIN : INT32_MAX;
    d[1][static_cast<size_t>(j)] = j % 3 ? 8388607 : -8388608;
  }
  for (int bytes : {2, 3}) {
    Channels in(d);
    LBR_Limiter l = freshLimiter();
    std::vector<uint8_t> out(static_cast<size_t>(n * 2 * bytes));
    // Blocks of 64 allow the gain to be checked while the signal runs; 3000 samples make 46 full
    // blocks and a last one of 56. The limiter state carries over from block to block.
    for (int j = 0; j < n; j += 64) {
      zorInt32 *s[2] = {in.slots[0] + j, in.slots[1] + j};
      if (bytes == 2) lbrdec_LimitRange16Bit(s, out.data() + j * 2 * bytes, &l, 64 < n - j ? 64 : n - j, 2);
      else lbrdec_LimitRange24Bit(s, out.data() + j * 2 * bytes, &l, 64 < n - j ? 64 : n - j, 2);
      EXPECT_GE(l.gain, LBR_LIMITER_MIN_GAIN);
      EXPECT_LE(l.gain, 0);
    }
    // Saturated, with the right sign.
    const uint8_t *first = out.data();
    EXPECT_EQ(bytes == 2 ? read16(first) : read24(first), bytes == 2 ? 32767 : 8388607);
    // Sample 1 of channel 0, past the two channels of sample 0. Its input is INT32_MIN, while
    // sample 0 is INT32_MAX, so the two checks cover both ends of the clamp.
    const uint8_t *second = out.data() + 2 * bytes;
    EXPECT_EQ(bytes == 2 ? read16(second) : read24(second), bytes == 2 ? -32768 : -8388608);
  }
  // Gain in its lowest state still leaves at least -3 dB.
  LBR_Limiter l = freshLimiter();
  // Feeds the gain update directly with a peak far beyond 32 bits, so the lower bound must come
  // from the update itself and not from the size of the samples.
  for (int i = 0; i < 10000; ++i) lbrdec_UpdateLimiter(INT64_C(1) << 40, &l);
  EXPECT_GE(l.gain, LBR_LIMITER_MIN_GAIN);
}

// Two neighbouring peaks, the second one higher, are given once positive and once negative. The
// negative one is -8388607, not -8388608, so that the magnitudes are equal. Gain, countdown and
// the scaled quiet channel must then agree exactly.
TEST(LbrLimiter, SignOfThePeakDoesNotMatter) {
  for (int bytes : {2, 3}) {
    std::vector<std::vector<zorInt32>> pos(2, std::vector<zorInt32>(600, 1000000)), neg;
    pos[1][50] = 8300000;
    pos[1][51] = 8388607;
    neg = pos;
    neg[1][50] = -8300000;
    neg[1][51] = -8388607;
    Channels a(pos), b(neg);
    LBR_Limiter la = freshLimiter(), lb = freshLimiter();
    const auto oa = run(a, la, bytes), ob = run(b, lb, bytes);
    EXPECT_EQ(la.gain, lb.gain);
    EXPECT_EQ(la.countdown, lb.countdown);
    EXPECT_EQ(oa[0], ob[0]) << bytes;
    // Proves that the peaks really caused a reduction; two untouched outputs would also be equal.
    EXPECT_LT(oa[0][100], bytes == 2 ? (1000000 + 128) >> 8 : 1000000);
  }
}

TEST(LbrLimiter, FullScaleNegativeEdgeAndPositiveClip) {
  std::vector<std::vector<zorInt32>> d = {{8388608, -8388608, 8388607}};
  Channels in(d);
  LBR_Limiter l = freshLimiter();
  l.threshold = INT32_MAX;  // keep the gain at 0 for the whole check
  // The range isn't symmetric: 8388608 is one too large and becomes 8388607, while -8388608 still
  // fits.
  const auto out = run(in, l, 3);
  EXPECT_EQ(out[0][0], 8388607);
  EXPECT_EQ(out[0][1], -8388608);
  EXPECT_EQ(out[0][2], 8388607);
}

TEST(LbrLimiter, InterleavedEqualsSeparateBuffers) {
  std::mt19937 rng(9);
  for (int ch : {1, 2, 3, 6, 8}) {
    std::vector<std::vector<zorInt32>> d(static_cast<size_t>(ch), std::vector<zorInt32>(1024));
    for (auto &c : d)
      for (auto &v : c) v = static_cast<zorInt32>(rng() % 20000001) - 10000000;  // often above the threshold
    for (int bytes : {2, 3}) {
      Channels a(d), b(d);
      LBR_Limiter la = freshLimiter(), lb = freshLimiter();
      EXPECT_EQ(run(a, la, bytes), runSeparate(b, lb, bytes)) << ch << " " << bytes;
      EXPECT_EQ(la.gain, lb.gain);
      // The limiter must still be reducing at the end, so the equality above covers scaled samples
      // too and not only plain packing.
      EXPECT_LT(la.gain, 0);
    }
  }
}

TEST(LbrLimiter, FieldsAfterInitialisation) {
  LBR_Limiter l = freshLimiter();
  // 49177344 / 2048 is 24012.375, which the conversion cuts to 24012.
  EXPECT_EQ(l.release, static_cast<zorInt32>(49177344.0f / 2048.0f));
  EXPECT_EQ(l.attackLength, 0x230000);
  EXPECT_EQ(l.maxStep, 57924384);
  EXPECT_EQ(l.threshold, 7919356);
  // The reduction bound at its two clamps: a -3 dB and a -0.3 dB cut, scaled by 2^31.
  EXPECT_NEAR(lbrdec_LimiterMaxReduction(0, 2), (1 - std::pow(10.0, -3.0 / 20)) * 2147483648.0, 2);
  EXPECT_NEAR(lbrdec_LimiterMaxReduction(100000000, 1), (1 - std::pow(10.0, -0.3 / 20)) * 2147483648.0, 2000);
  EXPECT_NEAR(lbrdec_LimiterMaxReduction(1000, 5), (1 - std::pow(10.0, -3.0 / 20)) * 2147483648.0, 2);
  // In between: a = 32000 / 64000 x 3 x 0.5 = 0.75, d = -3 x 0.75^1.4.
  const double d = -3 * std::pow(0.75, 1.4);
  // The cut is about -2.01 dB, which leaves 0.794 of the level, so the bound is near 0.206 x 2^31.
  // The wider tolerance of 256 is still only about one part in ten million of full scale.
  EXPECT_NEAR(lbrdec_LimiterMaxReduction(64000, 2), (1 - std::pow(10.0, d / 20)) * 2147483648.0, 256);
}

}  // namespace

TEST(LbrLimiter, SeparateBuffersGiveTheInterleavedBitsWithAndWithoutVectorKernels) {
  // Quiet runs next to the threshold, loud instants that start an attack
  // and its release, full-scale words, lengths that leave partial runs.
  const zorInt32 t = freshLimiter().threshold;
  // The first four edges pass unchanged, the rest are loud; loud ones come
  // only in the last tenth, after a release that ends at an odd instant.
  const zorInt32 edges[] = {t, -t, 127, -128, t + 1, -t - 1, INT32_MAX, INT32_MIN, 8388607, -8388608};
  std::mt19937 rng(7);
  for (int ch : {1, 2, 6, 10})
    for (int n : {1, 7, 8, 9, 23, 64, 1000})
      for (int bytes : {2, 3})
        for (int releasing : {0, 13}) {
          SCOPED_TRACE(testing::Message() << ch << " " << n << " " << bytes << " " << releasing);
          std::vector<std::vector<zorInt32>> d(static_cast<size_t>(ch), std::vector<zorInt32>(static_cast<size_t>(n)));
          for (auto &c : d)
            for (int j = 0; j < n; ++j) {
              // The integer division gives runs shorter than 10 no loud tail at all, 23 samples a
              // tail of 2 and 1000 samples one of 100.
              const bool tail = j >= n - n / 10;
              c[static_cast<size_t>(j)] = rng() % 8 == 0 ? edges[rng() % (tail ? 10 : 4)]
                                                         : static_cast<zorInt32>(rng() % (2u * static_cast<unsigned>(t) + 1)) - t;
            }
          Channels a(d), b(d), c(d);
          LBR_Limiter la = freshLimiter();
          // With 13 the limiter starts in the middle of a release, at -13 x 24012 = -312156.
          la.gain = -releasing * la.release;
          // Copied before the first run changes la, so all three runs begin with the same state.
          LBR_Limiter lb = la, lc = la;
          const auto interleaved = run(a, la, bytes);
          // The switch outlives this call. It is turned on again before the assertions, which can
          // leave the test early, so a failure doesn't leave later tests without vector kernels.
          zor::cmfb::allowVectorKernels(false);
          const auto plain = runSeparate(b, lb, bytes);
          zor::cmfb::allowVectorKernels(true);
          const auto vector = runSeparate(c, lc, bytes);
          ASSERT_EQ(plain, interleaved);
          ASSERT_EQ(vector, interleaved);
          EXPECT_EQ(lb.gain, la.gain);
          EXPECT_EQ(lc.gain, la.gain);
          EXPECT_EQ(lc.countdown, la.countdown);
          EXPECT_EQ(lc.step, la.step);
        }
}
