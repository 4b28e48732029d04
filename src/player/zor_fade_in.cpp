/* Fade-in: step gains, per-frame bookkeeping and the channel ramp. */
#include "player/zor_fade_in.h"

#include "cmfb/zor_flib_cmfb_simd.h"
#include "common/zor_debug.h"
#include "zor_fixed.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

constexpr zorUInt32 kSlots = ZOR_PCM_NUM_SLOTS;

// Finds the smallest s with 2^s >= frameLength, so that the ramp can divide by shifting: 512 gives
// 9, 513 gives 10, and 0 or 1 gives 0.
zorUInt32 rampShift(zorUInt32 frameLength) {
  zorUInt32 s = 0;
  while (s < 32 && (zorUInt64{1} << s) < frameLength) ++s;
  return s;
}

/* Rate of the first slot in the mask with one, 0 when there is none. */
zorUInt32 firstRate(const zorPCMDescriptor *desc) {
  for (zorUInt32 slot = 0; slot < kSlots; ++slot) {
    if ((desc->speakerMask >> slot & 1u) && desc->sampleRate[slot] != 0) return desc->sampleRate[slot];
  }
  return 0;
}

/* Ramps `count` samples starting at `offset` of every slot to fade. */
zorInt32 rampSlots(const struct zorFadeIn *fade, zorPCMDescriptor *desc, zorUInt32 offset, zorUInt32 count,
                   zorUInt32 frameLength, zorInt32 cur, zorInt32 prev) {
  // A slot must be in both masks. ZOR_FADE_IN_ALL_CHANNELS therefore selects whatever slots the
  // block carries, and a requested slot the block lacks is skipped rather than treated as an
  // error.
  const zorUInt32 mask = fade->channelMask & desc->speakerMask;
  for (zorUInt32 slot = 0; slot < kSlots; ++slot) {
    if (!(mask >> slot & 1u)) continue;
    if (desc->sampleBuffer[slot] == nullptr) return 0;
    // offset picks the samples inside the block, while fade->position is the place in the frame.
    // The callers advance position only after this loop, so the slots all get the same ramp.
    zorFadeInChannel(desc->sampleBuffer[slot] + offset, count, frameLength, fade->position, cur, prev);
  }
  return 1;
}

zorInt32 multiFrame(struct zorFadeIn *fade, zorPCMDescriptor *desc, zorUInt32 frameLength) {
  const zorInt32 step = static_cast<zorInt32>(fade->step);
  // The blocks of one frame share this pair of gains and differ only in position, which lets the
  // ramp run on across block boundaries. At step 0 the previous gain is that of step -1,
  // ZOR_FADE_IN_START_GAIN.
  const zorInt32 cur = zorFadeInStepGain(step, fade->stepCount, frameLength);
  const zorInt32 prev = zorFadeInStepGain(step - 1, fade->stepCount, frameLength);
  if (!rampSlots(fade, desc, 0, desc->numSamples, frameLength, cur, prev)) return 0;
  fade->position += desc->numSamples;
  return 1;
}

zorInt32 singleFrame(struct zorFadeIn *fade, zorPCMDescriptor *desc, zorUInt32 frameLength) {
  const zorUInt32 quarter = frameLength / 4;
  // Frames shorter than four samples have no quarters to step through.
  if (quarter == 0) return 1;
  const zorUInt32 total = desc->numSamples;
  for (zorUInt32 offset = 0; offset < total;) {
    const zorUInt32 k = fade->position / quarter;
    // Blocks running past the frame end stay at unity.
    const zorInt32 kk = static_cast<zorInt32>(k > 4 ? 4 : k);
    const zorInt32 cur = zorFadeInStepGain(kk, 1, frameLength);
    const zorInt32 prev = zorFadeInStepGain(kk - 1, 1, frameLength);
    // With a frame and a block of 512 samples, quarter is 128 and the runs start at 0, 128, 256
    // and 384. From k = 3 on a run takes the rest of the block, including samples left over when
    // the frame length is not a multiple of four.
    zorUInt32 count = total - offset;
    // A quarter's gains end at its boundary, wherever the block starts.
    if (k <= 2 && count > (k + 1) * quarter - fade->position) count = (k + 1) * quarter - fade->position;
    if (!rampSlots(fade, desc, offset, count, frameLength, cur, prev)) return 0;
    fade->position += count;
    offset += count;
  }
  return 1;
}

}  // namespace

// Rounds sampleRate / (10 * frameLength) by adding half the divisor. At 48000, a frame of 512
// gives 50560 / 5120 = 9 steps, 4096 gives 68480 / 40960 = 1 (the single-frame form) and 16384
// gives 0. The fields disabled, resetPending and channelMask keep their values.
void zorFadeInInitialise(struct zorFadeIn *fade, zorUInt32 sampleRate, zorUInt32 frameLength) {
  ZOR_CHECK_PTR_VOID(fade);
  // A frame of no samples cannot step; in 64 bits so that no rate wraps.
  fade->stepCount = frameLength == 0
                        ? 0
                        : static_cast<zorUInt32>((zorUInt64{sampleRate} + zorUInt64{5} * frameLength) /
                                                 (zorUInt64{10} * frameLength));
  fade->step = 0;
  fade->position = 0;
}

void zorEnableFadeIn(struct zorFadeIn *fade) {
  ZOR_CHECK_PTR_VOID(fade);
  // The step is left alone, and zorUpdateFadeIn does not move it while disabled is set, so an
  // interrupted fade goes on from the step it had reached.
  fade->disabled = 0;
}

void zorDisableFadeIn(struct zorFadeIn *fade) {
  ZOR_CHECK_PTR_VOID(fade);
  fade->disabled = 1;
}

void zorResetFadeIn(struct zorFadeIn *fade, zorUInt32 channelMask) {
  ZOR_CHECK_PTR_VOID(fade);
  fade->channelMask = channelMask;
  fade->resetPending = 1;
}

zorInt32 zorUpdateFadeIn(struct zorFadeIn *fade, const zorPCMDescriptor *desc, zorUInt32 subFrameIndex,
                         zorUInt32 frameLength, zorUInt32 restart) {
  ZOR_CHECK_PTR(fade, 0);
  ZOR_CHECK_PTR(desc, 0);
  // Returning here leaves resetPending set, so a reset requested in mid-frame or while the fade is
  // disabled is acted on by a later update.
  if (fade->disabled || subFrameIndex != 0) return 1;
  fade->position = 0;
  if (restart != 1 && !fade->resetPending) {
    // Stops at stepCount, which zorFadeInIsRequired reads as finished. A restart leaves step at 0
    // without advancing it, so a count of 9 fades nine frames, at steps 0 to 8.
    if (fade->step < fade->stepCount) ++fade->step;
    return 1;
  }
  fade->resetPending = 0;
  const zorUInt32 rate = firstRate(desc);
  if (rate == 0) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Error initialising fade-in handler\n");
    return 0;
  }
  zorFadeInInitialise(fade, rate, frameLength);
  // The restart flag overrides the mask; a pending reset on its own keeps the one given to
  // zorResetFadeIn.
  if (restart == 1) fade->channelMask = ZOR_FADE_IN_ALL_CHANNELS;
  return 1;
}

zorInt32 zorFadeInIsRequired(const struct zorFadeIn *fade) {
  ZOR_CHECK_PTR(fade, 0);
  if (fade->disabled || fade->stepCount == 0) return 0;
  return fade->stepCount < 2 ? fade->step == 0 : fade->step < fade->stepCount;
}

zorInt32 zorFadeIn(struct zorFadeIn *fade, zorPCMDescriptor *desc, zorUInt32 frameLength) {
  ZOR_CHECK_PTR(fade, 0);
  ZOR_CHECK_PTR(desc, 0);
  if (!zorFadeInIsRequired(fade)) return 1;
  return zorPerformFadeIn(fade, desc, frameLength);
}

// Does not ask whether a fade is in progress; zorFadeIn makes that check before calling.
zorInt32 zorPerformFadeIn(struct zorFadeIn *fade, zorPCMDescriptor *desc, zorUInt32 frameLength) {
  ZOR_CHECK_PTR(fade, 0);
  ZOR_CHECK_PTR(desc, 0);
  return fade->stepCount == 1 ? singleFrame(fade, desc, frameLength)
                              : multiFrame(fade, desc, frameLength);
}

// Moves linearly in Q15 from 1036 up to 1036 + 31732 = 32768, then squares. 1036 squared and
// scaled back rounds to 33, the start gain. With ten steps, step 0 gives 1036 + 3173.2 = 4209.2,
// whose square over 2^15 rounds to 541.
zorInt32 zorFadeInStepGain(zorInt32 step, zorUInt32 stepCount, zorUInt32 frameLength) {
  if (step < 0) return ZOR_FADE_IN_START_GAIN;
  const zorUInt64 k = static_cast<zorUInt32>(step);
  // In the single-frame form k = 4 lies past the four quarters, where the formula below would
  // exceed unity.
  if ((stepCount >= 2 && k == stepCount - 1) || (stepCount < 2 && k == 4)) return ZOR_FADE_IN_UNITY;
  const zorUInt64 total = zorUInt64{stepCount} * frameLength;
  if (total == 0) return ZOR_FADE_IN_UNITY;
  const zorUInt64 m = (k + 1) * (stepCount >= 2 ? zorUInt64{frameLength} : zorUInt64{frameLength / 4});
  // In 128 bits: at the rates a stream can have these fit 32 and 64 bits, at
  // any other they must not wrap.
  const unsigned __int128 a = static_cast<unsigned __int128>(31732) * m + 1036 * static_cast<unsigned __int128>(total);
  const unsigned __int128 q = a * a / (static_cast<unsigned __int128>(total) * total);
  return static_cast<zorInt32>((static_cast<zorUInt64>(q) + 16384) >> 15);
}

void zorFadeInChannel(zorInt32 *samples, zorUInt32 n, zorUInt32 frameLength, zorUInt32 position,
                      zorInt32 cur, zorInt32 prev) {
  if (samples == nullptr || n == 0) return;
  zorFadeInChannelCore(samples, n, rampShift(frameLength), position, cur, prev);
}

namespace {

/* gi = (prev 2^s + d (p + i) + 2^(s-1)) >> s, y = sat24((x gi + 2^14) >> 15),
 * for samples [from, n). */
void rampPlain(zorInt32 *samples, zorUInt32 from, zorUInt32 n, zorUInt32 shift, zorUInt32 position,
               zorInt32 cur, zorInt32 prev) {
  if (cur == prev) {
    for (zorUInt32 i = from; i < n; ++i)
      samples[i] = zor::fx::sat24((zorInt64{samples[i]} * cur + 16384) >> 15);
    return;
  }
  const zorInt64 d = zorInt64{cur} - prev;
  // A shift of 0 has no half to add, and shifting by -1 would be undefined.
  const zorInt64 half = shift ? zorInt64{1} << (shift - 1) : 0;
  const zorInt64 base = zorInt64{prev} * (zorInt64{1} << shift) + d * position + half;
  for (zorUInt32 i = from; i < n; ++i) {
    // The gain comes from the index and is not accumulated, so the loop can take over at any
    // sample. For prev 33, cur 541, shift 9 and position 0, sample 256 gets (16896 + 130048 + 256)
    // >> 9 = 287.
    const zorInt64 g = (base + d * i) >> shift;
    samples[i] = zor::fx::sat24((zorInt64{samples[i]} * g + 16384) >> 15);
  }
}

#if ZOR_CMFB_X86_KERNELS
#define ZOR_AVX2 __attribute__((target("avx2")))

// C++ division truncates toward zero; this rounds down, so -7 over 4 gives -2. That keeps the
// remainder in 0..m-1 for a positive m, as the carry test in rampAvx2 requires.
zorInt64 floorDiv(zorInt64 v, zorInt64 m) {
  const zorInt64 q = v / m;
  return (v % m != 0 && (v < 0) != (m < 0)) ? q - 1 : q;
}

/* Eight samples a step. Each lane's gain numerator is held as a quotient
 * and a remainder of 2^s, so a step is an add, a carry mask and a
 * correction; the products are 32 x 32 -> 64 bits. Needs s <= 30 and gains
 * within +-32768 (then every product fits the 32-bit result). Returns the
 * samples done. */
ZOR_AVX2 zorUInt32 rampAvx2(zorInt32 *x, zorUInt32 n, zorUInt32 shift, zorUInt32 position,
                            zorInt32 cur, zorInt32 prev) {
  const zorInt64 d = zorInt64{cur} - prev;
  const zorInt64 half = shift ? zorInt64{1} << (shift - 1) : 0;
  const zorInt64 one = zorInt64{1} << shift;
  const zorInt64 base = zorInt64{prev} * one + d * position + half;
  alignas(32) zorInt32 q[8], r[8];
  for (int j = 0; j < 8; ++j) {
    const zorInt64 v = base + d * j;
    q[j] = static_cast<zorInt32>(floorDiv(v, one));
    r[j] = static_cast<zorInt32>(v - floorDiv(v, one) * one);
  }
  // The advance over eight samples, split like the lanes. For d = 508 and shift 9, 4064 is 7 * 512
  // + 480; for d = -508 it is -8 * 512 + 32, so the remainder only ever grows and one carry
  // direction is enough.
  const zorInt64 dq = floorDiv(8 * d, one);
  __m256i qv = _mm256_load_si256(reinterpret_cast<const __m256i *>(q));
  __m256i rv = _mm256_load_si256(reinterpret_cast<const __m256i *>(r));
  const __m256i dqv = _mm256_set1_epi32(static_cast<zorInt32>(dq));
  const __m256i drv = _mm256_set1_epi32(static_cast<zorInt32>(8 * d - dq * one));
  const __m256i limit = _mm256_set1_epi32(static_cast<zorInt32>(one - 1));
  const __m256i onev = _mm256_set1_epi32(static_cast<zorInt32>(one));
  const __m256i round = _mm256_set1_epi64x(16384);
  const __m256i hi = _mm256_set1_epi32(ZOR_FADE_IN_MAX24), lo = _mm256_set1_epi32(-ZOR_FADE_IN_MAX24 - 1);
  zorUInt32 i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i *p = reinterpret_cast<__m256i *>(x + i);
    const __m256i v = _mm256_loadu_si256(p);
    const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, qv), round), 15);
    // Shifting left by 17 equals dropping 15 bits and moving the result to the upper half. Bits
    // that fall into the lower half are discarded by the blend.
    const __m256i odd = _mm256_slli_epi64(
        _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), _mm256_srli_epi64(qv, 32)), round), 17);
    __m256i y = _mm256_blend_epi32(even, odd, 0xAA);
    y = _mm256_max_epi32(_mm256_min_epi32(y, hi), lo);
    _mm256_storeu_si256(p, y);
    rv = _mm256_add_epi32(rv, drv);
    const __m256i carry = _mm256_cmpgt_epi32(rv, limit);
    rv = _mm256_sub_epi32(rv, _mm256_and_si256(carry, onev));
    // carry is -1 in lanes whose remainder passed 2^s - 1, so subtracting it adds one to the
    // quotient.
    qv = _mm256_sub_epi32(_mm256_add_epi32(qv, dqv), carry);
  }
  return i;
}
#endif

}  // namespace

void zorFadeInChannelCore(zorInt32 *samples, zorUInt32 n, zorUInt32 shift, zorUInt32 position,
                          zorInt32 cur, zorInt32 prev) {
  zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
  if (n >= 8 && shift <= 30 && zor::cmfb::useAvx2()) {
    const zorInt64 d = zorInt64{cur} - prev;
    const zorInt64 half = shift ? zorInt64{1} << (shift - 1) : 0;
    const zorInt64 base = zorInt64{prev} * (zorInt64{1} << shift) + d * position + half;
    // The gain is linear in the index, so its two end values bound all the others and checking
    // them covers the whole run.
    const zorInt64 first = base >> shift, last = (base + d * (n - 1)) >> shift;
    if (first >= -32768 && first <= 32768 && last >= -32768 && last <= 32768)
      done = rampAvx2(samples, n, shift, position, cur, prev);
  }
#endif
  // Finishes the samples the vector loop left over, or does the whole run when done is 0.
  rampPlain(samples, done, n, shift, position, cur, prev);
}
