// Test support: the small LBR header that starts an LBR component of an
// extension-substream asset, written from its fields, and substreams that
// carry such components.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/substream_builder.h"

namespace zortest {

inline constexpr uint32_t kLbrAssetSync = 0x0A801921u;

struct LbrAssetHeader {
  uint32_t sync = kLbrAssetSync;
  uint8_t formatCode = 2;         // 1: sync only, 2: the fields below
  uint8_t rateCode = 12;          // 48000 Hz
  uint16_t activityMask = 0x1;    // speaker-activity mask
  uint16_t version = 0x0801;
  uint8_t flags = 0;              // bit 0 24-bit, bit 1 LFE, bits 2-4 up-sampling, bit 5 two extra channels
  uint32_t bitRate = 64000;       // 20 bits
  uint32_t nominalBitRate = 0;    // 20 bits
};

// The header bytes (16 for format 2, 5 for any other format code).
std::vector<uint8_t> lbrAssetHeaderBytes(const LbrAssetHeader &h);

// A substream whose one asset is an LBR component: the header, then the
// frame bytes. Mode 2 (LBR coding) unless mode0 asks for a mode-0 asset whose
// components are the LBR one alone. A sync distance code (distance 1 << code)
// is written when given.
struct LbrSubstream {
  LbrAssetHeader header;
  std::vector<uint8_t> frame;
  bool mode0 = false;
  std::optional<uint8_t> syncDistanceCode = 0;
  uint16_t totalChannels = 0;  // 0: the speaker count of the activity mask
  bool one2one = true;
  uint8_t representationType = 0;
  uint8_t sampleRateCode = 12;  // of the asset descriptor
};
// A frame without sub-chunks (it decodes to silence), padded to `bytes`.
std::vector<uint8_t> lbrSilentFrame(bool wrongChecksum = false, size_t bytes = 128);
AssetRecord lbrAssetRecord(const LbrSubstream &s);
std::vector<uint8_t> lbrSubstreamBytes(const LbrSubstream &s);

}  // namespace zortest
