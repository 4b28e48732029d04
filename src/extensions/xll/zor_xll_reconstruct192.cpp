// Two-band synthesis and the rate doubling of decoded PCM without band data.
#include "extensions/xll/zor_xll_reconstruct192.h"

#include <cstring>
#include <limits>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "common/zor_debug.h"
#include "common/zor_runtime_channels.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

extern "C" {
// Sixteen coefficients for eight lifting stages: stage k uses entries 2k and 2k + 1. None of them
// is -2^31, so this table can go through the vector form, which does not saturate.
const zorInt32 zorXLLBandCoefficients[ZOR_XLL_BAND_COEFFICIENTS] = {
    static_cast<zorInt32>(0xFFAF9F00u), static_cast<zorInt32>(0x00A0C100u), static_cast<zorInt32>(0x01DF0700u),
    static_cast<zorInt32>(0xFC422600u), static_cast<zorInt32>(0xF9FE5100u), static_cast<zorInt32>(0x0BFC9C00u),
    static_cast<zorInt32>(0x0DCD1C00u), static_cast<zorInt32>(0xE4B6FC00u), static_cast<zorInt32>(0xE61DCF00u),
    static_cast<zorInt32>(0x31BBC500u), static_cast<zorInt32>(0x2B1C6100u), static_cast<zorInt32>(0xB2900300u),
    static_cast<zorInt32>(0xBC647000u), static_cast<zorInt32>(0x69B8A600u), static_cast<zorInt32>(0x67A09100u),
    static_cast<zorInt32>(0x82CDAD00u)};
}

namespace {

constexpr zorUInt32 kTaps = ZOR_XLL_HISTORY_TAPS;
// Stage 0 works without delay; stages 1 to 7 each use one history tap, counted back from the end
// of the tap array.
constexpr zorUInt32 kStages = 8;
constexpr zorInt32 kMin = std::numeric_limits<zorInt32>::min();

// (2 x c + 2^31) >> 32 is (x c + 2^30) >> 31, which cannot overflow 64 bits;
// only x = c = -2^31 leaves the 32-bit range.
inline zorInt32 mulQ31(zorInt32 x, zorInt32 c) {
  // Treats both factors as Q31 fractions and rounds to nearest: 2^30 times 2^30, that is 0.5 times
  // 0.5, gives 2^29, which is 0.25.
  const zorInt64 r = (static_cast<zorInt64>(x) * c + (zorInt64{1} << 30)) >> 31;
  return r > std::numeric_limits<zorInt32>::max() ? std::numeric_limits<zorInt32>::max() : static_cast<zorInt32>(r);
}

inline zorInt32 sub(zorInt32 a, zorInt32 b) {
  return static_cast<zorInt32>(static_cast<zorUInt32>(a) - static_cast<zorUInt32>(b));
}

// Multiplies by four with wrap-around ahead of a Q31 product, so the effective factor can exceed
// one.
inline zorInt32 times4(zorInt32 a) { return static_cast<zorInt32>(static_cast<zorUInt32>(a) << 2); }

// The three lifts of a stage on one sample pair.
inline void lift(zorInt32 &a, zorInt32 &b, zorInt32 ca, zorInt32 cb) {
  // Each line uses the result of the one before, so the order is fixed. Computing b from the old a
  // would give different samples.
  a = sub(a, mulQ31(b, ca));
  b = sub(b, mulQ31(a, cb));
  a = sub(a, mulQ31(b, ca));
}

// Stage k >= 1 over samples 0..end-1, top down so that a[i - 1] is still
// the old sample; a[-1] is the tap.
inline void delayedStagePlain(zorInt32 *a, zorInt32 *b, zorUInt32 end, zorInt32 tap, zorInt32 ca, zorInt32 cb) {
  // Pairs b[i] with the sample of a one position earlier and stores the lifted value at i, so each
  // stage delays a by one sample. Counting down with the test before the decrement ends cleanly at
  // 0 and does nothing for an empty range.
  for (zorUInt32 i = end; i-- > 0;) {
    zorInt32 d = i ? a[i - 1] : tap;
    lift(d, b[i], ca, cb);
    a[i] = d;
  }
}

#if ZOR_CMFB_X86_KERNELS
// Rounded Q31 products of eight lanes by one coefficient (not -2^31).
__attribute__((target("avx2"))) inline __m256i mulQ31x8(__m256i x, __m256i c) {
  const __m256i half = _mm256_set1_epi64x(zorInt64{1} << 30);
  // The multiply reads only even lanes. Their rounded product, shifted right by 31, leaves its
  // result in the low word.
  const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(x, c), half), 31);
  // Odd lanes are first moved down to be multiplied. Shifting left by 1 equals a right shift by 31
  // followed by a move to the high word, where the blend mask 0xAA picks them up.
  const __m256i odd = _mm256_slli_epi64(_mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), c), half), 1);
  return _mm256_blend_epi32(even, odd, 0xAA);
}

__attribute__((target("avx2"))) inline void liftx8(__m256i &a, __m256i &b, __m256i ca, __m256i cb) {
  a = _mm256_sub_epi32(a, mulQ31x8(b, ca));
  b = _mm256_sub_epi32(b, mulQ31x8(a, cb));
  a = _mm256_sub_epi32(a, mulQ31x8(b, ca));
}

// Rotation, eight samples a step; the samples done.
__attribute__((target("avx2"))) zorUInt32 revABkscAvx2(zorInt32 *a, zorInt32 *b, zorUInt32 count) {
  const __m256i k1 = _mm256_set1_epi32(ZOR_XLL_ROTATION_A), k2 = _mm256_set1_epi32(ZOR_XLL_ROTATION_B),
                k3 = _mm256_set1_epi32(ZOR_XLL_ROTATION_C);
  zorUInt32 i = 0;
  // Stops at the last full group of eight; the caller passes the rest to the plain form from the
  // returned index.
  for (; i + 8 <= count; i += 8) {
    __m256i *pa = reinterpret_cast<__m256i *>(a + i), *pb = reinterpret_cast<__m256i *>(b + i);
    __m256i va = _mm256_loadu_si256(pa), vb = _mm256_loadu_si256(pb);
    va = _mm256_sub_epi32(va, mulQ31x8(vb, k1));
    vb = _mm256_sub_epi32(vb, mulQ31x8(_mm256_slli_epi32(va, 2), k2));
    va = _mm256_sub_epi32(va, mulQ31x8(vb, k3));
    // Uses the final value of a, so this subtraction has to follow the third lift.
    vb = _mm256_sub_epi32(vb, va);
    _mm256_storeu_si256(pa, va);
    _mm256_storeu_si256(pb, vb);
  }
  return i;
}

// Lifting stages, eight samples a step; stages 1..7 run top down, the
// lowest samples (below the first full step above sample 0) in the plain form.
__attribute__((target("avx2"))) void revABkSpPredAvx2(zorInt32 *a, zorInt32 *b, zorInt32 *taps, const zorInt32 *c,
                                                      zorUInt32 n) {
  {
    // Stage 0 pairs samples at the same index, so direction does not matter and no tap is
    // involved.
    const __m256i ca = _mm256_set1_epi32(c[0]), cb = _mm256_set1_epi32(c[1]);
    zorUInt32 i = 0;
    for (; i + 8 <= n; i += 8) {
      __m256i *pa = reinterpret_cast<__m256i *>(a + i), *pb = reinterpret_cast<__m256i *>(b + i);
      __m256i va = _mm256_loadu_si256(pa), vb = _mm256_loadu_si256(pb);
      liftx8(va, vb, ca, cb);
      _mm256_storeu_si256(pa, va);
      _mm256_storeu_si256(pb, vb);
    }
    for (; i < n; ++i) lift(a[i], b[i], c[0], c[1]);
  }
  for (zorUInt32 k = 1; k < kStages; ++k) {
    zorInt32 &tap = taps[kTaps - k];
    // Saved before the stage overwrites a[n - 1]. It becomes the tap for the next block, which
    // keeps the delay continuous across blocks; n must be at least 1.
    const zorInt32 last = a[n - 1];
    const __m256i ca = _mm256_set1_epi32(c[2 * k]), cb = _mm256_set1_epi32(c[2 * k + 1]);
    zorUInt32 i = n;
    // A step reads a from i - 1, so after subtracting eight, i must still be at least 1. With n =
    // 17 the steps cover samples 9 to 16 and 1 to 8, and sample 0 goes to the plain form with the
    // tap.
    while (i >= 9) {
      i -= 8;
      __m256i *pb = reinterpret_cast<__m256i *>(b + i);
      // The load reaches one sample below the store that follows. Working from the top means those
      // lower samples still hold the previous stage's values.
      __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + i - 1)), vb = _mm256_loadu_si256(pb);
      liftx8(va, vb, ca, cb);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(a + i), va);
      _mm256_storeu_si256(pb, vb);
    }
    delayedStagePlain(a, b, i, tap, c[2 * k], c[2 * k + 1]);
    tap = last;
  }
}
#endif

}  // namespace

namespace zor::xll::plain {

// Rotates each sample pair with three lifts and a final subtraction. Pairs are independent of each
// other, so the block can be split at any point between vector and plain code.
void revABksc(zorInt32 *a, zorInt32 *b, zorUInt32 count) {
  for (zorUInt32 i = 0; i < count; ++i) {
    zorInt32 x = a[i], y = b[i];
    x = sub(x, mulQ31(y, ZOR_XLL_ROTATION_A));
    y = sub(y, mulQ31(times4(x), ZOR_XLL_ROTATION_B));
    x = sub(x, mulQ31(y, ZOR_XLL_ROTATION_C));
    a[i] = x;
    b[i] = sub(y, x);
  }
}

// Runs each stage over the whole block before the next one starts, as every stage reads the
// delayed output of its predecessor.
void revABkSpPred(zorInt32 *a, zorInt32 *b, zorInt32 *taps, const zorInt32 *c, zorUInt32 n) {
  for (zorUInt32 i = 0; i < n; ++i) lift(a[i], b[i], c[0], c[1]);
  if (n == 0) return;
  for (zorUInt32 k = 1; k < kStages; ++k) {
    zorInt32 &tap = taps[kTaps - k];
    const zorInt32 last = a[n - 1];
    delayedStagePlain(a, b, n, tap, c[2 * k], c[2 * k + 1]);
    // Written after the stage, because the stage itself still needs the tap of the previous block
    // for sample 0.
    tap = last;
  }
}

}  // namespace zor::xll::plain

extern "C" {

void zorDecoderRevABksc(zorInt32 *a, zorInt32 *b, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(a);
  ZOR_CHECK_PTR_VOID(b);
  zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) done = revABkscAvx2(a, b, count);
#endif
  zor::xll::plain::revABksc(a + done, b + done, count - done);
}

void zorDecoderRevABkSpPred(zorInt32 *a, zorInt32 *b, zorInt32 *taps, const zorInt32 *c, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(a);
  ZOR_CHECK_PTR_VOID(b);
  ZOR_CHECK_PTR_VOID(taps);
  ZOR_CHECK_PTR_VOID(c);
  // An empty block must not reach the stages: they read a[n - 1] to refresh the taps.
  if (count == 0) return;
#if ZOR_CMFB_X86_KERNELS
  bool saturating = false;  // the lanes do not saturate: keep -2^31 to the plain form
  // Scans all sixteen coefficients on each call. A single -2^31 sends the block to the plain form,
  // whose product saturates.
  for (zorUInt32 i = 0; i < ZOR_XLL_BAND_COEFFICIENTS; ++i) saturating = saturating || c[i] == kMin;
  if (zor::cmfb::useAvx2() && !saturating) {
    revABkSpPredAvx2(a, b, taps, c, count);
    return;
  }
#endif
  zor::xll::plain::revABkSpPred(a, b, taps, c, count);
}

// Rotation first, then the lifting stages on its result, both in place. The taps in ctx advance by
// one block, so each channel needs its own taps and its blocks must come in order.
zorInt32 zorDecoderReverseScale(zorXLLSynthesisContext *ctx, zorInt32 *band0, zorInt32 *band1) {
  ZOR_CHECK_PTR(ctx, zorFalse);
  zorDecoderRevABksc(band0, band1, ctx->numSamples);
  zorDecoderRevABkSpPred(band0, band1, ctx->historyTaps, zorXLLBandCoefficients, ctx->numSamples);
  return zorTrue;
}

// Interleaves the bands with b on even and a on odd positions: a = {1, 2} and b = {10, 20} give
// 10, 1, 20, 2. count is per band, so out needs room for twice as many samples and must not
// overlap the inputs.
void zorDecoderReconstruct_192_copy(const zorInt32 *a, const zorInt32 *b, zorInt32 *out, zorUInt32 count) {
  ZOR_CHECK_PTR_VOID(a);
  ZOR_CHECK_PTR_VOID(b);
  ZOR_CHECK_PTR_VOID(out);
  for (zorUInt32 i = 0; i < count; ++i) {
    out[2 * i] = b[i];
    out[2 * i + 1] = a[i];
  }
}

zorInt32 zorDecoderReconstruct_192(zorXLLSynthesisContext *ctx, zorInt32 *band0, zorInt32 *band1, zorInt32 *output,
                                   zorUInt32 ratio) {
  // Other ratios count as success and leave bands, taps and output unchanged.
  if (ratio != 2) return zorTrue;
  ZOR_CHECK_PTR(ctx, zorFalse);
  zorDecoderReverseScale(ctx, band0, band1);
  if (output == nullptr) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Null pointer detected");
    return zorFalse;
  }
  zorDecoderReconstruct_192_copy(band0, band1, output, ctx->numSamples);
  return zorTrue;
}

// Looks for the history channel that stores this speaker bit and records it for the slot; the
// first match wins. Without a match the map entry stays as the caller set it.
zorInt32 zorMatchHistoryChannelMaskToOutputChannelMask(zorUInt32 slot, const zorUInt32 *values, zorUInt32 bit,
                                                       zorUInt32 *map) {
  ZOR_CHECK_PTR(values, zorFalse);
  ZOR_CHECK_PTR(map, zorFalse);
  if (slot >= ZOR_PCM_NUM_SLOTS) return zorFalse;
  for (zorUInt32 ch = 0; ch < ZOR_XLL_MAX_CHANNELS; ++ch)
    if (values[ch] == bit) {
      map[slot] = ch;
      return zorTrue;
    }
  return zorFalse;
}

// Assigns each output slot a history channel, so that filter taps stay with the same speaker when
// the mask changes between blocks. values remembers which speaker bit each history channel belongs
// to.
zorInt32 Init_192_384_NO_XLL(zorUInt32 *values, const zorPCMDescriptor *pcm, zorUInt32 map[ZOR_PCM_NUM_SLOTS]) {
  ZOR_CHECK_PTR(values, zorFalse);
  ZOR_CHECK_PTR(pcm, zorFalse);
  ZOR_CHECK_PTR(map, zorFalse);
  const zorUInt32 limit = zorRuntimeChannels() < ZOR_XLL_MAX_CHANNELS ? zorRuntimeChannels() : ZOR_XLL_MAX_CHANNELS;
  for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) map[s] = ZOR_XLL_NO_HISTORY_CHANNEL;
  bool anyValue = false;
  for (zorUInt32 ch = 0; ch < ZOR_XLL_MAX_CHANNELS; ++ch) anyValue = anyValue || values[ch] != 0;
  const auto inMask = [&](zorUInt32 s) { return ((pcm->speakerMask >> s) & 1u) != 0; };
  // First use: active slots receive channels in slot order. With slots 0 and 2 active, values
  // becomes 1 and 4 and the map gives them channels 0 and 1. The remaining slots take the
  // following numbers, which can lie beyond the channels that have taps.
  if (!anyValue) {
    zorUInt32 i = 0;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS && i < limit; ++s)
      if (inMask(s)) {
        values[i] = 1u << s;
        map[s] = i++;
      }
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
      if (map[s] == ZOR_XLL_NO_HISTORY_CHANNEL) map[s] = i++;
    return zorTrue;
  }
  bool found = false;
  zorUInt32 largest = 0;
  for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    if (!inMask(s)) continue;
    bool hit = zorMatchHistoryChannelMaskToOutputChannelMask(s, values, 1u << s, map) != 0;
    // The side slots also accept a channel remembered under bit 0x8 or 0x10, so they continue with
    // its taps.
    if (!hit && s == ZOR_PCM_SLOT_LSS) hit = zorMatchHistoryChannelMaskToOutputChannelMask(s, values, 0x8u, map) != 0;
    if (!hit && s == ZOR_PCM_SLOT_RSS) hit = zorMatchHistoryChannelMaskToOutputChannelMask(s, values, 0x10u, map) != 0;
    if (hit) {
      largest = found && largest > map[s] ? largest : map[s];
      found = true;
    }
  }
  // Active slots without a match are numbered after the highest matched channel, so they do not
  // share its taps. With no match at all numbering starts at 1.
  zorUInt32 top = found ? largest + 1 : 1;
  for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS && top < limit; ++s)
    if (inMask(s) && map[s] == ZOR_XLL_NO_HISTORY_CHANNEL) map[s] = top++;
  return zorTrue;
}

// Doubles the sample rate of decoded PCM by synthesis with a silent upper input, writing the
// result over each slot's own buffer.
zorInt32 zorDecodersReconstruct_192_384_NO_XLL(zorXLLReconstructWork *work, zorUInt16 baseRate, zorUInt32 enable,
                                               zorInt32 *taps, zorUInt32 *values, zorUInt32 firstSlot,
                                               zorUInt32 targetRate, zorPCMDescriptor *pcm, zorUInt32 alternativeFlag,
                                               const zorXLLAlternativeRate *alternative, zorUInt32 slotCapacity) {
  if (!enable) return zorTrue;
  ZOR_CHECK_PTR(work, zorFalse);
  ZOR_CHECK_PTR(taps, zorFalse);
  ZOR_CHECK_PTR(values, zorFalse);
  ZOR_CHECK_PTR(pcm, zorFalse);
  if (alternativeFlag) ZOR_CHECK_PTR(alternative, zorFalse);
  if (baseRate == 0) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "No base rate to reconstruct from\n");
    return zorFalse;
  }
  const zorUInt32 rate = alternativeFlag ? alternative->sampleRate : targetRate;
  // The block length follows the base rate. At 48000, 4 * 48000 is not above 192000, so n is 512;
  // a target of 192000 then gives the ratio 192000 / 96000 = 2 and 1024 output samples.
  const zorUInt32 n = 4u * baseRate > 192000u ? 1024u : 512u;
  const zorUInt32 ratio = rate / (2u * baseRate);
  // The doubled block is written over the slots' own buffers.
  if (zorUInt64{n} * ratio > slotCapacity || (ratio == 2 && n > work->samples)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Reconstructed block does not fit the buffers\n");
    return zorFalse;
  }
  zorUInt32 map[ZOR_PCM_NUM_SLOTS];
  Init_192_384_NO_XLL(values, pcm, map);
  zorUInt32 done = 0;
  for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    // The new rate is recorded for every slot, including those skipped below.
    pcm->sampleRate[s] = rate;
    zorInt32 *buffer = pcm->sampleBuffer[s];
    if (pcm->speakerMask == 0 || buffer == nullptr || done >= zorRuntimeChannels() || ratio != 2) continue;
    // History channels past the six of the block have no taps.
    if (map[s] >= ZOR_XLL_MAX_CHANNELS) continue;
    // Work buffers are handed out by the running count, while taps are chosen through the map. A
    // slot may thus get other scratch space in the next block but keeps its filter history.
    zorInt32 *a = work->band0[done], *b = work->band1[done];
    ++done;
    if (a == nullptr || b == nullptr) {
      ZOR_ASSERT_REPORT(nullptr);
      continue;
    }
    // The input has to be copied away first, since the output goes to the same buffer. The second
    // band is cleared for each block because the synthesis overwrites it.
    std::memcpy(a, buffer, n * sizeof(zorInt32));
    std::memset(b, 0, n * sizeof(zorInt32));
    // Each history channel owns kTaps consecutive words, so channel 2 starts at 2 * kTaps.
    // Synthesis updates them in place for the next block.
    zorXLLSynthesisContext ctx{n, taps + kTaps * map[s]};
    zorDecoderReconstruct_192(&ctx, a, b, buffer, ratio);
  }
  pcm->numSamples = n * ratio;
  for (zorUInt32 s = firstSlot; s < zorRuntimeChannels() && s < ZOR_PCM_NUM_SLOTS; ++s)
    pcm->sampleRate[s] = pcm->sampleRate[0];
  return zorTrue;
}

}  // extern "C"
