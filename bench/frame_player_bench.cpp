// Frame-player life: creating one on the heap, and the re-initialisation a
// stream change costs (de-initialise, flush, initialise), in microseconds on
// one core. Decoding: the 5.1 48 kHz stream of the CA decode benchmark,
// captured and decoded through the decode call, x real time on one core (to
// set beside BM_CADecodeWholeFrame51).
#include <benchmark/benchmark.h>

#include <vector>

#include "frame_player_bench_loop.h"
#include "support/core_bench_stream.h"
#include "zor_parser.h"

#include "common/zor_debug.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_player.h"
#include "zor_flib_print.h"
#include "zor_frame_player.h"

namespace {

// Initialisation turns the log on; what it prints is not what is measured.
void discard(const char *, size_t, void *) {}
void quiet() {
  zor_flib_set_output_sink(&discard, nullptr);
  zorDebugDisableAllPriorities();
}

void BM_FramePlayerCreate(benchmark::State &state) {
  quiet();
  for (auto _ : state) {
    ZORDecFramePlayerInstance *h = nullptr;
    ZORDecFramePlayer_SAPI_Create(&h);
    quiet();
    benchmark::DoNotOptimize(h);
    ZORDecFramePlayer_SAPI_Destroy(h);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FramePlayerCreate)->Unit(benchmark::kMicrosecond);

void BM_FramePlayerReinitialise(benchmark::State &state) {
  std::vector<uint64_t> mem(ZORDecFramePlayer_SAPI_GetSizeOf() / 8 + 1);
  ZORDecFramePlayerInstance *h = nullptr;
  quiet();
  ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, mem.data(), nullptr, nullptr);
  quiet();
  for (auto _ : state) {
    zorDeinitialisePlayer(&h->player);
    zorPlayer_Flush(&h->player);
    benchmark::DoNotOptimize(zorInitialisePlayer(&h->player, &h->config));
  }
  ZORDecFramePlayer_SAPI_Deinitialize(h);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FramePlayerReinitialise)->Unit(benchmark::kMicrosecond);

// Capture, then every sub-frame of the frame through the decode call.
void runDecode(benchmark::State &state, bool neutral) {
  const std::vector<uint8_t> stream = zortest::fiveOneBenchStream();
  ZORDecFramePlayerInstance *h = nullptr;
  quiet();
  ZORDecFramePlayer_SAPI_Create(&h);
  quiet();
  ZORDecFramePlayer_SAPI_Config_EnableLossyMode(h);
  if (neutral) {
    ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
    ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
  }
  ZORDecParserInstance *parser = nullptr;
  ZORDecParser_SAPI_Create(&parser);
  int64_t frames = 0, failures = 0;
  for (auto _ : state) {
    zortest::captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32 bytes) {
      if (!decodeCapturedFrame(h, frame, bytes, 0, [](zorPCMDescriptor *out) {
            benchmark::DoNotOptimize(out->sampleBuffer[1][17]);
            return true;
          }))
        ++failures;
      ++frames;
    });
    ZORDecParser_SAPI_Initialize(parser);
  }
  ZORDecParser_SAPI_Destroy(parser);
  ZORDecFramePlayer_SAPI_Destroy(h);
  zor_flib_set_output_sink(nullptr, nullptr);
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(frames) * zortest::kBenchSamplesPerFrame / 48000.0, benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}

void BM_FramePlayerDecodeSubFrame51(benchmark::State &state) { runDecode(state, false); }
void BM_FramePlayerDecodeSubFrame51_Neutral(benchmark::State &state) { runDecode(state, true); }
BENCHMARK(BM_FramePlayerDecodeSubFrame51);
BENCHMARK(BM_FramePlayerDecodeSubFrame51_Neutral);

}  // namespace
