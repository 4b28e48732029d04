/*
 * Runs the fixed-point transforms and double-precision references on the same seeded random input
 * and limits the largest absolute difference with bound(). The inverse transforms work in place:
 * N/2 coefficients go into the front of a buffer of N values, which then holds the N outputs.
 * Power-of-two calls need tables and FFT state set up beforehand for the same size, which Power2
 * does, while the mixed-radix transform takes its own state object. Refused calls must return -6
 * and, where a buffer is passed, leave it unchanged.
 */
#include "lbr/lbr_mdct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "support/lbr_mdct_reference.h"

namespace {

using zortest::lbr::imdctGain;
using zortest::lbr::imdctReference;
using zortest::lbr::mdctReference;

// Both ends of the range are included, and a fixed seed makes a failing case repeatable with the
// same standard library.
std::vector<zorInt32> randomCoefficients(size_t n, zorInt32 amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<zorInt32> d(-amplitude, amplitude);
  std::vector<zorInt32> x(n);
  for (auto &v : x) v = d(rng);
  return x;
}

// The length comes from want, so got must be at least as long; extra values in got are not
// compared.
double maxError(const std::vector<zorInt32> &got, const std::vector<double> &want) {
  double e = 0;
  for (size_t i = 0; i < want.size(); ++i) e = std::max(e, std::fabs(got[i] - want[i]));
  return e;
}

// Gives the relative part of bound(): with N = 256 and a peak of 10,000,000 the limit is 5 * 8 + 2
// = 42 LSB.
double peakOf(const std::vector<double> &v) {
  double p = 0;
  for (double x : v) p = std::max(p, std::fabs(x));
  return p;
}

// Rounding of every Q31 product and FFT stage (a few LSB per stage), plus
// the twiddles' single-precision error relative to the output's size.
double bound(int N, const std::vector<double> &ref) { return 5.0 * std::log2(N) + 2e-7 * peakOf(ref); }

struct Power2 {
  LBR_MDCTTables tables;
  LBR_FFTState fft;
  // EXPECT rather than ASSERT, because the fatal form returns from the function and does not
  // compile in a constructor.
  explicit Power2(int log2N) { EXPECT_EQ(lbr_InitializeMDCT(&tables, &fft, log2N), 0); }
};

// Coefficients up to 2^22, the size the filter bank's spectra reach; the
// error bound is in LSB of the output.
TEST(LbrMdct, InverseAgainstDoubleAtEveryPowerOfTwoSize) {
  for (int log2N = 5; log2N <= 9; ++log2N) {
    const int N = 1 << log2N;
    Power2 p(log2N);
    for (int factor : {1, 2, 4, 8}) {
      for (unsigned seed = 0; seed < 3; ++seed) {
        std::vector<zorInt32> X = randomCoefficients(static_cast<size_t>(N / 2), 1 << 22, seed);
        std::vector<double> Xd(X.begin(), X.end());
        const std::vector<double> ref = imdctReference(Xd, imdctGain(N, factor));
        std::vector<zorInt32> buf(static_cast<size_t>(N), 0);
        std::copy(X.begin(), X.end(), buf.begin());
        ASSERT_EQ(lbr_IMDCT(&p.tables, &p.fft, buf.data(), log2N, factor), 0);
        EXPECT_LE(maxError(buf, ref), bound(N, ref)) << N << " " << factor;
      }
    }
  }
}

TEST(LbrMdct, Inverse256AgainstDouble) {
  for (int factor : {1, 2, 4, 8}) {
    std::vector<zorInt32> X = randomCoefficients(128, 1 << 22, static_cast<unsigned>(factor));
    std::vector<double> Xd(X.begin(), X.end());
    const std::vector<double> ref = imdctReference(Xd, imdctGain(256, factor));
    std::vector<zorInt32> buf(256, 0);
    std::copy(X.begin(), X.end(), buf.begin());
    lbr_IMDCT8(buf.data(), factor);
    EXPECT_LE(maxError(buf, ref), bound(256, ref)) << factor;
    // The general transform of the same size gives the same within rounding.
    Power2 p(8);
    std::vector<zorInt32> other(256, 0);
    std::copy(X.begin(), X.end(), other.begin());
    ASSERT_EQ(lbr_IMDCT(&p.tables, &p.fft, other.data(), 8, factor), 0);
    // Each result may be off by one bound, in opposite directions, so the two can differ by twice
    // that.
    EXPECT_LE(maxError(other, std::vector<double>(buf.begin(), buf.end())), 2 * bound(256, ref));
  }
}

TEST(LbrMdct, MixedRadixInverseAgainstDouble) {
  // One state serves all the cases in turn, so changing size or mode between calls must not
  // disturb the result.
  auto state = std::make_unique<LBR_MixedFFTState>();
  struct Case {
    int N, mode;
    double factor;
  };
  // Sizes are 3 * 2^k, and the reference factor is mode / 4: mode 6 gives 1.5, mode 12 gives 3.
  const Case cases[] = {{96, 6, 1.5},  {192, 6, 1.5},  {384, 6, 1.5},  {768, 6, 1.5},
                        {192, 12, 3.0}, {384, 12, 3.0}, {768, 12, 3.0}};
  for (const Case &c : cases) {
    std::vector<zorInt32> X = randomCoefficients(static_cast<size_t>(c.N / 2), 1 << 22, static_cast<unsigned>(c.N));
    std::vector<double> Xd(X.begin(), X.end());
    const std::vector<double> ref = imdctReference(Xd, imdctGain(c.N, c.factor));
    std::vector<zorInt32> buf(static_cast<size_t>(c.N), 0);
    std::copy(X.begin(), X.end(), buf.begin());
    ASSERT_EQ(lbr_IMDCT_non2N(state.get(), buf.data(), c.N, c.mode), 0);
    EXPECT_LE(maxError(buf, ref), bound(c.N, ref)) << c.N << " " << c.mode;
  }
  std::vector<zorInt32> buf(768, 7);
  // 1536 is longer than the buffer, so the size has to be refused before any sample is touched.
  for (int N : {0, 64, 95, 128, 1536}) EXPECT_EQ(lbr_IMDCT_non2N(state.get(), buf.data(), N, 6), -6) << N;
  EXPECT_EQ(lbr_IMDCT_non2N(state.get(), buf.data(), 96, 7), -6);
  for (zorInt32 v : buf) EXPECT_EQ(v, 7);
}

TEST(LbrMdct, ForwardAgainstDouble) {
  for (int log2N = 5; log2N <= 9; ++log2N) {
    const int N = 1 << log2N;
    Power2 p(log2N);
    std::vector<zorInt32> x = randomCoefficients(static_cast<size_t>(N), 1 << 20, static_cast<unsigned>(N));
    std::vector<double> xd(x.begin(), x.end());
    const std::vector<double> ref = mdctReference(xd, imdctGain(N, 1));
    // Overwrites x, so the double copy for the reference has to be taken before this call.
    ASSERT_EQ(lbr_MDCT(&p.tables, &p.fft, x.data(), log2N), 0);
    EXPECT_LE(maxError(x, ref), 2 * bound(N, ref)) << N;
  }
}

TEST(LbrMdct, RefusalsAndTables) {
  LBR_MDCTTables t;
  LBR_FFTState fft;
  EXPECT_EQ(lbr_InitializeMDCT(&t, &fft, 10), -6);
  EXPECT_EQ(lbr_InitializeMDCT(&t, &fft, -1), -6);
  ASSERT_EQ(lbr_InitializeMDCT(&t, &fft, 7), 0);
  // N / 4 = 32 twiddles for N = 128. The tolerance grows with the angle, from about 6 LSB at k = 0
  // to about 496 at k = 31. The offset of 0.125 keeps the first cosine below 1, so it fits in Q31.
  for (int k = 0; k < 32; ++k) {
    // The angle step is 6.283186 / N: 1.1e-7 of the angle off.
    const double a = 2 * M_PI * (k + 0.125) / 128, tol = 4 + std::ldexp(a * 1.5e-7, 31);
    EXPECT_NEAR(t.cos[k], std::ldexp(std::cos(a), 31), tol) << k;
    EXPECT_NEAR(t.sin[k], std::ldexp(std::sin(a), 31), tol) << k;
  }
  std::vector<zorInt32> buf(512, 3);
  EXPECT_EQ(lbr_IMDCT(&t, &fft, buf.data(), 6, 1), -6);  // tables of another size
  EXPECT_EQ(lbr_IMDCT(&t, &fft, buf.data(), 7, 3), -6);  // no such factor
  for (zorInt32 v : buf) EXPECT_EQ(v, 3);
  // The mixed-radix twiddles follow their formula.
  for (int k = 0; k < 24; ++k) {
    // Cosine and sine alternate in one array, 96 / 4 = 24 pairs.
    EXPECT_NEAR(LbrImdctCos_Sine_24[2 * k], std::ldexp(std::cos(2 * M_PI * (k + 0.125) / 96), 31), 2) << k;
    EXPECT_NEAR(LbrImdctCos_Sine_24[2 * k + 1], std::ldexp(std::sin(2 * M_PI * (k + 0.125) / 96), 31), 2) << k;
  }
}

}  // namespace
