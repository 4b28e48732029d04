/*
 * Checks which fields the mixing defaults reset, and how the initialiser and validator handle a
 * null record.
 */
#include "sec_audio_mixing/zor_mixing_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/output_capture.h"

namespace {

// Four fields are set beforehand: two must return to zero and two must survive, so callers need to
// clear a new record themselves.
TEST(MixingConfig, DefaultsOnAZeroedRecordTouchOnlyTheirFields) {
  zorMixingConfig config;
  std::memset(&config, 0, sizeof config);
  config.oneToOneMode = 1;
  config.solo = 2;
  config.hdDvdMixing = 1;
  config.coeffsValid = 1;
  zorMixingInitConfig(&config);
  EXPECT_EQ(config.oneToOneMode, 0u);
  EXPECT_EQ(config.solo, 0u);
  EXPECT_EQ(config.userMixRatio, 0x39999999);
  EXPECT_EQ(config.hdDvdMixing, 1u);
  EXPECT_EQ(config.coeffsValid, 1u);
  EXPECT_EQ(zorMixingValidateConfig(&config), 1);
}

TEST(MixingConfig, NullRecordIsReportedAndValidationStillPasses) {
  zortest::OutputCapture out;
  zorMixingInitConfig(nullptr);
  EXPECT_EQ(zorMixingValidateConfig(nullptr), 1);
  EXPECT_NE(out.text().find("Assertion failed, reason"), std::string::npos);
}

}  // namespace
