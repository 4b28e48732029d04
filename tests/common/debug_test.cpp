/*
 * Pins the text the debug logger prints and the rules for which priorities print. Output is read
 * back through OutputCapture. The enable flags are shared state that outlives a call, so several
 * tests set the flags they need before logging.
 */
#include "common/zor_debug.h"

#include <gtest/gtest.h>

#include "support/output_capture.h"

namespace {

using zortest::OutputCapture;

TEST(Debug, OnlyCriticalIsEnabledAtStart) {
  OutputCapture out;
  zorDebug(1, "someFunction", 12, "stream error");
  EXPECT_EQ(out.text(), "");
  zorDebug(0, "someFunction", 42, "bad %d", 7);
  EXPECT_EQ(out.text(), "[someFunction][00042][CRIT][bad 7]\n");
}

TEST(Debug, TagsForEachPriority) {
  OutputCapture out;
  zorDebugEnableAllPriorities();
  // Priorities 2 and 4 share the INFO tag, so the tag alone does not identify the priority.
  const char *expected[] = {"CRIT", "DEBG", "INFO", "WARN", "INFO"};
  for (int p = 0; p < 5; ++p) {
    out.clear();
    zorDebug(p, "f", 7, "m");
    EXPECT_EQ(out.text(), std::string("[f][00007][") + expected[p] + "][m]\n") << p;
    EXPECT_STREQ(zorDebugGetPriorityName(p), expected[p]);
  }
  EXPECT_STREQ(zorDebugGetPriorityName(5), "UNKN");
  EXPECT_STREQ(zorDebugGetPriorityName(-1), "UNKN");
}

TEST(Debug, DisabledPrioritiesPrintNothing) {
  OutputCapture out;
  // Everything is switched on first, so the silence below comes from the two disable calls, and
  // priority 3 shows that another one keeps printing.
  zorDebugEnableAllPriorities();
  zorDebugDisablePriority(4);
  zorDebugDisablePriority(2);
  zorDebug(4, "f", 1, "detail");
  zorDebug(2, "f", 1, "info");
  EXPECT_EQ(out.text(), "");
  zorDebug(3, "f", 1, "warn");
  EXPECT_EQ(out.text(), "[f][00001][WARN][warn]\n");
  zorDebugDisableAllPriorities();
  out.clear();
  zorDebug(0, "f", 1, "crit");
  EXPECT_EQ(out.text(), "");
}

TEST(Debug, InvalidPriorityIsReportedEvenWhenAllAreOff) {
  OutputCapture out;
  zorDebugDisableAllPriorities();
  zorDebug(7, "f", 1, "never");
  EXPECT_NE(out.text().find("][CRIT][Invalid debug priority 7]\n"), std::string::npos) << out.text();
  out.clear();
  zorDebugEnablePriority(9);
  EXPECT_NE(out.text().find("Invalid debug priority 9"), std::string::npos);
  // Rejecting priority 9 must leave all five flags off.
  for (int p = 0; p < 5; ++p) EXPECT_EQ(zorDebugPriorityEnabled[p], 0);
}

TEST(Debug, MacroSkipsArgumentsWhenDisabled) {
  OutputCapture out;
  int evaluated = 0;
  // Counts its own calls, which shows whether the macro evaluated its arguments.
  auto touch = [&] { return ++evaluated; };
  ZOR_DEBUG(ZOR_DEBUG_DETAIL, "%d", touch());
  EXPECT_EQ(evaluated, 0);
  zorDebugEnablePriority(ZOR_DEBUG_DETAIL);
  ZOR_DEBUG(ZOR_DEBUG_DETAIL, "%d", touch());
  EXPECT_EQ(evaluated, 1);
  EXPECT_NE(out.text().find("][INFO][1]\n"), std::string::npos);
}

TEST(Debug, AssertionReportNamesTheFunction) {
  OutputCapture out;
  ZOR_ASSERT_REPORT(nullptr);
  // GoogleTest puts a test's code in a method called TestBody, which is the name the macro picks
  // up.
  EXPECT_NE(out.text().find("[TestBody]["), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("][CRIT][Assertion failed, reason "), std::string::npos);
}

}  // namespace

namespace {

TEST(Debug, PercentInAnArgumentIsPrintedAsText) {
  zortest::OutputCapture out;
  // The argument must not be used as a format string again; %n would then write through a missing
  // pointer.
  zorDebug(0, "f", 3, "%s", "100% %d %n");
  EXPECT_EQ(out.text(), "[f][00003][CRIT][100% %d %n]\n");
}

}  // namespace
