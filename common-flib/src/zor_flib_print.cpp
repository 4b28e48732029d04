/*
 * Sends all text of the library through one replaceable sink, which is standard output until
 * another is set. The formatting calls build their text in a fixed buffer and pass it to the raw
 * print, which hands it to the sink and, on Android, to the system log as well. The verify calls
 * report a failed condition or result code through the same path. The print and verify functions
 * return 0 whatever happens, so callers learn nothing about truncation or failure from them.
 */
#include "zor_flib_print.h"

#include <cstdio>

#ifdef __ANDROID__
#include <android/log.h>
#endif

namespace {

void stdoutSink(const char *text, size_t length, void *) {
  std::fwrite(text, 1, length, stdout);
}

// Sink and user pointer belong together, and every output call passes both.
zor_flib_output_sink_t g_sink = stdoutSink;
void *g_sinkUser = nullptr;

constexpr int kFormatBufferSize = 4096;

struct ResultName {
  int value;
  const char *name;
};

// Searched by value from the top, so the order carries no meaning.
constexpr ResultName kResultNames[] = {
    {0, "k_zor_flib_result_okay"},
    {-10000, "k_zor_flib_result_error_start"},
    {-10001, "k_zor_flib_result_error_not_implemented"},
    {-10002, "k_zor_flib_result_error_out_of_memory"},
    {-10003, "k_zor_flib_result_error_unaligned_memory"},
    {-10004, "k_zor_flib_result_error_unallocated_memory"},
    {-10005, "k_zor_flib_result_error_segmentation_fault"},
    {-10006, "k_zor_flib_result_error_bad_arguments"},
    {-10007, "k_zor_flib_result_error_race_condition"},
    {-10008, "k_zor_flib_result_error_thread_create"},
    {-10009, "k_zor_flib_result_error_thread_not_registered"},
    {-10010, "k_zor_flib_result_error_thread_exit"},
    {-10011, "k_zor_flib_result_error_timer_error"},
    {-10012, "k_zor_flib_result_error_unexpected_value"},
    {-10013, "k_zor_flib_result_error_file_open"},
    {-10014, "k_zor_flib_result_error_file_read"},
    {-10015, "k_zor_flib_result_error_file_write"},
    {-10016, "k_zor_flib_result_error_file_close"},
    {-10017, "k_zor_flib_result_error_file_read_partial"},
    {-10018, "k_zor_flib_result_error_file_write_partial"},
    {-10999, "k_zor_flib_result_error_end"},
    {10000, "k_zor_flib_result_warning_start"},
    {10001, "k_zor_flib_result_warning_module_not_running"},
    {10002, "k_zor_flib_result_warning_eof"},
    {10999, "k_zor_flib_result_warning_end"},
};

void emitText(const char *text) {
  size_t n = 0;
  while (text[n] != '\0') ++n;
  zor_flib_output(text, n);
}

}  // namespace

extern "C" {

void zor_flib_set_output_sink(zor_flib_output_sink_t sink, void *user) {
  // A null sink restores standard output and also drops the user pointer.
  g_sink = sink ? sink : stdoutSink;
  g_sinkUser = sink ? user : nullptr;
}

// Takes an explicit length and bypasses the Android log, which only the raw print writes to.
void zor_flib_output(const char *text, size_t length) { g_sink(text, length, g_sinkUser); }

int zor_flib_vprintf_raw(const char *text) {
  if (!text) return 0;
  emitText(text);
#ifdef __ANDROID__
  // The text goes as the message, never as a format.
  __android_log_print(ANDROID_LOG_WARN, "ZOR", "%s", text);
#endif
  return 0;
}

int zor_flib_vprintf(const char *format, va_list args) {
  if (!format) return 0;
  char text[kFormatBufferSize];
  // Longer text is cut to 4095 characters plus the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  return zor_flib_vprintf_raw(text);
}

int zor_flib_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  zor_flib_vprintf(format, args);
  va_end(args);
  return 0;
}

int zor_flib_vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
  // A null buffer, null format or zero size leaves everything untouched; otherwise the result is
  // cut to fit and terminated.
  if (buffer && size > 0 && format) std::vsnprintf(buffer, size, format, args);
  return 0;
}

int zor_flib_snprintf(char *buffer, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  zor_flib_vsnprintf(buffer, size, format, args);
  va_end(args);
  return 0;
}

int zor_flib_verify(const char *file, int line, const char *function, const char *condition,
                    const char *format, ...) {
  // Null strings are replaced by empty ones, since formatting a null with %s is undefined. Header,
  // message and newline go out as separate writes, so a sink may receive one report in up to three
  // pieces.
  zor_flib_printf("ZOR_VERIFY(%s): file %s, line %d, function %s: ", condition ? condition : "",
                  file ? file : "", line, function ? function : "");
  if (format && format[0] != '\0') {
    va_list args;
    va_start(args, format);
    zor_flib_vprintf(format, args);
    va_end(args);
  }
  zor_flib_vprintf_raw("\n");
  return 0;
}

int zor_flib_result_verify(const char *file, int line, const char *function, int result,
                           const char *call_text) {
  // This one code is passed over silently; any other value is printed, including 0.
  if (result == 10003) return 0;
  zor_flib_printf(
      "ZOR_RESULT\n(\nfile: %s\nline: %d\nfunction: %s\nresult: %d (%s)\nresult_function: %s\n)\n",
      file ? file : "", line, function ? function : "", result, zor_flib_result_string(result),
      call_text ? call_text : "");
  return 0;
}

const char *zor_flib_result_string(int result) {
  for (const auto &entry : kResultNames)
    if (entry.value == result) return entry.name;
  // Unknown codes get a fixed text, so the result is never null and can go straight into a format.
  return "<unknown>";
}

}  // extern "C"
