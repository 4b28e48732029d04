/* The platform log of the media component (tagged, prioritised lines). On the
 * device the lines go to the platform's log; elsewhere they go to the debug
 * log's output sink as "[tag][P] text", so tests capture them with the rest
 * of the library's output. Priorities are the platform's: 2 verbose,
 * 3 debug, 4 info, 5 warning, 6 error, 7 fatal. */
#ifndef ZOR_PLATFORM_LOG_H
#define ZOR_PLATFORM_LOG_H

#include "zor_types.h"

#define ZOR_PLATFORM_LOG_INFO 4
/* Tag of the decoder component's lines. */
#define ZOR_PLATFORM_LOG_TAG "SoftZorK5"

ZOR_EXTERN_C_BEGIN

/* Formats at most 1023 characters; a line without a final newline gets one
 * off the device. The format is the caller's own text, never stream data. */
void zorPlatformLog(zorInt32 priority, const char *tag, const char *format, ...)
    ZOR_PRINTF_LIKE(3, 4);

ZOR_EXTERN_C_END

#endif
