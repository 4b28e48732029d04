// WAV reader over an fmemopen stream: the open, then reads of sizes taken
// from the input until one fails; every read stays inside the data length
// and hands out whole samples with their bytes reversed. The first 4 input
// bytes are control bytes (read sizes), the rest is the file. A second pass
// writes the file's data through the writer and reads it back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileio/zor_wav_file_access.h"

namespace {

void fail(int line) {
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define check(ok) ((ok) ? (void)0 : fail(__LINE__))

void readAll(const uint8_t *control, const uint8_t *file, size_t size) {
  FILE *f = fmemopen(const_cast<uint8_t *>(file), size, "rb");
  if (!f) return;
  zorInt32 isWav = 0;
  zorWavFileInfo info{};
  if (zorIsWavFile(f, &isWav) && isWav && zorWavFileInitRead(f, &info)) {
    const zorUInt32 width = zorWavBytesPerSample(info.bitsPerSample);
    check(width >= 1 && width <= 4);
    const long start = static_cast<long>(info.dataStartPos);
    std::vector<uint8_t> buffer(1 << 16);
    for (int i = 0; i < 4096; ++i) {
      const zorUInt32 count = (control[i & 3] * 257u + static_cast<zorUInt32>(i)) % buffer.size();
      const zorUInt64 before = info.bytesConsumed;
      if (!zorWavFileRead(f, buffer.data(), count, &info)) break;
      check(info.bytesConsumed == before + count / width * width);
      check(info.bytesConsumed <= info.dataLength);
      // The samples are the file's bytes, reversed per sample.
      for (zorUInt32 s = 0; s < count / width; ++s)
        for (zorUInt32 b = 0; b < width; ++b)
          check(buffer[s * width + b] == file[start + before + s * width + (width - 1 - b)]);
      zorWavIsEndofFile(f, &info);
    }
    zorWavBytesToEnd(&info);
  }
  std::fclose(f);
}

void writeAndReadBack(const uint8_t *control, const uint8_t *data, size_t size) {
  const zorUInt16 bits = static_cast<zorUInt16>(control[0] % 40);
  const zorUInt16 channels = static_cast<zorUInt16>(1 + control[1] % 8);
  std::vector<uint8_t> store(size + 64);
  FILE *f = fmemopen(store.data(), store.size(), "w+");
  if (!f) return;
  zorWavFileInfo info{};
  zorUInt32 written = 7;
  const zorInt32 ok = zorWavFileInitWrite(f, &info, channels, 48000, bits, &written);
  check(written == 0);
  check(ok == (zorWavBytesPerSample(bits) != 0));
  if (ok) {
    size_t at = 0;
    for (int i = 0; at < size; ++i) {
      const size_t n = std::min<size_t>(size - at, 1 + control[2 + (i & 1)]);
      check(zorWavFileWrite(f, data + at, static_cast<zorUInt32>(n), &info, 1));
      at += n;
    }
    std::fflush(f);
    zorWavFileInfo back{};
    check(zorWavFileInitRead(f, &back));
    check(back.dataLength == size && back.bitsPerSample == bits && back.numChannels == channels);
    const zorUInt32 width = zorWavBytesPerSample(bits);
    std::vector<uint8_t> got(size + 1);
    check(zorWavFileRead(f, got.data(), static_cast<zorUInt32>(size), &back));
    for (size_t s = 0; s < size / width; ++s)
      for (zorUInt32 b = 0; b < width; ++b) check(got[s * width + b] == data[s * width + width - 1 - b]);
  }
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  readAll(data, data + 4, size - 4);
  writeAndReadBack(data, data + 4, std::min<size_t>(size - 4, 4096));
  return 0;
}
