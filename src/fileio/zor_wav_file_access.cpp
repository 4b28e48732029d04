/*
 * Reads and writes PCM WAV files through stdio, with a zorWavFileInfo carrying the state between
 * calls. zorWavFileInitRead or zorWavFileInitWrite must succeed first: they set isInit and
 * isWritable, which zorWavFileRead and zorWavFileWrite test. Reading goes on from the current file
 * position and counts bytes against the data length. Writing keeps its own position and updates
 * the lengths stored in the header after each block, so the header keeps pace with the data.
 */
#include "fileio/zor_wav_file_access.h"

#include <sys/types.h>

#include <cstdio>

#include <algorithm>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_endian.h"

// seekTo narrows a 64-bit position to off_t; a 32-bit off_t would cut positions past 2 GiB.
static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

#define WAV_LOG(...) ZOR_DEBUG(ZOR_DEBUG_CRIT, __VA_ARGS__)

constexpr zorUInt32 kFmtPayloadBytes = 16;
constexpr zorUInt32 kPcmFormatTag = 1;

// Copying the bytes out first avoids an unaligned access, as the fields are read at arbitrary
// places in a byte buffer.
zorUInt16 le16ToHost(const zorUInt8 *p) {
  zorUInt16 v;
  std::memcpy(&v, p, 2);
  return zorPlatformIsLittleEndian() ? v : zorHDEndianConvert16(v);
}

zorUInt32 le32ToHost(const zorUInt8 *p) {
  zorUInt32 v;
  std::memcpy(&v, p, 4);
  return zorPlatformIsLittleEndian() ? v : zorHDEndianConvert32(v);
}

bool seekTo(FILE *file, zorInt64 pos) { return fseeko(file, static_cast<off_t>(pos), SEEK_SET) == 0; }

bool tell(FILE *file, zorInt64 *pos) {
  const off_t p = ftello(file);
  if (p < 0) return false;
  *pos = p;
  return true;
}

// Writes exactly four characters, without the terminator of the string.
bool writeId(FILE *file, const char *id) { return std::fwrite(id, 1, 4, file) == 4; }

// Adds count to the little-endian length stored at pos, saturating.
bool addToStoredLength(FILE *file, zorInt64 pos, zorUInt32 count, const char *moveMsg,
                       const char *readMsg, const char *backMsg, const char *writeMsg) {
  if (!seekTo(file, pos)) {
    WAV_LOG("%s", moveMsg);
    return false;
  }
  zorUInt32 stored = 0;
  // The old length is read back from the file itself, so the stream must be open for reading as
  // well as writing.
  if (freadLE32(&stored, file) != 4) {
    WAV_LOG("%s", readMsg);
    return false;
  }
  const zorUInt64 sum = static_cast<zorUInt64>(stored) + count;
  // Stops at the largest value instead of wrapping: 0xFFFFFFF0 plus 0x20 stores 0xFFFFFFFF. A
  // wrapped length would make a huge file look tiny.
  const zorUInt32 updated = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<zorUInt32>(sum);
  // The read moved the position past the field, so it has to be set again. C also requires a
  // positioning call between a read and a write on the same stream.
  if (!seekTo(file, pos)) {
    WAV_LOG("%s", backMsg);
    return false;
  }
  if (fwriteLE32(updated, file) != 4) {
    WAV_LOG("%s", writeMsg);
    return false;
  }
  return true;
}

// Reverses the bytes of every sample in place.
void reverseSamples(zorUInt8 *p, size_t samples, zorUInt32 width) {
  switch (width) {
    case 1:
      break;
    case 2:
      for (size_t i = 0; i < samples; ++i) std::swap(p[2 * i], p[2 * i + 1]);
      break;
    case 3:
      // Only the outer two bytes change places; the middle one is already where it belongs.
      for (size_t i = 0; i < samples; ++i) std::swap(p[3 * i], p[3 * i + 2]);
      break;
    // Stands for four bytes. The memcpy pair lets the caller's buffer have any alignment.
    default:
      for (size_t i = 0; i < samples; ++i) {
        zorUInt32 v;
        std::memcpy(&v, p + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(p + 4 * i, &v, 4);
      }
      break;
  }
}

}  // namespace

extern "C" {

// Rounds the bit depth up to whole bytes: 20 bits give 27 / 8 = 3. The result 0 marks an
// unsupported depth, and callers must test for it before dividing by the width.
zorUInt32 zorWavBytesPerSample(zorUInt32 bitsPerSample) {
  if (bitsPerSample < ZOR_WAV_MIN_BITS || bitsPerSample > ZOR_WAV_MAX_BITS) return 0;
  return (bitsPerSample + 7) / 8;
}

// Reads the first 12 bytes without judging them; zorWavFileHeaderIsValid does that. On success the
// file stands at the first chunk, where zorWavFileLocateChunk can start.
zorInt32 zorReadWavFileHeader(FILE *file, zorWavFileHeader *header) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(header, zorFalse);
  if (fseeko(file, 0, SEEK_SET) != 0) {
    WAV_LOG("failed to move to the start of the file");
    return zorFalse;
  }
  if (std::fread(header->riffId, 1, 4, file) != 4) {
    WAV_LOG("failed to read the file id length of the wav file");
    return zorFalse;
  }
  if (freadLE32(&header->riffLength, file) != 4) {
    WAV_LOG("failed to read the length of the wav file");
    return zorFalse;
  }
  if (std::fread(header->formType, 1, 4, file) != 4) {
    WAV_LOG("failed to read the file content of the potential wav file");
    return zorFalse;
  }
  return zorTrue;
}

zorInt32 zorWavFileHeaderIsValid(const zorWavFileHeader *header) {
  ZOR_CHECK_PTR(header, zorFalse);
  return std::memcmp(header->riffId, "RIFF", 4) == 0 && std::memcmp(header->formType, "WAVE", 4) == 0
             ? zorTrue
             : zorFalse;
}

// The return value says whether the header could be read, and isWav what it showed. A file shorter
// than 12 bytes therefore fails with isWav 0. The file position is not restored.
zorInt32 zorIsWavFile(FILE *file, zorInt32 *isWav) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(isWav, zorFalse);
  *isWav = 0;
  zorWavFileHeader header;
  if (!zorReadWavFileHeader(file, &header)) return zorFalse;
  *isWav = zorWavFileHeaderIsValid(&header);
  return zorTrue;
}

// Walks forward from the current position, which must be the start of a chunk. On success the file
// stands just behind the id, at the chunk's length field. Chunks already passed are not found
// again.
zorInt32 zorWavFileLocateChunk(FILE *file, const char *id) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(id, zorFalse);
  for (;;) {
    char got[4];
    if (std::fread(got, 1, 4, file) != 4) {
      WAV_LOG("failed to read %d bytes from input file", 4);
      return zorFalse;
    }
    if (std::memcmp(got, id, 4) == 0) return zorTrue;
    zorUInt32 length = 0;
    if (freadLE32(&length, file) != 4) {
      WAV_LOG("failed to read the chunk length from the file");
      return zorFalse;
    }
    // A chunk of odd length is followed by a fill byte.
    const off_t skip = static_cast<off_t>(length) + (length & 1u);
    // A length of 5 skips 6 bytes. A seek beyond the end of the file can succeed; the next id read
    // then fails and ends the loop.
    if (fseeko(file, skip, SEEK_CUR) != 0) {
      WAV_LOG("failed to move to the next chunk position");
      return zorFalse;
    }
  }
}

// Checks the header, takes the format from the "fmt " chunk and leaves the file at the first data
// byte. The search only moves forward, so "fmt " must come before "data"; other chunks before or
// between them are skipped. On failure isInit remains 0, which keeps zorWavFileRead from using a
// half-filled record.
zorInt32 zorWavFileInitRead(FILE *file, zorWavFileInfo *info) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  info->isWritable = 0;
  info->isInit = 0;
  zorWavFileHeader header;
  if (!zorReadWavFileHeader(file, &header) || !zorWavFileHeaderIsValid(&header)) return zorFalse;
  if (!zorWavFileLocateChunk(file, "fmt ")) {
    WAV_LOG("failed to locate the %s chunk", "fmt ");
    return zorFalse;
  }
  zorUInt32 fmtLength = 0;
  if (freadLE32(&fmtLength, file) != 4) {
    WAV_LOG("failed to read the length of the format chunk");
    return zorFalse;
  }
  // Only the plain 16-byte format chunk is accepted, so files with an extended one are refused
  // even if their samples are PCM.
  if (fmtLength != kFmtPayloadBytes) {
    WAV_LOG("format chunk is the incorrect size ... cannot have PCM content");
    return zorFalse;
  }
  zorUInt8 fmt[kFmtPayloadBytes];
  if (std::fread(fmt, 1, sizeof fmt, file) != sizeof fmt) {
    WAV_LOG("failed to read the chunk payload");
    return zorFalse;
  }
  info->formatTag = le16ToHost(fmt + 0);
  info->numChannels = le16ToHost(fmt + 2);
  info->samplesPerSec = le32ToHost(fmt + 4);
  info->avgBytesPerSec = le32ToHost(fmt + 8);
  info->blockAlign = le16ToHost(fmt + 12);
  info->bitsPerSample = le16ToHost(fmt + 14);
  if (info->formatTag != kPcmFormatTag) {
    WAV_LOG("format does not indicate PCM (0x%04x)", info->formatTag);
    return zorFalse;
  }
  if (zorWavBytesPerSample(info->bitsPerSample) == 0) {
    WAV_LOG("unsupported number of bits per sample %d", info->bitsPerSample);
    return zorFalse;
  }
  if (!zorWavFileLocateChunk(file, "data")) {
    WAV_LOG("failed to locate the %s chunk", "data");
    return zorFalse;
  }
  zorUInt32 dataLength = 0;
  if (freadLE32(&dataLength, file) != 4) {
    WAV_LOG("failed to read the length of the data chunk");
    return zorFalse;
  }
  info->dataLength = dataLength;
  info->bytesConsumed = 0;
  info->isEndOfFile = 0;
  if (!tell(file, &info->dataStartPos)) {
    WAV_LOG("failed to read the file position for starting to read");
    return zorFalse;
  }
  // A data length beyond the file's end (a cut file, or a writer that could
  // not know the length) would fail the read of the last block and lose
  // what is there: the length is cut to the bytes that are there.
  zorInt64 end = 0;
  // With data starting at 44, a file end at 1044 and a stored length of 0xFFFFFFFF, the length
  // becomes 1000. If the end cannot be determined, the stored length stands, provided the file can
  // be put back at the start of the data.
  if (fseeko(file, 0, SEEK_END) == 0 && tell(file, &end) && seekTo(file, info->dataStartPos)) {
    const zorUInt64 available = end > info->dataStartPos ? static_cast<zorUInt64>(end - info->dataStartPos) : 0;
    if (info->dataLength > available) info->dataLength = available;
  } else if (!seekTo(file, info->dataStartPos)) {
    WAV_LOG("failed to read the file position for starting to read");
    return zorFalse;
  }
  info->isInit = 1;
  return zorTrue;
}

// Writes a complete header for an empty file and notes the positions of both length fields and of
// the first data byte. zorWavFileWrite needs all three, so isInit becomes 1 only after the last
// step.
zorInt32 zorWavFileInitWrite(FILE *file, zorWavFileInfo *info, zorUInt16 numChannels,
                             zorUInt32 samplesPerSec, zorUInt16 bitsPerSample,
                             zorUInt32 *bytesWritten) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  ZOR_CHECK_PTR(bytesWritten, zorFalse);
  info->isWritable = 1;
  info->isInit = 0;
  *bytesWritten = 0;
  const zorUInt32 width = zorWavBytesPerSample(bitsPerSample);
  if (width == 0) {
    WAV_LOG("unsupported number of bits per sample %d", bitsPerSample);
    return zorFalse;
  }
  if (fseeko(file, 0, SEEK_SET) != 0) {
    WAV_LOG("failed to move to the start of the file");
    return zorFalse;
  }
  if (!writeId(file, "RIFF")) {
    WAV_LOG("failed to write initial RIFF id to file");
    return zorFalse;
  }
  if (!tell(file, &info->riffLengthPos)) {
    WAV_LOG("failed to read to the RIFF length position");
    return zorFalse;
  }
  // The RIFF length leaves out its own id and length field, hence the 8 bytes less.
  if (fwriteLE32(ZOR_WAV_HEADER_BYTES - 8, file) != 4) {
    WAV_LOG("failed to write RIFF length out to wav file");
    return zorFalse;
  }
  if (!writeId(file, "WAVE")) {
    WAV_LOG("failed to write the WAVE file content identifier");
    return zorFalse;
  }
  info->numChannels = numChannels;
  info->bitsPerSample = bitsPerSample;
  info->samplesPerSec = samplesPerSec;
  info->formatTag = kPcmFormatTag;
  // Both values follow from the padded sample width: stereo with 3-byte samples gives 6 bytes per
  // block, and 288000 bytes per second at 48000 Hz.
  info->blockAlign = static_cast<zorUInt16>(width * numChannels);
  info->avgBytesPerSec = width * samplesPerSec * numChannels;
  info->dataLength = 0;
  info->bytesConsumed = 0;
  info->isEndOfFile = 0;
  if (!writeId(file, "fmt ")) {
    WAV_LOG("failed to write the format name to the file");
    return zorFalse;
  }
  if (fwriteLE32(kFmtPayloadBytes, file) != 4) {
    WAV_LOG("failed to write the payload size to the file");
    return zorFalse;
  }
  if (fwriteLE16(info->formatTag, file) != 2) {
    WAV_LOG("failed to write the format tag to the file");
    return zorFalse;
  }
  if (fwriteLE16(info->numChannels, file) != 2) {
    WAV_LOG("failed to write number of channels");
    return zorFalse;
  }
  if (fwriteLE32(info->samplesPerSec, file) != 4) {
    WAV_LOG("failed to write number of samples per second");
    return zorFalse;
  }
  if (fwriteLE32(info->avgBytesPerSec, file) != 4) {
    WAV_LOG("failed to write average bytes per second");
    return zorFalse;
  }
  if (fwriteLE16(info->blockAlign, file) != 2) {
    WAV_LOG("failed to write block alignment");
    return zorFalse;
  }
  if (fwriteLE16(info->bitsPerSample, file) != 2) {
    WAV_LOG("failed to write number of bits per sample");
    return zorFalse;
  }
  if (!writeId(file, "data")) {
    WAV_LOG("failed to write the data chunk id out to the file");
    return zorFalse;
  }
  if (!tell(file, &info->dataLengthPos)) {
    WAV_LOG("failed to get the position of the data chunk length");
    return zorFalse;
  }
  // A placeholder that zorUpdateWavFileLengths raises as data arrives.
  if (fwriteLE32(0, file) != 4) {
    WAV_LOG("failed to write out the initial chunk length");
    return zorFalse;
  }
  if (!tell(file, &info->writePos)) {
    WAV_LOG("failed to obtain the next write position in the file");
    return zorFalse;
  }
  info->isInit = 1;
  return zorTrue;
}

// Reads count bytes from wherever the file stands, without seeking, so the caller must not move
// the file between reads. A request for more than is left fails as a whole; zorWavBytesToEnd tells
// how much can still be asked for.
zorInt32 zorWavFileRead(FILE *file, void *buffer, zorUInt32 count, zorWavFileInfo *info) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(buffer, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  if (info->isInit != 1 || info->isWritable != 0) return zorFalse;
  // The first test keeps the unsigned subtraction from wrapping. With 10 bytes left, a request for
  // 16 reads nothing and sets the end flag.
  if (info->bytesConsumed > info->dataLength || count > info->dataLength - info->bytesConsumed) {
    WAV_LOG("insufficient room to read %d bytes, current position = %d, length in bytes = %d",
            static_cast<int>(count), static_cast<int>(info->bytesConsumed),
            static_cast<int>(info->dataLength));
    info->isEndOfFile = 1;
    return zorFalse;
  }
  const zorUInt32 width = zorWavBytesPerSample(info->bitsPerSample);
  if (width == 0) return zorFalse;
  // Only whole samples are read: with 3-byte samples a count of 10 reads 9 bytes, and
  // bytesConsumed grows by 9.
  const size_t samples = count / width;
  const size_t bytes = samples * width;
  auto *out = static_cast<zorUInt8 *>(buffer);
  // One block read, then the byte reversal in memory.
  if (std::fread(out, 1, bytes, file) != bytes) {
    WAV_LOG("failed to read %d bytes from input file", static_cast<int>(width));
    return zorFalse;
  }
  // The swap does not depend on the host, so the caller receives the file's little-endian samples
  // in big-endian order.
  reverseSamples(out, samples, width);
  info->bytesConsumed += bytes;
  return zorTrue;
}

// Appends a block at the recorded write position, updates the stored lengths and returns the file
// to where the caller had it. Bytes go out as given, without the reversal that reading applies, so
// samples must already be little-endian. After a failure the file position is not restored.
zorInt32 zorWavFileWrite(FILE *file, const void *data, zorUInt32 count, zorWavFileInfo *info,
                         zorUInt32 updateDataLength) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(data, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  if (info->isInit != 1 || info->isWritable != 1) return zorFalse;
  zorInt64 original = 0;
  if (!tell(file, &original)) {
    WAV_LOG("failed to store the current file position");
    return zorFalse;
  }
  if (!seekTo(file, info->writePos)) {
    WAV_LOG("failed to restore the original file write position");
    return zorFalse;
  }
  if (std::fwrite(data, 1, count, file) != count) {
    WAV_LOG("failed to write %d bytes to the file", static_cast<int>(count));
    return zorFalse;
  }
  if (!tell(file, &info->writePos)) {
    WAV_LOG("failed to record the next write position");
    return zorFalse;
  }
  // By now the data is in the file and writePos has moved past it, so a failure here leaves the
  // block written but the lengths not fully updated.
  if (!zorUpdateWavFileLengths(file, info, count, updateDataLength)) return zorFalse;
  if (!seekTo(file, original)) {
    WAV_LOG("failed to restore original file position");
    return zorFalse;
  }
  return zorTrue;
}

// The RIFF length grows with every call, the data length only when updateDataLength is exactly 1.
// After 100 bytes of samples in a new file, the data length is 100 and the RIFF length is 100
// above its first value.
zorInt32 zorUpdateWavFileLengths(FILE *file, zorWavFileInfo *info, zorUInt32 count,
                                 zorUInt32 updateDataLength) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  if (!addToStoredLength(file, info->riffLengthPos, count,
                         "failed to move to the RIFF file length position",
                         "failed to read the length from the wav file",
                         "failed to move to the RIFF file length position",
                         "failed to write the length back to the RIFF"))
    return zorFalse;
  if (updateDataLength == 1 &&
      !addToStoredLength(file, info->dataLengthPos, count, "failed to move to the data length position",
                         "failed to read the current length from the file",
                         "failed to move back to the data position",
                         "failed to write the length back to the file"))
    return zorFalse;
  return zorTrue;
}

// Null arguments count as the end, so a loop that waits for it stops. The stream's flag, a refused
// read and a fully consumed data chunk each suffice; an empty data chunk is at its end at once.
zorInt32 zorWavIsEndofFile(FILE *file, const zorWavFileInfo *info) {
  ZOR_CHECK_PTR(file, 1);
  ZOR_CHECK_PTR(info, 1);
  return std::feof(file) || info->isEndOfFile == 1 || info->bytesConsumed >= info->dataLength;
}

zorUInt64 zorWavBytesToEnd(const zorWavFileInfo *info) {
  ZOR_CHECK_PTR(info, 0);
  return info->bytesConsumed >= info->dataLength ? 0 : info->dataLength - info->bytesConsumed;
}

}  // extern "C"
