// The file writer object: configuration, the first block that fixes the
// files, and the callbacks (by default the WAV output set).
#include "zor_file_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio/zor_file_access.h"
#include "fileio/zor_file_writer_wav.h"

// Collects the settings of an output and hands PCM blocks to three callbacks, open, write and
// close, which default to the WAV file set. Initialisation comes first, then mode, directory or
// callbacks, then blocks. Files open when a block with samples arrives, but in the format of the
// very first block seen. The default open reads the mode and directory at that moment, so later
// changes do not reach files already open. Deinitialising ends an S/PDIF stream and then runs the
// close callback.
struct ZORDecFileWriterInstance {
  ZORDecFileWriterOpen open;
  ZORDecFileWriterClose close;
  ZORDecFileWriterWrite write;
  void *user;
  zorWavFileConfig config;
  zorOutputWavFileSet fileSet;
  zorDecoderIOParameters ioParams;
  zorUInt32 filesOpen;
  zorUInt32 firstBlockSeen;
  zorPCMDescriptor firstBlock;
};

namespace {

using Writer = ZORDecFileWriterInstance;

constexpr zorUInt32 kClosingFrames = 2;

// May change the block it is given, because the config step can fill slot 0. The writer passes its
// stored first block, so the caller's descriptor stays as it was. The sample count goes unused.
zorInt32 defaultOpen(zorPCMDescriptor *block, zorUInt32, void *user) {
  Writer *w = static_cast<Writer *>(user);
  zorInitialiseWavFileConfig(&w->config, block);
  return zorOpenOutputWavFiles(&w->config, &w->fileSet, block, &w->ioParams);
}

zorInt32 defaultWrite(zorPCMDescriptor *block, void *user) {
  return zorWriteToOutputWavFiles(&static_cast<Writer *>(user)->fileSet, block);
}

void defaultClose(void *user) { zorCloseOutputWavFiles(&static_cast<Writer *>(user)->fileSet); }

// At most `ZOR_FILE_WRITER_MAX_NAME` characters and the terminator.
void keep(char (&to)[ZOR_IO_NAME_BYTES], const char *from) {
  // snprintf cuts a longer name and still terminates it. Taking the array by reference makes
  // sizeof the size of the buffer, not of a pointer.
  static_assert(ZOR_IO_NAME_BYTES == ZOR_FILE_WRITER_MAX_NAME + 1, "name buffers hold the longest name");
  std::snprintf(to, sizeof to, "%s", from);
}

}  // namespace

extern "C" {

zorUInt32 ZORDecFileWriter_SAPI_GetSizeOf(void) { return sizeof(Writer); }

// The default callbacks receive the writer's own address as their user pointer, so an initialised
// writer must stay where it is in memory.
zorInt32 ZORDecFileWriter_SAPI_Initialize(Writer *w, const char *name) {
  if (!w || !name) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  std::memset(w, 0, sizeof *w);
  zorDecoderInitialiseIOParameters(&w->ioParams);
  keep(w->ioParams.outputName, name);
  w->open = defaultOpen;
  w->close = defaultClose;
  w->write = defaultWrite;
  w->user = w;
  return ZOR_FILE_WRITER_OK;
}

zorInt32 ZORDecFileWriter_SAPI_Create(Writer **out, const char *name) {
  if (!out || !name) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  *out = nullptr;
  Writer *w = static_cast<Writer *>(std::malloc(sizeof(Writer)));
  if (!w) return ZOR_FILE_WRITER_ERR_ALLOC;
  ZORDecFileWriter_SAPI_Initialize(w, name);
  *out = w;
  return ZOR_FILE_WRITER_OK;
}

zorInt32 ZORDecFileWriter_SAPI_Config_Callbacks(Writer *w, ZORDecFileWriterOpen open, ZORDecFileWriterClose close,
                                                ZORDecFileWriterWrite write, void *user) {
  // All three callbacks are required and change together; if one is missing, the earlier set stays
  // in force. The user pointer may be null.
  if (!w || !open || !close || !write) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  w->open = open;
  w->close = close;
  w->write = write;
  w->user = user;
  return ZOR_FILE_WRITER_OK;
}

zorInt32 ZORDecFileWriter_SAPI_Config_Mode(Writer *w, zorUInt32 mode, zorUInt32 pairs) {
  if (!w) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  zorDecoderIOParameters &io = w->ioParams;
  // Only the value 1 asks for pairs; 2, for instance, gives one speaker per file.
  const zorUInt32 p = pairs == 1 ? 1 : 0;
  switch (mode) {
    case ZOR_FILE_WRITER_MODE_PCM:
      io.spdifFile = io.dmixLess5Ch = io.dmix6Ch = 0;
      io.pairedFiles = p;
      break;
    case ZOR_FILE_WRITER_MODE_SPDIF:
      io.spdifFile = 1;
      io.dmixLess5Ch = io.dmix6Ch = 0;
      // S/PDIF goes out as one two-channel stream, so the caller's choice of pairs is ignored
      // here.
      io.pairedFiles = 1;
      break;
    case ZOR_FILE_WRITER_MODE_DMIX_LESS5:
      io.dmixLess5Ch = 1;
      io.spdifFile = io.dmix6Ch = 0;
      io.pairedFiles = p;
      break;
    case ZOR_FILE_WRITER_MODE_DMIX_6CH:
      io.dmix6Ch = 1;
      io.spdifFile = io.dmixLess5Ch = 0;
      io.pairedFiles = p;
      break;
    default:
      return ZOR_FILE_WRITER_ERR_ARGUMENT;
  }
  return ZOR_FILE_WRITER_OK;
}

zorInt32 ZORDecFileWriter_SAPI_Config_Dir(Writer *w, const char *directory) {
  if (!w || !directory) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  if (directory[0] != '\0') {
    w->ioParams.dirGiven = 1;
    keep(w->ioParams.outputDir, directory);
  } else {
    // No directory: the files go beside the name again.
    w->ioParams.dirGiven = 0;
    w->ioParams.outputDir[0] = '\0';
  }
  return ZOR_FILE_WRITER_OK;
}

zorInt32 ZORDecFileWriter_SAPI_WritePCMData(Writer *w, zorPCMDescriptor *block) {
  if (!w) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  if (!block) return ZOR_FILE_WRITER_OK;
  if (!w->firstBlockSeen) {
    // Copies the descriptor with its sample pointers, not the samples. An empty block counts too:
    // if the first has numSamples 0, its layout still decides which files open later.
    w->firstBlock = *block;
    w->firstBlockSeen = 1;
  }
  if (block->numSamples == 0) return ZOR_FILE_WRITER_OK;
  if (!w->filesOpen) {
    // After a failed open filesOpen stays 0, so the next block with samples tries again with the
    // same stored descriptor.
    w->filesOpen = w->open(&w->firstBlock, w->firstBlock.numSamples, w->user) ? 1 : 0;
    if (!w->filesOpen) return ZOR_FILE_WRITER_ERR_OPEN;
  }
  return w->write(block, w->user) ? ZOR_FILE_WRITER_OK : ZOR_FILE_WRITER_ERR_WRITE;
}

zorInt32 ZORDecFileWriter_SAPI_Deinitialize(Writer *w) {
  if (!w) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  if (!w->filesOpen) return ZOR_FILE_WRITER_OK;
  zorInt32 result = ZOR_FILE_WRITER_OK;
  // The default open sets this flag in the file set; with custom callbacks it stays 0 and no
  // closing block is sent.
  if (w->fileSet.spdifFile == 1) {
    // The S/PDIF stream ends with two silent stereo frames.
    zorInt32 silence[2][kClosingFrames] = {};
    zorPCMDescriptor closing;
    std::memset(&closing, 0, sizeof closing);
    closing.speakerMask = (1u << ZOR_PCM_SLOT_L) | (1u << ZOR_PCM_SLOT_R);
    for (zorUInt32 c = 0; c < 2; ++c) {
      const zorUInt32 slot = c == 0 ? ZOR_PCM_SLOT_L : ZOR_PCM_SLOT_R;
      closing.bitWidth[slot] = 16;
      closing.sampleRate[slot] = w->config.sampleRate[slot];
      closing.sampleBuffer[slot] = silence[c];
    }
    closing.numSamples = kClosingFrames;
    if (!w->write(&closing, w->user)) result = ZOR_FILE_WRITER_ERR_WRITE;
  }
  w->close(w->user);
  return result;
}

zorInt32 ZORDecFileWriter_SAPI_Destroy(Writer *w) {
  if (!w) return ZOR_FILE_WRITER_ERR_ARGUMENT;
  const zorInt32 result = ZORDecFileWriter_SAPI_Deinitialize(w);
  if (result >= 0) std::free(w);
  return result;
}

}  // extern "C"
