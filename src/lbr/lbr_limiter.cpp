/* LBR output limiter and PCM packing. */
#include "lbr/lbr_limiter.h"

#include <cmath>

#include "zor_fixed.h"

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

// Channels known at compile time (Ch > 0) or given (Ch == 0). Interleaved:
// base[0] with a stride of channels x Bytes; otherwise one base per channel.
template <int Bytes, int Ch, bool Interleaved>
void limitRange(zorInt32 *const *slots, zorUInt8 *const *bases, LBR_Limiter *l, zorInt32 samples,
                zorInt32 channels) {
  const zorInt32 nc = Ch > 0 ? Ch : channels;
  for (zorInt32 j = 0; j < samples; ++j) {
    // At rest (no gain, no attack) every instant at or below the threshold
    // passes unchanged and leaves the state as it is: such runs are stored
    // without the products and the update.
    if (l->gain == 0 && l->countdown <= 0 && l->release >= 0 && l->threshold >= 0) {
      const zorInt32 t = l->threshold;
      while (j < samples) {
        bool quiet = true;
        for (zorInt32 c = 0; c < nc; ++c) {
          const zorInt32 x = slots[c][j];
          quiet &= x <= t && x >= -t;
        }
        if (!quiet) break;
        for (zorInt32 c = 0; c < nc; ++c) {
          zorUInt8 *p = Interleaved ? bases[0] + (static_cast<size_t>(j) * nc + c) * Bytes
                                    : bases[c] + static_cast<size_t>(j) * Bytes;
          store<Bytes>(p, slots[c][j]);
        }
        ++j;
      }
      if (j == samples) break;
    }
    const zorInt64 g = l->gain;
    zorInt64 peak = 0;
    for (zorInt32 c = 0; c < nc; ++c) {
      const zorInt64 y = limited(slots[c][j], g);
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
