// LFE channel: half-rate FIR above 48 kHz, decimation by 64 through three
// second-order sections, and the 7-bit scale with 8-bit codes.
#include <cstring>

#include "transencoder/transenc1m5_internal.h"
#include "transencoder/transenc1m5_tables.h"
#include "cmfb/zor_flib_cmfb_simd.h"
#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace zortransenc {

namespace {

constexpr int kLfeFrame = 512;
constexpr int kDecimation = 64;

// One section's recursion for one sample.
struct Section {
  zorInt64 b0, b1, b2, a1, a2;
  zorInt32 x2, x1, y2, y1, f2, f1;
  Section(const zorInt32 *coef, const zorInt32 *st)
      : b0(coef[0]), b1(coef[1]), b2(coef[2]), a1(coef[3]), a2(coef[4]),
        x2(st[0]), x1(st[1]), y2(st[2]), y1(st[3]), f2(st[4]), f1(st[5]) {}
  zorInt32 step(zorInt32 in) {
    const zorInt64 fb = ((a2 * f2) >> 32) + ((a1 * f1) >> 32);
    const zorInt64 acc = b0 * in + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2 + fb;
    const zorInt32 y = sat32((acc >> 30) + ((acc >> 29) & 1));
    x2 = x1;
    x1 = in;
    y2 = y1;
    y1 = y;
    f2 = f1;
    f1 = static_cast<zorInt32>(static_cast<zorUInt32>(acc & 0x3FFFFFFF) << 2);
    return y;
  }
  void save(zorInt32 *st) const {
    st[0] = x2;
    st[1] = x1;
    st[2] = y2;
    st[3] = y1;
    st[4] = f2;
    st[5] = f1;
  }
};

#if ZOR_CMFB_X86_KERNELS
#define ZOR_AVX2 __attribute__((target("avx2")))

// Arithmetic shift right of four 64-bit lanes by S (0 < S < 64).
template <int S>
ZOR_AVX2 inline __m256i sra64(__m256i v) {
  const __m256i sign = _mm256_cmpgt_epi64(_mm256_setzero_si256(), v);
  return _mm256_or_si256(_mm256_srli_epi64(v, S), _mm256_slli_epi64(sign, 64 - S));
}
// The same by 32: the high word, sign-extended.
ZOR_AVX2 inline __m256i high64(__m256i v) {
  return _mm256_blend_epi32(_mm256_srli_epi64(v, 32), _mm256_srai_epi32(v, 31), 0xAA);
}

// Lane s holds section s's word `field` of its coefficients or state (lane 3 idle).
ZOR_AVX2 inline __m256i sectionLanes(const zorInt32 *first, int stride, int field) {
  return _mm256_setr_epi64x(first[field], first[stride + field], first[2 * stride + field], 0);
}

// The three sections in the lanes of one vector, skewed by a sample each:
// at step t section s runs sample t - s, its input the output section s - 1
// gave a step before. Products read the low words of the lanes; every sum is
// the scalar one, and the rounding and saturation are done in 64 bits.
class SectionLanes {
 public:
  ZOR_AVX2 SectionLanes(const zorInt32 (*c)[5], const zorInt32 *st)
      : b0_(sectionLanes(c[0], 5, 0)), b1_(sectionLanes(c[0], 5, 1)), b2_(sectionLanes(c[0], 5, 2)),
        a1_(sectionLanes(c[0], 5, 3)), a2_(sectionLanes(c[0], 5, 4)), x2_(sectionLanes(st, 6, 0)),
        x1_(sectionLanes(st, 6, 1)), y2_(sectionLanes(st, 6, 2)), y1_(sectionLanes(st, 6, 3)),
        f2_(sectionLanes(st, 6, 4)), f1_(sectionLanes(st, 6, 5)) {}
  // One step; `active` has all bits set in the lanes whose state moves on.
  template <bool Masked>
  ZOR_AVX2 void step(zorInt32 in, __m256i active = __m256i()) {
    const __m256i x = _mm256_blend_epi32(_mm256_permute4x64_epi64(y1_, _MM_SHUFFLE(2, 1, 0, 0)),
                                         _mm256_set1_epi64x(in), 0x03);
    const __m256i fb = _mm256_add_epi64(high64(_mm256_mul_epi32(a2_, f2_)), high64(_mm256_mul_epi32(a1_, f1_)));
    const __m256i acc = _mm256_add_epi64(
        _mm256_add_epi64(_mm256_add_epi64(_mm256_mul_epi32(b0_, x), _mm256_mul_epi32(b1_, x1_)),
                         _mm256_add_epi64(_mm256_mul_epi32(b2_, x2_), _mm256_mul_epi32(a1_, y1_))),
        _mm256_add_epi64(_mm256_mul_epi32(a2_, y2_), fb));
    const __m256i t = sra64<29>(acc);
    __m256i y = _mm256_add_epi64(sra64<1>(t), _mm256_and_si256(t, _mm256_set1_epi64x(1)));
    const __m256i max = _mm256_set1_epi64x(INT32_MAX), min = _mm256_set1_epi64x(INT32_MIN);
    y = _mm256_blendv_epi8(y, max, _mm256_cmpgt_epi64(y, max));
    y = _mm256_blendv_epi8(y, min, _mm256_cmpgt_epi64(min, y));
    const __m256i f = _mm256_slli_epi32(acc, 2);  // low words: (acc & (2^30 - 1)) << 2
    if (Masked) {
      x2_ = _mm256_blendv_epi8(x2_, x1_, active);
      x1_ = _mm256_blendv_epi8(x1_, x, active);
      y2_ = _mm256_blendv_epi8(y2_, y1_, active);
      y1_ = _mm256_blendv_epi8(y1_, y, active);
      f2_ = _mm256_blendv_epi8(f2_, f1_, active);
      f1_ = _mm256_blendv_epi8(f1_, f, active);
    } else {
      x2_ = x1_;
      x1_ = x;
      y2_ = y1_;
      y1_ = y;
      f2_ = f1_;
      f1_ = f;
    }
  }
  // Section 3's last output.
  ZOR_AVX2 zorInt32 last() const { return _mm256_extract_epi32(y1_, 4); }
  ZOR_AVX2 void save(zorInt32 *st) const {
    const __m256i *fields[6] = {&x2_, &x1_, &y2_, &y1_, &f2_, &f1_};
    for (int i = 0; i < 6; ++i) {
      alignas(32) zorInt64 l[4];
      _mm256_store_si256(reinterpret_cast<__m256i *>(l), *fields[i]);
      for (int s = 0; s < 3; ++s) st[6 * s + i] = static_cast<zorInt32>(l[s]);
    }
  }

 private:
  __m256i b0_, b1_, b2_, a1_, a2_, x2_, x1_, y2_, y1_, f2_, f1_;
};

ZOR_AVX2 void iirAvx2(const zorInt32 *input, zorInt32 *output, const zorInt32 (*coefficients)[5], zorInt32 *state,
                      int factor, int count) {
  const int n = factor * count;
  SectionLanes lanes(coefficients, state);
  // Steps 0 and 1 start sections 2 and 3, steps n and n + 1 end sections 1
  // and 2; step t ends sample t - 2 of section 3, an output after each
  // factor-th sample.
  int nextOutput = factor + 1, k = 0;
  for (int t = 0; t < n + 2; ++t) {
    const zorInt32 in = t < n ? sat24(input[t]) : 0;
    if (t < 2 || t >= n) {
      const zorInt64 on0 = t < n ? -1 : 0, on1 = t >= 1 && t <= n ? -1 : 0, on2 = t >= 2 ? -1 : 0;
      lanes.step<true>(in, _mm256_setr_epi64x(on0, on1, on2, 0));
    } else {
      lanes.step<false>(in);
    }
    if (t == nextOutput) {
      output[k++] = lanes.last();
      nextOutput += factor;
    }
  }
  lanes.save(state);
}
#endif

void transencode_IIR(const zorInt32 *input, zorInt32 *output, const zorInt32 (*coefficients)[5],
                     zorInt32 *state, int factor, int count) {
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) return iirAvx2(input, output, coefficients, state, factor, count);
#endif
  // The three sections in one pass (the same arithmetic as section after
  // section over the whole block), so that their recursions overlap.
  Section s1(coefficients[0], state), s2(coefficients[1], state + 6), s3(coefficients[2], state + 12);
  for (int k = 0; k < count; ++k) {
    zorInt32 y = 0;
    for (int i = 0; i < factor; ++i)
      // The input is 24-bit PCM by contract; clamping keeps the sums in range.
      y = s3.step(s2.step(s1.step(sat24(input[factor * k + i]))));
    output[k] = y;
  }
  s1.save(state);
  s2.save(state + 6);
  s3.save(state + 12);
}


}  // namespace

void DecimateInit(ZORTransEnc1m5Instance *inst) { std::memset(inst->lfeHistory, 0, sizeof(inst->lfeHistory)); }

void DecimateLFE(ZORTransEnc1m5Instance *inst, const zorInt32 *lfeInput) {
  zorInt32 *seq = inst->work->lfeSequence;
  std::memcpy(seq, inst->lfeHistory, sizeof(inst->lfeHistory));
  std::memcpy(seq + kLfeTaps, lfeInput, 1024 * sizeof(zorInt32));
  for (int m = 0; m < 512; ++m) {
    const zorInt32 *s = seq + 2 * m;
    zorInt64 acc = 0;
    for (int t = 0; t < kLfeTaps; ++t) acc += static_cast<zorInt64>(kLfeHalfRateTaps[t]) * s[t];
    inst->lfeHalfRate[m] = sat32((acc + (1LL << 30)) >> 31);
  }
  std::memcpy(inst->lfeHistory, lfeInput + 1024 - kLfeTaps, sizeof(inst->lfeHistory));
}

void IIR(const zorInt32 *lfeInput, const TransEncSetup *setup, TransEncWork *work) {
  (void)setup;
  transencode_IIR(lfeInput, work->lfeSamples, kLfeIirCoefficients, work->lfeState, kDecimation,
                  kLfeFrame / kDecimation);
}

void quantiseLfe(TransEncWork *work) {
  const zorInt32 *table = rms7Bit();
  unsigned __int128 sum = 0;
  for (int i = 0; i < kLfeCodes; ++i) {
    const zorInt64 s = work->lfeSamples[i];
    sum += static_cast<unsigned __int128>(s * s);
  }
  const unsigned __int128 mean = (sum + 4) >> 3;
  zorUInt32 rms = isqrtU64(mean > ~0ULL ? ~0ULL : static_cast<zorUInt64>(mean));
  if (rms < static_cast<zorUInt32>(table[0])) rms = static_cast<zorUInt32>(table[0]);
  if (rms > static_cast<zorUInt32>(table[kScaleCount - 1])) rms = static_cast<zorUInt32>(table[kScaleCount - 1]);
  zorInt32 index = 0;
  while (index < kScaleCount - 1 && static_cast<zorUInt32>(table[index]) < rms) ++index;
  work->lfeScaleIndex = static_cast<zorUInt8>(index);
  // 200/7 x 2^42 / scale: one code step is scale x 7/200.
  const zorInt64 factor = 0x724924800000LL / table[index];
  for (int i = 0; i < kLfeCodes; ++i) {
    const __int128 p = static_cast<__int128>(factor) * work->lfeSamples[i];
    const zorInt64 code = static_cast<zorInt64>(((p >> 32) + 512) >> 10);
    work->lfeSamples[i] = clampInt(code, -128, 127);
  }
}

}  // namespace zortransenc
