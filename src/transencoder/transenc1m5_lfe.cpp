// LFE channel: half-rate FIR above 48 kHz, decimation by 64 through three
// second-order sections, and the 7-bit scale with 8-bit codes.
#include <cstring>

#include "transencoder/transenc1m5_internal.h"
#include "transencoder/transenc1m5_tables.h"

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

void transencode_IIR(const zorInt32 *input, zorInt32 *output, const zorInt32 (*coefficients)[5],
                     zorInt32 *state, int factor, int count) {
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
