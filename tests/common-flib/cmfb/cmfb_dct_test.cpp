// Fast DCT-IV (lossy and lossless) against a double-precision reference.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cmfb_support.h"

namespace {

// Evaluates the cosine sum directly in double precision and holds the fast forms to it within a
// tolerance set for each case, calling them through one function-pointer type. The remaining tests
// need no reference: they check the first outputs of an impulse, the input size at which the
// lossless forms begin to pre-scale, and the 24-bit range of the output.
std::vector<double> reference(const std::vector<zorInt32> &x, int n, double scale) {
  std::vector<double> y(n, 0.0);
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < n; ++i) y[k] += x[i] * std::cos(M_PI * (2 * i + 1) * (2 * k + 1) / (4.0 * n));
  for (auto &v : y) v *= scale;
  return y;
}

using Dct = void (*)(zorInt32 *, zorInt32 *);

struct DctCase {
  const char *name;
  Dct dct;
  int n;
  // Factor from the plain cosine sum to the output scale of the function under test.
  double scale;
  int inputs;  // nonzero inputs (the 64-point lossless form reads 32)
  double amplitude;
  // LSB. Rounding errors of the inner stages are multiplied by the large
  // secants of the last outputs (about 20 at k = N-1), hence more than 1 LSB.
  double tolerance;
};

}  // namespace

TEST(CmfbDct, ImpulseGivesTheQuartedCosines) {
  zorInt32 in[32] = {}, out[32];
  // At scale 0.25 the impulse becomes 262144, and output k is that times cos(pi * (2k + 1) / 128):
  // for k = 0, 262144 * 0.999699 = 262065.
  in[0] = 1 << 20;
  zor_flib_cmfb_i32_fastdct_32(in, out);
  EXPECT_EQ(out[0], 262065);
  EXPECT_EQ(out[1], 261434);
  EXPECT_EQ(out[2], 260172);
  EXPECT_EQ(out[3], 258285);
}

TEST(CmfbDct, MatchesDoubleReferenceWithinAFewLsb) {
  const DctCase cases[] = {
      {"lossy 32", zor_flib_cmfb_i32_fastdct_32, 32, 0.25, 32, 1e8, 12},
      {"lossy 64", zor_flib_cmfb_i32_fastdct_64, 64, 0.25 / std::sqrt(2.0), 64, 1e8, 24},
      {"lossless 32 small", zor_flib_cmfb_i32_fastdct_32_lossless, 32, 0.25, 32, 1.2e5, 12},
      {"lossless 32 pre-scaled", zor_flib_cmfb_i32_fastdct_32_lossless, 32, 0.25, 32, 1e6, 48},
      {"lossless 64 small", zor_flib_cmfb_i32_fastdct_64_lossless, 64, 0.25 / std::sqrt(2.0), 32, 1.2e5, 24},
      {"lossless 64 pre-scaled", zor_flib_cmfb_i32_fastdct_64_lossless, 64, 0.25 / std::sqrt(2.0), 32, 1e6, 96},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed = 1; seed <= 50; ++seed) {
      auto x = cmfbtest::noise(static_cast<size_t>(c.n), c.amplitude, seed);
      // The reference sums over all n inputs, so those the function does not read must be zero or
      // the two would differ.
      for (int i = c.inputs; i < c.n; ++i) x[i] = 0;
      const auto ref = reference(x, c.n, c.scale);
      std::vector<zorInt32> in = x, out(c.n);
      c.dct(in.data(), out.data());
      for (int k = 0; k < c.n; ++k) ASSERT_NEAR(out[k], ref[k], c.tolerance) << "k " << k << " seed " << seed;
    }
  }
}

TEST(CmfbDct, LosslessPreScalesOnlyAboveTheAbsoluteSumLimit) {
  // A prescaled transform is post-scaled by 4, so every output is a multiple of 4.
  for (auto dct : {zor_flib_cmfb_i32_fastdct_32_lossless, zor_flib_cmfb_i32_fastdct_64_lossless}) {
    zorInt32 at_limit[64] = {}, above[64] = {}, out_at[64], out_above[64];
    // The absolute values add up to 4194301 + 3 = 4194304, still not pre-scaled; the other array
    // reaches 4194305 and is.
    at_limit[0] = 4194304 - 3;
    at_limit[5] = -3;
    above[0] = 4194304 - 3;
    above[5] = -4;
    dct(at_limit, out_at);
    dct(above, out_above);
    // One output that is not a multiple of 4 is enough, since an unscaled output can be a multiple
    // by chance.
    bool any_not_multiple = false;
    for (int k = 0; k < 32; ++k) {
      any_not_multiple |= (out_at[k] % 4) != 0;
      ASSERT_EQ(out_above[k] % 4, 0) << k;
    }
    EXPECT_TRUE(any_not_multiple);
  }
}

TEST(CmfbDct, LosslessStaysWithin24BitsOnFullScaleInput) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    auto x = cmfbtest::noise(64, 2147483647.0, seed);
    std::vector<zorInt32> in = x, out(64);
    zor_flib_cmfb_i32_fastdct_32_lossless(in.data(), out.data());
    for (int k = 0; k < 32; ++k) {
      // An input near 2^31 can add about 2^29 to an output at scale 0.25, far beyond 24 bits, so
      // these bounds depend on limiting inside the transform.
      ASSERT_LE(out[k], 8388607);
      ASSERT_GE(out[k], -8388608);
    }
  }
}
