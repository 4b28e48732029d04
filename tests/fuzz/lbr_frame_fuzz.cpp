// Arbitrary bytes as an LBR frame: the size rule, the frame read, then every
// prefix-code tree and fast decoder over each sub-chunk until its bits end.
// The input is copied to a buffer of its exact size, so any read past the
// bytes given shows.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "lbr/lbr_bitstream.h"
#include "lbr/lbr_decoder.h"
#include "lbr/lbr_huffman.h"

namespace {

const zorUInt8 *const kTrees[] = {
    lbr_ResidualAmplitudeHuffmanTable,         lbr_ResidualAmplitudeDifferenceHuffmanTable,
    lbr_ResidualApproximationHuffmanTable,     lbr_ResidualGrid2AmplitudeHuffmanTable,
    lbr_ResidualGrid3AmplitudeHuffmanTable,    lbr_ResidualGrid3AverageHuffmanTable,
    lbr_ResidualStereoGridHuffmanTable,        lbr_ResidualQuantization30HuffmanTable,
    lbr_TonalScalefactorHuffmanTable,          lbr_TonalAmplitudeDifferenceHuffmanTable,
    lbr_TonalPhaseDifferenceHuffmanTable,      lbr_TonalFrequencyDifferenceHuffmanTable0,
    lbr_TonalFrequencyDifferenceHuffmanTable1, lbr_TonalFrequencyDifferenceHuffmanTable2,
    lbr_TonalFrequencyDifferenceHuffmanTable3, lbr_TonalFrequencyDifferenceHuffmanTable4,
};

void openOnChunk(LBR_BitStream *s, const LBR_Chunk &c, zorUInt8 *frameEnd) {
  lbr_OpenBitStream(s, c.payload, c.length, static_cast<zorUInt32>(frameEnd - c.payload));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 70000) return 0;
  std::unique_ptr<zorUInt8[]> bytes(new zorUInt8[size]);
  std::memcpy(bytes.get(), data, size);
  zorUInt8 *end = bytes.get() + size;

  static LBRDEC_Decoder decoder;
  decoder.maxFrameBytes = 4096;
  decoder.strictValues = 1;
  LBR_Buffer buffer = {static_cast<zorUInt32>(size), bytes.get()};
  (void)LBRDEC_ReadActualFrameSize(&decoder, &buffer);

  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.get(), static_cast<zorUInt32>(size), static_cast<zorUInt32>(size));
  static LBR_Frame frame;
  if (lbr_ReadFrame(&s, &frame) == -8) return 0;
  if (frame.subChunkCount > LBR_MAX_SUBCHUNKS) __builtin_trap();

  for (int i = 0; i < frame.subChunkCount; ++i) {
    const LBR_Chunk &c = frame.subChunks[i];
    if (c.payload < bytes.get() || c.payload > end || c.length > end - c.payload) __builtin_trap();
    // The chunk id picks which decoder starts, so every decoder meets every
    // position over the corpus.
    for (size_t t = 0; t < sizeof kTrees / sizeof kTrees[0]; ++t) {
      openOnChunk(&s, c, end);
      while (s.bitsLeft > 0) {
        const zorUInt32 v = lbrdec_GetHuffmanCodeByTree(kTrees[(t + c.id) % 16], &s);
        if (v == LBR_HUFFMAN_FAILURE) break;
        (void)lbrdec_GetHuffmanCodeByTreeSafe(kTrees[t], &s, &decoder, 0, 20, 3);
      }
    }
    for (int fast = 0; fast < 3; ++fast) {
      openOnChunk(&s, c, end);
      while (s.bitsLeft > 0) {
        const zorUInt32 v = fast == 0   ? lbrdec_GetHuffmanCodeRQ30(&s)
                            : fast == 1 ? lbrdec_GetHuffmanCodeByTree_RGr2A(&s)
                                        : lbrdec_GetHuffmanCodeByTree_RGr3A(&s);
        if (v > 56) __builtin_trap();
        if (c.id & 1) (void)lbrdec_ReadRareValue(&s);
      }
    }
    openOnChunk(&s, c, end);
    while (s.bitsLeft > 0) (void)lbrdec_GetBitStreamValueSafe(&s, 1 + (c.id % 16), &decoder, 0, 1000, 0);
  }
  return 0;
}
