// Trans-encoder throughput: 5.1 at 48 kHz, reported as x real time, on a
// synthetic programme and on recorded speech.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "support/transenc_streams.h"
#include "zor_transenc1m5.h"

namespace {

constexpr int kFrames = 64;
constexpr size_t kFrame = 512;

// A programme that keeps every stage busy: tones, noise and a bass line.
std::vector<std::vector<zorInt32>> programme(int channels, size_t n) {
  std::mt19937 rng(17);
  std::normal_distribution<double> noise(0, 2e5);
  std::vector<std::vector<zorInt32>> in(static_cast<size_t>(channels), std::vector<zorInt32>(n));
  for (int c = 0; c < channels; ++c)
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / 48000.0;
      const double f = c == channels - 1 ? 60.0 : 220.0 * (c + 1);
      in[static_cast<size_t>(c)][i] =
          static_cast<zorInt32>(2e6 * std::sin(2 * M_PI * f * t) + 5e5 * std::sin(2 * M_PI * 5100 * t) + noise(rng));
    }
  return in;
}

// Encodes the 5.1 input frame after frame, looping over its kFrames frames.
void encode51(benchmark::State &state, const std::vector<std::vector<zorInt32>> &in) {
  zorUInt32 align = 0;
  const zorUInt32 size = ZORTransEnc1m5_Sizeof(&align);
  void *block = std::aligned_alloc(align, (size + align - 1) / align * align);
  ZORTransEnc1m5Instance *enc = ZORTransEnc1m5_Initialize(block);
  ZORTransEnc1m5Config cfg{5, 1, 24, 1, 48000, 0};
  if (ZORTransEnc1m5_Init(enc, &cfg) != 1) {
    state.SkipWithError("init failed");
    std::free(block);
    return;
  }
  std::vector<zorUInt16> out(1024);
  zorUInt32 bytes = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const size_t f = static_cast<size_t>(frames % kFrames);
    const zorInt32 *ptrs[6];
    for (int c = 0; c < 6; ++c) ptrs[c] = in[static_cast<size_t>(c)].data() + f * kFrame;
    benchmark::DoNotOptimize(ZORTransEnc1m5_Encode_Frame(enc, ptrs, out.data(), 512, &bytes));
    ++frames;
  }
  // Real time of one frame: 512 samples at 48 kHz.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) * kFrame / 48000.0, benchmark::Counter::kIsRate);
  state.counters["frames"] = static_cast<double>(frames);
  ZORTransEnc1m5_Deinitialize(enc);
  std::free(block);
}

void BM_TransEncode51At48k(benchmark::State &state) { encode51(state, programme(6, kFrame * kFrames)); }
BENCHMARK(BM_TransEncode51At48k);

// The alsa-utils voice recordings, one per channel.
void BM_TransEncodeSpeech51At48k(benchmark::State &state) {
  const auto in = zortest::speechChannels(6, kFrame * kFrames);
  if (in.empty()) {
    state.SkipWithError("speech recordings not installed (/usr/share/sounds/alsa)");
    return;
  }
  encode51(state, in);
}
BENCHMARK(BM_TransEncodeSpeech51At48k);

}  // namespace
