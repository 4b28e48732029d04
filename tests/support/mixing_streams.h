// Test support for the secondary-audio mixer: core frames of the project's
// trans-encoder wrapped in extension-substream assets that carry mixing
// metadata or one-to-one mixing, captured as the parser delivers them, and
// a frame player driven with a primary and a secondary stream.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/substream_builder.h"
#include "zor_frame_player.h"

namespace zortest {

struct CommentaryAsset {
  uint16_t totalChannels = 2;
  uint16_t activityMask = 0x2;           // the commentary's own layout
  std::vector<uint16_t> mixOutMasks{0x2};  // the header's configurations
  std::optional<AssetMixing> mixing;
  std::optional<AssetOneToOneMixing> oneToOne;
  bool decodeInSecondary = false;
};

// A 48 kHz core frame carried in one substream asset as described; the
// frame ends on a 32-bit boundary, where the parser looks for the next sync.
std::vector<uint8_t> wrapCommentaryCore(const std::vector<uint8_t> &coreFrame, const CommentaryAsset &asset);

// The frames as the frame parser captures them from their concatenation.
std::vector<std::vector<uint8_t>> capturedFrames(const std::vector<std::vector<uint8_t>> &frames);

// `frames` frames of a sine per channel (channel c at (c + 1) x baseFreq),
// trans-encoded at 48 kHz.
std::vector<std::vector<uint8_t>> toneCoreFrames(int channels, int lfe, double baseFreq, double amplitude,
                                                 int frames);

// Decodes the primary frames through `player`, offering the secondary frames
// in turn whenever the last call's secondary flags allow a new one. Each
// call's PCM is appended to `pcm` when given; returns the number of failed
// calls.
int decodeWithSecondary(ZORDecFramePlayerInstance *player, const std::vector<std::vector<uint8_t>> &primaryFrames,
                        const std::vector<std::vector<uint8_t>> &secondaryFrames, SlotPcm *pcm);

}  // namespace zortest
