/* LBR MDCT. */
#include "lbr/lbr_mdct.h"

#include <cmath>
#include <cstring>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "lbr/lbr_fft_q31.h"
#include "lbr/lbr_mdct_kernels.h"
#include "zor_fixed.h"

// The table builder's float steps are rounded as written, never fused.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

using zor::fx::sat32;

// Runs the fixed-point inverse MDCT as a halving pre-rotation, a complex FFT of N/4 points and a
// post-rotation that applies the gain and unfolds the result by symmetry. Table and gain values
// are converted to Q31 by truncation with saturation, which also keeps the cast in range.
// Power-of-two sizes need tables and FFT state built beforehand by lbr_InitializeMDCT for the same
// log2N; the other entry points bring constant twiddles. The forward transform folds its input and
// reuses the inverse. Work arrays live on the stack, and the public transforms check their
// arguments before they touch the buffer.
zorInt32 q31Trunc(double v) {
  const double s = v * 2147483648.0;
  if (s >= 2147483647.0) return INT32_MAX;
  if (s <= -2147483648.0) return INT32_MIN;
  return static_cast<zorInt32>(s);
}

// G = 2^34 / sqrt(N / f) in Q31, truncated, saturated.
zorInt32 postGain(zorInt32 N, zorInt32 factor) {
  // N = 256 with factor 1 gives 8 / 16 = 0.5, that is 2^30. From N / factor = 64 downwards the
  // quotient is 1 or more and saturates to INT32_MAX.
  return q31Trunc(8.0 / std::sqrt(static_cast<double>(N) / factor));
}

// The lower limit of 5 comes from lbr_IMDCT_Postrotate, which writes its output in N/32 groups and
// would write nothing for a smaller N. The FFT state has to be the one lbr_InitializeMDCT built,
// recorded under log2N - 1.
bool powerOfTwoOk(const LBR_MDCTTables *t, const LBR_FFTState *fft, zorInt32 log2N) {
  return t != nullptr && fft != nullptr && log2N >= 5 && log2N <= 9 && t->log2Size == log2N &&
         fft->log2Size == log2N - 1;
}

bool factorOk(zorInt32 f) { return f == 1 || f == 2 || f == 4 || f == 8; }

}  // namespace

extern "C" {

zorInt32 lbr_InitializeMDCT(LBR_MDCTTables *tables, LBR_FFTState *fft, zorInt32 log2N) {
  if (tables == nullptr || fft == nullptr || log2N < 0 || log2N > 9) return -6;
  const zorInt32 N = 1 << log2N;
  // The step is rounded to float before the angles are formed in double; a more exact constant or
  // a double division would change low bits of the tables.
  const float step = 6.283186f / static_cast<float>(N);
  std::memset(tables->cos, 0, sizeof tables->cos);
  std::memset(tables->sin, 0, sizeof tables->sin);
  // For log2N = 9 this fills all 128 entries; smaller sizes leave the rest at the zeros set above.
  for (zorInt32 k = 0; k < N / 4; ++k) {
    const double angle = static_cast<double>(step) * (k + 0.125);
    tables->cos[k] = q31Trunc(std::cos(angle));
    tables->sin[k] = q31Trunc(std::sin(angle));
  }
  tables->log2Size = log2N;
  if (log2N >= 1) lbr_InitializeFFT(fft, log2N - 1);
  return 0;
}

// Nothing to release: the tables are arrays inside the struct itself.
void lbr_FreeMDCT(LBR_MDCTTables *) {}

void lbr_IMDCT_Prerotate(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin,
                         zorInt32 stride, zorInt32 N, zorInt32 shift) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (zor::cmfb::useAvx2()) {
    zor::lbr::prerotateAvx2(in, out, cos, sin, stride, N, shift);
    return;
  }
#endif
  zor::lbr::prerotatePlain(in, out, cos, sin, stride, N, shift);
}

void lbr_IMDCT_Postrotate(const zorInt32 *in, zorInt32 *out, const zorInt32 *cos, const zorInt32 *sin,
                          zorInt32 stride, zorInt32 N, zorInt32 gain) {
  // W[k] = Z[k] (c - i s) G, then spread in groups of four.
  zorInt32 w[2 * LBR_MDCT_MAX_QUARTER];
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (zor::cmfb::useAvx2()) zor::lbr::postProductsAvx2(in, w, cos, sin, stride, N / 4, gain);
  else zor::lbr::postProductsPlain(in, w, cos, sin, stride, N / 4, gain);
#else
  zor::lbr::postProductsPlain(in, w, cos, sin, stride, N / 4, gain);
#endif
  auto re = [&](zorInt32 k) { return w[2 * k]; };
  auto im = [&](zorInt32 k) { return w[2 * k + 1]; };
  // Plain negation of INT32_MIN would overflow, so it saturates.
  auto neg = [](zorInt32 v) { return v == INT32_MIN ? INT32_MAX : -v; };
  for (zorInt32 i = 0; i < N / 32; ++i) {
    // F walks up and B walks down from the middle of W, four values at a time. With N = 32, F = 4
    // and B = 0: out[0] = re W[4] and out[15] = -re W[4], while out[16] = out[31] = im W[4]. The
    // first half of the output is odd about its centre and the second half even.
    const zorInt32 F = N / 8 + 4 * i, B = N / 8 - 4 - 4 * i;
    for (zorInt32 j = 0; j < 4; ++j) {
      out[8 * i + 2 * j] = re(F + j);
      out[8 * i + 2 * j + 1] = neg(im(B + 3 - j));
      out[N / 2 - 8 - 8 * i + 2 * j] = im(B + j);
      out[N / 2 - 7 - 8 * i + 2 * j] = neg(re(F + 3 - j));
      out[N / 2 + 8 * i + 2 * j] = im(F + j);
      out[N / 2 + 8 * i + 2 * j + 1] = neg(re(B + 3 - j));
      out[N - 8 - 8 * i + 2 * j] = neg(re(B + j));
      out[N - 7 - 8 * i + 2 * j] = im(F + 3 - j);
    }
  }
}

zorInt32 lbr_IMDCT(const LBR_MDCTTables *tables, const LBR_FFTState *fft, zorInt32 *buffer, zorInt32 log2N,
                   zorInt32 factor) {
  if (buffer == nullptr || !powerOfTwoOk(tables, fft, log2N) || !factorOk(factor)) return -6;
  const zorInt32 N = 1 << log2N;
  zorInt32 z[2 * LBR_MDCT_MAX_QUARTER];
  // The shift of 1 halves the coefficients for headroom; the gain G is twice the transform's g to
  // match.
  lbr_IMDCT_Prerotate(buffer, z, tables->cos, tables->sin, 1, N, 1);
  if (N == 512) ComplexFft128_I32(z);
  else lbr_ComplexFFT(fft, z, log2N - 2);
  lbr_IMDCT_Postrotate(z, buffer, tables->cos, tables->sin, 1, N, postGain(N, factor));
  return 0;
}

void lbr_IMDCT8(zorInt32 *buffer, zorInt32 factor) {
  if (buffer == nullptr || !factorOk(factor)) return;
  zorInt32 z[128];
  lbr_IMDCT_Prerotate(buffer, z, LbrImdctCos_Sine_256, LbrImdctCos_Sine_256 + 1, 2, 256, 1);
  zor::lbr::fftQ31(z, 6);
  lbr_IMDCT_Postrotate(z, buffer, LbrImdctCos_Sine_256, LbrImdctCos_Sine_256 + 1, 2, 256, postGain(256, factor));
}

void lbr_IMDCT_non2N_asm(LBR_MixedFFTState *state, zorInt32 *buffer, zorInt32 N, zorInt32 gain,
                         const zorInt32 *twiddles) {
  zorInt32 z[2 * LBR_MDCT_MAX_QUARTER];
  lbr_IMDCT_Prerotate(buffer, z, twiddles, twiddles + 1, 2, N, 1);
  lbr_ComplexFFT_non2N(state, z, N / 4);
  // The inputs were halved for headroom: twice the gain.
  const zorInt32 g2 = gain >= (1 << 30) ? INT32_MAX : 2 * gain;
  lbr_IMDCT_Postrotate(z, buffer, twiddles, twiddles + 1, 2, N, g2);
}

zorInt32 lbr_IMDCT_non2N(LBR_MixedFFTState *state, zorInt32 *buffer, zorInt32 N, zorInt32 mode) {
  if (state == nullptr || buffer == nullptr || (mode != 6 && mode != 12)) return -6;
  // Rows are about 4 / sqrt(N / f) in Q31 with f = 1.5 or 3, half of what postGain would give. N =
  // 384 in mode 6 yields 4 / 16 = 0.25, the 1 << 29 at r = 2.
  static const zorInt32 kGain6[4] = {1 << 30, 759250112, 1 << 29, 379625055};
  static const zorInt32 kGain12[4] = {1518500223, 1 << 30, 759250112, 1 << 29};
  const zorInt32 *tw;
  zorInt32 r;
  switch (N / 4) {
    case 24: tw = LbrImdctCos_Sine_24; r = 0; break;
    case 48: tw = LbrImdctCos_Sine_48; r = 1; break;
    case 96: tw = LbrImdctCos_Sine_96; r = 2; break;
    case 192: tw = LbrImdctCos_Sine_192; r = 3; break;
    default: return -6;
  }
  // The switch looks at the truncated quotient, so N = 97 would pass as 24 without this test.
  if (N % 4 != 0) return -6;
  lbr_IMDCT_non2N_asm(state, buffer, N, mode == 6 ? kGain6[r] : kGain12[r], tw);
  return 0;
}

zorInt32 lbr_MDCT(const LBR_MDCTTables *tables, const LBR_FFTState *fft, zorInt32 *buffer, zorInt32 log2N) {
  if (buffer == nullptr || !powerOfTwoOk(tables, fft, log2N)) return -6;
  const zorInt32 N = 1 << log2N, M = N / 2;
  // Rotation by N/4 and folding to the N/2-point DCT-IV input:
  // u[n] = -x[n + 3N/4] (n < N/4), x[n - N/4] otherwise; v[n] = u[n] - u[N - 1 - n].
  auto u = [&](zorInt32 n) -> zorInt64 { return n < N / 4 ? -zorInt64{buffer[n + 3 * N / 4]} : buffer[n - N / 4]; };
  // Sized for N words although only N/2 go in, because lbr_IMDCT writes its full output here.
  zorInt32 v[2 * 2 * LBR_MDCT_MAX_QUARTER];
  // The difference is formed in 64 bits; halved it can still reach 2^31, hence the saturation.
  for (zorInt32 n = 0; n < M; ++n) v[n] = sat32((u(n) - u(N - 1 - n)) >> 1);
  // The DCT-IV through the inverse: y[m] = Y[m + N/4] for m < N/4 and
  // Y[m] = -y[3N/4 - 1 - m] below N/4. The halving above is undone by the
  // inverse's own halving being the gain's: twice the result.
  lbr_IMDCT(tables, fft, v, log2N, 1);
  for (zorInt32 k = 0; k < M; ++k) {
    // With N = 32, k = 0 to 7 read -v[23] down to -v[16] and k = 8 to 15 read v[0] to v[7]; the
    // other outputs are redundant by symmetry.
    const zorInt64 Y = k >= N / 4 ? zorInt64{v[k - N / 4]} : -zorInt64{v[3 * N / 4 - 1 - k]};
    buffer[k] = sat32(2 * Y);
  }
  return 0;
}

}  // extern "C"
