// The AVX2 analysis against the plain one, bit for bit: both band counts,
// the bank and the stateless forms, every output layout, block counts that
// leave a partial group of eight, pre-shifts that wrap, truncate or clear,
// and inputs at the 32-bit extremes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "cmfb_support.h"
#include "zor_flib_cmfb.h"

namespace {

using cmfbtest::Bank;

// Runs the analysis twice over the same samples, once with the vector kernels disallowed and once
// allowed, and requires equal output words and equal saved history. input() makes the samples,
// analyse() does one run and hands back a Result, and the test sweeps the combinations. The kernel
// switch set by allowVectorKernels() outlasts the call, so analyse() sets it before its first
// transform and turns it back on before returning.
enum class Input { kRandom, kExtremes, kFullScale24 };

std::vector<int32_t> input(Input kind, size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int32_t> x(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t r = rng();
    switch (kind) {
      case Input::kRandom: x[i] = static_cast<int32_t>(r); break;
      // One draw picks the value: r = 3 gives INT32_MIN, r = 4 gives INT32_MAX, and a remainder of
      // 2 gives -1 or 0 by bit 2, so r = 5 gives -1 and r = 8 gives 0.
      case Input::kExtremes: x[i] = r % 3 == 0 ? INT32_MIN : (r % 3 == 1 ? INT32_MAX : (r & 4 ? -1 : 0)); break;
      case Input::kFullScale24: x[i] = (i / (1 + r % 2 + seed % 7)) % 2 ? 8388607 : -8388608; break;
    }
  }
  return x;
}

// With a bank, out joins the words of all three calls. The stateless form leaves history empty, so
// its history comparison holds trivially.
struct Result {
  std::vector<int32_t> out;
  std::vector<int32_t> history;
};

// Three calls on one bank (state carried), or one stateless call.
Result analyse(bool vector, bool withBank, int bands, bool half, const std::vector<int32_t> &in, int count,
            int stride, int preShift) {
  zor::cmfb::allowVectorKernels(vector);
  const int bandsOut = bands == 64 && !half ? 64 : 32;
  const int blocks = count / bands;
  // A positive stride is the distance between bands, a negative one the distance between blocks.
  // 17 blocks at stride -69 need 1173 words.
  const size_t span = stride > 0 ? static_cast<size_t>(stride) * bandsOut : static_cast<size_t>(-stride) * blocks;
  Result r;
  if (withBank) {
    Bank bank(bands);
    EXPECT_EQ(bank.result(), 0);
    for (int call = 0; call < 3; ++call) {
      // The fill value stays in the gaps that a wide stride leaves. The whole span is compared, so
      // a kernel that writes into a gap shows up as a mismatch.
      std::vector<int32_t> out(span, 0x5A5A5A5A);
      const int32_t *p = in.data() + static_cast<size_t>(call) * static_cast<size_t>(count);
      const int rc = bands == 32
                         ? zor_flib_cmfb_i32_t_analysis_32band_i32i32(bank.get(), p, out.data(), stride, count,
                                                                      k_zor_flib_cmfb_nonperfect, preShift)
                         : zor_flib_cmfb_i32_t_analysis_64band_i32i32(bank.get(), p, out.data(), stride, count,
                                                                      half ? 1 : 0, preShift);
      EXPECT_EQ(rc, 0);
      r.out.insert(r.out.end(), out.begin(), out.end());
    }
    r.history.assign(bank->p_xin, bank->p_xin + 16 * bands);
  } else {
    std::vector<int32_t> out(span, 0x5A5A5A5A);
    // The stateless form reads its history from the 15 * bands samples before the pointer, so the
    // first block must start that far into the input.
    const int32_t *p = in.data() + 15 * bands;
    const int rc = bands == 32 ? zor_flib_cmfb_i32_analysis_32band_i32i32(p, out.data(), stride, count,
                                                                          k_zor_flib_cmfb_perfect, preShift)
                               : zor_flib_cmfb_i32_analysis_64band_i32i32(p, out.data(), stride, count,
                                                                          half ? 1 : 0, preShift);
    EXPECT_EQ(rc, 0);
    r.out = out;
  }
  zor::cmfb::allowVectorKernels(true);
  return r;
}

TEST(CmfbAnalysisAvx2, MatchesThePlainFormBitForBit) {
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2 on this processor";
  struct Layout {
    int blocks;
    int stride;  // 0: blocks (positive, tight); 1: blocks + 3; -1: -bands; -2: -(bands + 5)
  };
  const Layout layouts[] = {{8, 0}, {8, 1}, {11, 0}, {3, -1}, {17, -2}, {1, 1}, {16, -1}};
  unsigned seed = 1;
  for (const int bands : {32, 64})
    for (const bool half : {false, true}) {
      if (bands == 32 && half) continue;
      const int bandsOut = bands == 64 && !half ? 64 : 32;
      for (const Layout &l : layouts)
        for (const int preShift : {0, -3, -40, 5, 27, 28, 40})
          for (const Input kind : {Input::kRandom, Input::kExtremes, Input::kFullScale24})
            for (const bool withBank : {true, false}) {
              const int count = l.blocks * bands;
              // Block-major strides follow the bands written, not the bands analysed: the layout
              // {3, -1} gives -64 for the full 64-band form and -32 for the half form.
              const int stride = l.stride == 0 ? l.blocks
                                 : l.stride == 1 ? l.blocks + 3
                                 : l.stride == -1 ? -bandsOut
                                                  : -(bandsOut + 5);
              SCOPED_TRACE(testing::Message() << bands << " bands" << (half ? " (half)" : "") << ", " << l.blocks
                                              << " blocks, stride " << stride << ", pre-shift " << preShift
                                              << ", input " << static_cast<int>(kind) << (withBank ? ", bank" : ""));
              // Sized for both forms: three calls of count samples with a bank, or history plus
              // one call without.
              const auto in = input(kind, static_cast<size_t>(3 * count + 15 * bands), seed++);
              const Result plain = analyse(false, withBank, bands, half, in, count, stride, preShift);
              const Result vector = analyse(true, withBank, bands, half, in, count, stride, preShift);
              ASSERT_EQ(vector.out, plain.out);
              ASSERT_EQ(vector.history, plain.history);
            }
    }
}

}  // namespace
