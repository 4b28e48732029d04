// Arbitrary residual and tonal payloads in writer frames through the
// synthesis harness:
// the geometry from the first bytes, then chunks (id from a byte, payload
// of the length that follows), two frames decoded through the tonal reader
// and the filter bank. Bit 7 of the first byte selects spatial mode; an id-11
// chunk is then read as the stream replace map.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/lbr_tonal_writer.h"

using namespace zortest::lbr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  static const uint32_t kModes[] = {LBR_UPSAMPLE_NONE, LBR_UPSAMPLE_1_5X, LBR_UPSAMPLE_2X,
                                    LBR_UPSAMPLE_3X,   LBR_UPSAMPLE_4X,   LBR_UPSAMPLE_8X};
  Geometry g;
  g.rangeIndex = data[0] & 3;
  g.upsampleMode = kModes[((data[0] >> 2) & 31) % 6];
  g.spatialMode = (data[0] & 0x80) != 0;
  if (lbrdec_FilterbankBlockSize(8 << g.rangeIndex, g.upsampleMode) == 0) g.upsampleMode = LBR_UPSAMPLE_NONE;
  g.codedChannels = 1 + (data[1] & 3);
  g.nonLfeChannels = g.codedChannels + (g.spatialMode ? 2 : (data[1] >> 2) & 1);
  const int n = 8 << g.rangeIndex;
  g.lowBand = (data[2] >> 5) * n / 8 + 2;
  g.band14k = ((data[2] >> 3) & 3) == 0 ? n : g.lowBand + 2;
  g.highBand = (data[1] >> 6) * n / 4 + 1;
  SynthesisHarness h(g);
  LBRDEC_Decoder &d = h.decoder();
  d.strictValues = (data[1] >> 3) & 1;
  d.extendedDownmix = g.spatialMode ? 0 : (data[1] >> 4) & 1;
  d.stereoDownmixOnly = g.spatialMode ? 0 : (data[1] >> 5) & 1;
  d.downmixChannelB = (data[2] & 1) ? 0 : -1;
  d.downmixChannelAOrder = static_cast<int8_t>((data[2] >> 1) & 3);
  d.downmixChannelBOrder = (data[2] & 1) ? static_cast<int8_t>((data[2] >> 3) & 3) : -1;

  FrameRecord f;
  f.id = 6;
  size_t at = 3;
  while (at + 2 <= size && f.chunks.size() < 12) {
    ChunkRecord c;
    const uint8_t ids[] = {14,   0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x1B,
                           0x30, 0x40, 0x50, 0x60, 0x31, 0x41, 0x51, 0x61, 0x3F, 0x6E, 11};
    c.id = ids[data[at] % 21];
    const size_t n = data[at + 1];
    at += 2;
    const size_t take = n < size - at ? n : size - at;
    c.payload.assign(data + at, data + at + take);
    at += take;
    f.chunks.push_back(c);
  }
  h.runFrame(buildFrame(f));
  h.runFrame({});
  return 0;
}
