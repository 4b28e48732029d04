/*
 * Checks the fixed-point log2, log10, pow2 and pow10 functions in two ways: exact integers at
 * chosen and invalid inputs, and error bounds against double-precision math over dense sweeps. The
 * sweeps turn each integer result back into a double with ldexp, feed the difference to a Worst
 * record, print the records, then compare them with limits that sit just above the accuracy of the
 * table fit. The array form of log2 is held to the scalar one, so it inherits those limits.
 */
#include "zor_flib_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Failure messages in ExactValues print the enumerator as a number, 0 for Log2 up to 3 for Pow10,
// so reordering changes what they mean.
enum class Fn { Log2, Log10, Pow2, Pow10 };

zorInt32 call(Fn fn, zorInt32 x, zorInt32 qin, zorInt32 qout) {
  switch (fn) {
    case Fn::Log2: return zor_flib_math_log2_i32(x, qin, qout);
    case Fn::Log10: return zor_flib_math_log10_i32(x, qin, qout);
    case Fn::Pow2: return zor_flib_math_pow2_i32(x, qin, qout);
    case Fn::Pow10: return zor_flib_math_pow10_i32(x, qin, qout);
  }
  return 0;
}

// Pins the results outside the normal range: the logarithm of 0 is INT32_MIN, that of a negative
// number is 0, and an invalid Q format gives 0.
TEST(FlibMath, ExactValues) {
  struct Case {
    Fn fn;
    zorInt32 x, qin, qout, expected;
  };
  // Log2 of 1 << 21 in Q20 is log2(2.0), so 1.0 in Q24 is 16777216 and the fit adds the same 121
  // as at 1.0. Pow10 of 0 in Q31 is 2^31, which wraps to INT32_MIN.
  const Case cases[] = {
      // log2(1.0) sits 7e-6 high: the first segment's line starts above -1.
      {Fn::Log2, 1 << 20, 20, 24, 121},
      {Fn::Log2, 1 << 21, 20, 24, 16777337},
      {Fn::Log2, 0, 20, 24, INT32_MIN},
      {Fn::Log2, 0, 0, 0, INT32_MIN},
      {Fn::Log2, -5, 0, 16, 0},
      {Fn::Log2, INT32_MIN, 0, 16, 0},
      {Fn::Log10, 10 << 16, 16, 16, 65536},
      {Fn::Log10, 0, 16, 16, INT32_MIN},
      {Fn::Log10, -1, 16, 16, 0},
      {Fn::Pow2, 0, 16, 29, 536869610},
      {Fn::Pow2, 1 << 16, 16, 16, 131072},
      {Fn::Pow2, -40 * 65536, 16, 0, 0},
      {Fn::Pow10, 0, 20, 23, 8388608},
      {Fn::Pow10, 1 << 20, 20, 16, 655360},
      {Fn::Pow10, 0, 20, 31, INT32_MIN},
      // A result shifted up by 32 bits or more has no bits left in the word.
      {Fn::Pow2, 48 << 16, 16, 16, 0},
      {Fn::Pow2, INT32_MAX, 0, 31, 0},
      // Q formats outside 0..31 would be shift counts out of range.
      {Fn::Log2, 1 << 20, 20, 32, 0},
      {Fn::Log2, 1 << 20, -1, 24, 0},
      {Fn::Log10, 1 << 20, 20, -1, 0},
      {Fn::Pow2, 1 << 16, 32, 16, 0},
      {Fn::Pow2, 1 << 16, 16, -1, 0},
      {Fn::Pow10, 0, 20, 32, 0},
      {Fn::Pow10, 1 << 20, -3, 16, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(call(c.fn, c.x, c.qin, c.qout), c.expected)
        << "fn " << static_cast<int>(c.fn) << " x " << c.x << " qin " << c.qin << " qout "
        << c.qout;
  }
}

struct Worst {
  const char *name;
  double error = 0.0;
  double at = 0.0;
  // The strict comparison keeps the first input that reached the largest error, so the printed
  // position doesn't change on ties.
  void add(double e, double x) {
    if (e > error) {
      error = e;
      at = x;
    }
  }
  void print(const char *what) const {
    std::printf("%-40s worst %s %.3e at %.6g\n", name, what, error, at);
  }
};

// Inputs: every power of two times a dense set of mantissas, plus random
// values, covering all 31 octaves of positive 32-bit input.
std::vector<zorInt32> positiveInputs() {
  std::vector<zorInt32> xs;
  for (int e = 0; e < 31; ++e)
    for (int k = 0; k < 4096; ++k) {
      // Builds 2^e * (1 + k / 4096). The product needs 64 bits before the shift back: 8191 << 30
      // is near 2^43. For e below 12 the shift drops fraction bits, so small values repeat; e = 0
      // yields 1 for every k.
      const zorInt64 x = (static_cast<zorInt64>(4096 + k) << e) >> 12;
      if (x > 0 && x <= INT32_MAX) xs.push_back(static_cast<zorInt32>(x));
    }
  // The fixed seed gives the same engine sequence on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<zorInt32> any(1, INT32_MAX);
  for (int n = 0; n < 200000; ++n) xs.push_back(any(rng));
  return xs;
}

TEST(FlibMath, LogarithmsFollowDoubleOverAllPositiveInputs) {
  constexpr int qin = 16, qout = 24;
  Worst log2Abs{"log2 (x Q16 -> Q24), absolute"};
  Worst log10Abs{"log10 (x Q16 -> Q24), absolute"};
  Worst log2Rel{"log2, as relative error of x"};
  for (zorInt32 x : positiveInputs()) {
    const double v = std::ldexp(static_cast<double>(x), -qin);
    const double l2 = std::ldexp(zor_flib_math_log2_i32(x, qin, qout), -qout);
    const double l10 = std::ldexp(zor_flib_math_log10_i32(x, qin, qout), -qout);
    log2Abs.add(std::fabs(l2 - std::log2(v)), v);
    log10Abs.add(std::fabs(l10 - std::log10(v)), v);
    // An absolute error d in log2 is a relative error of about d * ln 2 in x, so 7.2e-6 becomes
    // 5.0e-6, just inside the 5.1e-6 limit below.
    log2Rel.add(std::fabs(std::exp2(l2) / v - 1.0), v);
  }
  log2Abs.print("error");
  log10Abs.print("error");
  log2Rel.print("error");
  // The segment fit is good to about 7.2e-6; the output Q adds half a step.
  EXPECT_LT(log2Abs.error, 7.3e-6);
  EXPECT_LT(log10Abs.error, 7.3e-6 * std::log10(2.0) + 1e-7);
  EXPECT_LT(log2Rel.error, 5.1e-6);
}

TEST(FlibMath, PowersFollowDoubleOverTheGainRange) {
  Worst pow2Rel{"pow2 (u in [-8, 1), Q24 -> Q29)"};
  // The odd step of 97 varies the low bits of x instead of hitting the same fractions in each
  // octave.
  for (zorInt32 x = -8 << 24; x < 1 << 24; x += 97) {
    const double exact = std::exp2(std::ldexp(x, -24));
    const double got = std::ldexp(zor_flib_math_pow2_i32(x, 24, 29), -29);
    pow2Rel.add(std::fabs(got / exact - 1.0), std::ldexp(x, -24));
  }
  Worst pow10Rel{"pow10 (u in [-3, 0.3), Q24 -> Q29)"};
  // 10^0.3 is just under 2, which still fits Q29. At the low end 10^-3 is about 536871 in Q29,
  // where one step is already 1.9e-6 of the value, hence a looser limit than for pow2.
  for (zorInt32 x = -3 << 24; x < (3 << 24) / 10; x += 61) {
    const double exact = std::pow(10.0, std::ldexp(x, -24));
    const double got = std::ldexp(zor_flib_math_pow10_i32(x, 24, 29), -29);
    pow10Rel.add(std::fabs(got / exact - 1.0), std::ldexp(x, -24));
  }
  // The smoother's use: every Q8 dB value of +-32 dB as (dB << 12) / 20 in
  // Q20, gain in Q23.
  Worst gainRel{"pow10 dB gains (+-32 dB, Q20 -> Q23)"};
  for (zorInt32 dB = -32 * 256; dB <= 32 * 256; ++dB) {
    const zorInt32 x = (dB * 4096) / 20;
    // The reference uses the truncated x, so the loss in the division by 20 isn't counted as an
    // error of pow10.
    const double exact = std::pow(10.0, std::ldexp(x, -20));
    const double got = std::ldexp(zor_flib_math_pow10_i32(x, 20, 23), -23);
    gainRel.add(std::fabs(got / exact - 1.0), dB / 256.0);
  }
  pow2Rel.print("relative error");
  pow10Rel.print("relative error");
  gainRel.print("relative error");
  EXPECT_LT(pow2Rel.error, 3e-6);
  EXPECT_LT(pow10Rel.error, 4e-6);
  // At -32 dB the Q23 gain is about 2e5, so its rounding adds 2.5e-6.
  EXPECT_LT(gainRel.error, 6e-6);
}

TEST(FlibMath, ArrayLogMatchesScalarAndRefusesNullArrays) {
  const std::vector<zorInt32> in = {1, 2, 3, 1 << 16, 12345678, INT32_MAX, 0, -7};
  // Filled with 99 so that an element the array call skips shows up as a mismatch.
  std::vector<zorInt32> out(in.size(), 99);
  ASSERT_EQ(zor_flib_array_log2_i32(in.data(), out.data(), static_cast<zorInt32>(in.size()), 16,
                                    20),
            k_zor_flib_result_okay);
  for (size_t n = 0; n < in.size(); ++n) EXPECT_EQ(out[n], zor_flib_math_log2_i32(in[n], 16, 20));

  EXPECT_EQ(zor_flib_array_log2_i32(nullptr, out.data(), 1, 16, 20),
            k_zor_flib_result_error_bad_arguments);
  EXPECT_EQ(zor_flib_array_log2_i32(in.data(), nullptr, 1, 16, 20),
            k_zor_flib_result_error_bad_arguments);
  // Null pointers are an error only when there are elements to process; a count of zero succeeds.
  EXPECT_EQ(zor_flib_array_log2_i32(nullptr, nullptr, 0, 16, 20), k_zor_flib_result_okay);
}

}  // namespace
