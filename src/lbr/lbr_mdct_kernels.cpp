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

// Twiddles k .. k + 3 in both lanes of each pair.
__attribute__((target("avx2"))) inline __m256i twiddles(const zorInt32 *t, zorInt32 k, zorInt32 stride) {
  const __m256i lanes = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i idx = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(k), lanes), _mm256_set1_epi32(stride));
  return _mm256_i32gather_epi32(reinterpret_cast<const int *>(t), idx, 4);
}

}  // namespace

__attribute__((target("avx2"))) void prerotateAvx2(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos,
                                                   const zorInt32 *sin, zorInt32 stride, zorInt32 N,
                                                   zorInt32 shift) {
  const zorInt32 quarter = N / 4;
  const __m128i sh = _mm_cvtsi32_si128(shift);
  const __m256i reverse = _mm256_setr_epi32(7, 7, 5, 5, 3, 3, 1, 1);
  zorInt32 k = 0;
  for (; k + 4 <= quarter; k += 4) {
    const __m256i e = _mm256_sra_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * k)), sh);
    const __m256i oRaw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + N / 2 - 8 - 2 * k));
    const __m256i o = _mm256_sra_epi32(_mm256_permutevar8x32_epi32(oRaw, reverse), sh);
    const __m256i c = twiddles(cos, k, stride), s = twiddles(sin, k, stride);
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
  zorInt32 k = 0;
  for (; k + 4 <= quarter; k += 4) {
    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * k));
    const __m256i zi = _mm256_srli_epi64(z, 32);
    const __m256i c = twiddles(cos, k, stride), s = twiddles(sin, k, stride);
    const __m256i re = q31Even(addSat(q31Even(z, c), q31Even(zi, s)), g);
    const __m256i im = q31Even(subSat(q31Even(zi, c), q31Even(z, s)), g);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + 2 * k), _mm256_blend_epi32(re, _mm256_slli_epi64(im, 32), 0xAA));
  }
  if (k < quarter) postProductsPlain(in + 2 * k, w + 2 * k, cos + k * stride, sin + k * stride, stride, quarter - k, gain);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace zor::lbr
