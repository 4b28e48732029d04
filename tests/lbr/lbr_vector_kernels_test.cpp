// The AVX2 forms of the LBR transform kernels give the plain forms' bits.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "lbr/lbr_fft.h"
#include "lbr/lbr_filterbank.h"
#include "lbr/lbr_fft_q31.h"
#include "lbr/lbr_mdct.h"
#include "lbr/lbr_mdct_kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace {

// Random words, a share of them at the extremes where wrapping and
// saturation decide the result.
std::vector<zorInt32> words(size_t n, unsigned seed, int bits) {
  // The standard fixes the sequence of mt19937, so the seed printed by a failing assertion is
  // enough to rebuild the same input on another machine.
  std::mt19937 rng(seed);
  std::vector<zorInt32> v(n);
  for (auto &x : v) {
    // One draw in 16 gives each extreme, whatever `bits` is. The other words are shifted down with
    // their sign: bits = 24 shifts by 8 and leaves -2^23 to 2^23 - 1, while bits = 32 keeps the
    // full range. `bits` must be 1 to 32, as 0 would shift by the whole word width.
    const unsigned r = rng() % 16;
    if (r == 0) x = INT32_MIN;
    else if (r == 1) x = INT32_MAX;
    else x = static_cast<zorInt32>(rng()) >> (32 - bits);
  }
  return v;
}

TEST(LbrVectorKernels, FftQ31Avx2GivesThePlainBits) {
  // The Avx2 function is called directly below, so a processor without these instructions would
  // fault on it; hence the skip comes first.
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  for (int log2n = 2; log2n <= 7; ++log2n)
    for (unsigned seed = 0; seed < 20; ++seed) {
      const int bits = seed < 10 ? 24 : 32;
      // Two words per point: log2n = 2 gives 4 points in 8 words. Both forms work in place, so b
      // is copied from a before either runs.
      std::vector<zorInt32> a = words(size_t{2} << log2n, seed, bits), b = a;
      zor::lbr::fftQ31Plain(a.data(), log2n);
      zor::lbr::fftQ31Avx2(b.data(), log2n);
      ASSERT_EQ(a, b) << log2n << " " << seed;
    }
}

TEST(LbrVectorKernels, FftQ30Avx2GivesThePlainBits) {
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  for (int log2n = 3; log2n <= 8; ++log2n) {
    LBR_FFTState st;
    // The tables are set up with log2n + 1, one more than the size exponent handed to the kernels
    // below.
    ASSERT_EQ(lbr_InitializeFFT(&st, log2n + 1), 0);
    for (unsigned seed = 0; seed < 20; ++seed) {
      std::vector<zorInt32> a = words(size_t{2} << log2n, seed, seed < 10 ? 24 : 32), b = a;
      zor::lbr::fftQ30Plain(st.cos, st.sin, st.bitReverse, a.data(), log2n);
      // Only the vector form takes stageTwiddles. Both read the same state, so a mismatch in those
      // extra factors shows up here too.
      zor::lbr::fftQ30Avx2(st.cos, st.sin, st.bitReverse, st.stageTwiddles, b.data(), log2n);
      ASSERT_EQ(a, b) << log2n << " " << seed;
    }
  }
}

TEST(LbrVectorKernels, RotationsAvx2GiveThePlainBits) {
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  for (int N : {32, 40, 64, 96, 128, 256, 512, 768})
    for (int stride : {1, 2, 3})
      for (int shift : {0, 1})
        for (unsigned seed = 0; seed < 6; ++seed) {
          SCOPED_TRACE(testing::Message() << N << " " << stride << " " << shift << " " << seed);
          const std::vector<zorInt32> in = words(static_cast<size_t>(N), seed, 32);
          // With stride 2, cos and sin interleave in one table and sin starts one word later; with
          // strides 1 and 3 both pointers name the same words. The extra word leaves room for that
          // offset: N = 32 and stride 2 give 17 words.
          std::vector<zorInt32> tw = words(static_cast<size_t>(N / 4 * stride + 1), seed + 100, 32);
          const zorInt32 *cos = tw.data(), *sin = tw.data() + (stride == 2 ? 1 : 0);
          std::vector<zorInt32> a(static_cast<size_t>(N / 2), 0), b = a;
          zor::lbr::prerotatePlain(in.data(), a.data(), cos, sin, stride, N, shift);
          zor::lbr::prerotateAvx2(in.data(), b.data(), cos, sin, stride, N, shift);
          ASSERT_EQ(a, b);
          // The post products run on the raw input, not on the prerotated words, so each kernel is
          // checked alone. They take the count N / 4 where the prerotation takes N. The gains
          // include both ends of the 32-bit range.
          for (zorInt32 gain : {INT32_MAX, 1518500223, 1 << 29, INT32_MIN}) {
            std::vector<zorInt32> wa(static_cast<size_t>(N / 2), 0), wb = wa;
            zor::lbr::postProductsPlain(in.data(), wa.data(), cos, sin, stride, N / 4, gain);
            zor::lbr::postProductsAvx2(in.data(), wb.data(), cos, sin, stride, N / 4, gain);
            ASSERT_EQ(wa, wb) << gain;
          }
        }
}

TEST(LbrVectorKernels, OverlapAddAvx2GivesThePlainBits) {
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  for (int K : {20, 32, 48, 128, 384})
    for (unsigned seed = 0; seed < 6; ++seed) {
      const std::vector<zorInt32> y = words(static_cast<size_t>(2 * K), seed, 32);
      const std::vector<zorInt32> rise = words(static_cast<size_t>(K), seed + 50, 32);
      const std::vector<zorInt32> fall = words(static_cast<size_t>(K), seed + 60, 32);
      // The history is both input and output, so each form gets its own copy. It is compared as
      // well as the output, because an error left there would only be heard in the next block.
      std::vector<zorInt32> h1 = words(static_cast<size_t>(K), seed + 70, 32), h2 = h1;
      std::vector<zorInt32> o1(static_cast<size_t>(K)), o2(static_cast<size_t>(K));
      zor::lbr::overlapAddPlain(o1.data(), h1.data(), y.data(), rise.data(), fall.data(), K);
      zor::lbr::overlapAddAvx2(o2.data(), h2.data(), y.data(), rise.data(), fall.data(), K);
      ASSERT_EQ(o1, o2) << K << " " << seed;
      ASSERT_EQ(h1, h2) << K << " " << seed;
    }
}

TEST(LbrVectorKernels, ShortTransformAvx2GivesThePlainBits) {
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  // Besides the format's window and matrix: a full-scale window, and a
  // matrix whose columns pass 2^31 (the sums saturate), or holding -2^31.
  const zorInt32 fullWindow[4] = {INT32_MAX, INT32_MAX, 1, -INT32_MAX};
  zorInt32 wide[16], minimum[16];
  for (int i = 0; i < 16; ++i) {
    // Each entry fits in 32 bits, but two of the same sign add up to 3800000000 in magnitude, past
    // 2^31.
    wide[i] = (i % 3 == 0 ? -1 : 1) * 1900000000;
    minimum[i] = lbrdec_CoefMDCT3[i];
  }
  // This replaces one entry of the copied matrix, so it has to follow the loop. -2^31 has no
  // positive counterpart in 32 bits.
  minimum[6] = INT32_MIN;
  const struct {
    const zorInt32 *w, *m;
  } forms[] = {{lbrdec_ShortWin, lbrdec_CoefMDCT3}, {fullWindow, lbrdec_CoefMDCT3}, {lbrdec_ShortWin, wide},
               {lbrdec_ShortWin, minimum}};
  for (const auto &form : forms)
    for (int n : {1, 3, 7, 8, 9, 15, 16, 32, 63, 64})
      for (unsigned seed = 0; seed < 10; ++seed) {
        const std::vector<zorInt32> block = words(static_cast<size_t>(4 * n), seed, 32);
        std::vector<zorInt32> p1 = words(static_cast<size_t>(4 * n), seed + 30, 32), p2 = p1;
        std::vector<zorInt32> s1(static_cast<size_t>(4 * n)), s2(static_cast<size_t>(4 * n));
        zor::lbr::shortTransformPlain(block.data(), p1.data(), s1.data(), n, form.w, form.m);
        zor::lbr::shortTransformAvx2(block.data(), p2.data(), s2.data(), n, form.w, form.m);
        // The pointer difference prints the index of the form, 0 to 3; it needs `form` to be a
        // reference into the array.
        ASSERT_EQ(s1, s2) << n << " " << seed << " " << (&form - forms);
        ASSERT_EQ(p1, p2);
      }
}

TEST(LbrVectorKernels, CancelAliasAvx2GivesThePlainBits) {
  // The format's weights, the largest the vector form takes, and weights
  // it leaves to the plain form; even and odd sub-band counts.
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  const zorInt32 weights[][2] = {{lbrdec_CoefAliasCancal[0], lbrdec_CoefAliasCancal[1]},
                                 {(1 << 30) - 1, -(1 << 30) + 1},
                                 {1 << 30, 5},
                                 {INT32_MIN, INT32_MAX}};
  for (const auto &a : weights)
    for (int n : {16, 17, 18, 32, 63, 64})
      for (unsigned seed = 0; seed < 10; ++seed) {
        // The whole array of 4n words is compared, so a write outside the range that the kernel
        // was given also fails the test.
        std::vector<zorInt32> s1 = words(static_cast<size_t>(4 * n), seed, seed < 5 ? 24 : 32), s2 = s1;
        zor::lbr::cancelAliasPlain(s1.data(), 12, n - 2, a[0], a[1]);
        zor::lbr::cancelAliasAvx2(s2.data(), 12, n - 2, a[0], a[1]);
        ASSERT_EQ(s1, s2) << n << " " << seed << " " << a[0];
      }
}

// The whole inverse transform with the vector kernels switched off gives
// the same bits.
TEST(LbrVectorKernels, InverseMdctSameWithAndWithoutVectorKernels) {
  LBR_MDCTTables t;
  LBR_FFTState fft;
  for (int log2N : {6, 8, 9}) {
    ASSERT_EQ(lbr_InitializeMDCT(&t, &fft, log2N), 0);
    const int N = 1 << log2N;
    std::vector<zorInt32> X = words(static_cast<size_t>(N), static_cast<unsigned>(N), 24);
    std::vector<zorInt32> a = X, b = X;
    std::vector<zorInt32> c = words(256, static_cast<unsigned>(N) + 1, 24), d = c;
    // The switch outlives the call, so it is turned on again before the second run. No assertion
    // between the two calls can return early and leave it off for later tests.
    zor::cmfb::allowVectorKernels(false);
    lbr_IMDCT(&t, &fft, a.data(), log2N, 1);
    lbr_IMDCT8(c.data(), 2);
    zor::cmfb::allowVectorKernels(true);
    lbr_IMDCT(&t, &fft, b.data(), log2N, 1);
    lbr_IMDCT8(d.data(), 2);
    EXPECT_EQ(a, b) << N;
    EXPECT_EQ(c, d);
  }
}

}  // namespace
#endif
