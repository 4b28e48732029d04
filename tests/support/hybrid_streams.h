// Test support: lossless assets over a trans-encoded core. The core frames
// come from the project's trans-encoder; the core as the lossless path sees
// it (the CA decoder's output before its downmix stage, decoded once with
// zero residuals) is subtracted from the input, and the difference becomes
// the lossless component of the same asset, so every frame decodes to the
// input exactly.
#pragma once

#include <cstdint>
#include <vector>

#include "support/transenc_streams.h"
#include "support/xll_encoder.h"

namespace zortest {

// A substream frame carrying `xll` as in xllInSubstream, the lossless data
// padded with zeros so the frame is a whole number of 32-bit words (the
// parser finds sync words on word boundaries).
std::vector<uint8_t> alignedXllSubstream(std::vector<uint8_t> xll, int mode, uint8_t rateCode, uint16_t channels);

struct HybridRecipe {
  int channels = 2;  // trans-encoder main channels: 2 (L R) or 5 (C L R Ls Rs)
  int lfe = 0;
  int rate = 48000;  // of the lossless asset: 44100, 48000, or 96000 over a core made elsewhere
  // Speaker bit of each lossless channel, per set, each set in bit order.
  std::vector<std::vector<uint32_t>> setMasks;
  bool scalableLSBs = false;
  int frameLength = 512;  // samples of a core frame (a power of two, 128 or more)
  // false: the lossless channels code the input itself (residual-encode bits
  // 1); channels the core lacks take the input channels after the core's.
  bool residualOnCore = true;
  uint8_t bandCrcMode = 0;  // of the lossless frames
  // Per set (when given): residual-encode bits, bit k for the set's channel k
  // in `setMasks` order (1: the channel codes the input itself), and the
  // coded order of a set with pairwise decorrelation (output slot of coded
  // channel i; empty: no decorrelation).
  std::vector<uint32_t> residualMasks = {};
  std::vector<std::vector<uint8_t>> channelOrders = {};
};

struct HybridStream {
  std::vector<std::vector<uint8_t>> frames;  // core frame followed by its substream
  std::vector<std::vector<uint8_t>> cores;   // the core frames alone
  // Per speaker slot the PCM the stream must decode to (the input).
  std::vector<std::pair<uint32_t, std::vector<int32_t>>> expected;
  uint32_t speakerMask = 0;
  // Per speaker slot the core as the lossless path saw it.
  std::vector<std::vector<int32_t>> core;
};

// `input`: main channels in the core's order, then the LFE; 24-bit scale,
// at least frames x 512 samples each. Empty frames when the encoder refuses.
HybridStream buildHybrid(const HybridRecipe &recipe, const std::vector<PcmChannel> &input, int frames);

// The same over core frames made elsewhere (AMODE 2 for 2 channels, 9 for 5).
HybridStream buildHybridOver(const HybridRecipe &recipe, const std::vector<std::vector<uint8_t>> &cores,
                             const std::vector<PcmChannel> &input);

// The speaker slot of each input channel of the trans-encoder's layout.
std::vector<uint32_t> transEncoderSlots(int channels, int lfe);

}  // namespace zortest
