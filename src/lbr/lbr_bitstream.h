/* The LBR common layer's bit stream (least significant bit first), chunk
 * headers, frame reader with its additive checksum, frame-size rules and
 * version numbers. Every other LBR module reads through it. */
#ifndef LBR_BITSTREAM_H
#define LBR_BITSTREAM_H

#include "zor_lbr_decoder.h"
#include "zor_types.h"

ZOR_EXTERN_C_BEGIN

/* Reader or writer over a byte array. Bits are taken from the low end of
 * each byte first. byteLimit bounds the memory touched: a fetch at or past it
 * yields a zero byte (and still counts), a store there is dropped. Whoever
 * opens a stream on a chunk sets byteLimit to the bytes left up to the end of
 * the frame, so that reads past the chunk see the frame's next bytes as the
 * format expects, and zeros past the frame. */
typedef struct LBR_BitStream {
  zorUInt8 *data;
  zorUInt32 bytePosition;
  zorUInt8 bitsInBuffer;
  zorUInt32 bitBuffer;
  zorInt32 bitsLeft;
  zorUInt32 byteLimit;
} LBR_BitStream;

typedef struct LBR_Chunk {
  zorUInt8 id;           /* 0 to 127 */
  zorUInt8 headerLength; /* 1, 2 or 3 */
  zorUInt16 length;      /* payload bytes */
  zorUInt8 *payload;     /* null for a filler */
} LBR_Chunk;

#define LBR_MAX_SUBCHUNKS 88

typedef struct LBR_Frame {
  LBR_Chunk frame;
  zorUInt16 checksum; /* computed, not the stored one */
  zorUInt8 subChunkCount;
  LBR_Chunk subChunks[LBR_MAX_SUBCHUNKS];
} LBR_Frame;

struct LBRDEC_Decoder;

/* Opens a reader (or writer) on `length` bytes at data; `readable` bytes from
 * data may be touched (at least length is assumed when smaller). */
inline void lbr_OpenBitStream(LBR_BitStream *s, zorUInt8 *data, zorUInt32 length, zorUInt32 readable) {
  s->data = data;
  s->bytePosition = 0;
  s->bitsInBuffer = 0;
  s->bitBuffer = 0;
  s->bitsLeft = static_cast<zorInt32>(length * 8u);
  s->byteLimit = readable > length ? readable : length;
}

/* The next byte of the stream, zero at or past byteLimit. */
inline zorUInt32 lbr_FetchBitStreamByte(LBR_BitStream *s) {
  const zorUInt32 p = s->bytePosition++;
  return p < s->byteLimit ? s->data[p] : 0u;
}

/* n bits (0 to 16; at most 24 are honoured), the first in bit 0. */
inline zorUInt32 lbr_GetBitStreamValue(LBR_BitStream *s, zorInt32 n) {
  if (n <= 0) return 0;
  if (n > 24) n = 24;
  zorUInt32 buffer = s->bitBuffer;
  zorUInt32 have = s->bitsInBuffer;
  while (static_cast<zorUInt32>(n) > have) {
    buffer |= lbr_FetchBitStreamByte(s) << have;
    have += 8;
  }
  const zorUInt32 v = buffer & ((1u << n) - 1u);
  s->bitBuffer = buffer >> n;
  s->bitsInBuffer = static_cast<zorUInt8>(have - static_cast<zorUInt32>(n));
  s->bitsLeft -= n;
  return v;
}

inline zorUInt32 lbr_GetBitStreamBit(LBR_BitStream *s) {
  if (s->bitsInBuffer == 0) {
    s->bitBuffer = lbr_FetchBitStreamByte(s);
    s->bitsInBuffer = 8;
  }
  const zorUInt32 v = s->bitBuffer & 1u;
  s->bitBuffer >>= 1;
  s->bitsInBuffer--;
  s->bitsLeft--;
  return v;
}

/* Appends the low n bits (0 to 16) of value. */
inline void lbr_PutBitStreamValue(LBR_BitStream *s, zorUInt32 value, zorInt32 n) {
  if (n <= 0) return;
  if (n > 16) n = 16;
  s->bitBuffer |= (value & ((1u << n) - 1u)) << s->bitsInBuffer;
  s->bitsInBuffer = static_cast<zorUInt8>(s->bitsInBuffer + n);
  while (s->bitsInBuffer >= 8) {
    if (s->bytePosition < s->byteLimit) s->data[s->bytePosition] = static_cast<zorUInt8>(s->bitBuffer);
    s->bytePosition++;
    s->bitBuffer >>= 8;
    s->bitsInBuffer = static_cast<zorUInt8>(s->bitsInBuffer - 8);
  }
}

inline void lbr_FlushBitStream(LBR_BitStream *s) {
  if (s->bitsInBuffer == 0) return;
  if (s->bytePosition < s->byteLimit) s->data[s->bytePosition] = static_cast<zorUInt8>(s->bitBuffer);
  s->bytePosition++;
  s->bitBuffer = 0;
  s->bitsInBuffer = 0;
}

/* Marks the stream used up: every later safe read gives its default. */
inline void lbr_EmptyBitStream(LBR_BitStream *s) {
  s->bitsInBuffer = 0;
  s->bitBuffer = 0;
  s->bytePosition = static_cast<zorUInt32>(static_cast<zorInt64>(s->bytePosition) + (s->bitsLeft >> 3));
  s->bitsLeft = 0;
}

void lbr_ReadChunkHeader(LBR_BitStream *s, LBR_Chunk *chunk);
void lbr_WriteChunkHeader(LBR_BitStream *s, LBR_Chunk *chunk);

/* Reads the frame that starts at s->data[0]: 0, -8 (not a frame chunk) or
 * -10 (stored checksum differs; the sub-chunks are recorded anyway). Nothing
 * past s->byteLimit is read or summed; a sub-chunk reaching past it is
 * recorded with the bytes that are there. */
zorInt32 lbr_ReadFrame(LBR_BitStream *s, LBR_Frame *frame);

/* Sets buffer->size to the size of the frame starting at buffer->data: 0,
 * -5 (not a frame chunk, or the header does not fit in the buffer's size on
 * entry when that is non-zero) or -6 (no data). */
zorInt16 lbr_ReadActualFrameSize(LBR_Buffer *buffer);
/* The same, and -5 when the size exceeds the decoder's maximum frame size;
 * -12 for a null decoder. */
zorInt32 LBRDEC_ReadActualFrameSize(struct LBRDEC_Decoder *decoder, LBR_Buffer *buffer);

/* Nominal frame size in bytes for a constant bit rate. */
zorInt32 LBR_GetFrameSize(zorUInt32 sampleRate, zorUInt32 bitRate);

zorUInt32 LBR_GetLibraryVersion(void);   /* 0x0302 */
zorUInt32 LBR_GetBitStreamVersion(void); /* 0x0801 */
extern const char zor_lbr_lib_version_string[];
extern const char zor_lbrdec_lib_version_string[];

/* n bits when the stream has bits left and the value lies in [min, max];
 * otherwise `def`, and an out-of-range value raises the decoder's valueError
 * when strict values were asked for. */
zorUInt16 lbrdec_GetBitStreamValueSafe(LBR_BitStream *s, zorInt32 n, struct LBRDEC_Decoder *decoder,
                                       zorUInt16 min, zorUInt16 max, zorUInt16 def);

ZOR_EXTERN_C_END

#endif
