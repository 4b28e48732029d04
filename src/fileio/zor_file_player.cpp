/*
 * Plays one or two bitstream files by joining a primary and a secondary file reader to one frame
 * player. Setup places the three parts and the instance either in a block from the caller or in
 * blocks from allocation callbacks, then opens the files and builds the stream records from the
 * readers' auxiliary data. DecodeSubFrame then pulls a frame from the readers when the last one is
 * used up, decodes it, and applies timecode sync and delay control. The flag words kept in the
 * instance carry "more sub-frames pending" from one call to the next. The primary must be set up
 * before the secondary, whose record is derived from both files.
 */
#include "zor_file_player.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/zor_debug.h"
#include "fileio/zor_file_player_instance.h"
#include "fileio/zor_timecode.h"

namespace {

using Player = ZORDecFilePlayerInstance;

// Must stay a power of two: the rounding helpers below use kAlign - 1 as a bit mask.
constexpr zorUInt32 kAlign = 8;

// Adding 7 and clearing the low three bits rounds up: 13 becomes 20 and then 16, while 16 becomes
// 23 and then 16 again.
constexpr zorUInt32 roundUp8(zorUInt32 n) { return (n + kAlign - 1) & ~(kAlign - 1); }

void *alignUp(void *p) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  // The mask is widened to uintptr_t before it is inverted. Inverting it as a 32-bit value would
  // clear the upper half of a 64-bit address.
  return reinterpret_cast<void *>((v + kAlign - 1) & ~uintptr_t{kAlign - 1});
}

// This size and the next two are rounded up to 8, so parts laid end to end from an aligned base
// all start aligned.
zorUInt32 fieldsBytes() { return roundUp8(sizeof(Player)); }
zorUInt32 readerBytes() { return roundUp8(ZORDecFileReader_SAPI_GetSizeOf()); }
zorUInt32 framePlayerBytes(const ZORDecChannelLimits *limits) {
  return roundUp8(ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(limits));
}

// Keeps the earliest nonzero code while later steps still run: results -5, 0, -7 leave -5.
void firstFailure(zorInt32 *result, zorInt32 rc) {
  if (*result == 0 && rc != 0) *result = rc;
}

// Clearing the flags also drops a pending MORE bit, so the next DecodeSubFrame reads a frame from
// the new file instead of going on with the old frame pointer.
void resetPrimaryRecords(Player *p) {
  std::memset(&p->primary, 0, sizeof p->primary);
  std::memset(&p->delayA, 0, sizeof p->delayA);
  std::memset(&p->delayB, 0, sizeof p->delayB);
  p->primaryFlags = 0;
  p->primaryFrame = nullptr;
  p->primaryFrameBytes = 0;
}

// The secondary counterpart; with the flags at 0 the next use of the secondary reads a new frame.
void resetSecondaryRecord(Player *p) {
  std::memset(&p->secondary, 0, sizeof p->secondary);
  p->secondaryFlags = 0;
  p->secondaryFrame = nullptr;
  p->secondaryFrameBytes = 0;
}

// Opens the files and sets up the records once the parts are placed.
zorInt32 openFiles(Player *p, const char *primaryFile, const char *secondaryFile) {
  // The steps run in a fixed order. The primary auxiliary data must be fetched before the
  // secondary record is built, and alignment needs both records. A failure does not stop the
  // sequence, so a missing primary still leaves the remaining fields set, and the first error is
  // returned.
  zorInt32 result = 0;
  firstFailure(&result, ZORDecFileReader_SAPI_Initialize(p->primaryReader, primaryFile));
  ZORDecFileReader_SAPI_GetAuxBitstreamData(p->primaryReader, &p->primaryAux);
  zorFilePlayerInitializePrimaryAuxBitstreamData(p);
  // A null name means no secondary file. DecodeSubFrame checks this flag before it touches the
  // secondary reader.
  p->secondaryPresent = secondaryFile != nullptr;
  firstFailure(&result, ZORDecFileReader_SAPI_Initialize(p->secondaryReader, secondaryFile));
  ZORDecFileReader_SAPI_GetAuxBitstreamData(p->secondaryReader, &p->secondaryAux);
  zorFilePlayerInitializeSecondaryAuxBitstreamData(p);
  firstFailure(&result, zorFilePlayerAlignSecondaryWithPrimary(p));
  p->outputAllFrames = 0;
  p->frameCount = 0;
  p->multipleAssetsDetection = 0;
  p->streamDetected = 0;
  p->assetMasksChanged = 0;
  return result;
}

// "hh:mm:ss:ff" of a sample position, written only when the conversion works.
void timecodeText(char (&text)[16], zorUInt32 code, zorUInt32 rate, zorUInt64 samples, zorUInt64 residual,
                  zorUInt32 oneMore) {
  zorTimecode tc{};
  if (!zorSamplesToTimecode(&tc, code, rate, oneMore, samples, residual, oneMore)) return;
  // The frame number is reduced modulo 100 to stay within two digits. If the conversion fails, the
  // text keeps what the caller put there, which is an empty string in GetDecInfoData.
  std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", tc.hours, tc.minutes, tc.seconds,
                static_cast<unsigned>(tc.frames % 100));
  // Index 8 is the separator between seconds and frames, so drop-frame time reads "01:02:03;04".
  if (tc.isDropFrame) text[8] = ';';
}

// Codes 4 and 5 share one rate, as do 6 and 7, so the rate cannot be turned back into its code. An
// unlisted code gives 0.
float frameRateOf(zorUInt32 code) {
  switch (code) {
    case 1:
      return 23.976f;
    case 2:
      return 24.0f;
    case 3:
      return 25.0f;
    case 4:
    case 5:
      return 29.97f;
    case 6:
    case 7:
      return 30.0f;
    default:
      return 0.0f;
  }
}

}  // namespace

extern "C" {

// The two delay records start as copies of the primary one and are then advanced separately, one
// for each extra output of DecodeSubFrame. Without auxiliary data nothing is changed and the
// result is still 0.
zorInt32 zorFilePlayerInitializePrimaryAuxBitstreamData(ZORDecFilePlayerInstance *p) {
  ZOR_CHECK_PTR(p, 0);
  if (!p->primaryAux) return 0;
  zorStreamRecordInitPrimary(&p->primary, p->primaryAux);
  p->delayA = p->primary;
  p->delayB = p->primary;
  return 0;
}

// Needs the primary's auxiliary data as well as its own, so it has no effect until the primary has
// been set up.
zorInt32 zorFilePlayerInitializeSecondaryAuxBitstreamData(ZORDecFilePlayerInstance *p) {
  ZOR_CHECK_PTR(p, 0);
  if (!p->secondaryAux || !p->primaryAux) return 0;
  zorStreamRecordInitSecondary(&p->secondary, p->secondaryAux, p->primaryAux);
  return 0;
}

// Call after both records are initialised. The secondary reader is moved only when a matching
// frame is found; in the other cases it stays where it is and the result is 0, not an error.
zorInt32 zorFilePlayerAlignSecondaryWithPrimary(ZORDecFilePlayerInstance *p) {
  ZOR_CHECK_PTR(p, 0);
  if (!p->primaryAux || !p->secondaryAux) return 0;
  zorUInt64 frame = 0;
  if (!zorSecondaryAlignFrame(&p->primary, &p->secondary, p->primaryAux, p->secondaryAux, &frame)) return 0;
  return ZORDecFileReader_SAPI_SeekFrame(p->secondaryReader, frame, nullptr);
}

zorInt32 zorSecondaryAudioEnabled(ZORDecFilePlayerInstance *p) {
  ZOR_CHECK_PTR(p, 0);
  return zorSecondaryInSpan(&p->primary, &p->secondary);
}

// The leading 7 bytes are slack for aligning a block that starts at any address. The limits must
// be the same ones later given to Initialize_Dynamic, which derives the part offsets and the
// cleared length from them.
zorUInt32 ZORDecFilePlayer_SAPI_GetSizeOf_Dynamic(const ZORDecChannelLimits *limits) {
  return (kAlign - 1) + fieldsBytes() + framePlayerBytes(limits) + 2 * readerBytes();
}

zorUInt32 ZORDecFilePlayer_SAPI_GetSizeOf(void) { return ZORDecFilePlayer_SAPI_GetSizeOf_Dynamic(nullptr); }

// With a block, all parts live inside it and the caller keeps ownership; without one, the instance
// and the two readers get separate callback allocations. A failure before the files are opened
// leaves *handle null. A failure while opening them returns an error with *handle set, and that
// instance must still be deinitialised.
zorInt32 ZORDecFilePlayer_SAPI_Initialize_Dynamic(ZORDecFilePlayerInstance **handle, const char *primaryFile,
                                                  const char *secondaryFile, void *block,
                                                  const ZORDecMemoryCallbacks *callbacks,
                                                  const ZORDecChannelLimits *limits) {
  if (!handle) return ZOR_FILE_PLAYER_ERR_ARGUMENT;
  *handle = nullptr;
  Player *p = nullptr;
  if (block) {
    auto *base = static_cast<zorUInt8 *>(alignUp(block));
    // The cleared length leaves out the slack. With a block starting one byte past an aligned
    // address, the base moves up 7 bytes and the clearing ends exactly at the end of the block.
    // Clearing also leaves ownBlock null, which tells Deinitialize_Dynamic that it has nothing to
    // free.
    std::memset(base, 0, ZORDecFilePlayer_SAPI_GetSizeOf_Dynamic(limits) - (kAlign - 1));
    p = reinterpret_cast<Player *>(base);
    // Layout from the base: instance fields, frame player, primary reader, secondary reader.
    zorUInt8 *fpRegion = base + fieldsBytes();
    const zorInt32 rc = ZORDecFramePlayer_SAPI_Initialize_Dynamic(&p->framePlayer, fpRegion, callbacks, limits);
    if (rc != 0) return rc;
    p->primaryReader = reinterpret_cast<ZORDecFileReaderInstance *>(fpRegion + framePlayerBytes(limits));
    p->secondaryReader =
        reinterpret_cast<ZORDecFileReaderInstance *>(fpRegion + framePlayerBytes(limits) + readerBytes());
  } else {
    // Both callbacks are required up front, since free is already needed to undo a partly
    // completed setup.
    if (!callbacks || !callbacks->alloc || !callbacks->free) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
    void *own = callbacks->alloc(fieldsBytes() + kAlign - 1, ZOR_MEMTYPE_FILE_PLAYER_HEADER, callbacks->userData);
    if (!own) return ZOR_FRAME_PLAYER_ERR_ALLOC;
    void *primaryBlock =
        callbacks->alloc(readerBytes() + kAlign - 1, ZOR_MEMTYPE_PRIMARY_FILE_READER, callbacks->userData);
    if (!primaryBlock) {
      callbacks->free(own, callbacks->userData);
      return ZOR_FRAME_PLAYER_ERR_ALLOC;
    }
    void *secondaryBlock =
        callbacks->alloc(readerBytes() + kAlign - 1, ZOR_MEMTYPE_SECONDARY_FILE_READER, callbacks->userData);
    if (!secondaryBlock) {
      callbacks->free(primaryBlock, callbacks->userData);
      callbacks->free(own, callbacks->userData);
      return ZOR_FRAME_PLAYER_ERR_ALLOC;
    }
    p = static_cast<Player *>(alignUp(own));
    std::memset(p, 0, sizeof *p);
    // The raw pointers are stored beside the aligned ones because free must get the address alloc
    // returned, which can lie up to 7 bytes lower.
    p->ownBlock = own;
    p->primaryReaderBlock = primaryBlock;
    p->secondaryReaderBlock = secondaryBlock;
    p->primaryReader = static_cast<ZORDecFileReaderInstance *>(alignUp(primaryBlock));
    p->secondaryReader = static_cast<ZORDecFileReaderInstance *>(alignUp(secondaryBlock));
    const zorInt32 rc = ZORDecFramePlayer_SAPI_Initialize_Dynamic(&p->framePlayer, nullptr, callbacks, limits);
    if (rc != 0) {
      // Built but not initialised (-1003): its blocks are ours to return.
      if (p->framePlayer) ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(p->framePlayer, callbacks);
      callbacks->free(secondaryBlock, callbacks->userData);
      callbacks->free(primaryBlock, callbacks->userData);
      callbacks->free(own, callbacks->userData);
      return rc;
    }
  }
  *handle = p;
  return openFiles(p, primaryFile, secondaryFile);
}

// The handle is not passed back, so a caller that goes on using the block as the instance must
// supply it 8-byte aligned; otherwise the instance starts a few bytes into it.
zorInt32 ZORDecFilePlayer_SAPI_Initialize(void *block, const char *primaryFile, const char *secondaryFile) {
  if (!block) return ZOR_FILE_PLAYER_ERR_ARGUMENT;
  ZORDecFilePlayerInstance *handle = nullptr;
  return ZORDecFilePlayer_SAPI_Initialize_Dynamic(&handle, primaryFile, secondaryFile, block, nullptr, nullptr);
}

// The size is rounded up because aligned_alloc expects a multiple of the alignment. If a file
// fails to open, an error comes back together with a valid handle that the caller must still
// destroy.
zorInt32 ZORDecFilePlayer_SAPI_Create(ZORDecFilePlayerInstance **handle, const char *primaryFile,
                                      const char *secondaryFile) {
  if (!handle) return ZOR_FILE_PLAYER_ERR_ARGUMENT;
  *handle = nullptr;
  // Aligned, so the handle is the block itself and Destroy can free it.
  void *block = std::aligned_alloc(kAlign, roundUp8(ZORDecFilePlayer_SAPI_GetSizeOf()));
  if (!block) return ZOR_FILE_PLAYER_ERR_ALLOC;
  const zorInt32 rc =
      ZORDecFilePlayer_SAPI_Initialize_Dynamic(handle, primaryFile, secondaryFile, block, nullptr, nullptr);
  // A null handle means no instance was built, so nobody else holds the block.
  if (!*handle) std::free(block);
  return rc;
}

zorInt32 ZORDecFilePlayer_SAPI_Deinitialize_Dynamic(ZORDecFilePlayerInstance *p,
                                                    const ZORDecMemoryCallbacks *callbacks) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  // Without callbacks, teardown stops at the first failure and frees no memory. With callbacks,
  // all three parts are deinitialised whatever the earlier results, and the first error is
  // returned.
  if (!callbacks) {
    zorInt32 rc = ZORDecFramePlayer_SAPI_Deinitialize(p->framePlayer);
    if (rc == 0) rc = ZORDecFileReader_SAPI_Deinitialize(p->primaryReader);
    if (rc == 0) rc = ZORDecFileReader_SAPI_Deinitialize(p->secondaryReader);
    return rc;
  }
  zorInt32 result = 0;
  firstFailure(&result, ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(p->framePlayer, callbacks));
  firstFailure(&result, ZORDecFileReader_SAPI_Deinitialize(p->primaryReader));
  firstFailure(&result, ZORDecFileReader_SAPI_Deinitialize(p->secondaryReader));
  // Copied to locals first, because the instance itself lies inside ownBlock and cannot be read
  // once that is freed.
  void *own = p->ownBlock, *primaryBlock = p->primaryReaderBlock, *secondaryBlock = p->secondaryReaderBlock;
  if (callbacks->free && own) {
    callbacks->free(secondaryBlock, callbacks->userData);
    callbacks->free(primaryBlock, callbacks->userData);
    callbacks->free(own, callbacks->userData);
  }
  return result;
}

zorInt32 ZORDecFilePlayer_SAPI_Deinitialize(ZORDecFilePlayerInstance *p) {
  if (!p) return ZOR_FILE_PLAYER_ERR_ARGUMENT;
  return ZORDecFilePlayer_SAPI_Deinitialize_Dynamic(p, nullptr);
}

// Only for handles from Create, where the instance address equals the allocated address. The
// memory is released only after a successful teardown; on an error the handle still owns it.
zorInt32 ZORDecFilePlayer_SAPI_Destroy(ZORDecFilePlayerInstance *p) {
  if (!p) return ZOR_FILE_PLAYER_ERR_ARGUMENT;
  const zorInt32 rc = ZORDecFilePlayer_SAPI_Deinitialize(p);
  if (rc == 0) std::free(p);
  return rc;
}

// If the reader rejects the name, the call returns before the auxiliary pointer and the records
// are touched.
zorInt32 ZORDecFilePlayer_SAPI_SetPrimaryFile(ZORDecFilePlayerInstance *p, const char *fileName) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  const zorInt32 rc = ZORDecFileReader_SAPI_Config_FileName(p->primaryReader, fileName);
  if (rc != 0) return rc;
  ZORDecFileReader_SAPI_GetAuxBitstreamData(p->primaryReader, &p->primaryAux);
  // Positions and delay counters of the previous file would cut the new
  // file's audio (or all of it).
  resetPrimaryRecords(p);
  return zorFilePlayerInitializePrimaryAuxBitstreamData(p);
}

// A null name switches the secondary off for decoding. After a successful change the record is
// cleared, rebuilt from both files' auxiliary data and aligned, in that order, since alignment
// reads the new record.
zorInt32 ZORDecFilePlayer_SAPI_SetSecondaryFile(ZORDecFilePlayerInstance *p, const char *fileName) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  p->secondaryPresent = fileName != nullptr;
  const zorInt32 rc = ZORDecFileReader_SAPI_Config_FileName(p->secondaryReader, fileName);
  if (rc != 0) return rc;
  ZORDecFileReader_SAPI_GetAuxBitstreamData(p->secondaryReader, &p->secondaryAux);
  resetSecondaryRecord(p);
  zorFilePlayerInitializeSecondaryAuxBitstreamData(p);
  return zorFilePlayerAlignSecondaryWithPrimary(p);
}

// Layers belong to the primary reader. The index counts from 0 and must be below
// ZOR_FILE_READER_MAX_LAYERS.
zorInt32 ZORDecFilePlayer_SAPI_SetLayeredAudioFile(ZORDecFilePlayerInstance *p, const char *fileName,
                                                   zorUInt32 layer) {
  if (!p || !fileName || layer >= ZOR_FILE_READER_MAX_LAYERS) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return ZORDecFileReader_SAPI_Config_Layered_FileName(p->primaryReader, fileName, layer);
}

zorInt32 ZORDecFilePlayer_SAPI_SetNoResyncMode(ZORDecFilePlayerInstance *p, zorInt32 mode) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return ZORDecParser_SAPI_SetNoResyncMode(ZORDecFileReader_SAPI_GetParser(p->primaryReader), mode);
}

// Nonzero turns off the delay control in DecodeSubFrame. Success is 1 here, not the 0 that the
// file setters return.
zorInt32 ZORDecFilePlayer_SAPI_SetOutputAllFrames(ZORDecFilePlayerInstance *p, zorUInt32 flag) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  p->outputAllFrames = flag;
  return 1;
}

zorInt32 ZORDecFilePlayer_SAPI_GetFileInfo(ZORDecFilePlayerInstance *p, ZORDecFileInfo **info) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return ZORDecFileReader_SAPI_GetFileInfo(p->primaryReader, info);
}

ZORDecFramePlayerInstance *ZORDecFilePlayer_SAPI_GetFramePlayer(ZORDecFilePlayerInstance *p) {
  return p ? p->framePlayer : nullptr;
}

ZORDecFileReaderInstance *ZORDecFilePlayer_SAPI_GetPrimaryFileReader(ZORDecFilePlayerInstance *p) {
  return p ? p->primaryReader : nullptr;
}

ZORDecFileReaderInstance *ZORDecFilePlayer_SAPI_GetSecondaryFileReader(ZORDecFilePlayerInstance *p) {
  return p ? p->secondaryReader : nullptr;
}

ZORDecFramePlayerInstance *OmxZORDecFilePlayer_SAPI_getFramePlayer(ZORDecFilePlayerInstance *p) {
  return ZORDecFilePlayer_SAPI_GetFramePlayer(p);
}

// Reads straight from the primary reader into the caller's variables and bypasses the frame and
// flags stored in the instance. DecodeSubFrame uses the same reader, so a frame taken here is not
// seen there.
zorInt32 OmxZORDecFilePlayer_SAPI_ReadFrame(ZORDecFilePlayerInstance *p, zorUInt8 **frame, zorUInt32 *frameBytes,
                                            zorUInt32 *flags) {
  if (!p || !frame || !frameBytes || !flags) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  *frameBytes = 0;
  return ZORDecFileReader_SAPI_ReadFrame(p->primaryReader, frame, frameBytes, flags);
}

zorInt32 OmxZORDecFilePlayer_SAPI_SecReadFrame(ZORDecFilePlayerInstance *p, zorUInt8 **frame,
                                               zorUInt32 *frameBytes, zorUInt32 *flags) {
  if (!p || !frame || !frameBytes || !flags) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  *frame = nullptr;
  *frameBytes = 0;
  return ZORDecFileReader_SAPI_ReadFrame(p->secondaryReader, frame, frameBytes, flags);
}

// Gives callers that decode through the frame player themselves the sync step that DecodeSubFrame
// applies to its main output. The result is 0 in every case.
zorInt32 OmxZorMixingTimecodeSyncControl(ZORDecFilePlayerInstance *p, const zorPCMDescriptor *pcm) {
  if (!p) return 0;
  zorMixingTimecodeSyncControl(p->secondaryPresent, &p->primary, &p->secondary, pcm);
  return 0;
}

// Whole-frame decoding is not offered and the output pointer is left alone; use DecodeSubFrame.
zorInt32 ZORDecFilePlayer_SAPI_DecodeFrame(ZORDecFilePlayerInstance *, zorPCMDescriptor **) {
  return ZOR_FILE_PLAYER_ERR_UNSUPPORTED;
}

// Produces one sub-frame per call. Output pointers may be null, and an output that was not
// produced is reported as null. A read error takes precedence over a later decode error in the
// result.
zorInt32 ZORDecFilePlayer_SAPI_DecodeSubFrame(ZORDecFilePlayerInstance *p, zorPCMDescriptor **pcmOut,
                                              zorPCMDescriptor **extraA, zorPCMDescriptor **extraB,
                                              zorPCMDescriptor **digital, zorUInt32 *endOfFile) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  zorInt32 result = 0;
  zorUInt32 end = 0;
  // MORE left over from the previous call means the current frame still holds sub-frames, so no
  // new frame is read. The end flag is examined only after a read and does not stop decoding: a
  // read that sets both END and FRAME is still decoded.
  if (!(p->primaryFlags & ZOR_FRAME_PLAYER_FLAG_MORE)) {
    firstFailure(&result, ZORDecFileReader_SAPI_ReadFrame(p->primaryReader, &p->primaryFrame,
                                                          &p->primaryFrameBytes, &p->primaryFlags));
    if (p->primaryFlags & ZOR_FILE_READER_FLAG_END) end = 1;
  }
  // Stay null and 0 while the secondary is absent or outside its span, so a frame stored earlier
  // is not mixed in again.
  const zorUInt8 *secFrame = nullptr;
  zorUInt32 secBytes = 0;
  if (p->secondaryPresent && zorSecondaryAudioEnabled(p)) {
    if (!(p->secondaryFlags & ZOR_FRAME_PLAYER_FLAG_MORE))
      firstFailure(&result, ZORDecFileReader_SAPI_ReadFrame(p->secondaryReader, &p->secondaryFrame,
                                                            &p->secondaryFrameBytes, &p->secondaryFlags));
    secFrame = p->secondaryFrame;
    secBytes = p->secondaryFrameBytes;
  }
  zorPCMDescriptor *outs[4] = {};
  if (p->primaryFlags & (ZOR_FILE_READER_FLAG_FRAME | ZOR_FRAME_PLAYER_FLAG_MORE)) {
    // Both flag words go in by address so the frame player can update them; the next call looks at
    // their MORE bits to decide whether to read.
    const zorInt32 rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        p->framePlayer, p->primaryFrame, p->primaryFrameBytes, &p->primaryFlags, secFrame, secBytes,
        &p->secondaryFlags, &outs[0], &outs[1], &outs[2], &outs[3], nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, &p->multipleAssetsDetection, &p->streamDetected, nullptr, &p->assetMasksChanged);
    firstFailure(&result, rc);
    if (rc == 0) {
      zorUInt32 good = 0;
      ZORDecFramePlayer_SAPI_GetFrameCount(p->framePlayer, &p->frameCount, &good);
    }
    if (outs[0]) zorMixingTimecodeSyncControl(p->secondaryPresent, &p->primary, &p->secondary, outs[0]);
    // Each output has its own record, so the main and the two extra outputs are tracked
    // independently. The fourth output gets no delay control.
    if (!p->outputAllFrames) {
      zorFilePlayerStreamRecord *records[3] = {&p->primary, &p->delayA, &p->delayB};
      for (int i = 0; i < 3; ++i)
        if (outs[i]) zorCodecDelayControl(p->primaryAux, records[i], outs[i]);
    }
  } else {
    // With no frame to decode, clearing the flags makes the next call try to read again.
    p->primaryFlags = 0;
  }
  if (pcmOut) *pcmOut = outs[0];
  if (extraA) *extraA = outs[1];
  if (extraB) *extraB = outs[2];
  if (digital) *digital = outs[3];
  if (endOfFile) *endOfFile = end;
  return result;
}

// Returns 1 on success. Stream details come from the frame player first; a valid HD header then
// supplies durations, timecodes and bit rates, and other files fall back on the reader's file
// information.
zorInt32 ZORDecFilePlayer_SAPI_GetDecInfoData(ZORDecFilePlayerInstance *p, ZORDecFilePlayerDecInfo *info) {
  if (!p || !info) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  zorInt32 rc = ZORDecFramePlayer_SAPI_GetDecInfoData(p->framePlayer, &info->stream);
  // A result of 0 is not treated as an error: the record is cleared and filled from file data
  // alone. Codes other than 0 and 1 are returned as they are.
  if (rc == 0) {
    std::memset(info, 0, sizeof *info);
    rc = 1;
  }
  if (rc != 1) return rc;
  info->frameRate = 0.0f;
  info->startTimecode[0] = '\0';
  info->endTimecode[0] = '\0';
  const ZORDecAuxBitstreamData *aux = p->primaryAux;
  if (aux && aux->headerValid) {
    const zorHDFileHeader &h = aux->header;
    if (aux->presentationValid && h.Num_Audio_Presentations != 0) {
      const zorHDAudioPresentation &pr = aux->presentation;
      const zorUInt32 rate = pr.Max_Sample_Rate_Hz;
      // A rate of 0 gives no durations rather than a division by it.
      const double frameSeconds = rate ? static_cast<double>(pr.Samples_Per_Frame_At_Max_Fs) / rate : 0.0;
      info->stream.frameDuration = frameSeconds;
      const double ms = frameSeconds * pr.Num_Frames_Total * 1000.0;
      // The limit is tested before the cast because converting an out-of-range double to an
      // integer is undefined. For 1000 frames of 512 samples at 48000 Hz, ms is about 10666.7 and
      // 10666 is stored.
      info->durationMs = ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<zorUInt32>(ms);
      info->frameRate = frameRateOf(h.TC_Frame_Rate);
      const zorHDTimecode &tc = aux->timecode;
      timecodeText(info->startTimecode, h.TC_Frame_Rate, rate, tc.Start_Samples_Since_Midnight, tc.Start_Residual, 0);
      timecodeText(info->endTimecode, h.TC_Frame_Rate, rate, tc.endSample, tc.Start_Residual, 1);
    }
    zorUInt32 core = 0, total = 0, peak = 0, average = 0;
    if (h.coreSubstreamPresent && aux->coreValid) {
      core = aux->core.Bit_Rate_Kbps;
      total = peak = average = core;
    }
    if (h.extSubstreamPresent && aux->extValid) {
      const zorHDExtSSMetadata &e = aux->ext;
      // An extension average of 0 makes the overall average 0, rather than passing off the core
      // rate as the whole.
      average = e.Avg_Bit_Rate_Kbps == 0 ? 0 : average + e.Avg_Bit_Rate_Kbps;
      // With core 1509, extension average 2000 and peak 4000, a constant-rate file gives total,
      // peak and average 3509. A VBR file gives total 1509, peak 5509 and average 3509.
      if (!h.vbr) {
        peak += e.Avg_Bit_Rate_Kbps;
        total += e.Avg_Bit_Rate_Kbps;
      } else {
        peak += e.Peak_Bit_Rate_Kbps;
      }
    }
    info->stream.coreBitRate = core;
    info->stream.totalBitRate = total;
    info->stream.totalBitRate2 = peak;
    info->stream.totalBitRate3 = average;
    return rc;
  }
  ZORDecFileInfo *file = nullptr;
  if (ZORDecFileReader_SAPI_GetFileInfo(p->primaryReader, &file) != 0 || !file) return 0;
  // A duration too long for the 32-bit field is capped at its largest value instead of wrapping.
  if (info->durationMs == 0)
    info->durationMs = file->durationMs > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<zorUInt32>(file->durationMs);
  // Used only when the decoder gave no frame duration, and only with both values known: 1024
  // samples at 48000 Hz give about 0.0213 seconds.
  if (info->stream.frameDuration == 0.0 && file->samplesPerFrame != 0 && file->sampleRate != 0)
    info->stream.frameDuration = static_cast<double>(file->samplesPerFrame) / file->sampleRate;
  return rc;
}

// Goes to the frame player alone; the sync and delay steps of DecodeSubFrame are not applied to
// these outputs here.
zorInt32 ZORDecFilePlayer_SAPI_PostProcessPCM(ZORDecFilePlayerInstance *p, zorPCMDescriptor *input,
                                              zorPCMDescriptor **pcmOut, zorPCMDescriptor **extraA,
                                              zorPCMDescriptor **extraB, zorPCMDescriptor **digital) {
  if (!p) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return ZORDecFramePlayer_SAPI_PostProcessPCM(p->framePlayer, input, pcmOut, extraA, extraB, digital);
}

}  // extern "C"
