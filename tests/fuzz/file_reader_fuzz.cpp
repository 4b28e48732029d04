// File reader over memory callbacks: any bytes as a stream, frames read to
// the end with seeks by frame, time and timecode samples in between. The
// first 4 input bytes are control bytes (which seeks, where, how large the
// reads of the storage are), the rest is the stream. Checks: a frame flag
// comes with a frame, reading ends, and the reader never asks the storage
// for more than its input buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zor_file_reader.h"

namespace {

void fail(int line) {
  std::fprintf(stderr, "check failed at line %d\n", line);
  std::abort();
}
#define check(ok) ((ok) ? (void)0 : fail(__LINE__))

struct Storage {
  const uint8_t *data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  uint32_t maxRead = 1;
};

zorInt32 sOpen(void *u) {
  static_cast<Storage *>(u)->pos = 0;
  return 1;
}
zorInt32 sClose(void *) { return 1; }
zorInt32 sRead(zorUInt8 *buffer, zorUInt32 max, zorUInt32 *count, void *u) {
  auto *s = static_cast<Storage *>(u);
  check(max <= ZOR_FILE_READER_INPUT_BYTES);
  size_t n = s->size - s->pos;
  if (n > max) n = max;
  if (n > s->maxRead) n = s->maxRead;
  std::memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  *count = static_cast<zorUInt32>(n);
  return 1;
}
zorInt32 sEnd(void *u) {
  auto *s = static_cast<Storage *>(u);
  return s->pos >= s->size;
}
zorInt32 sSeek(zorUInt64 offset, zorUInt32 base, void *u) {
  auto *s = static_cast<Storage *>(u);
  if (offset + base > s->size) return 0;
  s->pos = static_cast<size_t>(offset + base);
  return 1;
}
zorInt32 sNo(void *) { return 0; }
zorInt32 sIndex(const zorSeekRequest *, zorUInt64 *, zorUInt64 *, void *) { return 0; }
zorInt32 sSize(zorUInt64 *size, void *u) {
  *size = static_cast<Storage *>(u)->size;
  return 1;
}
template <typename T>
zorInt32 sNone(T **, void *) {
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  static std::vector<uint8_t> block((ZORDecFileReader_SAPI_GetSizeOf() + 7) & ~7u);
  static uint64_t *aligned = nullptr;
  if (!aligned) aligned = new uint64_t[block.size() / 8];
  auto *r = reinterpret_cast<ZORDecFileReaderInstance *>(aligned);
  check(ZORDecFileReader_SAPI_Initialize(r, nullptr) == 0);
  Storage s;
  s.data = data + 4;
  s.size = size - 4;
  s.maxRead = 1 + data[3] * 131u;
  check(ZORDecFileReader_SAPI_Config_Callbacks(
            r, sOpen, sClose, sRead, sEnd, sSeek, sNo, sNo, sIndex, sSize,
            sNone<zorHDAudioPresentation>, sNone<zorHDFileHeader>, sNone<zorHDTimecode>,
            sNone<zorHDCoreSSMetadata>, sNone<zorHDExtSSMetadata>, &s) == 0);
  if (ZORDecFileReader_SAPI_Config_FileName(r, "memory") != ZOR_FILE_READER_ERR_OPEN) {
    int seeks = 0;
    bool ended = false;
    for (int i = 0; i < 200000 && !ended; ++i) {
      const uint8_t c = data[i % 3];
      if (seeks < 4 && (c & 7) == 0 && i % 5 == 4) {
        ++seeks;
        zorUInt64 f = 0;
        switch (c >> 6) {
          case 0:
            ZORDecFileReader_SAPI_SeekFrame(r, c >> 3, &f);
            break;
          case 1:
            ZORDecFileReader_SAPI_SeekTime(r, static_cast<zorUInt64>(c) * 7, &f);
            break;
          default:
            ZORDecFileReader_SAPI_SeekTimecodeSamples(r, c, &f);
            break;
        }
        continue;
      }
      zorUInt8 *frame = nullptr;
      zorUInt32 bytes = 0, flags = 0;
      const zorInt32 rc = ZORDecFileReader_SAPI_ReadFrame(r, &frame, &bytes, &flags);
      if (rc == ZOR_FILE_READER_ERR_NOT_OPEN) break;
      if (rc < 0) continue;
      if (flags & ZOR_FILE_READER_FLAG_FRAME) check(frame && bytes > 0);
      if (flags & ZOR_FILE_READER_FLAG_END) ended = !frame;
    }
    // Each read delivers a frame or consumes input; the reads end.
    check(ended);
    ZORDecFileInfo *info = nullptr;
    ZORDecFileReader_SAPI_GetFileInfo(r, &info);
  }
  ZORDecFileReader_SAPI_Deinitialize(r);
  return 0;
}
