#include "core/zor_core_scale_blocks.h"

#include "cmfb/zor_flib_cmfb_simd.h"
#include "core/zor_core_subband_samples.h"
#include "zor_fixed.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

namespace zor::core {

static_assert(ZOR_CORE_SUBBAND_SAMPLES == 8, "one block is one vector of 64-bit lanes");

void scaleBlocksPlain(const ScaledBlock *blocks, int count) {
  for (int i = 0; i < count; ++i) {
    const ScaledBlock &b = blocks[i];
    const zorInt64 round = zorInt64{1} << (b.shift - 1);
    for (int n = 0; n < ZOR_CORE_SUBBAND_SAMPLES; ++n)
      b.out[n] = zor::fx::sat24((static_cast<zorInt64>(b.in[n]) * b.m + round) >> b.shift);
  }
}

#if ZOR_CMFB_X86_KERNELS
// GCC 12 takes the intrinsics' deliberately undefined pass-through operand
// for an uninitialised read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Four 64-bit lanes and no arithmetic 64-bit shift: each product is clamped
// to the range whose shift lands in 24 bits, then shifted logically; for
// shifts up to 32 the low word of the result is the same either way.
namespace {
// v: samples in the low words of the lanes; results in the low words.
__attribute__((target("avx2"))) inline __m256i scaleLanesAvx2(__m256i v, __m256i m, __m256i round, __m256i lo,
                                                              __m256i hi, __m128i shift) {
  __m256i p = _mm256_add_epi64(_mm256_mul_epi32(v, m), round);
  p = _mm256_blendv_epi8(p, lo, _mm256_cmpgt_epi64(lo, p));
  p = _mm256_blendv_epi8(p, hi, _mm256_cmpgt_epi64(p, hi));
  return _mm256_srl_epi64(p, shift);
}
}  // namespace

__attribute__((target("avx2"))) void scaleBlocksAvx2(const ScaledBlock *blocks, int count) {
  for (int i = 0; i < count; ++i) {
    const ScaledBlock &b = blocks[i];
    const __m256i lo = _mm256_set1_epi64x(-(zorInt64{1} << (23 + b.shift)));
    const __m256i hi = _mm256_set1_epi64x((zorInt64{1} << (23 + b.shift)) - 1);
    const __m256i round = _mm256_set1_epi64x(zorInt64{1} << (b.shift - 1));
    const __m128i shift = _mm_cvtsi32_si128(b.shift);
    const __m256i m = _mm256_set1_epi64x(b.m);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b.in));
    const __m256i even = scaleLanesAvx2(x, m, round, lo, hi, shift);
    const __m256i odd = scaleLanesAvx2(_mm256_srli_epi64(x, 32), m, round, lo, hi, shift);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(b.out), _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA));
  }
}

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void scaleBlocksAvx512(const ScaledBlock *blocks,
                                                                                      int count) {
  const __m512i lo = _mm512_set1_epi64(zor::fx::kMin24), hi = _mm512_set1_epi64(zor::fx::kMax24);
  for (int i = 0; i < count; ++i) {
    const ScaledBlock &b = blocks[i];
    const __m512i x = _mm512_cvtepi32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(b.in)));
    // The low 32 bits of each lane times m, signed: the exact 64-bit product.
    __m512i p = _mm512_mul_epi32(x, _mm512_set1_epi64(b.m));
    p = _mm512_add_epi64(p, _mm512_set1_epi64(zorInt64{1} << (b.shift - 1)));
    p = _mm512_sra_epi64(p, _mm_cvtsi32_si128(b.shift));
    p = _mm512_min_epi64(_mm512_max_epi64(p, lo), hi);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(b.out), _mm512_cvtepi64_epi32(p));
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

void scaleBlocks(const ScaledBlock *blocks, int count) {
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx512()) {
    scaleBlocksAvx512(blocks, count);
    return;
  }
  if (zor::cmfb::useAvx2()) {
    scaleBlocksAvx2(blocks, count);
    return;
  }
#endif
  scaleBlocksPlain(blocks, count);
}

}  // namespace zor::core
