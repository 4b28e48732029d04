// Coding stages of the trans-encoder: levels and scale search, bit
// allocation, LFE, the false-sync check, and whole-frame properties.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "transenc_test_util.h"
#include "transencoder/transenc1m5_tables.h"

namespace {

using namespace zortransenc;
using transenc_test::Encoder;
using transenc_test::noise;
using transenc_test::readHeader;
using transenc_test::readSubframe;
using transenc_test::tone;
using zortest::ReferenceReader;

// Checks zorEnc_Get4xLog2 against round(4 log2 x) computed in long double. Zero and negative
// inputs have no logarithm and must give 0. A rounding tie would need x = 2^((2n+1)/8), which no
// integer equals, so the reference has one right answer for each x.
TEST(TransEncLevels, Get4xLog2RoundsAtQuarterOctaveBoundaries) {
  std::mt19937_64 rng(5);
  auto reference = [](zorInt64 x) { return static_cast<int>(std::lround(4.0L * std::log2(static_cast<long double>(x)))); };
  EXPECT_EQ(zorEnc_Get4xLog2(0), 0);
  EXPECT_EQ(zorEnc_Get4xLog2(-5), 0);
  EXPECT_EQ(zorEnc_Get4xLog2(1), 0);
  EXPECT_EQ(zorEnc_Get4xLog2(2), 4);
  for (int i = 0; i < 200000; ++i) {
    const int e = static_cast<int>(rng() % 31);
    // Draws the octave first and then a value inside it, so small inputs are tested as often as
    // large ones. e = 0 yields just x = 1, and e = 30 reaches up to 2^31 - 1.
    const zorInt64 x = static_cast<zorInt64>((1ULL << e) + (rng() % (1ULL << e)));
    ASSERT_EQ(zorEnc_Get4xLog2(x), reference(x)) << x;
  }
  // Either side of every boundary of one octave high in the range.
  for (int k = 0; k < 4; ++k) {
    // 4 log2 t is 120 + k + 0.5 here, the point where the rounded result steps up. For k = 0, t is
    // about 1170923762, so the integer below must give 120 and the one above 121.
    const long double t = std::pow(2.0L, k / 4.0L + 1 / 8.0L) * 1073741824.0L;
    const zorInt64 below = static_cast<zorInt64>(std::floor(t)), above = below + 1;
    EXPECT_EQ(zorEnc_Get4xLog2(below), reference(below));
    EXPECT_EQ(zorEnc_Get4xLog2(above), reference(above));
  }
}

TEST(TransEncLevels, ScaleSearchGivesTheNearestEntryTiesLower) {
  const zorInt32 *t = rms7Bit();
  // The chosen entry is at least as near v / 2 as every other of 0..123,
  // and on a tie it is the smaller value.
  auto nearest = [t](zorUInt64 v, int got) {
    // Compares |v - 2t| instead of |v/2 - t|, which keeps the halves of odd v exact in integers.
    // For v = 5, values 2 and 3 are both at distance 1, and 2 must win. Entries that hold equal
    // values are interchangeable, because the tie test looks at the value and not at the index.
    const long long dGot = std::llabs(static_cast<long long>(v) - 2LL * t[got]);
    for (int i = 0; i <= 123; ++i) {
      const long long d = std::llabs(static_cast<long long>(v) - 2LL * t[i]);
      if (d < dGot || (d == dGot && t[i] < t[got])) return false;
    }
    return got >= 0 && got <= 123;
  };
  for (zorUInt64 v = 0; v < 4000; ++v) ASSERT_TRUE(nearest(v, search(v))) << v;
  std::mt19937 rng(9);
  for (int i = 0; i < 20000; ++i) {
    const zorUInt64 v = rng() % (2ULL * 8317638 + 100000);
    ASSERT_TRUE(nearest(v, search(v))) << v;
  }
  // An input far above twice the largest entry, and too wide for 32 bits, must stop at the last
  // entry, 123, and not run past the searched range or wrap.
  EXPECT_EQ(search(1ULL << 40), 123);
}

TEST(TransEncLevels, TransientThresholdsBySubband) {
  struct Case {
    int band;
    double ratio;  // energy of the second half over the first
    int transient;
  };
  // The pairs bracket the threshold: between 5.9 and 6.0 in subband 0, and between 11.8 and 12.001
  // in subband 19. Subbands 25 and 31 must not be marked even at huge ratios.
  const Case cases[] = {{0, 6.0, 1}, {0, 5.9, 0}, {19, 12.001, 1}, {19, 11.8, 0},
                        {10, 9.2, 1}, {25, 1000.0, 0}, {31, 1e6, 0}};
  const TransEncSetup setup = [] {
    TransEncSetup s{};
    Setup1536000(&s, 1, 0, 24, 48000, 0);
    return s;
  }();
  for (const auto &c : cases) {
    auto w = std::make_unique<TransEncWork>();
    // The ratio is one of energies, so the amplitude takes its square root. For 6.0, b rounds to
    // 244949 in the samples, which makes the real ratio 6.0000013, just on the transient side.
    const double a = 100000, b = a * std::sqrt(c.ratio);
    for (int k = 0; k < 8; ++k) {
      // A subband has 8 samples in each half of the subframe, and the second half starts 256
      // entries later. Samples of constant magnitude and alternating sign have an RMS equal to
      // that magnitude, so the expected levels are simply a and b.
      w->subbandSamples[0][8 * c.band + k] = static_cast<zorInt32>(k % 2 ? a : -a);
      w->subbandSamples[0][256 + 8 * c.band + k] = static_cast<zorInt32>(std::lround(k % 2 ? b : -b));
    }
    // Every other subband steady: never transient.
    for (int band = 0; band < 32; ++band)
      if (band != c.band)
        for (int k = 0; k < 8; ++k) w->subbandSamples[0][8 * band + k] = w->subbandSamples[0][256 + 8 * band + k] = 1000;
    const int count = ZORTransEnc_RMS_Transient(&setup, w.get(), 1);
    EXPECT_EQ(w->transient[0][c.band], c.transient) << c.band << " " << c.ratio;
    // The return value counts the marked subbands, and all but the one under test are steady, so
    // it can only be 0 or 1 here. The bit allocation takes this count as an input.
    EXPECT_EQ(count, c.transient);
    if (c.transient) {
      EXPECT_NEAR(w->rmsPairs[0][c.band][0], a, 1);
      EXPECT_NEAR(w->rmsPairs[0][c.band][1], b, 1);
    } else {
      // Without a transient the first slot holds one level over all 16 samples. For ratio 5.9 that
      // is 100000 x sqrt(3.45), about 185742.
      EXPECT_NEAR(w->rmsPairs[0][c.band][0], std::sqrt((a * a + b * b) / 2), 1);
    }
  }
}

TEST(TransEncLevels, BlockCodeDigitsAndSquareRoot) {
  const zorInt32 q[4] = {-1, 0, 1, -1};
  // q0 is the least significant base-3 digit.
  EXPECT_EQ(block_encode(q, 3, 1), 0 + 1 * 3 + 2 * 9 + 0 * 27);
  const zorInt32 top[4] = {12, 12, 12, 12};
  // All digits at their top value, 12 + 12 = 24, must give the largest four-digit code in base 25,
  // 390624.
  EXPECT_EQ(block_encode(top, 25, 12), 25 * 25 * 25 * 25 - 1);
  // The root is rounded down, so 99 gives 9 and not 10, and a negative input gives 0. The last
  // case is the largest signed 64-bit input.
  EXPECT_EQ(fixsqrt64(0), 0u);
  EXPECT_EQ(fixsqrt64(-4), 0u);
  EXPECT_EQ(fixsqrt64(99), 9u);
  EXPECT_EQ(fixsqrt64(0x7FFFFFFFFFFFFFFFLL), 3037000499u);
}

TEST(TransEncPrediction, LpcAndTreeSearchFindTheGeneratingPredictor) {
  // A signal made by one row of the table: the search must come back to a
  // row nearly as good as that one.
  const zorInt16(*rows)[4] = predictorVectors();
  zorInt16 stems[64][4];
  deriveStems(stems);
  std::mt19937 rng(3);
  std::normal_distribution<double> excitation(0, 3000);
  for (int row : {0, 1, 777, 2100, 4095}) {
    // The row's own process, driven by white noise, past its start-up.
    std::vector<zorInt32> x(200, 0);
    for (size_t n = 4; n < x.size(); ++n) {
      // A 16-bit coefficient times a 32-bit sample does not fit in 32 bits, so the sum is formed
      // in 64. The shift by 13 below means that a coefficient of 8192 stands for 1.0.
      const zorInt64 p = static_cast<zorInt64>(rows[row][0]) * x[n - 1] + static_cast<zorInt64>(rows[row][1]) * x[n - 2] +
                         static_cast<zorInt64>(rows[row][2]) * x[n - 3] + static_cast<zorInt64>(rows[row][3]) * x[n - 4];
      x[n] = static_cast<zorInt32>(p >> 13) + static_cast<zorInt32>(std::lround(excitation(rng)));
    }
    zorInt32 w[20];
    // Just the last 20 of the 200 samples are used, so the zero start of the recursion has died
    // away before the window begins.
    for (int n = 0; n < 20; ++n) w[n] = x[180 + static_cast<size_t>(n)];
    zorInt32 a[4];
    zorTranscode_lpc(w, a);
    zorInt16 target[4];
    // The shift brings the LPC result to the scale of the 16-bit table rows, and the clamp keeps a
    // large coefficient from wrapping in the cast.
    for (int i = 0; i < 4; ++i) target[i] = static_cast<zorInt16>(std::clamp(a[i] >> 10, -32768, 32767));
    const zorInt32 found = zorEnc_LPC_VQSearch(stems, target);
    ASSERT_GE(found, 0);
    ASSERT_LT(found, 4096);
    const zorUInt64 rFound = zorTranscode_ForwardADPCMLossy(w, rows[found]);
    const zorUInt64 rTrue = zorTranscode_ForwardADPCMLossy(w, rows[row]);
    // The row number itself is not compared: over 20 noisy samples another row can fit as well as
    // the generating one. The found row may cost up to 1.5 times the error of the true one.
    EXPECT_LE(rFound, rTrue + rTrue / 2) << row;
  }
}

TEST(TransEncPrediction, VectorSearchKernelMatchesThePlainForm) {
  std::mt19937 rng(13);
  // Extreme values stress the width of the arithmetic. A difference can reach 65535, which does
  // not fit in 16 bits, and four such squares add up to 17179344900, which does not fit in 32.
  const zorInt16 extremes[6] = {-32768, -32767, -1, 0, 32766, 32767};
  for (int trial = 0; trial < 20000; ++trial) {
    zorInt16 set[64][4], target[4];
    const bool edge = trial % 2 == 0;
    for (auto &v : set)
      for (auto &c : v) c = edge ? extremes[rng() % 6] : static_cast<zorInt16>(rng());
    // The subtraction wraps in unsigned arithmetic, and the cast to 16 bits turns it back into a
    // value from -10000 to 9999.
    for (auto &c : target) c = edge ? extremes[rng() % 6] : static_cast<zorInt16>(rng() % 20000 - 10000);
    // With equal rows in the set the smallest distance can occur twice. Every form must then
    // return the same index, so the order in which ties are settled is part of what a kernel has
    // to reproduce.
    if (trial % 5 == 0) std::memcpy(set[rng() % 64], set[rng() % 64], sizeof(set[0]));  // equal rows
    // A last argument of 1 asks for the plain form, which serves as the reference; 0 leaves the
    // choice to the processor and to the allowVectorKernels switch.
    const zorInt32 plain = zorEnc_NearestOf64(set, target, 1);
    // The widest form the processor has, then the 128-bit one.
    ASSERT_EQ(zorEnc_NearestOf64(set, target, 0), plain) << trial;
    zor::cmfb::allowVectorKernels(false);
    const zorInt32 narrow = zorEnc_NearestOf64(set, target, 0);
    // The switch outlives this test, so it is turned back on before the assertion: a failing
    // ASSERT returns at once and would leave later tests on the narrow form.
    zor::cmfb::allowVectorKernels(true);
    ASSERT_EQ(narrow, plain) << trial;
  }
}

TEST(TransEncPrediction, StemsAreGroupCentres) {
  zorInt16 stems[64][4];
  deriveStems(stems);
  const zorInt16(*rows)[4] = predictorVectors();
  // Every row's nearest stem is its own group's (the table's design), so the
  // tree search reaches every row.
  int misses = 0;
  for (int r = 0; r < 4096; ++r) {
    long best = -1;
    int bestG = -1;
    for (int g = 0; g < 64; ++g) {
      long d = 0;
      for (int i = 0; i < 4; ++i) d += long(rows[r][i] - stems[g][i]) * (rows[r][i] - stems[g][i]);
      if (best < 0 || d < best) {
        best = d;
        bestG = g;
      }
    }
    // The 4096 rows lie in 64 consecutive groups of 64, so the group is the row number divided by
    // 64; row 777 belongs to group 12. A row nearer to another stem could be missed by a search
    // that enters one group only.
    if (bestG != r / 64) ++misses;
  }
  EXPECT_EQ(misses, 0);
}

TransEncSetup setupFor(int channels, int lfe) {
  TransEncSetup s{};
  Setup1536000(&s, channels, lfe, 24, 48000, 0);
  return s;
}

TEST(TransEncBitAllocation, FixedAndTemplateCosts) {
  struct Case {
    int channels, lfe, headerBits, fixed, templatePerChannel, left;
  };
  // Fixed fields, template and remainder add up to the budget of 16209 bits. With five channels
  // and LFE: 2875 + 5 x 1008 + 8294 = 16209. With two channels: 1210 + 2 x 1132 + 12735 = 16209.
  const Case cases[] = {{5, 1, 336, 2875, 1008, 8294}, {2, 0, 201, 1210, 1132, 12735}};
  for (const auto &c : cases) {
    const TransEncSetup s = setupFor(c.channels, c.lfe);
    EXPECT_EQ(fixedCost(c.headerBits, &s, 0, 0), c.fixed);
    zorUInt8 abits[5][32];
    const zorInt32 tmpl = Calc_base_bits(abits, c.channels, s.amode);
    EXPECT_EQ(tmpl, c.templatePerChannel * c.channels);
    EXPECT_EQ(kFrameBitBudget - c.fixed - tmpl, c.left);
    // Each transient adds a second 7-bit scale and each predicted subband a 12-bit predictor
    // index, here 21 + 24 = 45 bits.
    EXPECT_EQ(fixedCost(c.headerBits, &s, 3, 2), c.fixed + 3 * 7 + 2 * 12);
  }
}

// Sums the audio bits of the chosen ABITS independently of the allocator. It stops at subband 30,
// because the top two subbands are sent as VQ indexes and take no part in the allocation.
int allocatedCost(const TransEncWork &w, int channels) {
  int bits = 0;
  for (int c = 0; c < channels; ++c)
    for (int b = 0; b < 30; ++b) bits += kAbitsCost[w.abits[c][b]];
  return bits;
}

TEST(TransEncBitAllocation, NeverExceedsTheBudgetAndLeavesLessThanOneStep) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 200; ++trial) {
    const int channels = 2 + static_cast<int>(rng() % 4);
    const TransEncSetup s = setupFor(channels, trial % 2);
    auto w = std::make_unique<TransEncWork>();
    for (int c = 0; c < channels; ++c)
      for (int b = 0; b < 32; ++b) w->rmsSel[c][b] = static_cast<zorInt32>(rng() % (1u << (rng() % 31)));
    const int header = 111 + 45 * channels;
    const int transients = static_cast<int>(rng() % 20), predicted = static_cast<int>(rng() % 20);
    ZORTransEnc_BitAllocation(header, &s, w.get(), transients, predicted);
    // Recomputes the total from the result, so the test does not depend on the allocator's own
    // running count.
    const int total = fixedCost(header, &s, transients, predicted) + allocatedCost(*w, channels);
    ASSERT_LE(total, kFrameBitBudget);
    bool allTop = true;
    for (int c = 0; c < channels; ++c)
      for (int b = 0; b < 30; ++b) allTop = allTop && w->abits[c][b] == 26;
    if (!allTop) {
      // At most 27 bits may stay unspent while some subband could still be raised. If all are at
      // 26 there is nothing left to buy, and the bound does not apply.
      EXPECT_GT(total, kFrameBitBudget - 28);
    }
  }
}

TEST(TransEncBitAllocation, MonoTakesTheTopResolutionEverywhere) {
  const TransEncSetup s = setupFor(1, 0);
  auto w = std::make_unique<TransEncWork>();
  for (int b = 0; b < 32; ++b) w->rmsSel[0][b] = 1000 * (b + 1);
  // At ABITS 26 a subband sends 16 codes of 23 bits, 368 bits in all. Thirty of them take 11040 of
  // the 16209 bits, so a single channel reaches the top before the budget runs out.
  ZORTransEnc_BitAllocation(156, &s, w.get(), 0, 0);
  for (int b = 0; b < 30; ++b) EXPECT_EQ(w->abits[0][b], 26) << b;
}

TEST(TransEncBitAllocation, ALoudSubbandIsServedFirst) {
  const TransEncSetup s = setupFor(2, 0);
  auto w = std::make_unique<TransEncWork>();
  for (int c = 0; c < 2; ++c)
    for (int b = 0; b < 32; ++b) w->rmsSel[c][b] = 16;
  w->rmsSel[1][5] = 1 << 24;  // 120 level units above the rest
  ZORTransEnc_BitAllocation(201, &s, w.get(), 0, 0);
  EXPECT_EQ(w->abits[1][5], 26);
  // The allocator overwrites the RMS values with levels: 4 log2(2^24) = 96, stored doubled as 192.
  // A caller that still needs the amplitudes must read them before this call.
  EXPECT_EQ(w->rmsSel[1][5], 2 * 96);  // levels written back
}

TEST(TransEncBitAllocation, EqualLevelsAreServedLastPushedFirst) {
  const TransEncSetup s = setupFor(5, 0);
  auto w = std::make_unique<TransEncWork>();
  zorUInt8 tmpl[5][32];
  const int tmplCost = Calc_base_bits(tmpl, 5, s.amode);
  // A header length that leaves exactly one step (ABITS 1 to 2, 12 bits).
  const int header = kFrameBitBudget - tmplCost - (fixedCost(0, &s, 0, 0)) - 12;
  ZORTransEnc_BitAllocation(header, &s, w.get(), 0, 0);
  for (int c = 0; c < 5; ++c)
    for (int b = 0; b < 30; ++b) EXPECT_EQ(w->abits[c][b], tmpl[c][b] + (c == 4 && b == 29 ? 1 : 0));
}

TEST(TransEncLfe, SilenceAndFullScale) {
  auto w = std::make_unique<TransEncWork>();
  const TransEncSetup s = setupFor(5, 1);
  std::vector<int32_t> zero(512, 0), full(512, 8388607);
  // IIR leaves the decimated samples in lfeSamples, and quantiseLfe then replaces them there with
  // codes and sets the scale index, so the two must run in this order. The filter memory stays in
  // the work area between frames.
  IIR(zero.data(), &s, w.get());
  quantiseLfe(w.get());
  EXPECT_EQ(w->lfeScaleIndex, 0);
  for (int v : w->lfeSamples) EXPECT_EQ(v, 0);
  // Several frames of the constant let the filter settle after the silence; the check is made on
  // the last one only.
  for (int f = 0; f < 6; ++f) {
    IIR(full.data(), &s, w.get());
    quantiseLfe(w.get());
  }
  EXPECT_EQ(w->lfeScaleIndex, 124);
  for (int v : w->lfeSamples) EXPECT_EQ(v, 29);
}

// Measures the gain of the LFE decimator at one frequency. It reads lfeSamples straight after IIR,
// without quantiseLfe, so coding error does not enter the result.
double lfeGainDb(double freq, double rate) {
  auto w = std::make_unique<TransEncWork>();
  const TransEncSetup s = setupFor(5, 1);
  const double amp = 4194304.0;
  double sum = 0;
  int count = 0;
  for (int f = 0; f < 60; ++f) {
    std::vector<int32_t> x(512);
    for (int i = 0; i < 512; ++i)
      x[i] = static_cast<int32_t>(std::lround(amp * std::sin(2 * M_PI * freq * (512.0 * f + i) / rate)));
    IIR(x.data(), &s, w.get());
    // The first 20 frames are left out while the filter settles.
    if (f >= 20)
      for (int v : w->lfeSamples) {
        sum += double(v) * v;
        ++count;
      }
  }
  const double rms = std::sqrt(sum / count);
  // The square root of 2 turns the RMS of a sine into its peak, to compare with amp. The small
  // constant keeps the logarithm finite for a silent output, at -240 dB.
  return 20 * std::log10(rms * std::sqrt(2.0) / amp + 1e-12);
}

TEST(TransEncLfe, DecimatorResponse) {
  EXPECT_NEAR(lfeGainDb(60, 48000), 0, 0.5);
  EXPECT_NEAR(lfeGainDb(100, 48000), 0, 1.0);
  EXPECT_NEAR(lfeGainDb(120, 48000), -4, 1.5);
  EXPECT_NEAR(lfeGainDb(200, 48000), -31, 3);
  // The gain is measured after decimation, so energy that folds down from these frequencies into
  // the LFE band counts as leakage too.
  for (double f : {380.0, 500.0, 1000.0, 5000.0}) EXPECT_LT(lfeGainDb(f, 48000), -88) << f;
}

TEST(TransEncLfe, HalfRateStageHasUnityGainAndCarriesHistory) {
  Encoder enc;
  ASSERT_TRUE(enc.init(1, 1, 96000));
  std::vector<int32_t> dc(1024, 1000000);
  DecimateLFE(enc.get(), dc.data());
  // The first outputs see the zero history, the rest the constant.
  EXPECT_LT(enc.get()->lfeHalfRate[0], 1000000);
  for (int m = 8; m < 512; ++m) EXPECT_NEAR(enc.get()->lfeHalfRate[m], 1000000, 1) << m;
  DecimateLFE(enc.get(), dc.data());
  // The second call starts from the constant left by the first, so even output 0 is settled; a
  // history cleared between frames would show up here.
  for (int m = 0; m < 512; ++m) EXPECT_NEAR(enc.get()->lfeHalfRate[m], 1000000, 1) << m;
  // The history belongs to the instance: another instance starts from zero.
  Encoder other;
  ASSERT_TRUE(other.init(1, 1, 96000));
  DecimateLFE(other.get(), dc.data());
  EXPECT_LT(other.get()->lfeHalfRate[0], 1000000);
}

TEST(TransEncFalseSync, ScanFindsAlignedAndHalfWordSyncs) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, zorUInt32>> words;
    int totalBits;
    int expect;
  };
  // The result is the index of the word in which the sync begins, or -1. With 20 x 32 + 17 bits,
  // word 20 holds 17 valid bits: a sync starting there does not fit, but one from word 19 needs
  // only 16 of them and is reported as 19. Order in the list does not matter, position in the
  // buffer does.
  const Case cases[] = {
      {"none", {}, 400 * 32, -1},
      {"the real sync in word 0 is not false", {{0, 0x7FFE8001u}}, 400 * 32, -1},
      {"aligned", {{5, 0x7FFE8001u}}, 400 * 32, 5},
      {"on a 16-bit boundary", {{7, 0x12347FFEu}, {8, 0x80015678u}}, 400 * 32, 7},
      {"first of two", {{9, 0x7FFE8001u}, {3, 0x00007FFEu}, {4, 0x80010000u}}, 400 * 32, 3},
      {"half a sync only", {{7, 0x12347FFEu}, {8, 0x80025678u}}, 400 * 32, -1},
      {"in the last, partial word", {{20, 0x7FFE8001u}}, 20 * 32 + 17, -1},
      {"ending in the partial word", {{19, 0x00007FFEu}, {20, 0x80010000u}}, 20 * 32 + 17, 19},
  };
  for (const auto &c : cases) {
    std::vector<zorUInt32> w(512, 0);
    for (auto [i, v] : c.words) w[static_cast<size_t>(i)] = v;
    EXPECT_EQ(findFalseSync(w.data(), c.totalBits), c.expect) << c.what;
  }
}

// One channel, every subband at ABITS 19 (16-bit linear codes) alternating
// the two halves of the sync word; `transients` subbands (from 0) send two
// scales. Packs the subframe after the header and returns its bits.
struct SyncFrame {
  TransEncSetup setup = setupFor(1, 0);
  std::unique_ptr<TransEncWork> work = std::make_unique<TransEncWork>();
  zorUInt32 words[512] = {};
  zorInt32 headerBits = 0, freeBits = 32, wordIndex = 0;
  zorUInt64 random = 0;

  explicit SyncFrame(int transients) {
    // Only the header is packed here. freeBits and wordIndex then mark where the subframe begins,
    // and they must keep that value because a repack starts from the same place.
    headerBits = PackFrmHeader(words, &freeBits, &wordIndex, &setup);
    seedVqRandom(&random, 1);
    for (int b = 0; b < 32; ++b) {
      work->abits[0][b] = b < 30 ? 19 : 0;
      work->transient[0][b] = b < transients ? 1 : 0;
      work->scaleIndex[0][b][0] = work->scaleIndex[0][b][1] = 40;
    }
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 240; ++i) {
        // 0x8001 is written as the signed code -32767, whose low 16 bits are the second half of
        // the sync. After 0x7FFE it completes the word 0x7FFE8001 whenever the codes are 16-bit
        // aligned.
        work->codes[0][256 * s + i] = (i % 2) ? static_cast<zorInt32>(0x8001u) - 65536 : 0x7FFE;
        work->codeWidths[0][256 * s + i] = 16;
      }
  }
  zorInt32 pack() {
    // Works on copies of the write position, so the members still point to the start of the
    // subframe when a test passes them to resolveFalseSync.
    zorInt32 fb = freeBits, wi = wordIndex;
    const zorInt32 bits = PackSubFrames(words, &fb, &wi, &setup, work.get(), 1, &random);
    clearTail(words, headerBits + bits);
    return bits;
  }
};

TEST(TransEncFalseSync, RepackMovesTheCodesOffTheSyncAlignment) {
  // Audio codes start at 647 + 7 t bits: 16-bit aligned for t = 15.
  SyncFrame f(15);
  // The generator state from before packing, which resolveFalseSync needs to draw the same VQ
  // indexes again when it repacks.
  const zorUInt64 before = f.random;
  const zorInt32 bits = f.pack();
  // With t = 15 the codes start at bit 752 = 47 x 16, so the pattern falls on the alignment that
  // the scan checks.
  ASSERT_GE(findFalseSync(f.words, f.headerBits + bits), 1);
  zorUInt64 random = f.random;
  const zorInt32 total = resolveFalseSync(f.words, f.headerBits, bits, f.freeBits, f.wordIndex, &f.setup,
                                          f.work.get(), 1, before, &random);
  // One more subband sends a second 7-bit scale, which moves the codes to bit 759, 7 bits off the
  // 16-bit grid.
  EXPECT_EQ(total, f.headerBits + bits + 7);
  EXPECT_EQ(findFalseSync(f.words, total), -1);
  EXPECT_EQ(f.work->transient[0][15], 1);
  // The added scale repeats the first one, so the frame decodes to the same signal although the
  // subband is now marked as a transient.
  EXPECT_EQ(f.work->scaleIndex[0][15][1], f.work->scaleIndex[0][15][0]);
  EXPECT_EQ(random, f.random);  // the VQ indexes were drawn again, the same
  // The frame reads back with the subband sending its scale twice.
  std::vector<uint8_t> bytes;
  for (zorUInt32 w : f.words)
    for (int k = 3; k >= 0; --k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
  ReferenceReader r(bytes, bytes.size() * 8);
  readHeader(r);
  const auto s = readSubframe(r, 1, false);
  EXPECT_EQ(s.end, static_cast<size_t>(total));
  EXPECT_EQ(s.tmode[0][15], 1);
  EXPECT_EQ(s.scale[0][15][1], 40);
}

TEST(TransEncFalseSync, SubbandsThatSendNoScaleAreNotChosen) {
  // Subband 14 sends nothing (9 bits fewer), so 14 transients align the codes.
  SyncFrame f(14);
  // The codes now start at 647 + 98 - 9 = 736 = 46 x 16, aligned again. Subband 14 is the first
  // without a transient but has no scale to send, so the choice must pass on to 15.
  f.work->abits[0][14] = 0;  // the first candidate has no scale to repeat
  const zorUInt64 before = f.random;
  const zorInt32 bits = f.pack();
  ASSERT_GE(findFalseSync(f.words, f.headerBits + bits), 1);
  zorUInt64 random = f.random;
  const zorInt32 total = resolveFalseSync(f.words, f.headerBits, bits, f.freeBits, f.wordIndex, &f.setup,
                                          f.work.get(), 1, before, &random);
  EXPECT_EQ(f.work->transient[0][14], 0);
  EXPECT_EQ(f.work->transient[0][15], 1);
  EXPECT_EQ(total, f.headerBits + bits + 7);
}

TEST(TransEncFalseSync, WithoutACandidateTheFrameStays) {
  SyncFrame f(30);
  const zorUInt64 before = f.random;
  const zorInt32 bits = f.pack();
  std::vector<zorUInt32> copy(f.words, f.words + 512);
  zorUInt64 random = f.random;
  const zorInt32 total = resolveFalseSync(f.words, f.headerBits, bits, f.freeBits, f.wordIndex, &f.setup,
                                          f.work.get(), 1, before, &random);
  EXPECT_EQ(total, f.headerBits + bits);
  // All 512 words are compared, so a repack that was tried and given up must leave no trace in the
  // buffer, not even behind the end of the frame.
  EXPECT_EQ(std::memcmp(copy.data(), f.words, sizeof(f.words)), 0);
}

TEST(TransEncFalseSync, RepacksNeverReachTheLastFiveWords) {
  // Two channels, a subframe that fills the whole 16209-bit allocation, and
  // audio data carrying a sync pattern at every 16-bit phase, so that each
  // repack (7 bits later) meets another one. Words 507 to 511 stay empty
  // whatever the repacks do.
  TransEncSetup setup = setupFor(2, 0);
  auto work = std::make_unique<TransEncWork>();
  zorUInt32 words[512] = {};
  zorInt32 freeBits = 32, wordIndex = 0;
  const zorInt32 headerBits = PackFrmHeader(words, &freeBits, &wordIndex, &setup);
  ASSERT_EQ(headerBits, 201);
  for (int c = 0; c < 2; ++c)
    for (int b = 0; b < 32; ++b) {
      work->abits[c][b] = 19;
      work->transient[c][b] = 0;
      work->predicted[c][b] = 0;
      work->scaleIndex[c][b][0] = work->scaleIndex[c][b][1] = 40;
    }
  // Side information 977 bits, two DSYNC 32: the audio codes take the rest.
  const int audioBits = kFrameBitBudget - headerBits - 977 - 32;
  std::vector<int> bits(static_cast<size_t>(audioBits), 0);
  for (int phase = 0; phase < 16; ++phase)
    for (int i = 0; i < 32; ++i) bits[static_cast<size_t>(64 * phase + phase + i)] = (kSyncWord >> (31 - i)) & 1;
  // A width of 0 sends nothing. Leftover widths would add bits and break the exact fill that is
  // asserted below.
  std::memset(work->codeWidths, 0, sizeof(work->codeWidths));
  for (int k = 0, at = 0; at < audioBits; ++k) {
    const int width = std::min(32, audioBits - at);
    zorUInt32 v = 0;
    for (int i = 0; i < width; ++i) v = (v << 1) | static_cast<zorUInt32>(bits[static_cast<size_t>(at + i)]);
    // The 14999 bits become 468 codes of 32 bits and one of 23. These 469 codes fit in the 2 x 240
    // places of the first subsubframe.
    const int c = k / 240, i = k % 240;  // subsubframe 0 of channel 0, then of channel 1
    work->codes[c][i] = static_cast<zorInt32>(v);
    work->codeWidths[c][i] = width;
    at += width;
  }
  zorUInt64 random = 0;
  seedVqRandom(&random, 3);
  const zorUInt64 before = random;
  zorInt32 fb = freeBits, wi = wordIndex;
  const zorInt32 subframeBits = PackSubFrames(words, &fb, &wi, &setup, work.get(), 2, &random);
  ASSERT_EQ(headerBits + subframeBits, kFrameBitBudget);
  clearTail(words, headerBits + subframeBits);
  ASSERT_GE(findFalseSync(words, headerBits + subframeBits), 1);
  const zorInt32 total = resolveFalseSync(words, headerBits, subframeBits, freeBits, wordIndex, &setup,
                                          work.get(), 2, before, &random);
  EXPECT_GT(total, kFrameBitBudget);  // it did repack
  // 507 words hold 16224 bits, 15 more than the budget. Two repacks of 7 bits reach 16223 and
  // still fit; a third would end at 16230.
  EXPECT_LE(total, 507 * 32);
  for (int i = 507; i < 512; ++i) EXPECT_EQ(words[i], 0u) << i;
}

TEST(TransEncFalseSync, HeadersNeverCarryASync) {
  for (int ch = 1; ch <= 5; ++ch)
    for (int lfe = 0; lfe <= 1; ++lfe)
      for (int rate : {44100, 48000}) {
        TransEncSetup s{};
        Setup1536000(&s, ch, lfe, 24, rate, 0);
        zorUInt32 w[512] = {};
        zorInt32 fb = 32, wi = 0;
        const zorInt32 bits = PackFrmHeader(w, &fb, &wi, &s);
        // The 32 extra zero bits let the scan cover a pattern that starts in the last bits of the
        // header and would be completed by what follows.
        EXPECT_EQ(findFalseSync(w, bits + 32), -1);
      }
}

// Builds one input per channel, a tone at a multiple of 440 Hz plus noise with its own seed, so no
// two channels are alike. The LFE input comes last, at 50 Hz, where the decimator passes it
// unchanged.
std::vector<std::vector<int32_t>> program(int channels, int lfe, size_t n, unsigned seed) {
  std::vector<std::vector<int32_t>> in;
  for (int c = 0; c < channels; ++c) {
    auto t = tone(n, 440.0 * (c + 1), 48000, 2e6);
    auto z = noise(n, 3e5, seed + static_cast<unsigned>(c));
    for (size_t i = 0; i < n; ++i) t[i] += z[i];
    in.push_back(t);
  }
  if (lfe) in.push_back(tone(n, 50, 48000, 3e6));
  return in;
}

TEST(TransEncFrame, DeterministicPerInstanceAndTheVqIndexesRunOn) {
  // Two instances encoding in turn give equal frames: neither the VQ index
  // generator nor the half-rate LFE history is shared between them.
  for (int rate : {48000, 96000}) {
    SCOPED_TRACE(rate);
    const size_t len = rate > 48000 ? 1024 : 512;
    const auto in = program(5, 1, len * 4, 21);
    Encoder a, b;
    ASSERT_TRUE(a.init(5, 1, rate));
    ASSERT_TRUE(b.init(5, 1, rate));
    std::vector<int> vqFirst;
    for (int f = 0; f < 4; ++f) {
      // The instances take turns frame by frame, so any state shared between them would be
      // advanced twice and the frames would differ.
      const int bitsA = a.encode(in, len * static_cast<size_t>(f));
      const int bitsB = b.encode(in, len * static_cast<size_t>(f));
      ASSERT_EQ(bitsA, bitsB);
      ASSERT_EQ(a.words(), b.words()) << f;
      const auto bytes = a.streamBytes();
      ReferenceReader r(bytes, bytes.size() * 8);
      readHeader(r);
      const auto s = readSubframe(r, 5, true);
      std::vector<int> vq;
      // Two VQ indexes per channel, one for each of the subbands 30 and 31.
      for (int c = 0; c < 5; ++c) vq.insert(vq.end(), s.vq[c], s.vq[c] + 2);
      if (f == 0) {
        vqFirst = vq;
      } else {
        EXPECT_NE(vq, vqFirst);
      }
    }
    // A new set-up restarts the sequence and the histories: equal input,
    // equal frames.
    ASSERT_TRUE(a.init(5, 1, rate));
    Encoder c;
    ASSERT_TRUE(c.init(5, 1, rate));
    for (int f = 0; f < 2; ++f) {
      a.encode(in, len * static_cast<size_t>(f));
      c.encode(in, len * static_cast<size_t>(f));
      EXPECT_EQ(a.words(), c.words()) << f;
    }
  }
}

TEST(TransEncFrame, SilenceCodesNothingButTheStructure) {
  Encoder enc;
  ASSERT_TRUE(enc.init(5, 1, 48000));
  std::vector<std::vector<int32_t>> in(6, std::vector<int32_t>(512, 0));
  for (int f = 0; f < 3; ++f) {
    const int bits = enc.encode(in);
    const auto bytes = enc.streamBytes();
    ReferenceReader r(bytes, bytes.size() * 8);
    readHeader(r);
    const auto s = readSubframe(r, 5, true);
    EXPECT_EQ(s.end, static_cast<size_t>(bits));
    for (int c = 0; c < 5; ++c)
      for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(s.pmode[c][b], 0);
        // The VQ subbands take the zero scale, so that nothing is rebuilt.
        EXPECT_EQ(s.scale[c][b][0], b < 30 ? 0 : kSilentScaleIndex);
        EXPECT_EQ(s.scale[c][b][1], 0);
        if (b < 30)
          for (auto code : s.codes[0][c][b]) {
            const int a = s.abits[c][b];
            // The code for silence is not 0 in a block code, because every digit is offset by half
            // the range. With 3 levels, four zeros become the digits 1, 1, 1, 1 and the code 1 + 3
            // + 9 + 27 = 40. Linear codes, above ABITS 7, use a plain 0.
            const uint32_t zero = a <= 7 ? static_cast<uint32_t>(block_encode(std::array<zorInt32, 4>{}.data(), kBlockLevels[a], (kBlockLevels[a] - 1) / 2)) : 0u;
            EXPECT_EQ(code, zero);
          }
      }
    EXPECT_EQ(s.lfeScale, 0);
    for (int v : s.lfe) EXPECT_EQ(v, 0);
  }
}

TEST(TransEncFrame, PredictionOnlyInTheLowSubbandsAndOnTheResidualLevel) {
  // Noise through a one-pole low-pass (about 80 Hz): subband 0 is strongly
  // correlated from sample to sample, so prediction pays there.
  Encoder enc;
  ASSERT_TRUE(enc.init(2, 0, 48000));
  const size_t len = 512 * 12;
  auto z = noise(len, 40000, 8);
  std::vector<int32_t> t(len);
  double y = 0;
  // The filter state y stays in double and only the output is rounded, so rounding errors do not
  // build up in the recursion.
  for (size_t i = 0; i < len; ++i) t[i] = static_cast<int32_t>(std::lround(y = 0.99 * y + z[i]));
  const std::vector<std::vector<int32_t>> in = {t, noise(len, 5e5, 9)};
  int predictedFrames = 0, plainFrames = 0, predictedScale = 0, plainScale = 0;
  for (int f = 0; f < 12; ++f) {
    enc.encode(in, 512 * static_cast<size_t>(f));
    const auto bytes = enc.streamBytes();
    ReferenceReader r(bytes, bytes.size() * 8);
    readHeader(r);
    const auto s = readSubframe(r, 2, false);
    for (int c = 0; c < 2; ++c)
      for (int b = 15; b < 32; ++b) EXPECT_EQ(s.pmode[c][b], 0) << c << " " << b;
    // The first two frames are left out of the averages, since the signal and the histories are
    // still starting up.
    if (f < 2) continue;
    if (s.pmode[0][0]) {
      ++predictedFrames;
      predictedScale += s.scale[0][0][0];
      EXPECT_EQ(s.pvq[0][0], enc.get()->work->pvq[0][0]);
    } else if (!s.tmode[0][0]) {
      ++plainFrames;
      plainScale += s.scale[0][0][0];
    }
  }
  // The scale of a predicted subband follows its residual: at least the
  // 4.4 dB that prediction must gain (about four steps of the scale table)
  // below the plain subband's.
  ASSERT_GT(plainFrames, 0);
  // The strict comparison with 3 added demands a difference of at least four scale steps. The
  // divisor is kept above zero for the case of no predicted frame, which would pass here with a
  // scale of 0 and is caught by the count check below.
  EXPECT_LT(predictedScale / std::max(predictedFrames, 1) + 3, plainScale / plainFrames);
  EXPECT_GE(predictedFrames, 3);
}

// The larger terms follow from 5 x 32 = 160 subbands, 150 of them with ABITS: 160 x 1, 150 x 5 =
// 750, 150 x 2 = 300 and 160 x 7 = 1120 bits.
TEST(TransEncFrame, SideInformationLengthForFiveChannelsAndLfe) {
  // No transient, no prediction, every ABITS above 0: the fields before the
  // audio data take 5 + 160 + 750 + 300 + 1120 + 100 + 72 = 2507 bits.
  TransEncSetup s = setupFor(5, 1);
  auto w = std::make_unique<TransEncWork>();
  for (int c = 0; c < 5; ++c)
    for (int b = 0; b < 30; ++b) w->abits[c][b] = static_cast<zorUInt8>(1 + (b % 26));
  zorUInt32 words[512] = {};
  zorInt32 fb = 32, wi = 0;
  const zorInt32 header = PackFrmHeader(words, &fb, &wi, &s);
  ASSERT_EQ(header, 336);
  int audio = 0;
  for (int c = 0; c < 5; ++c)
    for (int b = 0; b < 30; ++b) {
      const int a = w->abits[c][b];
      for (int k = 0; k < 2; ++k) {
        // Up to ABITS 7 the 8 samples go out as two block codes of four samples each. Above that
        // each sample has its own code of ABITS - 3 bits, for example 16 bits at ABITS 19. The six
        // unused places get width 0.
        const int n = a <= 7 ? 2 : 8, width = a <= 7 ? kBlockBits[a] : a - 3;
        for (int i = 0; i < 8; ++i) {
          w->codeWidths[c][256 * k + 8 * b + i] = i < n ? width : 0;
          w->codes[c][256 * k + 8 * b + i] = 0;
        }
        audio += n * width;
      }
    }
  zorUInt64 random = 0;
  const zorInt32 bits = PackSubFrames(words, &fb, &wi, &s, w.get(), 5, &random);
  // The last 32 bits are the two 16-bit DSYNC words, one after each subsubframe.
  EXPECT_EQ(bits, 2507 + audio + 32);
}

TEST(TransEncFrame, InputsBeyond24BitsStayWellDefined) {
  // Out-of-contract 32-bit samples: clamped where the arithmetic needs it,
  // never undefined (the sanitizer build checks), and the frame stays valid.
  Encoder enc;
  ASSERT_TRUE(enc.init(5, 1, 96000));
  std::vector<std::vector<int32_t>> in(6, std::vector<int32_t>(1024 * 4));
  std::mt19937 rng(77);
  for (auto &ch : in)
    for (size_t i = 0; i < ch.size(); ++i)
      ch[i] = i % 3 == 0 ? INT32_MIN : (i % 3 == 1 ? INT32_MAX : static_cast<int32_t>(rng()));
  for (int f = 0; f < 4; ++f) {
    const int bits = enc.encode(in, 1024 * static_cast<size_t>(f));
    ASSERT_GT(bits, 0);
    ASSERT_LE(bits, 2032 * 8);
    const auto bytes = enc.streamBytes();
    ReferenceReader r(bytes, bytes.size() * 8);
    readHeader(r);
    const auto s = readSubframe(r, 5, true);
    EXPECT_EQ(s.end, static_cast<size_t>(bits));
    // The second DSYNC comes after all audio codes, so finding it intact shows that their widths
    // matched what the side information announced.
    EXPECT_EQ(s.dsync[1], 0xFFFFu);
  }
}

TEST(TransEncFrame, LoudProgrammesStayWithinTheFrame) {
  struct Case {
    int channels, lfe, rate;
  };
  const Case cases[] = {{5, 1, 48000}, {5, 0, 44100}, {2, 0, 48000}, {1, 1, 48000}, {3, 1, 96000}, {4, 0, 88200}};
  for (const auto &c : cases) {
    Encoder enc;
    ASSERT_TRUE(enc.init(c.channels, c.lfe, c.rate));
    const size_t len = c.rate > 48000 ? 1024 : 512;
    std::vector<std::vector<int32_t>> in;
    for (int ch = 0; ch < c.channels + c.lfe; ++ch) in.push_back(noise(len * 6, 4e6, 100u + static_cast<unsigned>(ch)));
    // Full scale, clipped both ways.
    for (size_t i = 0; i < len; ++i) in[0][i] = (i / 7) % 2 ? 8388607 : -8388608;
    for (int f = 0; f < 6; ++f) {
      const int bits = enc.encode(in, len * static_cast<size_t>(f));
      EXPECT_GT(bits, 0);
      EXPECT_LE(bits, kFrameBitBudget + 28);
      const auto bytes = enc.streamBytes();
      ReferenceReader r(bytes, bytes.size() * 8);
      readHeader(r);
      const auto s = readSubframe(r, c.channels, c.lfe == 1);
      EXPECT_EQ(s.end, static_cast<size_t>(bits));
      EXPECT_EQ(s.dsync[0], 0xFFFFu);
      EXPECT_EQ(s.dsync[1], 0xFFFFu);
      // Rounds the length up to whole 32-bit words and checks that all bytes behind them are zero.
      // For 16209 bits that is 507 words, so the check starts at byte 2028.
      for (size_t i = (static_cast<size_t>(bits) + 31) / 32 * 4; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
    }
  }
}

}  // namespace
