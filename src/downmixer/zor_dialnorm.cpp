/*
 * Finds a frame's dialogue level in Q8 dB and applies it to the PCM as a smoothed gain.
 * zorDecoderControlDialNorm reads the level through zorGetDialNorm and hands it, with the primary
 * ramp, to zorDialNormApplyDialNorm, which scales the block. The ramp carries the gain from block
 * to block, so zorInitialiseDialNorm must run first. zorDialNormDRCScale is a separate kernel that
 * keeps no state.
 */
#include "downmixer/zor_dialnorm.h"

#include "common/zor_debug.h"
#include "zor_fixed.h"
#include "downmixer/zor_level_scale.h"

namespace {

constexpr zorInt32 kDbPerCodeQ8 = 256;

bool assetDialNorm(const zorSubstreamAsset *asset, zorInt32 *dialNorm) {
  // The code's low five bits count whole dB of attenuation: code 5 gives -1280, that is -5 dB.
  if (asset == nullptr || !asset->bDialNormPresent) return false;
  *dialNorm = -kDbPerCodeQ8 * static_cast<zorInt32>(asset->nuDialNormCode & 0x1F);
  return true;
}

}  // namespace

void zorDialNormInitConfig(zorDialNormConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  config->enable = 1;
}

zorInt32 zorInitialiseDialNorm(zorDialNorm *dn, zorDialNormConfig *config) {
  ZOR_CHECK_PTR(dn, 0);
  ZOR_CHECK_PTR(config, 0);
  // The pointer is kept, so the configuration must outlive dn, and a later change to enable takes
  // effect.
  dn->config = config;
  zor::level::resetRamp(&dn->primary);
  zor::level::resetRamp(&dn->secondary);
  return 1;
}

zorInt32 zorGetDialNorm(const zorLevelSources *sources, zorInt32 *dialNorm) {
  ZOR_CHECK_PTR(sources, 0);
  ZOR_CHECK_PTR(dialNorm, 0);
  const zorCoreLevelInfo *core = sources->core;
  // Order of preference: the core's rev2 value, the asset's value, the core header's value, then
  // 0.
  if (core != nullptr && sources->coreInCoreStream && core->rev2DialNormPresent) {
    *dialNorm = -kDbPerCodeQ8 * core->rev2DialNorm;
    return 1;
  }
  if ((sources->coreInSubstream || sources->hasXll || sources->hasLbr) &&
      assetDialNorm(sources->asset, dialNorm))
    return 1;
  if (core == nullptr || !sources->coreInCoreStream) {
    *dialNorm = 0;
    return 1;
  }
  *dialNorm = -kDbPerCodeQ8 * core->headerDialNorm;
  return 1;
}

void zorDialNormApplyDialNorm(zorInt32 dialNorm, zorUInt32 enable, zorGainRamp *ramp,
                              zorPCMDescriptor *desc, zorUInt32 *changed) {
  ZOR_CHECK_PTR_VOID(ramp);
  ZOR_CHECK_PTR_VOID(desc);
  if (enable != 1) return;
  if (!zor::level::startBlock(dialNorm, 100, ramp)) return;
  if (changed != nullptr) *changed = 1;
  // Dial-norm scales at the decoded width, then widens.
  zor::level::scaleBlock(desc, ramp, zor::level::Widen::AfterScale);
}

zorInt32 zorDecoderControlDialNorm(zorDialNorm *dn, const zorLevelSources *sources,
                                   zorPCMDescriptor *desc, zorUInt32 *changed) {
  ZOR_CHECK_PTR(dn, 1);
  ZOR_CHECK_PTR(dn->config, 1);
  ZOR_CHECK_PTR(sources, 1);
  ZOR_CHECK_PTR(desc, 1);
  if (dn->config->enable != 1) return 1;
  zorInt32 value = 0;
  zorGetDialNorm(sources, &value);
  zorDialNormApplyDialNorm(value, 1, &dn->primary, desc, changed);
  return 1;
}

zorInt32 zorDialNormDRCScale(zorInt32 *samples, zorUInt32 n, zorInt32 gain, zorInt32 increment,
                             zorInt32 coefficient) {
  ZOR_CHECK_PTR(samples, gain);
  for (zorUInt32 t = 0; t < n; ++t) {
    samples[t] = zor::fx::sat24((zorInt64{samples[t]} * gain + (1 << 22)) >> 23);
    // The gain is not advanced after the last sample, and n = 0 returns it unchanged.
    if (t + 1 < n)
      gain = static_cast<zorInt32>((zorInt64{gain} * coefficient + (1 << 29)) >> 30) + increment;
  }
  return gain;
}
