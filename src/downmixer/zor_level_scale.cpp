/*
 * Applies one smoothed gain curve to every channel of a block. Starting a block sets the ramp's
 * coefficient, target and first gain; scaling then advances that gain once per sample by an
 * integer recurrence and stores the last value, so the next block continues from it. Starting must
 * come before scaling, and scaling may be skipped when starting returns false. Work runs in
 * chunks, so a ramp that stops moving switches to the cheaper constant loop part way through a
 * block.
 */
#include "downmixer/zor_level_scale.h"

#include "common/zor_debug.h"
#include "downmixer/zor_dialnorm.h"
#include "zor_fixed.h"

namespace zor::level {
namespace {

constexpr zorUInt32 kChunk = 256;
constexpr int kGainQ = 23;
constexpr zorInt64 kOneQ30 = zorInt64{1} << 30;

// One step of g x a + b with a in Q30. With a = 0.5 and a target of 8388608, b is 4194304, and a
// gain of 0 moves to 4194304 and then to 6291456.
inline zorInt32 nextGain(zorInt32 g, zorInt32 a, zorInt32 b) {
  return static_cast<zorInt32>((zorInt64{g} * a + (kOneQ30 >> 1)) >> 30) + b;
}

// The constant part, (1 - coefficient) x target, makes the target the resting point. A coefficient
// of 1.0 gives 0, so the gain then stays where it is.
inline zorInt32 increment(const zorGainRamp *ramp) {
  return static_cast<zorInt32>(
      ((kOneQ30 - ramp->coefficient) * ramp->targetGain + (kOneQ30 >> 1)) >> 30);
}

// Rounds, then clamps to 24 bits: a sample of 8000000 at gain 1.5 would be 12000000 and becomes
// 8388607.
ZOR_VECTOR_KERNEL void scaleVarying(zorInt32 *__restrict x, const zorInt32 *__restrict g,
                                    zorUInt32 len) {
  for (zorUInt32 t = 0; t < len; ++t)
    x[t] = fx::sat24((zorInt64{x[t]} * g[t] + (1 << (kGainQ - 1))) >> kGainQ);
}

ZOR_VECTOR_KERNEL void scaleConstant(zorInt32 *__restrict x, zorInt32 g, zorUInt32 len) {
  for (zorUInt32 t = 0; t < len; ++t)
    x[t] = fx::sat24((zorInt64{x[t]} * g + (1 << (kGainQ - 1))) >> kGainQ);
}

ZOR_VECTOR_KERNEL void shiftLeft(zorInt32 *x, zorUInt32 shift, zorUInt32 len) {
  // Left shifts of negative samples are the intended sign-preserving widening.
  for (zorUInt32 t = 0; t < len; ++t)
    x[t] = static_cast<zorInt32>(static_cast<zorUInt32>(x[t]) << shift);
}

struct Channel {
  zorInt32 *samples;
  zorUInt32 widen;  // bits to shift left, 0 at 24 bits or more
};

// Channels the speaker mask names, each buffer once even if slots alias.
zorUInt32 namedChannels(zorPCMDescriptor *desc, Channel *out) {
  zorUInt32 count = 0;
  for (zorInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    zorInt32 *buf = desc->sampleBuffer[s];
    if (!(desc->speakerMask & (1u << s)) || buf == nullptr) continue;
    // A buffer shared by two slots must be listed once, or the gain and the widening would be
    // applied to it twice.
    bool seen = false;
    for (zorUInt32 k = 0; k < count; ++k) seen = seen || out[k].samples == buf;
    if (seen) continue;
    const zorUInt32 w = desc->bitWidth[s];
    out[count] = {buf, w < 24 ? 24 - w : 0};
    ++count;
  }
  return count;
}

}  // namespace

void resetRamp(zorGainRamp *ramp) {
  ramp->targetGain = ZOR_GAIN_UNITY_Q23;
  ramp->lastDb = 0;
  ramp->initialised = 0;
  ramp->coefficient = 0x40000000;
  ramp->currentGain = 0;
}

bool startBlock(zorInt32 dB, zorInt32 percentage, zorGainRamp *ramp) {
  zorInt32 g = 0;
  zorSmoothCoefficients(dB, ramp, percentage, 1, &g, kGainQ);
  // Both tests are needed: a moving gain can pass through unity on its way to another target.
  return !(g == ZOR_GAIN_UNITY_Q23 && ramp->targetGain == ramp->currentGain);
}

void scaleBlock(zorPCMDescriptor *desc, zorGainRamp *ramp, Widen widen) {
  Channel ch[ZOR_PCM_NUM_SLOTS];
  const zorUInt32 count = namedChannels(desc, ch);
  const zorInt32 a = ramp->coefficient, b = increment(ramp);
  const zorUInt32 n = desc->numSamples;
  zorInt32 g = ramp->currentGain;
  // Settled means that another step returns the same integer, which rounding can cause slightly
  // away from the target.
  bool settled = nextGain(g, a, b) == g;
  zorInt32 gains[kChunk];
  for (zorUInt32 t0 = 0; t0 < n; t0 += kChunk) {
    const zorUInt32 len = n - t0 < kChunk ? n - t0 : kChunk;
    if (!settled) {
      // The gain sequence is the same for every channel: compute it once.
      gains[0] = g;
      for (zorUInt32 t = 1; t < len; ++t) gains[t] = nextGain(gains[t - 1], a, b);
      g = gains[len - 1];
    }
    for (zorUInt32 k = 0; k < count; ++k) {
      zorInt32 *x = ch[k].samples + t0;
      // Widening first lets the clamp see 24-bit values: the 16-bit sample 30000 becomes 7680000,
      // and at gain 2 it is held at 8388607.
      if (widen == Widen::BeforeScale && ch[k].widen) shiftLeft(x, ch[k].widen, len);
      if (settled)
        scaleConstant(x, g, len);
      else
        scaleVarying(x, gains, len);
      if (widen == Widen::AfterScale && ch[k].widen) shiftLeft(x, ch[k].widen, len);
    }
    // There is no step after the final chunk, so the stored gain is the one used for the last
    // sample.
    if (t0 + len < n && !settled) {
      g = nextGain(g, a, b);  // first gain of the next chunk
      settled = nextGain(g, a, b) == g;
    }
  }
  // Widths change after all scaling and for every named slot, including aliased slots that the
  // channel list skipped.
  for (zorInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
    if ((desc->speakerMask & (1u << s)) && desc->sampleBuffer[s] != nullptr &&
        desc->bitWidth[s] < 24)
      desc->bitWidth[s] = 24;
  ramp->currentGain = g;
}

}  // namespace zor::level
