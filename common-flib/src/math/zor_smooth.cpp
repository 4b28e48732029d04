/*
 * Turns a dB value into a linear target gain and moves a ramp's current gain one step towards it
 * per call. The caller owns the ramp, which carries target, coefficient and last dB between calls,
 * so calls without an update go on towards the stored target.
 */
#include "math/zor_smooth.h"

#include "common/zor_debug.h"
#include "zor_flib_math.h"

namespace {

constexpr zorInt64 kOneQ30 = 1LL << 30;

// 10^(dB / 5120) for a Q8 dB value: (dB << 12) / 20 is dB / 20 in Q20.
zorInt32 dbToGain(zorInt32 dB, zorInt32 qout) {
  const zorInt64 exponent = (static_cast<zorInt64>(dB) * 4096) / 20;
  return zor_flib_math_pow10_i32(static_cast<zorInt32>(exponent), 20, qout);
}

}  // namespace

void zorSmoothCoefficients(zorInt32 dB, zorGainRamp *ramp, zorInt32 percentage, zorInt32 update,
                           zorInt32 *out, zorInt32 qout) {
  ZOR_CHECK_PTR_VOID(ramp);
  ZOR_CHECK_PTR_VOID(out);
  *out = 0;
  if (update == 1) {
    const zorInt32 scaled = static_cast<zorInt32>((static_cast<zorInt64>(dB) * percentage) / 100);
    const zorInt32 target = dbToGain(scaled, qout);
    ramp->targetGain = target;
    if (!ramp->initialised) {
      ramp->initialised = 1;
      ramp->lastDb = scaled;
      ramp->currentGain = target;
    }
    // On a first update both gains are equal, which selects the rising coefficient. lastDb must be
    // overwritten only after this comparison.
    const zorInt32 previous = dbToGain(ramp->lastDb, qout);
    ramp->coefficient =
        target < previous ? ZOR_SMOOTH_COEFFICIENT_FALLING : ZOR_SMOOTH_COEFFICIENT_RISING;
    ramp->lastDb = scaled;
  }
  const zorInt64 a = ramp->coefficient;
  const zorInt64 kept = (a * ramp->currentGain + (1 << 29)) >> 30;
  // The two weights add up to 2^30.
  const zorInt64 gained = ((kOneQ30 - a) * ramp->targetGain + (1 << 29)) >> 30;
  ramp->currentGain = static_cast<zorInt32>(static_cast<zorUInt32>(kept + gained));
  *out = ramp->currentGain;
}
