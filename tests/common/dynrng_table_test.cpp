#include "common/zor_dynrng_table.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/generated_file.h"

namespace {

TEST(DynRngTable, QuotedEntries) {
  struct Case {
    int code;
    zorInt32 value;
  };
  const Case cases[] = {{0, 0},       {1, 68},       {2, 135},     {32, 1541},  {127, 6130},
                        {128, -6165}, {129, -6097}, {224, -1541}, {255, -35}};
  for (const Case &c : cases) EXPECT_EQ(zor_dynrng_to_db_table[c.code], c.value) << c.code;
}

// The same gains stated over the code read as a signed 8-bit number: one
// straight piece per doubling of the gain.
double signedCodeGain(int k) {
  if (k >= 96) return 8 + (k - 96) / 4.0;
  if (k > 64) return 4 + (k - 64) / 8.0;
  if (k > 32) return 2 + (k - 32) / 16.0;
  if (k >= 0) return 1 + k / 32.0;
  if (k >= -32) return 1 + k / 64.0;
  if (k >= -64) return 0.5 + (k + 32) / 128.0;
  if (k >= -96) return 0.25 + (k + 64) / 256.0;
  return 0.125 + (k + 96) / 512.0;
}

TEST(DynRngTable, MatchesTheSignedCodeRule) {
  for (int code = 0; code < 256; ++code) {
    const int k = code < 128 ? code : code - 256;
    const double db = 20.0 * std::log10(signedCodeGain(k));
    EXPECT_EQ(zor_dynrng_to_db_table[code], static_cast<zorInt32>(std::floor(256.0 * db + 0.5)))
        << code;
  }
}

TEST(DynRngTable, ShapeOfTheTable) {
  // Rising through each half; the negative half is the positive one 24.08 dB
  // (1/16) lower, and 32 codes apart the gain doubles (6.02 dB).
  const double sixteenth = 256.0 * 20.0 * std::log10(16.0);
  const double doubling = 256.0 * 20.0 * std::log10(2.0);
  for (int c = 0; c < 128; ++c) {
    if (c > 0) {
      EXPECT_GT(zor_dynrng_to_db_table[c], zor_dynrng_to_db_table[c - 1]) << c;
      EXPECT_GT(zor_dynrng_to_db_table[c + 128], zor_dynrng_to_db_table[c + 127]) << c;
    }
    EXPECT_NEAR(zor_dynrng_to_db_table[c] - zor_dynrng_to_db_table[c + 128], sixteenth, 1.0) << c;
    if (c + 32 < 128) {
      EXPECT_NEAR(zor_dynrng_to_db_table[c + 32] - zor_dynrng_to_db_table[c], doubling, 1.0) << c;
    }
  }
  EXPECT_LT(zor_dynrng_to_db_table[255], 0);
}

TEST(DynRngTable, CommittedFileMatchesGenerator) {
  const zortest::GeneratedFile f =
      zortest::loadGeneratedFile("gen_dynrng_table", "src/common/zor_dynrng_table.cpp");
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

}  // namespace
