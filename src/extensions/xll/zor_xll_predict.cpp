// Inverse adaptive (lattice-derived) and fixed prediction and joint-channel
// decorrelation. Samples wrap in 32 bits; prediction sums are 64-bit sums
// that wrap rather than overflow.
#include <cstring>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_residual.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

constexpr zorInt32 kMax24 = 8388607, kMin24 = -8388608;

inline zorInt32 wrapAdd(zorInt32 a, zorInt32 b) {
  return static_cast<zorInt32>(static_cast<zorUInt32>(a) + static_cast<zorUInt32>(b));
}
inline zorInt32 wrapSub(zorInt32 a, zorInt32 b) {
  return static_cast<zorInt32>(static_cast<zorUInt32>(a) - static_cast<zorUInt32>(b));
}

// sat24 of the Q16 prediction of `window` (order taps, oldest first).
inline zorInt32 predict(const zorInt32 *coeffs, const zorInt32 *window, zorUInt32 order) {
  zorUInt64 s = 32768u;
  for (zorUInt32 j = 0; j < order; ++j)
    s += static_cast<zorUInt64>(static_cast<zorInt64>(coeffs[j]) * window[j]);
  const zorInt32 p = static_cast<zorInt32>(static_cast<zorUInt32>(static_cast<zorInt64>(s) >> 16));
  return p > kMax24 ? kMax24 : (p < kMin24 ? kMin24 : p);
}

// The prediction loop for one order: the coefficients stay in registers and
// the sum is unrolled.
template <zorUInt32 P>
void predictRun(zorInt32 *x, const zorInt32 *coeffs, zorUInt32 count) {
  zorInt64 c[P];
  for (zorUInt32 j = 0; j < P; ++j) c[j] = coeffs[j];
  for (zorUInt32 n = P; n < count; ++n) {
    const zorInt32 *w = x + n - P;
    zorUInt64 s = 32768u;
    for (zorUInt32 j = 0; j < P; ++j) s += static_cast<zorUInt64>(c[j] * w[j]);
    const zorInt32 p = static_cast<zorInt32>(static_cast<zorUInt32>(static_cast<zorInt64>(s) >> 16));
    x[n] = wrapSub(x[n], p > kMax24 ? kMax24 : (p < kMin24 ? kMin24 : p));
  }
}


#if ZOR_CMFB_X86_KERNELS
#define ZOR_XLL_AVX2 __attribute__((target("avx2")))

/* target += sat32((coeff x source + 4) >> 3), four samples a step: 64-bit
 * products of the sign-extended samples, an arithmetic shift built from the
 * logical one, saturation by 64-bit compares. Returns the samples done. */
ZOR_XLL_AVX2 zorUInt32 decorrelateAvx2(const zorInt32 *source, zorInt32 *target, zorInt32 coeff, zorUInt32 count) {
  const __m256i c = _mm256_set1_epi64x(coeff), four = _mm256_set1_epi64x(4);
  const __m256i hi = _mm256_set1_epi64x(2147483647), lo = _mm256_set1_epi64x(-2147483647LL - 1);
  const __m256i signFill = _mm256_set1_epi64x(static_cast<zorInt64>(0xE000000000000000ull));
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  zorUInt32 n = 0;
  for (; n + 4 <= count; n += 4) {
    const __m256i x = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + n)));
    const __m256i p = _mm256_add_epi64(_mm256_mul_epi32(x, c), four);
    const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), p);
    __m256i v = _mm256_or_si256(_mm256_srli_epi64(p, 3), _mm256_and_si256(negative, signFill));
    v = _mm256_blendv_epi8(v, hi, _mm256_cmpgt_epi64(v, hi));
    v = _mm256_blendv_epi8(v, lo, _mm256_cmpgt_epi64(lo, v));
    const __m128i narrow = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, pick));
    __m128i *t = reinterpret_cast<__m128i *>(target + n);
    _mm_storeu_si128(t, _mm_add_epi32(_mm_loadu_si128(t), narrow));
  }
  return n;
}
#endif

}  // namespace

extern "C" {

zorInt32 RCInd2Coeffs(zorInt32 *reflection, zorInt32 *coeffs, zorUInt32 order) {
  ZOR_CHECK_PTR(reflection, zorFalse);
  ZOR_CHECK_PTR(coeffs, zorFalse);
  if (order > ZOR_XLL_MAX_ORDER) order = ZOR_XLL_MAX_ORDER;
  for (zorUInt32 i = 0; i < order; ++i) {
    const zorInt32 v = reflection[i];
    // Indices are bounded to +-127 where they are read.
    const zorInt32 m = v < 0 ? (v < -127 ? 127 : -v) : (v > 127 ? 127 : v);
    reflection[i] = v < 0 ? -hyperbolicTables[m] : hyperbolicTables[m];
  }
  zorInt32 a[ZOR_XLL_MAX_ORDER + 1] = {};
  for (zorUInt32 m = 1; m <= order; ++m) {
    const zorInt64 r = reflection[m - 1];
    for (zorUInt32 j = 1; j <= m / 2; ++j) {
      const zorInt64 x = a[j], y = a[m - j];
      a[j] = static_cast<zorInt32>(static_cast<zorUInt32>(x + ((32768 + r * y) >> 16)));
      a[m - j] = static_cast<zorInt32>(static_cast<zorUInt32>(y + ((32768 + r * x) >> 16)));
    }
    a[m] = static_cast<zorInt32>(r);
  }
  for (zorUInt32 n = 0; n < order; ++n) coeffs[n] = a[order - n];
  return zorTrue;
}

void inverseAdaptivePredictionCore(zorInt32 *x, const zorInt32 *coeffs, zorUInt32 order, zorUInt32 count) {
  switch (order) {
#define ZOR_XLL_ORDER(p) \
  case p:                \
    return predictRun<p>(x, coeffs, count);
    ZOR_XLL_ORDER(1) ZOR_XLL_ORDER(2) ZOR_XLL_ORDER(3) ZOR_XLL_ORDER(4) ZOR_XLL_ORDER(5) ZOR_XLL_ORDER(6)
    ZOR_XLL_ORDER(7) ZOR_XLL_ORDER(8) ZOR_XLL_ORDER(9) ZOR_XLL_ORDER(10) ZOR_XLL_ORDER(11) ZOR_XLL_ORDER(12)
    ZOR_XLL_ORDER(13) ZOR_XLL_ORDER(14) ZOR_XLL_ORDER(15) ZOR_XLL_ORDER(16)
#undef ZOR_XLL_ORDER
    default:
      zor::xll::plain::predictionCore(x, coeffs, order, count);
  }
}

zorInt32 inverseAdaptivePrediction(zorInt32 *x, zorUInt32 order, const zorInt32 *rcIndices, zorUInt32 count,
                                   zorUInt32 segment, zorInt32 *coeffs, zorInt32 *history) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(coeffs, zorFalse);
  ZOR_CHECK_PTR(history, zorFalse);
  if (order == 0) return zorTrue;
  if (order > ZOR_XLL_MAX_ORDER || order > count) return zorFalse;
  if (segment == 0) {
    ZOR_CHECK_PTR(rcIndices, zorFalse);
    zorInt32 reflection[ZOR_XLL_MAX_ORDER];
    for (zorUInt32 i = 0; i < order; ++i) {
      if (rcIndices[i] < -127 || rcIndices[i] > 127) return zorFalse;
      reflection[i] = rcIndices[i];
    }
    std::memset(coeffs, 0, ZOR_XLL_MAX_ORDER * sizeof(zorInt32));
    RCInd2Coeffs(reflection, coeffs, order);
  } else {
    // The window runs from the previous segment's last samples into this one.
    zorInt32 window[2 * ZOR_XLL_MAX_ORDER];
    std::memcpy(window, history, order * sizeof(zorInt32));
    for (zorUInt32 n = 0; n < order; ++n) {
      x[n] = wrapSub(x[n], predict(coeffs, window + n, order));
      window[order + n] = x[n];
    }
  }
  inverseAdaptivePredictionCore(x, coeffs, order, count);
  std::memcpy(history, x + count - order, order * sizeof(zorInt32));
  return zorTrue;
}

zorInt32 inverseFixedPrediction(zorInt32 *x, zorUInt32 order, zorUInt32 count, zorUInt32 segment, zorInt32 *state) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(state, zorFalse);
  if (segment == 0) std::memset(state, 0, ZOR_XLL_FIXED_STATE_WORDS * sizeof(zorInt32));
  if (order > 3) order = 3;
  for (zorUInt32 n = 0; n < count; ++n) {
    zorInt32 y = x[n];
    for (zorUInt32 k = 0; k < order; ++k) {
      y = wrapAdd(y, state[k]);
      state[k] = y;
    }
    x[n] = y;
  }
  return zorTrue;
}

void inverseJChDecorrelationCore(const zorInt32 *source, zorInt32 *target, zorInt32 coeff, zorUInt32 count) {
  zorUInt32 done = 0;
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) done = decorrelateAvx2(source, target, coeff, count);
#endif
  zor::xll::plain::decorrelationCore(source + done, target + done, coeff, count - done);
}

zorInt32 inverseJChDecorrelation(zorInt32 **reordered, zorInt32 **channels, const zorXLLChSetHeader *record,
                                 zorUInt32 band, zorUInt32 channelOffset, zorUInt32 count, zorUInt32 segment,
                                 zorUInt16 segPerSSFrame) {
  (void)band;
  (void)channelOffset;  // the buffer arrays are the set's own, in coded order
  ZOR_CHECK_PTR(reordered, zorFalse);
  ZOR_CHECK_PTR(channels, zorFalse);
  ZOR_CHECK_PTR(record, zorFalse);
  if (!record->channelOrder || !record->pairCoeff || segPerSSFrame == 0) return zorFalse;
  const zorUInt32 n = record->numChannels < ZOR_XLL_MAX_CHANNELS ? record->numChannels : ZOR_XLL_MAX_CHANNELS;
  const zorUInt32 at = count * (segment % segPerSSFrame);
  for (zorUInt32 p = 0; p < n / 2; ++p)
    if (record->pairCoeff[p] != 0)
      inverseJChDecorrelationCore(channels[2 * p] + at, channels[2 * p + 1] + at, record->pairCoeff[p], count);
  for (zorUInt32 i = 0; i < n; ++i) reordered[record->channelOrder[i] % n] = channels[i];
  return zorTrue;
}

}  // extern "C"

namespace zor::xll::plain {

void decorrelationCore(const zorInt32 *source, zorInt32 *target, zorInt32 coeff, zorUInt32 count) {
  for (zorUInt32 n = 0; n < count; ++n) {
    const zorInt64 v = (static_cast<zorInt64>(coeff) * source[n] + 4) >> 3;
    const zorInt32 s = v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? -2147483647 - 1 : static_cast<zorInt32>(v));
    target[n] = wrapAdd(target[n], s);
  }
}

void predictionCore(zorInt32 *x, const zorInt32 *coeffs, zorUInt32 order, zorUInt32 count) {
  for (zorUInt32 n = order; n < count; ++n) x[n] = wrapSub(x[n], predict(coeffs, x + n - order, order));
}

}  // namespace zor::xll::plain
