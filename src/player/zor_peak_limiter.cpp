#include "player/zor_peak_limiter.h"

#include <cmath>

#include "common/zor_debug.h"
#include "zor_fixed.h"

namespace {

using zor::fx::clamp24;
using zor::fx::kMax24;
using zor::fx::kMin24;
using zor::fx::sat24;
constexpr zorInt32 kKnee = ZOR_PEAK_LIMITER_KNEE;
constexpr zorInt32 kClip = ZOR_PEAK_LIMITER_CLIP;

/* Input full scale of at least one step; for the soft-linear member knee and
 * clip point must still differ. */
constexpr zorInt32 kMaxHeadroom = 23;
constexpr zorInt32 kMaxHeadroomSoftLinear = 22;

/* Blocks whose samples all lie within the knee pass untouched; testing a
 * block at once keeps the common case a vector compare. */
constexpr zorUInt32 kBlock = 8;


/* -knee <= x <= knee as one unsigned compare of x + knee. */
inline bool blockWithinKnee(const zorInt32 *x) {
  zorUInt32 widest = 0;
  for (zorUInt32 i = 0; i < kBlock; ++i) {
    const zorUInt32 shifted = static_cast<zorUInt32>(x[i]) + static_cast<zorUInt32>(kKnee);
    widest = shifted > widest ? shifted : widest;
  }
  return widest <= 2u * static_cast<zorUInt32>(kKnee);
}

/* Runs limit() over every sample of blocks that reach past the knee. */
template <typename Limit>
inline void limitOutsideKnee(zorInt32 *x, zorUInt32 count, Limit limit) {
  zorUInt32 i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    if (blockWithinKnee(x + i)) continue;
    for (zorUInt32 k = i; k < i + kBlock; ++k) x[k] = limit(x[k]);
  }
  for (; i < count; ++i) x[i] = limit(x[i]);
}

/* 4/9 in Q32, as the line from (0.8, 0.8) towards (1.25, 1.0) FS. Written
 * as selects: samples of one block fall on both sides of the knee. */
inline zorInt32 softLinear(zorInt32 x) {
  constexpr zorInt64 kSlope = 1908871168;
  constexpr zorInt32 kOffset = 3728275;
  const zorInt32 line = static_cast<zorInt32>((x * kSlope + (zorInt64{1} << 31)) >> 32);
  const zorInt32 offset = x > kKnee ? kOffset : -kOffset;
  const zorInt32 bent = clamp24(offset + line);
  return x > kKnee || x < -kKnee ? bent : x;
}

/* y = a - (40/27) u^2 + (400/729) u^3, u = a - 0.8 in FS units. */
inline zorInt32 softCSpline(zorInt32 x) {
  const zorInt32 a = zorPeakLimiterAbs(x);
  if (a > kClip) return sat24(x);
  if (a <= kKnee) return x;
  const zorInt32 d = a - kKnee;
  const zorInt32 d2 = static_cast<zorInt32>((zorInt64{d} * d) >> 20);
  const zorInt32 d3 = static_cast<zorInt32>((zorInt64{d << 8} * d2) >> 32);
  zorInt64 r = ((zorInt64{a} << 32) - zorInt64{d2} * 795364019) >> 32;
  r = ((r << 32) + zorInt64{d3} * 589158002) >> 32;
  return sat24(x < 0 ? -r : r);
}

inline zorInt32 fullScaleOf(zorInt32 x) { return x < 0 ? kMin24 : kMax24; }

bool headroomInRange(zorInt32 headroom, zorInt32 maxHeadroom) {
  if (headroom >= 0 && headroom <= maxHeadroom) return true;
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid peak limiter headroom %d\n", headroom);
  return false;
}

/* Headroom members: |x| above the clip gives full scale, above the knee the
 * bend of |x| (in output units) with the sign of x, else x scaled up. */
template <typename Bend>
void limitWithHeadroom(zorInt32 *samples, zorUInt32 count, zorInt64 knee, zorInt64 clip,
                       zorInt32 headroom, Bend bend) {
  for (zorUInt32 i = 0; i < count; ++i) {
    const zorInt32 x = samples[i];
    const zorInt64 a = zorPeakLimiterAbs(x);
    zorInt64 y;
    if (a > clip) {
      y = fullScaleOf(x);
    } else if (a > knee) {
      y = bend(a);
      if (x < 0) y = -y;
    } else {
      y = zorInt64{x} * (zorInt64{1} << headroom);
    }
    samples[i] = sat24(y);
  }
}

}  // namespace

zorInt32 zorPeakLimiterAbs(zorInt32 sample) {
  if (sample == INT32_MIN) return INT32_MAX;
  return sample < 0 ? -sample : sample;
}

void zorSaturateTo24bit(zorInt32 *sample) {
  ZOR_CHECK_PTR_VOID(sample);
  *sample = sat24(*sample);
}

void zorPeakLimiter_Hard(zorInt32 *samples, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(samples);
  for (zorUInt32 i = 0; i < count; ++i) samples[i] = clamp24(samples[i]);
}

void zorPeakLimiter_SoftLinear(zorInt32 *samples, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(samples);
  limitOutsideKnee(samples, count, softLinear);
}

void zorPeakLimiter_SoftCSpline(zorInt32 *samples, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(samples);
  limitOutsideKnee(samples, count, softCSpline);
}

zorInt32 zorPeakLimitMixOut(zorInt32 *samples, zorUInt32 count, zorInt32 type) {
  ZOR_CHECK_PTR(samples, zorFalse);
  switch (type) {
    case ZOR_PEAK_LIMITER_SOFT_LINEAR:
      zorPeakLimiter_SoftLinear(samples, count);
      return zorTrue;
    case ZOR_PEAK_LIMITER_HARD:
      zorPeakLimiter_Hard(samples, count);
      return zorTrue;
    case ZOR_PEAK_LIMITER_SOFT_CSPLINE:
      zorPeakLimiter_SoftCSpline(samples, count);
      return zorTrue;
    default:
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid peak limiter type %d\n", type);
      return zorFalse;
  }
}

void zorLimitOutput(zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR_VOID(desc);
  for (zorInt32 n = 0; n < ZOR_PCM_NUM_SLOTS; ++n) {
    // Absent slots may hold stale pointers to buffers of another size.
    if (!(desc->speakerMask & (1u << n)) || desc->sampleBuffer[n] == nullptr) continue;
    if (desc->bitWidth[n] <= 24) zorPeakLimiter_Hard(desc->sampleBuffer[n], desc->numSamples);
  }
}

zorInt32 zorPeakLimiter_Hard24b(zorInt32 *samples, zorUInt32 count, zorInt32 headroom) {
  ZOR_CHECK_PTR(samples, zorFalse);
  if (!headroomInRange(headroom, kMaxHeadroom)) return zorFalse;
  // Shifted in 64 bits so that saturation sees the true value.
  for (zorUInt32 i = 0; i < count; ++i) samples[i] = sat24(zorInt64{samples[i]} * (1 << headroom));
  return zorTrue;
}

zorInt32 zorPeakLimiter_SoftLinear24b(zorInt32 *samples, zorUInt32 count, zorInt32 headroom) {
  ZOR_CHECK_PTR(samples, zorFalse);
  if (!headroomInRange(headroom, kMaxHeadroomSoftLinear)) return zorFalse;
  const zorInt64 fullScale = zorInt64{1} << (23 - headroom);
  const zorInt64 knee = static_cast<zorInt64>(std::floor(0.8 * fullScale + 0.5));
  const zorInt64 clip = static_cast<zorInt64>(std::floor(1.25 * fullScale + 0.5));
  const zorInt64 slope = ((fullScale - knee) << 20) / (clip - knee); /* Q20 */
  const zorInt64 scale = zorInt64{1} << headroom;
  limitWithHeadroom(samples, count, knee, clip, headroom, [=](zorInt64 a) {
    return (a * scale * slope + knee * scale * ((1 << 20) - slope) + (1 << 19)) >> 20;
  });
  return zorTrue;
}

zorInt32 zorPeakLimiter_SoftCSpline24b(zorInt32 *samples, zorUInt32 count, zorInt32 headroom) {
  ZOR_CHECK_PTR(samples, zorFalse);
  if (!headroomInRange(headroom, kMaxHeadroom)) return zorFalse;
  const zorInt64 scale = zorInt64{1} << headroom;
  // The bend is evaluated on the input already scaled to 24 bits: taking the
  // square and cube of the unscaled distance would drop 2h and 3h bits of
  // them (the cubic term vanishes from h = 8 on).
  limitWithHeadroom(samples, count, kKnee >> headroom, kClip >> headroom, headroom,
                    [=](zorInt64 a) {
                      const zorInt64 scaled = a * scale;
                      const zorInt32 d = static_cast<zorInt32>(scaled - kKnee);
                      const zorInt32 d2 = static_cast<zorInt32>((zorInt64{d} * d) >> 22);
                      const zorInt32 d3 = static_cast<zorInt32>((zorInt64{d2} * d) >> 22);
                      const zorInt32 t2 = static_cast<zorInt32>((zorInt64{d2} * 3106890) >> 22);
                      const zorInt32 t3 = static_cast<zorInt32>((zorInt64{d3} * 2301398) >> 24);
                      return scaled - t2 + t3;
                    });
  return zorTrue;
}

zorInt32 zorPeakLimitMixOut24b(zorInt32 *samples, zorUInt32 count, zorInt32 type,
                               zorInt32 headroom) {
  switch (type) {
    case ZOR_PEAK_LIMITER_SOFT_LINEAR:
      return zorPeakLimiter_SoftLinear24b(samples, count, headroom);
    case ZOR_PEAK_LIMITER_HARD:
      return zorPeakLimiter_Hard24b(samples, count, headroom);
    case ZOR_PEAK_LIMITER_SOFT_CSPLINE:
      return zorPeakLimiter_SoftCSpline24b(samples, count, headroom);
    default:
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Invalid peak limiter type %d\n", type);
      return zorFalse;
  }
}
