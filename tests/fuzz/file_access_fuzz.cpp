// File access layer over an fmemopen stream: classification of any bytes as
// WAV, HD container or raw stream, then buffered reads, word reads and seeks
// of sizes taken from the input. The first 6 input bytes are control bytes,
// the rest is the file. Checks: the bytes delivered never exceed the data
// the file declares, the read buffer invariant holds, and reading ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileio/zor_file_access.h"

namespace {

void fail(int line) {
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define check(ok) ((ok) ? (void)0 : fail(__LINE__))

zorUInt64 declaredBytes(const zorFileDescriptor &d) {
  switch (d.fileType) {
    case ZOR_FILE_TYPE_WAV:
      return d.format.wav.dataLength;
    case ZOR_FILE_TYPE_HD:
      return d.format.hd.streamData.payloadLength;
    default:
      return d.format.rawFileLength;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 6) return 0;
  const uint8_t *control = data;
  static zorFileDescriptor d;
  std::memset(&d, 0, sizeof d);
  d.file = fmemopen(const_cast<uint8_t *>(data + 6), size - 6, "rb");
  if (!d.file) return 0;
  if (zorClassifyInputFile(&d)) {
    const zorUInt64 limit = declaredBytes(d);
    std::vector<uint8_t> buffer(8192);
    zorUInt64 total = 0;
    int seeks = 0;
    for (int i = 0; i < 200000; ++i) {
      const uint8_t c = control[i % 6];
      if ((c & 15) == 0 && seeks < 3) {
        ++seeks;
        // A failed seek leaves the position open: reading ends there.
        if (!zorSeekInToFile(&d, static_cast<zorUInt64>(c) * 97, 0)) break;
        total = 0;  // a seek may go back
        continue;
      }
      bool ok;
      zorUInt32 n;
      if (c & 1) {
        const zorUInt32 words = 1 + (c * 13u + static_cast<zorUInt32>(i)) % 2048;
        n = words * 4;
        ok = zorFileStreamRead(&d, reinterpret_cast<zorUInt32 *>(buffer.data()), words);
      } else {
        n = 1 + (c * 37u + static_cast<zorUInt32>(i)) % 8192;
        ok = zorReadAudioDataFromFile(&d, buffer.data(), n);
      }
      check(d.readBuffer.endOfData >= d.readBuffer.currentPosition);
      check(d.readBuffer.endOfData <= ZOR_FILE_READ_BUFFER_BYTES);
      if (!ok) break;
      total += n;
      check(total <= limit);
    }
    zorIsEndOfFile(&d);
  }
  zorCloseFile(&d);
  return 0;
}
