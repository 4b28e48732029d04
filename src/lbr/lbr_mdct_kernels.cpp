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
// Supplies the inner loops of the LBR transforms: pre- and post-rotation, windowed overlap-add, a
// short transform of four lines per sub-band, and alias cancellation between neighbouring
// sub-bands. Each loop has a plain form that defines the result and an AVX2 form built to give the
// same bits. The AVX2 forms work on whole vectors and leave the remainder to the plain code; two
// of them also fall back to it entirely when their factors are too large for the shortcuts they
// take. No state is kept here: overlap and previous samples live in the caller's arrays, which are
// updated in place.
inline zorInt32 q31(zorInt32 a, zorInt32 b) { return mulQ(a, b, 31); }

// One pre-rotation pair and one overlap-add instant, shared by the plain
// forms and the AVX2 forms' tails.
inline void prerotateOne(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin,
                         zorInt32 stride, zorInt32 N, zorInt32 shift, zorInt32 k) {
  // Even-indexed coefficients are taken from the front and odd-indexed ones from the back. With N
  // = 32, k = 0 uses in[0] and in[15], k = 7 uses in[14] and in[1], so each coefficient enters
  // exactly one pair.
  const zorInt32 e = in[2 * k] >> shift;
  const zorInt32 o = in[N / 2 - 1 - 2 * k] >> shift;
  const zorInt32 c = cos[k * stride], s = sin[k * stride];
  // Each product is rounded to Q31 on its own, then the two are added in 64 bits and saturated.
  // The vector form follows the same order; rounding the sum once instead would change low bits.
  out[2 * k] = sat32(zorInt64{q31(e, c)} + q31(o, s));
  out[2 * k + 1] = sat32(zorInt64{q31(o, c)} - q31(e, s));
}
inline void overlapAddOne(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *rise,
                          const zorInt32 *fall, zorInt32 K, zorInt32 i) {
  // The output must be formed first, because the next line replaces the history value it needs
  // with the windowed second half of y.
  output[i] = sat32(zorInt64{history[i]} + q31(y[i], rise[i]));
  history[i] = q31(y[K + i], fall[i]);
}
}  // namespace

void prerotatePlain(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                    zorInt32 N, zorInt32 shift) {
  for (zorInt32 k = 0; k < N / 4; ++k) prerotateOne(in, out, cos, sin, stride, N, shift, k);
}

void postProductsPlain(const zorInt32 *in, zorInt32 *w, const zorInt32 *cos, const zorInt32 *sin, zorInt32 stride,
                       zorInt32 quarter, zorInt32 gain) {
  for (zorInt32 k = 0; k < quarter; ++k) {
    const zorInt32 zr = in[2 * k], zi = in[2 * k + 1];
    const zorInt32 c = cos[k * stride], s = sin[k * stride];
    // The rotated value is saturated before the gain is applied, so a clipped sum is scaled down
    // afterwards and not the other way round. postProductsAvx2 nests its steps in the same order.
    w[2 * k] = q31(sat32(zorInt64{q31(zr, c)} + q31(zi, s)), gain);
    w[2 * k + 1] = q31(sat32(zorInt64{q31(zi, c)} - q31(zr, s)), gain);
  }
}

void overlapAddPlain(zorInt32 *output, zorInt32 *history, const zorInt32 *y, const zorInt32 *rise,
                     const zorInt32 *fall, zorInt32 K) {
  for (zorInt32 i = 0; i < K; ++i) overlapAddOne(output, history, y, rise, fall, K, i);
}

// For each sub-band the four previous and four new samples are windowed, folded to four values t
// and multiplied by the 4 x 4 matrix m. The block must not overlap the spectrum, because x is read
// again for prev after the spectrum has been written.
void shortTransformPlain(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum, zorInt32 n, const zorInt32 *w,
                         const zorInt32 *m) {
  for (zorInt32 b = 0; b < n; ++b) {
    const zorInt32 *x = block + 4 * b;
    zorInt32 *p = prev + 4 * b;
    zorInt32 a[4], dd[4];
    for (int i = 0; i < 4; ++i) {
      a[i] = q31(p[i], w[i]);
      // The new samples meet the window in reverse, so the four stored weights serve as both
      // halves of a symmetric eight-point window.
      dd[i] = q31(x[i], w[3 - i]);
    }
    const zorInt32 t[4] = {sat32(zorInt64{a[1]} - a[2]), sat32(zorInt64{a[0]} - a[3]), sat32(zorInt64{dd[1]} + dd[2]),
                           sat32(zorInt64{dd[0]} + dd[3])};
    for (int j = 0; j < 4; ++j) {
      zorInt64 acc = 0;
      // m is stored by rows of t: line j sums column j, the entries m[j], m[4 + j], m[8 + j] and
      // m[12 + j].
      for (int k = 0; k < 4; ++k) acc += q31(m[4 * k + j], t[k]);
      spectrum[4 * b + j] = sat32(acc);
    }
    // The unwindowed samples are kept, since the next call weights them with the rising order of
    // w.
    for (int i = 0; i < 4; ++i) p[i] = x[i];
  }
}

// Works across the border between sub-bands b and b + 1, on the last two lines of one and the
// first two of the other. The range includes last, so the spectrum must also hold sub-band last +
// 1. Neighbouring borders touch separate lines (2 to 5, then 6 to 9), so their order does not
// matter.
void cancelAliasPlain(zorInt32 *spectrum, zorInt32 first, zorInt32 last, zorInt32 a0, zorInt32 a1) {
  for (zorInt32 b = first; b <= last; ++b) {
    zorInt32 *s = spectrum + 4 * b + 2;
    // Old values are copied first, as both lines of a pair are computed from both inputs.
    const zorInt32 x0 = s[0], x1 = s[1], x2 = s[2], x3 = s[3];
    // With a1 = 2^29 (0.25), x0 = 1000 and x3 = 200, s[0] becomes 1000 + 50 - 250 = 800 and s[3]
    // becomes 200 - 50 - 250 = -100.
    s[0] = sat32(zorInt64{x0} + q31(a1, x3) - q31(a1, x0));
    s[1] = sat32(zorInt64{x1} + q31(a0, x2) - q31(a0, x1));
    s[2] = sat32(zorInt64{x2} - q31(a0, x2) - q31(a0, x1));
    s[3] = sat32(zorInt64{x3} - q31(a1, x3) - q31(a1, x0));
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
  // The logical shift is enough although products are signed: the result is the low 32 bits, which
  // a signed shift would leave the same. The odd lanes hold leftovers that callers must ignore or
  // blend away.
  const __m256i r = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(a, b), _mm256_set1_epi64x(zorInt64{1} << 30)), 31);
  const __m256i minimum = _mm256_set1_epi32(INT32_MIN);
  const __m256i both = _mm256_and_si256(_mm256_cmpeq_epi32(a, minimum), _mm256_cmpeq_epi32(b, minimum));
  // Unblended, -2^31 times -2^31 would give 2^31, which reads back as -2^31.
  return _mm256_blendv_epi8(r, _mm256_set1_epi32(INT32_MAX), both);
}

// Saturating 32-bit sum and difference.
__attribute__((target("avx2"))) inline __m256i addSat(__m256i a, __m256i b) {
  const __m256i s = _mm256_add_epi32(a, b);
  // A sum overflows exactly when both operands differ in sign from it. The arithmetic shift
  // spreads that sign bit over the whole lane, because the blend below selects byte by byte.
  const __m256i over = _mm256_srai_epi32(_mm256_and_si256(_mm256_xor_si256(a, s), _mm256_xor_si256(b, s)), 31);
  // Gives INT32_MAX for a non-negative a and INT32_MIN for a negative one, the side on which the
  // sum overflowed.
  const __m256i limit = _mm256_xor_si256(_mm256_srai_epi32(a, 31), _mm256_set1_epi32(INT32_MAX));
  return _mm256_blendv_epi8(s, limit, over);
}
__attribute__((target("avx2"))) inline __m256i subSat(__m256i a, __m256i b) {
  const __m256i d = _mm256_sub_epi32(a, b);
  // A difference can overflow only when a and b have opposite signs, and it did if the result's
  // sign is not that of a.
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
// The odd lanes differ by path: zeros for stride 1, sines in c for pairs, repeated values after a
// gather. That is harmless only while the results go to q31Even, which multiplies the even lanes.
__attribute__((target("avx2"))) inline void twiddles(const TwiddleLoad &t, zorInt32 k, __m256i &c, __m256i &s) {
  if (t.stride == 1) {
    c = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.cos + k)));
    s = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t.sin + k)));
  } else if (t.pairs()) {
    c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t.cos + 2 * k));
    s = _mm256_srli_epi64(c, 32);
  } else {
    const __m256i lanes = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    // Each index appears twice because the gather fills eight lanes; with k = 4 and stride 3 the
    // even lanes fetch entries 12, 15, 18 and 21.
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
  // Picks the odd-indexed words of the block from its top down. For k = 0 and N = 32 the block is
  // in[8] to in[15], and the even lanes receive in[15], in[13], in[11] and in[9], the partners of
  // k = 0 to 3.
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
    // The imaginary parts move up into the odd lanes, so the store writes the (re, im) pairs the
    // plain form produces.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 2 * k), _mm256_blend_epi32(re, _mm256_slli_epi64(im, 32), 0xAA));
  }
  // The rest (N/4 not a multiple of 4) through the plain form.
  for (; k < quarter; ++k) prerotateOne(in, out, cos, sin, stride, N, shift, k);
}

__attribute__((target("avx2"))) void postProductsAvx2(const zorInt32 *in, zorInt32 *w, const zorInt32 *cos,
                                                      const zorInt32 *sin, zorInt32 stride, zorInt32 quarter,
                                                      zorInt32 gain) {
  const __m256i g = _mm256_set1_epi32(gain);
  const TwiddleLoad tw{cos, sin, stride};
  zorInt32 k = 0;
  for (; k + 4 <= quarter; k += 4) {
    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 2 * k));
    // zr already sits in the even lanes of z; shifting brings zi there for q31Even.
    const __m256i zi = _mm256_srli_epi64(z, 32);
    __m256i c, s;
    twiddles(tw, k, c, s);
    const __m256i re = q31Even(addSat(q31Even(z, c), q31Even(zi, s)), g);
    const __m256i im = q31Even(subSat(q31Even(zi, c), q31Even(z, s)), g);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + 2 * k), _mm256_blend_epi32(re, _mm256_slli_epi64(im, 32), 0xAA));
  }
  // The plain form counts from 0, so the pointers advance by k entries: two words each for in and
  // w, stride words for the twiddles.
  if (k < quarter) postProductsPlain(in + 2 * k, w + 2 * k, cos + k * stride, sin + k * stride, stride, quarter - k, gain);
}
// Q31 products of all eight lanes.
__attribute__((target("avx2"))) inline __m256i q31All(__m256i a, __m256i b) {
  const __m256i even = q31Even(a, b);
  // The odd lanes are shifted down to where the multiply reads its operands, then moved back up
  // for the blend.
  const __m256i odd = q31Even(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
  return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// Products of eight lanes by one factor that is not -2^31 (so no lane
// saturates); odd holds the odd lanes shifted down. The odd results are
// taken from the high words of the products shifted up by one.
__attribute__((target("avx2"))) inline __m256i q31ByFactor(__m256i v, __m256i odd, __m256i f, __m256i round) {
  const __m256i e = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(v, f), round), 31);
  // Bits 31 to 62 of the rounded product are the result. Shifting up by one puts them straight
  // into the odd lane, which saves a second shift after the usual 31 down.
  const __m256i o = _mm256_slli_epi64(_mm256_add_epi64(_mm256_mul_epi32(odd, f), round), 1);
  return _mm256_blend_epi32(e, o, 0xAA);
}

// Four rows of eight words (two sub-bands each) to four vectors of one
// line each, sub-bands in the order 0 2 4 6 1 3 5 7; the same steps turn
// them back.
__attribute__((target("avx2"))) inline void transpose4(__m256i &r0, __m256i &r1, __m256i &r2, __m256i &r3) {
  // The unpack instructions stay inside each 128-bit half. A row holds an even-numbered sub-band
  // in its low half and the next one in its high half, which is where the order 0 2 4 6 1 3 5 7
  // comes from.
  const __m256i t0 = _mm256_unpacklo_epi32(r0, r1), t1 = _mm256_unpackhi_epi32(r0, r1);
  const __m256i t2 = _mm256_unpacklo_epi32(r2, r3), t3 = _mm256_unpackhi_epi32(r2, r3);
  r0 = _mm256_unpacklo_epi64(t0, t2);
  r1 = _mm256_unpackhi_epi64(t0, t2);
  r2 = _mm256_unpacklo_epi64(t1, t3);
  r3 = _mm256_unpackhi_epi64(t1, t3);
}

// Eight sub-bands per step, one line of each per vector. The sum of a
// column's rounded products stays inside 32 bits when the matrix's columns
// sum below 2^31 in magnitude, so the plain form's 64-bit sum and its
// saturation are not needed; matrices or windows outside that (or holding
// -2^31) take the plain form.
__attribute__((target("avx2"))) void shortTransformAvx2(const zorInt32 *block, zorInt32 *prev, zorInt32 *spectrum,
                                                        zorInt32 n, const zorInt32 *w, const zorInt32 *m) {
  bool fits = true;
  // q31ByFactor has no saturation step, so a window weight of -2^31 has to be ruled out here.
  for (int i = 0; i < 4; ++i) fits &= w[i] != INT32_MIN;
  for (int j = 0; j < 4; ++j) {
    zorInt64 sum = 0;
    for (int k = 0; k < 4; ++k) {
      fits &= m[4 * k + j] != INT32_MIN;
      sum += m[4 * k + j] < 0 ? -zorInt64{m[4 * k + j]} : m[4 * k + j];
    }
    // A rounded product is never larger in magnitude than its matrix entry, since the other factor
    // is at most 2^31 in magnitude. A column whose entries total at most INT32_MAX therefore
    // cannot push its sum out of 32 bits.
    fits &= sum <= INT32_MAX;
  }
  if (!fits) {
    shortTransformPlain(block, prev, spectrum, n, w, m);
    return;
  }
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 30);
  zorInt32 b = 0;
  for (; b + 8 <= n; b += 8) {
    __m256i p[4], x[4], keep[4];
    for (int r = 0; r < 4; ++r) {
      p[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(prev + 4 * b + 8 * r));
      // keep holds the rows as loaded: transpose4 rearranges x in place, yet prev must receive the
      // samples in their original order.
      x[r] = keep[r] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 4 * b + 8 * r));
    }
    transpose4(p[0], p[1], p[2], p[3]);
    transpose4(x[0], x[1], x[2], x[3]);
    __m256i a[4], d[4];
    for (int i = 0; i < 4; ++i) {
      a[i] = q31ByFactor(p[i], _mm256_srli_epi64(p[i], 32), _mm256_set1_epi32(w[i]), round);
      d[i] = q31ByFactor(x[i], _mm256_srli_epi64(x[i], 32), _mm256_set1_epi32(w[3 - i]), round);
    }
    const __m256i t[4] = {subSat(a[1], a[2]), subSat(a[0], a[3]), addSat(d[1], d[2]), addSat(d[0], d[3])};
    __m256i todd[4];
    // The odd lanes of t are shifted down once here, as each of the four output lines needs them
    // again.
    for (int k = 0; k < 4; ++k) todd[k] = _mm256_srli_epi64(t[k], 32);
    __m256i s[4];
    for (int j = 0; j < 4; ++j) {
      __m256i even = _mm256_setzero_si256(), odd = _mm256_setzero_si256();
      for (int k = 0; k < 4; ++k) {
        const __m256i f = _mm256_set1_epi32(m[4 * k + j]);
        // The additions are done per 32-bit lane so that leftovers in the unused lanes cannot
        // carry into the results; the blend after the loop drops those lanes.
        even = _mm256_add_epi32(even, _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(t[k], f), round), 31));
        odd = _mm256_add_epi32(odd, _mm256_slli_epi64(_mm256_add_epi64(_mm256_mul_epi32(todd[k], f), round), 1));
      }
      s[j] = _mm256_blend_epi32(even, odd, 0xAA);
    }
    // Back from one vector per line to rows of two sub-bands each, the layout the spectrum is
    // stored in.
    transpose4(s[0], s[1], s[2], s[3]);
    for (int r = 0; r < 4; ++r) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(spectrum + 4 * b + 8 * r), s[r]);
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(prev + 4 * b + 8 * r), keep[r]);
    }
  }
  // With n = 20, two steps handle sub-bands 0 to 15 and the plain form takes the last four.
  if (b < n) shortTransformPlain(block + 4 * b, prev + 4 * b, spectrum + 4 * b, n - b, w, m);
}

// Two sub-bands per step. With weights below 2^30 in magnitude each
// product is too, so the two products' sum or difference is exact in 32
// bits and one saturating step gives the plain form's 64-bit result.
__attribute__((target("avx2"))) void cancelAliasAvx2(zorInt32 *spectrum, zorInt32 first, zorInt32 last,
                                                     zorInt32 a0, zorInt32 a1) {
  const zorInt32 bound = 1 << 30;
  // The limit is on the weights alone: a rounded product never exceeds its weight in magnitude,
  // whatever the spectrum holds. Two products below 2^30 then add up to less than 2^31.
  if (a0 >= bound || a0 <= -bound || a1 >= bound || a1 <= -bound) {
    cancelAliasPlain(spectrum, first, last, a0, a1);
    return;
  }
  // The weights follow the four lines of a border, outer pair a1 and inner pair a0, repeated for
  // the second border.
  const __m256i f = _mm256_setr_epi32(a1, a0, a0, a1, a1, a0, a0, a1);
  const __m256i fOdd = _mm256_srli_epi64(f, 32);
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 30);
  zorInt32 b = first;
  // Borders b and b + 1 cover the eight consecutive words from 4b + 2 to 4b + 9, so a single
  // unaligned load takes both.
  for (; b + 1 <= last; b += 2) {
    zorInt32 *s = spectrum + 4 * b + 2;
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i e = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(x, f), round), 31);
    const __m256i o = _mm256_slli_epi64(_mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(x, 32), fOdd), round), 1);
    const __m256i p = _mm256_blend_epi32(e, o, 0xAA);                // a1 x0, a0 x1, a0 x2, a1 x3
    const __m256i r = _mm256_shuffle_epi32(p, _MM_SHUFFLE(0, 1, 2, 3));  // a1 x3, a0 x2, a0 x1, a1 x0
    // Lanes 0 and 1 of each half add the partner's product and subtract their own; lanes 2 and 3,
    // selected by 0xCC, subtract both, as the plain form does for s[2] and s[3].
    const __m256i y = _mm256_blend_epi32(addSat(x, _mm256_sub_epi32(r, p)), subSat(x, _mm256_add_epi32(p, r)), 0xCC);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(s), y);
  }
  // An odd number of borders leaves one over.
  if (b <= last) cancelAliasPlain(spectrum, b, last, a0, a1);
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
    // history was loaded before this store, and its replacement is written after it, which keeps
    // the read-then-update order of overlapAddOne.
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(output + i), addSat(h, q31All(y0, r)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(history + i), q31All(y1, f));
  }
  // K = 12 takes one vector step and four single ones; K still offsets y to its second half.
  for (; i < K; ++i) overlapAddOne(output, history, y, rise, fall, K, i);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

}  // namespace zor::lbr
