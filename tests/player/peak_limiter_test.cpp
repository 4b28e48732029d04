#include "player/zor_peak_limiter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "support/output_capture.h"

namespace {

constexpr zorInt32 kFS = 8388608;
constexpr zorInt32 kKnee = 6710886;
constexpr zorInt32 kClip = 10485760;

zorInt32 limitOne(zorInt32 x, zorInt32 type) {
  EXPECT_EQ(zorPeakLimitMixOut(&x, 1, type), 1);
  return x;
}

TEST(PeakLimiter, KnownValues) {
  struct Case {
    zorInt32 x;
    zorInt32 softLinear, hard, cspline;
  };
  const Case cases[] = {
      {0, 0, 0, 0},
      {1000, 1000, 1000, 1000},
      {kKnee, kKnee, kKnee, kKnee},               // the knee passes unchanged
      {-kKnee, -kKnee, -kKnee, -kKnee},
      {kKnee + 1, kKnee, kKnee + 1, kKnee + 1},
      {7549747, 7083713, 7549747, 7430073},       // 0.9 FS
      {kFS - 1, 7456539, kFS - 1, 7928326},
      {kFS, 7456539, 8388607, 7928327},           // 1.0 FS
      {9437184, 7922572, 8388607, 8282527},       // 1.125 FS
      {kClip - 1, 8388605, 8388607, 8388607},
      {kClip, 8388605, 8388607, 8388607},         // 1.25 FS
      {kClip + 1, 8388605, 8388607, 8388607},
      {kClip + 20, 8388607, 8388607, 8388607},
      {-kClip, -8388605, -8388608, -8388607},
      {-kClip - 1, -8388605, -8388608, -8388608},
      {-kClip - 100, -8388608, -8388608, -8388608},
      {INT_MAX, 8388607, 8388607, 8388607},
      {INT_MIN, -8388608, -8388608, -8388608},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(limitOne(c.x, ZOR_PEAK_LIMITER_SOFT_LINEAR), c.softLinear);
    EXPECT_EQ(limitOne(c.x, ZOR_PEAK_LIMITER_HARD), c.hard);
    EXPECT_EQ(limitOne(c.x, ZOR_PEAK_LIMITER_SOFT_CSPLINE), c.cspline);
  }
}

// The curves as the limiters mean them, in full-scale units.
double softLinearCurve(double a) { return a <= 0.8 ? a : std::fmin(0.8 + (a - 0.8) * 4.0 / 9.0, 1.0); }
double csplineCurve(double a) {
  if (a <= 0.8) return a;
  if (a > 1.25) return 1.0;
  const double u = a - 0.8;
  return a - 40.0 / 27.0 * u * u + 400.0 / 729.0 * u * u * u;
}

TEST(PeakLimiter, SoftCurvesFollowTheirShapeAndAreContinuous) {
  struct Curve {
    zorInt32 type;
    double (*curve)(double);
    // The spline's truncated square and cube make steps of -1..2 where the
    // curve's slope lies between 0 and 1.
    zorInt32 minStep, maxStep;
  };
  const Curve curves[] = {{ZOR_PEAK_LIMITER_SOFT_LINEAR, softLinearCurve, 0, 1},
                          {ZOR_PEAK_LIMITER_SOFT_CSPLINE, csplineCurve, -1, 2}};
  for (const Curve &c : curves) {
    SCOPED_TRACE(c.type);
    zorInt32 previous = limitOne(kKnee - 2000, c.type);
    for (zorInt32 x = kKnee - 1999; x <= kClip + 2000; x += 1) {
      const zorInt32 y = limitOne(x, c.type);
      // No jump anywhere, the knee and the clip point included.
      ASSERT_GE(y - previous, c.minStep) << x;
      ASSERT_LE(y - previous, c.maxStep) << x;
      // Symmetric around zero within rounding.
      ASSERT_LE(std::abs(limitOne(-x, c.type) + y), 1) << x;
      previous = y;
      if (x % 997 == 0) {
        const double expected = std::fmin(c.curve(x / double(kFS)) * kFS, 8388607.0);
        ASSERT_NEAR(y, expected, 6.0) << x;
      }
    }
  }
}

TEST(PeakLimiter, BlocksGiveTheSameSamplesAsSingleCalls) {
  // Lengths around the eight-sample blocks, with loud samples at random
  // places (also in the tail after the last whole block).
  std::mt19937 rng(5);
  std::uniform_int_distribution<zorInt32> quiet(-kKnee, kKnee), loud(-3 * kFS, 3 * kFS);
  for (zorInt32 type : {0, 1, 2}) {
    for (zorUInt32 n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 1023u}) {
      std::vector<zorInt32> block(n);
      for (auto &x : block) x = rng() % 5 == 0 ? loud(rng) : quiet(rng);
      std::vector<zorInt32> single = block;
      ASSERT_EQ(zorPeakLimitMixOut(block.data(), n, type), 1);
      for (auto &x : single) x = limitOne(x, type);
      ASSERT_EQ(block, single) << "type " << type << " n " << n;
    }
  }
}

TEST(PeakLimiter, UnknownTypeAndNullSamplesChangeNothing) {
  zortest::OutputCapture capture;
  zorInt32 x[3] = {kClip, -kClip, 5};
  for (zorInt32 type : {3, -1, 100}) {
    EXPECT_EQ(zorPeakLimitMixOut(x, 3, type), 0);
    EXPECT_EQ(zorPeakLimitMixOut24b(x, 3, type, 1), 0);
  }
  EXPECT_EQ(x[0], kClip);
  EXPECT_EQ(x[1], -kClip);
  EXPECT_NE(capture.text().find("Invalid peak limiter type 3\n"), std::string::npos);
  EXPECT_EQ(zorPeakLimitMixOut(nullptr, 3, 0), 0);
  EXPECT_EQ(zorPeakLimitMixOut24b(nullptr, 3, 0, 0), 0);
  EXPECT_NE(capture.text().find("Assertion failed, reason"), std::string::npos);
  EXPECT_EQ(zorPeakLimitMixOut(x, 0, 1), 1);  // nothing to do
  EXPECT_EQ(x[0], kClip);
}

TEST(PeakLimiter, SaturateTo24bit) {
  const zorInt32 cases[][2] = {{kFS, 8388607},  {8388607, 8388607}, {-kFS, -kFS},
                               {-kFS - 1, -kFS}, {INT_MIN, -kFS},    {12, 12}};
  for (const auto &c : cases) {
    zorInt32 x = c[0];
    zorSaturateTo24bit(&x);
    EXPECT_EQ(x, c[1]) << c[0];
  }
}

TEST(PeakLimiter, LimitOutputTouchesPresentSlotsOfAtMost24Bits) {
  zorPCMDescriptor desc;
  std::memset(&desc, 0, sizeof desc);
  zorInt32 buffers[4][3];
  for (auto &b : buffers) b[0] = b[1] = b[2] = kClip;
  const zorUInt16 widths[4] = {24, 16, 32, 24};
  for (int n = 0; n < 4; ++n) {
    desc.sampleBuffer[n] = buffers[n];
    desc.bitWidth[n] = widths[n];
  }
  desc.speakerMask = 0x7;  // slot 3 has a stale buffer but is absent
  desc.numSamples = 2;
  zorLimitOutput(&desc);
  const zorInt32 expected[4] = {8388607, 8388607, kClip, kClip};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(buffers[n][0], expected[n]) << n;
    EXPECT_EQ(buffers[n][1], expected[n]) << n;
    EXPECT_EQ(buffers[n][2], kClip) << n;  // past numSamples
  }
  zortest::OutputCapture capture;
  zorLimitOutput(nullptr);
  EXPECT_NE(capture.text().find("Assertion failed, reason"), std::string::npos);
}

zorInt32 limitHeadroom(zorInt32 x, zorInt32 type, zorInt32 h) {
  EXPECT_EQ(zorPeakLimitMixOut24b(&x, 1, type, h), 1);
  return x;
}

TEST(PeakLimiterHeadroom, KnownValues) {
  struct Case {
    zorInt32 x, type, h, y;
  };
  const Case cases[] = {
      {kKnee >> 1, 0, 1, kKnee},            // at the knee: shifted up only
      {kKnee >> 1, 2, 1, kKnee},
      {-(kKnee >> 1), 2, 1, -kKnee},
      {kClip >> 1, 0, 1, 8388605},          // the clip point itself
      {(kClip >> 1) + 1, 0, 1, 8388607},
      {-(kClip >> 1) - 1, 0, 1, -8388608},
      {(kClip >> 1) + 1, 2, 1, 8388607},
      {-(kClip >> 1) - 1, 2, 1, -8388608},
      {1 << 30, 1, 2, 8388607},             // saturates the true value, no wrap
      {-(1 << 30), 1, 2, -8388608},
      {INT_MIN, 0, 3, -8388608},
      {INT_MIN, 2, 3, -8388608},
      {INT_MAX, 1, 23, 8388607},
      {-3, 1, 4, -48},
      {1, 1, 23, 8388607},                  // full scale of one step
      {-1, 1, 23, -8388608},
  };
  for (const Case &c : cases)
    EXPECT_EQ(limitHeadroom(c.x, c.type, c.h), c.y) << c.x << " type " << c.type << " h " << c.h;
}

TEST(PeakLimiterHeadroom, MatchesThePlainLimiterOnScaledInput) {
  // x / 2^h through a headroom member lands where x lands through the plain
  // limiter of the same type, within the last bits of the smaller input.
  struct Case {
    zorInt32 type, h;
    double tolerance;  // output steps: the soft-linear knee moves by up to one input step
  };
  const Case cases[] = {
      {1, 0, 0}, {1, 1, 0}, {1, 5, 0},   {1, 12, 0},   {0, 0, 5}, {0, 1, 6}, {0, 4, 20},
      {0, 8, 260}, {0, 12, 4100}, {2, 0, 4}, {2, 1, 4}, {2, 4, 4}, {2, 8, 4}, {2, 12, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " h " << c.h);
    double worst = 0;
    for (zorInt32 x = -3 * kFS / 2; x <= 3 * kFS / 2; x += 29 << c.h) {
      const zorInt32 plain = limitOne(x, c.type);
      const zorInt32 scaled = limitHeadroom(x >> c.h, c.type, c.h);
      worst = std::fmax(worst, std::fabs(double(plain) - scaled));
    }
    EXPECT_LE(worst, c.tolerance);
  }
  // The example of a 22-bit input: 0.9 x 2^22 against 0.9 FS.
  EXPECT_NEAR(limitHeadroom(3774873, 0, 1), limitOne(7549747, 0), 2);
}

TEST(PeakLimiterHeadroom, UnusableHeadroomIsRefused) {
  zortest::OutputCapture capture;
  struct Case {
    zorInt32 type, h;
  };
  // At 23 the knee and clip of the soft-linear member coincide (a division
  // by zero); beyond it the input has less than one step of full scale.
  const Case cases[] = {{1, -1}, {1, 24}, {0, -1}, {0, 23}, {2, -1}, {2, 24}, {2, 31}};
  for (const Case &c : cases) {
    zorInt32 x[2] = {kClip, 100};
    EXPECT_EQ(zorPeakLimitMixOut24b(x, 2, c.type, c.h), 0) << c.type << " " << c.h;
    EXPECT_EQ(x[0], kClip);
    EXPECT_EQ(x[1], 100);
  }
  for (zorInt32 type : {0, 1, 2}) {
    zorInt32 x = 1;
    EXPECT_EQ(zorPeakLimitMixOut24b(&x, 1, type, type == 0 ? 22 : 23), 1) << type;
    EXPECT_GT(x, 1) << type;
  }
  EXPECT_NE(capture.text().find("Invalid peak limiter headroom"), std::string::npos);
}

TEST(PeakLimiter, AbsHandlesTheMostNegativeValue) {
  EXPECT_EQ(zorPeakLimiterAbs(-5), 5);
  EXPECT_EQ(zorPeakLimiterAbs(5), 5);
  EXPECT_EQ(zorPeakLimiterAbs(INT_MIN), INT_MAX);
}

}  // namespace
