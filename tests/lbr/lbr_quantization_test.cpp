#include "lbr/lbr_quantization.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<zorUInt8> levels(zorUInt32 code, int n = 32, int F = 48000) {
  std::vector<zorUInt8> l(static_cast<size_t>(n), 0);
  lbr_CalculateQuantization(code, l.data(), n, F);
  return l;
}

// Curve of step 1 alone, for the bands the reordering leaves.
int curve(int code, int i, int n, int F) {
  const int f = F * i / n;
  const int v = 18000 / (f * 12 / 1000 + 100 + 40 * ((code >> 6) & 3)) + 20 * ((code >> 3) & 7);
  return v < 96 ? 1 : v < 141 ? 2 : v < 181 ? 3 : v < 231 ? 4 : 5;
}

TEST(LbrQuantization, ProfileEdgeCases) {
  // Boost 3 over 8 bands up to 32 kHz: the curve alone is 5 4 3 2 2 2 2 2.
  struct Case {
    const char *name;
    zorUInt32 code;
    int n, F;
    std::vector<int> expected;  // first bands, worked out by hand
  };
  const std::vector<Case> cases = {
      {"pivot 0", 0x18, 8, 32000, {5, 4, 3, 2, 2, 2, 2, 2}},
      // c[0] at 3, c[1] c[2] at 0 1, c[3] to c[6] at 2 4 5 6.
      {"pivot 3", 0x1B, 8, 32000, {4, 3, 2, 5, 2, 2, 2, 2}},
      // c[0] at 7, c[1] c[2] at 0 1, c[3] to c[6] at 6 5 4 3, band 2 keeps
      // its 3, then bands 6 and 7 exchange.
      {"pivot 7", 0x1F, 8, 32000, {4, 3, 3, 2, 2, 2, 5, 2}},
      {"code 0 at 48 kHz", 0x00, 32, 48000, {3, 3}},
      {"boost 7", 0x38, 32, 48000, {5, 5, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4,
                                    4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<zorUInt8> l = levels(c.code, c.n, c.F);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(l[i], c.expected[i]) << i;
    for (int i = 8; i < c.n; ++i) EXPECT_EQ(l[static_cast<size_t>(i)], curve(static_cast<int>(c.code), i, c.n, c.F)) << i;
  }
  // Band 12 of code 0: f = 18000, v = 18000 / 316 = 56.
  EXPECT_EQ(levels(0x00)[12], 1);
  EXPECT_EQ(lbr_AbsValue(-5), 5);
  EXPECT_EQ(lbr_AbsValue(5), 5);
}

TEST(LbrQuantization, FewerThanEightBandsWritesNothing) {
  std::vector<zorUInt8> l(7, 0xEE);
  lbr_CalculateQuantization(0, l.data(), 7, 48000);
  for (zorUInt8 v : l) EXPECT_EQ(v, 0xEE);
}

}  // namespace
