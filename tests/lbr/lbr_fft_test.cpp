/*
 * Checks the fixed-point FFTs against a direct DFT computed in double. Seeded random input goes
 * through both, and the largest difference must stay under an error budget in LSB that grows with
 * the transform size and the largest output bin. Where an exact answer exists, as for an impulse,
 * two routes to one transform or a refused size, the tests demand equality instead. The
 * power-of-two transforms first need a state built for their size; the mixed-radix ones take
 * theirs without a separate setup call.
 */
#include "lbr/lbr_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace {

using cd = std::complex<double>;

// x holds interleaved real and imaginary parts, so n is half its length. The sum is not scaled,
// which fixes the gain expected of the transforms under test: a constant 5 over 8 points gives 40
// in bin 0.
std::vector<cd> dft(const std::vector<zorInt32> &x) {
  const size_t n = x.size() / 2;
  std::vector<cd> X(n);
  for (size_t k = 0; k < n; ++k) {
    cd acc = 0;
    // Reducing m * k modulo n keeps the angle within one turn, where std::polar loses no
    // precision: for n = 256 and m = k = 255 the product 65025 becomes 1.
    for (size_t m = 0; m < n; ++m)
      acc += cd(x[2 * m], x[2 * m + 1]) * std::polar(1.0, -2.0 * M_PI * static_cast<double>(m * k % n) / n);
    X[k] = acc;
  }
  return X;
}

std::vector<zorInt32> randomData(size_t n, zorInt32 amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<zorInt32> d(-amplitude, amplitude);
  std::vector<zorInt32> x(2 * n);
  for (auto &v : x) v = d(rng);
  return x;
}

// Largest difference from the double DFT, in LSB.
double maxError(const std::vector<zorInt32> &y, const std::vector<cd> &X) {
  double e = 0;
  for (size_t k = 0; k < X.size(); ++k)
    e = std::max(e, std::abs(cd(y[2 * k], y[2 * k + 1]) - X[k]));
  return e;
}

// Bound for inputs of up to 2^20: the rounding of each stage's products
// (half an LSB twice per butterfly) and the twiddles' single-precision
// error (about 6e-8 of the output's size).
double bound(size_t n, double peak) { return 2.0 * std::log2(static_cast<double>(n)) + 1 + 2e-7 * peak; }

TEST(LbrFft, Radix2AgainstTheDft) {
  for (zorInt32 log2n = 0; log2n <= 8; ++log2n) {
    const size_t n = size_t{1} << log2n;
    LBR_FFTState state;
    // The state is sized by the real length, twice the complex one, hence log2n + 1: 128 complex
    // points need a state built with 8.
    ASSERT_EQ(lbr_InitializeFFT(&state, log2n + 1), 0);
    for (unsigned seed = 0; seed < 3; ++seed) {
      std::vector<zorInt32> x = randomData(n, 1 << 20, seed);
      const std::vector<cd> X = dft(x);
      double peak = 0;
      for (const cd &v : X) peak = std::max(peak, std::abs(v));
      ASSERT_EQ(lbr_ComplexFFT(&state, x.data(), log2n), 0);
      // For n = 256 the bound is 2 * 8 + 1 = 17 LSB plus the share of the peak.
      EXPECT_LE(maxError(x, X), bound(n, peak)) << n;
    }
  }
}

TEST(LbrFft, ImpulseGivesAConstant) {
  for (zorInt32 log2n = 0; log2n <= 8; ++log2n) {
    const size_t n = size_t{1} << log2n;
    LBR_FFTState state;
    ASSERT_EQ(lbr_InitializeFFT(&state, log2n + 1), 0);
    std::vector<zorInt32> x(2 * n, 0);
    x[0] = 1234567;
    x[1] = -765432;
    ASSERT_EQ(lbr_ComplexFFT(&state, x.data(), log2n), 0);
    for (size_t k = 0; k < n; ++k) {
      // The only non-zero sample meets a twiddle of one in each bin, so rounding has no excuse
      // here: a single LSB of difference means a stage scales or rounds a value it should pass
      // through.
      EXPECT_EQ(x[2 * k], 1234567) << n << " " << k;
      EXPECT_EQ(x[2 * k + 1], -765432) << n << " " << k;
    }
  }
}

TEST(LbrFft, Kernel128EqualsTheRadix2Transform) {
  LBR_FFTState state;
  ASSERT_EQ(lbr_InitializeFFT(&state, 8), 0);
  for (unsigned seed = 0; seed < 20; ++seed) {
    // The last ten seeds use 2^24, four times the amplitude of the first ten, to compare the two
    // routes nearer to full scale.
    std::vector<zorInt32> a = randomData(128, seed < 10 ? (1 << 22) : (1 << 30) / 64, seed);
    std::vector<zorInt32> b = a;
    ASSERT_EQ(lbr_ComplexFFT(&state, a.data(), 7), 0);
    ComplexFft128_I32(b.data());
    ASSERT_EQ(a, b) << seed;
  }
}

TEST(LbrFft, TablesAndRefusals) {
  LBR_FFTState state;
  // A non-zero fill makes even a partial write by a refused call show up in the memcmp.
  std::memset(&state, 0x5A, sizeof state);
  const LBR_FFTState before = state;
  EXPECT_EQ(lbr_InitializeFFT(&state, 10), -6);
  EXPECT_EQ(lbr_InitializeFFT(&state, -1), -6);
  EXPECT_EQ(std::memcmp(&state, &before, sizeof state), 0);

  ASSERT_EQ(lbr_InitializeFFT(&state, 8), 0);
  EXPECT_EQ(state.cos[0], 1 << 30);
  EXPECT_EQ(state.cos[64], 0);
  EXPECT_EQ(state.sin[0], 0);
  // Indices are reversed over 7 bits, for 128 points: 0000001 becomes 1000000. Entries from 128 on
  // map to themselves.
  EXPECT_EQ(state.bitReverse[1], 64);
  EXPECT_EQ(state.bitReverse[127], 127);
  EXPECT_EQ(state.bitReverse[128], 128);
  EXPECT_EQ(state.bitReverse[129], 129);
  // The tolerance follows from that step: 6.283186 exceeds 2 pi by about 6.9e-7, which at j = 63
  // turns the angle by 1.7e-7, or about 183 in Q30. The remainder is room for rounding.
  for (int j = 1; j < 64; ++j) {
    EXPECT_NEAR(state.cos[j], std::ldexp(std::cos(2 * M_PI * j / 256), 30), 260) << j;  // the angle step is 6.283186 / 256
    EXPECT_NEAR(state.sin[j], std::ldexp(std::sin(2 * M_PI * j / 256), 30), 260) << j;  // the angle step is 6.283186 / 256
  }
  // A transform of a size the state was not built for does nothing.
  std::vector<zorInt32> x = randomData(64, 1000, 1), y = x;
  EXPECT_EQ(lbr_ComplexFFT(&state, x.data(), 6), -6);
  EXPECT_EQ(x, y);
}

TEST(LbrFft, MixedRadixAgainstTheDft) {
  LBR_MixedFFTState *state = new LBR_MixedFFTState();
  for (zorInt32 n = 1; n <= 192; ++n) {
    if (192 % n != 0) continue;
    std::vector<zorInt32> x = randomData(static_cast<size_t>(n), 1 << 20, static_cast<unsigned>(n));
    const std::vector<zorInt32> input = x;
    const std::vector<cd> X = dft(x);
    double peak = 0;
    for (const cd &v : X) peak = std::max(peak, std::abs(v));
    ASSERT_EQ(lbr_ComplexFFT_non2N(state, x.data(), n), 0);
    // One point is its own transform, so it must come back unchanged.
    if (n == 1) {
      EXPECT_EQ(x, input);
    }
    // Q30 twiddles from the 192-point table: rounding only.
    EXPECT_LE(maxError(x, X), 3.0 * std::log2(n + 1.0) + 1 + 2e-9 * peak) << n;
  }
  delete state;
}

TEST(LbrFft, MixedRadixRefusesOtherSizes) {
  LBR_MixedFFTState *state = new LBR_MixedFFTState();
  std::vector<zorInt32> x = randomData(192, 1000, 3);
  const std::vector<zorInt32> y = x;
  for (zorInt32 n : {0, -4, 5, 7, 10, 100, 384}) {
    EXPECT_EQ(lbr_fft(state, x.data(), n), -6) << n;
    EXPECT_EQ(x, y);
  }
  delete state;
}

TEST(LbrFft, RadixFiveButterfly) {
  // Not reached by the sizes the transform takes, checked on its own.
  std::vector<zorInt32> x = randomData(5, 1 << 24, 9);
  std::vector<zorInt32> y(10);
  // The butterflies write to a separate output, unlike the transforms above.
  fft_root_5(0, 1, x.data(), y.data());
  EXPECT_LE(maxError(y, dft(x)), 4.0);
  std::vector<zorInt32> x3 = randomData(3, 1 << 24, 10);
  std::vector<zorInt32> y3(6);
  fft_root_3(0, 1, x3.data(), y3.data());
  EXPECT_LE(maxError(y3, dft(x3)), 2.0);
}

TEST(LbrFft, RealTransformAgainstTheDft) {
  for (zorInt32 log2N = 1; log2N <= 9; ++log2N) {
    const size_t N = size_t{1} << log2N;
    LBR_FFTState state;
    ASSERT_EQ(lbr_InitializeFFT(&state, log2N), 0);
    // N / 2 pairs are N values, read here as N real samples.
    std::vector<zorInt32> x = randomData(N / 2, 1 << 20, static_cast<unsigned>(log2N));
    std::vector<zorInt32> complexInput(2 * N, 0);
    for (size_t i = 0; i < N; ++i) complexInput[2 * i] = x[i];
    const std::vector<cd> X = dft(complexInput);
    double peak = 0;
    for (const cd &v : X) peak = std::max(peak, std::abs(v));
    ASSERT_EQ(lbr_RealFFT(&state, x.data(), log2N), 0);
    const double b = bound(N, peak) + 2;
    // Bins 0 and N / 2 of a real signal have no imaginary part, so the second one's real part
    // takes the slot of the first one's imaginary part. For N = 2 these two are the whole output.
    EXPECT_NEAR(x[0], X[0].real(), b) << N;
    EXPECT_NEAR(x[1], X[N / 2].real(), b) << N;
    for (size_t k = 1; k < N / 2; ++k) {
      EXPECT_NEAR(x[2 * k], X[k].real(), b) << N << " " << k;
      EXPECT_NEAR(x[2 * k + 1], X[k].imag(), b) << N << " " << k;
    }
  }
}

TEST(LbrFft, Cos192Table) {
  EXPECT_EQ(n2fft_cos192[0], 1 << 30);
  EXPECT_EQ(n2fft_cos192[48], 0);
  EXPECT_EQ(n2fft_cos192[96], -(1 << 30));
  // The outer modulo maps index 0 to itself instead of to 192, past the end.
  for (int i = 0; i < 192; ++i) EXPECT_EQ(n2fft_cos192[i], n2fft_cos192[(192 - i) % 192]) << i;
}

}  // namespace
