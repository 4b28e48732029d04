// HDMI pass-through packing of one frame: a 4000-byte frame of 512 samples
// at 48 kHz on one I2S line, as times real time (a frame lasts 10.67 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "zor_flib_print.h"
#include "zor_omx_hdmi_packer.h"

namespace {

void dropOutput(const char *, size_t, void *) {}

void BM_HdmiPackFrame4000(benchmark::State &state) {
  zor_flib_set_output_sink(dropOutput, nullptr);
  ZorhdHdmiPacker p{};
  p.state = ZOR_HDMI_PACKER_STATE_HD;
  zorOmxHdmiPackerSetUp(&p, nullptr, 4000, 48000, 512);
  std::vector<uint8_t> frame(4000);
  for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(k * 29);
  for (auto _ : state) {
    zorOmxHdmiPackFrame(&p, frame.data(), static_cast<uint32_t>(frame.size()));
    benchmark::DoNotOptimize(p.buf[p.packedLen - 1]);
  }
  if (p.packedLen != 4032) state.SkipWithError("frame not packed");
  state.counters["x real time"] =
      benchmark::Counter(512.0 / 48000.0 * state.iterations(), benchmark::Counter::kIsRate);
  zorOmxHdmiPackerRelease(&p);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_HdmiPackFrame4000);

}  // namespace
