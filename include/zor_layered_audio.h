/* Layered-audio frame rebuild: a stream whose frames are split over a base
 * layer file and up to seven enhancement layer files. ZORLAR_GetFrames reads
 * the next frame of every layer; ZORLAR_RebuildFrame runs the copy commands
 * of the highest usable enhancement layer into one extension-substream frame
 * (or copies a complete base frame). The library keeps no state between
 * calls.
 *
 * Layer frames (big-endian fields):
 * - base, plain: an extension-substream frame (sync 0x64582025);
 * - base, layered: 8-byte header (sync 0x7364AB00, CRC field 0), then an
 *   extension-substream frame;
 * - enhancement n: sync 0x7364AB00 + n, CRC-16, a reserved byte, the number
 *   of copy commands, the commands (bit 31 reserved, 28..30 source layer,
 *   15..27 size, 0..14 offset in the source layer's frame), the payload.
 *
 * Results: 0, 1..22 non-critical (the frame or a layer is skipped), 128..145
 * critical; GetErrorTxt names each. */
#ifndef ZOR_LAYERED_AUDIO_H
#define ZOR_LAYERED_AUDIO_H

#include <stdio.h>

#include "zor_types.h"

#define ZORLAR_MAX_LAYERS 8
#define ZORLAR_BASE_SYNC 0x64582025u
#define ZORLAR_LAYER_SYNC 0x7364AB00u
#define ZORLAR_LAYER_HEADER_BYTES 8
#define ZORLAR_MIN_LAYER_BYTES 32
#define ZORLAR_MAX_COPY_SIZE 8191
#define ZORLAR_MAX_COPY_OFFSET 32767

/* Result codes. */
enum {
  ZORLAR_OK = 0,
  ZORLAR_NONCRITICAL = 1,
  ZORLAR_TOO_MANY_LAYERS = 2,
  ZORLAR_BASE_TOO_SHORT = 3,
  ZORLAR_LAYER_TOO_SHORT = 4,
  ZORLAR_BAD_BASE_SYNC = 5,
  ZORLAR_BAD_LAYER_SYNC = 6,
  ZORLAR_READ_FAILED = 7,
  ZORLAR_NO_NEXT_SYNC = 8,
  ZORLAR_BASE_CRC_FIELD = 9,
  ZORLAR_BAD_CRC = 10,
  ZORLAR_INCOMPLETE_BASE = 11,
  ZORLAR_BASE_ONLY = 12,
  ZORLAR_SOURCE_RANGE = 13,
  ZORLAR_SIZE_RANGE = 14,
  ZORLAR_OFFSET_RANGE = 15,
  ZORLAR_OUTSIDE_FRAME = 16,
  ZORLAR_NO_OUTPUT_BUFFER = 17,
  ZORLAR_EMPTY_LAYER_BUFFER = 18,
  ZORLAR_BASE_END = 19,
  ZORLAR_LAYER_END = 20,
  ZORLAR_NO_OWN_COMMAND = 21,
  ZORLAR_NO_EXECUTABLE_ABOVE = 22,
  ZORLAR_CRITICAL = 128,
  ZORLAR_NULL_SOURCE = 129,
  ZORLAR_NULL_DESTINATION = 130,
  ZORLAR_DESTINATION_TOO_SMALL = 131,
  ZORLAR_SIZE_ABOVE_MAX = 132,
  ZORLAR_BASE_READ_FAILED = 133,
  ZORLAR_NOT_LAYERED = 134,
  ZORLAR_NULL_POINTER = 135,
  ZORLAR_FILE_END = 136,
  ZORLAR_NO_EXECUTABLE = 137,
  ZORLAR_NO_LAYERS = 138,
  ZORLAR_LAYERS_ABOVE_MAX = 139,
  ZORLAR_NO_COMMAND_FOR_LAYER = 140,
  ZORLAR_COMMAND_SIZE = 141,
  ZORLAR_COMMAND_OFFSET = 142,
  ZORLAR_COMMAND_END = 143,
  ZORLAR_NO_SYNC_AFTER_FRAME = 144,
  ZORLAR_SYNC_SEARCH = 145
};

ZOR_EXTERN_C_BEGIN

/* One layer's frame, or the rebuilt frame. */
typedef struct zorLARFrameBuffer {
  zorUInt8 *buffer;
  zorInt32 size;     /* bytes of the frame */
  zorInt32 capacity; /* bytes the buffer holds */
} zorLARFrameBuffer;

/* Reads the next frame of layers 0 .. *layerCount - 1 (the files may be
 * null above the count). *layerCount may be lowered to the layers read. */
zorInt32 ZORLAR_GetFrames(FILE *files[ZORLAR_MAX_LAYERS], zorLARFrameBuffer frames[ZORLAR_MAX_LAYERS],
                          zorInt32 *layerCount);
/* Rebuilds one frame into output. *layerUsed: the enhancement layer whose
 * commands ran, 0 for a copied base frame, -1 when nothing was rebuilt.
 * Verbosity 0 prints nothing, 1 errors, 3 and above every check, naming the
 * audio-sample number. crcCheck != 0 verifies each enhancement layer. */
zorInt32 ZORLAR_RebuildFrame(zorLARFrameBuffer frames[ZORLAR_MAX_LAYERS], zorLARFrameBuffer *output,
                             zorInt32 layerCount, zorInt32 *layerUsed, zorInt32 verbosity,
                             zorUInt32 audioSample, zorInt32 crcCheck);
const char *ZORLAR_GetLibVersion(void);
/* 135 for a null pointer, else 0 with the text set. */
zorInt32 ZORLAR_GetPkgDescription(const char **description);

/* The text of a result code; "UNKNOWN_ERROR" for any other value. */
const char *GetErrorTxt(zorInt32 code);
/* Copies the source frame into the destination buffer: 129, 130 for null
 * buffers, 131 when the frame exceeds the destination's capacity. */
zorInt32 CopyFrame(zorLARFrameBuffer *destination, const zorLARFrameBuffer *source);
/* 1 when the CRC field (bytes 4, 5) of `layer` matches the CRC-16 over the
 * first and last 32 bytes of it (CRC field as 0) and of `below`, from
 * 0xFFFF; else 0 (printed with verbosity 1 or more). Both frames hold at
 * least 32 bytes. */
zorInt32 CheckCRC(const zorLARFrameBuffer *layer, const zorLARFrameBuffer *below, zorInt32 verbosity);

/* The library's CRC-16 (polynomial 0x1021, most significant bit first, no
 * final XOR), four bits at a time. */
zorUInt16 CRC16_Update4BitsFast(zorUInt8 nibble, zorUInt16 crc);
zorUInt16 CRC16_Update(const zorUInt8 *data, zorUInt32 length, zorUInt16 crc);

ZOR_EXTERN_C_END

#endif
