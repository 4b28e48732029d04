/*
 * Collects the library's printed text in a string under a lock for the object's lifetime, then
 * writes the saved priority table back.
 */
#include "support/output_capture.h"

#include <algorithm>

namespace zortest {

OutputCapture::OutputCapture() {
  std::copy(std::begin(zorDebugPriorityEnabled), std::end(zorDebugPriorityEnabled), savedEnable_);
  zor_flib_set_output_sink(&OutputCapture::sink, this);
}

OutputCapture::~OutputCapture() {
  // The sink is detached first, because it holds `this`.
  zor_flib_set_output_sink(nullptr, nullptr);
  std::copy(std::begin(savedEnable_), std::end(savedEnable_), zorDebugPriorityEnabled);
}

void OutputCapture::sink(const char *text, size_t length, void *user) {
  auto *self = static_cast<OutputCapture *>(user);
  std::lock_guard<std::mutex> guard(self->lock_);
  self->text_.append(text, length);
}

}  // namespace zortest
