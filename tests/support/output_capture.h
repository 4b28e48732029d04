// Captures everything the library prints (debug log and flib printf) while
// in scope, and restores the debug enable table afterwards.
#pragma once

#include <mutex>
#include <string>

#include "common/zor_debug.h"
#include "zor_flib_print.h"

namespace zortest {

class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture &) = delete;
  OutputCapture &operator=(const OutputCapture &) = delete;

  // Read once the threads that print are done.
  const std::string &text() const { return text_; }
  void clear() {
    std::lock_guard<std::mutex> guard(lock_);
    text_.clear();
  }

 private:
  static void sink(const char *text, size_t length, void *user);
  std::mutex lock_;  // the component's thread prints beside the test's
  std::string text_;
  zorInt32 savedEnable_[ZOR_DEBUG_NUM_PRIORITIES];
};

}  // namespace zortest
