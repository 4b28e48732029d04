// The HDMI pass-through packer over arbitrary timing and frames: the first
// eight bytes give the layout, the rate (one of the table's or any), the
// samples per frame and the frame size; the rest is the frame. The packing
// buffer is allocated to its exact size, so a write past it is caught; the
// packed length never exceeds it, and a packed frame reads back whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zor_omx_hdmi_packer.h"
#include "zor_flib_print.h"

namespace {
void dropOutput(const char *, size_t, void *) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 8) return 0;
  zor_flib_set_output_sink(dropOutput, nullptr);
  const bool four = data[0] & 1;
  const uint32_t rate = (data[0] & 2) ? kZorHdmiSampleRates[data[1] % 16]
                                      : static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16);
  const uint32_t samples = static_cast<uint32_t>(data[4] | data[5] << 8);
  const uint32_t declared = static_cast<uint32_t>(data[6] | data[7] << 8) * ((data[0] & 4) ? 3u : 1u);
  const std::vector<uint8_t> frame(data + 8, data + size);

  ZorhdHdmiPacker p{};
  p.state = ZOR_HDMI_PACKER_STATE_HD;
  p.fourI2S = four ? 1 : 0;
  if (zorOmxHdmiPackerSetUp(&p, nullptr, declared, rate, samples)) {
    if (p.PackFrmSize > p.bufSize) __builtin_trap();
    zorOmxHdmiPackFrame(&p, frame.data(), static_cast<uint32_t>(frame.size()));
    if (p.packedLen > p.bufSize) __builtin_trap();
    if (p.packedLen) {
      // The chunk's length word and the payload with its halves put back.
      const uint8_t *chunk = p.buf + 16;
      const uint32_t length = static_cast<uint32_t>(chunk[2] | chunk[3] << 8);
      if (length < frame.size() || 16 + 4 + length > p.packedLen) __builtin_trap();
      for (size_t k = 0; k < frame.size(); ++k) {
        const size_t word = k / 4, at = k % 4;
        if (chunk[4 + 4 * word + (at ^ 2)] != frame[k]) __builtin_trap();
      }
    }
  }
  zorOmxHdmiPackerRelease(&p);
  zor_flib_set_output_sink(nullptr, nullptr);
  return 0;
}
