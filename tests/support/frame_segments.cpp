/*
 * Pads a frame to whole words, keeps it in a buffer owned by the object, and runs the segmenter
 * once over it with the selection taken from a default decoder configuration.
 */
#include "support/frame_segments.h"

#include <cstring>

#include "core/zor_decoder_config.h"

namespace zortest {

FrameSegments::FrameSegments(const std::vector<uint8_t> &frame)
    : state_(std::make_unique<zorSegmentedFrame>()) {
  std::vector<uint8_t> padded = frame;
  // Rounds up to a multiple of four: 1001 bytes become 1004.
  padded.resize((frame.size() + 3) / 4 * 4, 0);
  buffer_ = std::make_unique<SegmentBuffer>(padded);
  zorDecoderConfig config{};
  zorDecoderInitConfig(&config);
  std::memset(state_.get(), 0, sizeof *state_);
  zorSegmentFrameInit(state_.get(), config.substreamId, config.audioPresentation, 0, 0, 0, 0);
  result_ = zorSegmentFrame(state_.get(), &buffer_->segment(), 0, config.activatedAssetMasks);
}

zorAssetSegments *FrameSegments::asset() {
  return state_->nuSelectedAssets > 0 ? &state_->assets[0] : nullptr;
}

}  // namespace zortest
