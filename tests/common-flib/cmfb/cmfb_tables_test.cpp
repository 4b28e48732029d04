// Properties of the generated filter-bank tables: the fixed entries and
// maxima, the doubled storage, lossless = lossy scaled, symmetry of the
// prototypes, and the DCT multipliers against their defining rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "cmfb/zor_flib_cmfb_dct_tables.h"
#include "cmfb_support.h"

namespace {

// An empty list in first skips the check of the leading words. doubled says that a second copy of
// the period follows, so 2 * words entries may be read.
struct WindowCase {
  const char *name;
  const zorInt32 *table;
  int words;   // one period
  bool doubled;
  std::vector<zorInt32> first;
  zorInt32 largest;
};

// Returns 0 for an empty range. No entry may be INT32_MIN, whose absolute value does not fit in 32
// bits.
zorInt32 largestMagnitude(const zorInt32 *t, int n) {
  zorInt32 m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, std::abs(t[i]));
  return m;
}

// Rounds halves upwards, also for negative values: 2.5 becomes 3 and -2.5 becomes -2.
int32_t roundRule(double v) { return static_cast<int32_t>(std::floor(v + 0.5)); }

}  // namespace

TEST(CmfbTables, FixedEntriesMaximaAndDoubledStorage) {
  const WindowCase cases[] = {
      {"analysis 32", zor_flib_cmfb_i32_coeff_analysis_32_arm, 512, false, {-3377, -4115, -4933, -5841}, 434613920},
      {"analysis 64", zor_flib_cmfb_i32_coeff_analysis_64_arm, 1024, false, {}, 434613920},
      {"perfect", zor_flib_cmfb_i32_coeff_32_perfect_asm, 512, true, {6, 78, 3, 33, -406}, 919434476},
      {"non-perfect", zor_flib_cmfb_i32_coeff_32_nperfect_asm, 512, true, {-6755, 316856, -8230, 287616}, 869227879},
      {"perfect lossless", zor_flib_cmfb_i32_coeff_32_perfect_lossless, 512, true, {0, 1, 0, 0, -3, -16, -10, -39},
       7183082},
      {"non-perfect lossless", zor_flib_cmfb_i32_coeff_32_nperfect_lossless, 512, true, {-53, 2475, -64, 2247, -77},
       6790843},
      {"64 lossless", zor_flib_cmfb_i32_coeff_64_nperfect_lossless, 1024, true, {-38, 1793, -38, 1709, -43}, 4802396},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(c.table[i], c.first[i]) << i;
    EXPECT_EQ(largestMagnitude(c.table, c.words), c.largest);
    // The second copy lets a reader start anywhere in the first period and run on for a full
    // period without wrapping. Tables not marked as doubled skip the loop, which would read past
    // their single period.
    for (int i = 0; c.doubled && i < c.words; ++i) ASSERT_EQ(c.table[i + c.words], c.table[i]) << i;
  }
}

TEST(CmfbTables, LosslessWindowsAreTheLossyOnesScaledBy128) {
  const std::pair<const zorInt32 *, const zorInt32 *> pairs[] = {
      {zor_flib_cmfb_i32_coeff_32_perfect_asm, zor_flib_cmfb_i32_coeff_32_perfect_lossless},
      {zor_flib_cmfb_i32_coeff_32_nperfect_asm, zor_flib_cmfb_i32_coeff_32_nperfect_lossless}};
  for (const auto &[lossy, lossless] : pairs)
    for (int i = 0; i < 512; ++i) {
      // Here halves round away from zero, unlike roundRule, so that a word and its negative scale
      // to the same magnitude. The first non-perfect word gives -6755 / 128 = -52.77, hence -53.
      const double v = lossy[i] / 128.0;
      ASSERT_EQ(lossless[i], static_cast<zorInt32>(v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5))) << i;
    }
}

TEST(CmfbTables, PrototypesAreSymmetricApartFromTheFixedWords) {
  // Tap t and tap 16N-1-t of a linear-phase prototype carry the same
  // magnitude; only words fixed to given values may differ.
  const struct {
    // Words are numbered in table order, so fixed_words excludes the first few words of the table
    // and not the first few taps.
    const zorInt32 *t;
    int bands;
    int fixed_words;
  } cases[] = {{zor_flib_cmfb_i32_coeff_32_nperfect_asm, 32, 5},
               {zor_flib_cmfb_i32_coeff_32_perfect_asm, 32, 8},
               {zor_flib_cmfb_i32_coeff_64_nperfect_lossless, 64, 5}};
  for (const auto &c : cases) {
    const int len = 16 * c.bands;
    std::vector<int> word_of_tap(len);
    for (int i = 0; i < len; ++i) word_of_tap[cmfbtest::synthesisTap(c.bands, i)] = i;
    for (int tap = 0; tap < len; ++tap) {
      // For 32 bands, tap 0 is word 0 and its mirror, tap 511, is word 481. The pair is skipped if
      // either word is fixed; otherwise a difference of 1 is allowed for rounding.
      const int a = word_of_tap[tap], b = word_of_tap[len - 1 - tap];
      if (a < c.fixed_words || b < c.fixed_words) continue;
      ASSERT_NEAR(std::abs(c.t[a]), std::abs(c.t[b]), 1) << "tap " << tap;
    }
  }
}

TEST(CmfbTables, LossyDctMultipliersFollowTheirRule) {
  // s is the factor 1 / (2 cos) for a transform of size n, with gain g and q fractional bits; c is
  // the same for the half-size stage and has n / 2 entries.
  auto s = [](int n, int k, double g, int q) { return roundRule(std::ldexp(g, q) / (2 * std::cos((2 * k + 1) * M_PI / (4 * n)))); };
  auto c = [](int n, int k, int q) { return roundRule(std::ldexp(1.0, q) / (2 * std::cos((2 * k + 1) * M_PI / (2 * n)))); };
  // This table is cut off by floor where the others are rounded, so the expected value is built
  // without roundRule.
  for (int k = 0; k < 32; ++k)
    EXPECT_EQ(zor_flib_cmfb_i32_mtt432_coef[k],
              static_cast<int32_t>(std::floor(std::ldexp(1.0, 26) / (2 * std::cos((2 * k + 1) * M_PI / 128)))));
  for (int k = 0; k < 16; ++k) {
    // The factor grows steeply towards the last k. At k = 15 it is about 10.19, which exceeds 32
    // bits with 28 fractional bits but fits with 27; the 32-point table reaches about 20.4 and
    // needs 26.
    EXPECT_EQ(zor_flib_cmfb_i32_mtt416_coef[k], s(16, k, 1, k >= 14 ? 27 : 28));
    EXPECT_EQ(zor_flib_cmfb_i32_mtt416b_coef[k], s(16, k, 1, k >= 14 ? 27 : 28));
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(zor_flib_cmfb_i32_mtt416_coef[16 + k], c(16, k, 28));
  for (int k = 0; k < 32; ++k) EXPECT_EQ(zor_flib_cmfb_i32_mtt432b_coef[k], s(32, k, 1, k >= 30 ? 26 : 28));
  for (int k = 0; k < 16; ++k) EXPECT_EQ(zor_flib_cmfb_i32_mtt432b_coef[32 + k], c(32, k, k >= 14 ? 27 : 28));
  for (int k = 0; k < 64; ++k) EXPECT_EQ(zor_flib_cmfb_i32_mtt464_coef[k], s(64, k, 0.25 / std::sqrt(2.0), 28));
  EXPECT_EQ(zor_flib_cmfb_i32_mxx2_coef[0], 189812531);
  EXPECT_EQ(zor_flib_cmfb_i32_mxx2_coef[2], s(2, 0, 1, 28));
}

TEST(CmfbTables, LosslessDctTablesFollowTheirRuleAndExceptions) {
  for (int r = 0; r < 8; ++r)
    for (int n = 0; n < 8; ++n) {
      // Each row r holds eight cosines with 23 fractional bits. The second table's column n = 0 is
      // cos 0, that is 8388608 in every row.
      EXPECT_EQ(zor_flib_cmfb_i32_dct_t4_asm[8 * r + n], std::lround(std::ldexp(std::cos((2 * r + 1) * (2 * n + 1) * M_PI / 32), 23)));
      EXPECT_EQ(zor_flib_cmfb_i32_dct_t2_asm[8 * r + n], std::lround(std::ldexp(std::cos((2 * r + 1) * n * M_PI / 16), 23)));
    }
  // Stored S part: position p of group g holds k = 8g + j, or N-8-8g + (j XOR 1).
  auto stored = [](const zorInt32 *t, int n, int k) {
    // The groups work inwards from both ends of the table, with neighbours swapped in the upper
    // half. For n = 32, k = 9 is word 17, k = 24 is word 9 and k = 25 is word 8. Every k from 0 to
    // n - 1 is found, so the final 0 is only for a k out of range.
    for (int g = 0; g < n / 16; ++g) {
      if (k >= 8 * g && k < 8 * g + 8) return t[16 * g + k - 8 * g];
      const int base = n - 8 - 8 * g;
      if (k >= base && k < base + 8) return t[16 * g + 8 + ((k - base) ^ 1)];
    }
    return 0;
  };
  auto s = [](int n, int k, double g) { return roundRule(std::ldexp(g, 23) / (2 * std::cos((2 * k + 1) * M_PI / (4 * n)))); };
  auto c = [](int n, int k) { return roundRule(std::ldexp(1.0, 23) / (2 * std::cos((2 * k + 1) * M_PI / (2 * n)))); };
  // These arrays list, in units of the last place, where the stored words depart from the rounded
  // rule. Entries left at zero demand an exact match, so regenerating a table by the plain rule
  // would fail here.
  int top32_fix[32] = {}, s16_fix[16] = {}, s32b_fix[32] = {}, top64_fix[64] = {};
  top32_fix[30] = top32_fix[31] = 1;
  s16_fix[11] = s16_fix[12] = s16_fix[14] = 1;
  s16_fix[13] = 2;
  for (auto [k, d] : {std::pair{21, 1}, {22, -1}, {23, 1}, {25, -1}, {27, 1}, {28, -1}, {29, -1}, {30, 3}, {31, 3}})
    s32b_fix[k] = d;
  top64_fix[61] = top64_fix[62] = -1;
  top64_fix[63] = -2;
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(stored(zor_flib_cmfb_i32_tt432_coefficients, 32, k), s(32, k, 0.25) + top32_fix[k]) << k;
    EXPECT_EQ(stored(zor_flib_cmfb_i32_tt432b_coefficients, 32, k), s(32, k, 1) + s32b_fix[k]) << k;
  }
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(stored(zor_flib_cmfb_i32_tt416_coefficients, 16, k), s(16, k, 1) + s16_fix[k]) << k;
    // The half-size factors follow the 32 reordered words in plain order, so they are read without
    // stored.
    EXPECT_EQ(zor_flib_cmfb_i32_tt432b_coefficients[32 + k], c(32, k) + (k >= 11 && k <= 14 ? (k == 13 ? 2 : 1) : 0));
  }
  for (int k = 0; k < 8; ++k) EXPECT_EQ(zor_flib_cmfb_i32_tt416_coefficients[16 + k], c(16, k) + (k == 5 ? 1 : 0));
  for (int k = 0; k < 64; ++k)
    EXPECT_EQ(stored(zor_flib_cmfb_i32_tt464b_coefficients, 64, k), s(64, k, 0.25 / std::sqrt(2.0)) + top64_fix[k]);
}

TEST(CmfbTables, WindowSumsOfEveryPhaseKeepThe64BitAccumulatorsInRange) {
  // With 32-bit history and ring values, sum |w| over a phase's 8 taps below
  // 2^32 (analysis) and 2^31 (synthesis, plus the carried partial sum) keeps
  // every window sum inside 63 bits.
  const struct {
    const zorInt32 *t;
    int period;
    int64_t limit;
  } cases[] = {{zor_flib_cmfb_i32_coeff_analysis_32_arm, 64, int64_t{1} << 32},
               {zor_flib_cmfb_i32_coeff_analysis_64_arm, 128, int64_t{1} << 32},
               {zor_flib_cmfb_i32_coeff_32_perfect_asm, 64, int64_t{1} << 31},
               {zor_flib_cmfb_i32_coeff_32_nperfect_asm, 64, int64_t{1} << 31}};
  for (const auto &c : cases)
    for (int i = 0; i < c.period; ++i) {
      int64_t sum = 0;
      // A phase is made of eight words one period apart, for example 0, 64, ..., 448. Widening
      // before std::abs keeps both the magnitude and the sum clear of 32-bit overflow.
      for (int j = 0; j < 8; ++j) sum += std::abs(static_cast<int64_t>(c.t[c.period * j + i]));
      ASSERT_LT(sum, c.limit) << i;
    }
}
