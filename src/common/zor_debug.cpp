/*
 * Writes prioritised messages to the output sink when their flag in a process-wide table is set,
 * and lets callers switch those flags. Functions that index the tables check the priority first,
 * and all but the name lookup report a bad one through the sink.
 */
#include "common/zor_debug.h"

#include <cstdarg>
#include <cstdio>

#include "zor_flib_print.h"

zorInt32 zorDebugPriorityEnabled[ZOR_DEBUG_NUM_PRIORITIES] = {1, 0, 0, 0, 0};

namespace {

constexpr const char *kPriorityNames[ZOR_DEBUG_NUM_PRIORITIES] = {"CRIT", "DEBG", "INFO", "WARN",
                                                                  "INFO"};

void setFlag(zorInt32 &flag, zorInt32 value) { __atomic_store_n(&flag, value, __ATOMIC_RELAXED); }

void emit(const char *text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  zor_flib_output(text, n);
}

// True means the priority was out of range and has been reported, so the caller must return before
// indexing a table. The line printed is that of the check in the called function.
bool reportInvalid(zorInt32 priority, int line) {
  if (priority >= 0 && priority < ZOR_DEBUG_NUM_PRIORITIES) return false;
  // In pieces: the source path has no length bound.
  char text[64];
  emit("[");
  emit(__FILE__);
  std::snprintf(text, sizeof text, "][%05d][%s][Invalid debug priority %d]\n", line, "CRIT",
                static_cast<int>(priority));
  emit(text);
  return true;
}

}  // namespace

extern "C" {

void zorDebug(zorInt32 priority, const char *function, zorInt32 line, const char *format, ...) {
  if (reportInvalid(priority, __LINE__)) return;
  // The range check must come first, because this test reduces the priority modulo 5 and would
  // treat 7 as 2. Direct calls that bypass the ZOR_DEBUG macro are filtered here.
  if (!zorDebugPriorityIsEnabled(static_cast<unsigned>(priority))) return;
  char text[4096];
  std::snprintf(text, sizeof text, "[%s][%05d][%s][", function ? function : "",
                static_cast<int>(line), kPriorityNames[priority]);
  emit(text);
  if (format) {
    va_list args;
    va_start(args, format);
    // Reuses the buffer, which is possible because the prefix has already been emitted.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    emit(text);
  }
  emit("]\n");
}

void zorDebugEnablePriority(zorInt32 priority) {
  if (reportInvalid(priority, __LINE__)) return;
  setFlag(zorDebugPriorityEnabled[priority], 1);
}

void zorDebugDisablePriority(zorInt32 priority) {
  if (reportInvalid(priority, __LINE__)) return;
  setFlag(zorDebugPriorityEnabled[priority], 0);
}

void zorDebugEnableAllPriorities(void) {
  for (auto &flag : zorDebugPriorityEnabled) setFlag(flag, 1);
}

void zorDebugDisableAllPriorities(void) {
  for (auto &flag : zorDebugPriorityEnabled) setFlag(flag, 0);
}

const char *zorDebugGetPriorityName(zorInt32 priority) {
  if (priority < 0 || priority >= ZOR_DEBUG_NUM_PRIORITIES) return "UNKN";
  return kPriorityNames[priority];
}

}  // extern "C"
