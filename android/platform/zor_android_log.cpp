/*
 * Formats a message into a fixed buffer, cutting it at 4095 characters, and passes the finished
 * text through "%s" so that percent signs in it are not read again.
 */
#include "zor_android_log.h"

#include <cstdarg>
#include <cstdio>

#include "common/zor_platform_log.h"

extern "C" int __android_log_print(int /*prio*/, const char *tag, const char *fmt, ...) {
  char text[4096];
  text[0] = '\0';
  if (fmt) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
  }
  zorPlatformLog(tag, "%s", text);
  return 1;
}
