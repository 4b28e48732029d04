/*
 * Converts between timecodes, frame counts and sample counts, with the frame count as the meeting
 * point. Timecode to samples runs through zorTimecodeToFrames and zorFramesToSeconds; the way back
 * runs through zorSamplesToFrames and zorFramesToTimecode, which leaves the final split to
 * zorFramesToTimecodeSplit. Dropped labels matter only between timecode and frames, and the 1001
 * scaling only between frames and samples. No state is kept between calls.
 */
#include "fileio/zor_timecode.h"

#include <array>

#include "common/zor_debug.h"

namespace {

// The true rate is fps * 1000 / den, so 30 with 1001 is about 29.97, while labels still count to
// the nominal 30.
struct RateCode {
  zorUInt32 fps;
  zorUInt32 den; /* num is always 1000 */
  zorUInt32 dropFrame;
};

constexpr zorUInt64 kNum = 1000;

// Indexed by code - 1.
constexpr std::array<RateCode, 11> kRateCodes = {{
    {24, 1001, 0},
    {24, 1000, 0},
    {25, 1000, 0},
    {30, 1001, 1},
    {30, 1001, 0},
    {30, 1000, 1},
    {30, 1000, 0},
    {50, 1000, 0},
    {60, 1001, 1},
    {60, 1001, 0},
    {60, 1000, 0},
}};

using U128 = unsigned __int128;

bool lookup(zorUInt32 code, RateCode *rate) {
  if (code < 1 || code > kRateCodes.size()) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Timecode rate not recognized");
    return false;
  }
  *rate = kRateCodes[code - 1];
  return true;
}

// Frame numbers skipped at the start of a dropped minute.
constexpr zorUInt64 dropPerMinute(zorUInt32 fps) { return fps / 15; }

bool fits64(U128 v) { return v <= static_cast<U128>(UINT64_MAX); }

}  // namespace

extern "C" {

zorInt32 zorConvertFrameCode(zorUInt32 code, zorUInt32 *fps, zorUInt64 *num, zorUInt64 *den,
                             zorUInt32 *dropFrame) {
  ZOR_CHECK_PTR(fps, zorFalse);
  ZOR_CHECK_PTR(num, zorFalse);
  ZOR_CHECK_PTR(den, zorFalse);
  ZOR_CHECK_PTR(dropFrame, zorFalse);
  *num = kNum;
  *den = 1000;
  *dropFrame = 0;
  RateCode rate;
  if (!lookup(code, &rate)) return zorFalse;
  *fps = rate.fps;
  *den = rate.den;
  *dropFrame = rate.dropFrame;
  return zorTrue;
}

zorInt32 zorTimecodeToFrames(const zorTimecode *timecode, zorUInt32 code, zorUInt64 *frames) {
  ZOR_CHECK_PTR(timecode, zorFalse);
  ZOR_CHECK_PTR(frames, zorFalse);
  RateCode rate;
  if (!lookup(code, &rate)) return zorFalse;
  const zorUInt64 fps = rate.fps;
  // fps is 64 bits wide, which makes each product 64-bit before the sums.
  zorUInt64 f = timecode->hours * fps * 3600 + timecode->minutes * fps * 60 +
                timecode->seconds * fps + static_cast<zorUInt32>(timecode->frames);
  if (timecode->isValid == 1 && timecode->isDropFrame == 1) {
    const zorUInt64 d = dropPerMinute(rate.fps);
    const zorUInt64 m = timecode->minutes;
    // Removes the labels that were skipped: d for each minute except every tenth, which makes 54
    // minutes an hour. At 30 drop, 00:10:00:00 is 18000 - (20 - 2) = 17982 frames.
    f -= d * m - d * (m / 10) + 54 * d * timecode->hours;
  }
  *frames = f;
  return zorTrue;
}

zorInt32 zorFramesToSeconds(zorUInt64 frames, zorUInt32 code, zorUInt32 sampleRate,
                            zorUInt64 *samples) {
  ZOR_CHECK_PTR(samples, zorFalse);
  RateCode rate;
  if (!lookup(code, &rate)) return zorFalse;
  if (sampleRate == 0) return zorFalse;
  const U128 q = static_cast<U128>(frames) * rate.den * sampleRate;
  const U128 d = static_cast<U128>(kNum) * rate.fps;
  U128 s = q / d;
  // One frame at 30 / 1001 and 48000 Hz is 48048000 / 30000 = 1601.6, which becomes 1602.
  if (q % d >= d / 2) ++s;
  if (!fits64(s)) return zorFalse;
  *samples = static_cast<zorUInt64>(s);
  return zorTrue;
}

zorInt32 zorTimecodeToSamples(const zorTimecode *timecode, zorUInt32 code, zorUInt32 sampleRate,
                              zorUInt64 *samples) {
  ZOR_CHECK_PTR(timecode, zorFalse);
  ZOR_CHECK_PTR(samples, zorFalse);
  zorUInt64 frames = 0;
  if (!zorTimecodeToFrames(timecode, code, &frames)) return zorFalse;
  return zorFramesToSeconds(frames, code, sampleRate, samples);
}

zorInt32 zorSamplesToFrames(zorUInt64 samples, zorUInt64 residual, zorUInt32 sampleRate,
                            zorUInt32 code, zorUInt64 *frames) {
  ZOR_CHECK_PTR(frames, zorFalse);
  RateCode rate;
  if (!lookup(code, &rate)) return zorFalse;
  if (sampleRate == 0) return zorFalse;
  // The residual counts in units of 1 / (fps * 1000) sample. From half a sample on, the count is
  // taken as rounded up and stepped back: 1602 with residual 18000 becomes 1601 * 30000 + 18000 =
  // 48048000, exactly one frame at 48000 Hz.
  if (residual >= (rate.fps * kNum) / 2 && samples > 0) --samples;
  const U128 q = static_cast<U128>(samples) * kNum * rate.fps + residual;
  const U128 f = q / (static_cast<U128>(sampleRate) * rate.den);
  if (!fits64(f)) return zorFalse;
  *frames = static_cast<zorUInt64>(f);
  return zorTrue;
}

zorUInt32 zorFramesToTimecodeSplit(zorUInt64 frames, zorUInt32 fps, zorTimecode *timecode) {
  ZOR_CHECK_PTR(timecode, 0);
  if (fps == 0) return 0;
  zorUInt64 seconds = 0, minutes = 0, hours = 0;
  if (frames >= fps) {
    seconds = frames / fps;
    if (seconds > 59) minutes = seconds / 60;
    if (minutes > 59) hours = minutes / 60;
  }
  timecode->hours = static_cast<zorUInt32>(hours % 24);
  timecode->minutes = static_cast<zorUInt32>(minutes % 60);
  timecode->seconds = static_cast<zorUInt32>(seconds % 60);
  timecode->frames = frames % fps;
  timecode->isValid = 1;
  return static_cast<zorUInt32>(frames / fps);
}

zorInt32 zorFramesToTimecode(zorUInt32 code, zorTimecode *timecode, zorUInt64 frames) {
  ZOR_CHECK_PTR(timecode, zorFalse);
  RateCode rate;
  if (!lookup(code, &rate)) return zorFalse;
  // The split below does not touch this flag, so it has to be set here.
  timecode->isDropFrame = rate.dropFrame;
  zorUInt64 labels = frames;
  if (rate.dropFrame) {
    const zorUInt64 d = dropPerMinute(rate.fps);
    const zorUInt64 perTenMinutes = rate.fps * 600ull - 9 * d;
    const zorUInt64 perDroppedMinute = rate.fps * 60ull - d;
    const zorUInt64 tens = frames / perTenMinutes;
    zorUInt64 rest = frames % perTenMinutes;
    // The first d frames of a ten-minute block skip nothing; raising rest to d keeps the
    // subtraction below from wrapping. At 30 drop, frame 1799 stays 00:00:59:29, while frame 1800
    // gives 1798 / 1798 = 1 and becomes label 1802, 00:01:00:02.
    if (rest < d) rest = d;
    // 64-bit wrap only for counts beyond any clock; the split reduces mod 24 h.
    labels = frames + d * (9 * tens + (rest - d) / perDroppedMinute);
  }
  zorFramesToTimecodeSplit(labels, rate.fps, timecode);
  return zorTrue;
}

zorInt32 zorSamplesToTimecode(zorTimecode *timecode, zorUInt32 code, zorUInt32 sampleRate,
                              zorUInt32 /*unused*/, zorUInt64 samples, zorUInt64 residual,
                              zorUInt32 roundUp) {
  ZOR_CHECK_PTR(timecode, zorFalse);
  zorUInt64 frames = 0;
  if (!zorSamplesToFrames(samples, residual, sampleRate, code, &frames)) return zorFalse;
  if (roundUp) ++frames;
  return zorFramesToTimecode(code, timecode, frames);
}

}  // extern "C"
