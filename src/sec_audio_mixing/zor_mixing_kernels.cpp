/*
 * Scales one sample buffer, or adds a second one into it, with a gain that is constant or moves
 * linearly across a frame. zorMixingSetupGainRamp turns a gain change into a step, a shift and a
 * start accumulator; the exported kernels hand such numbers to the vector forms and return the
 * accumulator after the last sample, so a frame can be done in blocks by passing that value back
 * as the next start. Equal current and previous gains take a constant path that returns the start
 * as given. No state is kept between calls.
 */
#include "sec_audio_mixing/zor_mixing_kernels.h"

#include <bit>
#include <cstdlib>

#include "common/zor_debug.h"
#include "zor_fixed.h"

namespace zor::mixing {
namespace {

using fx::wrap32;
using fx::wrapAdd;

/* A caller's shift outside 0..31 would make the ramp shift undefined. */
zorInt32 boundShift(zorInt32 shift) { return shift < 0 ? 0 : (shift > 31 ? 31 : shift); }
// Rounding term 2^(shift-1) that makes the ramp's right shift round to nearest: 256 for a shift of
// 9. A shift of 0 drops no bits and gets 0, which also avoids a shift by -1.
zorInt64 half(zorInt32 shift) { return shift > 0 ? zorInt64{1} << (shift - 1) : 0; }

/* Only the low 32 bits of a shifted 64-bit value are kept, and for shifts up
 * to 32 those are the same for a logical and an arithmetic shift: the
 * logical one has vector instructions on AVX2 as well. */
inline zorInt32 low32(zorInt64 v, zorInt32 shift) {
  return static_cast<zorInt32>(static_cast<zorUInt32>(static_cast<zorUInt64>(v) >> shift));
}
/* The rounding half can carry the sum past 2^31 near the top of a ramp. */
inline zorInt32 rampGain(zorInt32 previous, zorInt32 acc, zorInt32 shift, zorInt64 h) {
  return wrapAdd(previous, low32(zorInt64{acc} + h, shift));
}
// Q15 gain with one rounding: x 1000 and g 16384 give (16384000 + 16384) >> 15 = 500.
inline zorInt32 scaleQ15(zorInt32 x, zorInt32 g) { return low32(zorInt64{x} * g + (1 << 14), 15); }
/* Two full products can reach 2^63: summed as unsigned, then shifted. */
inline zorInt32 mixQ15(zorInt32 p, zorInt32 g, zorInt32 s, zorInt32 sg) {
  // Both products share one rounding term; rounding each alone could differ by one unit. With p
  // and s both 3 and both gains 16384, the sum is (98304 + 16384) >> 15 = 3, where two separate
  // roundings give 2 + 2 = 4.
  const zorUInt64 sum = static_cast<zorUInt64>(zorInt64{p} * g) +
                        static_cast<zorUInt64>(zorInt64{s} * sg) + (1u << 14);
  return static_cast<zorInt32>(static_cast<zorUInt32>(sum >> 15));
}
inline zorInt32 scaleQ20(zorInt32 x, zorInt32 g) { return low32(zorInt64{x} * g + (1 << 19), 20); }
// Closed form of n wrapped additions of step: both wrap modulo 2^32, so the result equals the
// accumulator the sample loops reach. The product is formed unsigned, where overflow is defined.
zorInt32 accAfter(zorInt32 start, zorInt32 step, zorUInt32 n) {
  return wrap32(zorInt64{start} + static_cast<zorInt64>(static_cast<zorUInt64>(step) * n));
}

}  // namespace

zorInt32 scalePlain(zorInt32 *x, zorInt32 current, zorInt32 previous, zorUInt32 n, zorInt32 shift,
                    zorInt32 start, zorInt32 step) {
  // Equal gains mean no ramp, so shift and step go unread and the accumulator stays where it was.
  if (current == previous) {
    for (zorUInt32 k = 0; k < n; ++k) x[k] = scaleQ15(x[k], current);
    return start;
  }
  shift = boundShift(shift);
  const zorInt64 h = half(shift);
  zorInt32 acc = start;
  for (zorUInt32 k = 0; k < n; ++k) {
    // The gain is read before the accumulator moves, so sample 0 uses start itself and the
    // returned value belongs to sample n, the first of the next block.
    x[k] = scaleQ15(x[k], rampGain(previous, acc, shift, h));
    acc = wrapAdd(acc, step);
  }
  return acc;
}

zorInt32 mixOneToOnePlain(zorInt32 *p, const zorInt32 *s, zorInt32 current, zorInt32 previous,
                          zorInt32 secondaryGain, zorUInt32 n, zorInt32 shift, zorInt32 start,
                          zorInt32 step) {
  if (current == previous) {
    for (zorUInt32 k = 0; k < n; ++k) p[k] = mixQ15(p[k], current, s[k], secondaryGain);
    return start;
  }
  shift = boundShift(shift);
  const zorInt64 h = half(shift);
  zorInt32 acc = start;
  for (zorUInt32 k = 0; k < n; ++k) {
    p[k] = mixQ15(p[k], rampGain(previous, acc, shift, h), s[k], secondaryGain);
    acc = wrapAdd(acc, step);
  }
  return acc;
}

zorInt32 mixNonOneToOnePlain(zorInt32 *d, const zorInt32 *s, zorInt32 current, zorInt32 previous,
                             zorUInt32 n, zorInt32 shift, zorInt32 start, zorInt32 step) {
  if (current == previous) {
    // A negative gain means no contribution, so the destination is left as it is rather than
    // receiving an inverted signal.
    if (current >= 0)
      for (zorUInt32 k = 0; k < n; ++k) d[k] = wrapAdd(d[k], scaleQ15(s[k], current));
    return start;
  }
  // A line between two negative gains stays negative, so no sample would be added; the accumulator
  // still advances, so that a following block starts at the right place.
  if (current < 0 && previous < 0) return accAfter(start, step, n);
  shift = boundShift(shift);
  const zorInt64 h = half(shift);
  zorInt32 acc = start;
  if (current >= 0 && previous >= 0) {
    for (zorUInt32 k = 0; k < n; ++k) {
      d[k] = wrapAdd(d[k], scaleQ15(s[k], rampGain(previous, acc, shift, h)));
      acc = wrapAdd(acc, step);
    }
    return acc;
  }
  // The signs differ, so the ramp crosses zero within the frame. From -32768 to 32768 over 512
  // samples, the samples before 256 are skipped and the rest are added.
  for (zorUInt32 k = 0; k < n; ++k) {
    const zorInt32 g = rampGain(previous, acc, shift, h);
    if (g >= 0) d[k] = wrapAdd(d[k], scaleQ15(s[k], g));
    acc = wrapAdd(acc, step);
  }
  return acc;
}

zorInt64 postMixPlain(zorInt32 *x, zorInt32 current, zorInt32 previous, zorUInt32 n,
                      zorInt32 shift, zorInt64 start) {
  if (current == previous) {
    for (zorUInt32 k = 0; k < n; ++k) x[k] = scaleQ20(x[k], current);
    return start;
  }
  shift = boundShift(shift);
  const zorInt64 h = half(shift);
  // The step is the whole gain change, so the shift must be log2 of the frame length for the ramp
  // to arrive at current. From 1048576 to 0 with shift 9, sample 256 has an accumulator of
  // -268435456 and a gain of 524288.
  const zorInt64 step = zorInt64{current} - previous;
  zorInt64 acc = start;
  for (zorUInt32 k = 0; k < n; ++k) {
    x[k] = scaleQ20(x[k], wrapAdd(previous, low32(acc + h, shift)));
    acc += step;
  }
  return acc;
}

/* Vector forms: the same arithmetic written over the sample index, so that
 * each loop vectorises; an AVX-512 or AVX2 clone is picked at load time (the
 * 64-bit arithmetic shifts of the ramps have no AVX2 instruction). The plain
 * forms above are their reference. */
#define ZOR_MIXING_VECTOR_KERNEL ZOR_VECTOR_KERNEL_WITH_AVX512

namespace {

// Accumulator at sample k, computed directly: a running sum would make each pass depend on the one
// before and hinder vectorising. Unsigned arithmetic wraps just as the repeated wrapAdd does.
inline zorInt32 accAt(zorInt32 start, zorInt32 step, zorUInt32 k) {
  return static_cast<zorInt32>(static_cast<zorUInt32>(start) + static_cast<zorUInt32>(step) * k);
}

ZOR_MIXING_VECTOR_KERNEL void scaleConstVec(zorInt32 *__restrict x, zorInt32 g, zorUInt32 n) {
  for (zorUInt32 k = 0; k < n; ++k) x[k] = scaleQ15(x[k], g);
}
ZOR_MIXING_VECTOR_KERNEL void scaleRampVec(zorInt32 *__restrict x, zorInt32 previous, zorUInt32 n,
                                    zorInt32 shift, zorInt64 h, zorInt32 start, zorInt32 step) {
  for (zorUInt32 k = 0; k < n; ++k)
    x[k] = scaleQ15(x[k], rampGain(previous, accAt(start, step, k), shift, h));
}
// __restrict promises that p and s do not overlap, which lets the loop load and store many samples
// at a time; a secondary sharing memory with the primary would give undefined results.
ZOR_MIXING_VECTOR_KERNEL void mixConstVec(zorInt32 *__restrict p, const zorInt32 *__restrict s,
                                   zorInt32 g, zorInt32 sg, zorUInt32 n) {
  for (zorUInt32 k = 0; k < n; ++k) p[k] = mixQ15(p[k], g, s[k], sg);
}
ZOR_MIXING_VECTOR_KERNEL void mixRampVec(zorInt32 *__restrict p, const zorInt32 *__restrict s,
                                  zorInt32 previous, zorInt32 sg, zorUInt32 n, zorInt32 shift,
                                  zorInt64 h, zorInt32 start, zorInt32 step) {
  for (zorUInt32 k = 0; k < n; ++k)
    p[k] = mixQ15(p[k], rampGain(previous, accAt(start, step, k), shift, h), s[k], sg);
}
ZOR_MIXING_VECTOR_KERNEL void addConstVec(zorInt32 *__restrict d, const zorInt32 *__restrict s,
                                   zorInt32 g, zorUInt32 n) {
  for (zorUInt32 k = 0; k < n; ++k) d[k] = wrapAdd(d[k], scaleQ15(s[k], g));
}
ZOR_MIXING_VECTOR_KERNEL void addRampVec(zorInt32 *__restrict d, const zorInt32 *__restrict s,
                                  zorInt32 previous, zorUInt32 n, zorInt32 shift, zorInt64 h,
                                  zorInt32 start, zorInt32 step) {
  for (zorUInt32 k = 0; k < n; ++k) {
    const zorInt32 g = rampGain(previous, accAt(start, step, k), shift, h);
    const zorInt32 add = scaleQ15(s[k], g);
    // The product is formed even for a negative gain and then replaced by 0: a select in place of
    // a branch suits vector code.
    d[k] = wrapAdd(d[k], g >= 0 ? add : 0);
  }
}
ZOR_MIXING_VECTOR_KERNEL void postConstVec(zorInt32 *__restrict x, zorInt32 g, zorUInt32 n) {
  for (zorUInt32 k = 0; k < n; ++k) x[k] = scaleQ20(x[k], g);
}
ZOR_MIXING_VECTOR_KERNEL void postRampVec(zorInt32 *__restrict x, zorInt32 previous, zorUInt32 n,
                                   zorInt32 shift, zorInt64 h, zorInt64 start, zorInt64 step) {
  for (zorUInt32 k = 0; k < n; ++k)
    x[k] = scaleQ20(x[k], wrapAdd(previous, low32(start + step * k + h, shift)));
}

}  // namespace

zorInt32 scaleVector(zorInt32 *x, zorInt32 current, zorInt32 previous, zorUInt32 n,
                     zorInt32 shift, zorInt32 start, zorInt32 step) {
  if (current == previous) {
    scaleConstVec(x, current, n);
    return start;
  }
  shift = boundShift(shift);
  scaleRampVec(x, previous, n, shift, half(shift), start, step);
  return accAfter(start, step, n);
}

zorInt32 mixOneToOneVector(zorInt32 *p, const zorInt32 *s, zorInt32 current, zorInt32 previous,
                           zorInt32 secondaryGain, zorUInt32 n, zorInt32 shift, zorInt32 start,
                           zorInt32 step) {
  if (current == previous) {
    mixConstVec(p, s, current, secondaryGain, n);
    return start;
  }
  shift = boundShift(shift);
  mixRampVec(p, s, previous, secondaryGain, n, shift, half(shift), start, step);
  return accAfter(start, step, n);
}

zorInt32 mixNonOneToOneVector(zorInt32 *d, const zorInt32 *s, zorInt32 current,
                              zorInt32 previous, zorUInt32 n, zorInt32 shift, zorInt32 start,
                              zorInt32 step) {
  if (current == previous) {
    if (current >= 0) addConstVec(d, s, current, n);
    return start;
  }
  if (current < 0 && previous < 0) return accAfter(start, step, n);
  shift = boundShift(shift);
  // Serves two non-negative gains and mixed signs alike, because addRampVec tests the gain of each
  // sample.
  addRampVec(d, s, previous, n, shift, half(shift), start, step);
  return accAfter(start, step, n);
}

zorInt64 postMixVector(zorInt32 *x, zorInt32 current, zorInt32 previous, zorUInt32 n,
                       zorInt32 shift, zorInt64 start) {
  if (current == previous) {
    postConstVec(x, current, n);
    return start;
  }
  shift = boundShift(shift);
  const zorInt64 step = zorInt64{current} - previous;
  postRampVec(x, previous, n, shift, half(shift), start, step);
  return start + step * n;
}

}  // namespace zor::mixing

extern "C" {

zorUInt32 zorMixingGetFrameLength(zorUInt32 sampleRate) {
  return sampleRate <= 48000 ? 512 : (sampleRate <= 96000 ? 1024 : 2048);
}

// A length between the known ones takes the shift of the lower: 1500 gives 10. Anything below 1024
// gives 9.
zorInt32 zorMixingGetFrameShift(zorUInt32 frameLength) {
  return frameLength >= 2048 ? 11 : (frameLength >= 1024 ? 10 : 9);
}

void zorMixingSetupGainRamp(zorInt32 current, zorInt32 previous, zorUInt32 frameLength,
                            zorUInt32 framePosition, zorMixingGainRamp *ramp) {
  ZOR_CHECK_PTR_VOID(ramp);
  const zorInt32 frameShift = zorMixingGetFrameShift(frameLength);
  const zorInt32 d = zor::fx::wrapSub(current, previous);
  const zorUInt64 magnitude = static_cast<zorUInt64>(std::llabs(zorInt64{d}));
  // t measures how far the change times the frame length exceeds 31 bits, and h is the number of
  // bits to take off the step so that a full frame of steps fits the 32-bit accumulator. For a
  // change of 8388608 over 512 samples t is 2, h is 2, the step is 2097152 and the shift 7; after
  // 512 steps the accumulator is 2^30, which shifted by 7 is the full 8388608.
  const zorUInt64 t = (magnitude * (zorUInt64{1} << frameShift)) >> 31;
  zorInt32 h = t == 0 ? 0 : 1 + static_cast<zorInt32>(std::bit_width(t - 1));
  /* A change of more than about half the gain range would ask for a
   * negative shift: the step then carries the whole frame's change. */
  if (h > frameShift) h = frameShift;
  ramp->step = d >> h;
  // Bits taken off the step come off the shift too, so the slope stays the same apart from the low
  // bits d loses.
  ramp->shift = frameShift - h;
  // A block that starts mid-frame enters the ramp at its own position: step -32768 at position 256
  // gives -8388608.
  ramp->startAccumulator = zor::fx::wrap32(zorInt64{ramp->step} * framePosition);
}

zorInt32 zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(zorInt32 *buffer, zorInt32 current,
                                                          zorInt32 previous, zorUInt32 n,
                                                          zorInt32 shift, zorInt32 start,
                                                          zorInt32 step) {
  ZOR_CHECK_PTR(buffer, start);
  return zor::mixing::scaleVector(buffer, current, previous, n, shift, start, step);
}

zorInt32 zorMixingMixOneToOnePrimaryAndSecondaryCoreMix(zorInt32 *primary, const zorInt32 *secondary,
                                                        zorInt32 current, zorInt32 previous,
                                                        zorInt32 secondaryGain, zorUInt32 n,
                                                        zorInt32 shift, zorInt32 start,
                                                        zorInt32 step) {
  ZOR_CHECK_PTR(primary, start);
  ZOR_CHECK_PTR(secondary, start);
  return zor::mixing::mixOneToOneVector(primary, secondary, current, previous, secondaryGain, n,
                                       shift, start, step);
}

zorInt32 zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(zorInt32 *destination,
                                                           const zorInt32 *source,
                                                           zorInt32 current, zorInt32 previous,
                                                           zorUInt32 n, zorInt32 shift,
                                                           zorInt32 start, zorInt32 step) {
  ZOR_CHECK_PTR(destination, start);
  ZOR_CHECK_PTR(source, start);
  return zor::mixing::mixNonOneToOneVector(destination, source, current, previous, n, shift, start,
                                          step);
}

zorInt64 zorMixingPostMixGainAdjustPrmAndSecMixCore(zorInt32 *buffer, zorInt32 current,
                                                    zorInt32 previous, zorUInt32 n,
                                                    zorInt32 shift, zorInt64 start) {
  ZOR_CHECK_PTR(buffer, start);
  return zor::mixing::postMixVector(buffer, current, previous, n, shift, start);
}

}  // extern "C"
