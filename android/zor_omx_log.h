/* The component's platform-log calls, tag "SoftZorK5". ZOR_OMX_LOG_AT fills
 * the "[%s %d]" that begins its format with the function name and line. */
#ifndef ZOR_OMX_LOG_H
#define ZOR_OMX_LOG_H

#include "common/zor_platform_log.h"
#include "zor_android_log.h"

#define ZOR_OMX_LOG(format, ...) \
  __android_log_print(ANDROID_LOG_INFO, ZOR_PLATFORM_LOG_TAG, format __VA_OPT__(, ) __VA_ARGS__)
#define ZOR_OMX_LOGV(format, ...) \
  __android_log_print(ANDROID_LOG_VERBOSE, ZOR_PLATFORM_LOG_TAG, format __VA_OPT__(, ) __VA_ARGS__)
#define ZOR_OMX_LOG_AT(format, ...)                                                               \
  __android_log_print(ANDROID_LOG_INFO, ZOR_PLATFORM_LOG_TAG, format, __func__, __LINE__ __VA_OPT__(, ) \
                          __VA_ARGS__)

#endif
