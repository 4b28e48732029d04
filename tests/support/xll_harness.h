// Test support: one lossless decoder instance in caller memory with its CA
// decoder context, run over XLL frames given as stream bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "support/bit_writer.h"

namespace zortest {

class XllHarness {
 public:
  // Creates and initialises the instance (one2One and the representation
  // type go into the context for every frame).
  explicit XllHarness(bool one2One = true, uint8_t representationType = 0);
  zorDecoderXLLInstance *instance() { return instance_; }
  zorDecoderLossLessContext &context() { return context_; }
  // Frame start over the bytes as a word segment; the result of the call.
  int start(const std::vector<uint8_t> &xll);
  // Frame start over a segment someone else cut.
  int start(zorBitstreamSegment *segment);
  const zorXLLChSetHeader &record(int i) const { return instance_->chSetHeaders[i]; }
  // Asks the core and XLL downmixers for a speaker layout (as the CA decoder
  // sets them up from its configuration) and lets frame start stop at the
  // sets that serve it; without it every set is decoded and played.
  void speakerOut(uint32_t mask);
  zorDownmixer &coreDownmixer() { return coreDm_; }
  zorDownmixer &xllDownmixer() { return xllDm_; }

  zorUInt32 valid = 0, bands = 0, sets = 0;

 private:
  std::vector<uint64_t> memory_;
  zorDecoderXLLInstance *instance_ = nullptr;
  zorDecoderLossLessContext context_{};
  zorDownmixerConfig config_{};
  zorDownmixer coreDm_{}, xllDm_{};
  bool playAll_ = true;
  std::unique_ptr<SegmentBuffer> buffer_;
};

// Repairs the common-header, set-header and NavI CRCs of a frame in place
// as far as its sizes allow (for fuzzing); true when frame start then passes.
bool repairXllCrcs(std::vector<uint8_t> &frame, bool one2One = true);

}  // namespace zortest
