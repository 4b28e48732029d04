// Test support: one captured frame cut by the frame segmenter, as the player
// holds it (its own word buffer with zeroed padding), for the digital-output
// stages that read the core segment of the chosen asset.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/zor_segmenter.h"
#include "support/bit_writer.h"

namespace zortest {

class FrameSegments {
 public:
  // Segments `frame` (bytes as captured) with the default selection.
  explicit FrameSegments(const std::vector<uint8_t> &frame);
  FrameSegments(const FrameSegments &) = delete;
  FrameSegments &operator=(const FrameSegments &) = delete;

  int result() const { return result_; }
  // The first selected asset, or null when none was selected.
  zorAssetSegments *asset();

 private:
  std::unique_ptr<SegmentBuffer> buffer_;
  std::unique_ptr<zorSegmentedFrame> state_;
  int result_ = 0;
};

}  // namespace zortest
