// Seed streams of the frame-player fuzz targets: builder core frames (1, 2
// and 5 channels, with and without LFE), a core carried in a substream
// asset, XLL and LBR assets, and trans-encoder frames of tones, each with
// the configuration byte it is tried under.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zortest {

std::vector<std::pair<uint8_t, std::vector<uint8_t>>> framePlayerSeedStreams();

}  // namespace zortest
