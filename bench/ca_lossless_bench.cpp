// Lossless streams along the whole decode path: frame capture by the parser,
// segmenting, the CA decoder (core, lossless decode, mapping) and its downmix
// stage with the lossless output stage. 24-bit 5.1 at 48 kHz lossless only
// (sets of 2 and 4 channels) and over a trans-encoded core, 24-bit stereo at
// 96 kHz; the hybrid stream with its core played (max-6-channel mode) and
// its core frames alone, for the core's share. MB/s of PCM at
// 3 bytes a sample and audio seconds per second ("x_realtime"); beside them
// `flac -d` of the same PCM looped to 60 s, one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/zor_debug.h"
#include "core/zor_ca_decoder.h"
#include "core/zor_core_output.h"
#include "player/zor_segmenter.h"
#include "support/ca_pipeline.h"
#include "support/core_bench_stream.h"
#include "flac_bench_loop.h"
#include "support/hybrid_streams.h"
#include "zor_parser.h"

namespace {

using namespace zortest;

constexpr uint32_t C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20;
constexpr double kSeconds = 4;

// Recorded speech with dither in the low bits (24-bit), or tones when the
// recordings are missing.
std::vector<PcmChannel> programme(int channels, size_t samples) {
  std::vector<PcmChannel> pcm = speechChannels(channels, samples);
  if (pcm.empty()) {
    pcm.assign(static_cast<size_t>(channels), PcmChannel(samples));
    for (int c = 0; c < channels; ++c)
      for (size_t i = 0; i < samples; ++i)
        pcm[c][i] = static_cast<int32_t>(std::lround(3e6 * std::sin(0.002 * (c + 1) * static_cast<double>(i))));
  }
  std::mt19937 rng(5);
  for (auto &c : pcm)
    for (int32_t &v : c) v += static_cast<int32_t>(rng() & 255u) - 128;
  return pcm;
}

enum class Kind { kLossless51, kHybrid51, kCoreOfHybrid51, kLossless96, kHybrid51CorePlayed };

struct Stream {
  std::vector<uint8_t> bytes;
  std::vector<PcmChannel> pcm;
  uint32_t rate = 48000;
  size_t samples = 0;
  uint32_t mode = 1;
  uint32_t max6 = 0;
};

const Stream &streamOf(Kind kind) {
  static std::unique_ptr<Stream> made[5];
  auto &s = made[static_cast<int>(kind)];
  if (s) return *s;
  s = std::make_unique<Stream>();
  s->rate = kind == Kind::kLossless96 ? 96000 : 48000;
  s->samples = static_cast<size_t>(s->rate * kSeconds);
  if (kind == Kind::kLossless96 || kind == Kind::kLossless51) {
    const bool stereo = kind == Kind::kLossless96;
    s->pcm = programme(stereo ? 2 : 6, s->samples);
    XllEncodeLayout layout;
    XllEncodeSet a;
    a.sampleRateIndex = stereo ? 13 : 12;
    a.channelMask = L | R;
    a.pairwise = true;
    layout.sets = {a};
    if (!stereo) {
      XllEncodeSet b = a;
      b.numChannels = 4;
      b.channelMask = C | Ls | Rs | LFE;
      b.pairwise = true;
      layout.sets.push_back(b);
    }
    XllEncodeInput in;
    in.pcm = s->pcm;
    std::vector<std::vector<uint8_t>> frames;
    for (const auto &f : xllEncode(layout, in))
      frames.push_back(alignedXllSubstream(f, 1, a.sampleRateIndex, static_cast<uint16_t>(s->pcm.size())));
    s->bytes = concatFrames(frames);
    return *s;
  }
  // Core order C L R Ls Rs, then the LFE.
  s->pcm = programme(6, s->samples);
  const HybridStream h = buildHybrid({5, 1, 48000, {{L, R}, {C, Ls, Rs, LFE}}}, s->pcm, static_cast<int>(s->samples / 512));
  s->bytes = concatFrames(kind == Kind::kCoreOfHybrid51 ? h.cores : h.frames);
  if (kind == Kind::kCoreOfHybrid51) s->mode = 0;
  // Max-6-channel mode parses the lossless header and plays the core, with
  // the synthesis the hybrid stream chose: the core's part of the hybrid.
  if (kind == Kind::kHybrid51CorePlayed) s->max6 = 1;
  return *s;
}

struct Decoder {
  std::vector<uint8_t> memory = std::vector<uint8_t>(zorCADecoder_GetSizeOf(nullptr));
  zorCADecoderInstance *inst = nullptr;
  zorDecoderConfig config{};
  std::unique_ptr<zorSegmentedFrame> seg = std::make_unique<zorSegmentedFrame>();
  zorPreviousFrame prev{};
  ZORDecParserInstance *parser = nullptr;
  Decoder(uint32_t mode, uint32_t max6) {
    zorCADecoder_Create(&inst, memory.data(), nullptr, nullptr, nullptr);
    zorDecoderInitConfig(&config);
    config.mode = mode;
    config.max6ChannelMode = max6;
    zorInitialiseDecoder(inst, &config);
    std::memset(seg.get(), 0, sizeof *seg);
    zorSegmentFrameInit(seg.get(), -1, -1, 0, 0, 0, max6);
    ZORDecParser_SAPI_Create(&parser);
  }
  ~Decoder() {
    ZORDecParser_SAPI_Destroy(parser);
    zorCADecoder_Destroy(inst, nullptr);
  }
  // Samples of slot L decoded.
  size_t run(const std::vector<uint8_t> &stream) {
    size_t decoded = 0;
    captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32 bytes) {
      std::vector<zorUInt32> words((bytes + 3) / 4 + 2, 0);
      std::memcpy(words.data(), frame, bytes);
      zorBitstreamSegment fs;
      zorBitstreamInitSegment(words.data(), (bytes + 3) / 4, &fs);
      const zorBitstreamPosition end{bytes / 4, static_cast<zorUInt8>((bytes % 4) * 8)};
      zorBitstreamSetEndToPosition(&fs, &end);
      zorSegmentFrame(seg.get(), &fs, 0, nullptr);
      if (seg->nuSelectedAssets == 0) return;
      zorAssetSegments *asset = &seg->assets[0];
      zorUInt32 total = 0;
      inst->frameFailed = 0;
      zorCAFrameParser(inst, asset, &total, 0, &prev, 0);
      zorPCMDescriptor *out = nullptr;
      for (zorUInt32 k = 0; k < total; ++k) {
        zorDecodeSubSubFrame(inst, &prev, asset, 0, &out);
        zorCoreOutputStage stage;
        zorCoreOutputPrevious previous;
        zorCADecoderOutputStage(inst, &stage);
        zorCADecoderOutputPrevious(&prev, &previous);
        zorUInt32 changed = 0;
        zorDecoderPerformDownmix(&stage, &previous, asset, total, out, &changed);
        decoded += out->numSamples;
        benchmark::DoNotOptimize(out->sampleBuffer[ZOR_PCM_SLOT_L][7]);
      }
      zorRecordPreviousFrameDetails(&prev, ZOR_DECODER_TYPE_CA, inst, asset, out, 6);
    });
    ZORDecParser_SAPI_Initialize(parser);
    return decoded;
  }
};

void BM_CALosslessPath(benchmark::State &state, Kind kind) {
  zorDebugDisableAllPriorities();
  const Stream &s = streamOf(kind);
  Decoder d(s.mode, s.max6);
  size_t decoded = 0;
  for (auto _ : state) decoded += d.run(s.bytes);
  if (decoded < state.iterations() * s.samples) {
    state.SkipWithError(("stream did not decode whole: " + std::to_string(decoded) + " of " + std::to_string(state.iterations() * s.samples)).c_str());
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(decoded * s.pcm.size() * 3));
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(decoded) / s.rate, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_CALosslessPath, lossless_5_1_48k, Kind::kLossless51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CALosslessPath, hybrid_5_1_48k, Kind::kHybrid51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CALosslessPath, hybrid_5_1_48k_core_played, Kind::kHybrid51CorePlayed)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CALosslessPath, core_of_hybrid_5_1_48k, Kind::kCoreOfHybrid51)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CALosslessPath, lossless_stereo_96k, Kind::kLossless96)->Unit(benchmark::kMillisecond);

void BM_CALosslessFlac(benchmark::State &state, Kind kind) {
  const Stream &s = streamOf(kind);
  const FlacReference flac(s.pcm, s.rate, 60.0, kind == Kind::kLossless96 ? "ca96" : "ca48");
  if (!flac.ok()) {
    state.SkipWithError("flac not installed");
    return;
  }
  runFlacDecodeLoop(state, flac);
}
BENCHMARK_CAPTURE(BM_CALosslessFlac, pcm_5_1_48k, Kind::kLossless51)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CALosslessFlac, pcm_stereo_96k, Kind::kLossless96)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
