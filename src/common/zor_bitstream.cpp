/*
 * Keeps a bit cursor over a caller's array of 32-bit words, where the stream's first bit is the
 * top bit of word 0. A segment starts empty, grows as words are appended at its end, is put into
 * native word order by EndiannessConversion, and is then read through the zor::bits helpers.
 * Start, current and end all count from pBitstream, and bitsLeft caches the distance from current
 * to end, so code that moves either one must update it. FramePurge drops consumed words to make
 * room for more input.
 */
#include "common/zor_bitstream.h"

#include <bit>
#include <cstring>

#include "common/zor_debug.h"

namespace {

// Absolute bit numbers are 64-bit so that word indexes near 2^32 cannot wrap.
using BitNumber = zorInt64;

// The cast comes before the multiplication: in 32 bits, dword 0x08000000 times 32 would already
// wrap to 0.
BitNumber absBits(const zorBitstreamPosition &p) {
  return static_cast<BitNumber>(p.dword) * 32 + p.bit;
}

// Inverse of absBits for non-negative numbers: bit 69 becomes dword 2, bit 5.
zorBitstreamPosition fromBits(BitNumber b) {
  zorBitstreamPosition p;
  p.dword = static_cast<zorUInt32>(b >> 5);
  p.bit = static_cast<zorUInt8>(b & 31);
  return p;
}

BitNumber currentBits(const zorBitstreamSegment &s) {
  return static_cast<BitNumber>(s.pBitstreamCurrent - s.pBitstream) * 32 + s.bitOffset;
}

// Leaves bitsLeft alone, so the caller has to correct it; moveTo does both.
void setCurrent(zorBitstreamSegment &s, BitNumber b) {
  s.pBitstreamCurrent = s.pBitstream + (b >> 5);
  s.bitOffset = static_cast<zorUInt32>(b & 31);
}

// Moves to an absolute bit number known to lie between start and end.
void moveTo(zorBitstreamSegment &s, BitNumber b) {
  setCurrent(s, b);
  s.bitsLeft = static_cast<zorInt32>(absBits(s.end) - b);
}

// Packs the low 14 bits of each 16-bit item into full words, in place. Items 1FFF and E800 give
// the 28 bits 7FFE800, and the top four bits of the third item complete the first output word. The
// segment's end and bitsLeft are not changed.
void unpack14(zorBitstreamSegment &s, zorUInt32 words, bool bigEndian) {
  auto *bytes = reinterpret_cast<zorUInt8 *>(s.pBitstream);
  zorUInt32 *out = s.pBitstream;
  // At most 31 bits wait here when 14 more arrive, so up to 45 bits must fit.
  zorUInt64 acc = 0;
  int pending = 0;
  zorUInt32 written = 0;
  for (zorUInt32 k = 0; k < 2 * words; ++k) {
    // The item is read before the word it may complete is stored: the output
    // (28 bits per 32 read) never overtakes the input.
    const zorUInt32 hi = bytes[2 * k], lo = bytes[2 * k + 1];
    const zorUInt32 item = (bigEndian ? (hi << 8 | lo) : (lo << 8 | hi)) & 0x3FFFu;
    acc = (acc << 14) | item;
    pending += 14;
    if (pending >= 32) {
      pending -= 32;
      out[written++] = static_cast<zorUInt32>(acc >> pending);
      acc &= (zorUInt64{1} << pending) - 1;
    }
  }
  // Left-aligns the remainder so its first bit is the word's top bit. Two input words hold 56 data
  // bits: one full word, then 24 bits followed by eight zeros.
  if (pending > 0) out[written++] = static_cast<zorUInt32>(acc << (32 - pending));
  // The unpacked data is shorter than the input: clear the rest so that the
  // tail of the segment reads as zeros, not as leftover 16-bit words.
  for (; written < words; ++written) out[written] = 0;
}

}  // namespace

extern "C" {

void zorBitstreamClearSegment(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  std::memset(seg, 0, sizeof *seg);
  seg->pBitstreamCurrent = nullptr;
  seg->pBitstream = nullptr;
}

// Tells only whether a buffer is attached; an empty segment is valid too.
zorInt32 zorBitstreamIsSegmentValid(const zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(seg, 0);
  return seg->pBitstreamCurrent != nullptr && seg->pBitstream != nullptr;
}

// The buffer is used in place, not copied, so it must outlive the segment. End and bitsLeft start
// at zero: there is nothing to read until words are appended or the end is moved.
void zorBitstreamInitSegment(zorUInt32 *buffer, zorUInt32 sizeInWords, zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  ZOR_CHECK_PTR_VOID(buffer);
  zorBitstreamClearSegment(seg);
  seg->pBitstream = buffer;
  seg->pBitstreamCurrent = buffer;
  seg->sizeIn32BitWords = sizeInWords;
}

// All or nothing: with a size of 100 words and end.dword 98, a request for 3 words finds room for
// 2, copies none and returns 0.
zorInt32 zorBitstreamCopyToBitstream(zorBitstreamSegment *seg, const zorUInt32 *words,
                                     zorUInt32 count) {
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(words, 0);
  // Comparing first keeps the unsigned subtraction from wrapping to a huge room when the end was
  // set past the buffer's size.
  const zorUInt32 room =
      seg->sizeIn32BitWords > seg->end.dword ? seg->sizeIn32BitWords - seg->end.dword : 0;
  if (count > room) {
    zorDebug(ZOR_DEBUG_CRIT, __func__, __LINE__,
             "insufficient room for extra words, need %d words, only %d available",
             static_cast<int>(count), static_cast<int>(room));
    return 0;
  }
  if (count == 0) return 1;
  // The source may overlap the segment's own buffer, which memcpy would not allow.
  std::memmove(seg->pBitstream + seg->end.dword, words, count * sizeof(zorUInt32));
  seg->end.dword += count;
  seg->bitsLeft += static_cast<zorInt32>(32 * count);
  return 1;
}

void zorBitstreamClone(zorBitstreamSegment *dst, const zorBitstreamSegment *src) {
  ZOR_CHECK_PTR_VOID(dst);
  ZOR_CHECK_PTR_VOID(src);
  *dst = *src;
}

zorUInt32 zorBitstreamExtractBitsUnsigned(zorBitstreamSegment *seg, zorInt32 n) {
  ZOR_CHECK_PTR(seg, 0);
  return zor::bits::extractUnsigned(seg, n);
}

zorInt32 zorBitstreamExtractBitsSigned(zorBitstreamSegment *seg, zorInt32 n) {
  ZOR_CHECK_PTR(seg, 0);
  return zor::bits::extractSigned(seg, n);
}

zorInt32 zorBitstreamAttemptToExtractBitsSigned(zorBitstreamSegment *seg, zorInt32 n,
                                                zorInt32 *value) {
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(value, 0);
  // Tested before anything is read, so a failed attempt leaves the position where it was.
  if (n < 0 || n > 32 || seg->bitsLeft < n) {
    *value = 0;
    return 0;
  }
  *value = zor::bits::extractSigned(seg, n);
  return 1;
}

zorUInt32 zorBitstreamLookaheadBitsUnsigned(const zorBitstreamSegment *seg, zorInt32 n) {
  ZOR_CHECK_PTR(seg, 0);
  return zor::bits::lookahead(seg, n);
}

void zorBitstreamFastForwardBits(zorBitstreamSegment *seg, zorInt32 n) {
  ZOR_CHECK_PTR_VOID(seg);
  zor::bits::fastForward(seg, n);
}

void zorBitstreamRewindBits(zorBitstreamSegment *seg, zorInt32 n) {
  ZOR_CHECK_PTR_VOID(seg);
  if (n <= 0) return;
  const BitNumber cur = currentBits(*seg), start = absBits(seg->start);
  // A rewind past the start stops at the start: from bit 40 with the start at 32, going back 16
  // ends at 32.
  if (cur - start >= n) {
    setCurrent(*seg, cur - n);
    seg->bitsLeft += n;
    return;
  }
  zorDebug(ZOR_DEBUG_CRIT, __func__, __LINE__,
           "Attempt to move beyond end of bitstream, current = %d, requested bit movement = -%d, "
           "start of bitstream = %d",
           static_cast<int>(cur), static_cast<int>(n), static_cast<int>(start));
  zorBitstreamMoveToStart(seg);
}

// Alignment never moves past the end: a boundary beyond it moves to the end.
void zorBitstreamMoveTo32BitBoundary(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  // Needed because the formula below moves an aligned position on by a whole word: 64 would become
  // 96. From 69 it correctly gives 96.
  if (seg->bitOffset == 0) return;
  const BitNumber target = (currentBits(*seg) | 31) + 1;
  moveTo(*seg, target <= absBits(seg->end) ? target : absBits(seg->end));
}

void zorBitstreamMoveTo8BitBoundary(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  if ((seg->bitOffset & 7) == 0) return;
  // Same rounding with 8-bit steps: 69 becomes 72.
  const BitNumber target = (currentBits(*seg) | 7) + 1;
  moveTo(*seg, target <= absBits(seg->end) ? target : absBits(seg->end));
}

// Hands the bits already read from this word back to bitsLeft: at offset 12 it grows by 12.
void zorBitstreamAlignToPrevious32BitBoundary(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  seg->bitsLeft += static_cast<zorInt32>(seg->bitOffset);
  seg->bitOffset = 0;
}

// The position counts from pBitstream, so a saved one goes stale when FramePurge shifts the words.
void zorBitstreamGetCurrentBitPosition(const zorBitstreamSegment *seg, zorBitstreamPosition *pos) {
  ZOR_CHECK_PTR_VOID(seg);
  ZOR_CHECK_PTR_VOID(pos);
  *pos = fromBits(currentBits(*seg));
}

void zorBitstreamMoveToPosition(zorBitstreamSegment *seg, const zorBitstreamPosition *pos) {
  ZOR_CHECK_PTR_VOID(seg);
  ZOR_CHECK_PTR_VOID(pos);
  const BitNumber p = absBits(*pos), start = absBits(seg->start), end = absBits(seg->end);
  // Both limits are legal targets. The bit check refuses unnormalised positions such as dword 1,
  // bit 40, which would otherwise pass as bit 72. A refused move changes nothing.
  if (p < start || p > end || pos->bit > 31) {
    zorDebug(ZOR_DEBUG_CRIT, __func__, __LINE__,
             "new position must be between start and end, new = %d, start = %d, end = %d",
             static_cast<int>(p), static_cast<int>(start), static_cast<int>(end));
    return;
  }
  moveTo(*seg, p);
}

void zorBitstreamMoveToStart(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  moveTo(*seg, absBits(seg->start));
}

void zorBitstreamMoveToEnd(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  moveTo(*seg, absBits(seg->end));
}

// A current position already at or after the new start stays where it is; an earlier one is pulled
// forward.
void zorBitstreamSetStartToPosition(zorBitstreamSegment *seg, const zorBitstreamPosition *pos) {
  ZOR_CHECK_PTR_VOID(seg);
  ZOR_CHECK_PTR_VOID(pos);
  const BitNumber p = absBits(*pos);
  seg->start = fromBits(p);
  if (p > currentBits(*seg)) {
    zorDebug(ZOR_DEBUG_DETAIL, __func__, __LINE__, "adjusting current position to start");
    // Must precede moveTo, which derives bitsLeft from the end; with the old end the count would
    // be negative. The segment becomes empty.
    if (p > absBits(seg->end)) {
      zorDebug(ZOR_DEBUG_DETAIL, __func__, __LINE__, "adjusting end position to start");
      seg->end = seg->start;
    }
    moveTo(*seg, p);
  }
}

// The new end may lie before or after the old one; its position is not compared with the buffer's
// size. Current and start are pulled back if they lie beyond it.
void zorBitstreamSetEndToPosition(zorBitstreamSegment *seg, const zorBitstreamPosition *pos) {
  ZOR_CHECK_PTR_VOID(seg);
  ZOR_CHECK_PTR_VOID(pos);
  const BitNumber p = absBits(*pos);
  seg->end = fromBits(p);
  if (currentBits(*seg) > p) {
    zorDebug(ZOR_DEBUG_DETAIL, __func__, __LINE__, "adjusting current position before end");
    setCurrent(*seg, p);
  }
  if (absBits(seg->start) > p) {
    zorDebug(ZOR_DEBUG_DETAIL, __func__, __LINE__, "adjusting start position before end");
    seg->start = seg->end;
  }
  // Recomputed even when current did not move, since the end did. With current at 150 and a new
  // end of 100, current becomes 100 and this gives 0.
  seg->bitsLeft = static_cast<zorInt32>(p - currentBits(*seg));
}

// Empties the segment without clearing its words or its mode; the next append writes from the
// start's word.
void zorBitstreamReset(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  // Back to the start (not word 0), so current never lies before start.
  seg->end = seg->start;
  moveTo(*seg, absBits(seg->start));
}

// Moves the words from the current one onward to the front of the buffer. Current and end drop by
// the same number of words and keep their bit offsets, so bitsLeft stays right. Up to 31 bits
// already read remain in word 0.
void zorBitstreamFramePurge(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  const zorUInt32 k = static_cast<zorUInt32>(seg->pBitstreamCurrent - seg->pBitstream);
  // With current in word 5 and the end at word 8, bit 4, m is 3, four words move and the end
  // becomes word 3, bit 4.
  const zorInt64 m = static_cast<zorInt64>(seg->end.dword) - k;
  // The partial word holding the end moves too, so a current position inside
  // it keeps reading its own bits.
  const zorInt64 moved = m + (m >= 0 && seg->end.bit != 0 ? 1 : 0);
  if (moved > 0) std::memmove(seg->pBitstream, seg->pBitstream + k, moved * sizeof(zorUInt32));
  seg->start.dword = 0;
  seg->pBitstreamCurrent = seg->pBitstream;
  seg->end.dword = m > 0 ? static_cast<zorUInt32>(m) : 0;
  // Keep start <= current <= end: the bit of an old start may lie later in its
  // word than the current bit.
  if (seg->start.bit > seg->bitOffset) seg->start.bit = static_cast<zorUInt8>(seg->bitOffset);
}

// Subtracts word indexes and ignores bit offsets: from word 5 to an end at word 8, bit 4, the
// result is 3.
zorUInt32 zorBitstream32bitWordsToEnd(const zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(seg, 0);
  return seg->end.dword - static_cast<zorUInt32>(seg->pBitstreamCurrent - seg->pBitstream);
}

zorUInt32 zorBitstreamGetCurrentSizeIn32BitWords(const zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(seg, 0);
  return seg->end.dword - seg->start.dword;
}

zorInt32 zorBitstreamPositionsEqual(const zorBitstreamPosition *a, const zorBitstreamPosition *b) {
  ZOR_CHECK_PTR(a, 0);
  ZOR_CHECK_PTR(b, 0);
  return a->dword == b->dword && a->bit == b->bit;
}

zorInt32 zorBitstreamAtStart(const zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(seg, 0);
  return currentBits(*seg) == absBits(seg->start);
}

zorInt32 zorBitstreamAtEnd(const zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(seg, 0);
  return currentBits(*seg) == absBits(seg->end);
}

// Negative when the second position lies before the first.
zorInt32 zorBitstreamBitDistanceBetweenPositions(const zorBitstreamPosition *from,
                                                 const zorBitstreamPosition *to) {
  ZOR_CHECK_PTR(from, 0);
  ZOR_CHECK_PTR(to, 0);
  return static_cast<zorInt32>(absBits(*to) - absBits(*from));
}

// Only records the mode; the data is not repacked here. EndiannessConversion sets the same field
// from the sync word it finds.
void zorBitstreamSetMode14bit(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  seg->mode = 1;
}

void zorBitstreamSetMode16bit(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  seg->mode = 0;
}

void zorBitstreamResetMode(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  seg->mode = 0;
}

zorInt32 zorBitstreamIn14BitMode(const zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(seg, 0);
  return seg->mode;
}

// Recognises the byte order from the first four bytes of the buffer and rewrites the words in
// place. With an unknown pattern both data and mode stay as they are.
void EndiannessConversion(zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR_VOID(seg);
  ZOR_CHECK_PTR_VOID(seg->pBitstream);
  if (seg->bitsLeft <= 0) return;
  // Rounds a partial word up, so 33 bits give 2 words; the 64-bit sum cannot overflow near the
  // largest bitsLeft. Counting begins at word 0, which presumes that current is at the buffer's
  // start.
  const zorUInt32 words = static_cast<zorUInt32>((static_cast<zorInt64>(seg->bitsLeft) + 31) / 32);
  auto *bytes = reinterpret_cast<zorUInt8 *>(seg->pBitstream);
  // Built byte by byte, so the cases below match on hosts of either byte order.
  const zorUInt32 head = zorUInt32{bytes[0]} << 24 | zorUInt32{bytes[1]} << 16 |
                         zorUInt32{bytes[2]} << 8 | bytes[3];
  switch (head) {
    case 0x7FFE8001u:  // core sync, big-endian bytes
    case 0x64582025u:  // substream sync, big-endian bytes
      // On a big-endian host these bytes already form the right words.
      if constexpr (std::endian::native == std::endian::little) {
        for (zorUInt32 i = 0; i < words; ++i) seg->pBitstream[i] = __builtin_bswap32(seg->pBitstream[i]);
      }
      seg->mode = 0;
      break;
    case 0xFE7F0180u:  // core sync, 16-bit little-endian words
    case 0x58642520u:  // substream sync, 16-bit little-endian words
      for (zorUInt32 i = 0; i < words; ++i) {
        const zorUInt8 *b = bytes + 4 * i;
        // Swaps the bytes within each 16-bit half: FE 7F 01 80 becomes 0x7FFE8001.
        seg->pBitstream[i] = zorUInt32{b[1]} << 24 | zorUInt32{b[0]} << 16 |
                             zorUInt32{b[3]} << 8 | b[2];
      }
      seg->mode = 0;
      break;
    case 0x1FFFE800u:  // 14-bit core sync, big-endian 16-bit words
      unpack14(*seg, words, true);
      seg->mode = 1;
      break;
    case 0xFF1F00E8u:  // 14-bit core sync, little-endian 16-bit words
      unpack14(*seg, words, false);
      seg->mode = 1;
      break;
    default:
      break;
  }
}

}  // extern "C"
