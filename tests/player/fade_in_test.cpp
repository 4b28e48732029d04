#include <gtest/gtest.h>

#include <vector>

#include "player/zor_fade_in.h"

namespace {

TEST(FadeInGains, StepGainsAt48kHz) {
  struct Case {
    zorUInt32 frameLength;
    zorUInt32 steps;
    std::vector<zorInt32> gains;
  };
  const Case cases[] = {
      {512, 9, {635, 1996, 4116, 6994, 10632, 15028, 20182, 26096, 32768}},
      {4096, 1, {2455, 8718, 18823, 32768}},
      {10240, 0, {}},
  };
  for (const Case &c : cases) {
    struct zorFadeIn fade = {};
    zorFadeInInitialise(&fade, 48000, c.frameLength);
    EXPECT_EQ(fade.stepCount, c.steps) << c.frameLength;
    for (size_t k = 0; k < c.gains.size(); ++k) {
      EXPECT_EQ(zorFadeInStepGain(static_cast<zorInt32>(k), fade.stepCount, c.frameLength), c.gains[k])
          << c.frameLength << " step " << k;
    }
    EXPECT_EQ(zorFadeInStepGain(-1, fade.stepCount, c.frameLength), 33);
  }
}

}  // namespace
