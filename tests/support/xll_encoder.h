// Test support: a lossless encoder. PCM per channel and a layout in, whole
// XLL frames out (through the frame writer), with channel order and pair
// coefficients, fixed or adaptive prediction, Rice, hybrid and binary
// residual codes, segment CRCs, the scalable-LSB split and band-1 history.
//
// The encoder is deterministic: per frame and channel it picks fixed order
// 0..3 or an adaptive order by estimated bits (Levinson-Durbin on the
// autocorrelation, reflection coefficients to the nearest table index), and
// per segment the cheapest of Rice, hybrid and binary codes; it shares one
// entry between the channels and reuses the last segment's entries when the
// parameters allow.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/xll_writer.h"

namespace zortest {

enum class XllPrediction { kBest, kFixed, kAdaptive, kNone };
enum class XllCoding { kBest, kRice, kBinary };

struct XllEncodeSet {
  uint8_t numChannels = 2;
  uint8_t pcmResolution = 24;
  uint8_t storageWidth = 24;
  uint8_t sampleRateIndex = 12;        // 48000 Hz
  uint32_t channelMask = 0;            // 0: the next free bits
  bool pairwise = false;               // joint-channel decorrelation
  std::vector<uint8_t> channelOrder;   // output slot of coded channel i (default identity)
  // Scalable LSBs (with the frame's flag): per coded channel.
  std::vector<uint8_t> lsbCount, bitWidthAdjust;
  XllPrediction prediction = XllPrediction::kBest;
  std::optional<uint8_t> order;        // force an order of the chosen kind
  // Embedded downmix (a set after the first): the set's channels are mixed
  // into the channels of the hierarchical sets before it by these codes,
  // rows x (channels + 1) per frame (cycled), with the stream's ramp from
  // last frame's values. The highest set is mixed in first, so that the
  // decoder's reversals, lowest set first, take them out in turn; a lower
  // set's values are the ones prepared for the set above it.
  std::vector<std::vector<uint16_t>> embeddedCodes;
  // Residual-encode bits (default all 1); a 0 bit marks a channel coded as
  // the core plus a residual.
  std::optional<uint32_t> residualEncodeMask;
  bool hierarchical = true;  // false: a parallel set
  // Written for a layout that is not mapped one-to-one: the set's remap
  // configurations (the remap branch replaces the one-to-one fields).
  std::vector<XllRemapConfig> remapConfigs;
  uint8_t remapCoeffCode = 0;
};

struct XllEncodeLayout {
  std::vector<XllEncodeSet> sets;
  bool one2One = true;  // false: channels are not loudspeakers (remap branch)
  uint8_t log2SamplesPerSegment = 6;
  uint8_t log2SegmentsPerFrame = 3;
  uint8_t bandCrcMode = 0;
  bool scalableLSBs = false;
  XllCoding coding = XllCoding::kBest;
  bool allowShared = true;
  bool allowReuse = true;
  bool allowHybrid = true;
};

struct XllEncodeStats {
  uint64_t frames = 0, riceEntries = 0, binaryEntries = 0, hybridEntries = 0, sharedSegments = 0,
           reusedSegments = 0, adaptiveChannels = 0, fixedChannels = 0, pairsCoded = 0;
};

// PCM per channel, all sets' channels in order; band1 (for sets above
// 96 kHz) the second band's PCM per channel, empty for silence, and its
// decimator history taps per channel (7 each). Every channel has the same
// length; the last frame is padded with zeros.
struct XllEncodeInput {
  std::vector<std::vector<int32_t>> pcm;
  std::vector<std::vector<int32_t>> band1;
  std::vector<std::vector<int32_t>> history;
  // Per frame its own taps ([frame][channel][tap]); frames past its end use
  // `history`.
  std::vector<std::vector<std::vector<int32_t>>> historyByFrame = {};
};

// The PCM the frames carry: the input with the embedded downmixes mixed in
// (per channel, whole frames).
std::vector<std::vector<int32_t>> xllCodedPcm(const XllEncodeLayout &layout, const XllEncodeInput &input);

// One frame's stream bytes per entry.
std::vector<std::vector<uint8_t>> xllEncode(const XllEncodeLayout &layout, const XllEncodeInput &input,
                                            XllEncodeStats *stats = nullptr);

}  // namespace zortest
