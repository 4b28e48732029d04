/*
 * Checks the LPC stage from packed 4-bit codes to restored sub-band samples. ProcessLPCData reads
 * sets of eight codes into the current frame's buffer, lbr_GetLPC turns reflection codes into
 * direct-form coefficients, and LPCRestoreSubframeSubband picks a set by sub-frame and sub-band
 * and filters eight samples in place. InitializeLPCData moves the current sets to the previous
 * frame's buffer, which the first two sub-frames still use, so it has to run between frames.
 * Conversion and synthesis are compared with double-precision references within a tolerance, while
 * set choice and pass-through must match exactly.
 */
#include "lbr/lbr_lpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/lbr_writer.h"

namespace {

std::unique_ptr<LBRDEC_Decoder> newDecoder() {
  auto d = std::make_unique<LBRDEC_Decoder>();
  std::memset(d.get(), 0, sizeof *d);
  return d;
}

// Step-up recursion in double: the reference for the fixed-point conversion.
std::vector<double> stepUp(const std::vector<double> &r) {
  std::vector<double> a(r.size() + 1, 0.0);
  a[0] = 1;
  for (size_t m = 1; m <= r.size(); ++m) {
    std::vector<double> next = a;
    for (size_t i = 1; i < m; ++i) next[i] = a[i] + r[m - 1] * a[m - i];
    next[m] = r[m - 1];
    a = next;
  }
  return std::vector<double>(a.begin() + 1, a.end());
}

// Code 8 stands for a zero reflection, so the higher orders add nothing and a1 stays the first
// reflection itself: 33370618 / 2^25, about 0.9945.
TEST(LbrLpc, FirstReflectionAloneGivesA1) {
  const zorInt32 codes[8] = {15, 8, 8, 8, 8, 8, 8, 8};
  zorInt32 a[8];
  lbr_GetLPC(codes, a, 8, 0);
  EXPECT_EQ(a[0], 33370618);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(a[i], 0) << i;
}

TEST(LbrLpc, ConversionAgainstDoubleStepUp) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; ++trial) {
    zorInt32 codes[8];
    std::vector<double> r(8);
    for (int i = 0; i < 8; ++i) {
      // Codes 1 to 14 keep every |r| below 0.96 so the rounding stays small.
      codes[i] = 1 + static_cast<zorInt32>(rng() % 14);
      r[i] = lbr_LPCReflectionCoefficients[codes[i]] / 33554432.0;
    }
    zorInt32 a[8];
    lbr_GetLPC(codes, a, 8, 0);
    const std::vector<double> ref = stepUp(r);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(a[i], ref[i] * 33554432.0, 64.0) << trial << " " << i;
  }
}

TEST(LbrLpc, SynthesisAgainstADoubleFilter) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 50; ++trial) {
    zorInt32 codes[8], a[8];
    for (int i = 0; i < 8; ++i) codes[i] = 3 + static_cast<zorInt32>(rng() % 10);
    lbr_GetLPC(codes, a, 8, 0);
    // Four blocks through the kernel, the history carried over.
    zorInt32 history[8] = {};
    std::vector<double> x(8, 0.0);  // x[-8 .. -1] for the reference
    double worst = 0;
    for (int block = 0; block < 4; ++block) {
      zorInt32 e[8];
      for (int t = 0; t < 8; ++t) e[t] = static_cast<zorInt32>(rng() % 200001) - 100000;
      zorInt32 out[8];
      std::copy(e, e + 8, out);
      lbrdec_LPCSynthCore(out, history, a);
      for (int t = 0; t < 8; ++t) {
        double sum = 0;
        // Feedback is subtracted, and x.size() - k is the k-th sample before the current one. The
        // eight leading zeros give the first block a silent past.
        for (int k = 1; k <= 8; ++k) sum += a[k - 1] / 33554432.0 * x[x.size() - static_cast<size_t>(k)];
        x.push_back(e[t] - sum);
        worst = std::max(worst, std::fabs(out[t] - x.back()));
      }
      // The kernel leaves its history newest first, the order in which the next block expects it.
      for (int k = 0; k < 8; ++k) EXPECT_EQ(history[k], out[7 - k]);
    }
    // Each output rounds once; the filter's gain carries that half LSB on.
    EXPECT_LE(worst, 64.0) << trial;

    // The any-order form rounds each product on its own: within a few LSB.
    std::vector<zorInt32> sig(8 + 8, 0);
    std::vector<zorInt32> blk(8);
    for (int t = 0; t < 8; ++t) sig[8 + t] = blk[t] = static_cast<zorInt32>(rng() % 20001) - 10000;
    zorInt32 h[8] = {};
    lbrdec_LPCSynthCore(blk.data(), h, a);
    lbrdec_LPCSynthDecoder(sig.data() + 8, 8, a, 8);
    for (int t = 0; t < 8; ++t) EXPECT_NEAR(sig[8 + t], blk[t], 64) << trial << " " << t;
  }
}

// The set a sub-frame uses shows in the second output sample: with only a1
// set and x[0] = 2^20, x[1] = -round(a1 x 2^20 / 2^25) = -a1 / 32.
zorInt32 restoreAndRead(LBRDEC_Decoder *d, int subframe, int subband) {
  d->subframeIndex = static_cast<zorUInt8>(subframe);
  // Cleared so that only the impulse of this call reaches the second sample.
  std::memset(d->lpcHistory, 0, sizeof d->lpcHistory);
  zorInt32 *s = d->residualSamples[1][subband];
  for (int t = 0; t < 8; ++t) s[t] = t == 0 ? (1 << 20) : 0;
  lbrdec_LPCRestoreSubframeSubband(d, subband, 1);
  return -s[1] * 32;
}

TEST(LbrLpc, SetChosenForEachSubframe) {
  auto d = newDecoder();
  for (int buffer = 0; buffer < 2; ++buffer)
    for (int set = 0; set < 5; ++set) {
      // Every set gets its own value, a multiple of 32 x 1024, so that dividing by 32 and
      // multiplying back is exact. Buffer 0, set 0 holds 32768, which gives a second sample of
      // -1024.
      d->lpcCoefficients[buffer][1][set][0] = (buffer * 10 + set + 1) * 32 * 1024;
      d->lpcValid[buffer][1][set] = 1;
    }
  auto code = [](int buffer, int set) { return (buffer * 10 + set + 1) * 32 * 1024; };
  for (int s = 0; s < 16; ++s) {
    SCOPED_TRACE(s);
    // Sub-frames 0 and 1 use the previous frame's second set, 2 to 9 the current first set and 10
    // to 15 the current second set. Sub-band 2 has just one set per frame, number 4, and only its
    // buffer changes.
    const int buffer = s < 2 ? 0 : 1;
    const int second = (s < 2 || s >= 10) ? 1 : 0;
    EXPECT_EQ(restoreAndRead(d.get(), s, 0), code(buffer, second));
    EXPECT_EQ(restoreAndRead(d.get(), s, 1), code(buffer, 2 + second));
    EXPECT_EQ(restoreAndRead(d.get(), s, 2), code(buffer, 4));
  }
  // A missing set leaves the samples as they are.
  d->lpcValid[1][1][4] = 0;
  EXPECT_EQ(restoreAndRead(d.get(), 5, 2), 0);
}

TEST(LbrLpc, OnlySubbandsZeroToTwoAreFiltered) {
  // Regression: the sub-frame step calls the restoration for every
  // sub-band; the sets exist only for sub-bands 0 to 2.
  auto d = newDecoder();
  for (int set = 0; set < LBR_LPC_SETS; ++set) {
    // A coefficient of 0.5: were a sub-band filtered by mistake, its second sample would change
    // from 2000 to 1500. The sets go into buffer 1 because sub-frame 4 reads the current frame.
    d->lpcCoefficients[1][0][set][0] = 1 << 24;
    d->lpcValid[1][0][set] = 1;
  }
  d->subframeIndex = 4;
  for (int b : {3, 4, 10, 63, -1, 64}) {
    zorInt32 before[8];
    // Indices outside the array are only passed to the call; the test itself mustn't touch samples
    // there.
    if (b >= 0 && b < LBR_MAX_SUBBANDS) {
      for (int t = 0; t < 8; ++t) d->residualSamples[0][b][t] = before[t] = 1000 * (t + 1);
    }
    lbrdec_LPCRestoreSubframeSubband(d.get(), b, 0);
    if (b >= 0 && b < LBR_MAX_SUBBANDS) {
      for (int t = 0; t < 8; ++t) EXPECT_EQ(d->residualSamples[0][b][t], before[t]) << b;
    }
  }
}

TEST(LbrLpc, NeutralCodesPassSamplesUnchanged) {
  auto d = newDecoder();
  zortest::lbr::LsbWriter w;
  for (int set = 0; set < 5; ++set)
    for (int i = 0; i < 8; ++i) w.put(8, 4);
  std::vector<uint8_t> bytes = w.bytes();
  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(bytes.size()), static_cast<zorUInt32>(bytes.size()));
  // Sub-bands 0 and 1 take two sets each and sub-band 2 takes one, so the two calls together use
  // up the five sets written. They fill the current buffer only: sub-frames 0 and 1 pass unchanged
  // because the previous buffer has no valid set, the others because the coefficients are zero.
  lbrdec_ProcessLPCData(d.get(), &s, 0, 2, 0, 0);
  lbrdec_ProcessLPCData(d.get(), &s, 2, 3, 0, 0);
  for (int s2 = 0; s2 < 16; ++s2) {
    d->subframeIndex = static_cast<zorUInt8>(s2);
    for (int b = 0; b < 3; ++b) {
      for (int t = 0; t < 8; ++t) d->residualSamples[0][b][t] = (t * 7919 + b * 104729 + s2) % 65536 - 32768;
      zorInt32 before[8];
      std::copy(d->residualSamples[0][b], d->residualSamples[0][b] + 8, before);
      lbrdec_LPCRestoreSubframeSubband(d.get(), b, 0);
      for (int t = 0; t < 8; ++t) EXPECT_EQ(d->residualSamples[0][b][t], before[t]);
    }
  }
}

TEST(LbrLpc, ReadingStopsWhenFewerThan32BitsAreLeft) {
  auto d = newDecoder();
  zortest::lbr::LsbWriter w;
  for (int i = 0; i < 8; ++i) w.put(i == 0 ? 15 : 8, 4);  // one full set
  w.put(0xABC, 12);
  w.put(0xAB, 8);  // 24 bits in whole bytes: not enough for another set
  std::vector<uint8_t> bytes = w.bytes();
  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(bytes.size()), static_cast<zorUInt32>(bytes.size()));
  // Flags are raised beforehand to show that sets which can't be read are marked invalid, not just
  // left as they were.
  for (int c = 0; c < 2; ++c) d->lpcValid[1][c][0] = d->lpcValid[1][c][1] = 1;
  lbrdec_ProcessLPCData(d.get(), &s, 0, 2, 0, 1);
  EXPECT_EQ(d->lpcValid[1][0][0], 1);
  EXPECT_EQ(d->lpcCoefficients[1][0][0][0], 33370618);
  for (int set = 1; set < 4; ++set) EXPECT_EQ(d->lpcValid[1][0][set], 0) << set;
  for (int set = 0; set < 4; ++set) EXPECT_EQ(d->lpcValid[1][1][set], 0) << set;
  // The count still says 4 after a short read, so lpcValid tells which sets can be used.
  EXPECT_EQ(d->lpcSetCount[0], 4);
  EXPECT_EQ(d->lpcSetCount[1], 4);
  EXPECT_LE(s.bitsLeft, 0);

  // The swap moves this frame's sets to the previous frame's buffer.
  lbrdec_InitializeLPCData(d.get());
  EXPECT_EQ(d->lpcValid[0][0][0], 1);
  EXPECT_EQ(d->lpcCoefficients[0][0][0][0], 33370618);
  EXPECT_EQ(d->lpcValid[1][0][0], 0);
  EXPECT_EQ(d->lpcSetCount[0], 0);
}

}  // namespace
