// Test support: whole LBR frames for a stream layout, stated as records:
// ancillary bytes, an LFE frame, embedded levels (level or spatial form),
// tonal groups, residual and any other chunks. The layout also gives the
// init record and the geometry the records are written for (from the
// format's rules, not from the decoder).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/lbr_tonal_writer.h"
#include "support/lbr_writer.h"
#include "zor_lbr_decoder.h"

namespace zortest::lbr {

struct LbrLayout {
  uint16_t version = 0x0801;
  uint16_t channels = 2;  // LFE included
  uint32_t sampleRate = 48000;
  uint32_t bitRate = 128000;
  uint32_t nominalBitRate = 0;
  uint32_t flags = 0;  // LBRDEC_FLAG_*
  LBRDEC_InitParams params() const;

  // Geometry as the format defines it.
  uint32_t coreRate() const;
  int rangeIndex() const;
  int bands() const { return 8 << rangeIndex(); }
  int frameSamples() const;     // per channel, up-sampling included
  int subframeSamples() const { return frameSamples() / 16; }
  int totalChannels() const;
  int nonLfeChannels() const;
  int codedChannels() const;
  int outputChannels() const;
  bool lfe() const { return (flags & LBRDEC_FLAG_LFE) != 0; }
};

struct TonalChunkRecord {
  int group = 4;  // 0..4: one group per chunk
  std::vector<TonalSlotRecord> slots;
  int channels = -1;  // channels of the read; -1: the layout's non-LFE channels
  // Extended-downmix layouts read each group twice: the main channels, then
  // the last three (four with a second downmix channel) into the extension
  // set; `slots` is then the first read.
  std::vector<TonalSlotRecord> extensionSlots;
};

struct LbrFrameContent {
  uint8_t frameId = 4;  // 4: with checksum, 6: without
  bool wrongChecksum = false;
  std::optional<std::vector<uint8_t>> ancillary;  // written first
  std::optional<EmbedLevelsRecord> levels;
  std::optional<SpatialReplaceRecord> spatial;
  std::optional<LfeFrameRecord> lfe;
  std::vector<TonalChunkRecord> tonal;
  std::vector<ChunkRecord> residual;  // residual chunks as written by their writers
  std::vector<ChunkRecord> extra;     // appended last, as given
  size_t padTo = 0;                   // zero bytes after the frame
};

// The chunk records of a frame in stream order.
std::vector<ChunkRecord> lbrFrameChunks(const LbrLayout &layout, const LbrFrameContent &content);
std::vector<uint8_t> buildLbrFrame(const LbrLayout &layout, const LbrFrameContent &content);

// A tonal slot list with one wave at bin `bin` (group 4 positions) and
// amplitude code `amplitude` on `channel` of a read of `channels`.
TonalChunkRecord tonalTone(int bin, int amplitude, int channel, int channels);

}  // namespace zortest::lbr
