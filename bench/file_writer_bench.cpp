// The file writer taking 60 s of 5.1 48 kHz 24-bit PCM in 512-sample blocks
// (the frame player's output) into its three paired WAV files, which rewrite
// both lengths on every append; x real time on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/wav_fixture.h"
#include "zor_file_writer.h"
#include "zor_flib_print.h"

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 5625;  // 60 s
constexpr double kSeconds = kBlocks * kBlock / 48000.0;

void BM_FileWriter51To3Files(benchmark::State &state) {
  zor_flib_set_output_sink([](const char *, size_t, void *) {}, nullptr);
  std::vector<std::vector<zorInt32>> samples(6, std::vector<zorInt32>(kBlock));
  zorPCMDescriptor block{};
  block.speakerMask = 0x3F;
  block.numSamples = kBlock;
  for (int s = 0; s < 6; ++s) {
    for (int t = 0; t < kBlock; ++t) samples[s][t] = (s + 1) * 1000 * (t - 256);
    block.bitWidth[s] = 24;
    block.sampleRate[s] = 48000;
    block.sampleBuffer[s] = samples[s].data();
  }
  zortest::TempDir dir;
  for (auto _ : state) {
    ZORDecFileWriterInstance *w = nullptr;
    ZORDecFileWriter_SAPI_Create(&w, dir.file("out.wav").c_str());
    for (int b = 0; b < kBlocks; ++b) ZORDecFileWriter_SAPI_WritePCMData(w, &block);
    ZORDecFileWriter_SAPI_Destroy(w);
  }
  state.counters["x_real_time"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FileWriter51To3Files)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
