/* LBR inverse-MDCT rotation kernels, plain and AVX2. */
#include "lbr/lbr_mdct_kernels.h"

#include "cmfb/zor_flib_cmfb_simd.h"
#include "zor_fixed.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace zor::lbr {

namespace {
using zor::fx::mulQ;
using zor::fx::sat32;
inline zorInt32 q31(zorInt32 a, zorInt32 b) { return mulQ(a, b, 31); }
}  // namespace

void prerotatePlain(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                    zorInt32 N, zorInt32 shift) {
  for (zorInt32 k = 0; k < N / 4; ++k) {
    const zorInt32 e = in[2 * k] >> shift;
    const zorInt32 o = in[N / 2 - 1 - 2 * k] >> shift;
    const zorInt32 c = cos[k * stride], s = sin[k * stride];
    out[2 * k] = sat32(zorInt64{q31(e, c)} + q31(o, s));
    out[2 * k + 1] = sat32(zorInt64{q31(o, c)} - q31(e, s));
  }
}

void postProductsPlain(const zorInt32 *in, zorInt32 *w, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                       zorInt32 quarter, zorInt32 gain) {
  for (zorInt32 k = 0; k < quarter; ++k) {
    const zorInt32 zr = in[2 * k], zi = in[2 * k + 1];
    const zorInt32 c = cos[k * stride], s = sin[k * stride];
    w[2 * k] = q31(sat32(zorInt64{q31(zr, c)} + q31(zi, s)), gain);
    w[2 * k + 1] = q31(sat32(zorInt64{q31(zi, c)} - q31(zr, s)), gain);
  }
}

void overlapAddPlain(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *rise,
                     const zorInt32 *fall, zorInt32 K) {
  for (zorInt32 i = 0; i < K; ++i) {
    output[i] = sat32(zorInt64{history[i]} + q31(y[i], rise[i]));
    history[i] = q31(y[K + i], fall[i]);
  }
}

void shortTransformPlain(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum, zorInt32 n, const zorInt32 *w,
                         const zorInt32 *m) {
  for (zorInt32 b = 0; b < n; ++b) {
    const zorInt32 *x = block + 4 * b;
    zorInt32 *p = prev + 4 * b;
    zorInt32 a[4], dd[4];
    for (int i = 0; i < 4; ++i) {
      a[i] = q31(p[i], w[i]);
      dd[i] = q31(x[i], w[3 - i]);
    }
    const zorInt32 t[4] = {sat32(zorInt64{a[1]} - a[2]), sat32(zorInt64{a[0]} - a[3]), sat32(zorInt64{dd[1]} + dd[2]),
                           sat32(zorInt64{dd[0]} + dd[3])};
    for (int j = 0; j < 4; ++j) {
      zorInt64 acc = 0;
      for (int k = 0; k < 4; ++k) acc += q31(m[4 * k + j], t[k]);
      spectrum[4 * b + j] = sat32(acc);
    }
    for (int i = 0; i < 4; ++i) p[i] = x[i];
  }
}

#if ZOR_CMFB_X86_KERNELS
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace {

// Q31 products of the even 32-bit lanes, results in the even lanes. Only
// -2^31 x -2^31 leaves 32 bits; it saturates as in the plain form.
__attribute__((target("avx2"))) inline __m256i q31Even(__m256i a, __m256i b) {
  const __m256i r = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(a, b), _mm256_set1_epi64x(zorInt64{1} << 30)), 31);
  const __m256i minimum = _mm256_set1_epi32(INT32_MIN);
  const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi32(a, minimum), _mm256_cmpeq_epi32(b, minimum));
  return _mm256_blendv_epi8(r, _mm256_set1_epi32(INT32_MAX), both);
}

// Saturating 32-bit sum and difference.
__attribute__((target("avx2"))) inline __m256i addSat(__m256i a, __m256i b) {
  const __m256i s = _mm256_add_epi32(a, b);
  const __m256i over = _mm256_srai_epi32(_mm256_and_si256(_mm256_xor_si256(a, s), _mm256_xor_si256(b, s)), 31);
  const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
  return _mm256_blendv_epi8(s, limit, over);
}
__attribute__((target("avx2"))) inline __m256i subSat(__m256i a, __m256i b) {
  const __m256i d = _mm256_sub_epi32(a, b);
  const __m256i over = _mm256_srai_epi32(_mm256_and_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(a, d)), 31);
  const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
  return _mm256_blendv_epi8(d, limit, over);
}

// Twiddles k .. k + 3 in the even lanes: plain loads for separate arrays
// (stride 1) and for (cos, sin) pairs (sin = cos + 1, stride 2), a gather
// otherwise.
struct TwiddleLoad {
  const zorInt32 *cos, *sin;
  zorInt32 stride;
  bool pairs() const { return stride == 2 && sin == cos + 1; }
};
__attribute__((target("avx2"))) inline void twiddles(const TwiddleLoad &t, zorInt32 k, __m256i &c, __m256i &s) {
  if (t.stride == 1) {
    c = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.cos + k)));
    s = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.sin + k)));
  } else if (t.pairs()) {
    c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.cos + 2 * k));
    s = _mm256_srli_epi64(c, 32);
  } else {
    const __m256i lanes = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i idx = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(k), lanes), _mm256_set1_epi32(t.stride));
    c = _mm256_i32gather_epi32(reinterpret_cast<const int *>(t.cos), idx, 4);
    s = _mm256_i32gather_epi32(reinterpret_cast<const int *>(t.sin), idx, 4);
  }
}

}  // namespace

__attribute__((target("avx2"))) void prerotateAvx2(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos,
                                                   const zorInt32 *sin, zorInt32 stride, zorInt32 N,
                                                   zorInt32 shift) {
  const zorInt32 quarter = N / 4;
  const __m128i sh = _mm_cvtsi32_si128(shift);
  const __m256i reverse = _mm256_setr_epi32(7, 7, 5, 5, 3, 3, 1, 1);
  const TwiddleLoad tw{cos, sin, stride};
  zorInt32 k = 0;
  for (; k + 4 <= quarter; k += 4) {
    const __m256i e = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * k)), sh);
    const __m256i oRaw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + N / 2 - 8 - 2 * k));
    const __m256i o = _mm256_sra_epi32(_mm256_permutevar8x32_epi32(oRaw, reverse), sh);
    __m256i c, s;
    twiddles(tw, k, c, s);
    const __m256i re = addSat(q31Even(e, c), q31Even(o, s));
    const __m256i im = subSat(q31Even(o, c), q31Even(e, s));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * k), _mm256_blend_epi32(re, _mm256_slli_epi64(im, 32), 0xAA));
  }
  if (k < quarter) {
    // The rest (N/4 not a multiple of 4) through the plain form.
    for (; k < quarter; ++k) {
      const zorInt32 e = in[2 * k] >> shift;
      const zorInt32 o = in[N / 2 - 1 - 2 * k] >> shift;
      const zorInt32 c = cos[k * stride], s = sin[k * stride];
      out[2 * k] = sat32(zorInt64{q31(e, c)} + q31(o, s));
      out[2 * k + 1] = sat32(zorInt64{q31(o, c)} - q31(e, s));
    }
  }
}

__attribute__((target("avx2"))) void postProductsAvx2(const zorInt32 *in, zorInt32 *w, const zorInt32 *cos,
                                                      const zorInt32 *sin, zorInt32 stride, zorInt32 quarter,
                                                      zorInt32 gain) {
  const __m256i g = _mm256_set1_epi32(gain);
  const TwiddleLoad tw{cos, sin, stride};
  zorInt32 k = 0;
  for (; k + 4 <= quarter; k += 4) {
    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * k));
    const __m256i zi = _mm256_srli_epi64(z, 32);
    __m256i c, s;
    twiddles(tw, k, c, s);
    const __m256i re = q31Even(addSat(q31Even(z, c), q31Even(zi, s)), g);
    const __m256i im = q31Even(subSat(q31Even(zi, c), q31Even(z, s)), g);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + 2 * k), _mm256_blend_epi32(re, _mm256_slli_epi64(im, 32), 0xAA));
  }
  if (k < quarter) postProductsPlain(in + 2 * k, w + 2 * k, cos + k * stride, sin + k * stride, stride, quarter - k, gain);
}
// Q31 products of all eight lanes.
__attribute__((target("avx2"))) inline __m256i q31All(__m256i a, __m256i b) {
  const __m256i even = q31Even(a, b);
  const __m256i odd = q31Even(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
  return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

__attribute__((target("avx2"))) inline __m128i addSat128(__m128i a, __m128i b) {
  const __m128i s = _mm_add_epi32(a, b);
  const __m128i over = _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(a, s), _mm_xor_si128(b, s)), 31);
  const __m128i limit = _mm_xor_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(INT32_MAX));
  return _mm_blendv_epi8(s, limit, over);
}
__attribute__((target("avx2"))) inline __m128i subSat128(__m128i a, __m128i b) {
  const __m128i d = _mm_sub_epi32(a, b);
  const __m128i over = _mm_srai_epi32(_mm_and_si128(_mm_xor_si128(a, b), _mm_xor_si128(a, d)), 31);
  const __m128i limit = _mm_xor_si128(_mm_srai_epi32(a, 31), _mm_set1_epi32(INT32_MAX));
  return _mm_blendv_epi8(d, limit, over);
}

// One sub-band per step: the eight window products in one vector, the
// folded values, then the matrix by columns. The matrix rows' magnitudes
// sum below 2^31, so the plain form's 64-bit sum never saturates and the
// 32-bit sum of the rounded products is the same; that holds for the
// format's matrix, which is the one the filter bank passes (checked by
// the caller).
__attribute__((target("avx2"))) void shortTransformAvx2(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum,
                                                        zorInt32 n, const zorInt32 *w, const zorInt32 *m) {
  const __m256i window = _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[3], w[2], w[1], w[0]);
  __m256i column[4];
  for (int k = 0; k < 4; ++k) column[k] = _mm256_setr_epi32(m[4 * k], 0, m[4 * k + 1], 0, m[4 * k + 2], 0, m[4 * k + 3], 0);
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 30);
  const __m256i pack = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  for (zorInt32 b = 0; b < n; ++b) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(prev + 4 * b));
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + 4 * b));
    const __m256i q = q31All(_mm256_set_m128i(x, p), window);  // a0..a3, d0..d3
    const __m128i a = _mm256_castsi256_si128(q), d = _mm256_extracti128_si256(q, 1);
    const __m128i as = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 2, 0, 1));  // a1 a0 a2 a3
    const __m128i ds = _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 2, 0, 1));
    const __m128i left = _mm_unpacklo_epi64(as, ds);   // a1 a0 d1 d0
    const __m128i right = _mm_unpackhi_epi64(as, ds);  // a2 a3 d2 d3
    const __m128i t = _mm_blend_epi32(subSat128(left, right), addSat128(left, right), 0xC);
    const __m256i t8 = _mm256_castsi128_si256(t);
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < 4; ++k) {
      const __m256i tk = _mm256_permutevar8x32_epi32(t8, _mm256_set1_epi32(k));
      acc = _mm256_add_epi32(acc, _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(tk, column[k]), round), 31));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(spectrum + 4 * b),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(acc, pack)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(prev + 4 * b), x);
  }
}

__attribute__((target("avx2"))) void overlapAddAvx2(zorInt32 *output, zorInt32 *history, const zorInt32 *y,
                                                    const zorInt32 *rise, const zorInt32 *fall, zorInt32 K) {
  zorInt32 i = 0;
  for (; i + 8 <= K; i += 8) {
    const __m256i h = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(history + i));
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(y + i));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(y + K + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rise + i));
    const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(fall + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(output + i), addSat(h, q31All(y0, r)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(history + i), q31All(y1, f));
  }
  for (; i < K; ++i) {
    output[i] = sat32(zorInt64{history[i]} + q31(y[i], rise[i]));
    history[i] = q31(y[K + i], fall[i]);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace zor::lbr
