#include "math/zor_flib_math_tables.h"

#include <gtest/gtest.h>

#include "support/generated_file.h"

#include <cmath>
#include <string>

namespace {

TEST(FlibMathTables, QuotedRows) {
  struct Row {
    const zorInt32 (*table)[2];
    int index;
    zorInt32 offset, slope;
  };
  const Row rows[] = {
      {zor_flib_math_log2_i32_table, 0, -2147468145, 1543059214},
      {zor_flib_math_log2_i32_table, 64, -891279338, 1030040361},
      {zor_flib_math_log2_i32_table, 127, -12121984, 776057344},
      {zor_flib_math_pow2_i32_table, 0, 536869610, 746279573},
      {zor_flib_math_pow2_i32_table, 64, 759248284, 1055398693},
      {zor_flib_math_pow2_i32_table, 127, 1067940410, 1484498465},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(r.table[r.index][0], r.offset) << "row " << r.index;
    EXPECT_EQ(r.table[r.index][1], r.slope) << "row " << r.index;
  }
}

// A segment of either table, read back as the straight line it encodes.
struct Segment {
  double offset;  // value at the interval start
  double rise;    // change over the whole interval
};

Segment segment(const zorInt32 (*table)[2], int i, int offsetQ) {
  // Both lookups scale the slope so that one whole interval adds slope / 2^37.
  return {std::ldexp(table[i][0], -offsetQ), std::ldexp(table[i][1], -37)};
}

struct TableCase {
  const char *name;
  const zorInt32 (*table)[2];
  int offsetQ;
  double (*fn)(int i, double t);
  double maxError;      // largest |line - fn| inside a segment
  bool slopeIncreases;  // convex (pow2) or concave (log2)
};

const TableCase kTables[] = {
    {"log2", zor_flib_math_log2_i32_table, 31,
     [](int i, double t) { return std::log2(0.5 + (i + t) / 256.0); }, 7.25e-6, false},
    {"pow2", zor_flib_math_pow2_i32_table, 29,
     [](int i, double t) { return std::exp2((i + t) / 128.0); }, 4.85e-6, true},
};

TEST(FlibMathTables, SegmentsFitTheirFunctionAndJoinUp) {
  for (const TableCase &c : kTables) {
    SCOPED_TRACE(c.name);
    double worst = 0.0;
    for (int i = 0; i < 128; ++i) {
      const Segment s = segment(c.table, i, c.offsetQ);
      for (int k = 0; k <= 256; ++k) {
        const double t = k / 256.0;
        worst = std::fmax(worst, std::fabs(s.offset + s.rise * t - c.fn(i, t)));
      }
      if (i + 1 < 128) {
        const Segment next = segment(c.table, i + 1, c.offsetQ);
        EXPECT_LT(next.offset, next.offset + next.rise) << i;
        EXPECT_GT(next.offset, s.offset) << i;
        EXPECT_EQ(next.rise > s.rise, c.slopeIncreases) << i;
        // Neighbouring fits miss the curve by nearly the same amount at their
        // joint, so the approximation is continuous to well below its error.
        EXPECT_LT(std::fabs(s.offset + s.rise - next.offset), 2e-7) << i;
      }
    }
    EXPECT_LT(worst, c.maxError);
  }
}

// The committed table file is exactly what the generator writes.
TEST(FlibMathTables, CommittedFileMatchesGenerator) {
  const zortest::GeneratedFile f = zortest::loadGeneratedFile(
      "gen_flib_math_tables", "common-flib/src/math/zor_flib_math_tables.cpp");
  if (!f.found) GTEST_SKIP() << f.error;
  ASSERT_TRUE(f.available) << f.error;
  EXPECT_EQ(f.generated, f.committed);
}

}  // namespace
