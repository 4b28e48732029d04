// The analysis against a plain integer reading of its formula: windowing with
// the wrapping pre-shift and rounding, the fold with its rounding constant, then
// the DCT-IV (checked on its own elsewhere). Exact, not by SNR.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "zor_flib_cmfb.h"

namespace {

int32_t sat32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

int32_t wrapShift(int32_t v, int s) {
  if (s < 0) return v >> -s;
  if (s >= 32) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(v) << s);
}

// One block of the stateless analysis: `h` points at the oldest of 2N x 8
// history samples, the block's own N last.
std::vector<int32_t> referenceBlock(const int32_t *h, int n, const int32_t *w, int preShift) {
  std::vector<int32_t> u(2 * n), f(n), x(n);
  for (int i = 0; i < 2 * n; ++i) {
    int64_t sum = 0;
    for (int j = 0; j < 8; ++j) sum += static_cast<int64_t>(wrapShift(h[2 * n * j + i], preShift + 4)) * w[2 * n * j + i];
    u[i] = sat32((sum + (int64_t{1} << 31)) >> 32);
  }
  const int64_t half = n == 32 ? 8 : 16;
  const int shift = n == 32 ? 4 : 5;
  for (int m = 0; m < n; ++m) {
    const uint32_t s = static_cast<uint32_t>(u[m]) - static_cast<uint32_t>(u[n - 1 - m]) -
                       static_cast<uint32_t>(u[n + m]) - static_cast<uint32_t>(u[2 * n - 1 - m]) +
                       static_cast<uint32_t>(half);
    f[m] = static_cast<int32_t>(s) >> shift;
  }
  if (n == 32) {
    zor_flib_cmfb_i32_fastdct_32(f.data(), x.data());
  } else {
    zor_flib_cmfb_i32_fastdct_64(f.data(), x.data());
    for (auto &v : x) v = static_cast<int32_t>(static_cast<uint32_t>(v) * 2u);
  }
  return x;
}

}  // namespace

TEST(CmfbAnalysisExact, BothBandCountsMatchThePlainFormula) {
  std::mt19937 rng(7);
  for (const int n : {32, 64}) {
    const int blocks = 6, history = 15 * n;
    for (const int preShift : {-6, -1, 0, 3}) {
      for (const int32_t range : {1 << 23, 1 << 14, 1 << 27}) {
        SCOPED_TRACE(testing::Message() << n << " bands, pre-shift " << preShift << ", range " << range);
        std::uniform_int_distribution<int32_t> d(-range, range - 1);
        std::vector<int32_t> in(history + blocks * n);
        for (auto &v : in) v = d(rng);
        std::vector<int32_t> out(blocks * n, 0);
        const int rc = n == 32 ? zor_flib_cmfb_i32_analysis_32band_i32i32(in.data() + history, out.data(), -n,
                                                                          blocks * n, 1, preShift)
                               : zor_flib_cmfb_i32_analysis_64band_i32i32(in.data() + history, out.data(), -n,
                                                                          blocks * n, 0, preShift);
        ASSERT_EQ(rc, 0);
        const int32_t *w = n == 32 ? zor_flib_cmfb_i32_coeff_analysis_32_arm : zor_flib_cmfb_i32_coeff_analysis_64_arm;
        for (int b = 0; b < blocks; ++b) {
          const auto ref = referenceBlock(in.data() + b * n, n, w, preShift);
          for (int k = 0; k < n; ++k) ASSERT_EQ(out[b * n + k], ref[k]) << "block " << b << " band " << k;
        }
      }
    }
  }
}
