/*
 * Checks conversions between frame counts, hour-minute-second-frame records and audio sample
 * counts, all selected by a numeric rate code. A code yields a nominal fps, a num/den ratio and a
 * drop flag; the real rate is fps * num / den. Tables pin known values, one test walks 25 hours of
 * frames for each code from 1 to 11, and another compares random inputs with 128-bit arithmetic.
 */
#include "fileio/zor_timecode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/output_capture.h"

namespace {

// The drop flag is passed separately from any rate code, so a case can pair a drop-frame code with
// a record not marked as drop-frame.
zorTimecode tc(zorUInt32 h, zorUInt32 m, zorUInt32 s, zorUInt64 f, zorUInt32 drop) {
  zorTimecode t{};
  t.hours = h;
  t.minutes = m;
  t.seconds = s;
  t.frames = f;
  t.isValid = 1;
  t.isDropFrame = drop;
  return t;
}

TEST(Timecode, RateCodes) {
  struct Row {
    zorUInt32 code, fps;
    zorUInt64 den;
    zorUInt32 drop;
  };
  const Row rows[] = {{1, 24, 1001, 0}, {2, 24, 1000, 0}, {3, 25, 1000, 0}, {4, 30, 1001, 1},
                      {5, 30, 1001, 0}, {6, 30, 1000, 1}, {7, 30, 1000, 0}, {8, 50, 1000, 0},
                      {9, 60, 1001, 1}, {10, 60, 1001, 0}, {11, 60, 1000, 0}};
  for (const Row &r : rows) {
    zorUInt32 fps = 0, drop = 9;
    zorUInt64 num = 0, den = 0;
    ASSERT_EQ(zorConvertFrameCode(r.code, &fps, &num, &den, &drop), 1);
    EXPECT_EQ(fps, r.fps);
    EXPECT_EQ(num, 1000u);
    EXPECT_EQ(den, r.den);
    EXPECT_EQ(drop, r.drop);
  }
  // A refused code leaves fps as the caller set it, yet still fills in a neutral 1000/1000 ratio
  // and clears drop.
  for (zorUInt32 code : {0u, 12u, 255u}) {
    zortest::OutputCapture capture;
    zorDebugEnablePriority(ZOR_DEBUG_DEBG);
    zorUInt32 fps = 77, drop = 9;
    zorUInt64 num = 0, den = 0;
    EXPECT_EQ(zorConvertFrameCode(code, &fps, &num, &den, &drop), 0);
    EXPECT_EQ(fps, 77u);
    EXPECT_EQ(num, 1000u);
    EXPECT_EQ(den, 1000u);
    EXPECT_EQ(drop, 0u);
    EXPECT_NE(capture.text().find("Timecode rate not recognized"), std::string::npos);
  }
}

TEST(Timecode, TimecodeToFrames) {
  struct Case {
    zorTimecode t;
    zorUInt32 code;
    zorUInt64 frames;
  };
  // With code 4, minute 1 frame 2 counts 60 * 30 + 2 = 1802, less the 2 numbers skipped at that
  // minute, giving 1800. Ten minutes skip only nine times, since minute 10 is exempt: 18000 - 18 =
  // 17982. Code 9 skips 4 at a time: 36000 - 36 = 35964.
  const std::vector<Case> cases = {
      {tc(0, 1, 0, 2, 1), 4, 1800},     {tc(0, 10, 0, 0, 1), 4, 17982},
      {tc(1, 0, 0, 0, 1), 4, 107892},   {tc(1, 0, 0, 0, 0), 7, 108000},
      {tc(0, 1, 0, 4, 1), 9, 3600},     {tc(0, 10, 0, 0, 1), 9, 35964},
      {tc(1, 0, 0, 0, 1), 9, 215784},   {tc(0, 0, 1, 3, 0), 3, 28},
      // The drop flag is the record's: a drop-frame code without it counts plainly.
      {tc(0, 1, 0, 2, 0), 4, 1802},
  };
  for (const Case &c : cases) {
    zorUInt64 f = 0;
    ASSERT_EQ(zorTimecodeToFrames(&c.t, c.code, &f), 1);
    EXPECT_EQ(f, c.frames) << c.code << " " << c.t.minutes;
  }
}

TEST(Timecode, FramesToTimecode) {
  struct Case {
    zorUInt32 code;
    zorUInt64 frames;
    zorUInt32 h, m, s;
    zorUInt64 f;
  };
  // Frame 1799 carries the last label of minute 0, and 1800 jumps to frame 2 of minute 1. 2592000
  // is 24 * 3600 * 30, a full day, so its label wraps to zero.
  const std::vector<Case> cases = {
      {4, 1800, 0, 1, 0, 2},    {4, 17982, 0, 10, 0, 0},  {4, 1799, 0, 0, 59, 29},
      {7, 108000, 1, 0, 0, 0},  {7, 2592000, 0, 0, 0, 0}, {7, 29, 0, 0, 0, 29},
      {9, 3600, 0, 1, 0, 4},    {9, 35964, 0, 10, 0, 0},  {9, 215784, 1, 0, 0, 0},
      {9, 3599, 0, 0, 59, 59},  {3, 24, 0, 0, 0, 24},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frames);
    zorTimecode t{};
    ASSERT_EQ(zorFramesToTimecode(c.code, &t, c.frames), 1);
    EXPECT_EQ(t.hours, c.h);
    EXPECT_EQ(t.minutes, c.m);
    EXPECT_EQ(t.seconds, c.s);
    EXPECT_EQ(t.frames, c.f);
    EXPECT_EQ(t.isValid, 1u);
  }
}

// Every frame of 25 hours, for every code: the label names no dropped frame
// number and converts back to the frame (within the day).
TEST(Timecode, EveryCodeRoundTripsFramesOverTwentyFiveHours) {
  for (zorUInt32 code = 1; code <= 11; ++code) {
    SCOPED_TRACE(code);
    zorUInt32 fps = 0, drop = 0;
    zorUInt64 num = 0, den = 0;
    ASSERT_EQ(zorConvertFrameCode(code, &fps, &num, &den, &drop), 1);
    // A drop-frame hour loses fps / 15 numbers in 54 of its 60 minutes: 108000 - 54 * 2 = 107892
    // at 30 fps.
    const zorUInt64 perDay = drop ? 24 * (fps * 3600ull - 54 * (fps / 15)) : 24ull * 3600 * fps;
    const zorUInt64 total = perDay / 24 * 25;
    zorTimecode t{};
    for (zorUInt64 f = 0; f < total; ++f) {
      ASSERT_EQ(zorFramesToTimecode(code, &t, f), 1);
      if (drop && t.seconds == 0 && t.minutes % 10 != 0) {
        ASSERT_GE(t.frames, fps / 15) << f;
      }
      zorUInt64 back = 0;
      ASSERT_EQ(zorTimecodeToFrames(&t, code, &back), 1);
      // Hours wrap at 24, so frames of the 25th hour come back as those of the first.
      ASSERT_EQ(back, f % perDay) << f;
    }
  }
}

TEST(Timecode, FramesToSamples) {
  zorUInt64 s = 0;
  // Despite the name, the result is in samples: 24 frames at 24 * 1000 / 1001 fps last 1.001 s,
  // which is 48048 samples at 48 kHz.
  ASSERT_EQ(zorFramesToSeconds(24, 1, 48000, &s), 1);
  EXPECT_EQ(s, 48048u);
  ASSERT_EQ(zorFramesToSeconds(1, 2, 44100, &s), 1);
  EXPECT_EQ(s, 1838u);  // 1837.5, halves up
  zorTimecode t = tc(0, 0, 1, 0, 0);
  ASSERT_EQ(zorTimecodeToSamples(&t, 3, 48000, &s), 1);
  EXPECT_EQ(s, 48000u);
}

// Against exact rational arithmetic on random inputs, including counts whose
// products need more than 64 bits.
TEST(Timecode, SampleConversionsAgainstRationalReference) {
  using U128 = unsigned __int128;
  // A fixed seed makes a failing round repeatable. It must not be zero, because these shifts and
  // xors would then yield zero forever.
  uint64_t x = 88172645463325252ull;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const zorUInt32 rates[] = {8000, 44100, 48000, 96000, 192000, 1, 4294967295u};
  for (int i = 0; i < 20000; ++i) {
    const zorUInt32 code = 1 + next() % 11;
    zorUInt32 fps = 0, drop = 0;
    zorUInt64 num = 0, den = 0;
    zorConvertFrameCode(code, &fps, &num, &den, &drop);
    const zorUInt32 rate = rates[next() % 7];
    // Odd rounds use everyday counts; even rounds shift by a random amount to cover every
    // magnitude up to 64 bits.
    const zorUInt64 frames = (i & 1) ? next() % 10000000 : next() >> (next() % 64);
    // frames -> samples: round(frames * den * rate / (num * fps)), halves up.
    const U128 q = U128(frames) * den * rate, d = U128(num) * fps;
    // d is a multiple of 1000, so d / 2 is exact and a remainder of exactly half rounds up.
    const U128 expect = q / d + (q % d >= d / 2 ? 1 : 0);
    zorUInt64 s = 12345;
    const int ok = zorFramesToSeconds(frames, code, rate, &s);
    if (expect > UINT64_MAX) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(s, 12345u);
    } else {
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(s, static_cast<zorUInt64>(expect));
    }
    // samples -> frames: floor((S * num * fps + X) / (rate * den)).
    const zorUInt64 samples = next() >> (next() % 64), residual = next() % 100000;
    // A residual of at least half of fps * num means the sample count had been rounded up, so one
    // sample comes off before the residual is added. With code 3 at 48000, 1920 samples and
    // residual 12500 give 1919 * 25000 + 12500 = 47987500, short of the 48000000 that make one
    // frame.
    const zorUInt64 sAdj = residual >= fps * num / 2 && samples > 0 ? samples - 1 : samples;
    const U128 fExpect = (U128(sAdj) * num * fps + residual) / (U128(rate) * den);
    zorUInt64 f = 0;
    const int ok2 = zorSamplesToFrames(samples, residual, rate, code, &f);
    if (fExpect > UINT64_MAX) {
      EXPECT_EQ(ok2, 0);
    } else {
      ASSERT_EQ(ok2, 1);
      EXPECT_EQ(f, static_cast<zorUInt64>(fExpect));
    }
  }
}

TEST(Timecode, RefusedCodesAndRateZeroWriteNothing) {
  zortest::OutputCapture capture;
  zorTimecode t = tc(1, 2, 3, 4, 0), out{};
  out.hours = 99;
  // One value is shared by all the refused calls and compared once after them.
  zorUInt64 v = 777;
  EXPECT_EQ(zorTimecodeToFrames(&t, 12, &v), 0);
  EXPECT_EQ(zorFramesToSeconds(10, 12, 48000, &v), 0);
  EXPECT_EQ(zorFramesToSeconds(10, 3, 0, &v), 0);
  EXPECT_EQ(zorTimecodeToSamples(&t, 3, 0, &v), 0);
  EXPECT_EQ(zorSamplesToFrames(10, 0, 0, 3, &v), 0);
  EXPECT_EQ(zorSamplesToFrames(10, 0, 48000, 0, &v), 0);
  EXPECT_EQ(v, 777u);
  EXPECT_EQ(zorFramesToTimecode(12, &out, 100), 0);
  EXPECT_EQ(zorSamplesToTimecode(&out, 3, 0, 0, 48000, 0, 0), 0);
  EXPECT_EQ(out.hours, 99u);
  EXPECT_EQ(zorFramesToTimecodeSplit(100, 0, &out), 0u);
  EXPECT_EQ(out.hours, 99u);
}

TEST(Timecode, SplitAndSamplesToTimecode) {
  zorTimecode t{};
  EXPECT_EQ(zorFramesToTimecodeSplit(17, 25, &t), 0u);
  EXPECT_EQ(t.hours + t.minutes + t.seconds, 0u);
  EXPECT_EQ(t.frames, 17u);
  // The return value keeps all 90061 seconds, while the hours field wraps from 25 to 1.
  EXPECT_EQ(zorFramesToTimecodeSplit(90061 * 25 + 3, 25, &t), 90061u);  // 25:01:01
  EXPECT_EQ(t.hours, 1u);
  EXPECT_EQ(t.minutes, 1u);
  EXPECT_EQ(t.seconds, 1u);
  EXPECT_EQ(t.frames, 3u);
  // 10 s at 48 kHz is frame 250 at 25 fps; round-up gives the next one.
  ASSERT_EQ(zorSamplesToTimecode(&t, 3, 48000, 0, 480000, 0, 0), 1);
  EXPECT_EQ(t.seconds, 10u);
  EXPECT_EQ(t.frames, 0u);
  // The position is already exactly on frame 250, and the last argument still moves it on by one.
  ASSERT_EQ(zorSamplesToTimecode(&t, 3, 48000, 0, 480000, 0, 1), 1);
  EXPECT_EQ(t.frames, 1u);
}

}  // namespace
