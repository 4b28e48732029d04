/*
 * Checks the gain smoother, which turns a Q8 dB value into a Q23 target gain and moves the current
 * gain towards it a little on each call. A call with update 1 sets target, direction coefficient
 * and last dB value; a call with update 0 just advances. State lives in the zorGainRamp, so each
 * test builds a fresh one and usually makes a first call at -6 dB to fix the starting point.
 */
#include "math/zor_smooth.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/output_capture.h"
#include "zor_flib_math.h"

namespace {

constexpr zorInt32 kQ23One = 0x800000;
constexpr zorInt32 kMinus6dB = -6 * 256;

// The first call on such a ramp puts the current gain straight on its target, with no glide from
// the old value.
zorGainRamp freshRamp() { return {kQ23One, 0, 0, 0x40000000, 0}; }

// Starts out at -1, which no gain here equals, so a call that fails to write its output is
// noticed.
zorInt32 smooth(zorGainRamp &ramp, zorInt32 dB, zorInt32 percentage = 100, zorInt32 update = 1) {
  zorInt32 out = -1;
  zorSmoothCoefficients(dB, &ramp, percentage, update, &out, 23);
  return out;
}

TEST(Smooth, FreshRampStartsAtItsTargetWithTheRisingCoefficient) {
  zorGainRamp ramp = freshRamp();
  // -6 dB is a factor of 10^(-6/20) = 0.50119, and 0.50119 * 2^23 is about 4204276.
  EXPECT_EQ(smooth(ramp, kMinus6dB), 4204276);
  EXPECT_EQ(ramp.targetGain, 4204276);
  EXPECT_EQ(ramp.currentGain, 4204276);
  EXPECT_EQ(ramp.coefficient, ZOR_SMOOTH_COEFFICIENT_RISING);
  EXPECT_EQ(ramp.lastDb, kMinus6dB);
  EXPECT_EQ(ramp.initialised, 1);
}

TEST(Smooth, CoefficientFollowsTheDirectionOfTheChange) {
  struct Case {
    zorInt32 dB;
    zorInt32 coefficient;
  };
  const Case cases[] = {
      {0, ZOR_SMOOTH_COEFFICIENT_RISING},
      {kMinus6dB, ZOR_SMOOTH_COEFFICIENT_RISING},  // unchanged counts as rising
      {kMinus6dB - 1, ZOR_SMOOTH_COEFFICIENT_FALLING},
      {-12 * 256, ZOR_SMOOTH_COEFFICIENT_FALLING},
  };
  for (const Case &c : cases) {
    zorGainRamp ramp = freshRamp();
    // Sets the reference level; the direction of the second call is judged against this one.
    smooth(ramp, kMinus6dB);
    smooth(ramp, c.dB);
    EXPECT_EQ(ramp.coefficient, c.coefficient) << c.dB;
    EXPECT_EQ(ramp.lastDb, c.dB);
  }
}

// Steps until the gain has covered 1 - 1/e of the way from -6 dB to the new
// target: the time constant of the smoother, in calls (samples).
int timeConstant(zorInt32 dB) {
  zorGainRamp ramp = freshRamp();
  const double start = smooth(ramp, kMinus6dB);
  double gain = smooth(ramp, dB);
  const double target = ramp.targetGain;
  // For 0 dB the gain goes from 4204276 to 8388608, so the loop stops near 6849279, with 1/e of
  // the distance left.
  const double stop = target + (start - target) / std::exp(1.0);
  // Begins at 1 because the call that set the new target already moved the gain one step.
  int steps = 1;
  while ((target > start) ? gain < stop : gain > stop) {
    const zorInt32 before = ramp.currentGain;
    gain = smooth(ramp, 12345, 100, 0);  // update 0 ignores the dB value
    EXPECT_EQ(ramp.targetGain, static_cast<zorInt32>(target));
    EXPECT_NE(ramp.currentGain, before) << "stalled at step " << steps;
    // Ends the loop if rounding ever leaves the gain stuck short of the stop value.
    if (++steps > 100000) break;
  }
  return steps;
}

TEST(Smooth, UpdateZeroAdvancesWithTheTimeConstants) {
  EXPECT_NEAR(timeConstant(0), 1200, 2);
  EXPECT_NEAR(timeConstant(-12 * 256), 120, 2);
}

TEST(Smooth, UpdateZeroOnlyAdvances) {
  zorGainRamp ramp = freshRamp();
  smooth(ramp, kMinus6dB);
  smooth(ramp, 0);
  const zorGainRamp before = ramp;
  const zorInt32 out = smooth(ramp, -20 * 256, 50, 0);
  EXPECT_EQ(ramp.targetGain, before.targetGain);
  EXPECT_EQ(ramp.lastDb, before.lastDb);
  EXPECT_EQ(ramp.coefficient, before.coefficient);
  EXPECT_GT(out, before.currentGain);
  EXPECT_LT(out, before.targetGain);
  EXPECT_EQ(out, ramp.currentGain);
}

TEST(Smooth, PercentageScalesTheDbValue) {
  struct Case {
    zorInt32 dB, percentage;
    zorInt32 target;
    zorInt32 lastDb;
  };
  // The percentage is applied to the dB value before conversion and lastDb keeps the scaled value:
  // 50 % of -12 dB is -6 dB, and 0 % of any level is 0 dB, or unity gain.
  const Case cases[] = {
      {-12 * 256, 50, 4204276, kMinus6dB},
      {-12 * 256, 0, kQ23One, 0},
      {-31 * 256, 0, kQ23One, 0},
      {-7, 50, zor_flib_math_pow10_i32((-3 * 4096) / 20, 20, 23), -3},  // truncates towards 0
  };
  for (const Case &c : cases) {
    zorGainRamp ramp = freshRamp();
    EXPECT_EQ(smooth(ramp, c.dB, c.percentage), c.target) << c.dB << " " << c.percentage;
    EXPECT_EQ(ramp.targetGain, c.target);
    EXPECT_EQ(ramp.lastDb, c.lastDb);
  }
}

TEST(Smooth, NullArgumentsAreReported) {
  zortest::OutputCapture capture;
  zorGainRamp ramp = freshRamp();
  zorInt32 out = 7;
  zorSmoothCoefficients(0, nullptr, 100, 1, &out, 23);
  zorSmoothCoefficients(0, &ramp, 100, 1, nullptr, 23);
  EXPECT_NE(capture.text().find("Assertion failed, reason"), std::string::npos);
  // Still 0, so the call with the null output left the ramp uninitialised.
  EXPECT_EQ(ramp.initialised, 0);
}

}  // namespace
