/* LBR chunk headers, frame reading, frame sizes, versions and the safe read. */
#include "lbr/lbr_bitstream.h"

#include "lbr/lbr_decoder.h"

// Float products below are rounded as written, never fused.
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

// Splits an LBR frame into its sub-chunks, writes chunk headers, checks the additive checksum and
// works out frame sizes. lbr_ReadFrame reads the outer header and each sub-chunk header through
// lbr_ReadChunkHeader and records payload pointers into the caller's bytes, not copies, so those
// bytes must outlive the LBR_Frame. lbr_ReadActualFrameSize needs no stream: it parses the raw
// header bytes itself.
const char zor_lbr_lib_version_string[] = "3.02.00.00";
const char zor_lbrdec_lib_version_string[] = "3.01.02.07";

extern "C" {

zorUInt32 LBR_GetLibraryVersion(void) { return 0x0302; }
zorUInt32 LBR_GetBitStreamVersion(void) { return 0x0801; }

// An id byte of 0 is a one-byte filler with no length. Bit 7 of the id byte announces a 16-bit
// length, high byte first: 0x84 0x01 0x10 gives id 4, length 272 and headerLength 3. The payload
// pointer is held at byteLimit, so a truncated header cannot point past the data.
void lbr_ReadChunkHeader(LBR_BitStream *s, LBR_Chunk *chunk) {
  const zorUInt32 idByte = lbr_GetBitStreamValue(s, 8);
  chunk->headerLength = 1;
  if (idByte == 0) {
    chunk->id = 0;
    chunk->length = 0;
    chunk->payload = nullptr;
    return;
  }
  zorUInt32 length = lbr_GetBitStreamValue(s, 8);
  chunk->headerLength = 2;
  if (idByte & 0x80u) {
    length = (length << 8) | lbr_GetBitStreamValue(s, 8);
    chunk->headerLength = 3;
  }
  chunk->id = static_cast<zorUInt8>(idByte & 0x7Fu);
  chunk->length = static_cast<zorUInt16>(length);
  chunk->payload = s->data + (s->bytePosition < s->byteLimit ? s->bytePosition : s->byteLimit);
}

// Expects a byte-aligned stream; otherwise the payload pointer would miss the header's end. A
// length of 300 is written as id | 0x80, 0x01, 0x2C.
void lbr_WriteChunkHeader(LBR_BitStream *s, LBR_Chunk *chunk) {
  if (chunk->length < 256) {
    lbr_PutBitStreamValue(s, chunk->id, 8);
    lbr_PutBitStreamValue(s, chunk->length, 8);
    chunk->headerLength = 2;
  } else {
    lbr_PutBitStreamValue(s, chunk->id | 0x80u, 8);
    lbr_PutBitStreamValue(s, chunk->length >> 8, 8);
    lbr_PutBitStreamValue(s, chunk->length & 0xFFu, 8);
    chunk->headerLength = 3;
  }
  chunk->payload = s->data + (s->bytePosition < s->byteLimit ? s->bytePosition : s->byteLimit);
}

zorInt32 lbr_ReadFrame(LBR_BitStream *s, LBR_Frame *frame) {
  frame->checksum = 0;
  frame->subChunkCount = 0;
  lbr_ReadChunkHeader(s, &frame->frame);
  const zorUInt32 header = frame->frame.headerLength;
  zorInt32 remaining = frame->frame.length;
  zorUInt32 stored = 0;
  if (frame->frame.id == 4) {
    // The two stored checksum bytes belong to the payload length but hold no sub-chunk.
    remaining -= 2;
    stored = lbr_GetBitStreamValue(s, 8) << 8;
    stored |= lbr_GetBitStreamValue(s, 8);
  } else if (frame->frame.id != 6) {
    return -8;
  }

  // Header bytes, then the payload less its first two bytes, as far as the
  // bytes given go.
  const zorUInt32 limit = s->byteLimit;
  // Summing starts at data[0], not at the stream position, so the stream must have been opened on
  // the frame's first byte.
  zorUInt32 sum = 0;
  for (zorUInt32 i = 0; i < header && i < limit; ++i) sum += s->data[i];
  const zorUInt32 end = header + frame->frame.length;
  for (zorUInt32 i = header + 2; i < end && i < limit; ++i) sum += s->data[i];
  frame->checksum = static_cast<zorUInt16>(sum);

  while (remaining >= 1 && s->bytePosition < limit) {
    LBR_Chunk *chunk = &frame->subChunks[frame->subChunkCount];
    lbr_ReadChunkHeader(s, chunk);
    // Uses the declared length, before the cut below, so the count follows the header.
    remaining -= chunk->headerLength + chunk->length;
    s->bitsInBuffer = 0;
    s->bitBuffer = 0;
    // Fillers are not counted, so the next header overwrites the same entry.
    if (chunk->id == 0) continue;
    const zorUInt32 at = static_cast<zorUInt32>(chunk->payload - s->data);
    if (at + chunk->length > limit) chunk->length = static_cast<zorUInt16>(limit - at);
    s->bytePosition += chunk->length;
    if (++frame->subChunkCount == LBR_MAX_SUBCHUNKS) break;
  }
  return (frame->frame.id == 4 && stored != frame->checksum) ? -10 : 0;
}

zorInt16 lbr_ReadActualFrameSize(LBR_Buffer *buffer) {
  if (buffer == nullptr) return -6;
  const zorUInt32 available = buffer->size;
  // Cleared first so that failures here leave a size of 0; an entry size of 0 means unknown and
  // skips the length checks.
  buffer->size = 0;
  const zorUInt8 *d = buffer->data;
  if (d == nullptr) return -6;
  if (available == 1) return -5;
  const zorUInt32 b0 = d[0];
  if ((b0 & 0x7Fu) != 4 && (b0 & 0x7Fu) != 6) return -5;
  zorUInt32 header = 2;
  zorUInt32 length = d[1];
  if (b0 & 0x80u) {
    if (available != 0 && available < 3) return -5;
    length = length * 256u + d[2];
    header = 3;
  }
  zorUInt32 size = length + header;
  // Frames take an even number of bytes: 0x04 0x65 gives 101 + 2 = 103, reported as 104.
  if (size & 1u) size++;
  buffer->size = size;
  return 0;
}

zorInt32 LBRDEC_ReadActualFrameSize(LBRDEC_Decoder *decoder, LBR_Buffer *buffer) {
  if (decoder == nullptr) return -12;
  const zorInt16 r = lbr_ReadActualFrameSize(buffer);
  if (r != 0) return r;
  if (buffer->size > decoder->maxFrameBytes) return -5;
  return 0;
}

zorInt32 LBR_GetFrameSize(zorUInt32 sampleRate, zorUInt32 bitRate) {
  if (sampleRate == 0) return 0;
  const zorInt32 r = sampleRate < 14000 ? 0 : sampleRate < 28000 ? 1 : sampleRate < 50000 ? 2 : 3;
  const zorUInt32 frameLength = 1024u << r;
  const float bits = static_cast<float>(bitRate) * static_cast<float>(frameLength) / static_cast<float>(sampleRate);
  // Catches results an int cannot hold before the cast. In the normal case 128000 bit/s at 48000
  // Hz gives 10922 bits, 1365 bytes, returned as 1364.
  if (!(bits < 2147483648.0f)) return 0x7FFFFFFE >> 3 & ~1;
  const zorInt32 size = static_cast<zorInt32>(bits) >> 3;
  return size & ~1;
}

zorUInt16 lbrdec_GetBitStreamValueSafe(LBR_BitStream *s, zorInt32 n, LBRDEC_Decoder *decoder, zorUInt16 min,
                                       zorUInt16 max, zorUInt16 def) {
  // Tested before the read only, so a value may start inside the chunk and end beyond it. A value
  // out of range has still used up its n bits.
  if (s->bitsLeft <= 0) return def;
  const zorUInt16 v = static_cast<zorUInt16>(lbr_GetBitStreamValue(s, n));
  if (v >= min && v <= max) return v;
  decoder->valueError = decoder->strictValues;
  return def;
}

}  // extern "C"
