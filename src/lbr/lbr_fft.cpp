/* LBR fixed-point FFTs. */
#include "lbr/lbr_fft.h"

#include <cmath>
#include <cstring>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "lbr/lbr_fft_q31.h"
#include "zor_fixed.h"

// The table builder's float products are rounded as written, never fused.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

using zor::fx::wrapAdd;
using zor::fx::wrapSub;

inline zorInt64 rnd30(zorInt64 x) { return (x + (zorInt64{1} << 29)) >> 30; }

// Conjugate-twiddle product of one butterfly output.
inline void twiddleOut(const zorInt32 *y, zorInt32 c, zorInt32 s, zorInt32 *out) {
  out[0] = static_cast<zorInt32>(rnd30(zorInt64{c} * y[0]) + rnd30(zorInt64{s} * y[1]));
  out[1] = static_cast<zorInt32>(rnd30(zorInt64{c} * y[1]) - rnd30(zorInt64{s} * y[0]));
}

inline zorInt32 half(zorInt32 a) { return a / 2; }  // towards zero

}  // namespace

extern "C" {

zorInt32 lbr_InitializeFFT(LBR_FFTState *state, zorInt32 t) {
  if (state == nullptr || t < 0 || t > 9) return -6;
  std::memset(state, 0, sizeof *state);
  const zorInt32 T = 1 << t;
  const float quotient = 6.283186f / static_cast<float>(T);
  for (zorInt32 j = 0; j <= T / 4; ++j) {
    const float angle = quotient * static_cast<float>(j);
    const float cf = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float sf = static_cast<float>(std::sin(static_cast<double>(angle)));
    state->cos[j] = static_cast<zorInt32>(cf * 1073741824.0f);
    state->sin[j] = static_cast<zorInt32>(sf * 1073741824.0f);
  }
  if (T >= 4) state->cos[T / 4] = 0;
  state->sin[0] = 0;
  for (zorInt32 j = 0; j < T / 2; ++j) {
    zorInt32 r = 0;
    for (zorInt32 b = 0; b < t - 1; ++b) r |= ((j >> b) & 1) << (t - 2 - b);
    state->bitReverse[j] = r;
  }
  state->bitReverse[T / 2] = T / 2;
  state->bitReverse[T / 2 + 1] = T / 2 + 1;
  state->log2Size = t;
  // Stage twiddles of the n = T / 2 point transform.
  const zorInt32 n = T / 2;
  for (zorInt32 h = 4; h < n; h *= 2)
    for (zorInt32 j = 0; j < h; ++j) {
      const zorInt32 a = n / h * j;
      zorInt32 *p = state->stageTwiddles + 2 * (h - 4 + j);
      p[0] = a <= T / 4 ? state->cos[a] : -state->cos[T / 2 - a];
      p[1] = a <= T / 4 ? state->sin[a] : state->sin[T / 2 - a];
    }
  return 0;
}

void lbr_FreeFFT(LBR_FFTState *) {}

zorInt32 lbr_ComplexFFT(const LBR_FFTState *state, zorInt32 *data, zorInt32 log2n) {
  if (log2n < 0 || log2n + 1 != state->log2Size) return -6;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (log2n >= 3 && zor::cmfb::useAvx2()) {
    zor::lbr::fftQ30Avx2(state->cos, state->sin, state->bitReverse, state->stageTwiddles, data, log2n);
    return 0;
  }
#endif
  zor::lbr::fftQ30Plain(state->cos, state->sin, state->bitReverse, data, log2n);
  return 0;
}

void ComplexFft128_I32(zorInt32 *data) { zor::lbr::fftQ31(data, 7); }

void init_fft_tables(LBR_MixedFFTState *state, zorInt32 n) {
  if (n <= 0 || n > LBR_MIXED_FFT_MAX || LBR_MIXED_FFT_MAX % n != 0) return;
  for (zorInt32 j = 0; j < n; ++j) {
    const zorInt32 k = j * 192 / n;
    state->twiddle[2 * j] = n2fft_cos192[k];
    state->twiddle[2 * j + 1] = n2fft_cos192[(144 + k) % 192];
  }
  state->size = n;
}

void fft_root_2(zorInt32 first, zorInt32 stride, const zorInt32 *data, zorInt32 *out) {
  const zorInt32 *x0 = data + 2 * first;
  const zorInt32 *x1 = data + 2 * (first + stride);
  out[0] = wrapAdd(x0[0], x1[0]);
  out[1] = wrapAdd(x0[1], x1[1]);
  out[2] = wrapSub(x0[0], x1[0]);
  out[3] = wrapSub(x0[1], x1[1]);
}

void fft_root_3(zorInt32 first, zorInt32 stride, const zorInt32 *data, zorInt32 *out) {
  const zorInt32 *x0 = data + 2 * first;
  const zorInt32 *x1 = data + 2 * (first + stride);
  const zorInt32 *x2 = data + 2 * (first + 2 * stride);
  zorInt32 t[2], u[2];
  for (int k = 0; k < 2; ++k) {
    const zorInt32 sum = wrapAdd(x1[k], x2[k]);
    out[k] = wrapAdd(x0[k], sum);
    t[k] = wrapSub(x0[k], half(sum));
    u[k] = static_cast<zorInt32>(rnd30(zorInt64{wrapSub(x1[k], x2[k])} * 929887696));
  }
  out[2] = wrapAdd(t[0], u[1]);
  out[3] = wrapSub(t[1], u[0]);
  out[4] = wrapSub(t[0], u[1]);
  out[5] = wrapAdd(t[1], u[0]);
}

void fft_root_5(zorInt32 first, zorInt32 stride, const zorInt32 *data, zorInt32 *out) {
  const zorInt32 *x[5];
  for (int q = 0; q < 5; ++q) x[q] = data + 2 * (first + q * stride);
  zorInt32 A[2], B[2], P[2], Q[2];
  for (int k = 0; k < 2; ++k) {
    const zorInt32 s1 = wrapAdd(x[1][k], x[4][k]), d1 = wrapSub(x[1][k], x[4][k]);
    const zorInt32 s2 = wrapAdd(x[2][k], x[3][k]), d2 = wrapSub(x[2][k], x[3][k]);
    const zorInt32 S = wrapAdd(s1, s2);
    out[k] = wrapAdd(x[0][k], S);
    const zorInt32 m0 = wrapSub(x[0][k], S / 4);
    const zorInt32 kk = static_cast<zorInt32>(rnd30(zorInt64{wrapSub(s1, s2)} * 600239927));
    A[k] = wrapAdd(m0, kk);
    B[k] = wrapSub(m0, kk);
    P[k] = static_cast<zorInt32>(rnd30(zorInt64{d1} * 1021189158) + rnd30(zorInt64{d2} * 631129608));
    Q[k] = static_cast<zorInt32>(rnd30(zorInt64{d1} * 631129608) - rnd30(zorInt64{d2} * 1021189158));
  }
  out[2] = wrapAdd(A[0], P[1]);
  out[3] = wrapSub(A[1], P[0]);
  out[4] = wrapAdd(B[0], Q[1]);
  out[5] = wrapSub(B[1], Q[0]);
  out[6] = wrapSub(B[0], Q[1]);
  out[7] = wrapAdd(B[1], Q[0]);
  out[8] = wrapSub(A[0], P[1]);
  out[9] = wrapAdd(A[1], P[0]);
}

// Self-sorting stages, largest usable radix first: the transform of every
// size this library takes (the divisors of 192).
void lbr_fft_asm(zorInt32 *work, zorInt32 *data, zorInt32 n, const zorInt32 *twiddles) {
  zorInt32 m = n;
  while (m > 1) {
    zorInt32 p = 0;
    if (m % 2 == 0) p = 2;
    if (m % 3 == 0) p = 3;
    if (m % 5 == 0) p = 5;
    if (p == 0) return;  // not reachable for the sizes taken
    const zorInt32 L = n / m;
    const zorInt32 s = n / p;
    for (zorInt32 a = 0; a < m / p; ++a) {
      for (zorInt32 b = 0; b < L; ++b) {
        zorInt32 y[10];
        const zorInt32 first = L * a + b;
        if (p == 2) fft_root_2(first, s, data, y);
        else if (p == 3) fft_root_3(first, s, data, y);
        else fft_root_5(first, s, data, y);
        for (zorInt32 q = 0; q < p; ++q) {
          const zorInt32 idx = L * a * q;
          zorInt32 *o = work + 2 * (p * L * a + b + L * q);
          if (idx == 0) {
            o[0] = y[2 * q];
            o[1] = y[2 * q + 1];
          } else {
            twiddleOut(y + 2 * q, twiddles[2 * idx], twiddles[2 * idx + 1], o);
          }
        }
      }
    }
    std::memcpy(data, work, sizeof(zorInt32) * 2 * static_cast<size_t>(n));
    m /= p;
  }
}

zorInt32 lbr_fft(LBR_MixedFFTState *state, zorInt32 *data, zorInt32 n) {
  if (n <= 0 || n > LBR_MIXED_FFT_MAX || LBR_MIXED_FFT_MAX % n != 0) return -6;
  if (state->size != n) init_fft_tables(state, n);
  lbr_fft_asm(state->work, data, n, state->twiddle);
  return 0;
}

zorInt32 lbr_ComplexFFT_non2N(LBR_MixedFFTState *state, zorInt32 *data, zorInt32 n) {
  return lbr_fft(state, data, n);
}

zorInt32 lbr_RealFFT(const LBR_FFTState *state, zorInt32 *data, zorInt32 log2N) {
  if (log2N < 1 || log2N > 9 || state->log2Size != log2N) return -6;
  const zorInt32 N = 1 << log2N;
  const zorInt32 M = N / 2;
  if (lbr_ComplexFFT(state, data, log2N - 1) != 0) return -6;
  // 2 X[k] = (Z[k] + conj Z[M-k]) - i W^k (Z[k] - conj Z[M-k]), W = e^(-2 pi i / N).
  auto twice = [&](zorInt32 k, zorInt64 *re, zorInt64 *im) {
    const zorInt32 j = k % M;
    const zorInt32 r = (M - k) % M;
    const zorInt64 ar = data[2 * j], ai = data[2 * j + 1];
    const zorInt64 br = data[2 * r], bi = -zorInt64{data[2 * r + 1]};
    const zorInt64 sr = ar + br, si = ai + bi, dr = ar - br, di = ai - bi;
    const zorInt32 c = k <= N / 4 ? state->cos[k] : -state->cos[N / 2 - k];
    const zorInt32 s = k <= N / 4 ? state->sin[k] : state->sin[N / 2 - k];
    *re = sr + rnd30(di * c) - rnd30(dr * s);
    *im = si - rnd30(dr * c) - rnd30(di * s);
  };
  auto halve = [](zorInt64 v) { return static_cast<zorInt32>(static_cast<zorUInt64>((v + 1) >> 1)); };
  for (zorInt32 k = 1; k <= M / 2; ++k) {
    const zorInt32 k2 = M - k;
    zorInt64 ar, ai, br = 0, bi = 0;
    twice(k, &ar, &ai);
    if (k2 != k) twice(k2, &br, &bi);
    data[2 * k] = halve(ar);
    data[2 * k + 1] = halve(ai);
    if (k2 != k) {
      data[2 * k2] = halve(br);
      data[2 * k2 + 1] = halve(bi);
    }
  }
  const zorInt32 z0r = data[0], z0i = data[1];
  data[0] = wrapAdd(z0r, z0i);
  data[1] = wrapSub(z0r, z0i);
  return 0;
}

}  // extern "C"
