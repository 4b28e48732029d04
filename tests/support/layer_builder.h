// Test support: splits frames into layered-audio layers (a base layer and
// enhancement layers whose copy commands rebuild the frame) and writes them
// as layer files, with the layer CRCs computed bit by bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zortest {

struct LayerSplit {
  // The base frame: a plain extension-substream frame as given, or (layered)
  // the 8-byte layer header in front of it.
  std::vector<uint8_t> base;
  bool layeredBase = false;
  int enhancements = 1;  // 0..7
  // Every enhancement layer carries commands that rebuild the frame up to
  // its own part (so a lower layer rebuilds a shorter frame); otherwise only
  // the top layer carries commands.
  bool commandsInEveryLayer = false;
};

// A plain extension-substream frame of `size` bytes (at least 9): the sync
// word, the short-header frame-size field, then `fill` + byte index.
std::vector<uint8_t> plainSubstreamFrame(size_t size, uint8_t fill);

// Layer frames of one target frame: [0] the base, [n] enhancement layer n.
// The commands copy the bytes the target shares with the base frame at its
// start from the base, and the rest from the enhancement layers' payloads, in
// equal parts. Each enhancement frame holds at least 32 bytes.
std::vector<std::vector<uint8_t>> splitFrame(const std::vector<uint8_t> &target, const LayerSplit &split);

// What layer n's commands (when it carries any) rebuild of the target.
size_t rebuiltBytesOfLayer(const std::vector<uint8_t> &target, const LayerSplit &split, int n);

// Stores the CRC field of enhancement frame `layer` against the frame of the
// layer below.
void setLayerCrc(std::vector<uint8_t> &layer, const std::vector<uint8_t> &below);

// The CRC-16 (0x1021, MSB first, no final XOR) bit by bit.
uint16_t crc16Bitwise(const uint8_t *data, size_t n, uint16_t crc);

// A copy command word.
uint32_t copyCommand(int source, int size, int offset);

}  // namespace zortest
