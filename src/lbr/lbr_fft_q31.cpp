/* LBR Q31 radix-2 FFT, plain and AVX2. */
#include "lbr/lbr_fft_q31.h"

#include <cstring>
#include <utility>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "lbr/lbr_fft.h"
#include "zor_fixed.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace zor::lbr {

namespace {

using zor::fx::wrapAdd;
using zor::fx::wrapSub;

inline zorInt64 rnd31(zorInt64 x) { return (x + (zorInt64{1} << 30)) >> 31; }

// Bit reversal and the first two stages, which multiply only by 1 and -i:
// each group of four reversed inputs goes straight into its radix-4
// butterfly.
void firstStages(zorInt32 *data, zorInt32 log2n) {
  const zorInt32 n = 1 << log2n;
  const zorInt32 shift = 7 - log2n;
  zorInt32 in[256];
  std::memcpy(in, data, sizeof(zorInt32) * 2 * static_cast<size_t>(n));
  for (zorInt32 g = 0; g < n; g += 4) {
    const zorInt32 *p0 = in + 2 * (FftBitReverseTables_128_I32[g] >> shift);
    const zorInt32 *p1 = in + 2 * (FftBitReverseTables_128_I32[g + 1] >> shift);
    const zorInt32 *p2 = in + 2 * (FftBitReverseTables_128_I32[g + 2] >> shift);
    const zorInt32 *p3 = in + 2 * (FftBitReverseTables_128_I32[g + 3] >> shift);
    zorInt32 *x = data + 2 * g;
    const zorInt32 a0 = wrapAdd(p0[0], p1[0]), a1 = wrapAdd(p0[1], p1[1]);
    const zorInt32 b0 = wrapSub(p0[0], p1[0]), b1 = wrapSub(p0[1], p1[1]);
    const zorInt32 c0 = wrapAdd(p2[0], p3[0]), c1 = wrapAdd(p2[1], p3[1]);
    const zorInt32 d0 = wrapSub(p2[0], p3[0]), d1 = wrapSub(p2[1], p3[1]);
    x[0] = wrapAdd(a0, c0);
    x[1] = wrapAdd(a1, c1);
    x[4] = wrapSub(a0, c0);
    x[5] = wrapSub(a1, c1);
    // t = d x (-i) = (d1, -d0)
    x[2] = wrapAdd(b0, d1);
    x[3] = wrapSub(b1, d0);
    x[6] = wrapSub(b0, d1);
    x[7] = wrapAdd(b1, d0);
  }
}

}  // namespace

void fftQ31Plain(zorInt32 *data, zorInt32 log2n) {
  if (log2n < 2 || log2n > 7) return;
  const zorInt32 n = 1 << log2n;
  firstStages(data, log2n);
  for (zorInt32 h = 4; h < n; h *= 2) {
    // Angle 2 pi j / (2h) = 2 pi a / 256; the unit entries (a = 0 and a
    // quarter turn) are exact, not multiplied by 2^31 - 1.
    const zorInt32 step = 128 / h;
    for (zorInt32 g = 0; g < n; g += 2 * h) {
      zorInt32 *u = data + 2 * g;
      zorInt32 *v = data + 2 * (g + h);
      for (zorInt32 j = 0; j < h; ++j) {
        const zorInt32 a = step * j;
        zorInt32 tr, ti;
        if (a == 0) {
          tr = v[2 * j];
          ti = v[2 * j + 1];
        } else if (a == 64) {
          tr = v[2 * j + 1];
          ti = wrapSub(0, v[2 * j]);
        } else {
          const zorInt64 c = FftCos_SineTables_128_I32[2 * a];
          const zorInt64 s = FftCos_SineTables_128_I32[2 * a + 1];
          tr = static_cast<zorInt32>(static_cast<zorUInt64>(rnd31(v[2 * j] * c) + rnd31(v[2 * j + 1] * s)));
          ti = static_cast<zorInt32>(static_cast<zorUInt64>(rnd31(v[2 * j + 1] * c) - rnd31(v[2 * j] * s)));
        }
        const zorInt32 ur = u[2 * j], ui = u[2 * j + 1];
        u[2 * j] = wrapAdd(ur, tr);
        u[2 * j + 1] = wrapAdd(ui, ti);
        v[2 * j] = wrapSub(ur, tr);
        v[2 * j + 1] = wrapSub(ui, ti);
      }
    }
  }
}

#if ZOR_CMFB_X86_KERNELS
// Four butterflies per step. The products' rounding shift is logical: the
// low word of the result is the same as with an arithmetic shift, and only
// the low word is kept.
namespace {
template <int Shift>
__attribute__((target("avx2"))) inline __m256i roundAvx2(__m256i x, __m256i round) {
  return _mm256_srli_epi64(_mm256_add_epi64(x, round), Shift);
}

// t = v (c - i s) for four complex values, the products rounded from Q(Shift).
template <int Shift>
__attribute__((target("avx2"))) inline __m256i rotateAvx2(__m256i v, __m256i c, __m256i s, __m256i round) {
  const __m256i vi = _mm256_srli_epi64(v, 32);
  const __m256i tr = _mm256_add_epi32(roundAvx2<Shift>(_mm256_mul_epi32(v, c), round),
                                      roundAvx2<Shift>(_mm256_mul_epi32(vi, s), round));
  const __m256i ti = _mm256_sub_epi32(roundAvx2<Shift>(_mm256_mul_epi32(vi, c), round),
                                      roundAvx2<Shift>(_mm256_mul_epi32(v, s), round));
  return _mm256_blend_epi32(tr, _mm256_slli_epi64(ti, 32), 0xAA);
}
}  // namespace

__attribute__((target("avx2"))) void fftQ31Avx2(zorInt32 *data, zorInt32 log2n) {
  if (log2n < 2 || log2n > 7) return;
  const zorInt32 n = 1 << log2n;
  firstStages(data, log2n);
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 30);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lanes = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i quarter = _mm256_set1_epi32(64);
  for (zorInt32 h = 4; h < n; h *= 2) {
    const zorInt32 step = 128 / h;
    const zorInt32 *stage = lbr_Fft128StageTwiddles + 2 * (h - 4);
    for (zorInt32 j = 0; j < h; j += 4) {
      const __m256i a = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(j), lanes), _mm256_set1_epi32(step));
      // (c, s) pairs: c in the even lanes, s moved there.
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(stage + 2 * j));
      const __m256i s = _mm256_srli_epi64(c, 32);
      const __m256i unit = _mm256_cmpeq_epi32(a, zero);
      const __m256i turn = _mm256_cmpeq_epi32(a, quarter);
      for (zorInt32 g = 0; g < n; g += 2 * h) {
        zorInt32 *u = data + 2 * (g + j);
        zorInt32 *vp = data + 2 * (g + h + j);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(vp));
        __m256i t = rotateAvx2<31>(v, c, s, round);
        const __m256i swapped = _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
        const __m256i rotated = _mm256_blend_epi32(swapped, _mm256_sub_epi32(zero, swapped), 0xAA);
        t = _mm256_blendv_epi8(t, v, unit);
        t = _mm256_blendv_epi8(t, rotated, turn);
        const __m256i uu = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(u));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(u), _mm256_add_epi32(uu, t));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(vp), _mm256_sub_epi32(uu, t));
      }
    }
  }
}
#endif

namespace {
inline zorInt64 rnd30(zorInt64 x) { return (x + (zorInt64{1} << 29)) >> 30; }

// Bit reversal and the butterflies of stages h below `upTo` (plain).
void q30Stages(const zorInt32 *cos, const zorInt32 *sin, const zorInt32 *bitReverse, zorInt32 *data,
               zorInt32 log2n, zorInt32 upTo) {
  const zorInt32 n = 1 << log2n;
  const zorInt32 T = 2 * n;
  for (zorInt32 j = 0; j < n; ++j) {
    const zorInt32 r = bitReverse[j];
    if (j < r) {
      std::swap(data[2 * j], data[2 * r]);
      std::swap(data[2 * j + 1], data[2 * r + 1]);
    }
  }
  for (zorInt32 h = 1; h < n && h < upTo; h *= 2) {
    for (zorInt32 j = 0; j < h; ++j) {
      const zorInt32 a = n / h * j;
      const zorInt32 c = a <= T / 4 ? cos[a] : -cos[T / 2 - a];
      const zorInt32 s = a <= T / 4 ? sin[a] : sin[T / 2 - a];
      for (zorInt32 g = j; g < n; g += 2 * h) {
        zorInt32 *u = data + 2 * g, *v = data + 2 * (g + h);
        const zorInt32 tr = static_cast<zorInt32>(static_cast<zorUInt64>(rnd30(zorInt64{v[0]} * c) + rnd30(zorInt64{v[1]} * s)));
        const zorInt32 ti = static_cast<zorInt32>(static_cast<zorUInt64>(rnd30(zorInt64{v[1]} * c) - rnd30(zorInt64{v[0]} * s)));
        const zorInt32 ur = u[0], ui = u[1];
        u[0] = wrapAdd(ur, tr);
        u[1] = wrapAdd(ui, ti);
        v[0] = wrapSub(ur, tr);
        v[1] = wrapSub(ui, ti);
      }
    }
  }
}
}  // namespace

void fftQ30Plain(const zorInt32 *cos, const zorInt32 *sin, const zorInt32 *bitReverse, zorInt32 *data,
                 zorInt32 log2n) {
  q30Stages(cos, sin, bitReverse, data, log2n, 1 << log2n);
}

#if ZOR_CMFB_X86_KERNELS
// Stages from h = 4 on four butterflies at a time; Q30 twiddles hold 1
// exactly, so no lane needs special handling.
__attribute__((target("avx2"))) void fftQ30Avx2(const zorInt32 *cos, const zorInt32 *sin, const zorInt32 *bitReverse,
                                                const zorInt32 *stages, zorInt32 *data, zorInt32 log2n) {
  const zorInt32 n = 1 << log2n;
  q30Stages(cos, sin, bitReverse, data, log2n, 4);
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 29);
  for (zorInt32 h = 4; h < n; h *= 2) {
    const zorInt32 *stage = stages + 2 * (h - 4);
    for (zorInt32 j = 0; j < h; j += 4) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(stage + 2 * j));
      const __m256i s = _mm256_srli_epi64(c, 32);
      for (zorInt32 g = 0; g < n; g += 2 * h) {
        zorInt32 *u = data + 2 * (g + j);
        zorInt32 *vp = data + 2 * (g + h + j);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(vp));
        const __m256i t = rotateAvx2<30>(v, c, s, round);
        const __m256i uu = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(u));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(u), _mm256_add_epi32(uu, t));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(vp), _mm256_sub_epi32(uu, t));
      }
    }
  }
}
#endif

void fftQ31(zorInt32 *data, zorInt32 log2n) {
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) {
    fftQ31Avx2(data, log2n);
    return;
  }
#endif
  fftQ31Plain(data, log2n);
}

}  // namespace zor::lbr
