/* Fast DCT-IV of the filter banks: a split into a half-size DCT-IV and a
 * half-size DCT-II per level, joined by secant butterflies. The lossy form
 * multiplies with per-position shifts and wraps its sums; the lossless form
 * keeps every intermediate at 24 bits and ends in 8-point matrix products. */
#include <array>

#include "cmfb/zor_flib_cmfb_dct_tables.h"
#include "zor_fixed.h"
#include "cmfb/zor_flib_cmfb_simd.h"
#include "zor_flib_cmfb.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace {

using zor::fx::clip24;
using zor::fx::mulQ;
using zor::fx::roundShift;
using zor::fx::sat32;
using zor::fx::wrap32;
using zor::fx::wrapAdd;
using zor::fx::wrapSub;

// Floor of log2, evaluated at compile time in the templates' table lookups: log2i(32) is 5, so
// level 5 holds the multipliers of the 32-point step.
constexpr int log2i(int n) { return n <= 1 ? 0 : 1 + log2i(n / 2); }

/* Multipliers of one lossy transform, by level log2(N). Every multiplier
 * has shift 28 except the last two of an S or C part, whose shift is given
 * per level (the larger secants would not fit in Q28). */
struct LossyTables {
  // s[level] points to the N butterfly multipliers of lossyD4<N>, read from both ends at once.
  // Level 0 is null because the 1-point case multiplies by kInvSqrt2 instead.
  const zorInt32 *s[7];
  int sq[7];
  // c[level] points to the N/2 multipliers of lossyD2<N>. The top level is null: a transform of
  // size N only reaches DCT-II steps of size N/2 and below.
  const zorInt32 *c[7];
  int cq[7];
};

// 1/sqrt(2) in Q28, which is cos(pi/4), the whole of a 1-point DCT-IV.
constexpr zorInt32 kInvSqrt2 = 189812531;

// Tables of the 32-point transform. The one shift that differs from 28 is sq[4], and the vector
// form repeats it as kS16LastShift, so the two must change together.
const LossyTables kLossy32 = {
    {nullptr, zor_flib_cmfb_i32_mxx2_coef + 2, zor_flib_cmfb_i32_mtt44_coef, zor_flib_cmfb_i32_mtt48_coef,
     zor_flib_cmfb_i32_mtt416_coef, zor_flib_cmfb_i32_mtt432_coef, nullptr},
    {28, 28, 28, 28, 27, 28, 28},
    {nullptr, zor_flib_cmfb_i32_mxx2_coef + 1, zor_flib_cmfb_i32_mtt44_coef + 4, zor_flib_cmfb_i32_mtt48_coef + 8,
     zor_flib_cmfb_i32_mtt416_coef + 16, nullptr, nullptr},
    {28, 28, 28, 28, 28, 28, 28},
};

// Tables of the 64-point transform. Level 5 needs its own shifts here, 26 in the S part and 27 in
// the C part, so its words cannot be swapped with those of kLossy32.
const LossyTables kLossy64 = {
    {nullptr, zor_flib_cmfb_i32_mxx2b_coef + 1, zor_flib_cmfb_i32_mtt44b_coef, zor_flib_cmfb_i32_mtt48b_coef,
     zor_flib_cmfb_i32_mtt416b_coef, zor_flib_cmfb_i32_mtt432b_coef, zor_flib_cmfb_i32_mtt464_coef},
    {28, 28, 28, 28, 27, 26, 28},
    {nullptr, zor_flib_cmfb_i32_mxx2b_coef, zor_flib_cmfb_i32_mtt44b_coef + 4, zor_flib_cmfb_i32_mtt48b_coef + 8,
     zor_flib_cmfb_i32_mtt416b_coef + 16, zor_flib_cmfb_i32_mtt432b_coef + 32, nullptr},
    {28, 28, 28, 28, 28, 27, 28},
};

/* sat32(round(v * t / 2^28)), branch-free. */
inline zorInt32 mul28(zorInt32 v, zorInt32 t) {
  // The product of two 32-bit values is at most 2^62 in magnitude, so adding the rounding half
  // cannot overflow 64 bits. With v = 3 and t = kInvSqrt2 the sum is 703655321, and the shift
  // gives 2.
  zorInt64 r = (static_cast<zorInt64>(v) * t + (zorInt64{1} << 27)) >> 28;
  r = r < INT32_MIN ? INT32_MIN : r;
  r = r > INT32_MAX ? INT32_MAX : r;
  return static_cast<zorInt32>(r);
}

template <int N>
void lossyD2(const zorInt32 *x, zorInt32 *y, const LossyTables &t) {
  if constexpr (N == 1) {
    y[0] = x[0];
  } else {
    zorInt32 ev[N / 2], od[N / 2], e[N / 2], o[N / 2];
    // The odd half adds neighbouring odd inputs. Its first entry has no left neighbour, so x[1]
    // stands alone and the loop starts at 1; starting at 0 would read x[-1].
    ev[0] = x[0];
    od[0] = x[1];
    for (int k = 1; k < N / 2; ++k) {
      ev[k] = x[2 * k];
      od[k] = wrapAdd(x[2 * k + 1], x[2 * k - 1]);
    }
    lossyD2<N / 2>(ev, e, t);
    lossyD2<N / 2>(od, o, t);
    const zorInt32 *c = t.c[log2i(N)];
    zorInt32 v[N / 2];
    for (int k = 0; k < N / 2; ++k) v[k] = mul28(o[k], c[k]);
    if constexpr (N >= 4) {
      const int q = t.cq[log2i(N)];
      // The last two products were made with shift 28 and are replaced here when their multipliers
      // are stored in another Q. In the 32-point step of kLossy64 the shift is 27, so v[14] and
      // v[15] would otherwise come out at half their value.
      if (q != 28)
        for (int k = N / 2 - 2; k < N / 2; ++k) v[k] = mulQ(o[k], c[k], q);
    }
    // Outputs k and N-1-k share one product and differ only in its sign, so N/2 multiplications
    // serve N outputs. The sums wrap at 32 bits, while the products before them saturate.
    for (int k = 0; k < N / 2; ++k) {
      y[k] = wrapAdd(e[k], v[k]);
      y[N - 1 - k] = wrapSub(e[k], v[k]);
    }
  }
}

template <int N>
void lossyD4(const zorInt32 *x, zorInt32 *y, const LossyTables &t) {
  if constexpr (N == 1) {
    y[0] = mul28(x[0], kInvSqrt2);
  } else {
    zorInt32 lo[N / 2], hi[N / 2], l[N / 2], h[N / 2];
    // The inputs are paired in two ways: lo takes (0,1), (2,3) and so on, hi takes 0 alone, then
    // (1,2), (3,4). For N = 4, lo is x0+x1, x2+x3 and hi is x0, x1+x2. The last input x[N-1]
    // reaches only lo.
    hi[0] = x[0];
    lo[0] = wrapAdd(x[0], x[1]);
    for (int k = 1; k < N / 2; ++k) {
      lo[k] = wrapAdd(x[2 * k], x[2 * k + 1]);
      hi[k] = wrapAdd(x[2 * k - 1], x[2 * k]);
    }
    lossyD4<N / 2>(lo, l, t);
    lossyD2<N / 2>(hi, h, t);
    const zorInt32 *s = t.s[log2i(N)];
    // The butterfly joins both halves from the two ends of y. The difference is h - l, not l - h;
    // swapping it would negate the upper half of the output.
    for (int i = 0; i < N / 2; ++i) {
      y[i] = mul28(wrapAdd(l[i], h[i]), s[i]);
      y[N - 1 - i] = mul28(wrapSub(h[i], l[i]), s[N - 1 - i]);
    }
    if constexpr (N >= 4) {
      // As in lossyD2, the two outputs at the very end are recomputed when their multipliers have
      // another shift: y[15] and y[14] of the 16-point step with shift 27, and in the 64-point
      // transform also y[31] and y[30] of the 32-point step with 26.
      const int q = t.sq[log2i(N)];
      if (q != 28)
        for (int i = 0; i < 2; ++i) y[N - 1 - i] = mulQ(wrapSub(h[i], l[i]), s[N - 1 - i], q);
    }
  }
}

/* ---- lossless ---- */

/* Position of S_N[k] in its stored table (groups of 16). */
constexpr int storedIndex(int n, int k) {
  // Each group holds eight words counted up from the front, then eight from the back with every
  // pair swapped. For n = 32, k = 8 is stored at 16, k = 24 at 9 and k = 31 at 14.
  for (int g = 0; g < n / 16; ++g) {
    if (k >= 8 * g && k < 8 * g + 8) return 16 * g + (k - 8 * g);
    const int base = n - 8 - 8 * g;
    if (k >= base && k < base + 8) return 16 * g + 8 + ((k - base) ^ 1);
  }
  // Not reached for k in 0..n-1 when n is a multiple of 16. Any other k would index the table at
  // -1, which stops the constant evaluation at compile time.
  return -1;
}

template <int N>
constexpr std::array<zorInt32, N> naturalS(const zorInt32 *stored) {
  // Undoes the stored grouping at compile time, so the butterflies can index S by output position.
  std::array<zorInt32, N> a{};
  for (int k = 0; k < N; ++k) a[k] = stored[storedIndex(N, k)];
  return a;
}
template <int N>
constexpr std::array<zorInt32, N / 2> naturalC(const zorInt32 *stored) {
  // The C words follow the N words of S in the same table and are already in natural order.
  std::array<zorInt32, N / 2> a{};
  for (int k = 0; k < N / 2; ++k) a[k] = stored[N + k];
  return a;
}

constexpr auto kS32top = naturalS<32>(zor_flib_cmfb_i32_tt432_coefficients);
constexpr auto kS16 = naturalS<16>(zor_flib_cmfb_i32_tt416_coefficients);
constexpr auto kC16 = naturalC<16>(zor_flib_cmfb_i32_tt416_coefficients);
constexpr auto kS64top = naturalS<64>(zor_flib_cmfb_i32_tt464b_coefficients);
constexpr auto kS32b = naturalS<32>(zor_flib_cmfb_i32_tt432b_coefficients);
constexpr auto kC32b = naturalC<32>(zor_flib_cmfb_i32_tt432b_coefficients);

struct LosslessTables {
  // Indexed by log2(N) like the lossy tables. Levels below 4 stay null because the recursion ends
  // in the 8-point matrices.
  const zorInt32 *s[7];
  const zorInt32 *c[7];
};
const LosslessTables kLossless32 = {{nullptr, nullptr, nullptr, nullptr, kS16.data(), kS32top.data(), nullptr},
                                    {nullptr, nullptr, nullptr, nullptr, kC16.data(), nullptr, nullptr}};
const LosslessTables kLossless64 = {{nullptr, nullptr, nullptr, nullptr, kS16.data(), kS32b.data(), kS64top.data()},
                                    {nullptr, nullptr, nullptr, nullptr, kC16.data(), kC32b.data(), nullptr}};

// The rounded value wraps to 32 bits before it is clipped, and the order shows in the result: 2^31
// wraps to the most negative value and clips to -8388608, not to 8388607.
inline zorInt32 q23(zorInt64 v) { return clip24(wrap32(roundShift(v, 23))); }

/* One 8-point product, Q23, each output clipped to 24 bits. */
void zor_flib_cmfb_i32_matrix_lcumatrixMultiply(const zorInt32 *m, const zorInt32 *x, zorInt32 *y) {
  for (int r = 0; r < 8; ++r) {
    // The row is summed at full precision and rounded once. Callers pass inputs clipped to 24
    // bits, so eight products with 32-bit coefficients stay within 2^57. y must not overlap x,
    // which is read again for every row.
    zorInt64 acc = 0;
    for (int n = 0; n < 8; ++n) acc += static_cast<zorInt64>(m[8 * r + n]) * x[n];
    y[r] = q23(acc);
  }
}

template <int N>
void losslessD2(const zorInt32 *x, zorInt32 *y, const LosslessTables &t) {
  if constexpr (N == 8) {
    zor_flib_cmfb_i32_matrix_lcumatrixMultiply(zor_flib_cmfb_i32_dct_t2_asm, x, y);
  } else {
    zorInt32 ev[N / 2], od[N / 2], e[N / 2], o[N / 2];
    // Same split as lossyD2, but sums are formed in 64 bits and clipped to 24, which keeps the
    // operand range the matrix product relies on.
    for (int k = 0; k < N / 2; ++k) {
      ev[k] = clip24(x[2 * k]);
      od[k] = clip24(static_cast<zorInt64>(x[2 * k + 1]) + (k ? x[2 * k - 1] : 0));
    }
    losslessD2<N / 2>(ev, e, t);
    losslessD2<N / 2>(od, o, t);
    const zorInt32 *c = t.c[log2i(N)];
    for (int k = 0; k < N / 2; ++k) {
      // The product saturates at 32 bits first; the sum and difference are then taken in 64 bits
      // and clipped, so neither can wrap.
      const zorInt32 v = sat32(roundShift(static_cast<zorInt64>(o[k]) * c[k], 23));
      y[k] = clip24(static_cast<zorInt64>(e[k]) + v);
      y[N - 1 - k] = clip24(static_cast<zorInt64>(e[k]) - v);
    }
  }
}

template <int N, bool Top>
void losslessD4(const zorInt32 *x, zorInt32 *y, const LosslessTables &t) {
  if constexpr (N == 8) {
    zor_flib_cmfb_i32_matrix_lcumatrixMultiply(zor_flib_cmfb_i32_dct_t4_asm, x, y);
  } else {
    zorInt32 lo[N / 2], hi[N / 2], l[N / 2], h[N / 2];
    for (int k = 0; k < N / 2; ++k) {
      lo[k] = clip24(static_cast<zorInt64>(x[2 * k]) + x[2 * k + 1]);
      hi[k] = clip24(static_cast<zorInt64>(k ? x[2 * k - 1] : 0) + x[2 * k]);
    }
    losslessD4<N / 2, false>(lo, l, t);
    losslessD2<N / 2>(hi, h, t);
    const zorInt32 *s = t.s[log2i(N)];
    for (int i = 0; i < N / 2; ++i) {
      const zorInt32 a = sat32(roundShift((static_cast<zorInt64>(l[i]) + h[i]) * s[i], 23));
      const zorInt32 b = sat32(roundShift((static_cast<zorInt64>(h[i]) - l[i]) * s[N - 1 - i], 23));
      // Inner levels must hand 24-bit values to the level above. The outermost one keeps the
      // 32-bit result, and clipping is left to the postscale, which runs only for scaled input.
      y[i] = Top ? a : clip24(a);
      y[N - 1 - i] = Top ? b : clip24(b);
    }
  }
}

/* Inputs whose absolute sum exceeds 2^22 are divided by 4 (rounded); true then. */
bool zor_flib_cmfb_i32_fast_dct_prescale(zorInt32 *x) {
  zorInt64 sum = 0;
  // Negation happens in 64 bits, so INT32_MIN has a valid magnitude. Looking at 32 words is enough
  // for both sizes, since the 64-point form fills only those.
  for (int n = 0; n < 32; ++n) sum += x[n] < 0 ? -static_cast<zorInt64>(x[n]) : x[n];
  if (sum <= 4194304) return false;
  // Halves round upwards: 6 becomes 2 and -6 becomes -1.
  for (int n = 0; n < 32; ++n) x[n] = static_cast<zorInt32>((static_cast<zorInt64>(x[n]) + 2) >> 2);
  return true;
}

void zor_flib_cmfb_i32_fast_dct_postscale(zorInt32 *y, int n) {
  // Multiplies by 4 to undo the prescale. The shift wraps at 32 bits before the clip to 24.
  for (int k = 0; k < n; ++k) y[k] = clip24(zor::fx::shiftWrap(y[k], 2));
}

template <int N>
void losslessDct(zorInt32 *x, zorInt32 *out, const LosslessTables &t) {
  // Scaling changes x in place, and the flag must be kept until the output exists, because only a
  // scaled input may be multiplied back.
  const bool scaled = zor_flib_cmfb_i32_fast_dct_prescale(x);
  losslessD4<N, true>(x, out, t);
  if (scaled) zor_flib_cmfb_i32_fast_dct_postscale(out, N);
}


#if ZOR_CMFB_X86_KERNELS
/* ---- lossy, eight blocks per vector (AVX2) ---- */

#define ZOR_AVX2 __attribute__((target("avx2")))

using Lanes = __m256i;

/* sat32(round(v * t / 2^Q)) in each lane: even and odd lanes multiply
 * separately; the result is bits Q..Q+31 of the rounded product, and it fits
 * exactly when the product's high word lies in [-2^(Q-1), 2^(Q-1)). */
template <int Q>
ZOR_AVX2 inline Lanes mulLanes(Lanes v, zorInt32 t) {
  const Lanes tt = _mm256_set1_epi64x(t);
  const Lanes round = _mm256_set1_epi64x(zorInt64{1} << (Q - 1));
  const Lanes pe = _mm256_add_epi64(_mm256_mul_epi32(v, tt), round);
  // The multiply reads the signed low half of each 64-bit lane, so odd lanes are moved down first.
  // A logical shift will do, as the sign is taken from bit 31.
  const Lanes po = _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(v, 32), tt), round);
  // Shifting right by Q puts an even lane's result in the low half; shifting left by 32 - Q puts
  // an odd lane's result in the high half. Mask 0xAA takes the odd lanes from the second operand.
  const Lanes r = _mm256_blend_epi32(_mm256_srli_epi64(pe, Q), _mm256_slli_epi64(po, 32 - Q), 0xAA);
  /* A multiplier in [0, 2^Q) keeps every 32-bit input's result in range. */
  if (t >= 0 && t < (zorInt64{1} << Q)) return r;
  // The high words decide saturation. For Q = 28 the limit is 2^27: a high word that large means a
  // product of at least 2^59, hence a result of at least 2^31.
  const Lanes hi = _mm256_blend_epi32(_mm256_srli_epi64(pe, 32), po, 0xAA);
  const Lanes over = _mm256_cmpgt_epi32(hi, _mm256_set1_epi32((1 << (Q - 1)) - 1));
  const Lanes under = _mm256_cmpgt_epi32(_mm256_set1_epi32(-(1 << (Q - 1))), hi);
  return _mm256_blendv_epi8(_mm256_blendv_epi8(r, _mm256_set1_epi32(INT32_MAX), over), _mm256_set1_epi32(INT32_MIN),
                            under);
}

// Packed 32-bit adds and subtracts wrap, which matches wrapAdd and wrapSub in the scalar form.
ZOR_AVX2 inline Lanes addLanes(Lanes a, Lanes b) { return _mm256_add_epi32(a, b); }
ZOR_AVX2 inline Lanes subLanes(Lanes a, Lanes b) { return _mm256_sub_epi32(a, b); }

/* Shifts of the 32-point transform's multipliers that are not 28: the last
 * two S_16 words (27); every C word uses 28. */
constexpr int kS16LastShift = 27;

template <int N>
ZOR_AVX2 inline void lanesD2(const Lanes *x, Lanes *y) {
  // Lane-wise twin of lossyD2 in which each vector holds one index of eight blocks. It reads
  // kLossy32 directly and uses shift 28 throughout, so it serves only the 32-point transform. A
  // change to the scalar steps has to be repeated here to keep the bits equal.
  if constexpr (N == 1) {
    y[0] = x[0];
  } else {
    Lanes ev[N / 2], od[N / 2], e[N / 2], o[N / 2];
    ev[0] = x[0];
    od[0] = x[1];
    for (int k = 1; k < N / 2; ++k) {
      ev[k] = x[2 * k];
      od[k] = addLanes(x[2 * k + 1], x[2 * k - 1]);
    }
    lanesD2<N / 2>(ev, e);
    lanesD2<N / 2>(od, o);
    const zorInt32 *c = kLossy32.c[log2i(N)];
    for (int k = 0; k < N / 2; ++k) {
      const Lanes v = mulLanes<28>(o[k], c[k]);
      y[k] = addLanes(e[k], v);
      y[N - 1 - k] = subLanes(e[k], v);
    }
  }
}

template <int N>
ZOR_AVX2 inline void lanesD4(const Lanes *x, Lanes *y) {
  if constexpr (N == 1) {
    y[0] = mulLanes<28>(x[0], kInvSqrt2);
  } else {
    Lanes lo[N / 2], hi[N / 2], l[N / 2], h[N / 2];
    hi[0] = x[0];
    lo[0] = addLanes(x[0], x[1]);
    for (int k = 1; k < N / 2; ++k) {
      lo[k] = addLanes(x[2 * k], x[2 * k + 1]);
      hi[k] = addLanes(x[2 * k - 1], x[2 * k]);
    }
    lanesD4<N / 2>(lo, l);
    lanesD2<N / 2>(hi, h);
    const zorInt32 *s = kLossy32.s[log2i(N)];
    for (int i = 0; i < N / 2; ++i) {
      y[i] = mulLanes<28>(addLanes(l[i], h[i]), s[i]);
      // The shift is a template argument, so the exception sits in a branch rather than a table
      // lookup. It covers the same two outputs, 15 and 14, that lossyD4<16> recomputes.
      if (N == 16 && i < 2)
        y[N - 1 - i] = mulLanes<kS16LastShift>(subLanes(h[i], l[i]), s[N - 1 - i]);
      else
        y[N - 1 - i] = mulLanes<28>(subLanes(h[i], l[i]), s[N - 1 - i]);
    }
  }
}

#endif
}  // namespace

void zor_flib_cmfb_i32_fastdct_32(zorInt32 *in, zorInt32 *out) { lossyD4<32>(in, out, kLossy32); }
// Reads all 64 inputs, unlike the lossless 64-point form.
void zor_flib_cmfb_i32_fastdct_64(zorInt32 *in, zorInt32 *out) { lossyD4<64>(in, out, kLossy64); }

void zor_flib_cmfb_i32_fastdct_32_lossless(zorInt32 *in, zorInt32 *out) {
  // The prescale works on the caller's buffer, so in may hold divided values afterwards.
  losslessDct<32>(in, out, kLossless32);
}

void zor_flib_cmfb_i32_fastdct_64_lossless(zorInt32 *in, zorInt32 *out) {
  // Only 32 inputs are read and the upper half is zero. Working on this copy leaves the caller's
  // input unchanged.
  zorInt32 x[64] = {};
  for (int n = 0; n < 32; ++n) x[n] = in[n];
  losslessDct<64>(x, out, kLossless64);
}

#if ZOR_CMFB_X86_KERNELS
ZOR_AVX2 void zor::cmfb::dct32Lanes8Avx2(const zorInt32 *x, zorInt32 *y) {
  Lanes in[32], out[32];
  for (int k = 0; k < 32; ++k) in[k] = _mm256_loadu_si256(reinterpret_cast<const Lanes *>(x + 8 * k));
  lanesD4<32>(in, out);
  for (int k = 0; k < 32; ++k) _mm256_storeu_si256(reinterpret_cast<Lanes *>(y + 8 * k), out[k]);
}
#endif

#if ZOR_CMFB_X86_KERNELS
namespace {

/* Rows r[0..7] (one word of eight blocks each) to the eight blocks' runs of
 * eight words: out + 32l gets r[0][l] .. r[7][l]. */
ZOR_AVX2 inline void transposeStore(const Lanes *r, zorInt32 *out) {
  Lanes t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    // Three rounds of interleaving: pairs of words, then pairs of pairs, after which u[l] holds
    // columns l and l + 4 of rows 0 to 3, and u[l + 4] the same columns of rows 4 to 7.
    t[i] = _mm256_unpacklo_epi32(r[i], r[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(r[i], r[i + 1]);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  for (int l = 0; l < 4; ++l) {
    // Selector 0x20 joins the two low halves into column l, and 0x31 joins the high halves into
    // column l + 4.
    _mm256_storeu_si256(reinterpret_cast<Lanes *>(out + 32 * l), _mm256_permute2x128_si256(u[l], u[l + 4], 0x20));
    _mm256_storeu_si256(reinterpret_cast<Lanes *>(out + 32 * (l + 4)),
                        _mm256_permute2x128_si256(u[l], u[l + 4], 0x31));
  }
}

}  // namespace

ZOR_AVX2 void zor::cmfb::ringWords32Lanes8Avx2(const zorInt32 *x, zorInt32 *words) {
  Lanes in[32], t[32], w[32];
  for (int k = 0; k < 32; ++k) in[k] = _mm256_loadu_si256(reinterpret_cast<const Lanes *>(x + 8 * k));
  lanesD4<32>(in, t);
  for (int k = 0; k < 16; ++k) {
    // One pass over 16 mirrored pairs yields all 32 words, the differences in the lower half and
    // the sums in the upper.
    w[k] = subLanes(t[k], t[31 - k]);
    w[16 + k] = addLanes(t[k], t[31 - k]);
  }
  // Each group of eight rows fills words 8g to 8g + 7 of every block, so the output is stored
  // block by block while the input is interleaved.
  for (int g = 0; g < 4; ++g) transposeStore(w + 8 * g, words + 8 * g);
}
#endif
