// Test support: drives the core decoder over one frame in the calling order
// of its interface and keeps a copy of every record it hands out.
#pragma once

#include <cstdint>
#include <vector>

#include "core/zor_core_decoder.h"

namespace zortest {

// The records a core decoder works on, owned together (the CA decoder's role).
struct CoreDecoderRecords {
  zorCorePrimaryAudioHeader primaryAudioHeader{};
  zorCoreSideInfo sideInfo{};
  zorCoreHFVQIndexes vqIndexes{};
  zorCoreSubbandSamples subbandSamples{};
  zorCoreADPCMHistory adpcmHistory{};
  zorDecoderCore core{};
  CoreDecoderRecords() { reset(); }
  // The core points at the records: not copyable.
  CoreDecoderRecords(const CoreDecoderRecords &) = delete;
  CoreDecoderRecords &operator=(const CoreDecoderRecords &) = delete;
  void reset();
};

struct DecodedSubSubFrame {
  int decodeResult = 0;
  int processResult = 0;
  zorCoreSubbandSamples codes{};    // after the sample codes were read
  zorCoreSubbandSamples rebuilt{};  // after the reconstruction
};

struct DecodedSubFrame {
  zorCoreSideInfo sideInfo{};
  zorCoreHFVQIndexes vqIndexes{};
  zorCoreLFEData lfe{};
  uint8_t subSubFrameCount = 0;
  std::vector<DecodedSubSubFrame> subSubFrames;
};

struct DecodedCoreFrame {
  int headerResult = 0;
  uint8_t subFrameCount = 0;
  uint8_t dialNormCode = 0;
  uint8_t rev2DialNorm = 0;
  uint32_t rev2DialNormPresent = 0;
  zorCoreFrameHeader header{};
  zorCorePrimaryAudioHeader primaryAudioHeader{};
  std::vector<DecodedSubFrame> subFrames;
  int optionalResult = 0;
  zorCoreAuxInfo aux{};
  bool allSubSubFramesOk() const;
};

// Decodes one frame given as 32-bit words in host order (layoutBytes
// kWords32) covering `bits` bits (0: all of them). The records keep their
// state (ADPCM and LFE history) for the next frame.
DecodedCoreFrame decodeCoreFrame(CoreDecoderRecords &records, const std::vector<uint8_t> &words,
                                 size_t bits = 0);

}  // namespace zortest
