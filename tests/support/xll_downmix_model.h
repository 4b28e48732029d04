// Test support: the encoder's side of embedded downmixes, modelled from the
// stream's rules (not the decoder's code): the values a set's codes stand
// for and the embedding of an extension set into its targets, which a
// decoder's reversal must undo exactly.
#pragma once

#include <cstdint>
#include <vector>

namespace zortest {

// Signed Q15 gain of a 9-bit code (bit 8 the sign, low bits table index + 1).
int32_t xllDmixGain(uint16_t code);
// The values of an embedded downmix's codes, rows x (channels + 1): column 0
// the row scale, the others divided by the row's scale (Q15).
std::vector<int32_t> xllEmbeddedValues(const std::vector<uint16_t> &codes, int rows, int channels);

// The signed Q16 inverse of each row's scale (0 for a scale index below 40).
std::vector<int32_t> xllEmbeddedInverseScales(const std::vector<uint16_t> &codes, int rows, int channels);

// A lower embedded set A's values rewritten for the scaling that the
// embedding of set B above it applied to A's rows and channels: each
// coefficient over B's scale of A's row and times B's scale of A's channel
// (B's rows are the channels before it, A's rows first, then A's channels).
std::vector<int32_t> xllPreparedValues(const std::vector<int32_t> &a, int aRows, int aChannels,
                                       const std::vector<int32_t> &b, const std::vector<int32_t> &bInverse,
                                       int bRows, int bChannels);

// Adds every extension channel into every target over samples
// [position, position + n) of a frame of 2^rampBits samples, the coefficient
// moving from prev to cur over the frame (cur == prev: constant).
// targets[r], extensions[c]; values indexed r x (channels + 1) + c + 1.
void xllEmbed(const std::vector<int32_t *> &targets, const std::vector<const int32_t *> &extensions,
              const std::vector<int32_t> &cur, const std::vector<int32_t> &prev, uint32_t rampBits,
              uint32_t position, uint32_t n, uint32_t shift = 0);

}  // namespace zortest
