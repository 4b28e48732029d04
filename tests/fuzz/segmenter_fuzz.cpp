// Arbitrary captured frames through the segmenter: every segment it hands
// out must lie inside the frame (or inside its split-component buffers).
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_debug.h"
#include "player/zor_segmenter.h"

namespace {

int64_t bitsOf(const zorBitstreamPosition &p) { return int64_t{p.dword} * 32 + p.bit; }

void checkInside(const zorBitstreamSegment &s, const zorUInt32 *base, int64_t endBits) {
  if (!s.pBitstream) return;
  if (s.pBitstream != base) return;  // split-component buffer: bounded by its own capacity
  if (bitsOf(s.start) > bitsOf(s.end) || bitsOf(s.end) > endBits) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 2) return 0;
  static auto state = std::make_unique<zorSegmentedFrame>();
  std::memset(state.get(), 0, sizeof *state);
  // First byte: configuration; the rest is the frame, segmented three times
  // so that split components carry over between frames.
  const uint8_t cfg = data[0];
  zorSegmentFrameInit(state.get(), (cfg & 1) ? -1 : (cfg >> 1) & 3, (cfg & 1) ? -1 : (cfg >> 3) & 1,
                      (cfg >> 4) & 1, 0, (cfg >> 5) & 1, (cfg >> 6) & 1);
  const uint8_t mask[4] = {data[1], static_cast<uint8_t>(cfg), 1, 0};
  const size_t bytes = size - 2;
  for (int round = 0; round < 3; ++round) {
    std::vector<zorUInt32> buf((bytes + 3) / 4 + 2, 0);
    std::memcpy(buf.data(), data + 2, bytes);
    zorBitstreamSegment seg;
    zorBitstreamInitSegment(buf.data(), static_cast<zorUInt32>((bytes + 3) / 4), &seg);
    const zorBitstreamPosition end{static_cast<zorUInt32>(bytes / 4), static_cast<zorUInt8>((bytes % 4) * 8)};
    zorBitstreamSetEndToPosition(&seg, &end);
    (void)zorSegmentFrame(state.get(), &seg, cfg >> 7, mask);
    if (state->nuSelectedAssets > ZOR_SEGMENTER_MAX_ASSETS) __builtin_trap();
    for (zorUInt32 j = 0; j < state->nuSelectedAssets; ++j)
      for (int c = 0; c < ZOR_ASSET_NUM_COMPONENTS; ++c)
        if (state->assets[j].bPresent[c]) checkInside(*state->assets[j].pSegment[c], buf.data(), int64_t(bytes) * 8);
  }
  return 0;
}
