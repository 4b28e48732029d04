/*
 * Delivers compressed audio frames one at a time from a single input or from a stack of layer
 * files, and moves the read position by frame, time or timecode. Opening goes through a
 * replaceable callback set and then copies the container headers into the reader, where the file
 * summary finds them. Input chunks pass from the read callback into the parser until it reports a
 * frame or the end, and the capture flags carry that result to the next read call. Seeking turns
 * the request into a byte position, moves the input, then drops buffered bytes and resets the
 * parser. Layered mode skips the parser and rebuilds frames from the layer files directly.
 */
#include "zor_file_reader.h"

#include <sys/types.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_platform_log.h"
#include "fileio/zor_file_reader_instance.h"
#include "fileio/zor_timecode.h"
#include "zor_layered_audio.h"

namespace {

using Reader = ZORDecFileReaderInstance;

constexpr zorUInt32 kAlign = 8;

// Rounds up to the next multiple of 8: 13 gives 20 & ~7 = 16, while 16 stays 16. The mask trick
// holds because kAlign is a power of two.
constexpr zorUInt32 roundUp8(zorUInt32 n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// The padding comes on top of the full rebuilt-frame size, so readLayeredFrame can write its zero
// bytes behind a frame that fills the whole buffer.
constexpr zorUInt32 layeredAreaBytes() {
  return ZOR_FILE_READER_MAX_LAYERS * roundUp8(ZOR_FILE_READER_LAYER_FRAME_BYTES) +
         ZOR_FILE_READER_REBUILT_FRAME_BYTES + ZOR_FILE_READER_FRAME_PADDING;
}

zorUInt32 readerFieldsBytes() { return roundUp8(sizeof(Reader)); }

Reader *self(void *user) { return static_cast<Reader *>(user); }

// ---- Default callbacks over the file access layer ----

zorInt32 defaultOpen(void *user) {
  Reader *r = self(user);
  // A failed earlier open leaves its handle in the descriptor.
  if (r->descriptor.file) zorCloseFile(&r->descriptor);
  return zorOpenBitstreamInputFile(r->fileName, &r->descriptor);
}

zorInt32 defaultClose(void *user) { return zorCloseFile(&self(user)->descriptor); }

// Limits the request to what the container still holds, so bytes behind the audio data are not
// handed to the parser as audio. The comparison with maxBytes comes before the narrowing cast,
// which therefore cannot lose high bits.
zorInt32 defaultRead(zorUInt8 *buffer, zorUInt32 maxBytes, zorUInt32 *count, void *user) {
  zorFileDescriptor &d = self(user)->descriptor;
  if (!d.file || !buffer || !count) return zorFalse;
  switch (d.fileType) {
    case ZOR_FILE_TYPE_HD: {
      const zorUInt64 left = zorHDBytesToEnd(&d.format.hd);
      const zorUInt32 n = left < maxBytes ? static_cast<zorUInt32>(left) : maxBytes;
      zorUInt32 got = 0;
      // A short read (a file that shrank) delivers what arrived.
      if (!zorHDFileRead(d.file, buffer, n, &d.format.hd, &got) && got == 0 && n != 0)
        return zorFalse;
      *count = got;
      return zorTrue;
    }
    case ZOR_FILE_TYPE_RAW: {
      // A failed ftello or a position at or past the recorded length leaves 0 bytes to read. That
      // still returns success with a count of 0, which captureFrame takes as the end of input.
      const off_t pos = ftello(d.file);
      zorUInt64 left = 0;
      if (pos >= 0 && static_cast<zorUInt64>(pos) < d.format.rawFileLength)
        left = d.format.rawFileLength - static_cast<zorUInt64>(pos);
      const zorUInt32 n = left < maxBytes ? static_cast<zorUInt32>(left) : maxBytes;
      *count = static_cast<zorUInt32>(std::fread(buffer, 1, n, d.file));
      return zorTrue;
    }
    case ZOR_FILE_TYPE_WAV: {
      const zorUInt32 width = zorWavBytesPerSample(d.format.wav.bitsPerSample);
      if (width == 0) return zorFalse;
      const zorUInt64 left = zorWavBytesToEnd(&d.format.wav);
      zorUInt32 n = left < maxBytes ? static_cast<zorUInt32>(left) : maxBytes;
      // WAV data is taken in whole samples: with 3-byte samples a limit of 1000 becomes 999. Fewer
      // bytes left than one sample gives a count of 0.
      n -= n % width;
      if (!zorWavFileRead(d.file, buffer, n, &d.format.wav)) return zorFalse;
      *count = n;
      return zorTrue;
    }
    default:
      return zorFalse;
  }
}

zorInt32 defaultIsEndOfFile(void *user) { return zorIsEndOfFile(&self(user)->descriptor); }

zorInt32 defaultSeek(zorUInt64 offset, zorUInt32 base, void *user) {
  return zorSeekInToFile(&self(user)->descriptor, offset, base);
}

// Gives exactly 1 for yes, since zorFileReaderComputeSeekPosition compares the answer with 1.
zorInt32 defaultIsHDFile(void *user) {
  return self(user)->descriptor.fileType == ZOR_FILE_TYPE_HD ? 1 : 0;
}

zorInt32 defaultIsWavFile(void *user) {
  return self(user)->descriptor.fileType == ZOR_FILE_TYPE_WAV ? 1 : 0;
}

zorInt32 defaultIndexSeekTable(const zorSeekRequest *request, zorUInt64 *position,
                               zorUInt64 *frame, void *user) {
  return zorIndexSeekTable(&self(user)->descriptor, request, position, frame);
}

zorInt32 defaultGetLossyFileSize(zorUInt64 *size, void *user) {
  return zorGetLossyFileSize(&self(user)->descriptor, size);
}

zorInt32 defaultGetAudioPresentationHeader(zorHDAudioPresentation **out, void *user) {
  return zorGetAudioPresentationHeader(&self(user)->descriptor, out);
}

zorInt32 defaultGetZORHDHeader(zorHDFileHeader **out, void *user) {
  return zorGetZORHDHeader(&self(user)->descriptor, out);
}

zorInt32 defaultGetTimecodeHeader(zorHDTimecode **out, void *user) {
  return zorGetTimecodeHeader(&self(user)->descriptor, out);
}

zorInt32 defaultGetCoreSSMetadata(zorHDCoreSSMetadata **out, void *user) {
  return zorGetCoreSSMetadata(&self(user)->descriptor, out);
}

zorInt32 defaultGetExtSSMetadata(zorHDExtSSMetadata **out, void *user) {
  return zorGetExtSSMetadata(&self(user)->descriptor, out);
}

void installDefaultCallbacks(Reader *r) {
  ZORDecFileReaderCallbacks &c = r->callbacks;
  c.open = defaultOpen;
  c.close = defaultClose;
  c.read = defaultRead;
  c.isEndOfFile = defaultIsEndOfFile;
  c.seek = defaultSeek;
  c.isHDFile = defaultIsHDFile;
  c.isWavFile = defaultIsWavFile;
  c.indexSeekTable = defaultIndexSeekTable;
  c.getLossyFileSize = defaultGetLossyFileSize;
  c.getAudioPresentationHeader = defaultGetAudioPresentationHeader;
  c.getZORHDHeader = defaultGetZORHDHeader;
  c.getTimecodeHeader = defaultGetTimecodeHeader;
  c.getCoreSSMetadata = defaultGetCoreSSMetadata;
  c.getExtSSMetadata = defaultGetExtSSMetadata;
  // The default callbacks cast this pointer back to the reader through self(), so they work only
  // as long as it names the block they serve.
  c.userData = r;
}

// ---- Open, close and the header copies ----

template <typename Part>
void cachePart(zorInt32 (*getter)(Part **, void *), void *user, zorUInt32 *valid, Part *copy) {
  *valid = 0;
  // A missing or failing getter leaves the flag at 0 and the copy untouched, so the flag has to be
  // tested before the copy is used.
  if (!getter) return;
  Part *part = nullptr;
  if (getter(&part, user) && part) {
    *copy = *part;
    *valid = part->isValid;
  }
}

// Takes the copies once per successful open. ZORDecFileReader_SAPI_GetFileInfo then works from
// r->aux without asking the callback for the presentation header again.
void cacheHeaders(Reader *r) {
  ZORDecFileReaderCallbacks &c = r->callbacks;
  ZORDecAuxBitstreamData &a = r->aux;
  cachePart(c.getAudioPresentationHeader, c.userData, &a.presentationValid, &a.presentation);
  cachePart(c.getCoreSSMetadata, c.userData, &a.coreValid, &a.core);
  cachePart(c.getExtSSMetadata, c.userData, &a.extValid, &a.ext);
  cachePart(c.getZORHDHeader, c.userData, &a.headerValid, &a.header);
  cachePart(c.getTimecodeHeader, c.userData, &a.timecodeValid, &a.timecode);
}

// Only the result 1 counts as open. The caller has to store that in isOpen, as this function does
// not set it.
zorInt32 readerOpen(Reader *r) {
  const zorInt32 rc = r->callbacks.open(r->callbacks.userData);
  if (rc == 1) cacheHeaders(r);
  return rc;
}

// The reader counts as closed and its header copies are wiped even when the callback reports a
// failure; the callers decide what that result means.
zorInt32 readerClose(Reader *r) {
  const zorInt32 rc = r->callbacks.close(r->callbacks.userData);
  r->isOpen = 0;
  std::memset(&r->aux, 0, sizeof r->aux);
  return rc;
}

bool copyName(Reader *r, const char *name) {
  // Looking at one character more than the limit is enough to tell a name that just fits from one
  // that is too long, without scanning an endless string.
  const size_t n = strnlen(name, ZOR_FILE_READER_MAX_NAME + 1);
  // A longer name is refused: a cut one could name another file.
  if (n > ZOR_FILE_READER_MAX_NAME) return false;
  std::memcpy(r->fileName, name, n);
  r->fileName[n] = '\0';
  return true;
}

// Clearing captureFlags also drops a frame captured but not yet delivered. The parser keeps its
// own state, so callers reset or initialise it separately.
void discardInput(Reader *r) {
  r->inputOffset = 0;
  r->bytesLeft = 0;
  r->captureFlags = 0;
}

// ---- Capture ----

zorInt32 captureFrame(Reader *r) {
  zorInt32 rc = r->isOpen ? 0 : ZOR_FILE_READER_ERR_NOT_OPEN;
  zorUInt8 *input = r->descriptor.readBuffer.data;
  // Runs until the parser reports a frame, the input ends or an error code appears. Flags already
  // set on entry end it at once, so a waiting frame is not overwritten.
  while (rc >= 0 && !(r->captureFlags & (ZOR_FILE_READER_FLAG_END | ZOR_FILE_READER_FLAG_FRAME))) {
    bool ended = false;
    // New input is read only when the parser has used up the last chunk; otherwise inputOffset
    // still points at bytes it has yet to see, such as the start of a following frame.
    if (r->bytesLeft == 0) {
      zorUInt32 count = 0;
      if (!r->callbacks.read(input, ZOR_FILE_READER_INPUT_BYTES, &count, r->callbacks.userData))
        count = 0;
      // The count comes from a replaceable callback. Capping it at the buffer size keeps the
      // parser from running past readBuffer when a callback reports too much.
      r->bytesLeft = count > ZOR_FILE_READER_INPUT_BYTES ? ZOR_FILE_READER_INPUT_BYTES : count;
      r->inputOffset = 0;
      // A read that brings nothing ends the input, whatever the end test
      // says (a WAV file ending inside a sample), or the loop never ends.
      ended = r->callbacks.isEndOfFile(r->callbacks.userData) == 1 || r->bytesLeft == 0;
      // The end is marked before the last chunk goes to the parser, which receives the flags by
      // pointer. Whatever it leaves in them decides whether the loop goes round again.
      if (ended) r->captureFlags = ZOR_FILE_READER_FLAG_END;
    }
    const zorUInt32 leftBefore = r->bytesLeft;
    rc = ZORDecParser_SAPI_CaptureFrame(r->parser, input, &r->inputOffset, &r->bytesLeft,
                                        &r->captureFlags, &r->frame, &r->frameBytes);
    // At the end of input a parser call that neither delivers nor consumes
    // would be repeated for ever.
    if (ended && rc >= 0 && r->bytesLeft == leftBefore &&
        !(r->captureFlags & (ZOR_FILE_READER_FLAG_END | ZOR_FILE_READER_FLAG_FRAME)) &&
        leftBefore != 0)
      r->captureFlags = ZOR_FILE_READER_FLAG_END;
  }
  // Without a frame the old pointer and size are cleared, so an earlier frame cannot be mistaken
  // for a new one.
  if (!(r->captureFlags & ZOR_FILE_READER_FLAG_FRAME)) {
    r->frame = nullptr;
    r->frameBytes = 0;
  }
  return rc;
}

// ---- Layered mode ----

zorInt32 readLayeredFrame(Reader *r, zorUInt8 **frame, zorUInt32 *frameBytes, zorUInt32 *flags) {
  zorLARFrameBuffer layers[ZORLAR_MAX_LAYERS];
  zorInt32 count = 0;
  // Each layer gets its own buffer with size 0 and its full capacity. The count covers the open
  // layer files, which fill the indexes from 0 up without gaps.
  for (zorUInt32 i = 0; i < ZOR_FILE_READER_MAX_LAYERS; ++i) {
    layers[i] = zorLARFrameBuffer{r->layerBuffers[i], 0, static_cast<zorInt32>(ZOR_FILE_READER_LAYER_FRAME_BYTES)};
    if (r->layerFiles[i]) ++count;
  }
  zorInt32 rc = ZORLAR_GetFrames(r->layerFiles, layers, &count);
  if (rc == ZORLAR_BASE_END) {
    *flags = ZOR_FILE_READER_FLAG_END;
    return rc;
  }
  // A critical code leaves the layer files where nothing more can be read.
  if (rc >= ZORLAR_CRITICAL) {
    *flags = ZOR_FILE_READER_FLAG_END;
    return ZOR_FILE_READER_ERR_LAYERED;
  }
  // The end of an enhancement layer, or one that cannot be executed: the
  // frame is rebuilt from the layers below it.
  if (rc != ZORLAR_OK && rc != ZORLAR_LAYER_END && rc != ZORLAR_NO_EXECUTABLE_ABOVE) return rc;
  zorLARFrameBuffer out{r->rebuiltFrame, 0, static_cast<zorInt32>(ZOR_FILE_READER_REBUILT_FRAME_BYTES)};
  // Starts at -1 so that a value of 0 or more after the call shows that some layer was used for
  // the rebuilt frame.
  zorInt32 used = -1;
  rc = ZORLAR_RebuildFrame(layers, &out, count, &used, 0, 0, 1);
  if (rc >= ZORLAR_CRITICAL) *flags = ZOR_FILE_READER_FLAG_END;
  // A non-critical code with a rebuilt frame (a lower layer used) still
  // delivers it.
  if (rc >= ZORLAR_CRITICAL || out.size <= 0 || (rc != ZORLAR_OK && used < 0))
    return ZOR_FILE_READER_ERR_LAYERED;
  const zorUInt32 size = static_cast<zorUInt32>(out.size);
  // Zeroes follow the frame so that leftovers of a longer earlier frame do not sit directly behind
  // a shorter one.
  std::memset(r->rebuiltFrame + size, 0, ZOR_FILE_READER_FRAME_PADDING);
  *frame = r->rebuiltFrame;
  *frameBytes = size;
  *flags = ZOR_FILE_READER_FLAG_FRAME;
  // The lock flag goes out with the first rebuilt frame only, until adding another layer clears
  // this marker again.
  if (!r->firstLayeredFrameDelivered) {
    *flags |= ZOR_FILE_READER_FLAG_LOCK;
    r->firstLayeredFrameDelivered = 1;
  }
  return 0;
}

// ---- Summary ----

constexpr zorUInt32 kChannelMaskToSpeakers[16] = {
    0x1,     0x6,    0x18,    0x20,   0x40,     0xa000,   0x180,    0x4000,
    0x80000, 0x1800, 0x60000, 0x600,  0x10000,  0x300000, 0x400000, 0x1800000,
};

}  // namespace

extern "C" {

// One mask bit stands for one or two speaker bits, and the table entries do not overlap. Mask 0xF
// gives 0x1 | 0x6 | 0x18 | 0x20 = 0x3F, which zorFileReaderCountBits then counts as 6 channels.
zorUInt32 zorFileReaderChannelMaskToSpkrOutMask(zorUInt16 channelMask) {
  zorUInt32 mask = 0;
  for (int i = 0; i < 16; ++i)
    if (channelMask & (1u << i)) mask |= kChannelMaskToSpeakers[i];
  return mask;
}

zorUInt32 zorFileReaderCountBits(zorUInt32 word) {
  return static_cast<zorUInt32>(__builtin_popcount(word));
}

// The sum has to match the layout set up in ZORDecFileReader_SAPI_Initialize: reader fields, then
// parser, then layer buffers and rebuilt frame. That function zeroes this many bytes, so a
// caller's block must be at least as large.
zorUInt32 ZORDecFileReader_SAPI_GetSizeOf(void) {
  return readerFieldsBytes() + roundUp8(ZORDecParser_SAPI_GetSizeOf()) + layeredAreaBytes();
}

// Builds the summary from the presentation header if there is a valid one, otherwise from the
// parser's stream data and the file size. The result points into the reader and is rewritten by
// later calls.
zorInt32 ZORDecFileReader_SAPI_GetFileInfo(ZORDecFileReaderInstance *r, ZORDecFileInfo **out) {
  if (!r) return ZOR_FILE_READER_ERR_ARGUMENT;
  if (!r->isOpen) return ZOR_FILE_READER_ERR_NOT_OPEN;
  ZORDecParserBitstreamInfo *bs = nullptr;
  zorInt32 rc = ZORDecParser_SAPI_GetBitstreamInfo(r->parser, &bs);
  ZOR_PLATFORM_LOG("[%s %d]rc/%d\n", static_cast<int>(rc));
  // The parser knows nothing of the stream before its first frame, so one is captured here. It is
  // not lost: captureFlags stays set and the next ZORDecFileReader_SAPI_ReadFrame delivers this
  // frame.
  if (rc == ZOR_PARSER_ERR_NO_FRAME) {
    rc = captureFrame(r);
    ZOR_PLATFORM_LOG("[%s %d]rc/%d\n", static_cast<int>(rc));
    if (rc >= 0) rc = ZORDecParser_SAPI_GetBitstreamInfo(r->parser, &bs);
  }
  ZORDecFileInfo &info = r->info;
  if (rc < 0 || !bs) {
    // A sample rate of 0 means no summary was made yet. Otherwise the earlier one still answers
    // when the parser has nothing to report, for instance at the end of the file.
    if (info.sampleRate == 0) {
      if (out) *out = nullptr;
      return rc < 0 ? rc : ZOR_FILE_READER_ERR_NO_SUMMARY;
    }
    if (out) *out = &info;
    return 0;
  }
  rc = 0;
  // This branch does not write info.frameBytes. Seeking in such an HD file does not need it,
  // because the position comes from the index callback.
  if (r->aux.presentationValid) {
    const zorHDAudioPresentation &p = r->aux.presentation;
    info.numFrames = p.Num_Frames_Total;
    info.sampleRate = p.Max_Sample_Rate_Hz;
    info.samplesPerFrame = p.Samples_Per_Frame_At_Max_Fs;
    info.speakerMask = zorFileReaderChannelMaskToSpkrOutMask(p.Channel_Mask);
    info.numChannels = zorFileReaderCountBits(info.speakerMask);
    if (info.sampleRate != 0) {
      info.durationMs = p.Num_Samples_Orig_Audio_At_Max_Fs * 1000 / info.sampleRate;
    } else {
      info.durationMs = 0;
      rc = ZOR_FILE_READER_ERR_ARGUMENT;
    }
  } else {
    info.sampleRate = bs->streamSampleRate;
    info.samplesPerFrame = bs->samplesPerFrame;
    info.numChannels = bs->numChannels;
    info.frameBytes = bs->frameBytes;
    info.speakerMask = 0;
    zorUInt64 size = 0;
    // An unknown size counts as 0 and so gives 0 frames and no duration, not an error.
    if (!r->callbacks.getLossyFileSize(&size, r->callbacks.userData)) size = 0;
    if (info.frameBytes != 0 && info.sampleRate != 0) {
      // Assumes that frames are equally long and leaves out a partial one at the end. 1,000,000
      // bytes in frames of 2000 give 500 frames; with 512 samples each at 48000 Hz that lasts 500
      // * 512 * 1000 / 48000 = 5333 ms.
      info.numFrames = size / info.frameBytes;
      // The product is formed in 128 bits because frames times samples times 1000 can exceed 64
      // bits before the division; a result that is still too large is capped.
      const unsigned __int128 ms =
          static_cast<unsigned __int128>(info.numFrames) * info.samplesPerFrame * 1000 / info.sampleRate;
      info.durationMs = ms > UINT64_MAX ? UINT64_MAX : static_cast<zorUInt64>(ms);
    } else {
      info.numFrames = 0;
      info.durationMs = 0;
    }
  }
  if (out) *out = &info;
  return rc;
}

zorInt32 ZORDecFileReader_SAPI_Initialize(void *block, const char *fileName) {
  if (!block || reinterpret_cast<uintptr_t>(block) % kAlign != 0) return ZOR_FILE_READER_ERR_ARGUMENT;
  std::memset(block, 0, ZORDecFileReader_SAPI_GetSizeOf());
  auto *r = static_cast<Reader *>(block);
  auto *base = static_cast<zorUInt8 *>(block);
  // The callbacks are in place before anything below can fail, so
  // ZORDecFileReader_SAPI_Deinitialize has a close function to call.
  installDefaultCallbacks(r);
  r->parser = reinterpret_cast<ZORDecParserInstance *>(base + readerFieldsBytes());
  const zorInt32 prc = ZORDecParser_SAPI_Initialize(r->parser);
  if (prc != 0) return prc;
  zorUInt8 *area = base + readerFieldsBytes() + roundUp8(ZORDecParser_SAPI_GetSizeOf());
  for (zorUInt32 i = 0; i < ZOR_FILE_READER_MAX_LAYERS; ++i)
    r->layerBuffers[i] = area + i * roundUp8(ZOR_FILE_READER_LAYER_FRAME_BYTES);
  r->rebuiltFrame = area + ZOR_FILE_READER_MAX_LAYERS * roundUp8(ZOR_FILE_READER_LAYER_FRAME_BYTES);
  // Without a name the reader is ready but closed. The caller can then install its own callbacks
  // and open through ZORDecFileReader_SAPI_Config_FileName.
  if (!fileName) return 0;
  // Refused after the set-up, so that the caller can still de-initialise.
  if (!copyName(r, fileName)) return ZOR_FILE_READER_ERR_ARGUMENT;
  r->isOpen = readerOpen(r) == 1 ? 1 : 0;
  if (!r->isOpen) return ZOR_FILE_READER_ERR_OPEN;
  // The file stays open when only the summary fails, so an error returned from here does not mean
  // that isOpen is 0.
  return ZORDecFileReader_SAPI_GetFileInfo(r, nullptr);
}

// The handle is set even when initialising fails, so the caller still has to destroy the reader
// then. It stays null only when the allocation fails.
zorInt32 ZORDecFileReader_SAPI_Create(ZORDecFileReaderInstance **handle, const char *fileName) {
  if (!handle) return ZOR_FILE_READER_ERR_ARGUMENT;
  *handle = nullptr;
  // aligned_alloc is given a size that is a multiple of the alignment, as the C standard asked
  // for; hence the rounding of the sum.
  void *block = std::aligned_alloc(kAlign, roundUp8(ZORDecFileReader_SAPI_GetSizeOf()));
  if (!block) return ZOR_FILE_READER_ERR_ALLOC;
  const zorInt32 rc = ZORDecFileReader_SAPI_Initialize(block, fileName);
  *handle = static_cast<Reader *>(block);
  return rc;
}

// A failed close returns before the parser and the layer files are touched, so they remain as they
// were.
zorInt32 ZORDecFileReader_SAPI_Deinitialize(ZORDecFileReaderInstance *r) {
  if (!r) return ZOR_FILE_READER_ERR_ARGUMENT;
  if (readerClose(r) != 1) return ZOR_FILE_READER_ERR_CLOSE;
  const zorInt32 rc = ZORDecParser_SAPI_Deinitialize(r->parser);
  for (FILE *&f : r->layerFiles) {
    if (f) std::fclose(f);
    f = nullptr;
  }
  r->layeredMode = 0;
  return rc;
}

zorInt32 ZORDecFileReader_SAPI_Destroy(ZORDecFileReaderInstance *r) {
  if (!r) return ZOR_FILE_READER_ERR_ARGUMENT;
  const zorInt32 rc = ZORDecFileReader_SAPI_Deinitialize(r);
  // The block is freed only after a result of 0; with any other code it still belongs to the
  // caller.
  if (rc == 0) std::free(r);
  return rc;
}

// All functions are required, while userData may be null. The set is replaced as a whole and
// nothing is opened or closed, so a file that is open at this point will later be closed through
// the new close callback.
zorInt32 ZORDecFileReader_SAPI_Config_Callbacks(
    ZORDecFileReaderInstance *r, zorInt32 (*open)(void *), zorInt32 (*close)(void *),
    zorInt32 (*read)(zorUInt8 *, zorUInt32, zorUInt32 *, void *), zorInt32 (*isEndOfFile)(void *),
    zorInt32 (*seek)(zorUInt64, zorUInt32, void *), zorInt32 (*isHDFile)(void *),
    zorInt32 (*isWavFile)(void *),
    zorInt32 (*indexSeekTable)(const zorSeekRequest *, zorUInt64 *, zorUInt64 *, void *),
    zorInt32 (*getLossyFileSize)(zorUInt64 *, void *),
    zorInt32 (*getAudioPresentationHeader)(zorHDAudioPresentation **, void *),
    zorInt32 (*getZORHDHeader)(zorHDFileHeader **, void *),
    zorInt32 (*getTimecodeHeader)(zorHDTimecode **, void *),
    zorInt32 (*getCoreSSMetadata)(zorHDCoreSSMetadata **, void *),
    zorInt32 (*getExtSSMetadata)(zorHDExtSSMetadata **, void *), void *userData) {
  if (!r || !open || !close || !read || !isEndOfFile || !seek || !isHDFile || !isWavFile ||
      !indexSeekTable || !getLossyFileSize || !getAudioPresentationHeader || !getZORHDHeader ||
      !getTimecodeHeader || !getCoreSSMetadata || !getExtSSMetadata)
    return ZOR_FILE_READER_ERR_ARGUMENT;
  r->callbacks = ZORDecFileReaderCallbacks{open,
                                           close,
                                           read,
                                           isEndOfFile,
                                           seek,
                                           isHDFile,
                                           isWavFile,
                                           indexSeekTable,
                                           getLossyFileSize,
                                           getAudioPresentationHeader,
                                           getZORHDHeader,
                                           getTimecodeHeader,
                                           getCoreSSMetadata,
                                           getExtSSMetadata,
                                           userData};
  return 0;
}

zorInt32 ZORDecFileReader_SAPI_Config_FileName(ZORDecFileReaderInstance *r, const char *fileName) {
  if (!r || !fileName) return ZOR_FILE_READER_ERR_ARGUMENT;
  // The length is checked before the current file is closed, so a refused name leaves that file in
  // use. It also means copyName below cannot fail.
  if (strnlen(fileName, ZOR_FILE_READER_MAX_NAME + 1) > ZOR_FILE_READER_MAX_NAME)
    return ZOR_FILE_READER_ERR_ARGUMENT;
  if (r->isOpen) {
    ZORDecParser_SAPI_Initialize(r->parser);
    discardInput(r);
    // With the old sample rate left in place, ZORDecFileReader_SAPI_GetFileInfo could answer for
    // the new file with the old file's summary.
    std::memset(&r->info, 0, sizeof r->info);
    if (readerClose(r) != 1) return ZOR_FILE_READER_ERR_CLOSE;
  }
  copyName(r, fileName);
  r->isOpen = readerOpen(r) == 1 ? 1 : 0;
  if (!r->isOpen) return ZOR_FILE_READER_ERR_OPEN;
  return ZORDecFileReader_SAPI_GetFileInfo(r, nullptr);
}

// Adds one layer and switches the reader to layered mode. A layer index that already has a file is
// refused, not replaced.
zorInt32 ZORDecFileReader_SAPI_Config_Layered_FileName(ZORDecFileReaderInstance *r, const char *fileName,
                                                       zorUInt32 layer) {
  if (!r || !fileName || layer >= ZOR_FILE_READER_MAX_LAYERS || r->layerFiles[layer])
    return ZOR_FILE_READER_ERR_ARGUMENT;
  // Layers come from index 0 up: a gap would hand the library a missing
  // layer below a present one.
  if (layer > 0 && !r->layerFiles[layer - 1]) return ZOR_FILE_READER_ERR_ARGUMENT;
  if (strnlen(fileName, ZOR_FILE_READER_MAX_NAME + 1) > ZOR_FILE_READER_MAX_NAME)
    return ZOR_FILE_READER_ERR_ARGUMENT;
  FILE *f = std::fopen(fileName, "rb");
  if (!f) return ZOR_FILE_READER_ERR_OPEN;
  // The reader owns this handle from here on and closes it in ZORDecFileReader_SAPI_Deinitialize.
  r->layerFiles[layer] = f;
  if (r->isOpen) {
    ZORDecParser_SAPI_Initialize(r->parser);
    discardInput(r);
    std::memset(&r->info, 0, sizeof r->info);
    readerClose(r);
  }
  copyName(r, fileName);
  // The same name is also opened through the callbacks, but a failure there is kept in isOpen and
  // not returned: layered reads use layerFiles and do not test isOpen.
  r->isOpen = readerOpen(r) == 1 ? 1 : 0;
  r->layeredMode = 1;
  r->firstLayeredFrameDelivered = 0;
  return 0;
}

// Hands out pointers, not copies. In layered mode the frame lies in rebuiltFrame and is
// overwritten by the next read, so the caller must be done with it by then.
zorInt32 ZORDecFileReader_SAPI_ReadFrame(ZORDecFileReaderInstance *r, zorUInt8 **frame,
                                         zorUInt32 *frameBytes, zorUInt32 *flags) {
  if (!r || !frame || !frameBytes || !flags) return ZOR_FILE_READER_ERR_ARGUMENT;
  *flags = 0;
  if (r->layeredMode) {
    *frame = nullptr;
    *frameBytes = 0;
    return readLayeredFrame(r, frame, frameBytes, flags);
  }
  zorInt32 rc = 0;
  // Flags that are already set belong to a frame or an end found by
  // ZORDecFileReader_SAPI_GetFileInfo; capturing again would skip that frame.
  if (r->captureFlags == 0) rc = captureFrame(r);
  if (rc >= 0) {
    const bool got = r->captureFlags & ZOR_FILE_READER_FLAG_FRAME;
    *frame = got ? r->frame : nullptr;
    *frameBytes = got ? r->frameBytes : 0;
    *flags = r->captureFlags;
    // Reported once, with the first successful read after a seek. A failed read keeps the marker
    // for the next call.
    if (r->seekDone) {
      *flags |= ZOR_FILE_READER_FLAG_SEEK_DONE;
      r->seekDone = 0;
    }
  }
  // Cleared after an error too, so that the next call captures anew.
  r->captureFlags = 0;
  return rc;
}

// Unlike ZORDecFileReader_SAPI_GetFileInfo this captures nothing, so before the first frame the
// parser's own error code comes back.
zorInt32 ZORDecFileReader_SAPI_GetBitstreamInfo(ZORDecFileReaderInstance *r,
                                                ZORDecParserBitstreamInfo **info) {
  if (!r) return ZOR_FILE_READER_ERR_ARGUMENT;
  return ZORDecParser_SAPI_GetBitstreamInfo(r->parser, info);
}

// The pointer leads into the reader itself. Its contents are zeroed on close and filled again on
// the next open.
zorInt32 ZORDecFileReader_SAPI_GetAuxBitstreamData(ZORDecFileReaderInstance *r,
                                                   ZORDecAuxBitstreamData **aux) {
  if (!r || !aux) return ZOR_FILE_READER_ERR_ARGUMENT;
  *aux = &r->aux;
  return 0;
}

zorInt32 ZORDecFileReader_SAPI_DumpFileInfo(ZORDecFileReaderInstance *r, FILE *text) {
  if (!r || !text) return ZOR_FILE_READER_ERR_ARGUMENT;
  zorDumpFileInfo(&r->descriptor, text);
  return 0;
}

zorInt32 ZORDecFileReader_SAPI_GetFileType(ZORDecFileReaderInstance *r, zorUInt32 *type) {
  if (!r || !type) return ZOR_FILE_READER_ERR_ARGUMENT;
  if (!r->isOpen) return ZOR_FILE_READER_ERR_NOT_OPEN;
  *type = r->descriptor.fileType;
  return 0;
}

ZORDecParserInstance *ZORDecFileReader_SAPI_GetParser(ZORDecFileReaderInstance *r) {
  return r ? r->parser : nullptr;
}

// Tells how far the file was read, not where the last frame began: input is fetched in chunks, so
// this usually lies ahead of the delivered frame. Positions above INT32_MAX are reported as
// INT32_MAX.
zorInt32 ZORDecFileReader_SAPI_GetFileOffset(ZORDecFileReaderInstance *r) {
  if (!r || !r->descriptor.file) return -1;
  const off_t pos = ftello(r->descriptor.file);
  if (pos < 0) return -1;
  return pos > INT32_MAX ? INT32_MAX : static_cast<zorInt32>(pos);
}

// ---- Seeking ----

zorInt32 zorFrameOrTimeSeek(ZORDecFileReaderInstance *r, const zorSeekRequest *request,
                            zorUInt64 *frameOut, zorUInt64 *position) {
  ZORDecFileInfo *info = nullptr;
  const zorInt32 rc = ZORDecFileReader_SAPI_GetFileInfo(r, &info);
  if (rc != 0) return rc;
  if (!info) return ZOR_FILE_READER_ERR_NO_SUMMARY;
  const bool isTime = request->type == ZOR_SEEK_TIME_MS;
  // Outside HD files there is no index, so the position is computed from a constant frame size.
  if (!r->callbacks.isHDFile(r->callbacks.userData)) {
    if (info->frameBytes == 0 || info->samplesPerFrame == 0 || info->sampleRate == 0)
      return ZOR_FILE_READER_ERR_NO_SUMMARY;
    zorUInt64 frame;
    zorUInt64 pos;
    if (!isTime) {
      frame = request->value;
      if (frame == 0) return ZOR_FILE_READER_ERR_ZERO_REQUEST;
      // One past the last frame is allowed and means the end of the whole frames. Frame numbers
      // start at 1: with 2000-byte frames, frame 1 lies at 0 and frame 3 at 4000.
      if (frame > info->numFrames + 1) frame = info->numFrames + 1;
      pos = (frame - 1) * info->frameBytes;
    } else {
      zorUInt64 ms = request->value;
      if (ms == 0) return ZOR_FILE_READER_ERR_ZERO_REQUEST;
      if (ms > info->durationMs) ms = info->durationMs;
      // With 512 samples per frame at 48000 Hz, 1000 ms are 48000 samples or 93.75 frames. This is
      // cut to 93, and with 2000-byte frames the position is 186000.
      const unsigned __int128 f =
          static_cast<unsigned __int128>(ms) * info->sampleRate / 1000 / info->samplesPerFrame;
      frame = static_cast<zorUInt64>(f);
      pos = frame * info->frameBytes;
    }
    *frameOut = frame;
    *position = pos;
    return 0;
  }
  if (info->samplesPerFrame == 0 || info->sampleRate == 0) return ZOR_FILE_READER_ERR_NO_SUMMARY;
  using U128 = unsigned __int128;
  // Duration and frame count can disagree through rounding, so each limit below takes the larger
  // of the two values and no reachable frame or time is clipped away.
  const U128 byDuration = U128(info->durationMs) * info->sampleRate / (U128(1000) * info->samplesPerFrame);
  const U128 byFrames = U128(info->numFrames) * info->samplesPerFrame * 1000 / info->sampleRate;
  const zorUInt64 lastFrame =
      static_cast<zorUInt64>(byDuration > info->numFrames ? byDuration : U128(info->numFrames));
  const U128 longest = byFrames > info->durationMs ? byFrames : U128(info->durationMs);
  zorSeekRequest clipped = *request;
  if (!isTime) {
    if (clipped.value == 0) return ZOR_FILE_READER_ERR_HD_FRAME_ZERO;
    // The first test keeps lastFrame + 1 from wrapping to 0.
    if (lastFrame < UINT64_MAX && clipped.value > lastFrame + 1) clipped.value = lastFrame + 1;
  } else {
    if (clipped.value == 0) return ZOR_FILE_READER_ERR_ZERO_REQUEST;
    if (clipped.value > longest) clipped.value = static_cast<zorUInt64>(longest);
  }
  if (!r->callbacks.indexSeekTable(&clipped, position, frameOut, r->callbacks.userData))
    return ZOR_FILE_READER_ERR_INDEX_SEEK;
  return 0;
}

// Time and frame requests go straight on. Both timecode kinds are first turned into a distance in
// samples from the start of the stream, then into a frame number that takes the same path.
zorInt32 zorFileReaderComputeSeekPosition(ZORDecFileReaderInstance *r, const zorSeekRequest *request,
                                          zorUInt64 *frameOut, zorUInt64 *position) {
  if (request->type == ZOR_SEEK_TIME_MS || request->type == ZOR_SEEK_FRAME)
    return zorFrameOrTimeSeek(r, request, frameOut, position);
  if (request->type != ZOR_SEEK_TIMECODE && request->type != ZOR_SEEK_TIMECODE_SAMPLES)
    return ZOR_FILE_READER_ERR_SEEK_TYPE;
  void *user = r->callbacks.userData;
  if (r->callbacks.isHDFile(user) != 1) return ZOR_FILE_READER_ERR_NOT_HD;
  zorHDAudioPresentation *p = nullptr;
  if (!r->callbacks.getAudioPresentationHeader(&p, user) || !p)
    return ZOR_FILE_READER_ERR_NO_PRESENTATION;
  zorHDTimecode *tc = nullptr;
  if (!r->callbacks.getTimecodeHeader(&tc, user) || !tc) return ZOR_FILE_READER_ERR_NO_TIMECODE;
  // Only a written timecode needs the header's valid mark; a request in samples does without it.
  if (request->type == ZOR_SEEK_TIMECODE && !tc->isValid) return ZOR_FILE_READER_ERR_NO_TIMECODE;
  const zorUInt64 spf = p->Samples_Per_Frame_At_Max_Fs;
  if (spf == 0 || p->Max_Sample_Rate_Hz == 0) return ZOR_FILE_READER_ERR_NO_SUMMARY;
  zorUInt64 start = tc->Start_Samples_Since_Midnight;
  // The start is moved back by the codec delay, but only when it is larger, since the unsigned
  // subtraction would wrap otherwise.
  if (start > p->Codec_Delay_At_Max_Fs) start -= p->Codec_Delay_At_Max_Fs;
  zorUInt64 samples = 0;
  double frame = 0;
  if (request->type == ZOR_SEEK_TIMECODE) {
    if (!zorTimecodeToSamples(&request->timecode, tc->Timecode_Frame_Rate, p->Max_Sample_Rate_Hz,
                              &samples))
      return ZOR_FILE_READER_ERR_TIMECODE;
    if (samples < start) samples = start;
    // Rounds to the nearest whole number of frames: 1300 samples at 512 per frame are 2.54, which
    // gives 3. Raising samples to start above keeps the unsigned difference from wrapping.
    frame = std::floor(static_cast<double>(samples - start) / static_cast<double>(spf) + 0.5);
  } else {
    samples = request->value < start ? start : request->value;
    frame = std::floor(static_cast<double>(spf / 2 + (samples - start)) / static_cast<double>(spf));
  }
  // The cap comes before the cast because converting a double outside the range of the integer
  // type is undefined.
  zorUInt64 f = frame >= 4294967295.0 ? 4294967295u : static_cast<zorUInt32>(frame);
  // Frame 0 is refused further on, so a written timecode at or before the start goes to frame 1. A
  // request in samples that rounds to 0 is not raised and returns
  // ZOR_FILE_READER_ERR_HD_FRAME_ZERO.
  if (request->type == ZOR_SEEK_TIMECODE && f == 0) f = 1;
  const zorSeekRequest byFrame{ZOR_SEEK_FRAME, f, {}};
  return zorFrameOrTimeSeek(r, &byFrame, frameOut, position);
}

}  // extern "C"

namespace {

// The position is worked out first, and the buffered input is dropped only after the seek callback
// succeeds. Both the discard and the parser reset are needed, or bytes from the old position would
// be joined to the new ones.
zorInt32 seek(Reader *r, const zorSeekRequest &request, zorUInt64 *frameOut) {
  if (!r) return ZOR_FILE_READER_ERR_ARGUMENT;
  if (!r->isOpen) return ZOR_FILE_READER_ERR_NOT_OPEN;
  zorUInt64 frame = 0, position = 0;
  zorInt32 rc = zorFileReaderComputeSeekPosition(r, &request, &frame, &position);
  if (rc != 0) return rc;
  if (!r->callbacks.seek(position, 0, r->callbacks.userData)) return ZOR_FILE_READER_ERR_SEEK;
  r->seekDone = 1;
  discardInput(r);
  rc = ZORDecParser_SAPI_Reset(r->parser);
  // Written before the reset's result is returned, so the caller learns the frame even when the
  // reset reports an error.
  if (frameOut) *frameOut = frame;
  return rc;
}

}  // namespace

extern "C" {

zorInt32 ZORDecFileReader_SAPI_SeekFrame(ZORDecFileReaderInstance *r, zorUInt64 frame,
                                         zorUInt64 *frameOut) {
  // Layered frames come from layerFiles, which the seek callback does not move. A null reader
  // passes this test and is refused in seek().
  if (r && r->layeredMode) return ZOR_FILE_READER_ERR_SEEK;
  return seek(r, zorSeekRequest{ZOR_SEEK_FRAME, frame, {}}, frameOut);
}

zorInt32 ZORDecFileReader_SAPI_SeekTime(ZORDecFileReaderInstance *r, zorUInt64 milliseconds,
                                        zorUInt64 *frameOut) {
  if (r && r->layeredMode) return ZOR_FILE_READER_ERR_SEEK;
  return seek(r, zorSeekRequest{ZOR_SEEK_TIME_MS, milliseconds, {}}, frameOut);
}

// The value is on the scale of the header's Start_Samples_Since_Midnight, not a distance from the
// start of the file.
zorInt32 ZORDecFileReader_SAPI_SeekTimecodeSamples(ZORDecFileReaderInstance *r, zorUInt64 samples,
                                                   zorUInt64 *frameOut) {
  return seek(r, zorSeekRequest{ZOR_SEEK_TIMECODE_SAMPLES, samples, {}}, frameOut);
}

zorInt32 ZORDecFileReader_SAPI_SeekTimecode(ZORDecFileReaderInstance *r, zorUInt8 hours,
                                            zorUInt8 minutes, zorUInt8 seconds, zorUInt8 frames,
                                            zorUInt32 isValid, zorUInt32 isDropFrame,
                                            zorUInt64 *frameOut) {
  // The fields are passed on unchecked; a timecode that cannot be converted comes back as
  // ZOR_FILE_READER_ERR_TIMECODE. The value of 0 is not read for this request type.
  zorSeekRequest request{ZOR_SEEK_TIMECODE, 0, {}};
  request.timecode.hours = hours;
  request.timecode.minutes = minutes;
  request.timecode.seconds = seconds;
  request.timecode.frames = frames;
  request.timecode.isValid = isValid;
  request.timecode.isDropFrame = isDropFrame;
  return seek(r, request, frameOut);
}

}  // extern "C"
