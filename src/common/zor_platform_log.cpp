#include "common/zor_platform_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zor_flib_print.h"

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace {

constexpr std::size_t kLineBytes = 1024;

[[maybe_unused]] char priorityLetter(zorInt32 priority) {
  constexpr char kLetters[] = "??VDIWEF";
  return priority >= 0 && priority <= 7 ? kLetters[priority] : '?';
}

}  // namespace

extern "C" void zorPlatformLog(zorInt32 priority, const char *tag, const char *format, ...) {
  if (!format) return;
  char text[kLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
#ifdef __ANDROID__
  __android_log_print(priority, tag ? tag : "", "%s", text);
#else
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "[%s][%c] ", tag ? tag : "", priorityLetter(priority));
  zor_flib_output(prefix, std::strlen(prefix));
  const std::size_t n = std::strlen(text);
  zor_flib_output(text, n);
  if (n == 0 || text[n - 1] != '\n') zor_flib_output("\n", 1);
#endif
}
