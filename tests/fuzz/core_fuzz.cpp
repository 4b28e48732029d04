// Arbitrary bytes (stream order) decoded as one core frame through the core
// decoder's calls in their calling order: header, sub-frames with the Rev2
// block, sub-sub-frames with reconstruction, optional information. No read or
// write may leave a buffer or a record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zor_debug.h"
#include "support/bit_writer.h"
#include "support/core_decode_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 4 || size > 65536) return 0;
  static zortest::CoreDecoderRecords *records = new zortest::CoreDecoderRecords;
  records->reset();
  const std::vector<uint8_t> stream(data, data + size);
  const auto words = zortest::layoutBytes(stream, zortest::Layout::kWords32);
  // The segment ends where the input does, mid-word included.
  zortest::decodeCoreFrame(*records, words, size * 8);
  // A second frame on the same records exercises carried history.
  zortest::decodeCoreFrame(*records, words, size * 8);
  return 0;
}
