// Captures everything the library prints (debug log and flib printf) while
// in scope, and restores the debug enable table afterwards.
#pragma once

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

  const std::string &text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  static void sink(const char *text, size_t length, void *user);
  std::string text_;
  zorInt32 savedEnable_[ZOR_DEBUG_NUM_PRIORITIES];
};

}  // namespace zortest
