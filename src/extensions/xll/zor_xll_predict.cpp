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

// Range of a signed 24-bit sample. Predictions are clamped to it before they are subtracted; the
// reconstructed samples themselves are not.
constexpr zorInt32 kMax24 = 8388607, kMin24 = -8388608;

// Adds through unsigned because signed overflow is undefined in C++. 2147483647 + 1 gives
// -2147483648, the same result as the vector additions.
inline zorInt32 wrapAdd(zorInt32 a, zorInt32 b) {
  return static_cast<zorInt32>(static_cast<zorUInt32>(a) + static_cast<zorUInt32>(b));
}
inline zorInt32 wrapSub(zorInt32 a, zorInt32 b) {
  return static_cast<zorInt32>(static_cast<zorUInt32>(a) - static_cast<zorUInt32>(b));
}

// sat24 of the Q16 prediction of `window` (order taps, oldest first).
inline zorInt32 predict(const zorInt32 *coeffs, const zorInt32 *window, zorUInt32 order) {
  // Starting at 32768, half of 65536, rounds the Q16 sum to nearest. A coefficient of 32768 on a
  // sample of 5 gives 163840 + 32768 = 196608, and the shift by 16 yields 3.
  zorUInt64 s = 32768u;
  for (zorUInt32 j = 0; j < order; ++j)
    s += static_cast<zorUInt64>(static_cast<zorInt64>(coeffs[j]) * window[j]);
  // The shifted sum is cut to its low 32 bits before the clamp, so a very large sum wraps first
  // and saturates afterwards. The vector form looks at the same low word, and both must keep this
  // order to agree bit for bit.
  const zorInt32 p = static_cast<zorInt32>(static_cast<zorUInt32>(static_cast<zorInt64>(s) >> 16));
  return p > kMax24 ? kMax24 : (p < kMin24 ? kMin24 : p);
}

// The prediction loop for one order: the coefficients stay in registers and
// the sum is unrolled.
template <zorUInt32 P>
void predictRun(zorInt32 *x, const zorInt32 *coeffs, zorUInt32 count) {
  // Widened once to 64 bits, so each product in the loop is formed without overflow.
  zorInt64 c[P];
  for (zorUInt32 j = 0; j < P; ++j) c[j] = coeffs[j];
  // The first P samples are taken as already reconstructed and serve as the first window. The loop
  // must run forward, because each x[n] it writes is the newest tap of the next prediction.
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
  // AVX2 has no arithmetic right shift for 64-bit lanes. A logical shift by 3 clears the top three
  // bits, and this mask sets them again for negative values: -16 becomes -2 rather than a huge
  // positive number.
  const __m256i signFill = _mm256_set1_epi64x(static_cast<zorInt64>(0xE000000000000000ull));
  // Gathers the low words of the four 64-bit lanes into the lower half of the register, where the
  // cast to 128 bits picks them up.
  const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
  zorUInt32 n = 0;
  // Only full groups of four are handled. The caller finishes up to three remaining samples in the
  // plain loop, starting at the returned count.
  for (; n + 4 <= count; n += 4) {
    const __m256i x = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(source + n)));
    const __m256i p = _mm256_add_epi64(_mm256_mul_epi32(x, c), four);
    const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), p);
    __m256i v = _mm256_or_si256(_mm256_srli_epi64(p, 3), _mm256_and_si256(negative, signFill));
    v = _mm256_blendv_epi8(v, hi, _mm256_cmpgt_epi64(v, hi));
    v = _mm256_blendv_epi8(v, lo, _mm256_cmpgt_epi64(lo, v));
    const __m128i narrow = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, pick));
    __m128i *t = reinterpret_cast<__m128i *>(target + n);
    // The saturated products are added with wrap-around, as wrapAdd does in the plain form.
    _mm_storeu_si128(t, _mm_add_epi32(_mm_loadu_si128(t), narrow));
  }
  return n;
}
#endif

#if ZOR_CMFB_X86_KERNELS
/* Up to four channels' predictors in the 64-bit lanes of one register: each
 * lane's coefficients are padded with zeros at the old end to the group's
 * largest order, so one window length serves all. Samples sit in the low
 * 32 bits of their lanes (what the 32 x 32 -> 64-bit multiply reads); the
 * low word of a logical shift by 16 is the arithmetic shift's. Samples
 * [start, count) of every lane are predicted; the window before `start`
 * is `win`'s first `order` rows. */
ZOR_XLL_AVX2 void predictLanesAvx2(zorInt64 *win, const zorInt32 *residual, const zorInt64 *coeffs, zorUInt32 order,
                                   zorUInt32 start, zorUInt32 count) {
  const __m256i round = _mm256_set1_epi64x(32768);
  const __m256i hi = _mm256_set1_epi32(kMax24), lo = _mm256_set1_epi32(kMin24);
  __m256i c[ZOR_XLL_MAX_ORDER];
  // Row j holds tap j of all four lanes side by side, so one load serves four channels.
  for (zorUInt32 j = 0; j < order; ++j) c[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(coeffs + 4 * j));
  for (zorUInt32 n = start; n < count; ++n) {
    zorInt64 *w = win + 4 * n;  // row n is sample n - order
    __m256i acc = round;
    for (zorUInt32 j = 0; j < order; ++j)
      acc = _mm256_add_epi64(acc, _mm256_mul_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(w + 4 * j)), c[j]));
    __m256i p = _mm256_srli_epi64(acc, 16);
    // The clamp also touches the high words, which hold leftovers of the shift. That does no harm,
    // as the multiply and the caller's narrowing cast both read just the low words.
    p = _mm256_min_epi32(_mm256_max_epi32(p, lo), hi);
    const __m256i e = _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(residual + 4 * n)));
    // The result has to be stored before the next n, whose window includes this row.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + 4 * order), _mm256_sub_epi32(e, p));
  }
}
#endif

}  // namespace

extern "C" {

// Turns reflection indices into direct prediction coefficients and overwrites reflection with the
// table values on the way, so callers pass a scratch copy. For order 2 with table values r1 and
// r2, the step-up gives a[1] = r1 + round(r2 * r1 / 65536) and a[2] = r2, and the output is {a[2],
// a[1]}.
zorInt32 RCInd2Coeffs(zorInt32 *reflection, zorInt32 *coeffs, zorUInt32 order) {
  ZOR_CHECK_PTR(reflection, zorFalse);
  ZOR_CHECK_PTR(coeffs, zorFalse);
  if (order > ZOR_XLL_MAX_ORDER) order = ZOR_XLL_MAX_ORDER;
  for (zorUInt32 i = 0; i < order; ++i) {
    // The table is indexed by magnitude and the sign applied afterwards. The bound is tested
    // before the negation, so even the most negative integer is never negated.
    const zorInt32 v = reflection[i];
    // Indices are bounded to +-127 where they are read.
    const zorInt32 m = v < 0 ? (v < -127 ? 127 : -v) : (v > 127 ? 127 : v);
    reflection[i] = v < 0 ? -hyperbolicTables[m] : hyperbolicTables[m];
  }
  zorInt32 a[ZOR_XLL_MAX_ORDER + 1] = {};
  for (zorUInt32 m = 1; m <= order; ++m) {
    const zorInt64 r = reflection[m - 1];
    // Entries j and m - j each depend on the other's old value, so both are read before either is
    // written. For even m the middle entry pairs with itself and gets the same value twice.
    for (zorUInt32 j = 1; j <= m / 2; ++j) {
      const zorInt64 x = a[j], y = a[m - j];
      a[j] = static_cast<zorInt32>(static_cast<zorUInt32>(x + ((32768 + r * y) >> 16)));
      a[m - j] = static_cast<zorInt32>(static_cast<zorUInt32>(y + ((32768 + r * x) >> 16)));
    }
    a[m] = static_cast<zorInt32>(r);
  }
  // Reversed so that coeffs[0] weights the oldest sample of the window and coeffs[order - 1] the
  // newest, which is the order predict expects.
  for (zorUInt32 n = 0; n < order; ++n) coeffs[n] = a[order - n];
  return zorTrue;
}

// Orders 1 to 16 get a loop compiled for that length, other orders the plain one with the same
// arithmetic. Order 0 would predict 32768 >> 16 = 0 and leave the samples unchanged.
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

// Reconstructs one channel's segment in place. Segments must arrive in order from 0: segment 0
// derives coeffs from the indices, later ones reuse them and continue from history, so the caller
// keeps both arrays per channel between calls.
zorInt32 inverseAdaptivePrediction(zorInt32 *x, zorUInt32 order, const zorInt32 *rcIndices, zorUInt32 count,
                                   zorUInt32 segment, zorInt32 *coeffs, zorInt32 *history) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(coeffs, zorFalse);
  ZOR_CHECK_PTR(history, zorFalse);
  if (order == 0) return zorTrue;
  // With more taps than samples, the history copy at the end would start before x.
  if (order > ZOR_XLL_MAX_ORDER || order > count) return zorFalse;
  // In segment 0 the first `order` samples are stored unpredicted and only seed the window;
  // prediction starts behind them.
  if (segment == 0) {
    ZOR_CHECK_PTR(rcIndices, zorFalse);
    zorInt32 reflection[ZOR_XLL_MAX_ORDER];
    for (zorUInt32 i = 0; i < order; ++i) {
      // The indices are checked before coeffs is cleared, so a refused channel keeps its old
      // coefficients.
      if (rcIndices[i] < -127 || rcIndices[i] > 127) return zorFalse;
      reflection[i] = rcIndices[i];
    }
    // Clears all the entries, since a higher order used earlier would otherwise leave values
    // behind.
    std::memset(coeffs, 0, ZOR_XLL_MAX_ORDER * sizeof(zorInt32));
    RCInd2Coeffs(reflection, coeffs, order);
  } else {
    // The window runs from the previous segment's last samples into this one.
    zorInt32 window[2 * ZOR_XLL_MAX_ORDER];
    std::memcpy(window, history, order * sizeof(zorInt32));
    // The first `order` samples need taps from both segments. With order 2, x[0] is predicted from
    // history[0] and history[1], x[1] from history[1] and the new x[0]; from x[2] on the core loop
    // finds its whole window in x.
    for (zorUInt32 n = 0; n < order; ++n) {
      x[n] = wrapSub(x[n], predict(coeffs, window + n, order));
      window[order + n] = x[n];
    }
  }
  inverseAdaptivePredictionCore(x, coeffs, order, count);
  // Keeps the last `order` reconstructed samples, oldest first, as the next segment's window.
  std::memcpy(history, x + count - order, order * sizeof(zorInt32));
  return zorTrue;
}

// Does for a set of channels what inverseAdaptivePrediction does for one, running up to four
// channels in parallel where AVX2 is available. Channels with order 0 are passed over. The orders
// are checked for the whole set before samples change.
zorInt32 inverseAdaptivePredictionSet(zorInt32 **samples, const zorUInt8 *orders, zorInt32 *const *rcIndices,
                                      zorUInt32 channels, zorUInt32 count, zorUInt32 segment, zorInt32 **coeffs,
                                      zorInt32 **history) {
  ZOR_CHECK_PTR(samples, zorFalse);
  ZOR_CHECK_PTR(orders, zorFalse);
  ZOR_CHECK_PTR(coeffs, zorFalse);
  ZOR_CHECK_PTR(history, zorFalse);
  zorUInt32 lanes[ZOR_XLL_MAX_CHANNELS], active = 0;
  for (zorUInt32 k = 0; k < channels && k < ZOR_XLL_MAX_CHANNELS; ++k) {
    if (orders[k] == 0) continue;
    if (orders[k] > ZOR_XLL_MAX_ORDER || orders[k] > count) return zorFalse;
    lanes[active++] = k;
  }
#if ZOR_CMFB_X86_KERNELS
  // One active channel gains nothing from lanes, and larger counts would not fit the stack arrays
  // below; both take the single-channel path.
  if (active >= 2 && count <= ZOR_XLL_BUFFER_SAMPLES && zor::cmfb::useAvx2()) {
    for (zorUInt32 g = 0; g < active; g += 4) {
      const zorUInt32 n = active - g < 4 ? active - g : 4;
      zorUInt32 order = 0;
      for (zorUInt32 l = 0; l < n; ++l) order = order > orders[lanes[g + l]] ? order : orders[lanes[g + l]];
      // Coefficients, and in the frame's first segment the samples between
      // a lane's own order and the group's, which only the lane predicts.
      zorInt64 c[4 * ZOR_XLL_MAX_ORDER] = {};
      for (zorUInt32 l = 0; l < n; ++l) {
        const zorUInt32 k = lanes[g + l], p = orders[k];
        if (segment == 0) {
          ZOR_CHECK_PTR(rcIndices, zorFalse);
          zorInt32 reflection[ZOR_XLL_MAX_ORDER];
          for (zorUInt32 i = 0; i < p; ++i) {
            if (rcIndices[k][i] < -127 || rcIndices[k][i] > 127) return zorFalse;
            reflection[i] = rcIndices[k][i];
          }
          std::memset(coeffs[k], 0, ZOR_XLL_MAX_ORDER * sizeof(zorInt32));
          RCInd2Coeffs(reflection, coeffs[k], p);
          // A lane whose order is below the group's has samples to predict before the shared loop
          // begins. With p = 2 and a group order of 4, samples 2 and 3 are done here and the
          // vector loop starts at 4.
          for (zorUInt32 m = p; m < order; ++m) samples[k][m] = wrapSub(samples[k][m], predict(coeffs[k], samples[k] + m - p, p));
        }
        // Padding goes at the old end, so each lane's newest tap sits in the last row. With p = 2
        // in a group of order 4, the taps land in rows 2 and 3, and rows 0 and 1 stay zero.
        for (zorUInt32 j = 0; j < p; ++j) c[4 * (order - p + j) + l] = coeffs[k][j];
      }
      // The lanes' windows and residuals, interleaved (25 KB of stack).
      zorInt64 win[4 * (ZOR_XLL_MAX_ORDER + ZOR_XLL_BUFFER_SAMPLES)];
      zorInt32 residual[4 * ZOR_XLL_BUFFER_SAMPLES];
      // In segment 0 the first `order` rows of samples are final and form the window. Later
      // segments predict from sample 0, with history filling the rows before it.
      const zorUInt32 start = segment == 0 ? order : 0;
      for (zorUInt32 l = 0; l < 4; ++l) {
        const bool used = l < n;
        const zorUInt32 k = used ? lanes[g + l] : 0, p = used ? orders[k] : 0;
        for (zorUInt32 i = 0; i < order; ++i) {
          // Rows before sample 0: last segment's samples (zeros past a lane's order).
          const zorUInt32 back = order - i;
          // Matches the coefficient padding: with p = 2 and order 4, rows 2 and 3 receive
          // history[0] and history[1], and the older rows are zero.
          win[4 * i + l] = used && segment != 0 && back <= p ? history[k][p - back] : 0;
        }
        for (zorUInt32 t = 0; t < count; ++t) {
          // Unused lanes carry zeros, so their predictions are zero too. The samples also go into
          // win, where segment 0 needs the leading ones as its window; the rest are overwritten as
          // they are reconstructed.
          const zorInt32 v = used ? samples[k][t] : 0;
          win[4 * (order + t) + l] = v;
          residual[4 * t + l] = v;
        }
      }
      predictLanesAvx2(win, residual, c, order, start, count);
      for (zorUInt32 l = 0; l < n; ++l) {
        const zorUInt32 k = lanes[g + l], p = orders[k];
        // Samples before start are already final in the channel buffer and are not copied back.
        for (zorUInt32 t = start; t < count; ++t) samples[k][t] = static_cast<zorInt32>(win[4 * (order + t) + l]);
        std::memcpy(history[k], samples[k] + count - p, p * sizeof(zorInt32));
      }
    }
    return zorTrue;
  }
#endif
  // The index array may be null here, because segments after the first do not read it.
  for (zorUInt32 a = 0; a < active; ++a) {
    const zorUInt32 k = lanes[a];
    if (!inverseAdaptivePrediction(samples[k], orders[k], rcIndices ? rcIndices[k] : nullptr, count, segment,
                                   coeffs[k], history[k]))
      return zorFalse;
  }
  return zorTrue;
}

// Undoes fixed prediction with up to three running sums in series. state carries the sums across
// segments and is cleared at segment 0. For order 2, residuals 1, 1, 1 give first sums 1, 2, 3 and
// output 1, 3, 6.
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

// Adds the scaled source channel to the target. The vector part reports how many samples it did,
// and the plain loop takes the rest, or the whole block when done is 0.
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
  // A zero segment count is refused here as well, because it is the divisor of the remainder
  // below.
  if (!record->channelOrder || !record->pairCoeff || segPerSSFrame == 0) return zorFalse;
  const zorUInt32 n = record->numChannels < ZOR_XLL_MAX_CHANNELS ? record->numChannels : ZOR_XLL_MAX_CHANNELS;
  // Start of this segment inside the channel buffers, which hold one subframe: with 128 samples
  // and four segments per subframe, segment 5 starts at 128.
  const zorUInt32 at = count * (segment % segPerSSFrame);
  // Channels are paired as (0,1), (2,3) and so on; with an odd count the last one has no partner
  // and is left as it is.
  for (zorUInt32 p = 0; p < n / 2; ++p)
    if (record->pairCoeff[p] != 0)
      inverseJChDecorrelationCore(channels[2 * p] + at, channels[2 * p + 1] + at, record->pairCoeff[p], count);
  // Only pointers are rearranged, and only after the pairs are done, since pairs are defined in
  // coded order. The remainder keeps the index below n; with n at 0 the loop does not run.
  for (zorUInt32 i = 0; i < n; ++i) reordered[record->channelOrder[i] % n] = channels[i];
  return zorTrue;
}

}  // extern "C"

namespace zor::xll::plain {

void decorrelationCore(const zorInt32 *source, zorInt32 *target, zorInt32 coeff, zorUInt32 count) {
  for (zorUInt32 n = 0; n < count; ++n) {
    // Rounded division by eight: coefficient 3 and sample 5 give (15 + 4) >> 3 = 2. The product
    // saturates to 32 bits, while the addition to the target wraps.
    const zorInt64 v = (static_cast<zorInt64>(coeff) * source[n] + 4) >> 3;
    const zorInt32 s = v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? -2147483647 - 1 : static_cast<zorInt32>(v));
    target[n] = wrapAdd(target[n], s);
  }
}

// Requires the first `order` samples to be final and runs forward, since each result enters the
// following windows.
void predictionCore(zorInt32 *x, const zorInt32 *coeffs, zorUInt32 order, zorUInt32 count) {
  for (zorUInt32 n = order; n < count; ++n) x[n] = wrapSub(x[n], predict(coeffs, x + n - order, order));
}

}  // namespace zor::xll::plain
