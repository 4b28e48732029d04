// Test support: writes XLL lossless frames (common header, channel-set
// headers, NavI table and per band, segment and set payloads) from field
// records, and places a frame as the lossless component of a substream asset.
//
// Values are given as the decoder stores them (sizes in bytes, counts, widths
// in bits, signed values unfolded); the writer codes them. Header sizes, the
// frame size and every CRC are computed unless a test overrides them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/substream_builder.h"

namespace zortest {

inline constexpr uint32_t kXllSync = 0x41A29547u;

using XllPosition = std::array<uint16_t, 3>;  // 9, 9 and 7 bits

struct XllRemapConfig {
  uint64_t channelsMask = 0x1;   // numChannels bits
  uint8_t numSpeakers = 1;       // 1..64
  bool speakerMaskPresent = true;
  uint32_t speakerMask = 0x1;    // channelMaskBits bits
  std::vector<XllPosition> positions;      // per speaker, when no mask
  std::vector<std::vector<uint32_t>> coeffs;  // [speaker][k-th channel of the mask]
};

struct XllChSetRecord {
  uint8_t numChannels = 2;            // 1..16
  uint32_t residualEncodeMask = 0x3;  // bit k for channel k
  uint8_t pcmResolution = 24;         // 1..32
  uint8_t storageWidth = 24;          // 1..32
  uint8_t sampleRateIndex = 12;       // 4 bits (12: 48000 Hz)
  uint8_t interpolationCode = 0;      // 2 bits
  uint8_t replacementSet = 0;         // 2 bits
  bool activeReplacementSet = false;  // written for a replacement set
  // One-to-one branch.
  bool primary = true;
  bool dmixCoeffsPresent = false;
  bool dmixEmbedded = false;          // written with coefficients
  uint8_t dmixType = 1;               // written with coefficients of a primary set
  bool hierarchical = true;
  std::vector<uint16_t> dmixCodes;    // 9 bits each, written with coefficients
  bool channelMaskPresent = true;
  uint32_t channelMask = 0x6;         // channelMaskBits bits
  std::vector<XllPosition> positions;  // per channel, without a mask
  // Remap branch (frame written with one2One = false).
  bool remapPresent = false;
  uint8_t remapCoeffCode = 0;         // 3 bits: width (code + 3) x 2
  std::vector<XllRemapConfig> remapConfigs;  // 1..4
  bool bandExtension = false;         // written above 96000 Hz: 4 bands
  bool pairwise = false;
  std::vector<uint8_t> channelOrder;            // per channel, with pairwise
  std::vector<std::optional<int32_t>> pairCoeffs;  // per pair, with pairwise
  std::vector<uint8_t> adaptiveOrder;           // per channel (default 0)
  std::vector<uint8_t> fixedOrder;              // per channel with order 0
  std::vector<std::vector<int32_t>> rcIndices;  // per channel, adaptiveOrder each
  uint32_t lsbSectionSize = 0;                  // with scalable LSBs
  std::vector<uint8_t> lsbCount, bitWidthAdjust;  // per channel, with scalable LSBs
  // Layout control.
  uint32_t paddingBits = 0;                   // zero bits before the CRC
  std::optional<uint32_t> headerSizeOverride;  // bytes
  bool corruptCrc = false;
};

// Bands of a set: 1 up to 96000 Hz, else 2 or (band extension) 4.
int xllSetBands(const XllChSetRecord &set);
uint32_t xllSampleRate(uint8_t index);

struct XllFrameRecord {
  bool one2One = true;  // how the asset maps channels; chooses the set branch
  uint8_t version = 1;
  uint8_t frameSizeBits = 16;        // 1..32
  uint8_t log2SegmentsPerFrame = 3;
  uint8_t log2SamplesPerSegment = 5;
  uint8_t segmentSizeBits = 10;      // 1..32
  uint8_t bandCrcMode = 0;
  bool scalableLSBs = false;
  uint8_t channelMaskBits = 16;      // 1..32
  uint8_t fixedLSBWidth = 0;         // with scalable LSBs
  std::optional<uint8_t> numChSetsOverride;  // declared set count (1..16)
  uint32_t commonPaddingBits = 0;
  std::optional<uint32_t> headerSizeOverride;
  std::optional<uint32_t> frameSizeOverride;
  bool corruptCrc = false;
  std::vector<XllChSetRecord> sets;
  // payloads[band][segment][set]: data bytes of each set; left empty, each
  // gets a marker: 0xB0 | band, segment, set, 0x5A, then (segment + set) % 3
  // bytes of 0xEE.
  std::vector<std::vector<std::vector<std::vector<uint8_t>>>> payloads;
  bool corruptNaviCrc = false;
  std::vector<uint8_t> trailing;
};

struct BuiltXll {
  std::vector<uint8_t> bytes;
  uint32_t commonHeaderSize = 0;
  std::vector<uint32_t> setOffset, setSize;  // per set header
  uint32_t naviOffset = 0, naviBytes = 0;    // NavI table, CRC included
  uint32_t dataOffset = 0;                   // first payload byte
  // payloadOffset[band][segment][set] from dataOffset, -1 when absent.
  std::vector<std::vector<std::vector<int64_t>>> payloadOffset;
  std::vector<std::vector<std::vector<uint32_t>>> payloadSize;
};

// A set of `channels` channels, all residual-coded, with a channel mask.
XllChSetRecord xllSet(uint8_t channels, uint32_t mask, bool primary = true, bool hierarchical = true);
XllFrameRecord xllFrame(std::vector<XllChSetRecord> sets, bool one2One = true);

std::vector<uint8_t> xllMarkerPayload(int band, int segment, int set);
BuiltXll buildXll(const XllFrameRecord &frame);

// Repairs the common and channel-set header CRCs of an XLL frame in place
// (sizes as the frame declares them; spans outside the bytes are left).
void fixXllHeaderCrcs(std::vector<uint8_t> &bytes);
// Rewrites the CRC in the last two bytes of bytes [from, from + size) so the
// span checks; false when the span is not inside the bytes or below 2.
bool fixXllCrcSpan(std::vector<uint8_t> &bytes, size_t from, size_t size);

// A substream frame (index 0, one asset) carrying `xll` as its lossless
// component: coding mode 1, or mode 0 after `core` (an extension-substream
// core, omitted when empty). The asset declares `rateCode` and `channels`.
std::vector<uint8_t> xllInSubstream(const std::vector<uint8_t> &xll, int mode,
                                    const std::vector<uint8_t> &core = {}, uint8_t rateCode = 12,
                                    uint16_t channels = 2, bool one2One = true);

}  // namespace zortest
