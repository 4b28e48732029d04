/*
 * Splits packed 32-bit stream words into sign-extended left and right halves, in a vectorisable
 * form and a plain 64-bit form, both taking the bit offset modulo 32.
 */
#include "spdif_output/zor_spdif_pairs.h"

#include "zor_fixed.h"

namespace {

inline zorInt32 word16(zorUInt32 value) {
  return static_cast<zorInt16>(static_cast<zorUInt16>(value));
}

// Written over the pair index so that both loops vectorise.
ZOR_VECTOR_KERNEL void splitPairsVec(const zorUInt32 *__restrict words, zorUInt32 offset,
                                     zorInt32 *__restrict left, zorInt32 *__restrict right,
                                     zorUInt32 n) {
  // Offset 0 needs its own loop: a shift by 32 is undefined, and words[n] is then not read. With
  // offset 8, 0x00112233 and 0x44556677 give 0x11223344, so left 0x1122 and right 0x3344.
  if (offset == 0) {
    for (zorUInt32 k = 0; k < n; ++k) {
      left[k] = word16(words[k] >> 16);
      right[k] = word16(words[k]);
    }
  } else {
    for (zorUInt32 k = 0; k < n; ++k) {
      const zorUInt32 w = (words[k] << offset) | (words[k + 1] >> (32 - offset));
      left[k] = word16(w >> 16);
      right[k] = word16(w);
    }
  }
}

}  // namespace

extern "C" {

void zorSPDIFSplitPairs(const zorUInt32 *words, zorUInt32 offset, zorInt32 *left, zorInt32 *right,
                        zorUInt32 n) {
  splitPairsVec(words, offset & 31u, left, right, n);
}

void zorSPDIFSplitPairsPlain(const zorUInt32 *words, zorUInt32 offset, zorInt32 *left,
                             zorInt32 *right, zorUInt32 n) {
  offset &= 31u;
  for (zorUInt32 k = 0; k < n; ++k) {
    zorUInt64 w = zorUInt64{words[k]} << 32;
    if (offset != 0) w |= words[k + 1];
    const zorUInt32 bits = static_cast<zorUInt32>(w >> (32 - offset));
    left[k] = word16(bits >> 16);
    right[k] = word16(bits);
  }
}

}  // extern "C"
