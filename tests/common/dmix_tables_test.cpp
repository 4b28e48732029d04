/*
 * Checks the fixed-point downmix gain table and its reciprocal table, from quoted entries and the
 * decibel grid to the output of the generator. Index j of the inverse table pairs with index j +
 * 40 of the gain table, so the inverse covers -40 dB to 0 dB.
 */
#include "common/zor_dmix_tables.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/generated_file.h"

namespace {

TEST(DmixTables, Lengths) {
  EXPECT_EQ(GetNumElementsInDmixCoeffTable(), 241u);
  EXPECT_EQ(GetNumElementsInInvDmixCoeffTable(), 201u);
  EXPECT_EQ(sizeof dmixCoeffTable / sizeof dmixCoeffTable[0], GetNumElementsInDmixCoeffTable());
  EXPECT_EQ(sizeof invDmixCoeffTable / sizeof invDmixCoeffTable[0],
            GetNumElementsInInvDmixCoeffTable());
}

TEST(DmixTables, QuotedEntries) {
  struct Case {
    const zorInt32 *table;
    int index;
    zorInt32 value;
  };
  const Case cases[] = {
      {dmixCoeffTable, 0, 0},           {dmixCoeffTable, 1, 35},
      {dmixCoeffTable, 60, 1036},       {dmixCoeffTable, 120, 5827},
      {dmixCoeffTable, 215, 22867},     {dmixCoeffTable, 216, 23170},
      {dmixCoeffTable, 217, 23534},     {dmixCoeffTable, 240, 32768},
      {invDmixCoeffTable, 0, 6553600},  {invDmixCoeffTable, 176, 92682},
      {invDmixCoeffTable, 200, 65536},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.table[c.index], c.value)
        << (c.table == dmixCoeffTable ? "dmix " : "inv ") << c.index;
}

// Gain in dB for a table index: steps of 0.5 up to index 60 (-30 dB), 0.25 up to 120 (-15 dB),
// then 0.125 up to 240 (0 dB). Index 216 gives -15 + 12 = -3 dB.
double dmixGainDb(int i) {
  if (i <= 60) return -60.0 + 0.5 * i;
  if (i <= 120) return -30.0 + 0.25 * (i - 60);
  return -15.0 + 0.125 * (i - 120);
}

TEST(DmixTables, EntriesFollowTheirGainGrid) {
  // Entry i sits within half a step of its dB value; only the -3 dB entry
  // departs from the rounded value, and by the gap to 1/sqrt(2).
  for (int i = 1; i < 241; ++i) {
    // Entry 0 is left out because it holds 0, not the -60 dB the grid would give.
    const double exact = 32768.0 * std::pow(10.0, dmixGainDb(i) / 20.0);
    const double tolerance = i == 216 ? 28.5 : 0.5;
    EXPECT_LE(std::fabs(dmixCoeffTable[i] - exact), tolerance) << i;
  }
  EXPECT_EQ(dmixCoeffTable[216], static_cast<zorInt32>(std::lround(32768.0 / std::sqrt(2.0))));
  for (int j = 0; j < 201; ++j) {
    const double exact = 65536.0 * std::pow(10.0, -dmixGainDb(j + 40) / 20.0);
    // Index 176 pairs with gain index 216: 65536 * sqrt(2) is 92682, about 110 above the -3 dB
    // value of 92572.
    const double tolerance = j == 176 ? 110.5 : 0.5;
    EXPECT_LE(std::fabs(invDmixCoeffTable[j] - exact), tolerance) << j;
  }
}

TEST(DmixTables, MonotonicAndReciprocal) {
  for (int i = 1; i < 241; ++i) EXPECT_GT(dmixCoeffTable[i], dmixCoeffTable[i - 1]) << i;
  for (int j = 1; j < 201; ++j) EXPECT_LT(invDmixCoeffTable[j], invDmixCoeffTable[j - 1]) << j;
  // gain x reciprocal is 1.0 in Q31 to within the rounding of both entries.
  for (int j = 0; j < 201; ++j) {
    // 32768 * 65536 is 2147483648, so the last pair, j = 200, gives exactly 1.0.
    const double product = static_cast<double>(dmixCoeffTable[j + 40]) * invDmixCoeffTable[j];
    const double relative = std::fabs(product / 2147483648.0 - 1.0);
    const double bound = 0.5 / dmixCoeffTable[j + 40] + 0.5 / invDmixCoeffTable[j];
    EXPECT_LE(relative, bound) << j;
  }
}

TEST(DmixTables, CommittedFileMatchesGenerator) {
  const zortest::GeneratedFile f =
      zortest::loadGeneratedFile("gen_dmix_tables", "src/common/zor_dmix_tables.cpp");
  // An unavailable generator skips the test instead of failing it.
  if (!f.available) GTEST_SKIP() << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

}  // namespace
