/* Stand-in for the platform's log (Android's info-priority print), used by
 * the component and the file layer for their "[%s %d]" lines. Each message
 * becomes one line "<tag>: <message>" on the output sink of the debug log
 * (zor_flib_output); a newline is added when the message has none. Always
 * enabled, as the platform log is. A message longer than 4095 characters is
 * cut there. */
#ifndef ZOR_PLATFORM_LOG_H
#define ZOR_PLATFORM_LOG_H

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Tag of every message of the library and its component. */
#define ZOR_PLATFORM_LOG_TAG "SoftZorK5"

void zorPlatformLog(const char *tag, const char *format, ...) ZOR_PRINTF_LIKE(2, 3);

ZOR_EXTERN_C_END

/* Call-site form for formats that begin "[%s %d]": the function name and the
 * line fill those two fields. */
#define ZOR_PLATFORM_LOG(format, ...) \
  zorPlatformLog(ZOR_PLATFORM_LOG_TAG, format, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

#endif
