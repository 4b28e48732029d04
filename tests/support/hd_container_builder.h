// Writes HD container files from field records: every known chunk (both
// forms of the extension-substream metadata, presentation headers with or
// without their tails), navigation tables with entries of any width, stream
// data from given frames, and chunks of any id. Each chunk can carry a
// declared length other than its payload's; chunks come out in the order
// given, so tests can reorder, repeat or drop them, and cut the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zortest {

using Bytes = std::vector<uint8_t>;

// Bits of Bitw_Stream_Metadata.
constexpr uint16_t kHdVbr = 1, kHdPbrScheduled = 2, kHdNaviForVbr = 4, kHdCorePresent = 8,
                   kHdExtPresent = 16;
// Bits of Bitw_Aupres_Metadata.
constexpr uint16_t kHdBcCore = 1, kHdBcCoreInfo = 2, kHdLsbTrim = 4, kHdLbr = 8;

struct HdHeaderRecord {
  uint32_t version = 1;
  uint64_t timeCode = 0;  // 40 bits
  uint8_t tcFrameRate = 0;
  uint16_t streamBits = kHdCorePresent;
  uint8_t numPresentations = 1;
};

struct HdCoreRecord {
  uint32_t maxSampleRate = 48000;  // 24 bits
  uint16_t bitRateKbps = 1509;
  uint16_t channelMask = 0x000F;
  uint32_t framePayloadBytes = 2013;
};

struct HdExtRecord {
  bool vbrForm = false;  // must match the header's VBR bit to be read as written
  uint32_t avgBitRateKbps = 0;  // 24 bits
  uint32_t peakBitRateKbps = 0; // 24 bits, VBR form
  uint16_t pbrBufferKb = 0;     // VBR form
  uint32_t framePayloadBytes = 0; // constant-rate form
};

struct HdPresentationRecord {
  uint8_t index = 0;
  uint16_t metadataBits = 0;
  uint32_t maxSampleRate = 48000;  // 24 bits
  uint32_t numFrames = 0;
  uint16_t samplesPerFrame = 512;
  uint64_t numSamples = 0;  // 40 bits
  uint16_t channelMask = 0x000F;
  uint16_t codecDelay = 0;
  // Tails written when set (independently of metadataBits, so a header can
  // announce a tail it lacks).
  bool writeCoreTail = false;
  uint32_t bcSampleRate = 0;  // 24 bits
  uint16_t bcBitRateKbps = 0;
  uint16_t bcChannelMask = 0;
  bool writeTrimTail = false;
  uint8_t lsbTrimPercent = 0;
};

struct HdNaviRecord {
  uint32_t numEntries = 0;  // declared; need not match entries.size()
  uint16_t interval = 1;
  uint8_t entryBytes = 4;
  std::vector<uint64_t> entries;  // each written big-endian in entryBytes bytes
};

struct HdTimecodeRecord {
  uint32_t clock = 48000;
  uint8_t frameRate = 0;
  uint64_t startSamples = 0;
  uint32_t startResidual = 0;
  uint64_t referenceSamples = 0;
  uint32_t referenceResidual = 0;
};

struct HdChunk {
  std::string id;  // 8 characters
  Bytes payload;
  std::optional<uint64_t> declaredLength;  // else payload.size()
};

HdChunk hdHeaderChunk(const HdHeaderRecord &r);
HdChunk hdCoreChunk(const HdCoreRecord &r);
HdChunk hdExtChunk(const HdExtRecord &r);
HdChunk hdPresentationChunk(const HdPresentationRecord &r);
HdChunk hdNaviChunk(const HdNaviRecord &r);
HdChunk hdStreamChunk(const Bytes &stream);
HdChunk hdTimecodeChunk(const HdTimecodeRecord &r);
HdChunk hdBuildVersionChunk(const std::string &text);

// The chunks one after the other.
Bytes buildHdContainer(const std::vector<HdChunk> &chunks);

// Frames joined into one stream, and the offsets of frames 1, 1 + interval,
// 1 + 2 interval, ... in it (navigation entries).
Bytes joinFrames(const std::vector<Bytes> &frames);
std::vector<uint64_t> naviOffsets(const std::vector<Bytes> &frames, uint16_t interval);

// Big-endian field writer used by the chunk encoders.
void putBE(Bytes &out, uint64_t value, int bytes);

}  // namespace zortest
