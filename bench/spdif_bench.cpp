// Digital output: pass-through burst packing of a 512-sample core in the
// player's 16 shares, and the trans-encoder adapter's whole 5.1 path (copy,
// routing, fade-in, encode, queue, bursts), both as x real time at 48 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "spdif_output/zor_spdif_output.h"
#include "support/core_frame_builder.h"
#include "support/frame_segments.h"
#include "transencoder/zor_transencoder_adapter.h"

namespace {

// Owns the left and right output buffers and hands their storage to the controller. The vectors
// are declared first and so have their full size when the constructor body takes their addresses;
// they must not be resized while c is in use.
struct Controller {
  std::vector<zorInt32> left = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS);
  std::vector<zorInt32> right = std::vector<zorInt32>(ZOR_SPDIF_BUFFER_WORDS);
  zorSPDIFController c{};
  Controller() {
    zorInt32 *const buffers[2] = {left.data(), right.data()};
    zorSPDIFInitialiseController(&c, buffers);
  }
};

// One iteration packs one whole core frame, cut into as many shares as the benchmark argument
// says. The figures for 1, 2 and 16 shares cover the same audio, so they differ only by the cost
// of the splitting.
void BM_SpdifPassThroughPacking(benchmark::State &state) {
  const zorUInt32 parts = static_cast<zorUInt32>(state.range(0));
  zortest::CoreFrameHeader h;
  h.fsize = 1999;
  auto frame = zortest::buildCoreFrame(h);
  std::mt19937 rng(5);
  // The first 16 bytes stay as buildCoreFrame wrote them. The rest becomes pseudo-random data, the
  // same in each run because the seed is fixed.
  for (size_t i = 16; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(rng());
  zortest::FrameSegments seg(frame);
  Controller out;
  int64_t frames = 0;
  for (auto _ : state) {
    // Set once per frame, before its first share; the calls below then pass only the share's index
    // and the number of shares.
    zorSPDIFSetupCoreSegmentPointer(&out.c, seg.asset());
    for (zorUInt32 i = 0; i < parts; ++i) {
      zorSPDIFPrepareSubSubFrameOutput(&out.c, i, parts);
      benchmark::DoNotOptimize(out.left.data());
    }
    ++frames;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) * 512 / 48000.0, benchmark::Counter::kIsRate);
}
// 1 share; 2, the player's sub-frames of a 512-sample core; 16 small ones.
BENCHMARK(BM_SpdifPassThroughPacking)->Arg(1)->Arg(2)->Arg(16);

// Same programme as the library's own benchmark (BM_TransEncode51At48k):
// tones, noise and a bass line.
std::vector<std::vector<zorInt32>> programme(size_t n) {
  std::mt19937 rng(17);
  std::normal_distribution<double> noise(0, 2e5);
  std::vector<std::vector<zorInt32>> in(6, std::vector<zorInt32>(n));
  for (int c = 0; c < 6; ++c)
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / 48000.0;
      // Channels 0 to 4 get 220, 440, 660, 880 and 1100 Hz; channel 5, the LFE slot, gets the 60
      // Hz bass line.
      const double f = c == 5 ? 60.0 : 220.0 * (c + 1);
      // The two tones peak at 2.5e6 together and the noise deviates by 2e5, so the sum stays far
      // below the 24-bit limit of 8388608.
      in[static_cast<size_t>(c)][i] =
          static_cast<zorInt32>(2e6 * std::sin(2 * M_PI * f * t) + 5e5 * std::sin(2 * M_PI * 5100 * t) + noise(rng));
    }
  return in;
}

void BM_TransEncodeAdapter51At48k(benchmark::State &state) {
  constexpr int kFrames = 64;
  constexpr size_t kBlock = 512;
  zorTransEncoderConfig config{};
  // Fills in the defaults, so enabled has to be set after it.
  zorTransEncoderInitConfig(&config);
  config.enabled = 1;
  auto te = std::make_unique<zorTransEncoderState>();
  if (zorInitialiseTransEncoder(te.get(), &config) != 1) {
    state.SkipWithError("init failed");
    return;
  }
  // The player's slots: C L R Ls Rs LFE.
  const auto in = programme(kBlock * kFrames);
  Controller out;
  int64_t frames = 0;
  for (auto _ : state) {
    // Walks through the 64 frames and starts again: iteration 64 uses frame 0.
    const size_t f = static_cast<size_t>(frames % kFrames);
    // Zeroed for each frame, so slots beyond the six filled below hold null buffers and zero
    // rates. The mask 0x3F has one bit for each filled slot.
    zorPCMDescriptor d{};
    d.speakerMask = 0x3F;
    d.numSamples = kBlock;
    for (int s = 0; s < 6; ++s) {
      // The descriptor takes non-const pointers, hence the cast. It points straight into the
      // programme: frame 3 starts at sample 1536.
      d.sampleBuffer[s] = const_cast<zorInt32 *>(in[static_cast<size_t>(s == 5 ? 5 : s)].data()) + f * kBlock;
      d.bitWidth[s] = 24;
      d.sampleRate[s] = 48000;
    }
    zorPerformTransEncode(te.get(), nullptr, &d, kBlock);
    // Must follow the encode call, since it takes its output from the encoder state just updated.
    zorSPDIFPrepareTranscoderOutput(&out.c, te.get(), 1);
    benchmark::DoNotOptimize(out.left.data());
    ++frames;
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) * kBlock / 48000.0, benchmark::Counter::kIsRate);
  // Runs before te goes out of scope, as the unique_ptr frees only the memory of the state itself.
  zorDeInitialiseTransEncoder(te.get());
}
BENCHMARK(BM_TransEncodeAdapter51At48k);

}  // namespace
