/* 192-to-96 kHz decimation: a 15-tap half-band filter over a block and its
 * channel's 16-sample history. */
#include "sec_audio_mixing/zor_decimator.h"

#include <cstring>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "common/zor_debug.h"
#include "common/zor_runtime_channels.h"
#include "zor_fixed.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

const zorInt32 ZOR_DECIMATOR_COEFFICIENTS[4] = {-5641170, 37493172, -146795088, 651764224};

namespace {

constexpr zorInt32 kHistory = ZOR_DECIMATOR_HISTORY;

/* Doubling multiply-high with rounding: (2 c v + 2^31) >> 32, saturated. */
inline zorInt32 tap(zorInt32 c, zorInt32 v) {
  return zor::fx::sat32((2 * zorInt64{c} * v + (zorInt64{1} << 31)) >> 32);
}

/* Output n from s[m] = x[m] (m >= 0) or history[m + 16] (m < 0). */
inline zorInt32 output(const zorInt32 *x, const zorInt32 *history, zorInt32 n) {
  auto s = [&](zorInt32 m) { return m < 0 ? history[m + kHistory] : x[m]; };
  const zorInt32 *c = ZOR_DECIMATOR_COEFFICIENTS;
  const zorInt32 m = 2 * n;
  const zorInt32 terms[9] = {tap(c[0], s(m - 16)), tap(c[1], s(m - 14)), tap(c[2], s(m - 12)),
                             tap(c[3], s(m - 10)), s(m - 9) >> 1,         tap(c[3], s(m - 8)),
                             tap(c[2], s(m - 6)),  tap(c[1], s(m - 4)),  tap(c[0], s(m - 2))};
  zorInt32 y = 0;
  for (zorInt32 t : terms) y = zor::fx::wrapAdd(y, t);
  return y;
}

#if ZOR_CMFB_X86_KERNELS
#define ZOR_AVX2 __attribute__((target("avx2")))

/* Outputs n..n+3 from inputs only (n >= 8), in the odd 32-bit lanes. The
 * even lanes of a load at x + 2n - 16 + 2t are tap t's inputs of the four
 * outputs, which is what the 32 x 32 -> 64-bit multiply takes; a product's
 * rounded high word is its odd lane, so 32-bit adds of the whole products
 * sum exactly those (the even lanes collect what is dropped). */
ZOR_AVX2 inline __m256i four(const zorInt32 *x, zorInt32 n, const __m256i *c2) {
  const zorInt32 *base = x + 2 * n - 16;
  const __m256i round = _mm256_set1_epi64x(zorInt64{1} << 31);
  // The centre: the odd lanes of the load at 2n - 10 are x[2n - 9 + 2i].
  __m256i sum = _mm256_srai_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + 6)), 1);
  for (int t = 0; t < 8; ++t) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(base + 2 * t));
    sum = _mm256_add_epi32(sum, _mm256_add_epi64(_mm256_mul_epi32(v, c2[t]), round));
  }
  return sum;
}

/* Outputs [first, last) with first >= 8; out may lie 16 samples before x. */
ZOR_AVX2 zorInt32 mainAvx2(const zorInt32 *x, zorInt32 *out, zorInt32 first, zorInt32 last) {
  const zorInt32 *c = ZOR_DECIMATOR_COEFFICIENTS;
  const zorInt32 order[8] = {c[0], c[1], c[2], c[3], c[3], c[2], c[1], c[0]};
  __m256i c2[8];
  for (int t = 0; t < 8; ++t) c2[t] = _mm256_set1_epi64x(2 * zorInt64{order[t]});
  const __m256i pack = _mm256_setr_epi32(1, 3, 5, 7, 0, 2, 4, 6);
  zorInt32 n = first;
  // Eight outputs at n..n+7 are written over inputs below n - 8, while the
  // loads of these outputs start at 2n - 16: nothing still needed is lost.
  for (; n + 8 <= last; n += 8) {
    const __m256i lo = _mm256_permutevar8x32_epi32(four(x, n, c2), pack);
    const __m256i hi = _mm256_permutevar8x32_epi32(four(x, n + 4, c2), pack);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + n),
                        _mm256_permute2x128_si256(lo, hi, 0x20));
  }
  return n;
}
#endif

}  // namespace

void zorDecimatorInitialise(zorDecimatorState *state) {
  ZOR_CHECK_PTR_VOID(state);
  std::memset(state, 0, sizeof *state);
}

zorInt32 zorDecimate192to96_filter(const zorInt32 *in, zorInt32 *record, zorInt32 *out, zorUInt32 n) {
  ZOR_CHECK_PTR(record, 0);
  if (n == 0) return 1;
  ZOR_CHECK_PTR(in, 0);
  ZOR_CHECK_PTR(out, 0);
  if (n % 2 != 0 || n > 0x7FFFFFFEu) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Odd block of %u samples for decimator\n", n);
    return 0;
  }
  const zorInt32 count = static_cast<zorInt32>(n);
  // The next history, kept in the working space before any output is written.
  zorInt32 *next = record + kHistory;
  if (count >= kHistory) {
    std::memcpy(next, in + count - kHistory, sizeof(zorInt32) * kHistory);
  } else {
    std::memcpy(next, record + count, sizeof(zorInt32) * (kHistory - count));
    std::memcpy(next + kHistory - count, in, sizeof(zorInt32) * count);
  }
  const zorInt32 outputs = count / 2;
  // Outputs from 8 on read only the block.
  const zorInt32 head = outputs < 8 ? outputs : 8;
  zorInt32 k = 0;
  for (; k < head; ++k) out[k] = output(in, record, k);
#if ZOR_CMFB_X86_KERNELS
  if (zor::cmfb::useAvx2()) k = mainAvx2(in, out, k, outputs);
#endif
  for (; k < outputs; ++k) out[k] = output(in, record, k);
  std::memcpy(record, next, sizeof(zorInt32) * kHistory);
  return 1;
}

zorInt32 zorDecimate192to96(zorDecimatorState *state, zorPCMDescriptor *desc) {
  ZOR_CHECK_PTR(state, 0);
  ZOR_CHECK_PTR(desc, 0);
  if (desc->numSamples % 2 != 0) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Odd block of %u samples for decimator\n", desc->numSamples);
    return 0;
  }
  const zorUInt32 limit = zorRuntimeChannels();
  zorUInt32 slots[ZOR_PCM_NUM_SLOTS];
  zorUInt32 channels = 0;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (!(desc->speakerMask >> slot & 1u)) continue;
    if (channels == limit) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Too many channels for decimator to handle");
      break;
    }
    if (desc->sampleBuffer[slot] == nullptr) {
      ZOR_ASSERT_REPORT(desc->sampleBuffer[slot]);
      return 0;
    }
    slots[channels++] = slot;
  }
  // Channels past the limit are not filtered and cannot be described at the
  // halved rate: they leave the block.
  zorUInt32 kept = 0;
  for (zorUInt32 i = 0; i < channels; ++i) kept |= 1u << slots[i];
  desc->speakerMask &= kept | ~((1u << ZOR_PCM_NUM_SLOTS) - 1u);
  for (zorUInt32 i = 0; i < channels; ++i) {
    zorInt32 *buffer = desc->sampleBuffer[slots[i]];
    zorDecimate192to96_filter(buffer, state->record[i], buffer - kHistory, desc->numSamples);
  }
  desc->numSamples /= 2;
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (desc->sampleRate[slot] == 0) continue;
    desc->sampleRate[slot] /= 2;
    if (desc->sampleBuffer[slot] != nullptr) desc->sampleBuffer[slot] -= kHistory;
  }
  return 1;
}
