// File reader over memory callbacks: any bytes as a stream, frames read to
// the end with seeks by frame, time, timecode and timecode samples in
// between. The first 4 input bytes are control bytes (which seeks, where,
// how large the reads of the storage are; bit 7 of byte 3: the bytes are a
// file classified by the access layer over fmemopen - WAV, HD container or
// raw - and the callbacks are the access layer's), the rest is the input.
// Checks: a frame flag comes with a frame, reading ends, and the reader
// never asks the storage for more than its input buffer.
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

// The access layer over a descriptor, as the default callbacks use it.
zorFileDescriptor gFile;
const uint8_t *gFileBytes = nullptr;
size_t gFileSize = 0;

zorInt32 fOpen(void *) {
  zorCloseFile(&gFile);
  gFile.file = fmemopen(const_cast<uint8_t *>(gFileBytes), gFileSize, "rb");
  if (!gFile.file) return 0;
  return zorClassifyInputFile(&gFile);
}
zorInt32 fClose(void *) { return zorCloseFile(&gFile); }
zorInt32 fRead(zorUInt8 *buffer, zorUInt32 max, zorUInt32 *count, void *) {
  check(max <= ZOR_FILE_READER_INPUT_BYTES);
  // The default read, by type, through the buffered reader.
  zorUInt64 left = 0;
  switch (gFile.fileType) {
    case ZOR_FILE_TYPE_HD:
      left = zorHDBytesToEnd(&gFile.format.hd);
      break;
    case ZOR_FILE_TYPE_WAV:
      left = zorWavBytesToEnd(&gFile.format.wav);
      break;
    default: {
      const off_t pos = ftello(gFile.file);
      left = pos >= 0 && static_cast<zorUInt64>(pos) < gFile.format.rawFileLength
                 ? gFile.format.rawFileLength - static_cast<zorUInt64>(pos)
                 : 0;
      break;
    }
  }
  zorUInt32 n = left < max ? static_cast<zorUInt32>(left) : max;
  if (n > 3000) n = 3000;
  if (gFile.fileType == ZOR_FILE_TYPE_WAV) n -= n % zorWavBytesPerSample(gFile.format.wav.bitsPerSample);
  if (n && !zorReadAudioDataFromFile(&gFile, buffer, n)) return 0;
  *count = n;
  return 1;
}
zorInt32 fEnd(void *) { return zorIsEndOfFile(&gFile); }
zorInt32 fSeek(zorUInt64 offset, zorUInt32 base, void *) { return zorSeekInToFile(&gFile, offset, base); }
zorInt32 fIsHD(void *) { return gFile.fileType == ZOR_FILE_TYPE_HD; }
zorInt32 fIsWav(void *) { return gFile.fileType == ZOR_FILE_TYPE_WAV; }
zorInt32 fIndex(const zorSeekRequest *r, zorUInt64 *pos, zorUInt64 *frame, void *) {
  return zorIndexSeekTable(&gFile, r, pos, frame);
}
zorInt32 fSize(zorUInt64 *size, void *) { return zorGetLossyFileSize(&gFile, size); }
zorInt32 fPres(zorHDAudioPresentation **o, void *) { return zorGetAudioPresentationHeader(&gFile, o); }
zorInt32 fHdr(zorHDFileHeader **o, void *) { return zorGetZORHDHeader(&gFile, o); }
zorInt32 fTc(zorHDTimecode **o, void *) { return zorGetTimecodeHeader(&gFile, o); }
zorInt32 fCore(zorHDCoreSSMetadata **o, void *) { return zorGetCoreSSMetadata(&gFile, o); }
zorInt32 fExt(zorHDExtSSMetadata **o, void *) { return zorGetExtSSMetadata(&gFile, o); }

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
  const bool fileMode = data[3] & 0x80;
  if (fileMode) {
    gFileBytes = s.data;
    gFileSize = s.size;
    check(ZORDecFileReader_SAPI_Config_Callbacks(r, fOpen, fClose, fRead, fEnd, fSeek, fIsHD, fIsWav, fIndex,
                                                 fSize, fPres, fHdr, fTc, fCore, fExt, nullptr) == 0);
  } else {
    check(ZORDecFileReader_SAPI_Config_Callbacks(
              r, sOpen, sClose, sRead, sEnd, sSeek, sNo, sNo, sIndex, sSize,
              sNone<zorHDAudioPresentation>, sNone<zorHDFileHeader>, sNone<zorHDTimecode>,
              sNone<zorHDCoreSSMetadata>, sNone<zorHDExtSSMetadata>, &s) == 0);
  }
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
          case 2:
            ZORDecFileReader_SAPI_SeekTimecodeSamples(r, static_cast<zorUInt64>(c) << (data[1] % 48), &f);
            break;
          default:
            ZORDecFileReader_SAPI_SeekTimecode(r, data[1] % 30, data[2] % 70, c % 70, data[0] % 70, 1,
                                               data[2] & 1, &f);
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
  zorCloseFile(&gFile);
  return 0;
}
