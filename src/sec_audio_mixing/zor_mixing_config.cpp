/*
 * Sets three fields of a mixer record and leaves the rest to the caller's zeroing; validation
 * looks at nothing but the pointer.
 */
#include "sec_audio_mixing/zor_mixing_config.h"

#include "common/zor_debug.h"

extern "C" void zorMixingInitConfig(zorMixingConfig *config) {
  ZOR_CHECK_PTR_VOID(config);
  config->oneToOneMode = 0;
  config->solo = 0;
  config->userMixRatio = ZOR_MIXING_DEFAULT_USER_MIX_RATIO;
}

extern "C" zorInt32 zorMixingValidateConfig(const zorMixingConfig *config) {
  if (config == nullptr) ZOR_ASSERT_REPORT(config);
  return zorTrue;
}
