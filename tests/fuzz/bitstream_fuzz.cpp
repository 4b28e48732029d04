// Arbitrary bytes through the layout conversion, then a sequence of reader
// operations driven by the same bytes: no read or write may leave the buffer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zor_bitstream.h"
#include "common/zor_crc16.h"
#include "common/zor_debug.h"

// Copies the input into a zeroed, padded word buffer, ends the segment at the exact input length
// and converts it, then runs up to 256 operations on that one segment. Each operation starts where
// the one before it left the reader, and the reader's position is checked after each.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 4) return 0;
  const size_t words = (size + 3) / 4;
  std::vector<zorUInt32> buf(words + ZOR_BITSTREAM_PADDING_BYTES / 4, 0);
  std::memcpy(buf.data(), data, size);
  zorBitstreamSegment seg;
  zorBitstreamInitSegment(buf.data(), static_cast<zorUInt32>(words), &seg);
  // The end may fall inside a word: 7 bytes give word 1, bit 24.
  const zorBitstreamPosition end{static_cast<zorUInt32>(size / 4), static_cast<zorUInt8>((size % 4) * 8)};
  zorBitstreamSetEndToPosition(&seg, &end);
  EndiannessConversion(&seg);

  // Operation codes from the tail of the input.
  size_t op = 0;
  for (int i = 0; i < 256 && op < size; ++i, ++op) {
    // Codes are read backwards from the last byte. The low three bits pick the operation and the
    // upper five its size: 0x2B is operation 3 with n = 5, a skip of 35 bits.
    const uint8_t c = data[size - 1 - op];
    const int n = c >> 3;
    switch (c & 7) {
      case 0: (void)zorBitstreamExtractBitsUnsigned(&seg, n + 1); break;
      case 1: (void)zorBitstreamExtractBitsSigned(&seg, n + 1); break;
      case 2: (void)zorBitstreamLookaheadBitsUnsigned(&seg, n + 1); break;
      case 3: zorBitstreamFastForwardBits(&seg, n * 7); break;
      case 4: zorBitstreamRewindBits(&seg, n * 5); break;
      case 5: (n & 1) ? zorBitstreamMoveTo8BitBoundary(&seg) : zorBitstreamMoveTo32BitBoundary(&seg); break;
      case 6: {
        zorUInt16 crc = 0xFFFF;
        zorDecoderCrc16UpdateBulk(&seg, &crc, n * 37);
        break;
      }
      case 7: {
        zorBitstreamPosition p;
        zorBitstreamGetCurrentBitPosition(&seg, &p);
        zorBitstreamSetStartToPosition(&seg, &p);
        break;
      }
    }
    // Must hold even when an operation asked for more bits than remain.
    if (seg.bitsLeft < 0 || seg.bitOffset > 31) __builtin_trap();
  }
  return 0;
}
