/*
 * Checks the print helpers and the two report functions by comparing captured output with whole
 * strings or fragments. It also covers the result names and the ZOR_VERIFY macro, which reports a
 * failed check and yields 0 or 1, so a caller can test it in a condition.
 */
#include "zor_flib_print.h"

#include <gtest/gtest.h>

#include <string>

#include "support/output_capture.h"

namespace {

using zortest::OutputCapture;

TEST(FlibPrint, PrintfFormatsAndRawPassesPercentUnchanged) {
  OutputCapture out;
  // The return value is 0 on success, not the number of characters as with printf.
  EXPECT_EQ(zor_flib_printf("%d%%", 50), 0);
  EXPECT_EQ(out.text(), "50%");
  out.clear();
  EXPECT_EQ(zor_flib_vprintf_raw("100% %s %n"), 0);
  EXPECT_EQ(out.text(), "100% %s %n");
}

TEST(FlibPrint, LongOutputIsCutAt4095Characters) {
  OutputCapture out;
  std::string longText(5000, 'x');
  zor_flib_printf("%s", longText.c_str());
  EXPECT_EQ(out.text().size(), 4095u);
}

TEST(FlibPrint, SnprintfIsBoundedAndReturnsZero) {
  char buffer[8] = {};
  EXPECT_EQ(zor_flib_snprintf(buffer, sizeof buffer, "%s", "abcdefghijk"), 0);
  // Seven characters and the terminator fill the 8 bytes; the cut is not signalled, since the call
  // still returns 0.
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(zor_flib_snprintf(buffer, sizeof buffer, "%d", 12), 0);
  EXPECT_STREQ(buffer, "12");
}

TEST(FlibPrint, VerifyReport) {
  OutputCapture out;
  zor_flib_verify("a.c", 12, "fn", "n == 32", "subband_count should be either %d or %d", 32, 64);
  EXPECT_EQ(out.text(),
            "ZOR_VERIFY(n == 32): file a.c, line 12, function fn: subband_count should be either "
            "32 or 64\n");
  out.clear();
  // A null format leaves the message empty but keeps the prefix and the newline.
  zor_flib_verify("a.c", 1, "fn", "p", nullptr);
  EXPECT_EQ(out.text(), "ZOR_VERIFY(p): file a.c, line 1, function fn: \n");
}

TEST(FlibPrint, ResultReport) {
  OutputCapture out;
  zor_flib_result_verify("b.c", 3, "g", -10006, "init(x)");
  EXPECT_EQ(out.text(),
            "ZOR_RESULT\n(\nfile: b.c\nline: 3\nfunction: g\nresult: -10006 "
            "(k_zor_flib_result_error_bad_arguments)\nresult_function: init(x)\n)\n");
  out.clear();
  // 10003 must print nothing, while the negative result above gives a full report.
  zor_flib_result_verify("b.c", 3, "g", 10003, "init(x)");
  EXPECT_EQ(out.text(), "");
}

// The names have gaps: -10018 and -10999 are known, but -10019 between them is not, so a lookup
// must not treat the codes as one unbroken range.
TEST(FlibPrint, ResultNames) {
  struct Case {
    int value;
    const char *name;
  } cases[] = {
      {0, "k_zor_flib_result_okay"},
      {-10008, "k_zor_flib_result_error_thread_create"},
      {-10018, "k_zor_flib_result_error_file_write_partial"},
      {-10999, "k_zor_flib_result_error_end"},
      {10002, "k_zor_flib_result_warning_eof"},
      {10003, "<unknown>"},
      {-10019, "<unknown>"},
      {1, "<unknown>"},
  };
  for (const auto &c : cases) EXPECT_STREQ(zor_flib_result_string(c.value), c.name) << c.value;
}

}  // namespace

namespace {

int checkedBandCount(int n) {
  if (!ZOR_VERIFY(n == 32 || n == 64, "subband_count should be either 32 or 64")) return -10006;
  return 0;
}

TEST(FlibPrint, VerifyMacroYieldsTheCheckResult) {
  OutputCapture out;
  EXPECT_EQ(checkedBandCount(32), 0);
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(checkedBandCount(48), -10006);
  EXPECT_NE(out.text().find("ZOR_VERIFY(n == 32 || n == 64): file "), std::string::npos);
  EXPECT_NE(out.text().find(": subband_count should be either 32 or 64\n"), std::string::npos);
  out.clear();
  const int value = 3;
  EXPECT_EQ(ZOR_VERIFY(value == 4), 0);  // no message: the report ends after the function
  EXPECT_NE(out.text().find("function TestBody: \n"), std::string::npos) << out.text();
  EXPECT_EQ(ZOR_VERIFY(value == 3, "never %d", value), 1);
}

}  // namespace
