// Test support: the receiving end of an IEC 61937 link, for the digital
// output's round trips: one burst period of (left, right) 16-bit words
// taken apart into its preamble and Pd / 8 bytes of payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zortest {

using SpdifPair = std::pair<int32_t, int32_t>;

struct SpdifBurst {
  bool preamble = false;          // Pa, Pb found in the first pair
  uint16_t pc = 0, pd = 0;
  std::vector<uint8_t> payload;   // Pd / 8 bytes after the preamble; every byte without one
  bool zerosAfter = true;         // every byte after the payload is zero
};

SpdifBurst receiveSpdifBurst(const SpdifPair *pairs, size_t count);

}  // namespace zortest
