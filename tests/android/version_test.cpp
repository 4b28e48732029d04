// Version queries: the texts and serial derived from the build values,
// once, and the six log lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/output_capture.h"
#include "zor_omx_version.h"

namespace {

TEST(VersionReporting, DerivedFromTheValues) {
  const zorOmxBuildValues values = {3, 4, 5, "0123abcdef0123456789abcdef0123456789abcd", 2, "Date: x", " y", "z"};
  zorOmxVersionOnce once(values);
  const zorOmxVersionRecord &r = once.get();
  // The high word holds major, minor and patch in its top three bytes and zero in the lowest: 3,
  // 4, 5 gives 0x03040500. The low word is the first eight hex digits of the revision.
  EXPECT_EQ(r.serial >> 32, 0x03040500u);
  EXPECT_EQ(r.serial & 0xFFFFFFFFu, 0x0123abcdu);
  EXPECT_STREQ(r.revisionText, "0123abcdef0123456789abcdef0123456789abcd-with-2-dirty-files");
  EXPECT_STREQ(r.versionText, "Version:3.4.5.0123abcd");
  // A second call returns the same stored record and does not derive it again.
  EXPECT_EQ(&once.get(), &r);
  EXPECT_EQ(once.derivations(), 1);
}

TEST(VersionReporting, ConcurrentFirstCallsDeriveOnce) {
  // With ffffffff as the low word, a sign-extended value would overwrite the high word, and
  // 0x01020300 would be lost.
  const zorOmxBuildValues values = {1, 2, 3, "ffffffff00000000000000000000000000000000", 0, "", "", ""};
  zorOmxVersionOnce once(values);
  std::vector<std::thread> threads;
  std::vector<uint64_t> serials(8);
  // Each thread writes its own element of a vector sized beforehand, so the writes need no lock;
  // the results are read only after the joins.
  for (int k = 0; k < 8; ++k) threads.emplace_back([&, k] { serials[k] = once.get().serial; });
  for (auto &t : threads) t.join();
  EXPECT_EQ(once.derivations(), 1);
  for (uint64_t s : serials) EXPECT_EQ(s, 0x01020300FFFFFFFFull);
}

// This build's values: the queries agree with each other and the log lines.
TEST(VersionReporting, ThisBuildsQueriesAndLog) {
  const std::string revision = code_get_git_version_info();
  ASSERT_GE(revision.size(), 40u);
  // Position 40 is the first character that is not a lower-case hex digit, so exactly 40 digits
  // precede the suffix.
  EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"), 40u);
  EXPECT_EQ(revision.compare(40, 6, "-with-"), 0);
  EXPECT_EQ(code_get_version_serail() & 0xFFFFFFFFu, std::stoull(revision.substr(0, 8), nullptr, 16));
  EXPECT_EQ(code_get_version_serail() & (0xFFull << 32), 0u);  // bits 0-7 of the high word
  // These are char pointers, so this compares addresses: repeated calls return the same storage.
  EXPECT_EQ(code_get_version_info(), code_get_version_info());
  char version[64];
  std::snprintf(version, sizeof version, "Version:%d.%d.%d.%s", kZorOmxBuildValues.major, kZorOmxBuildValues.minor,
                kZorOmxBuildValues.patch, revision.substr(0, 8).c_str());
  EXPECT_STREQ(code_get_version_info(), version);
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(std::string(code_get_last_chaned_time_info()).rfind("Date: ", 0), 0u);
  EXPECT_EQ(code_get_build_time_info()[0], ' ');

  zortest::OutputCapture out;
  print_version_info();
  char serial[40];
  // No zero padding: a serial of 0x0304050001234567 is printed as 304050001234567.
  std::snprintf(serial, sizeof serial, "%llx", static_cast<unsigned long long>(code_get_version_serail()));
  const std::string expected = std::string("SoftZorK5: ZOR version:") + version + "\n" +
                               "SoftZorK5: ZOR git version:" + revision + "\n" + "SoftZorK5: ZOR version serial:" +
                               serial + "\n" + "SoftZorK5: ZOR Last Changed:" + code_get_last_chaned_time_info() +
                               "\n" + "SoftZorK5: ZOR Last Build:" + code_get_build_time_info() + "\n" +
                               "SoftZorK5: ZOR Builer Name:" + code_get_build_name_info() + "\n";
  // The whole text is compared, so line order, prefixes and the final newline all count.
  EXPECT_EQ(out.text(), expected);
}

}  // namespace
