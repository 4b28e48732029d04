// Version reporting: the texts and serial come from the build values once
// per process, however many threads ask first.
#include "zor_omx_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zor_omx_log.h"

const zorOmxVersionRecord &zorOmxVersionOnce::get() {
  // Threads that come later wait here until the record is complete. It never changes afterwards,
  // so it can be read without a lock.
  std::call_once(once_, [this] {
    ++derivations_;
    std::snprintf(record_.revisionText, sizeof record_.revisionText, "%s-with-%d-dirty-files", values_.revision,
                  values_.dirtyFiles);
    // One byte more than is copied, and zeroed, so the 8 characters are terminated for strtoull
    // and for "%s" below.
    char digits[9] = {};
    std::memcpy(digits, record_.revisionText, 8);
    const uint64_t low = std::strtoull(digits, nullptr, 16) & 0xFFFFFFFFu;
    const uint64_t high = (static_cast<uint64_t>(values_.major & 0xFF) << 24) |
                          (static_cast<uint64_t>(values_.minor & 0xFF) << 16) |
                          (static_cast<uint64_t>(values_.patch & 0xFF) << 8);
    // Version 1.2.3 with digits "0a1b2c3d" gives a high word of 0x01020300 and the serial
    // 0x010203000a1b2c3d. Each version part is cut to 8 bits, so 256 would appear as 0.
    record_.serial = high << 32 | low;
    std::snprintf(record_.versionText, sizeof record_.versionText, "Version:%d.%d.%d.%s", values_.major,
                  values_.minor, values_.patch, digits);
  });
  return record_;
}

namespace {

zorOmxVersionOnce &thisBuild() {
  // Built on the first call, which C++ makes thread-safe, and kept until the process exits. The
  // texts returned below point into it, so callers must not free them.
  static zorOmxVersionOnce once(kZorOmxBuildValues);
  return once;
}

}  // namespace

extern "C" {

const char *code_get_version_info(void) { return thisBuild().get().versionText; }
uint64_t code_get_version_serail(void) { return thisBuild().get().serial; }
const char *code_get_git_version_info(void) { return thisBuild().get().revisionText; }
const char *code_get_last_chaned_time_info(void) { return kZorOmxBuildValues.lastChange; }
const char *code_get_build_time_info(void) { return kZorOmxBuildValues.buildTime; }
const char *code_get_build_name_info(void) { return kZorOmxBuildValues.builderName; }

int print_version_info(void) {
  // One reference serves all the derived lines, since the record is fixed once get() returns.
  const zorOmxVersionRecord &r = thisBuild().get();
  ZOR_OMX_LOG("ZOR version:%s\n", r.versionText);
  ZOR_OMX_LOG("ZOR git version:%s\n", r.revisionText);
  ZOR_OMX_LOG("ZOR version serial:%llx\n",
                      static_cast<unsigned long long>(r.serial));
  ZOR_OMX_LOG("ZOR Last Changed:%s\n", kZorOmxBuildValues.lastChange);
  ZOR_OMX_LOG("ZOR Last Build:%s\n", kZorOmxBuildValues.buildTime);
  return ZOR_OMX_LOG("ZOR Builer Name:%s\n", kZorOmxBuildValues.builderName);
}

}
