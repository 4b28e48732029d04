/*
 * Gives WAV, ZOR HD and raw files one set of open, read, write, seek and close calls by switching
 * on the type that classification stores in the descriptor. Reads go through the descriptor's
 * buffer: zorFillInputBuffer loads it, zorReadAudioDataFromFile copies out of it across refills,
 * and zorFileStreamRead turns the bytes into 32-bit words. A seek has to empty that buffer,
 * because the file position runs ahead of what the caller has received. For HD files,
 * zorIndexSeekTable converts a frame or time into a file position that zorSeekInToFile accepts,
 * using the navigation table when the bit rate varies.
 */
#include "fileio/zor_file_access.h"

#include <sys/types.h>

#include <cstdio>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_endian.h"
#include "common/zor_platform_log.h"

namespace {

// The largest signed 32-bit value, and so the longest single step of moveToAbsolute.
constexpr zorUInt64 kMaxSeekStep = 2147483647;

zorUInt64 minU64(zorUInt64 a, zorUInt64 b) { return a < b ? a : b; }

// Raw stream bytes between the handle and the recorded end.
zorUInt64 rawBytesLeft(const zorFileDescriptor *d) {
  // A failed ftello counts as nothing left, so callers see the end of the file rather than a huge
  // unsigned count. The length is the one recorded at classification; bytes appended later are not
  // seen.
  const off_t pos = ftello(d->file);
  if (pos < 0 || static_cast<zorUInt64>(pos) >= d->format.rawFileLength) return 0;
  return d->format.rawFileLength - static_cast<zorUInt64>(pos);
}

// Only the two indices are reset. Unread bytes are those from currentPosition up to endOfData, so
// equal indices mean an empty buffer whatever data still holds.
void emptyReadBuffer(zorReadBuffer *b) {
  b->currentPosition = 0;
  b->endOfData = 0;
}

// Moves to an absolute position: to the start, then forward in steps that
// a 32-bit seek could make.
bool moveToAbsolute(FILE *file, zorUInt64 position) {
  // off_t is signed, so a larger value would turn negative in the casts below.
  if (position > static_cast<zorUInt64>(INT64_MAX)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "file seek absolute position of file failed");
    return false;
  }
  if (fseeko(file, 0, SEEK_SET) != 0) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "file seek to start of file failed");
    return false;
  }
  // 5000000000 takes two full steps and leaves 705032706 for the last seek. If a step fails, the
  // handle stays wherever the earlier steps put it.
  while (position > kMaxSeekStep) {
    if (fseeko(file, static_cast<off_t>(kMaxSeekStep), SEEK_CUR) != 0) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "file seek max int distance of file failed");
      return false;
    }
    position -= kMaxSeekStep;
  }
  if (position > 0 && fseeko(file, static_cast<off_t>(position), SEEK_CUR) != 0) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "file seek absolute position of file failed");
    return false;
  }
  return true;
}

bool isHD(const zorFileDescriptor *d) { return d->fileType == ZOR_FILE_TYPE_HD; }

}  // namespace

extern "C" {

void zorInitReadBuffer(zorReadBuffer *buffer) {
  ZOR_CHECK_PTR_VOID(buffer);
  std::memset(buffer->data, 0, sizeof buffer->data);
  emptyReadBuffer(buffer);
}

// The tests run in the order WAV, HD, raw, and raw takes whatever the first two do not recognise.
// A failing WAV test just moves on to the next one, but a failing HD test ends the classification
// with the file type unset by this call.
zorInt32 zorClassifyInputFile(zorFileDescriptor *d) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(d->file, zorFalse);
  zorInt32 ok = zorFalse;
  zorInt32 isWav = 0;
  // A file too short for the WAV test is simply not WAV.
  if (zorIsWavFile(d->file, &isWav) && isWav) {
    ZOR_PLATFORM_LOG("[%s %d]found wav file");
    d->fileType = ZOR_FILE_TYPE_WAV;
    ok = zorWavFileInitRead(d->file, &d->format.wav);
  } else {
    zorInt32 hd = 0;
    if (!zorIsHDFile(d->file, &hd)) return zorFalse;
    if (hd) {
      ZOR_PLATFORM_LOG("[%s %d]found ZOR HD file");
      d->fileType = ZOR_FILE_TYPE_HD;
      ok = zorHDFileInitRead(d->file, &d->format.hd);
    } else {
      ZOR_PLATFORM_LOG("[%s %d]found PCM file");
      d->fileType = ZOR_FILE_TYPE_RAW;
      off_t end = -1;
      // Raw data has no header to state its length, so the length is measured by seeking to the
      // end. It is stored because the end-of-file test and the refill both depend on it.
      if (fseeko(d->file, 0, SEEK_END) != 0 || (end = ftello(d->file)) < 0) {
        ZOR_PLATFORM_LOG("[%s %d]failed to find the end of the file");
        return zorFalse;
      }
      d->format.rawFileLength = static_cast<zorUInt64>(end);
      // Back to byte 0, since the measuring left the handle at the end and the first refill reads
      // from wherever the handle is.
      ok = fseeko(d->file, 0, SEEK_SET) == 0 ? zorTrue : zorFalse;
    }
  }
  if (ok) zorInitReadBuffer(&d->readBuffer);
  return ok;
}

zorInt32 zorOpenBitstreamInputFile(const char *fileName, zorFileDescriptor *d) {
  ZOR_CHECK_PTR(fileName, zorFalse);
  ZOR_CHECK_PTR(d, zorFalse);
  // Wipes the descriptor without closing anything, so one that still holds an open file must go
  // through zorCloseFile first or its handle is lost.
  std::memset(d, 0, sizeof *d);
  d->file = std::fopen(fileName, "rb");
  if (!d->file) {
    ZOR_PLATFORM_LOG("[%s %d]failed to open file %s \n", fileName);
    return zorFalse;
  }
  ZOR_PLATFORM_LOG("[%s %d]open file %s OK!\n", fileName);
  // If classification fails, the handle stays open in the descriptor and the caller still has to
  // call zorCloseFile.
  return zorClassifyInputFile(d);
}

zorInt32 zorOpenAudioOutputPCMFile(const char *path, zorFileDescriptor *d) {
  ZOR_CHECK_PTR(path, zorFalse);
  ZOR_CHECK_PTR(d, zorFalse);
  std::memset(d, 0, sizeof *d);
  // This mode truncates an existing file. It also allows reading, but rawFileLength stays 0 here,
  // so zorIsEndOfFile reports such a file as ended.
  d->file = std::fopen(path, "wb+");
  if (!d->file) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to open file %s", path);
    return zorFalse;
  }
  // The raw type makes zorWriteAudioDataToFile write the bytes as they are, with no header.
  d->fileType = ZOR_FILE_TYPE_RAW;
  return zorTrue;
}

zorInt32 zorCloseFile(zorFileDescriptor *d) {
  ZOR_CHECK_PTR(d, zorTrue);
  if (d->file) std::fclose(d->file);
  // Clearing the handle makes a second close of the same descriptor harmless. It also wipes the
  // metadata, so pointers obtained from the zorGet functions no longer lead to valid headers.
  std::memset(d, 0, sizeof *d);
  return zorTrue;
}

zorUInt32 zorQueryFileType(const zorFileDescriptor *d) {
  ZOR_CHECK_PTR(d, ZOR_FILE_TYPE_NONE);
  if (!d->file) ZOR_ASSERT_REPORT(d->file);
  return d->fileType;
}

// The file has ended only when nothing is left to load and the buffer is used up. A file that fits
// into one refill has no bytes left right after it, yet is not at its end until the buffer has
// been copied out.
zorInt32 zorIsEndOfFile(zorFileDescriptor *d) {
  ZOR_CHECK_PTR(d, 1);
  zorUInt64 left = 0;
  switch (d->fileType) {
    case ZOR_FILE_TYPE_HD:
      left = zorHDBytesToEnd(&d->format.hd);
      break;
    case ZOR_FILE_TYPE_WAV:
      left = zorWavBytesToEnd(&d->format.wav);
      break;
    case ZOR_FILE_TYPE_RAW:
      // A missing handle or an unknown type counts as ended, so loops that read until the end
      // stop.
      if (!d->file) return 1;
      left = rawBytesLeft(d);
      break;
    default:
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "unknown file type %d", static_cast<int>(d->fileType));
      return 1;
  }
  return left == 0 && d->readBuffer.currentPosition >= d->readBuffer.endOfData;
}

// Replaces the buffer's contents, so any unread bytes are dropped; zorReadAudioDataFromFile copies
// them out before calling. endOfData is set last, which leaves the buffer empty after any failure.
zorInt32 zorFillInputBuffer(zorFileDescriptor *d) {
  ZOR_CHECK_PTR(d, zorFalse);
  zorReadBuffer &b = d->readBuffer;
  emptyReadBuffer(&b);
  if (!d->file) return zorFalse;
  zorUInt32 n = 0;
  switch (d->fileType) {
    case ZOR_FILE_TYPE_HD: {
      n = static_cast<zorUInt32>(minU64(zorHDBytesToEnd(&d->format.hd), ZOR_FILE_READ_BUFFER_BYTES));
      zorUInt32 got = 0;
      // A short read (the file shrank) hands out what arrived, nothing stale.
      if (!zorHDFileRead(d->file, b.data, n, &d->format.hd, &got) && got == 0) return zorFalse;
      n = got;
      break;
    }
    case ZOR_FILE_TYPE_RAW:
      // The count is limited to the recorded length, so here a short fread is an error and not the
      // normal end of the file.
      n = static_cast<zorUInt32>(minU64(rawBytesLeft(d), ZOR_FILE_READ_BUFFER_BYTES));
      if (std::fread(b.data, 1, n, d->file) != n) {
        ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to read %d bytes from input stream", static_cast<int>(n));
        return zorFalse;
      }
      break;
    case ZOR_FILE_TYPE_WAV: {
      const zorUInt32 width = zorWavBytesPerSample(d->format.wav.bitsPerSample);
      // An unsupported sample size would otherwise be a division by zero in the remainder below.
      if (width == 0) return zorFalse;
      n = static_cast<zorUInt32>(minU64(zorWavBytesToEnd(&d->format.wav), ZOR_FILE_READ_BUFFER_BYTES));
      // Only whole samples are loaded, so none is split between two refills: with 3-byte samples,
      // 1000 remaining bytes become 999. If only part of a sample is left, n becomes 0 and the
      // reader stops on the empty buffer.
      n -= n % width;
      if (!zorWavFileRead(d->file, b.data, n, &d->format.wav)) return zorFalse;
      break;
    }
    default:
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "unrecognised file type %d", static_cast<int>(d->fileType));
      // Success with an empty buffer, so a caller has to check endOfData as well as the result.
      return zorTrue;
  }
  b.endOfData = n;
  return zorTrue;
}

// Delivers all byteCount bytes or fails. On failure the destination may already hold the first
// part, and those bytes are gone from the buffer. A request for 0 bytes succeeds even at the end
// of the file.
zorInt32 zorReadAudioDataFromFile(zorFileDescriptor *d, void *destination, zorUInt32 byteCount) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(destination, zorFalse);
  auto *out = static_cast<zorUInt8 *>(destination);
  zorReadBuffer &b = d->readBuffer;
  while (byteCount > 0) {
    if (zorIsEndOfFile(d)) return zorFalse;
    const zorUInt32 held = b.endOfData - b.currentPosition;
    if (held >= byteCount) {
      std::memcpy(out, b.data + b.currentPosition, byteCount);
      b.currentPosition += byteCount;
      return zorTrue;
    }
    // With 4 bytes held and 10 wanted, these 4 are copied first and the next pass takes the other
    // 6 from the refilled buffer.
    std::memcpy(out, b.data + b.currentPosition, held);
    out += held;
    byteCount -= held;
    b.currentPosition = b.endOfData;
    // A refill that brings nothing (a partial last sample, an unreadable
    // file) would otherwise be tried for ever.
    if (!zorFillInputBuffer(d) || b.endOfData == 0) return zorFalse;
  }
  return zorTrue;
}

zorInt32 zorFileStreamRead(zorFileDescriptor *d, zorUInt32 *destination, zorUInt32 wordCount) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(destination, zorFalse);
  // Above this limit the byte count wordCount * 4 would wrap in 32 bits and too little would be
  // read.
  if (wordCount > UINT32_MAX / 4) return zorFalse;
  if (!zorReadAudioDataFromFile(d, destination, wordCount * 4)) return zorFalse;
  const zorUInt32 type = d->fileType;
  if (type != ZOR_FILE_TYPE_HD && type != ZOR_FILE_TYPE_WAV && type != ZOR_FILE_TYPE_RAW)
    ZOR_DEBUG(ZOR_DEBUG_INFO, "unknown file type %d", static_cast<int>(type));
  // The words are converted in place. That works because word i is built only from its own four
  // bytes, which are read before destination[i] is written.
  auto *bytes = reinterpret_cast<const zorUInt8 *>(destination);
  for (zorUInt32 i = 0; i < wordCount; ++i) {
    const zorUInt8 *p = bytes + 4 * i;
    zorUInt32 w;
    // Shifts make the result independent of the host's byte order. The bytes 01 02 03 04 become
    // 0x01020304 in an HD file, which is big-endian, and 0x02010403 in a WAV or raw file, which is
    // read as two little-endian 16-bit halves with the first half on top.
    if (type == ZOR_FILE_TYPE_HD)
      w = zorUInt32{p[0]} << 24 | zorUInt32{p[1]} << 16 | zorUInt32{p[2]} << 8 | p[3];
    else if (type == ZOR_FILE_TYPE_WAV || type == ZOR_FILE_TYPE_RAW)
      w = zorUInt32{p[1]} << 24 | zorUInt32{p[0]} << 16 | zorUInt32{p[3]} << 8 | p[2];
    else
      w = zorUInt32{p[3]} << 24 | zorUInt32{p[2]} << 16 | zorUInt32{p[1]} << 8 | p[0];
    destination[i] = w;
  }
  return zorTrue;
}

// Writes straight to the file and leaves the read buffer untouched, so bytes buffered earlier stay
// as they were.
zorInt32 zorWriteAudioDataToFile(zorFileDescriptor *d, const void *buffer, zorUInt32 byteCount) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(buffer, zorFalse);
  if (!d->file) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "unrecognised file type %d", static_cast<int>(d->fileType));
    return zorFalse;
  }
  switch (d->fileType) {
    case ZOR_FILE_TYPE_HD:
      return zorHDFileWrite(d->file, buffer, byteCount, &d->format.hd);
    case ZOR_FILE_TYPE_RAW:
      // A short write is reported as failure, though part of the data may already have been
      // written.
      if (std::fwrite(buffer, 1, byteCount, d->file) != byteCount) {
        ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to write %d bytes to input stream",
                  static_cast<int>(byteCount));
        return zorFalse;
      }
      return zorTrue;
    case ZOR_FILE_TYPE_WAV:
      return zorWavFileWrite(d->file, buffer, byteCount, &d->format.wav, 1);
    default:
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "unrecognised file type %d", static_cast<int>(d->fileType));
      return zorFalse;
  }
}

// The meaning of offset depends on the type: for HD it is a position in the file and base is
// ignored, for WAV offset + base counts from the start of the audio data, and for raw it counts
// from the start of the file.
zorInt32 zorSeekInToFile(zorFileDescriptor *d, zorUInt64 offset, zorUInt32 base) {
  ZOR_CHECK_PTR(d, zorFalse);
  if (!d->file) return zorFalse;
  switch (d->fileType) {
    case ZOR_FILE_TYPE_HD: {
      if (offset > static_cast<zorUInt64>(INT64_MAX)) return zorFalse;
      zorHDFileInfo &hd = d->format.hd;
      // Only the recorded position changes here; no seek is made on the handle in this function.
      zorSetHDFileCurrentPos(&hd, static_cast<zorInt64>(offset));
      // Before the data start this wraps to a count that leaves nothing to read.
      hd.streamData.bytesConsumed = offset - static_cast<zorUInt64>(hd.streamData.startPos);
      break;
    }
    case ZOR_FILE_TYPE_WAV: {
      zorWavFileInfo &wav = d->format.wav;
      // The 64-bit sum can wrap, which shows as p < offset. The second test below does the same
      // for adding the data start.
      const zorUInt64 p = offset + base;
      const zorUInt64 start = static_cast<zorUInt64>(wav.dataStartPos);
      if (p < offset || p > UINT64_MAX - start) return zorFalse;
      wav.bytesConsumed = p;
      // With the data starting at byte 44, offset 1000 and base 100 set bytesConsumed to 1100 and
      // move the handle to 1144. The two must agree, or the end-of-data count would be wrong.
      if (!moveToAbsolute(d->file, start + p)) return zorFalse;
      break;
    }
    case ZOR_FILE_TYPE_RAW: {
      const zorUInt64 p = offset + base;
      if (p < offset || !moveToAbsolute(d->file, p)) return zorFalse;
      break;
    }
    default:
      return zorTrue;
  }
  // Without this the next read would first hand out bytes loaded from the old position.
  emptyReadBuffer(&d->readBuffer);
  return zorTrue;
}

// The getters below give out pointers into the descriptor, not copies: the caller must not free
// them, and they are of use only until the descriptor is closed or reopened. For other file types
// they fail and leave *out untouched. They do not look at the isValid flags, so the caller has to.
zorInt32 zorGetZORHDHeader(zorFileDescriptor *d, zorHDFileHeader **out) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(out, zorFalse);
  if (!isHD(d)) return zorFalse;
  *out = &d->format.hd.header;
  return zorTrue;
}

zorInt32 zorGetCoreSSMetadata(zorFileDescriptor *d, zorHDCoreSSMetadata **out) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(out, zorFalse);
  if (!isHD(d)) return zorFalse;
  *out = &d->format.hd.coreSS;
  return zorTrue;
}

zorInt32 zorGetExtSSMetadata(zorFileDescriptor *d, zorHDExtSSMetadata **out) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(out, zorFalse);
  if (!isHD(d)) return zorFalse;
  *out = &d->format.hd.extSS;
  return zorTrue;
}

// Gives the first presentation only, the same one zorIndexSeekTable uses to convert times.
zorInt32 zorGetAudioPresentationHeader(zorFileDescriptor *d, zorHDAudioPresentation **out) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(out, zorFalse);
  if (!isHD(d)) return zorFalse;
  *out = &d->format.hd.presentation[0];
  return zorTrue;
}

zorInt32 zorGetTimecodeHeader(zorFileDescriptor *d, zorHDTimecode **out) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(out, zorFalse);
  if (!isHD(d)) return zorFalse;
  *out = &d->format.hd.timecode;
  return zorTrue;
}

// WAV gives the length of its audio data and raw the whole file. An HD file falls into the default
// case, with size 0 and failure.
zorInt32 zorGetLossyFileSize(zorFileDescriptor *d, zorUInt64 *size) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(size, zorFalse);
  switch (d->fileType) {
    case ZOR_FILE_TYPE_RAW:
      *size = d->format.rawFileLength;
      return zorTrue;
    case ZOR_FILE_TYPE_WAV:
      *size = d->format.wav.dataLength;
      return zorTrue;
    default:
      *size = 0;
      return zorFalse;
  }
}

// Prints only what opening the file has already stored, so it neither reads the file nor moves its
// position. Raw and unknown types print nothing and still succeed.
zorInt32 zorDumpFileInfo(zorFileDescriptor *d, FILE *text) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(text, zorFalse);
  if (d->fileType == ZOR_FILE_TYPE_WAV) {
    const zorWavFileInfo &w = d->format.wav;
    std::fprintf(text, "\nWAV File Info:");
    std::fprintf(text, "\nNum Channels = %d\n", w.numChannels);
    std::fprintf(text, "Bits per sample = %d\n", w.bitsPerSample);
    std::fprintf(text, "Samples per second = %d\n", static_cast<int>(w.samplesPerSec));
    std::fprintf(text, "Average bytes per second = %d\n", static_cast<int>(w.avgBytesPerSec));
    return zorTrue;
  }
  if (d->fileType != ZOR_FILE_TYPE_HD) return zorTrue;
  const zorHDFileInfo &hd = d->format.hd;
  const zorHDFileHeader &h = hd.header;
  std::fprintf(text, "\nZORHD File Info:");
  std::fprintf(text, "\nZORHD Header Chunk\n");
  std::fprintf(text, "\tZORHD Header Version %s\n", hd.buildVersion.text);
  static const char *const kClocks[4] = {"1.0/32000.0", "1.0/44100.0", "1.0/48000.0", "Undefined"};
  if (h.Time_Code < 4) std::fprintf(text, "\tTimeCode reference clock=%s\n", kClocks[h.Time_Code]);
  static const char *const kRates[8] = {"Not Indicated", "23.976", "24",      "25",
                                        "29.97 Drop",    "29.97",  "30 Drop", "30"};
  // The rate comes from the file, so it is checked against the table's 8 names before it is used
  // as an index.
  std::fprintf(text, "\tTimeCode Frame Rate=%s\n",
               h.TC_Frame_Rate < 8 ? kRates[h.TC_Frame_Rate] : "Undefined");
  if (h.vbr) std::fprintf(text, "\tVBR mask enabled\n");
  if (h.pbrScheduled) std::fprintf(text, "\tPBR Scheduled mask enabled\n");
  if (h.naviTableForVbr) std::fprintf(text, "\tVBR Navigation Table mask enabled\n");
  if (h.coreSubstreamPresent) std::fprintf(text, "\tCore Substream mask enabled\n");
  if (h.extSubstreamPresent) std::fprintf(text, "\tExtension Substream mask enabled\n");
  std::fprintf(text, "\tNum of Audio Presentations=%d\n", h.Num_Audio_Presentations);
  std::fprintf(text, "End ZORHD Header Chunk\n\n");
  // Each optional chunk is printed only if its isValid flag is set, as its fields mean nothing
  // otherwise.
  if (hd.coreSS.isValid) {
    const zorHDCoreSSMetadata &c = hd.coreSS;
    std::fprintf(text, "Begin Core SubStream Chunk\n");
    std::fprintf(text, "\tCore Sample Rate=%d\n", static_cast<int>(c.Max_Sample_Rate_Hz));
    std::fprintf(text, "\tCore Encode BitRate=%d\n", c.Bit_Rate_Kbps);
    std::fprintf(text, "\tCore ChMask=%d\n", c.Channel_Mask);
    std::fprintf(text, "\tCore Frame Payload(Bytes)=%d\n", static_cast<int>(c.Frame_Payload_In_Bytes));
    std::fprintf(text, "End Core SubStream Chunk\n\n");
  }
  if (hd.extSS.isValid) {
    const zorHDExtSSMetadata &e = hd.extSS;
    std::fprintf(text, "Begin Ext SubStream Chunk\n");
    if (e.Avg_Bit_Rate_Kbps != 0)
      std::fprintf(text, "\tAvg BitRate=%d\n", static_cast<int>(e.Avg_Bit_Rate_Kbps));
    // A constant bit rate has one payload size for all frames; with a variable one, the peak rate
    // and its buffer size are shown instead.
    if (!h.vbr) {
      std::fprintf(text, "\tExt contains only CBR components.\n");
      std::fprintf(text, "\tExt Frame Payload(Bytes)=%d\n", static_cast<int>(e.Frame_Payload_In_Bytes));
    } else {
      std::fprintf(text, "\tExt contains VBR component.\n");
      if (e.Peak_Bit_Rate_Kbps != 0)
        std::fprintf(text, "\tPBR=%d\n", static_cast<int>(e.Peak_Bit_Rate_Kbps));
      else
        std::fprintf(text, "\tPBR=n/a\n");
      if (e.Pbr_Smooth_Buff_Size_Kb != 0)
        std::fprintf(text, "\tPBRBuffer=%d\n", e.Pbr_Smooth_Buff_Size_Kb);
      else
        std::fprintf(text, "\tPBRBuffer=n/a\n");
    }
    std::fprintf(text, "End Ext SubStream Chunk\n\n");
  }
  // The file's own count can exceed the presentation array, so the loop is limited to the array's
  // size.
  const int presentations = h.Num_Audio_Presentations < ZOR_HD_MAX_ASSETS
                                ? h.Num_Audio_Presentations
                                : ZOR_HD_MAX_ASSETS;
  for (int i = 0; i < presentations; ++i) {
    const zorHDAudioPresentation &p = hd.presentation[i];
    std::fprintf(text, "Begin Audio Presentation Chunk\n");
    std::fprintf(text, "\tAudio Presentation Index =%d\n", i);
    std::fprintf(text, "\tMax SampleRate=%d\n", static_cast<int>(p.Max_Sample_Rate_Hz));
    std::fprintf(text, "\tTotal Number of Frames=%d\n", static_cast<int>(p.Num_Frames_Total));
    std::fprintf(text, "\tTotal Number of samples per frame=%d\n", p.Samples_Per_Frame_At_Max_Fs);
    std::fprintf(text, "\tTotal Number of samples in original(@ Max SampleRate)=%llu\n",
                 static_cast<unsigned long long>(p.Num_Samples_Orig_Audio_At_Max_Fs));
    std::fprintf(text, "\tChannel Mask=%d\n", p.Channel_Mask);
    std::fprintf(text, "\tCodec delay in samples=%d\n", p.Codec_Delay_At_Max_Fs);
    if (p.bcCoreDesignated && p.bcCoreInfoPresent) {
      std::fprintf(text, "\tBackward Compatible Core Designated\n");
      std::fprintf(text, "\tBackward Compatible Core SampleRate=%d\n",
                   static_cast<int>(p.BC_Core_Max_Sample_Rate_Hz));
      std::fprintf(text, "\tBackward Compatible Core BitRate=%d\n", p.BC_Core_Bit_Rate_Kbps);
      std::fprintf(text, "\tBackward Compatible Core ChMask=%d\n", p.BC_Core_Channel_Mask);
    }
    if (p.lsbTrimPresent) {
      std::fprintf(text, "\tLSB Trim percentage=%d\n", p.LSB_Trim_Percent);
      std::fprintf(text, "\tVBR Encoding\n");
    }
    if (p.lbrEncoding) std::fprintf(text, "\tLBR Encoding\n");
    std::fprintf(text, "End Audio Presentation Chunk\n\n");
  }
  if (hd.streamData.isValid) {
    std::fprintf(text, "Begin Stream Data Chunk\n");
    std::fprintf(text, "Encoded Stream Size=%llu bytes\n",
                 static_cast<unsigned long long>(hd.streamData.payloadLength));
    std::fprintf(text, "End Stream Data Chunk\n\n");
  }
  if (hd.naviTable.isValid) {
    const zorHDNaviTable &n = hd.naviTable;
    std::fprintf(text, "Begin Navigation Table Chunk\n");
    std::fprintf(text, "\tNum of Entries=%d\n", static_cast<int>(n.Num_Entries_In_Navi_Tbl));
    std::fprintf(text, "\tFrame Interval=%d\n", n.Navi_Interval_In_Frames);
    std::fprintf(text, "\tBytes Per Entry=%d\n", n.Navi_Tbl_Entry_Byte_Size);
    std::fprintf(text, "\tSkipping printing of Navigation entries.\n");
    std::fprintf(text, "End Navigation Table Chunk\n\n");
  }
  if (hd.timecode.isValid) {
    std::fprintf(text, "Begin Time code Chunk\n");
    std::fprintf(text, "\tTime code clock =%d\n", static_cast<int>(hd.timecode.Timecode_Clock));
    std::fprintf(text, "\tTimeCode Frame Rate=%d\n", hd.timecode.Timecode_Frame_Rate);
    std::fprintf(text, "End Time code Chunk\n\n");
  }
  if (hd.buildVersion.isValid) {
    std::fprintf(text, "Begin Build Ver Chunk\n");
    std::fprintf(text, "%s\n", hd.buildVersion.text);
    std::fprintf(text, "End Build Ver Chunk\n\n");
  }
  return zorTrue;
}

// Looks up one navigation table entry, counted from 0, and returns it as an absolute file
// position. The table lies outside the normal reading path, so the stream's read state is borrowed
// for the read and then put back.
zorInt32 ReadFileEntry(zorFileDescriptor *d, zorUInt64 index, zorUInt64 *position) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(position, zorFalse);
  if (!isHD(d) || !d->file) return zorFalse;
  zorHDFileInfo &hd = d->format.hd;
  const zorHDNaviTable &n = hd.naviTable;
  if (index >= n.Num_Entries_In_Navi_Tbl) return zorFalse;
  const zorUInt32 size = n.Navi_Tbl_Entry_Byte_Size;
  // The size comes from the file and is checked against the 32-byte entry buffer below.
  if (size > 32) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Navigation table entry size too large for local buffer %d",
              static_cast<int>(size));
    return zorFalse;
  }
  // index < 2^32 and size <= 32: the offset cannot overflow.
  const zorInt64 entryPos = n.firstEntryPos + static_cast<zorInt64>(index * size);
  zorHDStreamData &s = hd.streamData;
  const zorInt64 savedCursor = s.cursor;
  const zorUInt64 savedConsumed = s.bytesConsumed;
  const zorUInt32 savedEnd = hd.endOfStream;
  zorUInt8 entry[32] = {};
  s.cursor = entryPos;
  // The consumed count belongs to playback; near the end of the stream it would leave nothing to
  // read, so it is zeroed for this read.
  s.bytesConsumed = 0;
  // An entry size of 0 reads nothing and gives value 0, which is the start of the stream.
  const bool read = size == 0 || zorHDFileRead(d->file, entry, size, &hd, nullptr);
  // Restored before the result is checked, so a failed lookup does not disturb playback either.
  s.cursor = savedCursor;
  s.bytesConsumed = savedConsumed;
  hd.endOfStream = savedEnd;
  if (!read) return zorFalse;
  zorUInt64 value = 0;
  for (zorUInt32 i = 0; i < size; ++i) {
    if (value >> 56) return zorFalse;  // wider than a 64-bit offset
    // Entries are big-endian and relative to the start of the stream data: the bytes 00 01 02 give
    // 258, and with the data at 200 the position is 458.
    value = value << 8 | entry[i];
  }
  const zorUInt64 start = static_cast<zorUInt64>(s.startPos);
  if (value > UINT64_MAX - start) return zorFalse;
  *position = value + start;
  return zorTrue;
}

// The table has one entry per interval, so the result is the last indexed frame at or before the
// one asked for, and frameOut tells the caller which that is.
zorInt32 GetSeekPosByFrame(zorFileDescriptor *d, zorUInt64 frame, zorUInt64 *position,
                           zorUInt64 *frameOut) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(position, zorFalse);
  ZOR_CHECK_PTR(frameOut, zorFalse);
  if (!isHD(d)) return zorFalse;
  const zorHDFileInfo &hd = d->format.hd;
  const zorUInt64 interval = hd.naviTable.Navi_Interval_In_Frames;
  if (interval == 0) return zorFalse;  // no entry index to find
  // Frames count from 1; without this, frame - 1 would wrap for 0.
  if (frame == 0) frame = 1;
  // With an interval of 10, frame 25 gives index 2 and frameOut 21. frameOut is set before the
  // table is checked, so it can be filled in even when the call fails.
  const zorUInt64 index = (frame - 1) / interval;
  *frameOut = index * interval + 1;
  if (!hd.naviTable.isValid || !hd.header.naviTableForVbr) return zorFalse;
  return ReadFileEntry(d, index, position);
}

zorInt32 zorIndexSeekTable(zorFileDescriptor *d, const zorSeekRequest *request,
                           zorUInt64 *position, zorUInt64 *frameOut) {
  ZOR_CHECK_PTR(d, zorFalse);
  ZOR_CHECK_PTR(request, zorFalse);
  ZOR_CHECK_PTR(position, zorFalse);
  ZOR_CHECK_PTR(frameOut, zorFalse);
  if (!isHD(d)) return zorFalse;
  const zorHDFileInfo &hd = d->format.hd;
  zorUInt64 frame = request->value;
  if (request->type == ZOR_SEEK_TIME_MS) {
    const zorHDAudioPresentation &p = hd.presentation[0];
    // Either field being 0 would make the time per frame zero or infinite.
    if (p.Samples_Per_Frame_At_Max_Fs == 0 || p.Max_Sample_Rate_Hz == 0) return zorFalse;
    const double msPerFrame =
        static_cast<double>(p.Samples_Per_Frame_At_Max_Fs) / p.Max_Sample_Rate_Hz * 1000.0;
    // Rounds to the nearest frame count: at 512 samples per frame and 48000 Hz a frame lasts about
    // 10.67 ms, so 1000 ms is 93.75 frames and gives 94.
    const double f = std::floor(static_cast<double>(request->value) / msPerFrame + 0.5);
    // Written as a negated range test so that a NaN is refused too. The upper limit keeps the cast
    // below defined.
    if (!(f >= 0.0 && f <= static_cast<double>(INT32_MAX))) return zorFalse;
    frame = static_cast<zorUInt64>(static_cast<zorInt32>(f));
  }
  if (frame == 0) frame = 1;
  // Frames of a variable bit rate differ in size, so their positions cannot be computed and must
  // come from the table.
  if (hd.header.vbr) {
    if (!hd.naviTable.isValid) {
      ZOR_DEBUG(ZOR_DEBUG_DEBG, "This is a VBR file but Navi table is invalid");
      return zorFalse;
    }
    return GetSeekPosByFrame(d, frame, position, frameOut);
  }
  // A frame holds the core and extension parts that the header declares. The first term is widened
  // so that the sum is formed in 64 bits.
  const zorUInt64 bytesPerFrame =
      static_cast<zorUInt64>(hd.header.coreSubstreamPresent ? hd.coreSS.Frame_Payload_In_Bytes : 0) +
      (hd.header.extSubstreamPresent ? hd.extSS.Frame_Payload_In_Bytes : 0);
  const zorUInt64 start = static_cast<zorUInt64>(hd.streamData.startPos);
  // Dividing tests the product for overflow without overflowing itself, and a frame size of 0
  // skips the test to avoid dividing by zero. With 1000 + 500 bytes per frame and data from byte
  // 200, frame 3 lies at 200 + 2 x 1500 = 3200.
  if (bytesPerFrame != 0 && (frame - 1) > (UINT64_MAX - start) / bytesPerFrame) return zorFalse;
  *position = start + (frame - 1) * bytesPerFrame;
  *frameOut = frame;
  return zorTrue;
}

// Names are emptied by their first character only, so the rest of each array keeps its old bytes.
// Of the switches, only pairedFiles starts as 1.
void zorDecoderInitialiseIOParameters(zorDecoderIOParameters *p) {
  ZOR_CHECK_PTR_VOID(p);
  p->inputName[0] = '\0';
  p->secondaryInputName[0] = '\0';
  p->dirGiven = 0;
  p->outputName[0] = '\0';
  p->outputDir[0] = '\0';
  p->pairedFiles = 1;
  p->spdifFile = 0;
  p->dmixLess5Ch = 0;
  p->dmix6Ch = 0;
}

}  // extern "C"
