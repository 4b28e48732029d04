/* Levels of the two streams before they are added: DRC as the metadata's
 * mixer DRC code asks, the secondary gain that balances the primary's ES
 * downmix attenuation against its dialogue level, and dial-norm. */
#include <cstdlib>

#include "common/zor_debug.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_mixing_kernels.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"
#include "zor_flib_math.h"

// Ceilings in percent, indexed by the embedded limit code: code 5 lowers a DRC percentage of 100
// to 75, and code 0 brings it to 0, which turns DRC off for mixer codes 0 to 2.
extern "C" const zorInt32 ZOR_nScaleDRCTbl[NUM_ELEMENTS_IN_ZOR_nScaleDRCTbl] = {0,  15, 30, 45,
                                                                               60, 75, 90, 100};

namespace {

bool present(const zorPCMDescriptor &d, zorUInt32 slot) {
  return (d.speakerMask >> slot & 1u) && d.sampleBuffer[slot];
}

}  // namespace

extern "C" {

zorInt32 zorMixingDRCControl(zorMixingConfig *config, zorDRC *drc, zorPCMDescriptor *primary,
                             zorPCMDescriptor *secondary) {
  ZOR_CHECK_PTR(config, 1);
  ZOR_CHECK_PTR(drc, 1);
  ZOR_CHECK_PTR(primary, 1);
  ZOR_CHECK_PTR(secondary, 1);
  zorMixingConfig &c = *config;
  zorInt32 p = static_cast<zorInt32>(c.drcPercent);
  const zorInt32 pv = c.primaryDRCdB, sv = c.secondaryDRCdB;
  bool onPrimary = false, onSecondary = false;
  zorInt32 primaryValue = pv, secondaryValue = sv;
  // Mixer codes 0 to 2 choose the primary, the secondary or both, with the percentage held to the
  // embedded limit; code 2 needs both values to be non-zero. A code above 3 applies no DRC.
  if (c.mixMetadataPresent) {
    const zorUInt32 code = c.mixerDRCControlCode;
    if (code <= 2) {
      /* The limit code is a 3-bit field; bounded all the same. */
      const zorInt32 limit = ZOR_nScaleDRCTbl[c.embeddedDRCLimitCode & 7u];
      if (p > limit) p = limit;
    }
    if (code == 0) onPrimary = p != 0 && pv != 0;
    if (code == 1) onSecondary = p != 0 && sv != 0;
    if (code == 2) onPrimary = onSecondary = p != 0 && pv != 0 && sv != 0;
    if (code == 3) {
      // The custom code replaces both streams' values and skips the zero tests and the limit: 137
      // gives (137 - 127) * 64 = 640.
      primaryValue = secondaryValue = (static_cast<zorInt32>(c.customDRCCode) - 127) * 64;
      onPrimary = onSecondary = true;
    }
  } else {
    onPrimary = onSecondary = p != 0 && pv != 0 && sv != 0;
  }
  if (onPrimary) zorDRCControl(primary, &drc->primary, p, primaryValue);
  if (onSecondary) zorDRCControl(secondary, &drc->secondary, p, secondaryValue);
  if (onPrimary || onSecondary) c.limitOutput = 1;
  return 1;
}

zorInt32 zorMixingGetESDownMixScaleCoeff(const zorMixingConfig *config, zorInt32 *gain) {
  ZOR_CHECK_PTR(config, 1);
  ZOR_CHECK_PTR(gain, 1);
  zorInt64 g = config->esDownmixScale;
  // Both scales are Q15, so their product is shifted back by 15: 16384 with 23170 gives 11585.
  if (config->oneToOneMode == 1) g = (g * config->primaryStereoDownmixScale + (1 << 14)) >> 15;
  *gain = static_cast<zorInt32>(g);
  return 1;
}

// Compares the primary's dialogue level with the level change of its downmix and puts the
// difference on one stream. If the downmix change is the larger, the secondary gain takes it and
// the primary's adjustment is 0; otherwise the primary's adjustment takes it and the secondary
// stays at unity. Null sources count as a dialogue level of 0. Both results stay in config for the
// scaling and dial-norm steps.
zorInt32 zorMixingGetSecondaryGainControl(const zorLevelSources *primary, zorMixingConfig *config) {
  ZOR_CHECK_PTR(config, 1);
  zorMixingConfig &c = *config;
  c.secondaryGain = ZOR_MIXING_UNITY;
  zorInt32 dB = 0, dialNorm = 0;
  if (primary) zorGetDialNorm(primary, &dialNorm);
  zorInt32 g = ZOR_MIXING_UNITY;
  zorMixingGetESDownMixScaleCoeff(&c, &g);
  /* A scale of 0 or below (stream data) has no level in dB: unity. */
  if (g > 0 && g != ZOR_MIXING_UNITY) {
    // dB ends up with 8 fraction bits. A right shift of a negative number rounds downwards, so the
    // magnitude is rounded and then negated: a scale of 16384 gives about -1541, or -6.02 dB.
    const zorInt64 l = zor_flib_math_log10_i32(g, 15, 13);
    dB = g > ZOR_MIXING_UNITY ? static_cast<zorInt32>((20 * l + 16) >> 5)
                              : static_cast<zorInt32>(-((-20 * l + 16) >> 5));
  }
  if (std::abs(dialNorm) < std::abs(dB)) {
    const zorInt32 d = dB - dialNorm;
    // Times 512 takes d from 8 to 17 fraction bits, and the division by 20 turns dB into a power
    // of ten: -1541 gives about -0.301 and a gain near 16384.
    c.secondaryGain = d == 0 ? ZOR_MIXING_UNITY : zor_flib_math_pow10_i32((d * 512) / 20, 17, 15);
    c.primaryDialNormAdjust = 0;
  } else {
    c.primaryDialNormAdjust = dialNorm - dB;
  }
  return 1;
}

void zorMixingScaleSecAudio(zorMixingConfig *config, const zorPCMDescriptor *primary,
                            zorPCMDescriptor *secondary) {
  ZOR_CHECK_PTR_VOID(config);
  ZOR_CHECK_PTR_VOID(primary);
  ZOR_CHECK_PTR_VOID(secondary);
  zorMixingConfig &c = *config;
  const zorInt32 cur = c.secondaryGain;
  if (cur == ZOR_MIXING_UNITY) return;
  // Without a saved gain there is nothing to ramp from, so the new gain applies at once.
  const zorInt32 prev = c.prevSecondaryGainValid == 1 ? c.prevSecondaryGain : cur;
  zorMixingGainRamp r{};
  zorMixingSetupGainRamp(cur, prev, zorMixingGetFrameLength(secondary->sampleRate[0]),
                         c.framePosition, &r);
  for (zorUInt32 slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot)
    if (present(*secondary, slot))
      zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(secondary->sampleBuffer[slot], cur, prev,
                                                       secondary->numSamples, r.shift,
                                                       r.startAccumulator, r.step);
}

zorInt32 zorMixingScaleSecondaryAudio(zorMixingConfig *config, const zorLevelSources *primarySources,
                                      const zorPCMDescriptor *primary, zorPCMDescriptor *secondary) {
  ZOR_CHECK_PTR(config, 1);
  const zorInt32 result = zorMixingGetSecondaryGainControl(primarySources, config);
  zorMixingScaleSecAudio(config, primary, secondary);
  // Saved only after scaling, because zorMixingScaleSecAudio ramps from the old value.
  config->prevSecondaryGain = config->secondaryGain;
  config->prevSecondaryGainValid = 1;
  return result;
}

zorInt32 zorMixingDialNormControl(zorMixingConfig *config, zorDialNorm *dialNorm,
                                  zorPCMDescriptor *primary, zorPCMDescriptor *secondary) {
  ZOR_CHECK_PTR(config, 1);
  ZOR_CHECK_PTR(dialNorm, 1);
  zorMixingConfig &c = *config;
  // The adjustment comes from zorMixingGetSecondaryGainControl, which therefore has to run first.
  // A null descriptor or a zero adjustment skips that stream alone.
  if (c.primaryDialNormAdjust != 0 && primary) {
    zorDialNormApplyDialNorm(c.primaryDialNormAdjust, 1, &dialNorm->primary, primary, nullptr);
    c.limitOutput = 1;
  }
  if (c.secondaryDialNormAdjust != 0 && secondary) {
    zorDialNormApplyDialNorm(c.secondaryDialNormAdjust, 1, &dialNorm->secondary, secondary,
                             nullptr);
    c.limitOutput = 1;
  }
  return 1;
}

}  // extern "C"
