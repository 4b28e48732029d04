// Test support: a frame player on the heap, frames decoded through
// ZORDecFramePlayer_SAPI_DecodeSubFrame sub-frame by sub-frame, the PCM of
// every sub-frame gathered per speaker slot.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "support/ca_pipeline.h"
#include "zor_frame_player.h"

namespace zortest {

struct PlayerFrameResult {
  std::vector<int> results;  // of each call, in order
  uint32_t subFrames = 0;    // calls until the out-flags reported the end
};

class FramePlayerHarness {
 public:
  // `configure` runs on the new player before the first decode (its
  // setters mark the re-initialisation the first call performs).
  explicit FramePlayerHarness(const std::function<void(ZORDecFramePlayerInstance *)> &configure = {});
  ~FramePlayerHarness();
  FramePlayerHarness(const FramePlayerHarness &) = delete;
  FramePlayerHarness &operator=(const FramePlayerHarness &) = delete;

  ZORDecFramePlayerInstance *player() { return player_; }

  // Calls DecodeSubFrame (with only the first eleven arguments) until the
  // frame is finished, a call fails, or `maxCalls` calls were made.
  PlayerFrameResult decodeFrame(const std::vector<uint8_t> &frame, uint32_t inFlags = 0, uint32_t maxCalls = 64);
  // Captures every frame of the stream with the frame parser and decodes it.
  std::vector<PlayerFrameResult> decodeStream(const std::vector<uint8_t> &stream);

  const SlotPcm &pcm() const { return pcm_; }
  // Extra downmix outputs A and B, gathered like the PCM output.
  const SlotPcm &extraA() const { return extraA_; }
  const SlotPcm &extraB() const { return extraB_; }
  // The digital output's (left, right) word pairs of every call, in order,
  // and the pairs each call gave.
  const std::vector<std::pair<int32_t, int32_t>> &digital() const { return digital_; }
  const std::vector<uint32_t> &digitalCounts() const { return digitalCounts_; }

 private:
  ZORDecFramePlayerInstance *player_ = nullptr;
  SlotPcm pcm_, extraA_, extraB_;
  std::vector<std::pair<int32_t, int32_t>> digital_;
  std::vector<uint32_t> digitalCounts_;
};

}  // namespace zortest
