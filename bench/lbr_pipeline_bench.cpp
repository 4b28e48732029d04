// Capture to PCM of a 5.1 48 kHz LBR stream of the test encoder (recorded
// speech through the residual path, a tone on the LFE), through the frame
// parser and the frame player, mixed to stereo or kept at 5.1; beside it the
// decoder instance alone on the same frames. Counter x_realtime: seconds of
// programme decoded per second on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "frame_player_bench_loop.h"
#include "support/core_bench_stream.h"
#include "support/lbr_encoder.h"
#include "support/lbr_pipeline.h"
#include "zor_flib_print.h"
#include "zor_lbr_decoder.h"

namespace {

using zortest::lbr::EncoderLayout;

constexpr int kFrames = 16;  // 4096 samples each

EncoderLayout layout51() {
  EncoderLayout l;
  l.channels = 6;
  l.lfe = true;
  return l;
}

const std::vector<std::vector<uint8_t>> &frames51() {
  static const std::vector<std::vector<uint8_t>> f = [] {
    const EncoderLayout l = layout51();
    const size_t n = static_cast<size_t>(kFrames * l.frameSamples());
    std::vector<std::vector<double>> x = zortest::speechAtCodedRate(l, n, 0.5);
    if (x.empty()) x.assign(6, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i) x[3][i] = 1e6 * std::cos(2 * M_PI * 45.0 * static_cast<double>(i) / 48000);
    return zortest::lbr::LbrEncoder(l).encodePcm(x);
  }();
  return f;
}

const std::vector<uint8_t> &stream51() {
  static const std::vector<uint8_t> s = zortest::lbrStream(layout51(), frames51());
  return s;
}

void dropOutput(const char *, size_t, void *) {}

void realTime(benchmark::State &state) {
  const double seconds = kFrames * layout51().frameSamples() / 48000.0;
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * seconds, benchmark::Counter::kIsRate);
}

// Arg: the player's speaker-out setting (2: the front pair, 0: the stream's
// 5.1).
void BM_LbrPlayer51(benchmark::State &state) {
  zor_flib_set_output_sink(dropOutput, nullptr);
  ZORDecParserInstance *parser = nullptr;
  ZORDecFramePlayerInstance *player = nullptr;
  ZORDecParser_SAPI_Create(&parser);
  ZORDecFramePlayer_SAPI_Create(&player);
  const std::vector<uint8_t> &stream = stream51();
  for (auto _ : state) {
    ZORDecParser_SAPI_Deinitialize(parser);
    ZORDecParser_SAPI_Initialize(parser);
    ZORDecFramePlayer_SAPI_Deinitialize(player);
    ZORDecFramePlayer_SAPI_Initialize(player);
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(player, static_cast<zorUInt32>(state.range(0)));
    zortest::captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32 bytes) {
      decodeCapturedFrame(player, frame, bytes, 0, [](zorPCMDescriptor *pcm) {
        benchmark::DoNotOptimize(pcm);
        return true;
      });
    });
  }
  ZORDecFramePlayer_SAPI_Destroy(player);
  ZORDecParser_SAPI_Destroy(parser);
  realTime(state);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_LbrPlayer51)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The decoder instance alone: whole frames to 24-bit per-channel PCM.
void BM_LbrInstance51(benchmark::State &state) {
  const EncoderLayout l = layout51();
  LBRDEC_Decoder *d = nullptr;
  LBRDEC_Allocate(&d);
  LBRDEC_InitParams p{};
  p.version = 0x0801;
  p.channels = 6;
  p.sampleRate = 48000;
  p.bitRate = l.effectiveBitRate();
  p.flags = LBRDEC_FLAG_24BIT | LBRDEC_FLAG_NON_INTERLEAVED | LBRDEC_FLAG_LFE;
  std::vector<std::vector<uint8_t>> frames = frames51();
  for (auto &f : frames) f.resize(f.size() + 8, 0);
  std::vector<std::vector<uint8_t>> pcm(6, std::vector<uint8_t>(3 * 4096));
  std::vector<LBR_Buffer> outs(6);
  for (auto _ : state) {
    LBRDEC_InitParams q = p;
    LBRDEC_Initialize(d, &q);
    for (auto &f : frames) {
      for (int c = 0; c < 6; ++c) outs[static_cast<size_t>(c)] = {3 * 4096, pcm[static_cast<size_t>(c)].data()};
      LBR_Buffer in{static_cast<zorUInt32>(f.size() - 8), f.data()};
      benchmark::DoNotOptimize(LBRDEC_DecodeFrame(d, &in, outs.data(), nullptr));
    }
  }
  LBRDEC_Free(&d);
  realTime(state);
}
BENCHMARK(BM_LbrInstance51)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
