// A 5.1 48 kHz trans-encoder stream through the component (stereo 16-bit
// and multichannel PCM), beside the frame parser and frame player fed the
// same stream directly: what the component's thread, tasks and buffer
// round trips add. Run pinned to one core for both threads.
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "frame_player_bench_loop.h"
#include "support/omx_client.h"
#include "support/core_bench_stream.h"
#include "support/mixing_streams.h"
#include "zor_flib_print.h"

namespace {

void dropOutput(const char *, size_t, void *) {}

// CPU time a thread has used, in seconds.
double threadSeconds(pthread_t thread) {
  clockid_t clock;
  timespec t{};
  if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return t.tv_sec + t.tv_nsec * 1e-9;
}

const std::vector<uint8_t> &stream51() {
  static const std::vector<uint8_t> s = [] {
    std::vector<uint8_t> out;
    for (const auto &f : zortest::toneCoreFrames(5, 1, 300.0, 6000.0, 32)) out.insert(out.end(), f.begin(), f.end());
    return out;
  }();
  return s;
}

void BM_ComponentStream51(benchmark::State &state) {
  zor_flib_set_output_sink(dropOutput, nullptr);
  {
    zortest::Component c;
    if (state.range(0)) {
      auto z = zortest::omxRecord<OMX_AUDIO_PARAM_ZORHDTYPE>(0);
      z.nMultiChannelPcm = 1;
      c.h()->SetParameter(c.h(), OMX_IndexParamAudioZorhd, &z);
    }
    // Whole 4096-byte input buffers, the output buffers handed back at once;
    // each pass: Idle to Executing, the stream to its end, back to Idle.
    zortest::OmxPlayOptions opt;
    opt.maxChunk = 4096;
    opt.wholeChunks = true;
    opt.keepOutput = false;
    zortest::OmxStreamClient client(c, opt);
    // The decoder thread's own share, apart from the client's (the
    // framework's side, which the wall time includes).
    const double before = threadSeconds(c.ctx()->thread);
    for (auto _ : state) {
      client.start();
      client.feed(stream51(), true);
      client.finish();
      client.stop();
    }
    state.counters["decoder thread ms"] =
        benchmark::Counter((threadSeconds(c.ctx()->thread) - before) * 1e3 / static_cast<double>(state.iterations()));
    if (client.played().eosBuffers != static_cast<int>(state.iterations())) state.SkipWithError("a pass did not end");
  }
  state.counters["frames/s"] = benchmark::Counter(32.0 * state.iterations(), benchmark::Counter::kIsRate);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_ComponentStream51)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same stream parsed and decoded directly, with the component's settings.
void BM_FramePlayerStream51(benchmark::State &state) {
  zor_flib_set_output_sink(dropOutput, nullptr);
  ZORDecParserInstance *parser = nullptr;
  ZORDecFramePlayerInstance *player = nullptr;
  ZORDecParser_SAPI_Create(&parser);
  ZORDecFramePlayer_SAPI_Create(&player);
  for (auto _ : state) {
    ZORDecParser_SAPI_Deinitialize(parser);
    ZORDecParser_SAPI_Initialize(parser);
    ZORDecParser_SAPI_AllowUnalignedSyncWord(parser);
    ZORDecFramePlayer_SAPI_Deinitialize(player);
    ZORDecFramePlayer_SAPI_Initialize(player);
    ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(player, state.range(0) ? 0 : 2);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(player, 16);
    bool first = true;
    zortest::captureStream(parser, stream51(), [&](zorUInt8 *frame, zorUInt32 bytes) {
      const zorUInt32 flags = first ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0;
      first = false;
      decodeCapturedFrame(player, frame, bytes, flags, [](zorPCMDescriptor *pcm) {
        benchmark::DoNotOptimize(pcm);
        return true;
      });
    });
  }
  ZORDecFramePlayer_SAPI_Destroy(player);
  ZORDecParser_SAPI_Destroy(parser);
  state.counters["frames/s"] = benchmark::Counter(32.0 * state.iterations(), benchmark::Counter::kIsRate);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FramePlayerStream51)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
