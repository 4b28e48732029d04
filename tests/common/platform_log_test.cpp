/*
 * Checks that a platform log message comes out as one tagged line, also when it is cut for length.
 */
#include "common/zor_platform_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/output_capture.h"

namespace {

TEST(PlatformLog, OneTaggedLinePerMessageWithFunctionAndLine) {
  zortest::OutputCapture capture;
  ZOR_PLATFORM_LOG("[%s %d]open file %s OK!\n", "a.bin");
  // One line below the first call, hence the - 1; the second call is at line + 2.
  const int line = __LINE__ - 1;
  ZOR_PLATFORM_LOG("[%s %d]found PCM file");
  EXPECT_EQ(capture.text(), "SoftZorK5: [TestBody " + std::to_string(line) +
                                "]open file a.bin OK!\nSoftZorK5: [TestBody " +
                                std::to_string(line + 2) + "]found PCM file\n");
}

TEST(PlatformLog, LongMessageIsCutAndStillEndsTheLine) {
  zortest::OutputCapture capture;
  const std::string big(5000, 'x');
  zorPlatformLog("T", "%s", big.c_str());
  // The 4095 characters include the tag and the final newline.
  ASSERT_EQ(capture.text().size(), 4095u);
  EXPECT_EQ(capture.text().substr(0, 4), "T: x");
  EXPECT_EQ(capture.text().back(), '\n');
}

}  // namespace
