/* LBR output limiter and PCM packing. */
#include "lbr/lbr_limiter.h"

#include <cmath>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "zor_fixed.h"

#if ZOR_CMFB_X86_KERNELS
#include <immintrin.h>
#endif

// The reduction bound's float and double steps are rounded as written,
// never fused.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace {

void updateSlow(zorInt64 peak, LBR_Limiter *l) {
  if (peak > l->threshold) {
    // The Q32 product of a peak given from outside may pass 64 bits; for
    // peaks of limited samples (below 2^32) this is the 64-bit result.
    __extension__ typedef __int128 Wide;
    const Wide q = (static_cast<Wide>(peak) - l->threshold) * 4294967296 / peak;
    zorInt64 need = q > l->maxReduction ? l->maxReduction : static_cast<zorInt64>(q);
    const zorInt64 pending = (zorInt64{l->step} * l->countdown + (1 << 14)) >> 15;
    if (pending < need) {
      if (l->countdown < l->attackLength / 6) l->countdown = l->attackLength;
      if (need > 0x33333300) l->countdown /= 4;
      if (need > 0x19999A00) l->countdown /= 2;
      zorInt64 step = l->countdown > 0 ? need * 32768 / l->countdown : l->maxStep;
      if (step > l->maxStep) step = l->maxStep;
      l->step = static_cast<zorInt32>(step);
    }
  }
  if (l->countdown > 0) {
    l->gain -= l->step;
    l->countdown -= 32768;
  }
  if (l->gain < LBR_LIMITER_MIN_GAIN) l->gain = LBR_LIMITER_MIN_GAIN;
  l->gain += l->release;
  if (l->gain > 0) l->gain = 0;
}

inline void update(zorInt64 peak, LBR_Limiter *l) {
  if (peak <= l->threshold && l->countdown <= 0 && l->gain >= LBR_LIMITER_MIN_GAIN) {
    const zorInt32 g = l->gain + l->release;
    l->gain = g > 0 ? 0 : g;
    return;
  }
  updateSlow(peak, l);
}

inline zorInt64 limited(zorInt32 x, zorInt64 g) { return x + ((x * g + (zorInt64{1} << 31)) >> 32); }

template <int Bytes>
inline void store(zorUInt8 *p, zorInt64 y) {
  if (Bytes == 2) {
    const zorInt32 v = zor::fx::clampInt((y + 128) >> 8, -32768, 32767);
    p[0] = static_cast<zorUInt8>(v);
    p[1] = static_cast<zorUInt8>(v >> 8);
  } else {
    const zorInt32 v = zor::fx::sat24(y);
    p[0] = static_cast<zorUInt8>(v);
    p[1] = static_cast<zorUInt8>(v >> 8);
    p[2] = static_cast<zorUInt8>(v >> 16);
  }
}

constexpr zorInt32 kQuietRun = 8;

// Run instants of every channel at or below the threshold are stored as
// they are (they leave the state alone); otherwise nothing is stored.
template <int Bytes, bool Interleaved, zorInt32 Run = kQuietRun>
bool storeQuietRun(const zorInt32 *const *src, zorUInt8 *const *bases, zorInt32 nc, zorInt32 j, zorInt32 t) {
  for (zorInt32 c = 0; c < nc; ++c) {
    const zorInt32 *x = src[c] + j;
    bool quiet = true;
    for (zorInt32 i = 0; i < Run; ++i) quiet &= x[i] <= t && x[i] >= -t;
    if (!quiet) return false;
  }
  for (zorInt32 c = 0; c < nc; ++c) {
    const zorInt32 *x = src[c] + j;
    for (zorInt32 i = 0; i < Run; ++i) {
      zorUInt8 *p = Interleaved ? bases[0] + (static_cast<size_t>(j + i) * nc + c) * Bytes
                                : bases[c] + static_cast<size_t>(j + i) * Bytes;
      store<Bytes>(p, x[i]);
    }
  }
  return true;
}

#if ZOR_CMFB_X86_KERNELS
// The same for one 16-bit buffer per channel: the rounded shift and the
// 16-bit saturation of eight samples at once (little-endian words).
__attribute__((target("avx2"))) bool storeQuietRun16Avx2(const zorInt32 *const *src, zorUInt8 *const *bases,
                                                         zorInt32 nc, zorInt32 j, zorInt32 t) {
  const __m256i high = _mm256_set1_epi32(t), low = _mm256_set1_epi32(-t);
  __m256i loud = _mm256_setzero_si256();
  for (zorInt32 c = 0; c < nc; ++c) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[c] + j));
    loud = _mm256_or_si256(loud, _mm256_or_si256(_mm256_cmpgt_epi32(x, high), _mm256_cmpgt_epi32(low, x)));
  }
  if (!_mm256_testz_si256(loud, loud)) return false;
  const __m256i half = _mm256_set1_epi32(128);
  for (zorInt32 c = 0; c < nc; ++c) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src[c] + j));
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(x, half), 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(bases[c] + static_cast<size_t>(j) * 2),
                     _mm256_castsi256_si128(packed));
  }
  return true;
}
#endif

// Channels known at compile time (Ch > 0) or given (Ch == 0). Interleaved:
// base[0] with a stride of channels x Bytes; otherwise one base per channel.
template <int Bytes, int Ch, bool Interleaved>
void limitRange(zorInt32 *const *slots, zorUInt8 *const *bases, LBR_Limiter *l, zorInt32 samples,
                zorInt32 channels) {
  const zorInt32 nc = Ch > 0 ? Ch : channels;
  // Local copies: the byte stores could otherwise alias the pointers.
  const zorInt32 *local[32];
  const zorInt32 *const *src = slots;
  if (nc <= 32) {
    for (zorInt32 c = 0; c < nc; ++c) local[c] = slots[c];
    src = local;
  }
  bool (*quietRun)(const zorInt32 *const *, zorUInt8 *const *, zorInt32, zorInt32, zorInt32) =
      storeQuietRun<Bytes, Interleaved>;
#if ZOR_CMFB_X86_KERNELS
  if (Bytes == 2 && !Interleaved && zor::cmfb::useAvx2()) quietRun = storeQuietRun16Avx2;
#endif
  for (zorInt32 j = 0; j < samples; ++j) {
    // At rest (no gain, no attack) every instant at or below the threshold
    // passes unchanged and leaves the state as it is: such runs are stored
    // without the products and the update.
    if (l->gain == 0 && l->countdown <= 0 && l->release >= 0 && l->threshold >= 0) {
      const zorInt32 t = l->threshold;
      while (j < samples) {
        // Runs pay off where each channel's samples are stored side by side.
        if (!Interleaved && j + kQuietRun <= samples && quietRun(src, bases, nc, j, t)) {
          j += kQuietRun;
          continue;
        }
        if (!storeQuietRun<Bytes, Interleaved, 1>(src, bases, nc, j, t)) break;
        ++j;
      }
      if (j == samples) break;
    }
    const zorInt64 g = l->gain;
    zorInt64 peak = 0;
    for (zorInt32 c = 0; c < nc; ++c) {
      const zorInt64 y = limited(src[c][j], g);
      const zorInt64 a = y < 0 ? -y : y;
      if (a > peak) peak = a;
      zorUInt8 *p = Interleaved ? bases[0] + (static_cast<size_t>(j) * nc + c) * Bytes
                                : bases[c] + static_cast<size_t>(j) * Bytes;
      store<Bytes>(p, y);
    }
    update(peak, l);
  }
}

template <int Bytes>
void interleaved(zorInt32 *const *slots, zorUInt8 *output, LBR_Limiter *l, zorInt32 samples, zorInt32 channels) {
  if (slots == nullptr || output == nullptr || l == nullptr || samples <= 0 || channels <= 0) return;
  zorUInt8 *const bases[1] = {output};
  if (channels == 2) limitRange<Bytes, 2, true>(slots, bases, l, samples, channels);
  else if (channels == 6) limitRange<Bytes, 6, true>(slots, bases, l, samples, channels);
  else limitRange<Bytes, 0, true>(slots, bases, l, samples, channels);
}

template <int Bytes>
void separate(zorInt32 *const *slots, LBR_Buffer *outputs, LBR_Limiter *l, zorInt32 samples, zorInt32 channels) {
  if (slots == nullptr || outputs == nullptr || l == nullptr || samples <= 0 || channels <= 0) return;
  zorUInt8 *bases[32];
  if (channels > 32) channels = 32;
  for (zorInt32 c = 0; c < channels; ++c) {
    if (outputs[c].data == nullptr) return;
    bases[c] = outputs[c].data;
  }
  limitRange<Bytes, 0, false>(slots, bases, l, samples, channels);
}

}  // namespace

extern "C" {

zorInt32 lbrdec_LimiterMaxReduction(zorUInt32 bitRate, zorUInt32 codedChannels) {
  float d = -3.0f;
  if (bitRate != 0) {
    const float a = 32000.0f / static_cast<float>(bitRate) * static_cast<float>(codedChannels + 1) * 0.5f;
    d = static_cast<float>(-3.0 * std::pow(static_cast<double>(a), 1.399999976158142));
  }
  if (!(d >= -3.0f)) d = -3.0f;
  if (d > -0.3f) d = -0.3f;
  return static_cast<zorInt32>((1.0 - std::exp(static_cast<double>(d) * 0.1151292546497023)) * 2147483648.0);
}

void lbrdec_InitializeLimiter(LBR_Limiter *l, zorUInt32 frameSize, zorUInt32 bitRate, zorUInt32 codedChannels) {
  l->gain = 0;
  l->step = 0;
  l->countdown = 0;
  l->release = frameSize != 0 ? static_cast<zorInt32>(49177344.0f / static_cast<float>(frameSize)) : 0;
  l->attackLength = 0x230000;
  l->maxStep = 57924384;
  l->threshold = 7919356;
  l->maxReduction = lbrdec_LimiterMaxReduction(bitRate, codedChannels);
}

void lbrdec_UpdateLimiter(zorInt64 peak, LBR_Limiter *limiter) { updateSlow(peak, limiter); }

void lbrdec_LimitRange16Bit(zorInt32 *const *slots, zorUInt8 *output, LBR_Limiter *limiter, zorInt32 samples,
                            zorInt32 channels) {
  interleaved<2>(slots, output, limiter, samples, channels);
}
void lbrdec_LimitRange24Bit(zorInt32 *const *slots, zorUInt8 *output, LBR_Limiter *limiter, zorInt32 samples,
                            zorInt32 channels) {
  interleaved<3>(slots, output, limiter, samples, channels);
}
void lbrdec_LimitRange16Bit_NI(zorInt32 *const *slots, LBR_Buffer *outputs, LBR_Limiter *limiter, zorInt32 samples,
                               zorInt32 channels) {
  separate<2>(slots, outputs, limiter, samples, channels);
}
void lbrdec_LimitRange24Bit_NI(zorInt32 *const *slots, LBR_Buffer *outputs, LBR_Limiter *limiter, zorInt32 samples,
                               zorInt32 channels) {
  separate<3>(slots, outputs, limiter, samples, channels);
}

}  // extern "C"
