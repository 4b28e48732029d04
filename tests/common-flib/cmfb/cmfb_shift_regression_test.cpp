// A 32-bit shift that wraps moves every bit out once its count reaches 32:
// the analysis pre-shift (pre_shift + 4) and the synthesis input scaling
// (4 - input_q) must then see zeros, not the sample shifted by 31.
#include <gtest/gtest.h>

#include <vector>

#include "cmfb_support.h"
#include "support/output_capture.h"

using cmfbtest::Bank;

TEST(CmfbShiftRegression, AnalysisPreShiftOf32OrMoreGivesSilence) {
  std::vector<zorInt32> x(480 + 32, 0);
  for (int i = 480; i < 512; ++i) x[i] = (i & 1) ? 3 : -5;  // odd samples: bit 0 set
  for (int pre_shift : {28, 29, 40}) {
    SCOPED_TRACE(pre_shift);
    std::vector<zorInt32> out(32, 1);
    ASSERT_EQ(zor_flib_cmfb_i32_analysis_32band_i32i32(x.data() + 480, out.data(), 1, 32, 1, pre_shift), 0);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(out[k], 0) << "band " << k;
  }
}

TEST(CmfbShiftRegression, SynthesisInputScalingOf32OrMoreGivesSilence) {
  std::vector<zorInt32> in(256, 0), out(256, 1);
  for (int i = 0; i < 256; ++i) in[i] = (i % 3 == 0) ? 1 : -1;
  for (int input_q : {-28, -40}) {
    SCOPED_TRACE(input_q);
    Bank bank(32);
    ASSERT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in.data(), 8, out.data(), 256, 1, input_q), 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], 0) << "sample " << i;
  }
}

// A stride of INT32_MIN cannot be negated: refused like any other bad layout.
TEST(CmfbShiftRegression, MostNegativeStrideIsRefused) {
  std::vector<zorInt32> in(512, 0), out(256, 0);
  Bank bank(32);
  zortest::OutputCapture quiet;
  EXPECT_EQ(zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank.get(), in.data(), INT32_MIN, out.data(), 256, 1, 0),
            -10006);
  EXPECT_EQ(zor_flib_cmfb_i32_analysis_32band_i32i32(in.data() + 480, out.data(), INT32_MIN, 32, 1, 0), -10006);
}
