// Analysis and sub-band coding of one frame: levels and transients, order-4
// prediction with the shared predictor vectors, scale factors, closed-loop
// ADPCM and the block and linear codes.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cmfb/zor_flib_cmfb_simd.h"
#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

#include "transencoder/transenc1m5_internal.h"
#include "transencoder/transenc1m5_tables.h"

namespace zortransenc {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr int kPredictedBands = 15;  // subbands 0..14 may be predicted

inline zorUInt64 satU64(u128 v) { return v > ~0ULL ? ~0ULL : static_cast<zorUInt64>(v); }

// Square root of a mean square, as the 32-bit RMS the scale search takes.
inline zorUInt32 rmsOf(u128 meanSquare) { return isqrtU64(satU64(meanSquare)); }

// The 16 samples of a subband lie in two halves of 256 words, eight consecutive words per subband
// in each. Subband 3, sample 10 is word 256 + 24 + 2 = 282.
inline zorInt32 sampleOf(const zorInt32 *bands, int b, int n) {
  return bands[(n >> 3) * 256 + 8 * b + (n & 7)];
}

// q = x / (step x scale), from the reciprocal 2^61 / S; wide, then clamped.
inline zorInt32 quantise(zorInt32 x, zorUInt64 inv, zorInt32 lo, zorInt32 hi) {
  zorInt64 p;
  i128 q;
  // The 64-bit path is taken only when neither the product nor the rounding term overflows. A tiny
  // S makes inv as large as 2^61, and its product with a 24-bit sample needs the 128-bit path.
  // Both round halves upward and give the same quotient.
  if (inv <= 0x7FFFFFFFFFFFFFFFULL && !__builtin_mul_overflow(static_cast<zorInt64>(x), static_cast<zorInt64>(inv), &p) &&
      p <= 0x7FFFFFFFFFFFFFFFLL - (1LL << 30))
    q = (p + (1LL << 30)) >> 31;
  else
    q = (static_cast<i128>(x) * static_cast<i128>(inv) + (static_cast<i128>(1) << 30)) >> 31;
  // The clamp precedes the narrowing cast; otherwise a large quotient would wrap into a plausible
  // small code.
  return q > hi ? hi : (q < lo ? lo : static_cast<zorInt32>(q));
}

// Reverses quantise, with s = step x scale in Q30: q = 3 and s = 5 x 2^30 give 15. The result can
// exceed 24 bits, so the callers apply sat24.
inline zorInt64 dequantise(zorInt32 q, zorUInt64 s) {
  zorInt64 p;
  if (s <= 0x7FFFFFFFFFFFFFFFULL && !__builtin_mul_overflow(static_cast<zorInt64>(q), static_cast<zorInt64>(s), &p) &&
      p <= 0x7FFFFFFFFFFFFFFFLL - (1LL << 29))
    return (p + (1LL << 29)) >> 30;
  const i128 wide = (static_cast<i128>(q) * static_cast<i128>(s) + (1 << 29)) >> 30;
  return wide > 0x7FFFFFFFFFFFFFFFLL ? 0x7FFFFFFFFFFFFFFFLL
                                      : (wide < -0x7FFFFFFFFFFFFFFFLL ? -0x7FFFFFFFFFFFFFFFLL : static_cast<zorInt64>(wide));
}

// Order-4 prediction of sample n of the 20-value record r (r[0..3] history).
inline zorInt32 predict(const zorInt32 *r, int n, const zorInt16 *c) {
  // The coefficients are Q13 and 4096 is half a unit, so the sum is rounded to nearest. c[0]
  // weights the newest value r[n + 3]; sample n itself sits at r[n + 4]. With c = {8192, 0, 0, 0}
  // the prediction is simply the previous sample.
  const zorInt64 acc = static_cast<zorInt64>(c[0]) * r[n + 3] + static_cast<zorInt64>(c[1]) * r[n + 2] +
                       static_cast<zorInt64>(c[2]) * r[n + 1] + static_cast<zorInt64>(c[3]) * r[n] + 4096;
  return sat24(acc >> 13);
}

// Needs the unrounded levels, the transient flags and the cleared predicted flags that
// ZORTransEnc_RMS_Transient leaves, and must finish before chooseScales replaces the levels by
// table values. The returned count is charged at 12 bits each in the frame budget.
zorInt32 predictBands(const TransEncSetup *setup, TransEncWork *work, zorInt32 channels) {
  (void)setup;
  const zorInt16(*vectors)[4] = predictorVectors();
  zorInt32 count = 0;
  for (zorInt32 c = 0; c < channels; ++c) {
    // The bands are independent: each stage runs over all of them before the
    // next, so that the serial recursions of neighbouring bands overlap.
    int bands[kPredictedBands];
    int n = 0;
    for (int b = 0; b < kPredictedBands; ++b)
      if (!work->transient[c][b]) bands[n++] = b;
    // Each window is four rebuilt values from the previous frame, then the 16 input samples. The
    // decision to predict therefore rests on unquantised samples, whereas quantiseBands later
    // predicts from rebuilt ones.
    zorInt32 w[kPredictedBands][20];
    zorInt16 target[kPredictedBands][4];
    for (int i = 0; i < n; ++i) {
      const int b = bands[i];
      for (int k = 0; k < 4; ++k) w[i][k] = work->bandRecord[c][b][k];
      for (int k = 0; k < 16; ++k) w[i][4 + k] = sampleOf(work->subbandSamples[c], b, k);
      zorInt32 a[4];
      zorTranscode_lpc(w[i], a);
      // The coefficients arrive in Q23 and the vectors are Q13, hence the shift by 10: 0.5 is
      // 4194304 before it and 4096 after. The clamp keeps a large coefficient from wrapping in 16
      // bits.
      for (int k = 0; k < 4; ++k) target[i][k] = static_cast<zorInt16>(clampInt(a[k] >> 10, -32768, 32767));
    }
    for (int i = 0; i < n; ++i) {
      const int b = bands[i];
      const zorInt32 index = zorEnc_LPC_VQSearch(work->predictorStems, target[i]);
      const zorUInt64 residual = zorTranscode_ForwardADPCMLossy(w[i], vectors[index]);
      const zorUInt64 rms = work->rmsPairs[c][b][0];
      // The residual is a sum over 16 samples, so residual / 64 is a quarter of its mean power.
      // The test thus asks the signal power to exceed 2.75 times the residual power, a gain of
      // about 4.4 dB. Being strict, it never predicts a subband whose level is zero.
      if (static_cast<u128>(11) * (residual >> 6) < static_cast<u128>(rms) * rms) {
        work->predicted[c][b] = 1;
        work->pvq[c][b] = index;
        std::memcpy(work->predictor[c][b], vectors[index], sizeof(work->predictor[c][b]));
        const zorUInt32 rr = isqrtU64(residual) >> 2;  // RMS of the 16 residuals
        // From here the stored level is that of the residual, so the scale factor and the bit
        // allocation both follow what is really quantised.
        work->rmsPairs[c][b][0] = rr;
        work->rmsPairs[c][b][1] = 0;
        work->rmsSel[c][b] = static_cast<zorInt32>(rr);
        ++count;
      }
    }
  }
  return count;
}

// Overwrites each RMS with the table value its index stands for, so that quantiseBands works with
// the scale the index denotes and not with the measured level.
void chooseScales(TransEncWork *work, zorInt32 channels) {
  const zorInt32 *table = rms7Bit();
  for (zorInt32 c = 0; c < channels; ++c) {
    for (int b = 0; b < kSubbands; ++b) {
      if (b >= kVqStart && work->rmsPairs[c][b][0] == 0) {
        // A silent subband rebuilt from a code vector: the zero entry of the
        // scale table keeps it silent (the smallest scale would not).
        work->scaleIndex[c][b][0] = work->scaleIndex[c][b][1] = kSilentScaleIndex;
        continue;
      }
      const zorInt32 i0 = search(2ULL * work->rmsPairs[c][b][0]);
      work->scaleIndex[c][b][0] = static_cast<zorUInt8>(i0);
      work->rmsPairs[c][b][0] = static_cast<zorUInt32>(table[i0]);
      if (work->transient[c][b]) {
        const zorInt32 i1 = search(2ULL * work->rmsPairs[c][b][1]);
        work->scaleIndex[c][b][1] = static_cast<zorUInt8>(i1);
        work->rmsPairs[c][b][1] = static_cast<zorUInt32>(table[i1]);
      } else {
        // Without a transient both halves carry the same index and scale, so either slot can be
        // read.
        work->scaleIndex[c][b][1] = static_cast<zorUInt8>(i0);
        work->rmsPairs[c][b][1] = work->rmsPairs[c][b][0];
      }
    }
  }
}

// Spreads the 16 quantised values of a subband over its two 8-word slots. For a = 1..7 each half
// becomes two block codes of four values; otherwise each value keeps its own slot.
void writeCodes(TransEncWork *work, zorInt32 c, int b, const zorInt32 *q, zorInt32 a) {
  for (int s = 0; s < 2; ++s) {
    zorInt32 *codes = work->codes[c] + 256 * s + 8 * b;
    zorInt32 *widths = work->codeWidths[c] + 256 * s + 8 * b;
    if (a >= 1 && a <= 7) {
      const zorInt32 levels = kBlockLevels[a];
      const zorInt32 offset = (levels - 1) / 2;
      for (int k = 0; k < 2; ++k) {
        codes[k] = block_encode(q + 8 * s + 4 * k, levels, offset);
        widths[k] = kBlockBits[a];
      }
      // The six slots a block-coded half does not use get width 0, which also clears what an
      // earlier frame left there.
      for (int k = 2; k < 8; ++k) codes[k] = widths[k] = 0;
    } else {
      for (int k = 0; k < 8; ++k) {
        codes[k] = q[8 * s + k];
        // A linear code takes a - 3 bits: a = 8 gives 5, which matches the range -16..15 set in
        // quantiseBands. With a = 0 the value is zero and has no width.
        widths[k] = a == 0 ? 0 : a - 3;
      }
    }
  }
}

// Needs the final ABITS, the table scales and the prediction choice. Besides the codes it leaves
// the rebuilt samples that serve as prediction history in the next frame.
void quantiseBands(TransEncWork *work, zorInt32 channels) {
  const zorInt32 *steps = stepSizeLossy();
  for (zorInt32 c = 0; c < channels; ++c) {
    for (int b = 0; b < kVqStart; ++b) {
      zorInt32 *r = work->bandRecord[c][b];
      const zorInt32 a = work->abits[c][b];
      zorInt32 q[16];
      if (a == 0) {
        for (int n = 0; n < 16; ++n) q[n] = 0;
        // With no bits the subband is rebuilt as silence, and the record must say so, or the next
        // frame would predict from stale values.
        for (int n = 4; n < 20; ++n) r[n] = 0;
        work->scaleIndex[c][b][0] = work->scaleIndex[c][b][1] = 0;
        writeCodes(work, c, b, q, 0);
        continue;
      }
      zorInt32 lo, hi;
      // Block codes have an odd number of levels and a symmetric range: a = 1 has 3 levels, -1..1.
      // Linear codes reach one step further down: a = 8 covers -16..15.
      if (a <= 7) {
        hi = (kBlockLevels[a] - 1) / 2;
        lo = -hi;
      } else {
        hi = (1 << (a - 4)) - 1;
        lo = -(1 << (a - 4));
      }
      const zorUInt64 step = static_cast<zorUInt64>(steps[a]) * 256u;  // Q30
      // s1 and s2 are step x scale in Q30 for the two halves of the subband. They differ only in a
      // transient, the one case with a second scale of its own.
      const zorUInt64 s1 = step * work->rmsPairs[c][b][0];
      const zorUInt64 s2 = work->transient[c][b] ? step * work->rmsPairs[c][b][1] : s1;
      // A zero product gives a zero reciprocal, so the codes come out as 0 and nothing is divided
      // by zero. Since inv is 2^61 / S, x * inv >> 31 equals x * 2^30 / S, up to rounding.
      const zorUInt64 inv1 = s1 != 0 ? (1ULL << 61) / s1 : 0;
      const zorUInt64 inv2 = s2 == s1 ? inv1 : (s2 != 0 ? (1ULL << 61) / s2 : 0);
      const zorInt32 *x = work->subbandSamples[c];
      if (work->predicted[c][b]) {
        const zorInt16 *coef = work->predictor[c][b];
        for (int n = 0; n < 16; ++n) {
          // The prediction reads rebuilt values, not the input, so each quantisation error enters
          // the next prediction and does not pile up unseen. r[n + 4] must therefore be written
          // before sample n + 1 is predicted. s1 serves all 16 samples because predictBands skips
          // transient subbands.
          const zorInt32 p = predict(r, n, coef);
          const zorInt32 e = sat24(static_cast<zorInt64>(sampleOf(x, b, n)) - p);
          q[n] = quantise(e, inv1, lo, hi);
          r[n + 4] = sat24(static_cast<zorInt64>(sat24(dequantise(q[n], s1))) + p);
        }
      } else {
        zorInt32 v[16];
        zorUInt64 peak = 0;  // at least the largest magnitude, at most twice it
        for (int n = 0; n < 16; ++n) {
          v[n] = sampleOf(x, b, n);
          peak |= static_cast<zorUInt64>(v[n] < 0 ? -static_cast<zorInt64>(v[n]) : static_cast<zorInt64>(v[n]));
        }
        const zorUInt64 invMax = inv1 > inv2 ? inv1 : inv2;
        const zorUInt64 sMax = s1 > s2 ? s1 : s2;
        // hi + 1 is the magnitude of lo for linear codes, so the bound covers the most negative
        // code too.
        const zorUInt64 qMax = static_cast<zorUInt64>(hi) + 1;
        // For block codes only samples 12..15 are rebuilt, the four that the copy at the end turns
        // into history; r[4..15] then keep older contents. Linear codes rebuild all 16.
        const int first = a <= 7 ? 12 : 0;
        // Products below 2^62 leave room for the rounding terms 2^30 and 2^29, so one test on the
        // subband's extremes replaces the overflow check on each sample.
        if (static_cast<u128>(peak) * invMax < (static_cast<u128>(1) << 62) &&
            static_cast<u128>(qMax) * sMax < (static_cast<u128>(1) << 62)) {
          // Every product of this subband fits 63 bits.
          for (int n = 0; n < 16; ++n) {
            const zorInt64 inv = static_cast<zorInt64>(n < 8 ? inv1 : inv2);
            q[n] = clampInt((v[n] * inv + (1LL << 30)) >> 31, lo, hi);
          }
          for (int n = first; n < 16; ++n)
            r[n + 4] = sat24((q[n] * static_cast<zorInt64>(n < 8 ? s1 : s2) + (1LL << 29)) >> 30);
        } else {
          for (int n = 0; n < 16; ++n) q[n] = quantise(v[n], n < 8 ? inv1 : inv2, lo, hi);
          for (int n = first; n < 16; ++n) r[n + 4] = sat24(dequantise(q[n], n < 8 ? s1 : s2));
        }
      }
      writeCodes(work, c, b, q, a);
    }
  }
  // The last four rebuilt samples, r[16..19], move to r[0..3] as history for the next frame. This
  // also applies to subbands that were not predicted, since the next frame may predict them.
  for (zorInt32 c = 0; c < channels; ++c)
    for (int b = 0; b < kVqStart; ++b)
      for (int i = 0; i < 4; ++i) work->bandRecord[c][b][i] = work->bandRecord[c][b][16 + i];
}

}  // namespace

zorUInt32 isqrtU64(zorUInt64 v) {
  // A double holds 53 bits, so the estimate may be off by one and is corrected in both directions.
  // For v = 2^64 - 1 the conversion rounds up to 2^64 and the root to 2^32; the first loop brings
  // it back to 4294967295. The squares need 128 bits, because (r + 1)^2 can reach 2^64.
  zorUInt64 r = static_cast<zorUInt64>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && static_cast<u128>(r) * r > v) --r;
  while (static_cast<u128>(r + 1) * (r + 1) <= v) ++r;
  return static_cast<zorUInt32>(r);
}

zorUInt32 fixsqrt64(zorInt64 value) { return value <= 0 ? 0 : isqrtU64(static_cast<zorUInt64>(value)); }

// Sets the per-subband state that the later stages read or refine: levels, transient flags,
// selected level and a cleared predicted flag. The returned count enters the frame budget at 7
// bits each.
zorInt32 ZORTransEnc_RMS_Transient(const TransEncSetup *setup, TransEncWork *work, zorInt32 channels) {
  zorInt32 transients = 0;
  for (zorInt32 c = 0; c < channels; ++c) {
    const zorInt32 *x = work->subbandSamples[c];
    for (int b = 0; b < kSubbands; ++b) {
      // A 32-bit sample squared can reach 2^62 and still fits 64 bits, but a sum of eight such
      // squares does not.
      u128 e1 = 0, e2 = 0;
      for (int k = 0; k < 8; ++k) {
        const zorInt64 s1 = x[8 * b + k], s2 = x[256 + 8 * b + k];
        e1 += static_cast<u128>(s1 * s1);
        e2 += static_cast<u128>(s2 * s2);
      }
      // Cleared for each subband because predictBands only ever sets the flag; a choice from the
      // previous frame would otherwise persist.
      work->predicted[c][b] = 0;
      // The threshold is in eighths: a table value of 80 would ask the second half for 10 times
      // the energy of the first. Only subbands below vqStart can be transient.
      if (b < setup->vqStart && e2 >= (static_cast<u128>(kTransientThreshold[b]) * e1 + 4) >> 3) {
        work->rmsPairs[c][b][0] = rmsOf((e1 + 4) >> 3);
        work->rmsPairs[c][b][1] = rmsOf((e2 + 4) >> 3);
        work->transient[c][b] = 1;
        ++transients;
      } else {
        work->rmsPairs[c][b][0] = rmsOf((e1 + e2 + 8) >> 4);
        work->rmsPairs[c][b][1] = 0;
        work->transient[c][b] = 0;
      }
      // In a transient the second half decides how many bits the subband gets. A subband full of
      // the most negative 32-bit value has an RMS of 2^31, which the cap keeps positive in the
      // signed field.
      const zorUInt32 sel = work->transient[c][b] ? work->rmsPairs[c][b][1] : work->rmsPairs[c][b][0];
      work->rmsSel[c][b] = static_cast<zorInt32>(sel > 0x7FFFFFFFu ? 0x7FFFFFFFu : sel);
    }
  }
  return transients;
}

// Takes twice the RMS so that it can be compared with the sum of two neighbouring entries without
// halves. Were the neighbours 100 and 110, an RMS of 105 gives 210 <= 210 and picks 100, while 106
// gives 212 and picks 110.
zorInt32 search(zorUInt64 doubledRms) {
  if (doubledRms < 64) return kRmsIndexSmall[doubledRms];
  // Nearest entry, ties to the lower: the first i of 24..123 with
  // v <= table[i] + table[i + 1], 123 when there is none (a search without
  // branches).
  const zorInt32 *t = rms7Bit();
  // The range is halved until one candidate is left, which the last comparison accepts or passes
  // over. That candidate can be 123, so the table must have an entry 124, though the result never
  // exceeds 123.
  zorInt32 first = 24, length = 100;
  while (length > 1) {
    const zorInt32 half = length / 2;
    const zorInt32 probe = first + half - 1;
    first += doubledRms > static_cast<zorUInt64>(t[probe]) + static_cast<zorUInt64>(t[probe + 1]) ? half : 0;
    length -= half;
  }
  first += doubledRms > static_cast<zorUInt64>(t[first]) + static_cast<zorUInt64>(t[first + 1]) ? 1 : 0;
  return first > 123 ? 123 : first;
}

// The values are digits in base levels, values[0] the least significant; offset makes each digit
// non-negative. With 3 levels and offset 1, {1, 0, -1, 0} becomes digits 2, 1, 0, 1 and the code 2
// + 3 + 0 + 27 = 32.
zorInt32 block_encode(const zorInt32 *values, zorInt32 levels, zorInt32 offset) {
  return (((values[3] + offset) * levels + values[2] + offset) * levels + values[1] + offset) * levels +
         values[0] + offset;
}

// Quotient in Q23, limited to just under 1 in size: 3 / 4 gives 6291456. A zero denominator gives
// 0.
zorInt32 lpc_div(zorInt64 numerator, zorInt64 denominator) {
  if (numerator == 0 || denominator == 0) return 0;
  const bool narrow = numerator > -(1LL << 39) && numerator < (1LL << 39);
  if (narrow && denominator > 0 && denominator < (1LL << 38)) {
    // The quotient from doubles (numerator and denominator exact, one
    // rounding), then made exact against the integer remainder: far cheaper
    // than a 64-bit divide.
    const zorInt64 n = numerator * (1LL << 23);
    const double e = static_cast<double>(n) / static_cast<double>(denominator);
    // Leaving early at twice the limit keeps q below 2^24 in size, so q * denominator stays within
    // 2^62. The estimate's rounding cannot matter here, as such a quotient is clamped anyway.
    if (e >= 16777216.0) return 8388607;
    if (e <= -16777216.0) return -8388607;
    zorInt64 q = static_cast<zorInt64>(e);
    zorInt64 r = n - q * denominator;
    // Truncation: the remainder has the numerator's sign and is below the
    // denominator in size.
    if (n > 0) {
      while (r < 0) --q, r += denominator;
      while (r >= denominator) ++q, r -= denominator;
    } else {
      while (r > 0) ++q, r -= denominator;
      while (r <= -denominator) --q, r += denominator;
    }
    return q > 8388607 ? 8388607 : (q < -8388607 ? -8388607 : static_cast<zorInt32>(q));
  }
  // Reached for a negative or large denominator or a large numerator. A narrow numerator still
  // fits 64 bits after the shift by 23; a wider one is shifted in 128 bits.
  const i128 q = narrow ? static_cast<i128>((numerator * (1LL << 23)) / denominator)
                        : (static_cast<i128>(numerator) << 23) / denominator;
  return q > 8388607 ? 8388607 : (q < -8388607 ? -8388607 : static_cast<zorInt32>(q));
}

#if ZOR_CMFB_X86_KERNELS
namespace {

// Lags 0..4 of the autocorrelation of 20 words, four products a step: word
// n - lag is read from a copy with four leading zeros, so the products
// before the lag add nothing. Exact while the 64-bit sums cannot overflow.
__attribute__((target("avx2"))) void autocorrelation5Avx2(const zorInt32 *w, zorInt64 *acf) {
  alignas(16) zorInt32 z[24] = {};
  std::memcpy(z + 4, w, 20 * sizeof(zorInt32));
  __m256i x[5];
  for (int g = 0; g < 5; ++g) x[g] = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4 * g)));
  for (int lag = 0; lag <= 4; ++lag) {
    __m256i acc = _mm256_setzero_si256();
    for (int g = 0; g < 5; ++g) {
      const __m256i y = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(z + 4 + 4 * g - lag)));
      acc = _mm256_add_epi64(acc, _mm256_mul_epi32(x[g], y));
    }
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    acf[lag] = _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
  }
}

}  // namespace
#endif

// Levinson-Durbin recursion of order 4 on the autocorrelation of the 20-value window. The
// coefficients come out in Q23, a[0] for the newest sample, the same order as predict uses.
void zorTranscode_lpc(const zorInt32 *w, zorInt32 *a) {
  i128 acf[5];
  zorInt64 peak = 0;
  // The OR of the magnitudes is never below the largest one and has the same top bit, so it is
  // enough for a power-of-two limit.
  for (int n = 0; n < 20; ++n) peak |= w[n] < 0 ? -static_cast<zorInt64>(w[n]) : w[n];
  if (peak < (1LL << 28)) {
    // 20 products below 2^56 each: the 64-bit sums cannot overflow.
#if ZOR_CMFB_X86_KERNELS
    if (zor::cmfb::useAvx2()) {
      zorInt64 sums[5];
      autocorrelation5Avx2(w, sums);
      for (int lag = 0; lag <= 4; ++lag) acf[lag] = sums[lag];
    } else
#endif
    for (int lag = 0; lag <= 4; ++lag) {
      zorInt64 sum = 0;
      for (int n = lag; n < 20; ++n) sum += static_cast<zorInt64>(w[n]) * w[n - lag];
      acf[lag] = sum;
    }
  } else {
    for (int lag = 0; lag <= 4; ++lag) {
      i128 sum = 0;
      for (int n = lag; n < 20; ++n) sum += static_cast<i128>(static_cast<zorInt64>(w[n]) * w[n - lag]);
      acf[lag] = sum;
    }
  }
  // The least shift that brings the energy (never negative) below 2^29.
  const zorUInt64 hi = static_cast<zorUInt64>(acf[0] >> 64), lo = static_cast<zorUInt64>(acf[0]);
  const int length = hi != 0 ? 128 - __builtin_clzll(hi) : (lo != 0 ? 64 - __builtin_clzll(lo) : 0);
  // All lags share one shift, so their ratios survive. An energy of 2^34 has 35 bits, is shifted
  // by 6 and becomes 2^28. No lag exceeds lag 0 in size, so the products below stay within 64
  // bits.
  const int shift = length > 29 ? length - 29 : 0;
  zorInt64 r[5];
  for (int i = 0; i <= 4; ++i) r[i] = static_cast<zorInt64>(acf[i] >> shift);
  for (int i = 0; i < 4; ++i) a[i] = 0;
  zorInt64 err = r[0];
  // A silent window has err = 0 and leaves all coefficients at zero. The recursion also stops as
  // soon as no error energy remains.
  for (int i = 0; i < 4 && err > 0; ++i) {
    zorInt64 sum = 0;
    for (int j = 0; j < i; ++j) sum += static_cast<zorInt64>(a[j]) * r[i - j];
    const zorInt64 num = r[i + 1] - ((sum + (1 << 22)) >> 23);
    const zorInt32 k = lpc_div(num, err);
    // The update pairs a[j] with a[i - 1 - j], so the new values wait in next; written in place,
    // the second of a pair would read an already changed partner.
    zorInt32 next[4];
    for (int j = 0; j < i; ++j)
      next[j] = sat32(a[j] - ((static_cast<zorInt64>(k) * a[i - 1 - j] + (1 << 22)) >> 23));
    for (int j = 0; j < i; ++j) a[j] = next[j];
    a[i] = k;
    // The error shrinks by the factor 1 - k^2: k = 4194304 (0.5) gives kk = 2097152 (0.25), and
    // err = 1000 becomes 750.
    const zorInt64 kk = (static_cast<zorInt64>(k) * k + (1 << 22)) >> 23;
    err -= (err * kk + (1 << 22)) >> 23;
  }
}

namespace {

// Index of the nearest of 64 vectors to a target (the first of equals):
// squared distance of 16-bit saturated differences, summed with 32-bit
// saturation at 2^31 - 1.
zorInt32 nearestOf64Reference(const zorInt16 (*set)[4], const zorInt16 *target) {
  zorInt32 best = 0;
  zorUInt64 bestD = ~0ULL;
  for (int m = 0; m < 64; ++m) {
    zorUInt64 d = 0;
    for (int i = 0; i < 4; ++i) {
      const zorInt64 diff = clampInt(static_cast<zorInt32>(target[i]) - set[m][i], -32768, 32767);
      d += static_cast<zorUInt64>(diff * diff);
    }
    if (d > 0x7FFFFFFFu) d = 0x7FFFFFFFu;
    if (d < bestD) {
      bestD = d;
      best = m;
    }
  }
  return best;
}

#if defined(__SSE2__)
// The same, four vectors a step. A pair of squares is at most 2^31, which
// pmaddwd returns as INT_MIN; it is first lowered to 2^31 - 1, which changes
// no saturated sum.
zorInt32 nearestOf64(const zorInt16 (*set)[4], const zorInt16 *target) {
  const __m128i t = _mm_set_epi16(target[3], target[2], target[1], target[0], target[3], target[2],
                                  target[1], target[0]);
  const __m128i intMin = _mm_set1_epi32(static_cast<int>(0x80000000u));
  const __m128i max31 = _mm_set1_epi32(0x7FFFFFFF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i four = _mm_set1_epi32(4);
  __m128i index = _mm_set_epi32(3, 2, 1, 0);
  // Distances are capped at max31 and the comparison is strict, so a lane that meets nothing
  // nearer keeps its starting index, just as the scalar search keeps the first of equals.
  __m128i bestD = max31, bestI = index;
  for (int m = 0; m < 64; m += 4) {
    const __m128i d0 = _mm_subs_epi16(t, _mm_loadu_si128(reinterpret_cast<const __m128i *>(set[m])));
    const __m128i d1 = _mm_subs_epi16(t, _mm_loadu_si128(reinterpret_cast<const __m128i *>(set[m + 2])));
    __m128i p0 = _mm_madd_epi16(d0, d0);
    __m128i p1 = _mm_madd_epi16(d1, d1);
    // The comparison mask is -1 where it matches, and INT_MIN - 1 wraps to 2^31 - 1.
    p0 = _mm_add_epi32(p0, _mm_cmpeq_epi32(p0, intMin));
    p1 = _mm_add_epi32(p1, _mm_cmpeq_epi32(p1, intMin));
    const __m128 f0 = _mm_castsi128_ps(p0), f1 = _mm_castsi128_ps(p1);
    // Each vector yields two pair sums side by side. The shuffles gather the first sums in lo and
    // the second in hi, so that lane k of the total belongs to vector m + k.
    const __m128i lo = _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i hi = _mm_castps_si128(_mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1)));
    __m128i sum = _mm_add_epi32(lo, hi);
    const __m128i over = _mm_cmplt_epi32(sum, zero);
    sum = _mm_or_si128(_mm_andnot_si128(over, sum), _mm_and_si128(over, max31));
    const __m128i less = _mm_cmplt_epi32(sum, bestD);
    bestD = _mm_or_si128(_mm_and_si128(less, sum), _mm_andnot_si128(less, bestD));
    bestI = _mm_or_si128(_mm_and_si128(less, index), _mm_andnot_si128(less, bestI));
    index = _mm_add_epi32(index, four);
  }
  alignas(16) zorInt32 d[4], i[4];
  _mm_store_si128(reinterpret_cast<__m128i *>(d), bestD);
  _mm_store_si128(reinterpret_cast<__m128i *>(i), bestI);
  int lane = 0;
  // Equal distances go to the lower index, not the lower lane: with vector 8 in lane 0 and vector
  // 3 in lane 3 the answer is 3.
  for (int k = 1; k < 4; ++k)
    if (d[k] < d[lane] || (d[k] == d[lane] && i[k] < i[lane])) lane = k;
  return i[lane];
}
#else
zorInt32 nearestOf64(const zorInt16 (*set)[4], const zorInt16 *target) { return nearestOf64Reference(set, target); }
#endif

#if ZOR_CMFB_X86_KERNELS
// The same, eight vectors a step. The pair sums of one 128-bit half come out
// as vectors m, m+1, m+4, m+5 (low half) and m+2, m+3, m+6, m+7 (high half),
// and the lane indexes follow that order.
__attribute__((target("avx2"))) zorInt32 nearestOf64Avx2(const zorInt16 (*set)[4], const zorInt16 *target) {
  zorInt64 packed;
  std::memcpy(&packed, target, sizeof(packed));
  const __m256i t = _mm256_set1_epi64x(packed);
  const __m256i intMin = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  const __m256i max31 = _mm256_set1_epi32(0x7FFFFFFF);
  const __m256i eight = _mm256_set1_epi32(8);
  __m256i index = _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
  __m256i bestD = max31, bestI = index;
  for (int m = 0; m < 64; m += 8) {
    const __m256i d0 = _mm256_subs_epi16(t, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(set[m])));
    const __m256i d1 = _mm256_subs_epi16(t, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(set[m + 4])));
    __m256i p0 = _mm256_madd_epi16(d0, d0);
    __m256i p1 = _mm256_madd_epi16(d1, d1);
    p0 = _mm256_add_epi32(p0, _mm256_cmpeq_epi32(p0, intMin));
    p1 = _mm256_add_epi32(p1, _mm256_cmpeq_epi32(p1, intMin));
    __m256i sum = _mm256_hadd_epi32(p0, p1);
    // A sum past 2^31 - 1 wrapped negative: it saturates.
    sum = _mm256_blendv_epi8(sum, max31, _mm256_srai_epi32(sum, 31));
    const __m256i less = _mm256_cmpgt_epi32(bestD, sum);
    bestD = _mm256_blendv_epi8(bestD, sum, less);
    bestI = _mm256_blendv_epi8(bestI, index, less);
    index = _mm256_add_epi32(index, eight);
  }
  // The least distance over the lanes, then the least index among the lanes
  // that hold it.
  __m256i least = _mm256_min_epi32(bestD, _mm256_permute2x128_si256(bestD, bestD, 1));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
  // Lanes without the least distance get 64, above every valid index 0..63, so they cannot win the
  // minimum that follows.
  __m256i first = _mm256_blendv_epi8(_mm256_set1_epi32(64), bestI, _mm256_cmpeq_epi32(bestD, least));
  first = _mm256_min_epi32(first, _mm256_permute2x128_si256(first, first, 1));
  first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, _MM_SHUFFLE(1, 0, 3, 2)));
  first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_cvtsi256_si32(first);
}
#endif

zorInt32 nearestOf64Chosen(const zorInt16 (*set)[4], const zorInt16 *target) {
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) return nearestOf64Avx2(set, target);
#endif
  return nearestOf64(set, target);
}

}  // namespace

// A nonzero reference selects the scalar search, against which the vector versions can be
// compared; all must return the same index, ties included.
zorInt32 zorEnc_NearestOf64(const zorInt16 (*set)[4], const zorInt16 *target, zorInt32 reference) {
  return reference ? nearestOf64Reference(set, target) : nearestOf64Chosen(set, target);
}

// Searches in two stages, the nearest stem and then the 64 vectors of its group, which takes 128
// distances where a full search takes 4096. The result may miss a nearer vector in another group.
// Group 3, member 5 gives index 197.
zorInt32 zorEnc_LPC_VQSearch(const zorInt16 (*stems)[4], const zorInt16 *target) {
  const zorInt32 group = nearestOf64Chosen(stems, target);
  return 64 * group + nearestOf64Chosen(predictorVectors() + 64 * group, target);
}

#if ZOR_CMFB_X86_KERNELS
namespace {

__attribute__((target("avx2"))) inline __m256i wordsAt(const zorInt32 *w, int n) {
  return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + n)));
}

// The residual energy four samples a step, for windows below 2^28 in size:
// each prediction sum is clamped to the 64-bit range whose shift by 13 is
// the 24-bit one (so the logical shift gives its low word), and the 16
// squared residuals stay below 2^57 each, their sum within 64 bits.
__attribute__((target("avx2"))) zorUInt64 forwardAdpcmAvx2(const zorInt32 *w, const zorInt16 *c) {
  const __m256i c0 = _mm256_set1_epi64x(c[0]), c1 = _mm256_set1_epi64x(c[1]);
  const __m256i c2 = _mm256_set1_epi64x(c[2]), c3 = _mm256_set1_epi64x(c[3]);
  const __m256i lo = _mm256_set1_epi64x(-(zorInt64{1} << 36));
  const __m256i hi = _mm256_set1_epi64x((zorInt64{1} << 36) - 1);
  __m256i energy = _mm256_setzero_si256();
  for (int n = 4; n < 20; n += 4) {
    __m256i acc = _mm256_add_epi64(
        _mm256_add_epi64(_mm256_mul_epi32(c0, wordsAt(w, n - 1)), _mm256_mul_epi32(c1, wordsAt(w, n - 2))),
        _mm256_add_epi64(_mm256_mul_epi32(c2, wordsAt(w, n - 3)), _mm256_mul_epi32(c3, wordsAt(w, n - 4))));
    acc = _mm256_blendv_epi8(acc, hi, _mm256_cmpgt_epi64(acc, hi));
    acc = _mm256_blendv_epi8(acc, lo, _mm256_cmpgt_epi64(lo, acc));
    // Low words: the 24-bit prediction; the difference fits 32 bits.
    const __m256i p = _mm256_srli_epi64(acc, 13);
    const __m256i d = _mm256_sub_epi32(p, wordsAt(w, n));
    energy = _mm256_add_epi64(energy, _mm256_mul_epi32(d, d));
  }
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(energy), _mm256_extracti128_si256(energy, 1));
  return static_cast<zorUInt64>(_mm_cvtsi128_si64(s)) + static_cast<zorUInt64>(_mm_extract_epi64(s, 1));
}

}  // namespace
#endif

zorUInt64 zorTranscode_ForwardADPCMLossy(const zorInt32 *w, const zorInt16 *c) {
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) {
    zorUInt32 peak = 0;
    // ~w is used because negating the most negative word would overflow. It is one less than the
    // magnitude, so the test admits windows from -2^27 to 2^27 - 1; others take the 128-bit loop.
    for (int n = 0; n < 20; ++n) peak |= static_cast<zorUInt32>(w[n] < 0 ? ~w[n] : w[n]);
    if (peak < (1u << 27)) return forwardAdpcmAvx2(w, c);
  }
#endif
  u128 energy = 0;
  for (int n = 4; n < 20; ++n) {
    // Unlike predict, this sum adds no 4096 before the shift, so it truncates; the AVX2 version
    // does the same and the two must stay equal.
    const zorInt64 acc = static_cast<zorInt64>(c[0]) * w[n - 1] + static_cast<zorInt64>(c[1]) * w[n - 2] +
                         static_cast<zorInt64>(c[2]) * w[n - 3] + static_cast<zorInt64>(c[3]) * w[n - 4];
    const zorInt64 d = static_cast<zorInt64>(sat24(acc >> 13)) - w[n];
    energy += static_cast<u128>(static_cast<i128>(d) * d);
  }
  return satU64(energy);
}

// Builds the stems that the first stage of zorEnc_LPC_VQSearch expects, so they must follow the
// order of the vector table.
void deriveStems(zorInt16 (*stems)[4]) {
  const zorInt16(*vectors)[4] = predictorVectors();
  for (int g = 0; g < kPredictorGroups; ++g) {
    for (int i = 0; i < 4; ++i) {
      zorInt32 sum = 0;
      for (int m = 0; m < 64; ++m) sum += vectors[64 * g + m][i];
      // The group's rounded mean.
      stems[g][i] = static_cast<zorInt16>(sum >= 0 ? (sum + 32) / 64 : -((-sum + 32) / 64));
    }
  }
}

// The stage order is fixed by shared fields of work: prediction replaces the levels of the first
// stage, scale selection rounds them, and bit allocation turns rmsSel into logarithmic levels,
// after which the linear values are gone.
zorInt32 Encode(ZORTransEnc1m5Instance *inst, const zorInt32 *lfeInput) {
  const TransEncSetup *setup = inst->setup;
  TransEncWork *work = inst->work;
  const zorInt32 channels = setup->primaryChannels;
  const zorInt32 headerBits = static_cast<zorInt32>(inst->headerBits);

  const zorInt32 transients = ZORTransEnc_RMS_Transient(setup, work, channels);
  const zorInt32 predicted = predictBands(setup, work, channels);
  chooseScales(work, channels);
  if (setup->lff == 2) {
    IIR(lfeInput, setup, work);
    quantiseLfe(work);
  }
  ZORTransEnc_BitAllocation(headerBits, setup, work, transients, predicted);
  quantiseBands(work, channels);

  // Packing advances these local copies, so the instance keeps the position just after the header,
  // which resolveFalseSync is given as well.
  zorInt32 freeBits = inst->headerFreeBits, wordIndex = inst->headerWord;
  // Saved before PackSubFrames receives a pointer to the generator state, so that resolveFalseSync
  // has the value from before packing too.
  const zorUInt64 randomBefore = inst->vqRandom;
  const zorInt32 subframeBits =
      PackSubFrames(inst->frameWords, &freeBits, &wordIndex, setup, work, channels, &inst->vqRandom);
  clearTail(inst->frameWords, headerBits + subframeBits);
  return resolveFalseSync(inst->frameWords, headerBits, subframeBits, inst->headerFreeBits,
                          inst->headerWord, setup, work, channels, randomBefore, &inst->vqRandom);
}

}  // namespace zortransenc
