#include "lbr/lbr_filterbank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_mdct.h"
#include "support/generated_file.h"
#include "support/lbr_mdct_reference.h"

namespace {

using zortest::lbr::imdctGain;
using zortest::lbr::mdctReference;

double w(int i) { return lbrdec_LongWin[i] / 2147483648.0; }

// Largest miss of power complementarity when K lines read every (768/K)-th entry.
double miss(int K) {
  const int s = 768 / K;
  double m = 0;
  for (int i = 0; i < K; ++i) m = std::max(m, std::fabs(w(i * s) * w(i * s) + w((K - 1 - i) * s) * w((K - 1 - i) * s) - 1));
  return m;
}

TEST(LbrFilterbank, TablesAreTheGeneratorsOutput) {
  const zortest::GeneratedFile f =
      zortest::loadGeneratedFile("gen_lbr_synthesis_tables", "src/lbr/lbr_synthesis_tables.cpp");
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

TEST(LbrFilterbank, LongWindowKeepsTheFormatsEntries) {
  const std::pair<int, zorInt32> fixed[] = {{1, 196}, {2, 907}, {3, 2491}, {4, 5294}, {5, 9665},
                                            {383, 1515585774}, {384, 1521409140}};
  for (const auto &[i, v] : fixed) EXPECT_NEAR(lbrdec_LongWin[i], v, 2) << i;
  EXPECT_EQ(lbrdec_LongWin[0], 0);
  EXPECT_EQ(lbrdec_LongWin[767], 2147483647);
  // Rising; the last entries round to full scale.
  for (int i = 1; i < 768; ++i) EXPECT_GE(lbrdec_LongWin[i], lbrdec_LongWin[i - 1]) << i;
  for (int i = 1; i < 700; ++i) EXPECT_GT(lbrdec_LongWin[i], lbrdec_LongWin[i - 1]) << i;
  // Entries i and 767 - i are power complementary within rounding.
  for (int i = 0; i < 384; ++i) EXPECT_NEAR(w(i) * w(i) + w(767 - i) * w(767 - i), 1.0, 2e-9) << i;
}

TEST(LbrFilterbank, WindowMissAtEveryBlockSize) {
  // The reading of every (768/K)-th entry misses power complementarity;
  // these are the figures the design gives (the slope at the middle fixes them).
  const std::pair<int, double> bounds[] = {{24, 0.1173}, {32, 0.0876}, {48, 0.0574}, {64, 0.0422}, {96, 0.0269},
                                           {128, 0.0192}, {192, 0.0116}, {256, 0.0077}, {384, 0.0039}, {768, 1e-8}};
  for (const auto &[K, b] : bounds) {
    const double m = miss(K);
    ::testing::Test::RecordProperty("miss_K" + std::to_string(K), std::to_string(m));
    EXPECT_LE(m, b) << K;
  }
}

TEST(LbrFilterbank, ConstantTables) {
  for (int i = 0; i < 4; ++i) {
    const double a = lbrdec_ShortWin[i] / 2147483648.0, b = lbrdec_ShortWin[3 - i] / 2147483648.0;
    EXPECT_NEAR(a * a + b * b, 1.0, 1e-9) << i;
  }
  const int odd[4] = {1, 3, 5, 7};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      bool found = false;
      for (int m : odd)
        found |= std::fabs(std::fabs(lbrdec_CoefMDCT3[4 * r + c]) - 2147483648.0 / std::sqrt(8.0) * std::cos(M_PI * m / 16)) < 2;
      EXPECT_TRUE(found) << r << " " << c;
    }
}

TEST(LbrFilterbank, ShortTransformIsAnEightPointMdct) {
  // Four previous and four current samples of one sub-band, windowed by
  // the short window, give the four lines of an 8-point MDCT (gain 1/sqrt 8
  // in this layout: previous samples first).
  std::mt19937 rng(5);
  const double g = 1.0 / std::sqrt(8.0);
  for (int trial = 0; trial < 20; ++trial) {
    zorInt32 prev[4], cur[4], spectrum[4];
    for (int i = 0; i < 4; ++i) {
      prev[i] = static_cast<zorInt32>(rng() % 2000001) - 1000000;
      cur[i] = static_cast<zorInt32>(rng() % 2000001) - 1000000;
    }
    std::vector<double> x(8);
    for (int i = 0; i < 4; ++i) {
      x[static_cast<size_t>(i)] = prev[i] * (lbrdec_ShortWin[i] / 2147483648.0);
      x[static_cast<size_t>(7 - i)] = cur[3 - i] * (lbrdec_ShortWin[i] / 2147483648.0);
    }
    const std::vector<double> X = mdctReference(x, g);
    zorInt32 p[4];
    std::memcpy(p, prev, sizeof p);
    lbrdec_MDCT3_CancelAlias(cur, p, spectrum, 1);
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(spectrum[j], X[static_cast<size_t>(j)], 4) << trial << " " << j;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], cur[i]);
  }
}

TEST(LbrFilterbank, AliasCancellationFromSubband12) {
  // Same input with 8, 16 and 64 sub-bands: lines up to the top of
  // sub-band 12 are the plain short transform; the boundaries from 12/13 on
  // change the lines next to them and nothing else.
  std::mt19937 rng(8);
  for (int n : {8, 16, 64}) {
    std::vector<zorInt32> block(static_cast<size_t>(4 * n)), prev(static_cast<size_t>(4 * n));
    for (auto &v : block) v = static_cast<zorInt32>(rng() % 2000001) - 1000000;
    for (auto &v : prev) v = static_cast<zorInt32>(rng() % 2000001) - 1000000;
    std::vector<zorInt32> plain(static_cast<size_t>(4 * n)), joined(static_cast<size_t>(4 * n));
    for (int b = 0; b < n; ++b) {
      std::vector<zorInt32> p(prev.begin() + 4 * b, prev.begin() + 4 * b + 4);
      lbrdec_MDCT3_CancelAlias(block.data() + 4 * b, p.data(), plain.data() + 4 * b, 1);
    }
    std::vector<zorInt32> p = prev;
    lbrdec_MDCT3_CancelAlias(block.data(), p.data(), joined.data(), n);
    EXPECT_EQ(p, block);
    for (int line = 0; line < 4 * n; ++line) {
      const bool touched = n >= 16 && line >= 4 * 12 + 2 && line <= 4 * (n - 1) + 1;
      if (!touched) {
        EXPECT_EQ(joined[static_cast<size_t>(line)], plain[static_cast<size_t>(line)]) << n << " " << line;
      } else {
        // Each line moves by the products of its boundary only.
        const int b = (line - 2) / 4;
        const int at = (line - 2) % 4;
        const double A0 = lbrdec_CoefAliasCancal[0] / 2147483648.0, A1 = lbrdec_CoefAliasCancal[1] / 2147483648.0;
        const double x0 = plain[static_cast<size_t>(4 * b + 2)], x1 = plain[static_cast<size_t>(4 * b + 3)];
        const double x2 = plain[static_cast<size_t>(4 * b + 4)], x3 = plain[static_cast<size_t>(4 * b + 5)];
        const double want[4] = {x0 + A1 * x3 - A1 * x0, x1 + A0 * x2 - A0 * x1, x2 - A0 * x2 - A0 * x1,
                                x3 - A1 * x3 - A1 * x0};
        EXPECT_NEAR(joined[static_cast<size_t>(line)], want[at], 2) << n << " " << line;
      }
    }
  }
}

// Blocks of 2K samples at hop K, windowed and transformed in double, come
// back through the fixed-point inverse and the overlap-add: the input up to
// the window's power-complementarity miss at that K.
void reconstruct(int K) {
  const int N = 2 * K, step = 768 / K;
  std::vector<double> h(static_cast<size_t>(N));
  for (int i = 0; i < K; ++i) {
    h[static_cast<size_t>(i)] = w(i * step);
    h[static_cast<size_t>(K + i)] = w((K - 1 - i) * step);
  }
  const bool mixed = (K % 3) == 0;
  const double factor = mixed ? 1.5 : 1;  // the mixed sizes as the 1.5x mode
  const double g = imdctGain(N, factor);
  std::mt19937 rng(static_cast<unsigned>(K));
  const int blocks = 6;
  std::vector<double> x(static_cast<size_t>((blocks + 1) * K));
  for (auto &v : x) v = static_cast<double>(static_cast<int>(rng() % 2000001) - 1000000);
  LBR_MDCTTables tables;
  LBR_FFTState fft;
  auto mixedState = std::make_unique<LBR_MixedFFTState>();
  if (!mixed && N != 256) {
    ASSERT_EQ(lbr_InitializeMDCT(&tables, &fft, static_cast<zorInt32>(std::log2(N))), 0);
  }
  std::vector<zorInt32> history(static_cast<size_t>(K), 0), out(static_cast<size_t>(K));
  double worst = 0;
  for (int b = 0; b < blocks; ++b) {
    std::vector<double> seg(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) seg[static_cast<size_t>(i)] = x[static_cast<size_t>(b * K + i)] * h[static_cast<size_t>(i)];
    const std::vector<double> X = mdctReference(seg, 4.0 / N / g);
    std::vector<zorInt32> y(static_cast<size_t>(N), 0);
    for (int k = 0; k < K; ++k) y[static_cast<size_t>(k)] = static_cast<zorInt32>(std::lround(X[static_cast<size_t>(k)]));
    if (mixed) {
      ASSERT_EQ(lbr_IMDCT_non2N(mixedState.get(), y.data(), N, 6), 0);
    } else if (N == 256) {
      lbr_IMDCT8(y.data(), 1);
    } else {
      ASSERT_EQ(lbr_IMDCT(&tables, &fft, y.data(), static_cast<zorInt32>(std::log2(N)), 1), 0);
    }
    lbrdec_OverlapAdd(out.data(), history.data(), y.data(), lbrdec_LongWin, step, K);
    if (b == 0) continue;  // the first block has no predecessor
    for (int i = 0; i < K; ++i) {
      const double want = x[static_cast<size_t>(b * K + i)];
      worst = std::max(worst, std::fabs(out[static_cast<size_t>(i)] - want) / 1000000.0);
    }
  }
  // Relative to the peak: the window's miss plus the arithmetic's LSBs.
  EXPECT_LE(worst, miss(K) + 1e-4) << K;
  EXPECT_GT(worst, miss(K) * 0.2) << K;  // the miss shows: the chain uses the format's window reading
  ::testing::Test::RecordProperty("reconstruction_K" + std::to_string(K), std::to_string(worst));
}

TEST(LbrFilterbank, ForwardInverseOverlapAddReconstructAtEveryK) {
  for (int K : {32, 48, 64, 96, 128, 192, 256, 384}) {
    SCOPED_TRACE(K);
    reconstruct(K);
  }
}

std::unique_ptr<LBRDEC_Decoder> decoderFor(int rangeIndex, zorUInt32 mode) {
  auto d = std::make_unique<LBRDEC_Decoder>();
  std::memset(d.get(), 0, sizeof *d);
  d->rangeIndex = static_cast<zorUInt8>(rangeIndex);
  d->upsampleMode = mode;
  const int up = mode == LBR_UPSAMPLE_2X ? 1 : mode == LBR_UPSAMPLE_4X ? 2 : mode == LBR_UPSAMPLE_8X ? 3 : 0;
  if (mode != LBR_UPSAMPLE_1_5X && mode != LBR_UPSAMPLE_3X) {
    EXPECT_EQ(lbrdec_FilterbankInit(d.get(), &d->filterbankHistory[0][0], rangeIndex + up), 0);
  }
  return d;
}

TEST(LbrFilterbank, BlockSizesAndRefusals) {
  struct Case {
    int n;
    zorUInt32 mode;
    int K;
  };
  const Case cases[] = {{8, LBR_UPSAMPLE_NONE, 32},  {8, LBR_UPSAMPLE_1_5X, 48}, {8, LBR_UPSAMPLE_2X, 64},
                        {8, LBR_UPSAMPLE_3X, 96},    {8, LBR_UPSAMPLE_4X, 128},  {8, LBR_UPSAMPLE_8X, 256},
                        {64, LBR_UPSAMPLE_NONE, 256}, {64, LBR_UPSAMPLE_1_5X, 384}, {64, LBR_UPSAMPLE_2X, 0},
                        {32, LBR_UPSAMPLE_3X, 384},  {32, LBR_UPSAMPLE_4X, 0},   {16, LBR_UPSAMPLE_8X, 0},
                        {12, LBR_UPSAMPLE_NONE, 0}};
  for (const Case &c : cases) EXPECT_EQ(lbrdec_FilterbankBlockSize(c.n, c.mode), c.K) << c.n << " " << c.mode;
  // A block past 384 lines is refused without touching the output.
  auto d = decoderFor(3, LBR_UPSAMPLE_NONE);
  d->upsampleMode = LBR_UPSAMPLE_2X;
  EXPECT_EQ(lbrdec_FilterbankInit(d.get(), nullptr, 4), -6);
  std::vector<zorInt32> block(256, 1000), out(1024, 5);
  EXPECT_EQ(lbrdec_FilterBank128(d.get(), 0, block.data(), out.data(), 0, 6), -6);
  EXPECT_EQ(lbrdec_FilterBank128(d.get(), 10, block.data(), out.data(), 0, 6), -6);
  for (zorInt32 v : out) EXPECT_EQ(v, 5);
}

TEST(LbrFilterbank, HalfSubframeOutputSizes) {
  // rangeIndex 0: 32 samples from a 64-point inverse; the 2x mode gives 64
  // samples of the same band-limited signal, the spectrum above M zero.
  struct Case {
    int rangeIndex;
    zorUInt32 mode;
    int K;
  };
  const Case cases[] = {{0, LBR_UPSAMPLE_NONE, 32}, {0, LBR_UPSAMPLE_2X, 64},  {0, LBR_UPSAMPLE_1_5X, 48},
                        {1, LBR_UPSAMPLE_3X, 192},  {2, LBR_UPSAMPLE_NONE, 128}, {3, LBR_UPSAMPLE_NONE, 256},
                        {0, LBR_UPSAMPLE_8X, 256},  {1, LBR_UPSAMPLE_4X, 256}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.K);
    auto d = decoderFor(c.rangeIndex, c.mode);
    const int n = 8 << c.rangeIndex;
    std::vector<zorInt32> block(static_cast<size_t>(4 * n)), out(static_cast<size_t>(c.K + 8), 0x7777);
    std::mt19937 rng(static_cast<unsigned>(c.K));
    double energy = 0;
    for (int rep = 0; rep < 4; ++rep) {
      for (auto &v : block) v = static_cast<zorInt32>(rng() % 200001) - 100000;
      ASSERT_EQ(lbrdec_FilterBank128(d.get(), 2, block.data(), out.data(), 0, 3 + c.rangeIndex), 0);
      for (int i = 0; i < c.K; ++i) energy += static_cast<double>(out[static_cast<size_t>(i)]) * out[static_cast<size_t>(i)];
      for (int i = c.K; i < c.K + 8; ++i) EXPECT_EQ(out[static_cast<size_t>(i)], 0x7777);
    }
    EXPECT_GT(energy, 0);
  }
}

}  // namespace

namespace {

TEST(LbrFilterbank, WindowHalvesFollowABlockSizeChange) {
  // The halves are kept between blocks: after a change of block size the
  // output equals that of halves gathered afresh for every block.
  auto kept = decoderFor(3, LBR_UPSAMPLE_NONE), fresh = decoderFor(3, LBR_UPSAMPLE_NONE);
  std::mt19937 rng(11);
  for (int log2n : {6, 5, 6, 6, 5, 6}) {
    SCOPED_TRACE(log2n);
    const int n = 1 << log2n;
    std::vector<zorInt32> block(static_cast<size_t>(4 * n));
    for (auto &v : block) v = static_cast<zorInt32>(rng() % 2000001) - 1000000;
    std::vector<zorInt32> a(static_cast<size_t>(4 * n)), b = a;
    fresh->windowBlock = 0;
    ASSERT_EQ(lbrdec_FilterBank128(kept.get(), 1, block.data(), a.data(), 0, log2n), 0);
    ASSERT_EQ(lbrdec_FilterBank128(fresh.get(), 1, block.data(), b.data(), 0, log2n), 0);
    ASSERT_EQ(a, b);
  }
}

}  // namespace
