/*
 * Walks a chunked HD audio file and then serves reads of its stream data. zorHDFileInitRead drives
 * the walk: it reads an id, hands it to decodeChunkAndAdvance for the length, and that calls
 * zorHDDecodeChunk, which finds the decoder in kChunkTable and puts the position back so the walk
 * can step over the payload by its declared length. The decoders share one zorHDFileInfo, and some
 * use what an earlier chunk left there, so file order matters. zorDecodeSTRMDATA sets up the
 * cursor and byte count that zorHDFileRead later advances; an info must go through
 * zorHDFileInitRead before any stream read.
 */
#include "fileio/zor_hd_file_access.h"

#include <sys/types.h>

#include <cstdio>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_endian.h"
#include "common/zor_platform_log.h"

// tell and seekTo convert between off_t and zorInt64 with no range check, which holds only while
// off_t is 64 bits wide. Some 32-bit builds need a large-file option for that, and this stops the
// build without it.
static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

namespace {

using Decoder = void (*)(FILE *, zorHDFileInfo *, zorUInt64);

// One chunk id and its decoder. The id is compared over exactly 8 bytes, so each entry needs 8
// characters.
struct ChunkRow {
  const char *id;
  Decoder decode; /* null: known but not decoded */
};

// Searched from the top, first match wins. The array size must equal the number of rows: a larger
// size would leave rows with a null id, which zorHDDecodeChunk would pass to memcmp.
constexpr std::array<ChunkRow, 11> kChunkTable = {{
    {"ZORHDHDR", zorDecodeZORHDHR},
    {"FILEINFO", nullptr},
    {"CORESSMD", zorDecodeCORESSMD},
    {"EXTSS_MD", zorDecodeEXTSSMD},
    {"AUPR-HDR", zorDecodeAUPRHDR},
    {"AUPRINFO", nullptr},
    {"NAVI-TBL", zorDecodeNAVITBL},
    {"BITSHVTB", nullptr},
    {"STRMDATA", zorDecodeSTRMDATA},
    {"TIMECODE", zorDecodeTIMECODE},
    {"BUILDVER", zorDecodeBUILDVER},
}};

// Progress of the walk in zorHDFileInitRead. The end of the file is an acceptable finish only in
// kAfterStreamData; in the two states before it, a missing id fails the open.
enum class WalkState { kExpectHeader, kExpectChunk, kAfterStreamData, kDone };

// Big-endian unsigned field of 1 to 8 bytes.
zorUInt64 be(const zorUInt8 *p, int bytes) {
  // Each step shifts the value up one byte and adds the next, so 01 02 gives 0x0102, or 258. The
  // result does not depend on the host's byte order. With more than 8 bytes the leading ones would
  // be shifted out.
  zorUInt64 v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// On failure *pos keeps its old value, so callers have to test the result before using it.
bool tell(FILE *file, zorInt64 *pos) {
  const off_t p = ftello(file);
  if (p < 0) return false;
  *pos = p;
  return true;
}

// A negative position is refused before the seek. A position past the end of the file is accepted
// by fseeko, and shows up only when the next read returns nothing.
bool seekTo(FILE *file, zorInt64 pos) { return pos >= 0 && fseeko(file, pos, SEEK_SET) == 0; }

// Checks the payload length and reads the fixed part of a chunk.
bool readFixedPart(FILE *file, zorUInt64 length, zorUInt8 *buffer, size_t minimum, size_t bytes) {
  // The minimum is checked against the declared length, while bytes is what is actually read; the
  // two differ only for the VBR form of EXTSS_MD. Extra payload beyond the fixed part is accepted
  // and left unread, because the walk skips by the declared length.
  if (length < minimum) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "insufficient chunk length %d", static_cast<int>(length));
    return false;
  }
  if (std::fread(buffer, 1, bytes, file) != bytes) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to read %ld bytes from chunk", static_cast<long>(bytes));
    return false;
  }
  return true;
}

// The precision limits the output to 8 characters, so the id needs no terminator here.
void logChunk(const char *id) { ZOR_DEBUG(ZOR_DEBUG_DETAIL, "chunk = %.8s", id); }
void logField(const char *name, zorUInt64 value) {
  ZOR_DEBUG(ZOR_DEBUG_DETAIL, "%s = %" PRIu64, name, value);
}
void logMask(const char *name, zorUInt32 value) {
  ZOR_DEBUG(ZOR_DEBUG_DETAIL, "%s = 0x%04x", name, static_cast<unsigned>(value));
}

}  // namespace

extern "C" {

// A file with another id is still a successful call: the return value tells whether the check
// could be made, *isHD gives the answer.
zorInt32 zorIsHDFile(FILE *file, zorInt32 *isHD) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(isHD, zorFalse);
  *isHD = 0;
  if (fseeko(file, 0, SEEK_SET) != 0) {
    ZOR_PLATFORM_LOG("[%s %d]failed to find the start of the file\n");
    return zorFalse;
  }
  char id[ZOR_HD_CHUNK_ID_BYTES];
  if (std::fread(id, 1, sizeof id, file) != sizeof id) {
    ZOR_PLATFORM_LOG("[%s %d]failed to read the chunk Id from the file\n");
    return zorFalse;
  }
  if (std::memcmp(id, "ZORHDHDR", sizeof id) == 0) {
    *isHD = 1;
    ZOR_PLATFORM_LOG("[%s %d]file has been identified as a ZOR HD file\n");
  }
  return zorTrue;
}

// Clears flags only; the other fields keep their earlier values, so a part's numbers mean
// something only while its isValid is 1. endOfStream is not touched here but in zorDecodeSTRMDATA.
zorInt32 zorHDFileResetInfo(zorHDFileInfo *info) {
  ZOR_CHECK_PTR(info, zorFalse);
  info->header.isValid = 0;
  info->coreSS.isValid = 0;
  info->extSS.isValid = 0;
  for (auto &p : info->presentation) p.isValid = 0;
  info->streamData.isValid = 0;
  info->naviTable.isValid = 0;
  info->buildVersion.isValid = 0;
  info->timecode.isValid = 0;
  return zorTrue;
}

// The vbr flag stored here decides how zorDecodeEXTSSMD lays out its payload, which is why this
// chunk has to be decoded first. If the payload is too short or the read fails, the header stays
// unchanged.
void zorDecodeZORHDHR(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  zorUInt8 b[13];
  if (!readFixedPart(file, length, b, 13, 13)) return;
  zorHDFileHeader &h = info->header;
  h.Hdr_Version = static_cast<zorUInt32>(be(b + 0, 4));
  h.Time_Code = be(b + 4, 5);
  h.TC_Frame_Rate = b[9];
  // Flags are taken from the low end of the 16-bit word. For example 0x0019 sets bits 0, 3 and 4:
  // vbr, coreSubstreamPresent and extSubstreamPresent are 1, the other two 0.
  const zorUInt32 bits = static_cast<zorUInt32>(be(b + 10, 2));
  h.vbr = bits & 1u;
  h.pbrScheduled = (bits >> 1) & 1u;
  h.naviTableForVbr = (bits >> 2) & 1u;
  h.coreSubstreamPresent = (bits >> 3) & 1u;
  h.extSubstreamPresent = (bits >> 4) & 1u;
  h.Num_Audio_Presentations = b[12];
  h.isValid = 1;
  logChunk("ZORHDHDR");
  logField("Hdr_Version", h.Hdr_Version);
  logField("Time_Code", h.Time_Code);
  logField("TC_Frame_Rate", h.TC_Frame_Rate);
  logMask("Bitw_Stream_Metadata", bits);
  logField("Num_Audio_Presentations", h.Num_Audio_Presentations);
}

void zorDecodeCORESSMD(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  zorUInt8 b[11];
  if (!readFixedPart(file, length, b, 11, 11)) return;
  zorHDCoreSSMetadata &m = info->coreSS;
  m.Max_Sample_Rate_Hz = static_cast<zorUInt32>(be(b + 0, 3));
  m.Bit_Rate_Kbps = static_cast<zorUInt16>(be(b + 3, 2));
  m.Channel_Mask = static_cast<zorUInt16>(be(b + 5, 2));
  m.Frame_Payload_In_Bytes = static_cast<zorUInt32>(be(b + 7, 4));
  m.isValid = 1;
  logChunk("CORESSMD");
  logField("Max_Sample_Rate_Hz", m.Max_Sample_Rate_Hz);
  logField("Bit_Rate_Kbps", m.Bit_Rate_Kbps);
  logMask("Channel_Mask", m.Channel_Mask);
  logField("Frame_Payload_In_Bytes", m.Frame_Payload_In_Bytes);
}

// The payload has two layouts after the 3-byte average rate: a 3-byte peak rate and a 2-byte
// buffer size for VBR, or a 4-byte frame payload otherwise. Nothing in the chunk tells which
// applies; the choice comes from the file header decoded earlier. Fields of the form not in use
// are set to 0.
void zorDecodeEXTSSMD(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  const bool vbr = info->header.vbr != 0;
  zorUInt8 b[8];
  if (!readFixedPart(file, length, b, 7, vbr ? 8 : 7)) return;
  zorHDExtSSMetadata &m = info->extSS;
  m.Avg_Bit_Rate_Kbps = static_cast<zorUInt32>(be(b + 0, 3));
  if (vbr) {
    m.Peak_Bit_Rate_Kbps = static_cast<zorUInt32>(be(b + 3, 3));
    m.Pbr_Smooth_Buff_Size_Kb = static_cast<zorUInt16>(be(b + 6, 2));
    m.Frame_Payload_In_Bytes = 0;
  } else {
    m.Peak_Bit_Rate_Kbps = 0;
    m.Pbr_Smooth_Buff_Size_Kb = 0;
    m.Frame_Payload_In_Bytes = static_cast<zorUInt32>(be(b + 3, 4));
  }
  m.isValid = 1;
  logChunk("EXTSS_MD");
  logField("Avg_Bit_Rate_Kbps", m.Avg_Bit_Rate_Kbps);
  if (vbr) {
    logField("Peak_Bit_Rate_Kbps", m.Peak_Bit_Rate_Kbps);
    logField("Pbr_Smooth_Buff_Size_Kb", m.Pbr_Smooth_Buff_Size_Kb);
  } else {
    logField("Frame_Payload_In_Bytes", m.Frame_Payload_In_Bytes);
  }
}

void zorDecodeAUPRHDR(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  zorUInt8 b[21];
  if (!readFixedPart(file, length, b, 21, 21)) return;
  const zorUInt32 index = b[0];
  // The index comes from the file and selects an array element, so values of 8 and above are
  // dropped before the write. The walk goes on as if the chunk had been decoded.
  if (index >= ZOR_HD_MAX_ASSETS) return;
  zorHDAudioPresentation &p = info->presentation[index];
  const zorUInt32 bits = static_cast<zorUInt32>(be(b + 1, 2));
  p.bcCoreDesignated = bits & 1u;
  p.bcCoreInfoPresent = (bits >> 1) & 1u;
  p.lsbTrimPresent = (bits >> 2) & 1u;
  p.lbrEncoding = (bits >> 3) & 1u;
  p.Max_Sample_Rate_Hz = static_cast<zorUInt32>(be(b + 3, 3));
  p.Num_Frames_Total = static_cast<zorUInt32>(be(b + 6, 4));
  p.Samples_Per_Frame_At_Max_Fs = static_cast<zorUInt16>(be(b + 10, 2));
  p.Num_Samples_Orig_Audio_At_Max_Fs = be(b + 12, 5);
  p.Channel_Mask = static_cast<zorUInt16>(be(b + 17, 2));
  p.Codec_Delay_At_Max_Fs = static_cast<zorUInt16>(be(b + 19, 2));
  // The optional fields start at 0, so a presentation without the tails never shows values from an
  // earlier decode.
  p.BC_Core_Max_Sample_Rate_Hz = 0;
  p.BC_Core_Bit_Rate_Kbps = 0;
  p.BC_Core_Channel_Mask = 0;
  p.LSB_Trim_Percent = 0;
  p.isValid = 1;
  // The tails are read whatever the payload length says; the caller puts the
  // position back afterwards.
  if (p.bcCoreDesignated && p.bcCoreInfoPresent) {
    zorUInt8 t[7];
    if (std::fread(t, 1, sizeof t, file) != sizeof t) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to read %ld bytes from chunk", 7L);
      p.isValid = 0;
      return;
    }
    p.BC_Core_Max_Sample_Rate_Hz = static_cast<zorUInt32>(be(t + 0, 3));
    p.BC_Core_Bit_Rate_Kbps = static_cast<zorUInt16>(be(t + 3, 2));
    p.BC_Core_Channel_Mask = static_cast<zorUInt16>(be(t + 5, 2));
  }
  if (p.lsbTrimPresent) {
    zorUInt8 t;
    if (std::fread(&t, 1, 1, file) != 1) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to read %ld bytes from chunk", 1L);
      p.isValid = 0;
      return;
    }
    p.LSB_Trim_Percent = t;
  }
  logChunk("AUPR-HDR");
  logField("Audio_Pres_Index", index);
  logMask("Bitw_Aupres_Metadata", bits);
  logField("Max_Sample_Rate_Hz", p.Max_Sample_Rate_Hz);
  logField("Num_Frames_Total", p.Num_Frames_Total);
  logField("Samples_Per_Frame_At_Max_Fs", p.Samples_Per_Frame_At_Max_Fs);
  logField("Num_Samples_Orig_Audio_At_Max_Fs", p.Num_Samples_Orig_Audio_At_Max_Fs);
  logMask("Channel_Mask", p.Channel_Mask);
  logField("Codec_Delay_At_Max_Fs", p.Codec_Delay_At_Max_Fs);
  logField("BC_Core_Max_Sample_Rate_Hz", p.BC_Core_Max_Sample_Rate_Hz);
  logField("BC_Core_Bit_Rate_Kbps", p.BC_Core_Bit_Rate_Kbps);
  logMask("BC_Core_Channel_Mask", p.BC_Core_Channel_Mask);
  logField("LSB_Trim_Percent", p.LSB_Trim_Percent);
}

void zorDecodeNAVITBL(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  zorUInt8 b[7];
  if (!readFixedPart(file, length, b, 7, 7)) return;
  zorHDNaviTable &n = info->naviTable;
  n.Num_Entries_In_Navi_Tbl = static_cast<zorUInt32>(be(b + 0, 4));
  n.Navi_Interval_In_Frames = static_cast<zorUInt16>(be(b + 4, 2));
  n.Navi_Tbl_Entry_Byte_Size = b[6];
  // The 7 fixed bytes have just been read, so the current position is that of the first table
  // entry. It has to be taken here, since zorHDDecodeChunk moves the handle back after the decoder
  // returns.
  if (!tell(file, &n.firstEntryPos)) {
    ZOR_DEBUG(ZOR_DEBUG_DEBG, "Failed to record Navi_Tbl_Entry file position");
    n.firstEntryPos = 0;
  }
  n.isValid = 1;
  logChunk("NAVI-TBL");
  logField("Num_Entries_In_Navi_Tbl", n.Num_Entries_In_Navi_Tbl);
  logField("Navi_Interval_In_Frames", n.Navi_Interval_In_Frames);
  logField("Navi_Tbl_Entry_Byte_Size", n.Navi_Tbl_Entry_Byte_Size);
}

// Starts a fresh stream: nothing consumed, end flag cleared, cursor at the first payload byte.
// isValid is set only after the file's end has been measured and the position restored.
void zorDecodeSTRMDATA(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  zorHDStreamData &s = info->streamData;
  s.isValid = 0;
  s.bytesConsumed = 0;
  info->endOfStream = 0;
  zorInt64 start = 0;
  zorInt64 end = 0;
  // A declared length beyond the file's end would leave reads that never
  // finish: the length is cut to the bytes that are there.
  if (!tell(file, &start) || fseeko(file, 0, SEEK_END) != 0 || !tell(file, &end) ||
      !seekTo(file, start)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to record the current position in the file");
    return;
  }
  // With the payload at 1000 in a 3000-byte file, 2000 bytes are available, so a declared length
  // of 5000 is stored as 2000. The walk still skips by 5000, lands past the end, reads no further
  // id and finishes normally.
  const zorUInt64 available = end > start ? static_cast<zorUInt64>(end - start) : 0;
  s.payloadLength = length < available ? length : available;
  s.startPos = start;
  s.cursor = start;
  s.isValid = 1;
  logChunk("STRMDATA");
  logField("Payload_Length", s.payloadLength);
}

void zorDecodeTIMECODE(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  zorUInt8 b[29];
  if (!readFixedPart(file, length, b, 29, 29)) return;
  zorHDTimecode &t = info->timecode;
  t.Timecode_Clock = static_cast<zorUInt32>(be(b + 0, 4));
  t.Timecode_Frame_Rate = b[4];
  t.Start_Samples_Since_Midnight = be(b + 5, 8);
  t.Start_Residual = static_cast<zorUInt32>(be(b + 13, 4));
  t.Reference_Samples_Since_Midnight = be(b + 17, 8);
  t.Reference_Residual = static_cast<zorUInt32>(be(b + 25, 4));
  // Uses the sample count that presentation 0 holds at this moment, so its AUPR-HDR chunk must
  // come before this one for endSample to include it.
  t.endSample = t.Start_Samples_Since_Midnight + info->presentation[0].Num_Samples_Orig_Audio_At_Max_Fs;
  t.isValid = 1;
  logChunk("TIMECODE");
  logField("Timecode_Clock", t.Timecode_Clock);
  logField("Timecode_Frame_Rate", t.Timecode_Frame_Rate);
  logField("Start_Samples_Since_Midnight", t.Start_Samples_Since_Midnight);
  logField("Start_Residual", t.Start_Residual);
  logField("Reference_Samples_Since_Midnight", t.Reference_Samples_Since_Midnight);
  logField("Reference_Residual", t.Reference_Residual);
}

void zorDecodeBUILDVER(FILE *file, zorHDFileInfo *info, zorUInt64 length) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(info);
  // The length may not fit size_t on a 32-bit build, but the test below uses the full 64-bit value
  // and replaces the converted one whenever it exceeds the 128-byte limit.
  size_t bytes = static_cast<size_t>(length);
  if (length > ZOR_HD_BUILDVER_MAX_BYTES) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "insufficient room for buildver %d", static_cast<int>(length));
    bytes = ZOR_HD_BUILDVER_MAX_BYTES;
  }
  // The zero fill and the extra byte guarantee a terminator even when all 128 bytes are taken. An
  // empty payload reads nothing and gives a valid empty text.
  char text[ZOR_HD_BUILDVER_MAX_BYTES + 1] = {};
  if (std::fread(text, 1, bytes, file) != bytes) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to read %ld bytes from chunk", static_cast<long>(bytes));
    return;
  }
  std::memcpy(info->buildVersion.text, text, sizeof text);
  info->buildVersion.isValid = 1;
  ZOR_DEBUG(ZOR_DEBUG_DETAIL, "buildver = %s", info->buildVersion.text);
}

// Returns nothing, and the decoders report nothing either: a chunk that cannot be decoded leaves
// its isValid flag unset or unchanged and does not stop the walk. An id absent from the table is
// passed over without a log line.
void zorHDDecodeChunk(FILE *file, const char *chunkId, zorUInt64 length, zorHDFileInfo *info) {
  ZOR_CHECK_PTR_VOID(file);
  ZOR_CHECK_PTR_VOID(chunkId);
  ZOR_CHECK_PTR_VOID(info);
  zorInt64 saved = 0;
  if (!tell(file, &saved)) {
    ZOR_PLATFORM_LOG("[%s %d]failed to store the current position in the file\n");
    return;
  }
  for (const ChunkRow &row : kChunkTable) {
    if (std::memcmp(row.id, chunkId, ZOR_HD_CHUNK_ID_BYTES) != 0) continue;
    if (row.decode) {
      row.decode(file, info, length);
    } else {
      // chunkId need not be terminated, so it is copied into a zeroed buffer before being printed
      // as a string.
      char id[ZOR_HD_CHUNK_ID_BYTES + 1] = {};
      std::memcpy(id, chunkId, ZOR_HD_CHUNK_ID_BYTES);
      ZOR_PLATFORM_LOG("[%s %d]No decoder for chunk %s, ignoring\n", id);
    }
    break;
  }
  if (!seekTo(file, saved)) ZOR_PLATFORM_LOG("[%s %d]failed to restore the current file position\n");
}

zorInt32 decodeChunkAndAdvance(FILE *file, const char *chunkId, zorHDFileInfo *info) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(chunkId, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  zorUInt8 raw[8];
  if (std::fread(raw, 1, sizeof raw, file) != sizeof raw) {
    ZOR_PLATFORM_LOG("[%s %d]failed to read the chunk length\n");
    return zorFalse;
  }
  const zorUInt64 length = be(raw, 8);
  ZOR_PLATFORM_LOG("[%s %d]chunk size = %lld\n", static_cast<long long>(length));
  zorInt64 payloadStart = 0;
  // A length that is no file offset would move the walk backwards (and
  // round for ever): the structure is broken.
  if (!tell(file, &payloadStart) || length > static_cast<zorUInt64>(INT64_MAX - payloadStart)) {
    ZOR_PLATFORM_LOG("[%s %d]failed to skip past the chunk\n");
    return zorFalse;
  }
  zorHDDecodeChunk(file, chunkId, length, info);
  // Seeks from the saved payload start, not from where a decoder stopped, so a decoder that reads
  // too little or too much cannot shift the next chunk's id.
  if (!seekTo(file, payloadStart + static_cast<zorInt64>(length))) {
    ZOR_PLATFORM_LOG("[%s %d]failed to skip past the chunk\n");
    return zorFalse;
  }
  return zorTrue;
}

zorInt32 zorHDFileInitRead(FILE *file, zorHDFileInfo *info) {
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  zorHDFileResetInfo(info);
  if (fseeko(file, 0, SEEK_SET) != 0) {
    ZOR_PLATFORM_LOG("[%s %d]failed to find the start of the file");
    return zorFalse;
  }
  zorInt32 ok = zorTrue;
  WalkState state = WalkState::kExpectHeader;
  while (ok && state != WalkState::kDone) {
    char id[ZOR_HD_CHUNK_ID_BYTES + 1] = {};
    const size_t got = std::fread(id, 1, ZOR_HD_CHUNK_ID_BYTES, file);
    switch (state) {
      case WalkState::kExpectHeader:
        if (got < ZOR_HD_CHUNK_ID_BYTES) {
          ZOR_PLATFORM_LOG("[%s %d]failed to read the first chunk id\n");
          ok = zorFalse;
        } else if (std::memcmp(id, "ZORHDHDR", ZOR_HD_CHUNK_ID_BYTES) == 0) {
          state = WalkState::kExpectChunk;
          ok = decodeChunkAndAdvance(file, id, info);
        } else {
          ZOR_PLATFORM_LOG("[%s %d]this is not a ZOR HD file!!!!\n");
          ok = zorFalse;
        }
        break;
      case WalkState::kExpectChunk:
        if (got < ZOR_HD_CHUNK_ID_BYTES) {
          ZOR_PLATFORM_LOG("[%s %d]failed to read the chunk id of the next chunk\n");
          ok = zorFalse;
          break;
        }
        // The state changes before the chunk is decoded, but a failed step still ends the loop
        // through ok. From here on, further chunks are optional and are decoded in the same way.
        if (std::memcmp(id, "STRMDATA", ZOR_HD_CHUNK_ID_BYTES) == 0)
          state = WalkState::kAfterStreamData;
        ok = decodeChunkAndAdvance(file, id, info);
        break;
      case WalkState::kAfterStreamData:
        // No bytes at all means that the file ended on a chunk boundary; 1 to 7 bytes are a
        // cut-off id and fail the open. The seek back places the handle on the first stream byte
        // for the caller.
        if (got == 0) {
          if (seekTo(file, info->streamData.startPos)) {
            state = WalkState::kDone;
          } else {
            ZOR_PLATFORM_LOG("[%s %d]failed to rewind to the start of the stream data\n");
            ok = zorFalse;
          }
        } else if (got == ZOR_HD_CHUNK_ID_BYTES) {
          ok = decodeChunkAndAdvance(file, id, info);
        } else {
          ZOR_PLATFORM_LOG("[%s %d]failed to read the chunk id of the next chunk\n");
          ok = zorFalse;
        }
        break;
      case WalkState::kDone:
        break;
    }
  }
  ZOR_PLATFORM_LOG("[%s %d] okToContinue/%d\n", static_cast<int>(ok));
  return ok;
}

zorInt32 zorHDFileRead(FILE *file, void *buffer, zorUInt32 count, zorHDFileInfo *info,
                       zorUInt32 *bytesRead) {
  if (bytesRead) *bytesRead = 0;
  ZOR_CHECK_PTR(file, zorFalse);
  ZOR_CHECK_PTR(buffer, zorFalse);
  ZOR_CHECK_PTR(info, zorFalse);
  zorHDStreamData &s = info->streamData;
  // Compared without the sum, which a seek before the data start would wrap.
  if (s.bytesConsumed > s.payloadLength || count > s.payloadLength - s.bytesConsumed) {
    info->endOfStream = 1;
    return zorFalse;
  }
  // The handle is shared, so its own position is kept here and put back after the stream read,
  // while the stream's progress lives in s.cursor.
  zorInt64 old = 0;
  if (!tell(file, &old)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to store the old position in the file");
    return zorFalse;
  }
  if (!seekTo(file, s.cursor)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to restore position in chunk stream");
    return zorFalse;
  }
  const size_t got = std::fread(buffer, 1, count, file);
  if (got < count) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to read %ld bytes from stream data chunk",
              static_cast<long>(count));
    info->endOfStream = 1;
  }
  // Counts what arrived, not what was asked for, so after a short read the consumed total and the
  // cursor still agree with the bytes delivered.
  s.bytesConsumed += got;
  if (bytesRead) *bytesRead = static_cast<zorUInt32>(got);
  if (!tell(file, &s.cursor)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to store the current position in the file");
    return zorFalse;
  }
  if (!seekTo(file, old)) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "failed to restore the position in the file");
    return zorFalse;
  }
  return got == count ? zorTrue : zorFalse;
}

zorUInt64 zorHDBytesToEnd(const zorHDFileInfo *info) {
  ZOR_CHECK_PTR(info, 0);
  const zorHDStreamData &s = info->streamData;
  // The comparison comes first because the subtraction is unsigned and would wrap to a huge value
  // if more had been consumed than the payload holds.
  return s.bytesConsumed >= s.payloadLength ? 0 : s.payloadLength - s.bytesConsumed;
}

// Takes an absolute file position, not an offset into the stream data, and stores it unchecked; a
// negative one makes the next zorHDFileRead of available bytes fail in seekTo. bytesConsumed and
// endOfStream stay as they are.
zorInt32 zorSetHDFileCurrentPos(zorHDFileInfo *info, zorInt64 position) {
  ZOR_CHECK_PTR(info, zorFalse);
  info->streamData.cursor = position;
  return zorTrue;
}

// Null arguments count as the end, so a loop that reads until the end stops instead of spinning.
zorInt32 zorHDIsEndofFile(FILE *file, const zorHDFileInfo *info) {
  ZOR_CHECK_PTR(file, 1);
  ZOR_CHECK_PTR(info, 1);
  return std::feof(file) ? 1 : static_cast<zorInt32>(info->endOfStream);
}

zorInt32 zorHDFileInitWrite(FILE *, zorHDFileInfo *) {
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "Writing to HD files is currently not supported");
  return zorFalse;
}

zorInt32 zorHDFileWrite(FILE *, const void *, zorUInt32, zorHDFileInfo *) {
  ZOR_DEBUG(ZOR_DEBUG_CRIT, "Writing to HD files is currently not supported");
  return zorFalse;
}

}  // extern "C"
