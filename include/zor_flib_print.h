/* Print and verification helpers of the filter-bank and mathematics library. */
#ifndef ZOR_FLIB_PRINT_H
#define ZOR_FLIB_PRINT_H

#include <stdarg.h>

#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Result codes of the filter-bank and mathematics library: errors negative,
 * warnings positive, each range bracketed by its _start and _end values. */
typedef enum {
  k_zor_flib_result_okay = 0,
  k_zor_flib_result_error_start = -10000,
  k_zor_flib_result_error_not_implemented = -10001,
  k_zor_flib_result_error_out_of_memory = -10002,
  k_zor_flib_result_error_unaligned_memory = -10003,
  k_zor_flib_result_error_unallocated_memory = -10004,
  k_zor_flib_result_error_segmentation_fault = -10005,
  k_zor_flib_result_error_bad_arguments = -10006,
  k_zor_flib_result_error_race_condition = -10007,
  k_zor_flib_result_error_thread_create = -10008,
  k_zor_flib_result_error_thread_not_registered = -10009,
  k_zor_flib_result_error_thread_exit = -10010,
  k_zor_flib_result_error_timer_error = -10011,
  k_zor_flib_result_error_unexpected_value = -10012,
  k_zor_flib_result_error_file_open = -10013,
  k_zor_flib_result_error_file_read = -10014,
  k_zor_flib_result_error_file_write = -10015,
  k_zor_flib_result_error_file_close = -10016,
  k_zor_flib_result_error_file_read_partial = -10017,
  k_zor_flib_result_error_file_write_partial = -10018,
  k_zor_flib_result_error_end = -10999,
  k_zor_flib_result_warning_start = 10000,
  k_zor_flib_result_warning_module_not_running = 10001,
  k_zor_flib_result_warning_eof = 10002,
  k_zor_flib_result_warning_end = 10999
} zor_flib_result_t;

/* Formats (at most 4095 characters) and emits to standard output and the
 * platform log. Result 0. */
int zor_flib_printf(const char *format, ...) ZOR_PRINTF_LIKE(1, 2);
int zor_flib_vprintf(const char *format, va_list args);
/* Emits a finished text unchanged; it is never used as a format. Result 0. */
int zor_flib_vprintf_raw(const char *text);
/* Bounded formatting into the caller's buffer; the result is always 0. */
int zor_flib_snprintf(char *buffer, size_t size, const char *format, ...) ZOR_PRINTF_LIKE(3, 4);
int zor_flib_vsnprintf(char *buffer, size_t size, const char *format, va_list args);
/* The ZOR_VERIFY report of a failed argument or invariant test. Result 0. */
int zor_flib_verify(const char *file, int line, const char *function, const char *condition,
                    const char *format, ...) ZOR_PRINTF_LIKE(5, 6);
/* The ZOR_RESULT report of a failed call; silent for 10003. Result 0. */
int zor_flib_result_verify(const char *file, int line, const char *function, int result,
                           const char *call_text);
/* The name of a result code, or "<unknown>". */
const char *zor_flib_result_string(int result);

/* Where emitted text goes. The default writes to standard output (and, in an
 * Android build, to the platform log). Tests install a sink to capture it;
 * passing a null sink restores the default. */
typedef void (*zor_flib_output_sink_t)(const char *text, size_t length, void *user);
void zor_flib_set_output_sink(zor_flib_output_sink_t sink, void *user);
/* Writes text to the current sink (no formatting, no platform log). */
void zor_flib_output(const char *text, size_t length);

ZOR_EXTERN_C_END

/* 1 when the condition holds; otherwise the report is printed and the value
 * is 0, so a caller can write: if (!ZOR_VERIFY(n == 32, "...")) return -10006; */
#define ZOR_VERIFY(cond, ...)                                                            \
  ((cond) ? 1                                                                            \
          : (zor_flib_verify(__FILE__, __LINE__, __func__, #cond, "" __VA_ARGS__), \
             0))
#define ZOR_RESULT(result, call_text) \
  zor_flib_result_verify(__FILE__, __LINE__, __func__, (result), (call_text))

#endif
