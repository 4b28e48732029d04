/* Bit reader over a buffer of 32-bit words in host byte order, each word
 * holding 32 stream bits with the earliest in its most significant bit.
 *
 * Buffer rule: the buffer must be 4-byte aligned and at least one readable
 * 32-bit word must follow the word that holds the end position. Wherever the
 * library allocates or copies frames it leaves at least
 * ZOR_BITSTREAM_PADDING_BYTES of zeroed padding after the data, because
 * extraction reads the current word even with no bits left and look-ahead
 * reads the following word without testing bitsLeft.
 *
 * Reading past the end never fails: extraction is shortened to the bits left,
 * moves stop at the end. Readers that must detect truncation test bitsLeft or
 * use zorBitstreamAttemptToExtractBitsSigned. */
#ifndef ZOR_BITSTREAM_H
#define ZOR_BITSTREAM_H

#include "zor_types.h"

#define ZOR_BITSTREAM_PADDING_BYTES 8

ZOR_EXTERN_C_BEGIN

typedef struct zorBitstreamPosition {
  zorUInt32 dword; /* word index from the segment's pBitstream */
  zorUInt8 bit;    /* 0..31, 0 = most significant bit */
} zorBitstreamPosition;

typedef struct zorBitstreamSegment {
  zorUInt32 *pBitstreamCurrent; /* word holding the next unread bit */
  zorUInt32 bitOffset;          /* bits of the current word consumed, 0..31 */
  zorInt32 bitsLeft;            /* bits from current to end */
  zorBitstreamPosition start;
  zorBitstreamPosition end; /* just after the last bit */
  zorUInt32 sizeIn32BitWords;
  zorUInt32 *pBitstream; /* word 0 of the buffer */
  zorInt32 mode;         /* 1: data unpacked from a 14-bit stream */
} zorBitstreamSegment;

void zorBitstreamClearSegment(zorBitstreamSegment *seg);
zorInt32 zorBitstreamIsSegmentValid(const zorBitstreamSegment *seg);
void zorBitstreamInitSegment(zorUInt32 *buffer, zorUInt32 sizeInWords, zorBitstreamSegment *seg);
zorInt32 zorBitstreamCopyToBitstream(zorBitstreamSegment *seg, const zorUInt32 *words,
                                     zorUInt32 count);
void zorBitstreamClone(zorBitstreamSegment *dst, const zorBitstreamSegment *src);

zorUInt32 zorBitstreamExtractBitsUnsigned(zorBitstreamSegment *seg, zorInt32 n);
zorInt32 zorBitstreamExtractBitsSigned(zorBitstreamSegment *seg, zorInt32 n);
zorInt32 zorBitstreamAttemptToExtractBitsSigned(zorBitstreamSegment *seg, zorInt32 n,
                                                zorInt32 *value);
zorUInt32 zorBitstreamLookaheadBitsUnsigned(const zorBitstreamSegment *seg, zorInt32 n);

void zorBitstreamFastForwardBits(zorBitstreamSegment *seg, zorInt32 n);
void zorBitstreamRewindBits(zorBitstreamSegment *seg, zorInt32 n);
void zorBitstreamMoveTo32BitBoundary(zorBitstreamSegment *seg);
void zorBitstreamMoveTo8BitBoundary(zorBitstreamSegment *seg);
void zorBitstreamAlignToPrevious32BitBoundary(zorBitstreamSegment *seg);
void zorBitstreamGetCurrentBitPosition(const zorBitstreamSegment *seg, zorBitstreamPosition *pos);
void zorBitstreamMoveToPosition(zorBitstreamSegment *seg, const zorBitstreamPosition *pos);
void zorBitstreamMoveToStart(zorBitstreamSegment *seg);
void zorBitstreamMoveToEnd(zorBitstreamSegment *seg);
void zorBitstreamSetStartToPosition(zorBitstreamSegment *seg, const zorBitstreamPosition *pos);
void zorBitstreamSetEndToPosition(zorBitstreamSegment *seg, const zorBitstreamPosition *pos);
void zorBitstreamReset(zorBitstreamSegment *seg);
void zorBitstreamFramePurge(zorBitstreamSegment *seg);
zorUInt32 zorBitstream32bitWordsToEnd(const zorBitstreamSegment *seg);
zorUInt32 zorBitstreamGetCurrentSizeIn32BitWords(const zorBitstreamSegment *seg);
zorInt32 zorBitstreamPositionsEqual(const zorBitstreamPosition *a, const zorBitstreamPosition *b);
zorInt32 zorBitstreamAtStart(const zorBitstreamSegment *seg);
zorInt32 zorBitstreamAtEnd(const zorBitstreamSegment *seg);
zorInt32 zorBitstreamBitDistanceBetweenPositions(const zorBitstreamPosition *from,
                                                 const zorBitstreamPosition *to);
void zorBitstreamSetMode14bit(zorBitstreamSegment *seg);
void zorBitstreamSetMode16bit(zorBitstreamSegment *seg);
void zorBitstreamResetMode(zorBitstreamSegment *seg);
zorInt32 zorBitstreamIn14BitMode(const zorBitstreamSegment *seg);

/* Converts the segment's buffer in place from the frame's byte layout (16-bit
 * big/little endian, 14-bit in 16-bit words big/little endian) to word form,
 * chosen by the first four bytes; sets mode for 14-bit streams. */
void EndiannessConversion(zorBitstreamSegment *seg);

ZOR_EXTERN_C_END

/* Inline hot path: the same operations without the null checks, for the
 * decoders' inner loops. Semantics are identical to the exported forms. */
#ifdef __cplusplus
namespace zor::bits {

// Widths outside 0..32 (which a corrupt stream field could produce) are
// clamped, so no shift ever reaches 32 and the reader never moves backwards.
inline zorInt32 clampWidth(const zorBitstreamSegment *seg, zorInt32 n) {
  n = n < 0 ? 0 : (n > 32 ? 32 : n);
  const zorInt32 left = seg->bitsLeft < 0 ? 0 : seg->bitsLeft;
  return n < left ? n : left;
}

// Consumes n bits (already clamped) and returns them at the top of a word.
inline zorUInt32 takeBits(zorBitstreamSegment *seg, zorInt32 n) {
  seg->bitsLeft -= n;
  const zorUInt32 offset = seg->bitOffset;
  const zorUInt32 *cur = seg->pBitstreamCurrent;
  zorUInt32 w = cur[0] << offset;
  if (static_cast<zorUInt32>(n) > 32u - offset) w |= cur[1] >> (32u - offset);
  const zorUInt32 next = offset + static_cast<zorUInt32>(n);
  seg->pBitstreamCurrent = seg->pBitstreamCurrent + (next >> 5);
  seg->bitOffset = next & 31u;
  return w;
}

inline zorUInt32 extractUnsigned(zorBitstreamSegment *seg, zorInt32 n) {
  n = clampWidth(seg, n);
  const zorUInt32 w = takeBits(seg, n);
  return static_cast<zorUInt32>(static_cast<zorUInt64>(w) >> (32 - n));
}

inline zorInt32 extractSigned(zorBitstreamSegment *seg, zorInt32 n) {
  n = clampWidth(seg, n);
  const zorUInt32 w = takeBits(seg, n);
  const zorInt64 v = static_cast<zorInt64>(static_cast<zorInt32>(w)) >> (32 - n);
  return n > 0 ? static_cast<zorInt32>(v) : 0;
}

// `count` fields of n bits each into out (signed or not); the same values
// and end position as `count` extractSigned / extractUnsigned calls. When the
// fields lie wholly before the end each is read at its own bit position (two
// words, no clamping), so the reads do not wait on one another.
template <bool Signed, typename T>
inline void extractRun(zorBitstreamSegment *seg, zorInt32 n, int count, T *out) {
  if (n < 1 || n > 32 || seg->bitsLeft < n * count) {
    for (int i = 0; i < count; ++i)
      out[i] = Signed ? static_cast<T>(extractSigned(seg, n)) : static_cast<T>(extractUnsigned(seg, n));
    return;
  }
  const zorUInt32 *cur = seg->pBitstreamCurrent;
  const zorUInt32 offset = seg->bitOffset;
  for (int i = 0; i < count; ++i) {
    // The last field ends by the end position, so its second word is at
    // most the one after the end word, which the buffer rule makes readable.
    const zorUInt32 q = offset + static_cast<zorUInt32>(i * n);
    const zorUInt64 pair = ((static_cast<zorUInt64>(cur[q >> 5]) << 32) | cur[(q >> 5) + 1]) << (q & 31u);
    out[i] = Signed ? static_cast<T>(static_cast<zorInt32>(static_cast<zorInt64>(pair) >> (64 - n)))
                    : static_cast<T>(static_cast<zorUInt32>(pair >> (64 - n)));
  }
  const zorUInt32 next = offset + static_cast<zorUInt32>(n * count);
  seg->pBitstreamCurrent += next >> 5;
  seg->bitOffset = next & 31u;
  seg->bitsLeft -= n * count;
}

inline void extractSignedRun(zorBitstreamSegment *seg, zorInt32 n, int count, zorInt32 *out) {
  extractRun<true>(seg, n, count, out);
}
inline void extractUnsignedRun(zorBitstreamSegment *seg, zorInt32 n, int count, zorUInt32 *out) {
  extractRun<false>(seg, n, count, out);
}

inline zorUInt32 lookahead(const zorBitstreamSegment *seg, zorInt32 n) {
  n = n < 0 ? 0 : (n > 32 ? 32 : n);
  const zorUInt32 offset = seg->bitOffset;
  const zorUInt32 *cur = seg->pBitstreamCurrent;
  zorUInt32 w = cur[0] << offset;
  if (static_cast<zorUInt32>(n) > 32u - offset) w |= cur[1] >> (32u - offset);
  return static_cast<zorUInt32>(static_cast<zorUInt64>(w) >> (32 - n));
}

inline void fastForward(zorBitstreamSegment *seg, zorInt32 n) {
  if (n > seg->bitsLeft) n = seg->bitsLeft;
  if (n < 0) n = 0;
  const zorUInt32 next = seg->bitOffset + static_cast<zorUInt32>(n);
  seg->pBitstreamCurrent += next >> 5;
  seg->bitOffset = next & 31u;
  seg->bitsLeft -= n;
}

}  // namespace zor::bits
#endif

#endif
