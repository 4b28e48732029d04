// Per-sample cost of the player's output stages: 24-to-16-bit conversion,
// the fade-in ramp, the ES downmix of a 5.1 block and the 192-to-96 kHz
// decimator. Counters give time per sample per channel ("n" = nanoseconds);
// the decimator's per output sample. The frame player's decode of the
// shared 5.1 core stream, with the defaults and with outputs A, B and 16
// bits, is reported as x real time beside BM_CADecodeWholeFrame51.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "player/zor_es_downmixer.h"
#include "player/zor_fade_in.h"
#include "player/zor_output_stages.h"
#include "sec_audio_mixing/zor_decimator.h"
#include "support/core_bench_stream.h"
#include "zor_frame_player.h"

namespace {

constexpr zorUInt32 kBlock = 512;
constexpr int kChannels = 6;

struct Block {
  std::vector<std::vector<zorInt32>> source, work;
  zorPCMDescriptor desc{};
  explicit Block(zorUInt32 n = kBlock, zorUInt32 front = 0) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<zorInt32> dist(-(1 << 23), (1 << 23) - 1);
    source.assign(kChannels, std::vector<zorInt32>(front + n));
    for (auto &c : source)
      for (auto &x : c) x = dist(rng);
    work = source;
    desc.speakerMask = 0x3F;
    desc.numSamples = n;
    for (int c = 0; c < kChannels; ++c) {
      desc.sampleBuffer[c] = work[c].data() + front;
      desc.bitWidth[c] = 24;
      desc.sampleRate[c] = 48000;
    }
  }
  void restore() {
    for (int c = 0; c < kChannels; ++c) std::memcpy(work[c].data(), source[c].data(), source[c].size() * 4);
  }
};

void perSampleChannel(benchmark::State &state, int64_t samples, int channels = kChannels) {
  state.counters["per_sample_ch"] = benchmark::Counter(static_cast<double>(samples) * channels,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Convert24To16(benchmark::State &state) {
  Block b;
  int64_t samples = 0;
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) b.desc.bitWidth[c] = 24;
    zorUInt32 mono = 0;
    zorConvertPCMBitWidth(&b.desc, 16, &mono);
    benchmark::DoNotOptimize(b.work[0].data());
    samples += kBlock;
  }
  perSampleChannel(state, samples);
}
BENCHMARK(BM_Convert24To16);

void BM_FadeInRamp(benchmark::State &state) {
  Block b;
  int64_t samples = 0;
  zorUInt32 pos = 0;
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) zorFadeInChannel(b.work[c].data(), kBlock, 4096, pos, 30000, 2000);
    pos = (pos + kBlock) % 4096;
    benchmark::ClobberMemory();
    samples += kBlock;
    if (pos == 0) b.restore();
  }
  perSampleChannel(state, samples);
}
BENCHMARK(BM_FadeInRamp);

void BM_ESDownmix51Covering(benchmark::State &state) {
  // Outputs C L R Ls Rs, the LFE folded into L and R; new gains every frame.
  zorInt32 set[ZOR_ES_SET_WORDS] = {};
  set[2] = 0x20;
  const zorInt32 masks[5] = {0x1, 0x2, 0x4, 0x8, 0x10};
  for (int r = 1; r <= 5; ++r) {
    set[r * 10] = masks[r - 1];
    set[r * 10 + 1] = 30000;
  }
  zorESDownmixer es;
  zorESDownmixerInitialise(&es);
  zorESDownmixerWorkArea work;
  Block b;
  int64_t samples = 0;
  int frame = 0;
  for (auto _ : state) {
    set[2 * 10 + 2] = set[3 * 10 + 2] = (frame & 1) ? 20000 : 12000;
    set[2 * 10 + 1] = (frame & 1) ? 30000 : 26000;
    ++frame;
    zorESDownmixerSetCoefficientMatrix(&es, set);
    zorPCMDescriptor out{};
    zorESDownmixerProcess(&es, &b.desc, &out, &work, kBlock);
    benchmark::DoNotOptimize(out.sampleBuffer[0]);
    samples += kBlock;
  }
  perSampleChannel(state, samples);
}
BENCHMARK(BM_ESDownmix51Covering);

void BM_Decimate192to96(benchmark::State &state) {
  constexpr zorUInt32 kIn = 2048;
  Block b(kIn, 16);
  // Outputs to a buffer of their own, so the input stays as it is.
  std::vector<std::vector<zorInt32>> out(kChannels, std::vector<zorInt32>(kIn / 2));
  zorDecimatorState dec;
  zorDecimatorInitialise(&dec);
  int64_t outputs = 0;
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c)
      zorDecimate192to96_filter(b.work[c].data() + 16, dec.record[c], out[c].data(), kIn);
    benchmark::ClobberMemory();
    outputs += kIn / 2;
  }
  perSampleChannel(state, outputs);
}
BENCHMARK(BM_Decimate192to96);

// Capture from the byte stream, then every sub-frame through the player's
// decode call, as BM_CADecodeWholeFrame51 captures and decodes.
void runPlayer(benchmark::State &state, bool extraOutputs) {
  const auto stream = zortest::fiveOneBenchStream();
  ZORDecFramePlayerInstance *player = nullptr;
  ZORDecParserInstance *parser = nullptr;
  if (ZORDecFramePlayer_SAPI_Create(&player) != 0 || ZORDecParser_SAPI_Create(&parser) != 0) {
    state.SkipWithError("creation failed");
    return;
  }
  if (extraOutputs) {
    ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(player, 0x2);
    ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(player, 16);
  }
  int64_t frames = 0, failed = 0;
  for (auto _ : state) {
    zortest::captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32 bytes) {
      zorUInt32 flags = 0;
      for (int call = 0; call < 64; ++call) {
        zorPCMDescriptor *out = nullptr;
        const zorInt32 rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
            player, frame, bytes, &flags, nullptr, 0, nullptr, &out, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (rc != 0) ++failed;
        if (rc != 0 || !(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
        if (out != nullptr) benchmark::DoNotOptimize(out->sampleBuffer[1]);
        flags = 0;
      }
      ++frames;
    });
    ZORDecParser_SAPI_Initialize(parser);
  }
  ZORDecParser_SAPI_Destroy(parser);
  ZORDecFramePlayer_SAPI_Destroy(player);
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(frames) * zortest::kBenchSamplesPerFrame / 48000, benchmark::Counter::kIsRate);
  state.counters["failed_calls"] = static_cast<double>(failed);
}

void BM_PlayerDecode51(benchmark::State &state) { runPlayer(state, false); }
void BM_PlayerDecode51_OutputsABAnd16Bit(benchmark::State &state) { runPlayer(state, true); }
BENCHMARK(BM_PlayerDecode51);
BENCHMARK(BM_PlayerDecode51_OutputsABAnd16Bit);

}  // namespace
