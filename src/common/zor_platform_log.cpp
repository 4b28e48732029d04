/*
 * Builds one tagged message in a fixed buffer, makes sure it ends in a newline and passes it to
 * the output sink.
 */
#include "common/zor_platform_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zor_flib_print.h"

extern "C" void zorPlatformLog(const char *tag, const char *format, ...) {
  char text[4096];
  int n = std::snprintf(text, sizeof text, "%s: ", tag ? tag : "");
  if (n < 0) return;
  // snprintf returns the untruncated length, so a long tag must be clamped to the buffer.
  std::size_t used = static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n)
                                                                : sizeof text - 1;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, sizeof text - used, format, args);
    va_end(args);
  }
  std::size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '\n') {
    // In a full buffer the newline replaces the last character, leaving room for the terminator.
    if (length == sizeof text - 1) --length;
    text[length++] = '\n';
    text[length] = '\0';
  }
  zor_flib_output(text, length);
}
