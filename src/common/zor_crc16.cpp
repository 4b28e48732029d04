/*
 * Folds stream bits, most significant bit first, into a running 16-bit CRC held by the caller.
 * Tables built at compile time carry the nibble, byte, word and word-pair steps, and all of them
 * give the same result as shifting bit by bit. The bulk update takes its bits from a segment in
 * three stages: up to the next word boundary, whole words read directly, then the remaining bits.
 */
#include "common/zor_crc16.h"

#include <array>

#include "common/zor_debug.h"

namespace {

constexpr zorUInt32 kPoly = 0x1021;

// Only bit 15 is tested and bits above it are dropped at the end, so they may pile up during the
// loop. For example, 0x1000 over 4 bits goes 0x2000, 0x4000, 0x8000, then 0x11021, which is cut to
// 0x1021.
constexpr zorUInt16 shiftThrough(zorUInt32 value, int bits) {
  for (int i = 0; i < bits; ++i) value = (value & 0x8000) ? ((value << 1) ^ kPoly) : (value << 1);
  return static_cast<zorUInt16>(value & 0xFFFF);
}

// Slicing tables: kSlice[k][b] is the CRC contribution of byte b followed by
// k zero bytes, so two 32-bit words fold into the CRC with eight independent
// lookups.
constexpr auto kSlice = [] {
  std::array<std::array<zorUInt16, 256>, 8> t{};
  for (int b = 0; b < 256; ++b) t[0][b] = shiftThrough(static_cast<zorUInt32>(b) << 8, 8);
  // Each row pushes the previous row through one more zero byte, so rows must be filled in rising
  // k.
  for (int k = 1; k < 8; ++k)
    for (int b = 0; b < 256; ++b) t[k][b] = shiftThrough(t[k - 1][b], 8);
  return t;
}();

inline zorUInt16 updateByte(zorUInt16 crc, zorUInt32 byte) {
  return static_cast<zorUInt16>((crc << 8) ^ kSlice[0][((crc >> 8) ^ byte) & 0xFF]);
}

// The CRC lines up with the first two bytes of the word, hence the shift by 16. The top byte has
// three bytes after it and so uses row 3.
inline zorUInt16 updateWord(zorUInt16 crc, zorUInt32 word) {
  const zorUInt32 t = word ^ (static_cast<zorUInt32>(crc) << 16);
  return static_cast<zorUInt16>(kSlice[3][t >> 24] ^ kSlice[2][(t >> 16) & 0xFF] ^
                                kSlice[1][(t >> 8) & 0xFF] ^ kSlice[0][t & 0xFF]);
}

// Only the first word is mixed with the old CRC, whose 16 bits are used up there; the second
// enters unchanged.
inline zorUInt16 updateWordPair(zorUInt16 crc, zorUInt32 first, zorUInt32 second) {
  const zorUInt32 t = first ^ (static_cast<zorUInt32>(crc) << 16);
  return static_cast<zorUInt16>(kSlice[7][t >> 24] ^ kSlice[6][(t >> 16) & 0xFF] ^
                                kSlice[5][(t >> 8) & 0xFF] ^ kSlice[4][t & 0xFF] ^
                                kSlice[3][second >> 24] ^ kSlice[2][(second >> 16) & 0xFF] ^
                                kSlice[1][(second >> 8) & 0xFF] ^ kSlice[0][second & 0xFF]);
}

// The bits are right-aligned in value and anything above them is ignored. With 11 bits, value >> 3
// supplies the byte and bits 2 to 0 follow singly.
inline zorUInt16 updateBits(zorUInt16 crc, zorUInt32 value, int bits) {
  // Whole leading bytes through the table, the rest bit by bit.
  for (; bits >= 8; bits -= 8) crc = updateByte(crc, (value >> (bits - 8)) & 0xFF);
  for (int i = bits - 1; i >= 0; --i) {
    const zorUInt32 bit = (value >> i) & 1;
    const zorUInt32 top = (crc >> 15) & 1;
    crc = static_cast<zorUInt16>(((crc << 1) & 0xFFFF) ^ ((bit != top) ? kPoly : 0));
  }
  return crc;
}

}  // namespace

extern "C" {

const zorUInt16 zorDecoderCrc16NibbleTable[16] = {
#define N(n) shiftThrough(static_cast<zorUInt32>(n) << 12, 4)
    N(0), N(1), N(2),  N(3),  N(4),  N(5),  N(6),  N(7),
    N(8), N(9), N(10), N(11), N(12), N(13), N(14), N(15),
#undef N
};

void zorDecoderCrc16UpdateNibble(zorUInt32 nibble, zorUInt16 *crc) {
  ZOR_CHECK_PTR_VOID(crc);
  *crc = static_cast<zorUInt16>(((*crc << 4) & 0xFFFF) ^
                                zorDecoderCrc16NibbleTable[((*crc >> 12) ^ nibble) & 0xF]);
}

void zorDecoderCrc16Update(zorUInt32 byte, zorUInt16 *crc) {
  ZOR_CHECK_PTR_VOID(crc);
  *crc = updateByte(*crc, byte & 0xFF);
}

// With bitOffset 8 and 100 bits, head is 24, rest 76, words 2 and tail 12. If no bits remain, the
// CRC is left as it was.
void zorDecoderCrc16UpdateBulk(zorBitstreamSegment *seg, zorUInt16 *crc, zorInt32 bitCount) {
  ZOR_CHECK_PTR_VOID(seg);
  ZOR_CHECK_PTR_VOID(crc);
  if (bitCount > seg->bitsLeft) bitCount = seg->bitsLeft;
  if (bitCount <= 0) return;
  zorUInt16 c = *crc;
  const zorInt32 head = 32 - static_cast<zorInt32>(seg->bitOffset);
  if (bitCount <= head) {
    c = updateBits(c, zor::bits::extractUnsigned(seg, bitCount), bitCount);
  } else {
    c = updateBits(c, zor::bits::extractUnsigned(seg, head), head);
    const zorInt32 rest = bitCount - head;
    const zorInt32 words = rest / 32;
    // Valid only after the head is extracted, which leaves the segment at bit 0 of the next word.
    const zorUInt32 *p = seg->pBitstreamCurrent;
    zorInt32 i = 0;
    for (; i + 1 < words; i += 2) c = updateWordPair(c, p[i], p[i + 1]);
    if (i < words) c = updateWord(c, p[i]);
    // The direct reads did not move the segment, so it must catch up before the tail is extracted.
    zor::bits::fastForward(seg, words * 32);
    const zorInt32 tail = rest % 32;
    if (tail) c = updateBits(c, zor::bits::extractUnsigned(seg, tail), tail);
  }
  *crc = c;
}

}  // extern "C"

namespace zor::crc16 {
zorUInt16 updateBytes(zorUInt16 crc, const zorUInt8 *data, size_t length) {
  for (size_t i = 0; i < length; ++i) crc = updateByte(crc, data[i]);
  return crc;
}
}  // namespace zor::crc16
