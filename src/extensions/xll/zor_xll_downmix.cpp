// Embedded downmixes: code conversion, the embedded stereo downmix handed to
// the core side, reversal of the downmixes set by set with coefficient ramps,
// scaling of the target channels and inverse scaling of core channels.
#include <cstdint>
#include <cstring>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_downmix.h"
#include "extensions/xll/zor_xll_internal.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using zor::xll::recordAt;
using zor::xll::recordCount;

// Gain 1.0 with 23 fraction bits. scaleQ23 turns it into 2^30, so the product is x * 2^32 and x
// comes back unchanged; that is why the scaling functions may skip a channel whose old and new
// gains both equal it.
constexpr zorInt32 kUnityQ23 = 8388608;
constexpr zorUInt32 kChannels = ZOR_XLL_MAX_CHANNELS;

// Samples per frame and channel. Callers use it as the ramp length, from which the ramp shift is
// derived.
zorUInt32 frameLength(const zorDecoderXLLInstance *x) {
  return x->commonHeader.samplesPerSegment * x->commonHeader.segmentsPerFrame;
}

// floor(log2 v), 0 for v < 2.
zorUInt32 floorLog2(zorUInt64 v) {
  // Used as the shift that divides a ramp accumulator: 512 gives 9, and so does 1000, because the
  // result rounds down to a power of two.
  zorUInt32 l = 0;
  while (v >= 2) {
    v >>= 1;
    ++l;
  }
  return l;
}

// One 9-bit code: false for an index past the table.
bool codeValue(zorUInt32 code, zorInt32 *value, zorUInt32 *index) {
  *value = 0;
  *index = 0;
  // A zero low byte means a coefficient of 0 whatever the sign bit says. Otherwise the low byte is
  // the table index plus one and bit 8 set means positive: 0x103 reads +dmixCoeffTable[2], 0x003
  // reads -dmixCoeffTable[2].
  if ((code & 0xFFu) == 0) return true;
  *index = (code & 0xFFu) - 1u;
  // Tested before the table is read. On failure the value stays 0, but index already holds the
  // out-of-range number.
  if (*index >= ZOR_DMIX_COEFF_TABLE_SIZE) return false;
  *value = (code & 0x100u) ? dmixCoeffTable[*index] : -dmixCoeffTable[*index];
  return true;
}

// Values the record's stores hold from its offsets on.
zorUInt32 codeRoom(const zorXLLChSetHeader &r) {
  // The comparison comes first because the subtraction is unsigned: an offset past the store would
  // otherwise wrap to a huge room.
  return r.dmixCodeOffset < ZOR_XLL_MAX_DMIX_CODES ? ZOR_XLL_MAX_DMIX_CODES - r.dmixCodeOffset : 0;
}
// Same rule as codeRoom, for the stores that hold one entry per downmix row.
zorUInt32 rowRoom(const zorXLLChSetHeader &r) {
  return r.dmixRowOffset < ZOR_XLL_MAX_DMIX_ROWS ? ZOR_XLL_MAX_DMIX_ROWS - r.dmixRowOffset : 0;
}

// Row length of an embedded downmix (scale column first).
zorUInt32 rowLength(const zorXLLChSetHeader &r) { return zorUInt32{r.numChannels} + 1u; }

// Limits to the signed 24-bit range, -8388608 to 8388607.
zorInt32 sat24(zorInt64 v) {
  return v > 8388607 ? 8388607 : v < -8388608 ? -8388608 : static_cast<zorInt32>(v);
}

// The 64-bit product 4x * 128g as two 32-bit two's-complement words.
zorInt32 scaleQ23(zorInt32 x, zorInt64 g) {
  // Both shifts are made on unsigned values so that bits leaving the top are dropped with defined
  // behaviour. The vector version drops the same bits, which keeps the two bit-exact.
  const zorInt32 a = static_cast<zorInt32>(static_cast<zorUInt32>(x) << 2);
  const zorInt32 b = static_cast<zorInt32>(static_cast<zorUInt32>(static_cast<zorInt32>(g)) << 7);
  // Adding 2^31 before dropping the low word rounds halves upwards. With x = 3 and g = 4194304
  // (one half) the product is 1.5 * 2^32, and the result is 2; x = -3 gives -1.
  return static_cast<zorInt32>((zorInt64{a} * b + (zorInt64{1} << 31)) >> 32);
}


#if ZOR_CMFB_X86_KERNELS
// Enables AVX2 for single functions, so the rest of the file can be built for a plainer processor.
// Functions marked with it may run only after useAvx2() has returned true.
#define ZOR_XLL_AVX2 __attribute__((target("avx2")))

// The vector multiply reads 32-bit factors only, so callers use this to test a ramp's end points
// before choosing the lanes.
bool fitsInt32(zorInt64 v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Coefficients of eight samples from i on, in the 64-bit lanes of the even
// and the odd samples: k (its low word) = k0 + (acc >> bits), acc moving by
// step a sample; bits <= 32, so the logical shift gives the same low word.
struct RampLanes {
  // Declaration order matters: members are initialised in this order, and the initialiser of odd
  // reads even.
  __m256i even, odd, step8, k0;
  __m128i bits;
  bool ramp;
  // Leaves the members unset, so an array can be declared and only the entries in use filled in.
  RampLanes() = default;
  ZOR_XLL_AVX2 RampLanes(zorInt32 k, zorInt64 acc, zorInt64 step, zorUInt32 b, bool r)
      : even(_mm256_setr_epi64x(acc, acc + 2 * step, acc + 4 * step, acc + 6 * step)),
        odd(_mm256_add_epi64(even, _mm256_set1_epi64x(step))), step8(_mm256_set1_epi64x(8 * step)),
        k0(_mm256_set1_epi64x(k)), bits(_mm_cvtsi32_si128(static_cast<int>(b))), ramp(r) {}
  // Gives the coefficients of the current block and moves on by eight samples, so it has to be
  // called exactly once per block and channel.
  ZOR_XLL_AVX2 void next(__m256i *kEven, __m256i *kOdd) {
    // With a constant gain the accumulators are never looked at, and both halves receive the same
    // coefficient.
    if (!ramp) {
      *kEven = *kOdd = k0;
      return;
    }
    *kEven = _mm256_add_epi64(k0, _mm256_srl_epi64(even, bits));
    *kOdd = _mm256_add_epi64(k0, _mm256_srl_epi64(odd, bits));
    even = _mm256_add_epi64(even, step8);
    odd = _mm256_add_epi64(odd, step8);
  }
};

// target -= low word of (e x k + 2^14) >> 15, e the extension shifted within
// 32 bits; the low word of the logical shift is that of the arithmetic one.
ZOR_XLL_AVX2 zorUInt32 invDownmixAvx2(zorInt32 *target, const zorInt32 *ext, zorInt32 k, zorInt64 acc, zorInt64 step,
                                      zorUInt32 shift, zorUInt32 bits, bool ramp, zorUInt32 n) {
  // Rounds down to whole blocks of eight: n = 1027 gives 1024. The count is returned so that the
  // caller can hand the last 0 to 7 samples to the plain loop.
  const zorUInt32 count = n & ~7u;
  // The mask is the one the plain loop applies, so both paths agree for every shift value.
  const __m128i sh = _mm_cvtsi32_si128(static_cast<int>(shift & 31u));
  const __m256i round = _mm256_set1_epi64x(16384);
  RampLanes lanes(k, acc, step, bits, ramp);
  for (zorUInt32 i = 0; i < count; i += 8) {
    const __m256i e = _mm256_sll_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(ext + i)), sh);
    __m256i kEven, kOdd;
    lanes.next(&kEven, &kOdd);
    // The multiply uses only the low signed word of each 64-bit lane, which here is an
    // even-numbered sample.
    const __m256i pEven = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(e, kEven), round), 15);
    // Odd samples sit in the high words and have to be moved down before they can be multiplied.
    const __m256i pOdd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(e, 32), kOdd), round);
    // The odd results go back to the high words, and mask 0xAA takes those from the second
    // operand, restoring sample order.
    const __m256i d = _mm256_blend_epi32(pEven, _mm256_slli_epi64(_mm256_srli_epi64(pOdd, 15), 32), 0xAA);
    __m256i *t = reinterpret_cast<__m256i *>(target + i);
    _mm256_storeu_si256(t, _mm256_sub_epi32(_mm256_loadu_si256(t), d));
  }
  return count;
}

// Coefficients of eight samples in 32-bit lanes: with acc = A 2^bits + a and
// step = S 2^bits + s (0 <= a, s < 2^bits), k_i = k0 + A + i S + ((a + i s) >>
// bits), where a + i s stays below 2^31 over a call of n samples when
// 2^bits (n + 8) does (the caller checks), and the rest wraps to k_i.
struct NarrowRamp {
  // base holds the whole part of the coefficient and frac the part below the shift; both advance
  // separately, with their own step for eight samples.
  __m256i base, frac, base8, frac8;
  __m128i bits;
  bool ramp;
  NarrowRamp() = default;
  ZOR_XLL_AVX2 NarrowRamp(zorInt32 k, zorInt64 acc, zorInt64 step, zorUInt32 b, bool r)
      : bits(_mm_cvtsi32_si128(static_cast<int>(b))), ramp(r) {
    // The right shifts round towards minus infinity, which keeps both remainders non-negative even
    // for falling ramps: acc = -3 with b = 2 splits into whole = -1 and part = 1.
    const zorInt64 whole = acc >> b, part = acc - (whole << b), wholeStep = step >> b, partStep = step - (wholeStep << b);
    alignas(32) zorInt32 lb[8], lf[8];
    for (int i = 0; i < 8; ++i) {
      // Only the low 32 bits are kept. A wrap here is harmless because the final coefficient is
      // known to fit and the additions wrap alike.
      lb[i] = static_cast<zorInt32>(static_cast<zorUInt32>(k + whole + i * wholeStep));
      lf[i] = static_cast<zorInt32>(part + i * partStep);
    }
    // Without a ramp every lane holds the constant k, and next() returns it without touching frac.
    base = r ? _mm256_load_si256(reinterpret_cast<const __m256i *>(lb)) : _mm256_set1_epi32(k);
    frac = _mm256_load_si256(reinterpret_cast<const __m256i *>(lf));
    base8 = _mm256_set1_epi32(static_cast<zorInt32>(static_cast<zorUInt32>(8 * wholeStep)));
    frac8 = _mm256_set1_epi32(static_cast<zorInt32>(8 * partStep));
  }
  ZOR_XLL_AVX2 __m256i next() {
    if (!ramp) return base;
    // Carries out of frac are added at the moment of use and are never moved into base, so frac
    // keeps growing through the call; hence the limit on its size. With k = 0, bits = 2, acc = 2
    // and step = 3 the lanes give 0, 1, 2, 2, 3 and so on.
    const __m256i k = _mm256_add_epi32(base, _mm256_srl_epi32(frac, bits));
    base = _mm256_add_epi32(base, base8);
    frac = _mm256_add_epi32(frac, frac8);
    return k;
  }
};

// The reversal of one target row by up to six extension channels in one
// pass: the wrapping subtractions may be summed in any order, so the target
// is loaded and stored once for all of them. Narrow: the coefficients in
// 32-bit lanes (NarrowRamp), else in the 64-bit lanes of even and odd samples.
template <bool Narrow>
ZOR_XLL_AVX2 zorUInt32 invDownmixRowAvx2(zorInt32 *target, const zorInt32 *const *ext, const zorInt32 *k,
                                         const zorInt64 *acc, const zorInt64 *step, const bool *ramp,
                                         zorUInt32 channels, zorUInt32 shift, zorUInt32 bits, zorUInt32 n) {
  const zorUInt32 count = n & ~7u;
  const __m128i sh = _mm_cvtsi32_si128(static_cast<int>(shift & 31u));
  const __m256i round = _mm256_set1_epi64x(16384);
  NarrowRamp narrow[ZOR_XLL_MAX_CHANNELS];
  RampLanes wide[ZOR_XLL_MAX_CHANNELS];
  // Each channel keeps its own ramp state across all blocks, so the states are set up once before
  // the sample loop.
  for (zorUInt32 c = 0; c < channels; ++c) {
    if (Narrow)
      narrow[c] = NarrowRamp(k[c], acc[c], step[c], bits, ramp[c]);
    else
      wide[c] = RampLanes(k[c], acc[c], step[c], bits, ramp[c]);
  }
  for (zorUInt32 i = 0; i < count; i += 8) {
    __m256i *t = reinterpret_cast<__m256i *>(target + i);
    // The running difference stays in a register until every channel has been subtracted.
    __m256i v = _mm256_loadu_si256(t);
    for (zorUInt32 c = 0; c < channels; ++c) {
      const __m256i e = _mm256_sll_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(ext[c] + i)), sh);
      __m256i kEven, kOdd;
      if (Narrow) {
        // One vector holds all eight coefficients. The multiply ignores the high words, so it can
        // serve the even samples as it is, and needs a shift only for the odd ones.
        kEven = narrow[c].next();
        kOdd = _mm256_srli_epi64(kEven, 32);
      } else {
        wide[c].next(&kEven, &kOdd);
      }
      const __m256i pEven = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(e, kEven), round), 15);
      // Bits 15..46 of the odd products straight into the odd words.
      const __m256i pOdd =
          _mm256_slli_epi64(_mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(e, 32), kOdd), round), 17);
      // Subtraction wraps in 32 bits just as in the plain loop, so the result does not depend on
      // the order of the channels.
      v = _mm256_sub_epi32(v, _mm256_blend_epi32(pEven, pOdd, 0xAA));
    }
    _mm256_storeu_si256(t, v);
  }
  return count;
}

// One row of set e over the eight-sample blocks of n, its channels' ramp
// states moved on; 0 (nothing done) when a ramp leaves the 32-bit range.
zorUInt32 reverseRowAvx2(zorXLLChSetHeader *e, zorInt32 **buffers, zorUInt32 r, zorUInt32 first, zorUInt32 shift,
                         zorUInt32 rampBits, zorUInt32 n) {
  const zorUInt32 cols = rowLength(*e);
  // Half of the ramp divisor, which makes the later shift round to nearest. With no shift there is
  // nothing to round, and the test also avoids a shift by -1.
  const zorInt64 half = rampBits ? zorInt64{1} << (rampBits - 1) : 0;
  const zorInt32 *ext[ZOR_XLL_MAX_CHANNELS];
  zorInt32 k[ZOR_XLL_MAX_CHANNELS];
  zorInt64 acc[ZOR_XLL_MAX_CHANNELS], step[ZOR_XLL_MAX_CHANNELS];
  bool ramp[ZOR_XLL_MAX_CHANNELS];
  zorUInt32 channels = 0;
  for (zorUInt32 c = 0; c < e->numChannels && c < ZOR_XLL_MAX_CHANNELS; ++c) {
    // Column 0 of each row is the scale, so channel c lies in column c + 1. With two channels a
    // row has three columns, and row 1, channel 0 is entry 4.
    const zorUInt32 p = r * cols + c + 1;
    const zorInt32 cur = e->dmixCoeffValues[p], prev = e->prevDmixCoeffValues[p];
    // A channel that is silent in both frames is left out and its ramp state stays put, as in the
    // plain version.
    if (cur == 0 && prev == 0) continue;
    const zorInt64 a = e->dmixRamp[p] + half, d = zorInt64{cur} - prev;
    // The ramp is linear, so if its first and last values fit, all those between fit too. The test
    // runs before any sample is written, so returning 0 leaves the row whole for the per-channel
    // path.
    if (cur != prev && !(fitsInt32(prev + (a >> rampBits)) && fitsInt32(prev + ((a + d * (n - 1)) >> rampBits))))
      return 0;
    // Contributing channels are packed to the front, so index channels is not the channel number
    // in the set.
    ext[channels] = buffers[first + c];
    k[channels] = cur != prev ? prev : cur;
    acc[channels] = a;
    step[channels] = d;
    ramp[channels] = cur != prev;
    ++channels;
  }
  // No channel contributes; the per-channel calls that follow return at once for the same reason.
  if (channels == 0) return 0;
  // This is the bound NarrowRamp needs. For n = 512 and rampBits = 9 it is 520 * 512 = 266240, far
  // below 2^31; for 65536 samples and 16 bits it fails and the 64-bit lanes are used. The extra 8
  // covers the step past the last block.
  const bool narrow = rampBits < 32 && (zorUInt64{n} + 8u) << rampBits < (zorUInt64{1} << 31);
  const zorUInt32 done =
      narrow ? invDownmixRowAvx2<true>(buffers[r], ext, k, acc, step, ramp, channels, shift, rampBits, n)
             : invDownmixRowAvx2<false>(buffers[r], ext, k, acc, step, ramp, channels, shift, rampBits, n);
  // Ramp states advance only by the samples done here, so the remainder loop continues at the
  // right point. They are stored without the rounding half, which each call adds anew.
  for (zorUInt32 c = 0; c < e->numChannels && c < ZOR_XLL_MAX_CHANNELS; ++c) {
    const zorUInt32 p = r * cols + c + 1;
    if (e->dmixCoeffValues[p] != e->prevDmixCoeffValues[p])
      e->dmixRamp[p] += (zorInt64{e->dmixCoeffValues[p]} - e->prevDmixCoeffValues[p]) * done;
  }
  return done;
}

// x = sat24(high word of 4x * 128g + 2^31), both factors wrapped to 32 bits.
ZOR_XLL_AVX2 zorUInt32 scaleAvx2(zorInt32 *x, zorUInt32 n, zorInt32 g, zorInt64 acc, zorInt64 step, zorUInt32 bits,
                                 bool ramp) {
  const zorUInt32 count = n & ~7u;
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 31);
  const __m256i hi = _mm256_set1_epi32(8388607), lo = _mm256_set1_epi32(-8388608);
  // No range test is needed for these lanes: the gain is cut to 32 bits here exactly as scaleQ23
  // cuts it.
  RampLanes lanes(g, acc, step, bits, ramp);
  for (zorUInt32 i = 0; i < count; i += 8) {
    __m256i *p = reinterpret_cast<__m256i *>(x + i);
    const __m256i a = _mm256_slli_epi32(_mm256_loadu_si256(p), 2);
    __m256i gEven, gOdd;
    lanes.next(&gEven, &gOdd);
    // The gain is shifted as a 64-bit lane, but only its low word enters the multiply, which gives
    // the same wrap as the plain code.
    const __m256i pEven = _mm256_add_epi64(_mm256_mul_epi32(a, _mm256_slli_epi64(gEven, 7)), round);
    const __m256i pOdd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(a, 32), _mm256_slli_epi64(gOdd, 7)), round);
    // The wanted word of an odd product already lies in an odd position, so only the even products
    // are shifted down.
    const __m256i r = _mm256_blend_epi32(_mm256_srli_epi64(pEven, 32), pOdd, 0xAA);
    // Clamps to 24 bits per block, so samples finished here need no later pass.
    _mm256_storeu_si256(p, _mm256_min_epi32(_mm256_max_epi32(r, lo), hi));
  }
  return count;
}

// x = low word of (x * g + 2^15) >> 16.
ZOR_XLL_AVX2 zorUInt32 invScaleAvx2(zorInt32 *x, zorUInt32 n, zorInt32 g, zorInt64 acc, zorInt64 step, zorUInt32 bits,
                                    bool ramp) {
  const zorUInt32 count = n & ~7u;
  const __m256i round = _mm256_set1_epi64x(32768);
  RampLanes lanes(g, acc, step, bits, ramp);
  for (zorUInt32 i = 0; i < count; i += 8) {
    __m256i *p = reinterpret_cast<__m256i *>(x + i);
    const __m256i v = _mm256_loadu_si256(p);
    __m256i gEven, gOdd;
    lanes.next(&gEven, &gOdd);
    // The gain has 16 fraction bits here, and unlike scaleAvx2 the result is not clamped.
    const __m256i pEven = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, gEven), round), 16);
    const __m256i pOdd = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), gOdd), round);
    _mm256_storeu_si256(p, _mm256_blend_epi32(pEven, _mm256_slli_epi64(_mm256_srli_epi64(pOdd, 16), 32), 0xAA));
  }
  return count;
}
#endif

// The parallel record before `set`, embedded or not: every embedded parallel
// set has its own downmix to take out.
bool prevParallelSet(zorDecoderXLLInstance *x, zorUInt8 *set) {
  // Looks strictly below *set, starting no higher than the number of records: with *set = 5 and
  // three records it tries 2, 1 and 0. If none qualifies, *set keeps its value, so a do-while over
  // this function ends cleanly.
  for (zorUInt32 i = *set < recordCount(x) ? *set : recordCount(x); i-- > 0;) {
    const zorXLLChSetHeader *r = recordAt(x, static_cast<zorUInt8>(i));
    if (r && !r->primaryChSet && !r->hierChSet) {
      *set = static_cast<zorUInt8>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace zor::xll::plain {

// Subtracts one extension channel's share from a target, with coefficients of 15 fraction bits.
// The state passed in and returned is the ramp position without rounding, so a frame can be split
// over several calls, such as vector blocks followed by a remainder.
zorInt64 invDownmixCore(zorInt32 *target, const zorInt32 *extension, zorInt32 cur, zorInt32 prev, zorUInt32 shift,
                         zorUInt32 rampBits, zorUInt32 n, zorInt64 state) {
  if ((cur == 0 && prev == 0) || n == 0) return state;
  auto e = [&](zorUInt32 i) {
    // Brings the extension sample up to the target's bit width; going through unsigned makes the
    // shift of negative samples defined.
    return static_cast<zorInt32>(static_cast<zorUInt32>(extension[i]) << (shift & 31u));
  };
  auto sub = [&](zorUInt32 i, zorInt64 k) {
    // Rounded product: a sample of 3 with k = 16384 (one half) gives (49152 + 16384) >> 15 = 2,
    // while k = 32768 subtracts the sample unchanged.
    const zorInt64 d = (zorInt64{e(i)} * k + 16384) >> 15;
    target[i] = static_cast<zorInt32>(static_cast<zorUInt32>(target[i]) - static_cast<zorUInt32>(d));
  };
  if (cur == prev) {
    // A constant coefficient leaves the ramp state as it was.
    for (zorUInt32 i = 0; i < n; ++i) sub(i, cur);
    return state;
  }
  const zorInt64 half = rampBits ? zorInt64{1} << (rampBits - 1) : 0;
  zorInt64 acc = state + half;
  const zorInt64 step = zorInt64{cur} - prev;
  for (zorUInt32 i = 0; i < n; ++i) {
    // The coefficient is taken before the step. With prev = 0, cur = 8, rampBits = 3 and state 0,
    // eight samples use 0, 1, 2 up to 7, so cur itself would first be reached on the ninth.
    sub(i, prev + (acc >> rampBits));
    acc += step;
  }
  // The rounding half is removed again; leaving it in would add it once more with every call.
  return acc - half;
}

zorInt32 scaleCore(zorInt32 *samples, zorUInt32 n, zorInt32 cur, zorInt32 prev, zorInt64 *state, zorUInt32 rampLength) {
  ZOR_CHECK_PTR(samples, zorFalse);
  ZOR_CHECK_PTR(state, zorFalse);
  // Returns before the clamp, so at unity the samples are not even limited to 24 bits.
  if (cur == kUnityQ23 && prev == kUnityQ23) return zorTrue;
  if (cur == prev) {
    for (zorUInt32 i = 0; i < n; ++i) samples[i] = scaleQ23(samples[i], cur);
  } else {
    // The shift comes from rampLength + 1, unlike in invScaleCore: a length of 1023 gives 10 bits
    // here and 9 there. The vector branch of zorDecoderLLES_ScalePrmCh must derive it the same
    // way, or the two parts of a frame would follow different ramps.
    const zorUInt32 bits = floorLog2(zorUInt64{rampLength} + 1u);
    const zorInt64 half = bits ? zorInt64{1} << (bits - 1) : 0;
    zorInt64 acc = *state + half;
    const zorInt64 step = zorInt64{cur} - prev;
    for (zorUInt32 i = 0; i < n; ++i) {
      samples[i] = scaleQ23(samples[i], prev + (acc >> bits));
      acc += step;
    }
    *state = acc - half;
  }
  // A gain above one can leave the 24-bit range, so the clamp follows both the constant and the
  // ramped case.
  for (zorUInt32 i = 0; i < n; ++i) samples[i] = sat24(samples[i]);
  return zorTrue;
}

zorInt32 invScaleCore(zorInt32 *samples, zorUInt32 n, zorInt32 inv, zorInt32 prev, zorInt64 *state, zorUInt32 rampLength) {
  if (!samples || !state) return zorFalse;
  // 65536 is a gain of one with 16 fraction bits.
  if (inv == 65536 && prev == 65536) return zorTrue;
  if (inv == prev) {
    // An inverse scale of 131072 doubles: 100 becomes (13107200 + 32768) >> 16 = 200. The result
    // is not clamped.
    for (zorUInt32 i = 0; i < n; ++i) samples[i] = static_cast<zorInt32>((zorInt64{samples[i]} * inv + 32768) >> 16);
    return zorTrue;
  }
  const zorUInt32 bits = floorLog2(rampLength);
  const zorInt64 half = bits ? zorInt64{1} << (bits - 1) : 0;
  zorInt64 acc = *state + half;
  const zorInt64 step = zorInt64{inv} - prev;
  for (zorUInt32 i = 0; i < n; ++i) {
    // Same ramp scheme as invDownmixCore: the accumulator holds the gain change times the ramp
    // length, and the shift brings it back to gain units.
    samples[i] = static_cast<zorInt32>((zorInt64{samples[i]} * (prev + (acc >> bits)) + 32768) >> 16);
    acc += step;
  }
  *state = acc - half;
  return zorTrue;
}

}  // namespace zor::xll::plain

extern "C" {

zorInt32 zorDecoderClearInvDwnMixCoeff(zorXLLChSetHeader *r) {
  ZOR_CHECK_PTR(r, zorFalse);
  // Last frame's row count, at this frame's place: never past the store.
  zorUInt32 n = r->prevDmixChannels;
  if (n > rowRoom(*r)) n = rowRoom(*r);
  // A record without this store counts as cleared, so the function still reports success.
  if (r->dmixInvScales)
    for (zorUInt32 k = 0; k < n; ++k) r->dmixInvScales[k] = 0;
  return zorTrue;
}

zorInt32 zorDecoderLookUpLLPCMDownMixCoefArray(zorXLLChSetHeader *r) {
  ZOR_CHECK_PTR(r, zorFalse);
  // A primary set's matrix has no scale column, so a row is just numChannels long and the table
  // values are stored unscaled.
  const zorUInt32 n = zorUInt32{r->dmixChannels} * r->numChannels;
  if (!r->dmixCodes || !r->dmixCoeffValues || n > r->numDmixCodes || n > codeRoom(*r)) return zorFalse;
  for (zorUInt32 p = 0; p < n; ++p) {
    zorUInt32 index = 0;
    // Entries before the bad code have been written by now, but the ready flag is not set by this
    // call, so its values are not announced as usable.
    if (!codeValue(r->dmixCodes[p], &r->dmixCoeffValues[p], &index)) return zorFalse;
  }
  r->dmixCoeffsReady = 1;
  return zorTrue;
}

zorInt32 zorDecoderLookUpLLESDownMixCoefArray(zorXLLChSetHeader *r) {
  ZOR_CHECK_PTR(r, zorFalse);
  // Makes the conversion a cheap call that other functions repeat before reading coefficients. A
  // set without coefficients also succeeds, with nothing written.
  if (r->dmixCoeffsReady == 1 || r->dmixCoeffsPresent == 0) return zorTrue;
  if (r->primaryChSet) return zorDecoderLookUpLLPCMDownMixCoefArray(r);
  const zorUInt32 rows = r->dmixChannels, cols = rowLength(*r);
  // The matrix must fit both the codes actually read and the room left in the shared stores, and
  // the inverse scales need one entry per row.
  if (!r->dmixCodes || !r->dmixCoeffValues || !r->dmixInvScales || rows * cols > r->numDmixCodes ||
      rows * cols > codeRoom(*r) || rows > rowRoom(*r))
    return zorFalse;
  // A row whose scale code is 0 writes no inverse below, so last frame's entries are wiped first.
  zorDecoderClearInvDwnMixCoeff(r);
  // Lives outside the loops because column 0 of a row sets it and the later columns of that row
  // use it.
  zorInt64 inv = 0;
  for (zorUInt32 row = 0; row < rows; ++row) {
    for (zorUInt32 c = 0; c < cols; ++c) {
      const zorUInt32 p = row * cols + c;
      zorInt32 v = 0;
      zorUInt32 index = 0;
      if (!codeValue(r->dmixCodes[p], &v, &index)) return zorFalse;
      if (v == 0) {
        r->dmixCoeffValues[p] = 0;
        continue;
      }
      // The sign is split off because the magnitude is looked up again by index, both in the
      // inverse table and in the coefficient table.
      const zorInt32 sign = v < 0 ? -1 : 1;
      if (c == 0) {
        // Inverses exist only from this index on; a scale below it cannot be undone and fails the
        // conversion.
        if (index < ZOR_INV_DMIX_COEFF_TABLE_OFFSET) return zorFalse;
        inv = invDmixCoeffTable[index - ZOR_INV_DMIX_COEFF_TABLE_OFFSET];
        r->dmixCoeffValues[p] = v;
        r->dmixInvScales[row] = sign * static_cast<zorInt32>(inv);
      } else {
        // Each contribution is multiplied by the inverse of its row's scale, so it can be
        // subtracted before the scale is undone. A table value of 16384 with an inverse of 131072
        // (two) becomes 32768.
        r->dmixCoeffValues[p] = sign * static_cast<zorInt32>((zorInt64{dmixCoeffTable[index]} * inv + 32768) >> 16);
      }
    }
  }
  // Set only once all rows are done, so a failed conversion is tried again on the next call.
  r->dmixCoeffsReady = 1;
  return zorTrue;
}

zorInt32 zorDecoderGetInvDwnMixCoeffByChIndex(zorXLLChSetHeader *r, zorUInt32 row, zorInt32 *inv) {
  ZOR_CHECK_PTR(r, zorFalse);
  ZOR_CHECK_PTR(inv, zorFalse);
  // Converts on demand, so a caller need not know whether the codes have been converted yet. On
  // any failure *inv is left unwritten.
  if (!zorDecoderLookUpLLESDownMixCoefArray(r)) return zorFalse;
  if (row >= r->dmixChannels || row >= rowRoom(*r) || !r->dmixInvScales) return zorFalse;
  *inv = r->dmixInvScales[row];
  return zorTrue;
}

zorInt32 zorDecoderGetScaleCoeffByChIndex(zorXLLChSetHeader *r, zorUInt32 row, zorInt32 *scale) {
  ZOR_CHECK_PTR(r, zorFalse);
  ZOR_CHECK_PTR(scale, zorFalse);
  // A failed conversion stores 0, but a row out of range returns success and leaves *scale alone,
  // so callers should give it a value beforehand.
  if (!zorDecoderLookUpLLESDownMixCoefArray(r)) {
    *scale = 0;
    return zorFalse;
  }
  const zorUInt32 p = row * rowLength(*r);
  if (row < r->dmixChannels && r->dmixCoeffValues && p < codeRoom(*r)) *scale = r->dmixCoeffValues[p];
  return zorTrue;
}

void zorXLLDownMixLacunaInc(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR_VOID(x);
  if (!x->chSetHeaders) return;
  // Covers every record slot, not just the decoded sets, so nothing old survives in a slot that is
  // used again later.
  for (zorUInt32 i = 0; i < ZOR_XLL_MAX_CHANNEL_SETS; ++i) {
    zorXLLChSetHeader &r = x->chSetHeaders[i];
    // With prevDmixValid cleared, reversal and scaling skip the set until a previous frame is
    // valid again; clearing the ready flag forces the codes to be converted anew.
    r.prevDmixValid = r.dmixCoeffsReady = 0;
    r.dmixChannels = 0;
    r.numDmixCodes = 0;
  }
}

zorInt32 zorDecoderLossLessIsEmbDwnMixFirstFrame(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorInt32 first = zorFalse;
  zorUInt8 next = 0;
  // Only the set that follows set 0 is examined: it counts as a first frame when it has an
  // embedded downmix but no valid data from the frame before.
  if (x->numChSetsDecoded > 0 && zorDecoderGetNextChSetIndex(x, 0, 0, &next)) {
    const zorXLLChSetHeader *n = recordAt(x, next);
    if (n && n->dmixEmbedded == 1 && n->prevDmixValid != 1) first = zorTrue;
  }
  x->embDwnMixFirstFrame = static_cast<zorUInt32>(first);
  return first;
}

void zorXLLGetNumChannelsInPrimaryChSetGrp(zorDecoderXLLInstance *x, zorUInt8 *count) {
  ZOR_CHECK_PTR_VOID(x);
  ZOR_CHECK_PTR_VOID(count);
  zorUInt32 n = 0;
  // Bounded by both the decoded sets and the existing records, since the records are indexed
  // directly here.
  for (zorUInt32 s = 0; s < x->numChSetsDecoded && s < recordCount(x); ++s)
    if (x->chSetHeaders[s].primaryChSet == 1) n += x->chSetHeaders[s].numChannels;
  *count = static_cast<zorUInt8>(n);
}

zorInt32 zorXLLGetEmbeddedStereoDownmixCoefficients(zorDecoderXLLInstance *x, zorUInt8 set) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorXLLChSetHeader *e = recordAt(x, set);
  // The tables filled below have two rows, and a row takes the scale plus at most four channels.
  if (!e || !zorDecoderHaveEmbeddedStereo(x) || e->dmixChannels != 2 || e->numChannels > 4) return zorFalse;
  std::memset(x->embStereoValues, 0, sizeof x->embStereoValues);
  std::memset(x->embStereoCoeffs, 0, sizeof x->embStereoCoeffs);
  const zorUInt32 cols = rowLength(*e);
  // The codes are read from the bit stream's matrix directly, so these values stay free of the
  // inverse scaling done by zorDecoderLookUpLLESDownMixCoefArray.
  if (!e->dmixCodes || 2 * cols > e->numDmixCodes) return zorFalse;
  for (zorUInt32 r = 0; r < 2; ++r) {
    for (zorUInt32 c = 0; c < cols; ++c) {
      zorUInt32 index = 0;
      if (!codeValue(e->dmixCodes[r * cols + c], &x->embStereoValues[r][c], &index)) {
        ZOR_DEBUG(ZOR_DEBUG_DEBG, "Error reading dmixCoeffTable table\n");
        return zorFalse;
      }
    }
  }
  enum { kC = 0, kL = 1, kR = 2, kLs = 3, kRs = 4, kLfe = 5 };
  // Each row's scale becomes the gain of its own front channel; the crosswise entries keep the 0
  // from the clearing above.
  x->embStereoCoeffs[0][kL] = x->embStereoValues[0][0];
  x->embStereoCoeffs[1][kR] = x->embStereoValues[1][0];
  // A speaker the extension set does not carry gets 0 (no column stands for it).
  const struct {
    zorUInt32 bit;
    int column;
  } speakers[4] = {{0x1, kC}, {0x8, kLs}, {0x10, kRs}, {0x20, kLfe}};
  for (const auto &s : speakers) {
    zorUInt32 mask = 0, channel = 0;
    bool found = false;
    for (zorUInt32 i = 0; i < e->numChannels; ++i) {
      // The mask must equal the single bit, so a channel whose mask has several bits set matches
      // none of the entries.
      if (XLLChSetHeaderGetChannelMaskForChannel(e, i, &mask) && mask == s.bit) {
        channel = i;
        found = true;
        break;
      }
    }
    // The + 1 steps over the scale column. The same channel feeds both rows, each with its own
    // coefficient.
    for (zorUInt32 r = 0; r < 2; ++r) x->embStereoCoeffs[r][s.column] = found ? x->embStereoValues[r][channel + 1] : 0;
  }
  // Two rows, each with the set's channels plus the two front ones: a set of four gives 12, or two
  // rows of six.
  x->embStereoNumValues = 2u * (zorUInt32{e->numChannels} + 2u);
  return zorTrue;
}

zorInt32 zorXLLSetChSetHeaderStereoDownmixCoefficients(zorDecoderXLLInstance *x, zorUInt8 set) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorXLLChSetHeader *p = recordAt(x, set);
  if (!p || !p->primaryChSet) return zorFalse;
  // Length of one row, as the coefficients are laid out row after row in the set's store.
  const zorUInt32 half = x->embStereoNumValues / 2;
  if (half > kChannels || !p->dmixCoeffValues || 2 * half > codeRoom(*p)) return zorFalse;
  // Has to come before the new values are written, because it works on the record while that still
  // holds the old ones.
  zorXLLChSetHeaderStorePrevFrameDownMixCoefData(p);
  // Marking the values ready stops the lookup functions from converting codes over them.
  p->dmixCoeffsPresent = p->dmixCoeffsReady = 1;
  p->dmixType = 1;
  for (zorUInt32 r = 0; r < 2; ++r)
    for (zorUInt32 j = 0; j < half; ++j) p->dmixCoeffValues[r * half + j] = x->embStereoCoeffs[r][j];
  return zorTrue;
}

zorInt32 zorXLLDeriveEmbeddedStereoDownmixCoefficients(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, zorFalse);
  if (!zorDecoderHaveEmbeddedStereo(x)) return zorFalse;
  zorUInt8 highest = 0;
  zorDecoderXLLGetLLAMODE(x, &highest, 1);
  zorXLLChSetHeader *first = recordAt(x, 0);
  // Coefficients are derived only where set 0 has none of its own and the highest set reported is
  // 0.
  if (highest != 0 || !first || first->dmixCoeffsPresent) return zorFalse;
  if (!zorDecoderChSetHasEmbeddedESData(x, 0)) return zorFalse;
  // Takes its set from esCursor as it stands after the query above, so the order of the two calls
  // matters.
  if (!zorXLLGetEmbeddedStereoDownmixCoefficients(x, x->esCursor)) return zorFalse;
  return zorXLLSetChSetHeaderStereoDownmixCoefficients(x, 0);
}

zorInt64 zorDecoderInv_LLESDownMixingCore(zorInt32 *target, const zorInt32 *extension, zorInt32 cur, zorInt32 prev,
                                          zorUInt32 shift, zorUInt32 rampBits, zorUInt32 n, zorInt64 state) {
  if ((cur == 0 && prev == 0) || n == 0) return state;
  zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
  // Below eight samples there is no full block, and the plain loop does everything.
  if (zor::cmfb::useAvx2() && n >= 8) {
    const zorInt64 half = rampBits ? zorInt64{1} << (rampBits - 1) : 0;
    const zorInt64 acc = state + half, step = zorInt64{cur} - prev;
    // The lanes multiply 32-bit coefficients: a ramp that leaves that range
    // (no frame's does) stays on the plain loop.
    const bool ramp = cur != prev;
    if (!ramp || (fitsInt32(prev + (acc >> rampBits)) && fitsInt32(prev + ((acc + step * (n - 1)) >> rampBits)))) {
      // The vector code expects the start value: prev for a ramp, the constant otherwise.
      done = invDownmixAvx2(target, extension, ramp ? prev : cur, acc, step, shift, rampBits, ramp, n);
      // Moves the state past the vector samples: a step of 20 over 1024 samples adds 20480. A
      // constant coefficient leaves it alone.
      if (ramp) state += step * done;
    }
  }
#endif
  // Finishes the remaining samples, or all of them when done is still 0.
  return zor::xll::plain::invDownmixCore(target + done, extension + done, cur, prev, shift, rampBits, n - done, state);
}

zorInt32 zorDecoderInv_LLESDownMixing(zorDecoderXLLInstance *x, zorInt32 **buffers, zorUInt32 n) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(buffers, zorFalse);
  zorXLLChSetHeader *e = recordAt(x, x->esCursor);
  if (!e) return zorFalse;
  zorUInt8 first = 0;
  zorDecoderGetLLChIndexFromChSet(x, x->esCursor, 0, &first);
  if (!zorDecoderLookUpLLESDownMixCoefArray(e)) return zorFalse;
  // Without valid data from the previous frame there is no start for the ramps, so the samples
  // stay as decoded and the call still succeeds.
  if (e->prevDmixValid == 0) return zorTrue;
  // Widths above 24 count as 24, for the extension set here and for the targets below.
  const zorUInt32 wE = e->storageWidth < 24 ? e->storageWidth : 24;
  // The ramp is meant to span a frame: 1024 samples give a shift of 10.
  const zorUInt32 rampBits = floorLog2(frameLength(x));
  const zorUInt32 rows = e->dmixChannels, cols = rowLength(*e);
  // All indices used below are checked here once: target rows, the set's channel positions, and
  // the ramp and previous-coefficient entries.
  if (rows > kChannels || first + zorUInt32{e->numChannels} > kChannels || rows * cols > ZOR_XLL_DMIX_RAMP_WORDS ||
      !e->prevDmixCoeffValues)
    return zorFalse;
  // An extension set wider than a target would need a negative shift: the
  // set is left as decoded.
  zorUInt32 shifts[kChannels] = {};
  // Every row's shift is worked out before any sample changes, so giving up here cannot leave the
  // set half reversed. A 24-bit target with a 16-bit extension gets a shift of 8.
  for (zorUInt32 r = 0; r < rows; ++r) {
    const zorXLLChSetHeader *t = recordAt(x, x->chSetOfChannel[r]);
    const zorUInt32 wr = t ? (t->storageWidth < 24 ? t->storageWidth : 24) : 0;
    if (wr < wE) return zorTrue;
    shifts[r] = wr - wE;
  }
  for (zorUInt32 r = 0; r < rows; ++r) {
    zorInt32 *target = buffers[r];
    // Pointers are tested row by row, so on failure the rows before this one have already been
    // reversed.
    for (zorUInt32 c = 0; c < e->numChannels; ++c) {
      if (!target || !buffers[first + c]) {
        ZOR_DEBUG(ZOR_DEBUG_WARN, "Null pointer detected in Inv_LLESDownMixing");
        return zorFalse;
      }
    }
    zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
    if (zor::cmfb::useAvx2() && n >= 8) done = reverseRowAvx2(e, buffers, r, first, shifts[r], rampBits, n);
#endif
    // Runs even after a vector pass, for the samples from done on; each channel's ramp state is
    // already at that position.
    for (zorUInt32 c = 0; c < e->numChannels; ++c) {
      const zorUInt32 p = r * cols + c + 1;
      e->dmixRamp[p] = zorDecoderInv_LLESDownMixingCore(target + done, buffers[first + c] + done, e->dmixCoeffValues[p],
                                                        e->prevDmixCoeffValues[p], shifts[r], rampBits, n - done,
                                                        e->dmixRamp[p]);
    }
  }
  return zorTrue;
}

zorInt32 zorDecoderInvLLESDownMixing(zorDecoderXLLInstance *x, zorInt32 **buffers) {
  ZOR_CHECK_PTR(x, zorFalse);
  // The count is capped at what a channel buffer holds.
  zorUInt32 n = x->samplesPerSSFrame[0];
  if (n > ZOR_XLL_BUFFER_SAMPLES) n = ZOR_XLL_BUFFER_SAMPLES;
  return zorDecoderInv_LLESDownMixing(x, buffers, n);
}

// Adapts the coefficients of a to the scaling that b applied on top: each is multiplied by b's
// inverse scale for the target row, then by b's scale for the source channel. The values are
// rewritten in place, so repeating it for the same pair would scale twice.
zorInt32 zorDecoderScaleEmbedDownMixCoeffs(zorXLLChSetHeader *a, zorXLLChSetHeader *b) {
  ZOR_CHECK_PTR(a, zorFalse);
  ZOR_CHECK_PTR(b, zorFalse);
  if (!zorDecoderLookUpLLESDownMixCoefArray(a) || !zorDecoderLookUpLLESDownMixCoefArray(b)) return zorFalse;
  if (!a->dmixCoeffValues || !b->dmixCoeffValues || !b->dmixInvScales) return zorFalse;
  const zorUInt32 cols = rowLength(*a), bcols = rowLength(*b);
  zorInt64 scale = 0;
  for (zorUInt32 r = 0; r < a->dmixChannels; ++r) {
    for (zorUInt32 c = 0; c < a->numChannels; ++c) {
      const zorUInt32 p = r * cols + c + 1;
      if (p >= codeRoom(*a)) return zorFalse;
      zorInt64 v = a->dmixCoeffValues[p];
      if (v == 0) continue;
      const zorInt64 inv = r < b->dmixChannels && r < rowRoom(*b) ? b->dmixInvScales[r] : -1;
      v = (v * inv + 32768) >> 16;
      // In b's matrix the channels of a follow the rows that a itself mixes into. If a has two
      // rows, its first channel is row 2 of b, and that row's scale is at 2 * bcols.
      const zorUInt32 row = zorUInt32{a->dmixChannels} + c;
      if (row < b->dmixChannels && row * bcols < codeRoom(*b)) scale = b->dmixCoeffValues[row * bcols];
      // Stream values keep this within 64 bits; any others wrap, not overflow.
      a->dmixCoeffValues[p] = static_cast<zorInt32>((static_cast<__int128>(v) * scale + 16384) >> 15);
    }
  }
  return zorTrue;
}

zorInt32 zorDecoderPrepForInvLLESEmbeddedDownMixing(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorUInt8 highest = 0;
  zorDecoderXLLGetLLAMODE(x, &highest, 1);
  if (!zorDecoderChSetHasEmbeddedESData(x, highest)) return zorTrue;
  zorUInt8 a = x->esCursor, b = 0;
  if (!zorDecoderGetNextChSetIndex(x, a, 0, &b)) return zorTrue;
  // Climbs the chain of hierarchical embedded sets in neighbouring pairs: for sets 1, 2 and 3 it
  // adjusts 1 by 2, then 2 by 3. It stops at the first set that is parallel or has no embedded
  // downmix.
  while (recordAt(x, b) && recordAt(x, b)->hierChSet && recordAt(x, b)->dmixEmbedded) {
    zorDecoderScaleEmbedDownMixCoeffs(recordAt(x, a), recordAt(x, b));
    a = b;
    if (!zorDecoderGetNextChSetIndex(x, a, 0, &b)) return zorTrue;
  }
  if (!recordAt(x, b) || recordAt(x, b)->hierChSet) return zorTrue;
  // A parallel set's rows hold only hierarchical channels: a parallel top
  // has none of its channels there to rescale.
  if (!recordAt(x, a) || !recordAt(x, a)->hierChSet) return zorTrue;
  if (!zorDecoderGetLastParallelChSetIndex(x, &b)) return zorTrue;
  // Applies the parallel sets above a to the top hierarchical set, from the last one downwards.
  do {
    if (b > a && recordAt(x, b) && recordAt(x, b)->dmixEmbedded)
      zorDecoderScaleEmbedDownMixCoeffs(recordAt(x, a), recordAt(x, b));
  } while (prevParallelSet(x, &b));
  return zorTrue;
}

zorInt32 zorDecoderInvLLESEmbeddedDownMixing(zorDecoderXLLInstance *x, zorInt32 **band0, zorInt32 **band1) {
  ZOR_CHECK_PTR(x, zorFalse);
  // The first embedded set is found at the frame's first reversal; the
  // later ones of the frame (same sets, same records) reuse it.
  if (x->embDwnMixPrepNeeded == 1 || !x->reversalSetKnown) {
    zorUInt8 highest = 0;
    zorDecoderXLLGetLLAMODE(x, &highest, 1);
    x->reversalHasSet = zorDecoderChSetHasEmbeddedESData(x, highest) ? 1u : 0u;
    // The query leaves the set it found in esCursor; it is kept here because the walks below move
    // that cursor.
    x->reversalFirstSet = x->esCursor;
    x->reversalSetKnown = 1;
  }
  if (!x->reversalHasSet) return zorTrue;
  const zorUInt8 e = x->reversalFirstSet;
  if (x->embDwnMixPrepNeeded == 1) {
    zorDecoderPrepForInvLLESEmbeddedDownMixing(x);
    // Once a frame: the values are rewritten in place.
    x->embDwnMixPrepNeeded = 0;
  }
  // The preparation moves the cursor, so it is put back to the first embedded set before the
  // reversal starts.
  x->esCursor = e;
  zorUInt8 last = e;
  const zorXLLChSetHeader *first = recordAt(x, e);
  // Hierarchical sets are reversed from the lowest upwards. If the first embedded set is parallel
  // this is skipped, and last still names it for the parallel part.
  if (first && first->hierChSet && e < x->numChSetsDecoded) {
    for (;;) {
      if (x->esCursor > x->lastDecodedChSet) break;
      const zorXLLChSetHeader *s = recordAt(x, x->esCursor);
      if (!s) break;
      // Recorded before the test below, so last names the set that ended the chain; the parallel
      // walk runs only if that set is parallel.
      last = x->esCursor;
      if (!s->hierChSet || !s->dmixEmbedded) break;
      zorDecoderInvLLESDownMixing(x, band0);
      zorUInt8 next = 0;
      if (!zorDecoderGetNextChSetIndex(x, x->esCursor, 1, &next)) break;
      x->esCursor = next;
    }
  }
  const zorXLLChSetHeader *l = recordAt(x, last);
  zorUInt8 p = 0;
  if (l && !l->hierChSet && zorDecoderGetLastParallelChSetIndex(x, &p)) {
    // Parallel sets past the decoded ones are skipped: those below still
    // carry their downmixes.
    do {
      // In a do-while, continue jumps to the condition, so the walk still moves on to the next
      // lower parallel set.
      if (p > x->lastDecodedChSet || p >= x->numChSetsDecoded) continue;
      x->esCursor = p;
      const zorXLLChSetHeader *s = recordAt(x, p);
      if (s && s->dmixEmbedded) zorDecoderInvLLESDownMixing(x, band0);
    } while (prevParallelSet(x, &p));
  }
  // Comes after all subtractions, since the contributions removed above were expressed at the
  // scale the targets had before it is undone.
  zorDecoderScaleLastDecodedChSet(x, band0, band1);
  return zorTrue;
}

void zorLLES_AccumulateTotalScalePrmCh(zorDecoderXLLInstance *x, zorUInt8 set, zorUInt32 n, zorUInt32 *found) {
  ZOR_CHECK_PTR_VOID(x);
  ZOR_CHECK_PTR_VOID(found);
  zorXLLChSetHeader *r = recordAt(x, set);
  if (!r || !zorDecoderLookUpLLESDownMixCoefArray(r)) return;
  // Covers only channels that are decoded, fit the table and are rows of this set's matrix.
  for (zorUInt32 k = 0; k < n && k < kChannels && k < r->dmixChannels; ++k) {
    // Starts at 0 because the getter may succeed without writing a value.
    zorInt32 scale = 0;
    if (!zorDecoderGetScaleCoeffByChIndex(r, k, &scale)) return;
    // The total has 23 fraction bits and the scale 15, so the product keeps 23: one (8388608)
    // times one half (16384) gives 4194304.
    x->totalScale[k] = static_cast<zorInt32>((zorInt64{x->totalScale[k]} * scale + 16384) >> 15);
    *found = 1;
  }
}

void zorInitTotalLLESScaleCoeff(zorDecoderXLLInstance *x, zorUInt32 *found) {
  ZOR_CHECK_PTR_VOID(x);
  ZOR_CHECK_PTR_VOID(found);
  *found = 0;
  if (x->numChSetsDecoded == 0) return;
  if (!zorDecoderChSetHasEmbeddedESData(x, static_cast<zorUInt8>(x->numChSetsDecoded - 1))) return;
  // Lowest embedded set, read before the loops move esCursor; neither walk goes below it.
  const zorUInt8 f = x->esCursor;
  // The totals are products, so they have to start from one.
  for (zorUInt32 k = 0; k < kChannels; ++k) x->totalScale[k] = kUnityQ23;
  const zorUInt32 n = x->numChannelsDecoded;
  zorUInt8 p = 0;
  if (zorDecoderGetLowParallelChSetWithESDownMix(x, &p)) {
    // Goes upwards through the sets but multiplies in only embedded parallel ones, whatever lies
    // between them.
    while (p >= f) {
      x->esCursor = p;
      const zorXLLChSetHeader *r = recordAt(x, p);
      if (r && r->dmixEmbedded && !r->hierChSet) zorLLES_AccumulateTotalScalePrmCh(x, p, n, found);
      if (!zorDecoderGetNextChSetIndex(x, p, 0, &p)) break;
    }
  }
  zorUInt8 h = 0;
  if (zorDecoderGetHighHierChSetWithESDownMix(x, &h)) {
    while (h >= f) {
      x->esCursor = h;
      const zorXLLChSetHeader *r = recordAt(x, h);
      if (r && r->dmixEmbedded && r->dmixCoeffsPresent && r->hierChSet && !r->primaryChSet)
        zorLLES_AccumulateTotalScalePrmCh(x, h, n, found);
      zorUInt8 prev = 0;
      // The second test makes sure that h falls with every pass, so the loop always ends.
      if (!zorDecoderGetPrevHierChSetIndex(x, h, &prev) || prev >= h) break;
      h = prev;
    }
  }
}

zorInt32 zorDecoderLLES_ScalePrmCh(zorInt32 *samples, zorUInt32 n, zorInt32 cur, zorInt32 prev, zorInt64 *state,
                                   zorUInt32 rampLength) {
  ZOR_CHECK_PTR(samples, zorFalse);
  ZOR_CHECK_PTR(state, zorFalse);
  if (cur == kUnityQ23 && prev == kUnityQ23) return zorTrue;
  zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2() && n >= 8) {
    const zorUInt32 bits = floorLog2(zorUInt64{rampLength} + 1u);
    const zorInt64 half = bits ? zorInt64{1} << (bits - 1) : 0;
    const zorInt64 step = zorInt64{cur} - prev;
    const bool ramp = cur != prev;
    // The gains need no range check here, because scaleQ23 also uses only their low 32 bits.
    done = scaleAvx2(samples, n, ramp ? prev : cur, *state + half, step, bits, ramp);
    if (ramp) *state += step * done;
  }
#endif
  // Besides the last samples, this does the whole channel when no vector code ran, with *state
  // already moved past the finished part.
  return zor::xll::plain::scaleCore(samples + done, n - done, cur, prev, state, rampLength);
}

zorInt32 zorDecoderLLES_ScalePrmChs(zorDecoderXLLInstance *x, zorInt32 **buffers, zorUInt32 n) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(buffers, zorFalse);
  zorXLLChSetHeader *s = recordAt(x, x->esCursor);
  if (!s || !zorDecoderLookUpLLESDownMixCoefArray(s)) return zorFalse;
  // Without a valid previous frame there is no gain to ramp from, and the channels are left
  // unscaled.
  if (s->prevDmixValid == 0) return zorTrue;
  zorInt32 ok = zorTrue;
  for (zorUInt32 k = 0; k < x->numChannelsDecoded && k < kChannels; ++k) {
    if (!buffers[k]) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
      // A missing buffer makes the result false, but the other channels are still scaled.
      ok = zorFalse;
      continue;
    }
    // Ramps from last frame's total gain to this frame's, with a separate ramp state for each
    // channel.
    zorDecoderLLES_ScalePrmCh(buffers[k], n, x->totalScale[k], x->prevTotalScale[k], &x->esScaleRamp[0][k],
                              frameLength(x));
  }
  return ok;
}

zorInt32 zorDecoderLLESScalePrmCh(zorDecoderXLLInstance *x, zorInt32 **buffers) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorUInt32 n = x->samplesPerSSFrame[0];
  if (n > ZOR_XLL_BUFFER_SAMPLES) n = ZOR_XLL_BUFFER_SAMPLES;
  return zorDecoderLLES_ScalePrmChs(x, buffers, n);
}

zorInt32 zorDecoderScaleLastDecodedChSet(zorDecoderXLLInstance *x, zorInt32 **band0, zorInt32 **band1) {
  (void)band1;
  ZOR_CHECK_PTR(x, zorFalse);
  if (x->numChSetsDecoded == 0) return zorTrue;
  if (!zorDecoderChSetHasEmbeddedESData(x, static_cast<zorUInt8>(x->numChSetsDecoded - 1))) return zorTrue;
  // Sets unity for all channels before the walks, so a channel that no set scales keeps its level.
  for (zorUInt32 k = 0; k < kChannels; ++k) x->totalScale[k] = kUnityQ23;
  zorUInt32 found = 0;
  zorInitTotalLLESScaleCoeff(x, &found);
  if (!found) return zorTrue;
  // totalScale holds the products of both walks: applied once.
  zorUInt8 s = 0;
  // The set picked here only decides whose previous-frame flag is tested before scaling; the gains
  // are already complete, so just one of the branches may run.
  if (zorDecoderGetLowParallelChSetWithESDownMix(x, &s)) {
    x->esCursor = s;
    zorDecoderLLESScalePrmCh(x, band0);
  } else if (zorDecoderGetHighHierChSetWithESDownMix(x, &s)) {
    x->esCursor = s;
    zorDecoderLLESScalePrmCh(x, band0);
  }
  return zorTrue;
}

zorInt32 zorDecoder_InvScalePrmCh(zorInt32 *samples, zorUInt32 n, zorInt32 inv, zorInt32 prev, zorInt64 *state,
                                  zorUInt32 rampLength) {
  if (!samples || !state) return zorFalse;
  if (inv == 65536 && prev == 65536) return zorTrue;
  zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2() && n >= 8) {
    const zorUInt32 bits = floorLog2(rampLength);
    const zorInt64 half = bits ? zorInt64{1} << (bits - 1) : 0;
    const zorInt64 acc = *state + half, step = zorInt64{inv} - prev;
    const bool ramp = inv != prev;
    // The plain code multiplies by the full 64-bit gain, so the 32-bit lanes give the same result
    // only if the whole ramp fits.
    if (!ramp || (fitsInt32(prev + (acc >> bits)) && fitsInt32(prev + ((acc + step * (n - 1)) >> bits)))) {
      done = invScaleAvx2(samples, n, ramp ? prev : inv, acc, step, bits, ramp);
      if (ramp) *state += step * done;
    }
  }
#endif
  return zor::xll::plain::invScaleCore(samples + done, n - done, inv, prev, state, rampLength);
}

zorInt32 zorDecoderLossLessInverseScaleLossy(zorDecoderXLLInstance *x, zorInt32 **buffers, zorUInt32 n,
                                             zorUInt32 coreChannels, zorUInt32 coreLfe) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(buffers, zorFalse);
  // The low-frequency channel counts as one more, placed after the other core channels.
  zorUInt32 channels = coreChannels + (coreLfe ? 1u : 0u);
  if (channels > kChannels) channels = kChannels;
  zorInt32 ok = zorTrue;
  for (zorUInt32 k = 0; k < channels; ++k) {
    // Channels flagged in residualEncode are left as they are.
    if (x->residualEncode[k] == 1) continue;
    zorUInt8 s = 0, next = 0;
    if (!zorDecoderGetChSetByChIndex(x, static_cast<zorUInt8>(k), &s)) continue;
    // The scale to undo belongs to the set that follows the one containing this channel, if that
    // set has been given an index and carries an embedded downmix.
    if (s >= x->numChSetsDecoded || !zorDecoderGetNextChSetIndex(x, s, 0, &next)) continue;
    zorXLLChSetHeader *nr = recordAt(x, next);
    if (!nr || !nr->dmixEmbedded) continue;
    // This frame's inverse scales exist only once its codes are converted.
    if (!zorDecoderLookUpLLESDownMixCoefArray(nr)) continue;
    if (k >= nr->dmixChannels || k >= rowRoom(*nr) || !nr->dmixInvScales) continue;
    const zorInt32 inv = nr->dmixInvScales[k];
    // Without usable previous data the current inverse stands in for it, giving a constant gain
    // from the first sample instead of a ramp.
    const zorInt32 prev = nr->prevDmixValid == 1 && nr->prevDmixInvScales ? nr->prevDmixInvScales[k] : inv;
    // A failure is remembered, but the remaining channels are still processed.
    if (!zorDecoder_InvScalePrmCh(buffers[k], n, inv, prev, &x->invScaleRamp[k], frameLength(x))) ok = zorFalse;
  }
  return ok;
}

}  // extern "C"
