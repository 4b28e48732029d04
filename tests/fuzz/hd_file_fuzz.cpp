// HD container reader over an fmemopen stream, through the file access
// layer: the open, the dump, seek-index lookups and stream reads. The first
// 8 input bytes are control bytes (frames to look up, read sizes), the rest
// is the file. Checks: after the open the handle stands at the first stream
// byte; stream reads leave the handle where it was and deliver the file's
// bytes at the cursor; lookups leave the stream read state alone.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  const uint8_t *control = data;
  const uint8_t *file = data + 8;
  const size_t fileSize = size - 8;
  static zorFileDescriptor d;
  std::memset(&d, 0, sizeof d);
  d.file = fmemopen(const_cast<uint8_t *>(file), fileSize, "rb");
  if (!d.file) return 0;
  zorInt32 isHD = 0;
  if (!zorIsHDFile(d.file, &isHD) || !isHD) {
    zorCloseFile(&d);
    return 0;
  }
  d.fileType = ZOR_FILE_TYPE_HD;
  if (!zorHDFileInitRead(d.file, &d.format.hd)) {
    zorCloseFile(&d);
    return 0;
  }
  zorHDFileInfo &hd = d.format.hd;
  check(ftello(d.file) == hd.streamData.startPos);
  check(hd.streamData.startPos + static_cast<zorInt64>(hd.streamData.payloadLength) <=
        static_cast<zorInt64>(fileSize));

  FILE *text = fopen("/dev/null", "w");
  if (text) {
    zorDumpFileInfo(&d, text);
    std::fclose(text);
  }
  for (int i = 0; i < 4; ++i) {
    const zorHDStreamData before = hd.streamData;
    zorSeekRequest r{i == 3 ? ZOR_SEEK_TIME_MS : ZOR_SEEK_FRAME,
                     static_cast<zorUInt64>(control[i]) << (control[4] % 40), {}};
    zorUInt64 pos = 0, frame = 0;
    zorIndexSeekTable(&d, &r, &pos, &frame);
    check(hd.streamData.cursor == before.cursor);
    check(hd.streamData.bytesConsumed == before.bytesConsumed);
  }

  std::vector<uint8_t> buffer(4096);
  for (int i = 0; i < 10000; ++i) {
    const zorUInt32 n = (control[5 + i % 3] * 17u + static_cast<zorUInt32>(i)) % buffer.size();
    const off_t handle = ftello(d.file);
    const zorInt64 cursor = hd.streamData.cursor;
    zorUInt32 got = 0;
    const zorInt32 ok = zorHDFileRead(d.file, buffer.data(), n, &hd, &got);
    check(ftello(d.file) == handle);
    check(got <= n);
    check(std::memcmp(buffer.data(), file + cursor, got) == 0);
    check(hd.streamData.bytesConsumed <= hd.streamData.payloadLength);
    if (!ok) break;
  }
  zorHDIsEndofFile(d.file, &hd);
  // A seek back to the start, then the buffered path.
  if (zorSeekInToFile(&d, static_cast<zorUInt64>(hd.streamData.startPos), 0)) {
    zorUInt64 total = 0;
    std::vector<uint8_t> chunk(5000);
    for (int i = 0; i < 100000; ++i) {
      const zorUInt32 n = 1 + (control[i % 8] * 31u + static_cast<zorUInt32>(i)) % chunk.size();
      if (!zorReadAudioDataFromFile(&d, chunk.data(), n)) break;
      total += n;
    }
    check(total <= hd.streamData.payloadLength);
  }
  zorCloseFile(&d);
  return 0;
}
