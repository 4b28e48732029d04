/* LBR prefix-code decoding: tree walk, escape, checked walk, fast decoders. */
#include "lbr/lbr_huffman.h"

#include "lbr/lbr_decoder.h"

namespace {

// In the first byte of an entry 255 marks a leaf; as a child distance it marks an unused branch. A
// usable distance therefore stays below 255.
constexpr zorUInt32 kLeaf = 255;

// Buffered bits of a fast decoder, kept in locals and stored back once.
struct FastBits {
  LBR_BitStream *s;
  zorUInt32 buf;
  zorUInt32 have;
  zorInt32 left;

  explicit FastBits(LBR_BitStream *st) : s(st), buf(st->bitBuffer), have(st->bitsInBuffer), left(st->bitsLeft) {}
  // Adds at most one byte, so n must not exceed have + 8. The new byte is ORed in above the
  // buffered bits, which relies on buf being zero there; the right shift in consume() keeps it so.
  void ensure(zorUInt32 n) {
    if (have < n) {
      buf |= lbr_FetchBitStreamByte(s) << have;
      have += 8;
    }
  }
  void consume(zorUInt32 n) {
    buf >>= n;
    have -= n;
    left -= static_cast<zorInt32>(n);
  }
  void store() {
    s->bitBuffer = buf;
    s->bitsInBuffer = static_cast<zorUInt8>(have);
    s->bitsLeft = left;
  }
};

// The escape's rare value read from the locals: a 3-bit width less one and
// that many bits. Failure stores only the bit count.
zorUInt32 readRare(LBR_BitStream *s, zorUInt32 &buf, zorUInt32 &have, zorInt32 &left) {
  if (have < 3) {
    if (left < 8) {
      s->bitsLeft = left;
      return LBR_HUFFMAN_FAILURE;
    }
    buf |= lbr_FetchBitStreamByte(s) << have;
    have += 8;
  }
  // The width w is 1 to 8, so the whole field takes 4 to 11 bits and may need two more bytes. With
  // buf = 42 (binary 101010) the low three bits give 2, w is 3, the value is 5 and 6 bits are
  // consumed.
  const zorUInt32 w = (buf & 7u) + 1u;
  while (have < 3 + w) {
    if (left < 8) {
      s->bitsLeft = left;
      return LBR_HUFFMAN_FAILURE;
    }
    buf |= lbr_FetchBitStreamByte(s) << have;
    have += 8;
  }
  const zorUInt32 v = (buf >> 3) & ((1u << w) - 1u);
  buf >>= 3 + w;
  have -= 3 + w;
  left -= static_cast<zorInt32>(3 + w);
  s->bitBuffer = buf;
  s->bitsInBuffer = static_cast<zorUInt8>(have);
  s->bitsLeft = left;
  return v;
}

}  // namespace

extern "C" {

// Follows relative distances from entry 1: a distance of 2 on the bit read leads to entry 3, bytes
// 6 and 7. The position lives in locals and is written back in full only once a value is found.
zorUInt32 lbrdec_GetHuffmanCodeByTree(const zorUInt8 *table, LBR_BitStream *s) {
  zorUInt32 buf = s->bitBuffer;
  zorUInt32 have = s->bitsInBuffer;
  zorInt32 left = s->bitsLeft;
  zorUInt32 node = 1;
  while (table[2 * node] != kLeaf) {
    if (left < 1) {
      s->bitsLeft = left;
      return LBR_HUFFMAN_FAILURE;
    }
    if (have == 0) {
      buf = lbr_FetchBitStreamByte(s);
      have = 8;
    }
    const zorUInt32 bit = buf & 1u;
    buf >>= 1;
    have--;
    left--;
    const zorUInt32 distance = table[2 * node + bit];
    // The loop condition has already ruled out 255 for bit 0, so this catches an unused branch on
    // bit 1.
    if (distance == kLeaf) return LBR_HUFFMAN_FAILURE;
    node += distance;
  }
  const zorUInt32 v = table[2 * node + 1];
  // With the escape switched on, leaf values are stored one higher and 0 is left to mean that a
  // raw value follows; that value is read from the same locals.
  if (table[0] == 0 || v >= 1) {
    s->bitBuffer = buf;
    s->bitsInBuffer = static_cast<zorUInt8>(have);
    s->bitsLeft = left;
    return table[0] == 0 ? v : v - 1;
  }
  return readRare(s, buf, have, left);
}

zorUInt16 lbrdec_GetHuffmanCodeByTreeSafe(const zorUInt8 *table, LBR_BitStream *s, LBRDEC_Decoder *decoder,
                                          zorUInt16 min, zorUInt16 max, zorUInt16 def) {
  // The failure code 65535 survives the cast, so max must stay below 65535 for a failed read to
  // end in def.
  const zorUInt16 v = static_cast<zorUInt16>(lbrdec_GetHuffmanCodeByTree(table, s));
  if (v >= min && v <= max) return v;
  decoder->valueError = decoder->strictValues;
  return def;
}

zorUInt32 lbrdec_ReadRareValue(LBR_BitStream *s) {
  zorUInt32 buf = s->bitBuffer;
  zorUInt32 have = s->bitsInBuffer;
  zorInt32 left = s->bitsLeft;
  return readRare(s, buf, have, left);
}

zorUInt32 lbrdec_GetHuffmanCodeRQ30(LBR_BitStream *s) {
  FastBits b(s);
  b.ensure(6);
  const zorUInt32 i = b.buf & 63u;
  b.consume(static_cast<zorUInt32>(lbr_RQ30FastLengths[i]));
  b.store();
  return static_cast<zorUInt32>(lbr_RQ30FastValues[i]);
}

zorUInt32 lbrdec_GetHuffmanCodeByTree_RGr2A(LBR_BitStream *s) {
  FastBits b(s);
  b.ensure(5);
  // The entry's upper three bits are the number of bits to drop, its low five the value; 31 sends
  // the decoder on to the longer codes.
  const zorUInt32 e = lbr_Grid2FastTable[b.buf & 31u];
  b.consume(e >> 5);
  if ((e & 31u) < 31u) {
    b.store();
    return e & 31u;
  }
  // Prefix 10111: a run of zeros picks 6 to 9.
  b.ensure(4);
  // After the prefix, 1 gives 6, 01 gives 7, 001 gives 8 and 0001 gives 9, in reading order. Four
  // zeros leave the loop with all four bits consumed.
  for (zorUInt32 v = 6; v <= 9; ++v) {
    const zorUInt32 bit = b.buf & 1u;
    b.consume(1);
    if (bit) {
      b.store();
      return v;
    }
  }
  b.ensure(5);
  // x may hold more than five bits, so each test masks its own length. The patterns exclude one
  // another, and of the 32 five-bit values only 29 matches none: it is the escape.
  const zorUInt32 x = b.buf;
  zorUInt32 v;
  zorUInt32 n;
  if ((x & 3u) == 0) { v = 10; n = 2; }
  else if ((x & 3u) == 3) { v = 11; n = 2; }
  else if ((x & 7u) == 2) { v = 12; n = 3; }
  else if ((x & 7u) == 6) { v = 16; n = 3; }
  else if ((x & 15u) == 5) { v = 14; n = 4; }
  else if ((x & 15u) == 9) { v = 17; n = 4; }
  else if ((x & 31u) == 1) { v = 18; n = 5; }
  else if ((x & 31u) == 17) { v = 13; n = 5; }
  else if ((x & 31u) == 13) { v = 15; n = 5; }
  else {
    b.consume(5);
    // readRare() stores the stream state itself, so this path has no store(). Its failure code is
    // above 56 and becomes 0 like any other value out of range.
    const zorUInt32 r = readRare(s, b.buf, b.have, b.left);
    return r < 57 ? r : 0;
  }
  b.consume(n);
  b.store();
  return v;
}

zorUInt32 lbrdec_GetHuffmanCodeByTree_RGr3A(LBR_BitStream *s) {
  FastBits b(s);
  b.ensure(5);
  const zorUInt32 e = lbr_Grid3FastTable[b.buf & 31u];
  b.consume(e >> 5);
  if ((e & 31u) < 31u) {
    b.store();
    return e & 31u;
  }
  // Prefix 00111.
  b.ensure(3);
  zorUInt32 x = b.buf;
  zorUInt32 v = 0;
  zorUInt32 n = 0;
  if ((x & 1u) == 0) { v = 13; n = 1; }
  else if ((x & 3u) == 3) { v = 19; n = 2; }
  else if ((x & 7u) == 1) { v = 12; n = 3; }
  // Only the three-bit pattern 5 gets here. Of the four-bit patterns that follow, only 10 is left
  // for the escape.
  if (n == 0) {
    b.consume(3);
    b.ensure(4);
    x = b.buf;
    if ((x & 1u) == 1) { v = 20; n = 1; }
    else if ((x & 3u) == 0) { v = 11; n = 2; }
    else if ((x & 7u) == 6) { v = 21; n = 3; }
    else if ((x & 15u) == 2) { v = 10; n = 4; }
    else {
      b.consume(4);
      const zorUInt32 r = readRare(s, b.buf, b.have, b.left);
      // The fallback is 16 because the caller subtracts 16, which makes it a zero.
      return r < 57 ? r : 16;
    }
  }
  b.consume(n);
  b.store();
  return v;
}

}  // extern "C"
