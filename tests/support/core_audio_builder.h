// Test support: whole core frames with audio from field records. The frame
// header is written by writeCoreFrameHeader; this adds the primary audio
// coding header, side information with every code book choice, VQ indexes,
// LFE, sample codes, optional information and the two auxiliary blocks. Codes
// are written with the decoder's own books, so a test states the fields and
// the quantised samples and compares the decoder's records with them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/bit_writer.h"
#include "support/core_frame_builder.h"

namespace zortest {

constexpr int kCoreChannels = 5;
constexpr int kCoreSubbands = 32;

// Primary audio coding header, one channel.
struct CoreChannelCoding {
  uint32_t subbandCount = 32;   // written as value - 2 (5 bits: 2..33)
  uint32_t vqStartSubband = 32; // written as value - 1 (5 bits: 1..32)
  uint32_t jointChannel = 0;    // 3 bits: 0, or source channel + 1
  uint32_t thuff = 0;           // 2 bits
  uint32_t shuff = 0;           // 3 bits
  uint32_t bhuff = 0;           // 3 bits
  // Sample code book select for ABITS = slot + 1 (1, 2 or 3 bits by slot);
  // below 1 / 3 / 7 selects a Huffman book, else block or linear codes.
  std::array<uint32_t, 10> codebookSelect{1, 3, 3, 3, 3, 7, 7, 7, 7, 7};
  std::array<uint32_t, 10> adjustIndex{};  // written where a Huffman book is selected
};

struct CorePrimaryAudio {
  uint32_t numSubFrames = 1;    // written as value - 1 (4 bits)
  uint32_t primaryChannels = 2; // written as value - 1 (3 bits)
  std::array<CoreChannelCoding, kCoreChannels> ch{};
  uint32_t audioHeaderCrc = 0;  // written when the header's crcPresent is 1
};

using SubbandCodes = std::array<std::array<std::array<int32_t, 8>, kCoreSubbands>, kCoreChannels>;

// One sub-frame: side information, VQ indexes, LFE and the sample codes.
struct CoreSubFrame {
  uint32_t subSubFrames = 1;    // written as value - 1 (2 bits)
  uint32_t partialSamples = 0;
  int32_t predictionMode[kCoreChannels][kCoreSubbands] = {};
  int32_t predictorIndex[kCoreChannels][kCoreSubbands] = {};
  int32_t abits[kCoreChannels][kCoreSubbands] = {};
  int32_t transientMode[kCoreChannels][kCoreSubbands] = {};
  // Scale factor table indexes (6-bit table for SHUFF 0..5, 7-bit for 6). The
  // Huffman forms send differences of the running index.
  int32_t scaleIndex[kCoreChannels][kCoreSubbands][2] = {};
  uint32_t joinShuff[kCoreChannels] = {};
  int32_t jointIndex[kCoreChannels][kCoreSubbands] = {};  // joint gain table index
  uint32_t downmixCodes[kCoreChannels][2] = {};
  uint32_t dynRange = 0;
  uint32_t sideInfoCrc = 0;
  int32_t vqIndex[kCoreChannels][kCoreSubbands] = {};
  std::vector<int32_t> lfeCodes;  // subSubFrames x lfeFlag x 2 codes (8-bit)
  uint32_t lfeScaleIndex = 0;     // 8 bits
  std::vector<SubbandCodes> codes;  // one per sub-sub-frame
  std::vector<uint32_t> dsync;      // per sub-sub-frame; empty: 0xFFFF
};

struct CoreOptional {
  uint32_t timeStamp = 0;
  std::vector<uint8_t> auxBytes;  // AUXCT bytes (count written in 6 bits)
  uint32_t optionalCrc = 0;
};

struct CoreRev2Aux {
  bool present = false;
  uint32_t esScalePresent = 0, esScaleCode = 0;
  uint32_t broadcastMetadataPresent = 0, broadcastDrcPresent = 0, dialNormPresent = 0;
  uint32_t drcVersion = 0;
  uint32_t drcCodes[4][4] = {};  // written for numSubFrames x subSubFrames of sub-frame 0
  uint32_t dialNorm = 0;
  bool corruptCrc = false;
};

struct CoreAuxBlock {
  uint32_t timeStampPresent = 0;
  uint32_t timeStamp = 0;  // the 28-bit field
  uint32_t embeddedDownmixPresent = 0;
  uint32_t downmixType = 0;
  std::vector<uint32_t> downmixCodes;  // 9-bit
};

struct CoreFrame {
  CoreFrameHeader header;
  CorePrimaryAudio audio;
  std::vector<CoreSubFrame> subFrames;  // numSubFrames of them
  CoreOptional optional;
  CoreRev2Aux rev2;
  std::vector<CoreAuxBlock> auxBlocks;  // each at a 32-bit boundary; the last one counts
  bool autoSize = true;  // FSIZE = frame bytes - 1, frames padded to a multiple of 4 and >= 100
};

// A frame with sensible defaults: 48 kHz, `channels` primary channels (AMODE
// chosen to match), no LFE, the given sub-frame and sub-sub-frame counts, all
// subbands ADPCM-coded with 4-bit fixed-width allocation (BHUFF 5) and
// fixed-width scale indexes (SHUFF 5), ABITS 0 and zero codes.
CoreFrame makeCoreFrame(int channels, int subFrames, int subSubFrames);

// Writes the frame into `w` (from its current position, normally empty) and
// returns the bit position after the frame header.
size_t writeCoreFrame(BitWriter &w, CoreFrame &frame);
// The frame's stream bytes laid out; also fixes frame.header.fsize.
std::vector<uint8_t> buildCoreAudioFrame(CoreFrame &frame, Layout layout = Layout::kWords32);

// Code of a signed sample in a sample or scale book (entry 0, +1, -1, ...).
uint32_t huffmanEntryOf(int32_t value);

}  // namespace zortest
