// A 5.1 48 kHz trans-encoder stream through the component (stereo 16-bit
// and multichannel PCM), beside the frame parser and frame player fed the
// same stream directly: what the component's thread, tasks and buffer
// round trips add. Run pinned to one core for both threads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "android/component_harness.h"
#include "support/core_bench_stream.h"
#include "support/mixing_streams.h"
#include "zor_flib_print.h"

namespace {

void dropOutput(const char *, size_t, void *) {}

const std::vector<uint8_t> &stream51() {
  static const std::vector<uint8_t> s = [] {
    std::vector<uint8_t> out;
    for (const auto &f : zortest::toneCoreFrames(5, 1, 300.0, 6000.0, 32)) out.insert(out.end(), f.begin(), f.end());
    return out;
  }();
  return s;
}

// One pass of the whole stream: Idle to Executing, the bytes in 4096-byte
// buffers, the end-of-stream buffer awaited, back to Idle.
void playOnce(zortest::Component &c, std::vector<OMX_BUFFERHEADERTYPE *> &in, std::vector<OMX_BUFFERHEADERTYPE *> &out,
              size_t &seen) {
  OMX_COMPONENTTYPE *h = c.h();
  const std::vector<uint8_t> &s = stream51();
  c.toState(OMX_StateExecuting);
  for (auto *b : out) {
    b->nFilledLen = 0;
    b->nOffset = 0;
    h->FillThisBuffer(h, b);
  }
  std::vector<OMX_BUFFERHEADERTYPE *> freeIn = in;
  size_t pos = 0;
  bool ended = false;
  while (!ended) {
    while (!freeIn.empty() && pos < s.size()) {
      OMX_BUFFERHEADERTYPE *b = freeIn.back();
      freeIn.pop_back();
      const size_t n = std::min<size_t>(4096, s.size() - pos);
      std::memcpy(b->pBuffer, s.data() + pos, n);
      pos += n;
      b->nOffset = 0;
      b->nFilledLen = n;
      b->nFlags = pos == s.size() ? OMX_BUFFERFLAG_EOS : 0;
      h->EmptyThisBuffer(h, b);
    }
    if (!c.client().waitReturned(seen + 1)) break;
    const std::vector<OMX_BUFFERHEADERTYPE *> r = c.client().returned();
    for (; seen < r.size(); ++seen) {
      OMX_BUFFERHEADERTYPE *b = r[seen];
      if (b->nInputPortIndex == 0) {
        freeIn.push_back(b);
        continue;
      }
      benchmark::DoNotOptimize(b->pBuffer[b->nOffset]);
      if (b->nFlags & OMX_BUFFERFLAG_EOS) ended = true;
      b->nFlags = 0;
      b->nFilledLen = 0;
      if (!ended) h->FillThisBuffer(h, b);
    }
  }
  c.toState(OMX_StateIdle);
  seen = c.client().returned().size();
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
    std::vector<OMX_BUFFERHEADERTYPE *> in, out;
    for (int k = 0; k < 6; ++k) in.push_back(c.allocate(0));
    for (int k = 0; k < 6; ++k) out.push_back(c.allocate(1));
    c.toState(OMX_StateIdle);
    size_t seen = 0;
    for (auto _ : state) playOnce(c, in, out, seen);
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
      zorUInt32 flags = first ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0;
      first = false;
      for (int call = 0; call < 64; ++call) {
        zorPCMDescriptor *pcm = nullptr;
        if (ZORDecFramePlayer_SAPI_DecodeSubFrame(player, frame, bytes, &flags, nullptr, 0, nullptr, &pcm, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr) != 0)
          break;
        benchmark::DoNotOptimize(pcm);
        if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
      }
    });
  }
  ZORDecFramePlayer_SAPI_Destroy(player);
  ZORDecParser_SAPI_Destroy(parser);
  state.counters["frames/s"] = benchmark::Counter(32.0 * state.iterations(), benchmark::Counter::kIsRate);
  zor_flib_set_output_sink(nullptr, nullptr);
}
BENCHMARK(BM_FramePlayerStream51)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
