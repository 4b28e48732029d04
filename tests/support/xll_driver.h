// Test support: runs lossless frames through one decoder instance in the
// CA decoder's order (frame end of the last good frame, frame start, per
// sub-sub-frame a partial decode of each decoded set, scalable-LSB set-up,
// combination, the LSB stage, downmix reversal or target scaling, placement
// into output slots) and collects each
// decoded channel's PCM.
#pragma once

#include <cstdint>
#include <vector>

#include "extensions/xll/zor_xll_decoder.h"
#include "support/xll_harness.h"

namespace zortest {

struct XllDecodeResult {
  // Per decoded channel (output order of the sets, one after the other), or
  // per loudspeaker feed of a rendered sound field.
  std::vector<std::vector<int32_t>> channels;
  std::vector<int> frameStarts;  // frame start results
  int failedFrames = 0;          // frames whose lossless decode failed
  uint32_t speakerMask = 0;      // output slots the last sub-sub-frame's placement filled
};

class XllDriver {
 public:
  // A representation type of 1 without one-to-one mapping is a sound field:
  // the driver renders it into loudspeaker feeds as the CA decoder does.
  explicit XllDriver(bool one2One = true, uint8_t representationType = 0);
  ~XllDriver();
  XllDriver(const XllDriver &) = delete;
  XllDriver &operator=(const XllDriver &) = delete;
  // Decodes `band` (0, or 1 of a two-band set) of each frame in turn.
  XllDecodeResult decode(const std::vector<std::vector<uint8_t>> &frames, uint32_t band = 0);
  zorDecoderXLLInstance *instance() { return harness_.instance(); }
  // Its downmixers (speakerOut) choose how many sets frame start keeps.
  XllHarness &harness() { return harness_; }
  // The band-1 decimation history taps (7 per channel) the frames carried.
  const zorInt32 *historyTaps() const { return taps_; }

 private:
  XllHarness harness_;
  bool previousValid_ = false;
  zorInt32 taps_[2 * ZOR_XLL_HISTORY_BLOCK_WORDS] = {};
  zorUInt32 values_[ZOR_XLL_HISTORY_VALUES] = {};
  // Loudspeaker feeds past the decoded channels.
  zorInt32 feeds_[ZOR_XLL_MAX_CHANNELS][ZOR_XLL_BUFFER_SAMPLES] = {};
};

}  // namespace zortest
