// Layered-audio frame rebuild: layer frame reading, copy-command execution
// and the layer CRC.
#include "zor_layered_audio.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "common/zor_crc16.h"
#include "zor_flib_print.h"

namespace {

// The count limit for the arrays passed to ZORLAR_GetFrames and ZORLAR_RebuildFrame. Both
// functions refuse a larger count before they index anything with it.
constexpr zorInt32 kMaxLayers = ZORLAR_MAX_LAYERS;
constexpr zorInt32 kHeaderBytes = ZORLAR_LAYER_HEADER_BYTES;
constexpr zorInt32 kMinLayerBytes = ZORLAR_MIN_LAYER_BYTES;
// CheckCRC takes this many bytes from each end of two frames. It turns away frames shorter than
// kMinLayerBytes first, so that minimum must not drop below this span, or the start of the tail
// would lie before the buffer.
constexpr zorInt32 kCrcSpan = 32;
// Bytes of the base layer's first read: enough for the frame-size field of
// either form.
constexpr zorInt32 kBaseProbeBytes = 17;
// The command count is a single header byte, so 255 is the largest value it can hold and
// readLayerCommands can fill its array without a bounds test.
constexpr zorInt32 kMaxCommands = 255;

// One copy instruction: take `size` bytes at `offset` in the frame of layer `source` and append
// them to the rebuilt frame.
struct Command {
  zorUInt32 source;
  zorInt32 size;
  zorInt32 offset;
};

zorUInt32 be32(const zorUInt8 *p) {
  return zorUInt32{p[0]} << 24 | zorUInt32{p[1]} << 16 | zorUInt32{p[2]} << 8 | p[3];
}

// Splits a command word into 3 bits of source, 13 bits of size and 15 bits of offset; the top bit
// is ignored. For example 0x10100040 gives source 1, size 32 and offset 64. The field widths keep
// offset + size at 40958 or less, so later sums cannot overflow.
Command decodeCommand(zorUInt32 word) {
  return {word >> 28 & 0x7u, static_cast<zorInt32>(word >> 15 & 0x1FFFu),
          static_cast<zorInt32>(word & 0x7FFFu)};
}

// The frame size of a plain (or, `at` 8 bytes in, layered) base frame from
// its substream header's short frame-size field.
zorInt32 baseFrameSize(const zorUInt8 *probe, zorInt32 at) {
  // The stored value is the size minus one, 16 bits wide, and ends five bits above the bottom of
  // these three bytes. Bytes 00 3F E0 give 0x3FE0 >> 5 = 511, so the frame has 512 bytes, or 520
  // when an 8-byte layer header comes first and is counted in.
  const zorUInt32 field = zorUInt32{probe[at + 6]} << 16 | zorUInt32{probe[at + 7]} << 8 | probe[at + 8];
  return static_cast<zorInt32>((field >> 5 & 0xFFFFu) + 1) + at;
}

void print(const char *text) { zor_flib_output(text, std::strlen(text)); }

bool isCritical(zorInt32 code) { return code >= ZORLAR_CRITICAL; }

// Reports a result code through the library's output hook. ZORLAR_OK and a verbosity below 1 stay
// silent, so callers can pass any result without testing it first.
void say(zorInt32 verbosity, const char *op, zorInt32 code, zorUInt32 sample, zorInt32 layer) {
  if (verbosity < 1 || code == ZORLAR_OK) return;
  char text[320];
  const int n = std::snprintf(text, sizeof text, "%s(): %s%s (audio sample %u, layer %d)\n", op,
                              isCritical(code) ? "!!!!! " : "----- ", GetErrorTxt(code),
                              static_cast<unsigned>(sample), static_cast<int>(layer));
  // snprintf returns the length the full text would have had, which can exceed the buffer. The
  // length is therefore held to the characters actually stored, without the terminator.
  if (n > 0) zor_flib_output(text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
}

// Reports a passed check, which takes a verbosity of 3 or more, whereas say() already speaks at 1.
void sayCheck(zorInt32 verbosity, const char *op, const char *what, zorUInt32 sample, zorInt32 layer) {
  if (verbosity <= 2) return;
  char text[200];
  const int n = std::snprintf(text, sizeof text, "%s(): +++++ %s passed (audio sample %u, layer %d)\n",
                              op, what, static_cast<unsigned>(sample), static_cast<int>(layer));
  if (n > 0) zor_flib_output(text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
}

// Reads exactly n bytes; false on a short read (*atEnd tells whether the
// file ended).
bool readAll(FILE *f, zorUInt8 *to, zorInt32 n, bool *atEnd) {
  const size_t got = std::fread(to, 1, static_cast<size_t>(n), f);
  *atEnd = got < static_cast<size_t>(n) && std::feof(f);
  return got == static_cast<size_t>(n);
}

// After a frame the file either ends or holds the next sync word of the same
// layer, which stays unread. The end of the file right after a frame is the
// last frame, not a missing sync.
bool nextSyncFollows(FILE *f, zorUInt32 sync) {
  zorUInt8 word[4];
  const off_t at = ftello(f);
  const size_t got = std::fread(word, 1, sizeof word, f);
  if (got == 0 && std::feof(f)) {
    // The probe has set the end-of-file flag. It is cleared and the position put back, so the next
    // call meets the end through its own read and reports it there.
    std::clearerr(f);
    fseeko(f, at, SEEK_SET);
    return true;
  }
  fseeko(f, at, SEEK_SET);
  // One to three stray bytes after a frame are neither a clean end nor a sync word, so they give
  // false.
  return got == sizeof word && be32(word) == sync;
}

struct LayerCommands {
  zorInt32 count = 0;
  Command commands[kMaxCommands];
};

// Reads one base frame in two steps: a probe to learn the form and size, then the whole frame from
// its start, since the probe bytes belong to it. A file that ends inside the probe or the frame
// counts as the end of the base layer and sets layerCount to 0, so a cut last frame is not
// delivered.
zorInt32 readBase(FILE *f, zorLARFrameBuffer &frame, zorInt32 *layerCount) {
  const off_t start = ftello(f);
  zorUInt8 probe[kBaseProbeBytes];
  bool atEnd = false;
  if (!readAll(f, probe, kBaseProbeBytes, &atEnd)) {
    if (!atEnd) return ZORLAR_BASE_READ_FAILED;
    *layerCount = 0;
    return ZORLAR_BASE_END;
  }
  const zorUInt32 sync = be32(probe);
  zorInt32 size;
  if (sync == ZORLAR_BASE_SYNC)
    size = baseFrameSize(probe, 0);
  else if (sync == ZORLAR_LAYER_SYNC)
    size = baseFrameSize(probe, kHeaderBytes);
  else
    return ZORLAR_NOT_LAYERED;
  // Tested before the second read, because the size comes from the file and the buffer belongs to
  // the caller.
  if (size > frame.capacity) return ZORLAR_SIZE_ABOVE_MAX;
  fseeko(f, start, SEEK_SET);
  if (!readAll(f, frame.buffer, size, &atEnd)) {
    if (!atEnd) return ZORLAR_BASE_READ_FAILED;
    *layerCount = 0;
    return ZORLAR_BASE_END;
  }
  frame.size = size;
  // The sync word just read is the one expected next, so a file must keep to one form, plain or
  // layered, from frame to frame. The frame and its size are already stored when this test fails.
  return nextSyncFollows(f, sync) ? ZORLAR_OK : ZORLAR_NO_SYNC_AFTER_FRAME;
}

// The header and copy commands of enhancement layer n; the file is left at
// the header.
zorInt32 readLayerCommands(FILE *f, zorInt32 n, LayerCommands &out, bool *ended) {
  const off_t start = ftello(f);
  zorUInt8 header[kHeaderBytes];
  bool atEnd = false;
  *ended = false;
  if (!readAll(f, header, kHeaderBytes, &atEnd)) {
    if (!atEnd) return ZORLAR_BASE_READ_FAILED;
    *ended = true;
    return ZORLAR_LAYER_END;
  }
  // Layer n carries the base layer sync word plus n, so this also catches files passed in the
  // wrong order.
  if (be32(header) != ZORLAR_LAYER_SYNC + static_cast<zorUInt32>(n)) return ZORLAR_NOT_LAYERED;
  out.count = header[7];
  for (zorInt32 c = 0; c < out.count; ++c) {
    zorUInt8 word[4];
    if (!readAll(f, word, 4, &atEnd)) return ZORLAR_FILE_END;
    out.commands[c] = decodeCommand(be32(word));
  }
  // Going back to the header lets ZORLAR_GetFrames read the frame in one piece once its size is
  // known. Failed returns do not restore the position.
  fseeko(f, start, SEEK_SET);
  return ZORLAR_OK;
}

}  // namespace

extern "C" {

zorUInt16 CRC16_Update4BitsFast(zorUInt8 nibble, zorUInt16 crc) {
  zorDecoderCrc16UpdateNibble(nibble & 0xFu, &crc);
  return crc;
}

// Continues a running CRC, so a checksum over separate pieces is built by passing each result into
// the next call. Null data leaves the value unchanged.
zorUInt16 CRC16_Update(const zorUInt8 *data, zorUInt32 length, zorUInt16 crc) {
  if (!data) return crc;
  return zor::crc16::updateBytes(crc, data, length);
}

const char *ZORLAR_GetLibVersion(void) { return "1.0.25.0"; }

// The text has static storage: it stays valid for the life of the program and must not be freed.
zorInt32 ZORLAR_GetPkgDescription(const char **description) {
  if (!description) return ZORLAR_NULL_POINTER;
  static const char kDescription[] =
      "ZOR Layered Audio Stream Reconstruction library\n"
      " Version  1.0.25.0\n"
      " Time     " __DATE__ " " __TIME__ "\n"
      " Source   local\n";
  *description = kDescription;
  return ZORLAR_OK;
}

// Returns static text for a result code, with a fallback for unknown values. The cases are plain
// numbers while callers pass ZORLAR_ constants, so both must change together.
const char *GetErrorTxt(zorInt32 code) {
  switch (code) {
    case 0: return "No error";
    case 1: return "Non-critical error";
    case 2: return "Non-critical error: number of layers received exceeds the maximum allowed. No frame will be rebuilt";
    case 3: return "Non-critical error: bad frame size on the base layer (minimum limit is 32 bytes). Layer will be discarded. No frame will be rebuilt";
    case 4: return "Non-critical error: bad frame size (minimum limit is 32 bytes). Layer will be discarded";
    case 5: return "Non-critical error: bad syncword in base layer. Layer will be discarded. No frame will be rebuilt";
    case 6: return "Non-critical error: bad syncword in enhancement layer. Layer will be discarded";
    case 7: return "Non-critical error: could not read the file";
    case 8: return "Non-critical error: sync word not found after the current frame";
    case 9: return "Non-critical error: CRC check failed on incomplete base layer. No frame will be rebuilt";
    case 10: return "Non-critical error: bad CRC16. Layer will be discarded";
    case 11: return "Non-critical error: base layer is incomplete and no valid executable enhancement layer is present. No frame will be rebuilt";
    case 12: return "Non-critical error: audiosample was rebuilt with errors (only base layer is present)";
    case 13: return "Non-critical error: src extracted is out of range";
    case 14: return "Non-critical error: size extracted is out of range";
    case 15: return "Non-critical error: src_offset extracted is out of range";
    case 16: return "Non-critical error: trying to access data outside of a frame";
    case 17: return "Non-critical error: no buffer or insufficient buffer allocated by the client. No frame will be rebuilt";
    case 18: return "Non-critical error: empty buffer on Layered Audio frame. No frame will be rebuilt";
    case 19: return "Non-critical error: reached the end of the input file (base layer)";
    case 20: return "Non-critical error: reached the end of the input file (non-base layer)";
    case 21: return "Non-critical error: not found copy command with src = current layer. Layer will be discarded";
    case 22: return "Non-critical error: not executable layer found above this non-executable layer. Layer will be discarded";
    case 128: return "Critical error";
    case 129: return "Critical error: src->buffer == NULL";
    case 130: return "Critical error: dst->buffer == NULL";
    case 131: return "Critical error: dstBuffer->size < srcBuffer->size";
    case 132: return "Critical error: size > sizeMax. No frame will be rebuilt";
    case 133: return "Critical error: could not read the base layer file";
    case 134: return "Critical error: layer file is not valid (contains no valid Layered Audio frames)";
    case 135: return "Critical error: zero pointer used";
    case 136: return "Critical error: reached the end of the input file";
    case 137: return "Critical error: no executable layers found in the input files";
    case 138: return "Critical error: number of layers = 0";
    case 139: return "Critical error: number of layers exceeds the max";
    case 140: return "Critical error: not found copy command with src = current layer";
    case 141: return "Critical error: copy command references data outside of available range";
    case 142: return "Critical error: copy command specifies data offset outside of available range";
    case 143: return "Critical error: combined data size+data offset in a copy command references data outside of available range";
    case 144: return "Critical error: sync word not found after the current frame";
    case 145: return "Critical error: sync word search returned end position that is preceeding the begin position";
    default: return "UNKNOWN_ERROR";
  }
}

// Copies the bytes and size of a frame, but not its capacity. Its messages are printed whatever
// verbosity the caller of ZORLAR_RebuildFrame chose.
zorInt32 CopyFrame(zorLARFrameBuffer *dst, const zorLARFrameBuffer *src) {
  if (!src || !src->buffer) {
    print("CopyFrame(): !!!!! Critical error: src->buffer == NULL.\n");
    return ZORLAR_NULL_SOURCE;
  }
  if (!dst || !dst->buffer) {
    print("CopyFrame(): !!!!! Critical error: dst->buffer == NULL.\n");
    return ZORLAR_NULL_DESTINATION;
  }
  // The destination's room, not what it held before, limits the copy.
  if (src->size < 0 || src->size > dst->capacity) {
    print("CopyFrame(): !!!!! Critical error: dstBuffer->size < srcBuffer->size.\n");
    return ZORLAR_DESTINATION_TOO_SMALL;
  }
  // memmove allows the two buffers to overlap or be the same.
  std::memmove(dst->buffer, src->buffer, static_cast<size_t>(src->size));
  dst->size = src->size;
  return ZORLAR_OK;
}

// Ties a layer to the one directly below it: the CRC runs over the first and last 32 bytes of the
// layer, then the first and last 32 of the frame below, in that order. It returns 1 only for a
// match. Missing buffers and short frames give 0 without a message.
zorInt32 CheckCRC(const zorLARFrameBuffer *layer, const zorLARFrameBuffer *below, zorInt32 verbosity) {
  if (!layer || !below || !layer->buffer || !below->buffer || layer->size < kMinLayerBytes ||
      below->size < kMinLayerBytes)
    return 0;
  // The CRC field counts as 0; the buffer itself is left alone.
  zorUInt8 first[kCrcSpan];
  std::memcpy(first, layer->buffer, kCrcSpan);
  first[4] = first[5] = 0;
  zorUInt8 last[kCrcSpan];
  const zorInt32 lastAt = layer->size - kCrcSpan;
  std::memcpy(last, layer->buffer + lastAt, kCrcSpan);
  // In a short frame the tail overlaps the CRC field, which must be zeroed there too. With 34
  // bytes the tail starts at 2, so bytes 4 and 5 are last[2] and last[3]; with 37 only byte 5
  // falls inside, as last[0]. From 38 bytes on nothing overlaps.
  for (zorInt32 i = 4; i <= 5; ++i)
    if (i >= lastAt) last[i - lastAt] = 0;
  zorUInt16 crc = 0xFFFF;
  crc = CRC16_Update(first, kCrcSpan, crc);
  crc = CRC16_Update(last, kCrcSpan, crc);
  crc = CRC16_Update(below->buffer, kCrcSpan, crc);
  crc = CRC16_Update(below->buffer + below->size - kCrcSpan, kCrcSpan, crc);
  const zorUInt16 stored = static_cast<zorUInt16>(layer->buffer[4] << 8 | layer->buffer[5]);
  if (crc == stored) return 1;
  if (verbosity >= 1) {
    char text[96];
    const int n = std::snprintf(text, sizeof text,
                                "CheckCRC(): ----- Non-critical error: CRC16 mismatch: expected %04X, received %04X\n",
                                static_cast<unsigned>(crc), static_cast<unsigned>(stored));
    if (n > 0) zor_flib_output(text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
  }
  return 0;
}

// Reads one frame per file in two passes. An enhancement layer's size follows from copy commands,
// possibly those of a higher layer, so all commands are gathered before any such frame is read.
// layerCount enters as the number of files and leaves as the number of frames delivered, or 0 once
// the base file has ended; other early failures leave it alone.
zorInt32 ZORLAR_GetFrames(FILE *files[ZORLAR_MAX_LAYERS], zorLARFrameBuffer frames[ZORLAR_MAX_LAYERS],
                          zorInt32 *layerCount) {
  if (!files || !frames || !layerCount) return ZORLAR_NULL_POINTER;
  zorInt32 count = *layerCount;
  if (count < 1) return ZORLAR_NO_LAYERS;
  if (count > kMaxLayers) return ZORLAR_LAYERS_ABOVE_MAX;
  for (zorInt32 n = 0; n < count; ++n) {
    if (!files[n]) return ZORLAR_NULL_POINTER;
    if (!frames[n].buffer || frames[n].capacity <= 0) return ZORLAR_SIZE_ABOVE_MAX;
  }

  zorInt32 result = readBase(files[0], frames[0], layerCount);
  if (result != ZORLAR_OK) return result;

  LayerCommands commands[kMaxLayers];
  zorInt32 deferred = ZORLAR_OK;
  zorInt32 highestWithCommands = 0;
  for (zorInt32 n = 1; n < count; ++n) {
    commands[n].count = 0;
    bool ended = false;
    result = readLayerCommands(files[n], n, commands[n], &ended);
    if (ended) {
      // The layers below are still used.
      count = n;
      // Kept for the final return, so the caller can get ZORLAR_LAYER_END together with usable
      // frames and a reduced layerCount.
      deferred = ZORLAR_LAYER_END;
      break;
    }
    if (result != ZORLAR_OK) return result;
    if (commands[n].count > 0) highestWithCommands = n;
  }
  // Layers above the highest one with commands are dropped, since a rebuild accepts only sources
  // at or below the executing layer and nothing would use them. With no commands at all, only the
  // base remains.
  count = highestWithCommands + 1;

  for (zorInt32 n = 1; n < count; ++n) {
    // A layer without commands is sized by the nearest layer above that has some. If layers 1 and
    // 3 have commands, layer 2 takes its size from layer 3.
    zorInt32 carrier = n;
    while (carrier < count && commands[carrier].count == 0) ++carrier;
    if (carrier >= count) {
      count = n;
      deferred = ZORLAR_NO_EXECUTABLE_ABOVE;
      break;
    }
    zorInt32 size = 0;
    bool named = false;
    for (zorInt32 c = 0; c < commands[carrier].count; ++c) {
      const Command &cmd = commands[carrier].commands[c];
      if (cmd.source != static_cast<zorUInt32>(n)) continue;
      if (cmd.size == 0 || cmd.size > ZORLAR_MAX_COPY_SIZE) return ZORLAR_COMMAND_SIZE;
      if (cmd.offset > ZORLAR_MAX_COPY_OFFSET) return ZORLAR_COMMAND_OFFSET;
      named = true;
      // The size is the farthest byte any command reaches, not the sum of the pieces. Offset 0
      // with size 100 and offset 200 with size 50 give 250, so gaps and overlaps are both handled.
      if (cmd.offset + cmd.size > size) size = cmd.offset + cmd.size;
    }
    if (!named) return ZORLAR_NO_COMMAND_FOR_LAYER;
    if (size == 0) return ZORLAR_COMMAND_END;
    if (size > frames[n].capacity) return ZORLAR_SIZE_ABOVE_MAX;
    bool atEnd = false;
    if (!readAll(files[n], frames[n].buffer, size, &atEnd)) return ZORLAR_FILE_END;
    frames[n].size = size;
    // The size was only deduced from commands. The layer's next sync word, or the end of the file,
    // right behind the frame confirms it.
    if (!nextSyncFollows(files[n], ZORLAR_LAYER_SYNC + static_cast<zorUInt32>(n)))
      return ZORLAR_NO_SYNC_AFTER_FRAME;
  }
  *layerCount = count;
  return deferred;
}

// Checks the layers from the bottom up, then runs the commands of the highest usable layer and
// falls back downwards until one succeeds. layerUsed receives that layer, or -1 when nothing was
// rebuilt. Success can come with a non-critical code telling why upper layers were left out, so
// callers should look at layerUsed and output->size as well.
zorInt32 ZORLAR_RebuildFrame(zorLARFrameBuffer frames[ZORLAR_MAX_LAYERS], zorLARFrameBuffer *output,
                             zorInt32 layerCount, zorInt32 *layerUsed, zorInt32 verbosity,
                             zorUInt32 sample, zorInt32 crcCheck) {
  static const char kOp[] = "ZORLAR_RebuildFrame";
  zorInt32 unusedLayer = -1;
  zorInt32 *used = layerUsed ? layerUsed : &unusedLayer;
  *used = -1;
  if (!output || !output->buffer || output->capacity <= 0) {
    say(verbosity, kOp, ZORLAR_NO_OUTPUT_BUFFER, sample, -1);
    return ZORLAR_NO_OUTPUT_BUFFER;
  }
  output->size = 0;
  if (!frames || layerCount < 1 || layerCount > kMaxLayers) {
    say(verbosity, kOp, ZORLAR_TOO_MANY_LAYERS, sample, -1);
    return ZORLAR_TOO_MANY_LAYERS;
  }
  // Every later read relies on these bounds: a frame's size is not negative and lies within its
  // buffer.
  for (zorInt32 n = 0; n < layerCount; ++n) {
    if (!frames[n].buffer || frames[n].size < 0 || frames[n].size > frames[n].capacity) {
      say(verbosity, kOp, ZORLAR_EMPTY_LAYER_BUFFER, sample, n);
      return ZORLAR_EMPTY_LAYER_BUFFER;
    }
  }
  const zorLARFrameBuffer &base = frames[0];
  if (base.size < kMinLayerBytes) {
    say(verbosity, kOp, ZORLAR_BASE_TOO_SHORT, sample, 0);
    return ZORLAR_BASE_TOO_SHORT;
  }
  const zorUInt32 baseSync = be32(base.buffer);
  if (baseSync != ZORLAR_BASE_SYNC && baseSync != ZORLAR_LAYER_SYNC) {
    say(verbosity, kOp, ZORLAR_BAD_BASE_SYNC, sample, 0);
    return ZORLAR_BAD_BASE_SYNC;
  }
  const bool layeredBase = baseSync == ZORLAR_LAYER_SYNC;
  // A layered base has no frame below it to be checked against, so its CRC field must hold 0.
  if (layeredBase && crcCheck && (base.buffer[4] != 0 || base.buffer[5] != 0)) {
    say(verbosity, kOp, ZORLAR_BASE_CRC_FIELD, sample, 0);
    return ZORLAR_BASE_CRC_FIELD;
  }
  sayCheck(verbosity, kOp, "base layer", sample, 0);

  // Usable layers: up to the first that fails its checks.
  zorInt32 usable = 1;
  zorInt32 rangeEnd = ZORLAR_OK;
  for (zorInt32 n = 1; n < layerCount; ++n) {
    const zorLARFrameBuffer &layer = frames[n];
    if (layer.size < kMinLayerBytes)
      rangeEnd = ZORLAR_LAYER_TOO_SHORT;
    else if (be32(layer.buffer) != ZORLAR_LAYER_SYNC + static_cast<zorUInt32>(n))
      rangeEnd = ZORLAR_BAD_LAYER_SYNC;
    else if (crcCheck && !CheckCRC(&layer, &frames[n - 1], verbosity))
      rangeEnd = ZORLAR_BAD_CRC;
    // The first bad layer ends the search, because each layer's check depends on the one beneath
    // it. The code is kept and returned if a lower layer rebuilds the frame.
    if (rangeEnd != ZORLAR_OK) {
      say(verbosity, kOp, rangeEnd, sample, n);
      break;
    }
    sayCheck(verbosity, kOp, "enhancement layer", sample, n);
    usable = n + 1;
  }

  for (zorInt32 n = usable - 1; n >= 1; --n) {
    const zorLARFrameBuffer &layer = frames[n];
    const zorInt32 numCommands = layer.buffer[7];
    if (numCommands == 0) continue;
    zorInt32 failure = ZORLAR_OK;
    zorInt32 total = 0;
    // The commands themselves must lie inside the layer's frame.
    if (kHeaderBytes + 4 * numCommands > layer.size) failure = ZORLAR_OUTSIDE_FRAME;
    for (zorInt32 c = 0; c < numCommands && failure == ZORLAR_OK; ++c) {
      const Command cmd = decodeCommand(be32(layer.buffer + kHeaderBytes + 4 * c));
      // A layer may draw on itself and on layers below, all of which have passed their checks.
      // This also keeps the index inside the frames handed in.
      if (cmd.source > static_cast<zorUInt32>(n)) {
        failure = ZORLAR_SOURCE_RANGE;
      } else if (cmd.size < 1) {
        failure = ZORLAR_SIZE_RANGE;
      } else if (cmd.offset + cmd.size > frames[cmd.source].size) {
        failure = ZORLAR_OUTSIDE_FRAME;
      } else if (total + cmd.size > output->capacity) {
        // Too little output room ends the rebuild at once, unlike a bad command, which only moves
        // on to the next layer down.
        output->size = 0;
        say(verbosity, kOp, ZORLAR_SIZE_ABOVE_MAX, sample, n);
        return ZORLAR_SIZE_ABOVE_MAX;
      } else {
        // Pieces are appended in command order. 512 bytes from layer 0 followed by 100 from layer
        // 1 take total from 0 to 512 to 612. memcpy requires that the output does not overlap any
        // frame.
        std::memcpy(output->buffer + total, frames[cmd.source].buffer + cmd.offset,
                    static_cast<size_t>(cmd.size));
        total += cmd.size;
      }
    }
    if (failure != ZORLAR_OK) {
      say(verbosity, kOp, failure, sample, n);
      // Bytes already copied do no harm: the next layer starts again at total 0, and output->size
      // is still 0.
      continue;
    }
    output->size = total;
    *used = n;
    return rangeEnd;
  }

  // A plain base frame is complete by itself and can stand in for the rebuild. A layered base
  // cannot, and ends as ZORLAR_INCOMPLETE_BASE.
  if (!layeredBase) {
    const zorInt32 copied = CopyFrame(output, &base);
    if (copied != ZORLAR_OK) return copied;
    *used = 0;
    const zorInt32 result = layerCount > 1 ? ZORLAR_BASE_ONLY : ZORLAR_OK;
    say(verbosity, kOp, result, sample, 0);
    return result;
  }
  say(verbosity, kOp, ZORLAR_INCOMPLETE_BASE, sample, 0);
  return ZORLAR_INCOMPLETE_BASE;
}

}  // extern "C"
