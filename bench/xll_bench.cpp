// Lossless frame start: common header, the channel-set headers and the NavI
// table with every CRC, for a 5.1 frame of two sets (stereo primary, then
// four channels) with 16 segments.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "extensions/xll/zor_xll_downmix.h"
#include "support/bit_writer.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

std::vector<uint8_t> fiveOneFrame() {
  XllFrameRecord f;
  f.log2SegmentsPerFrame = 4;
  f.log2SamplesPerSegment = 6;
  f.bandCrcMode = 1;
  XllChSetRecord front, rest;
  front.channelMask = 0x6;
  front.pairwise = true;
  front.channelOrder = {0, 1};
  front.pairCoeffs = {-8};
  front.adaptiveOrder = {8, 8};
  front.rcIndices = {{90, -40, 20, -10, 5, -3, 2, -1}, {88, -42, 21, -9, 4, -2, 1, 0}};
  rest.numChannels = 4;
  rest.residualEncodeMask = 0xF;
  rest.channelMask = 0x39;
  rest.primary = false;
  rest.adaptiveOrder = {8, 2, 8, 8};
  rest.rcIndices = {{80, -30, 10, -5, 2, -1, 1, 0}, {50, -5}, {80, -30, 10, -5, 2, -1, 1, 0},
                    {80, -30, 10, -5, 2, -1, 1, 0}};
  f.sets = {front, rest};
  // Payloads of a realistic size: 16-bit fields.
  f.segmentSizeBits = 16;
  f.payloads.assign(1, std::vector<std::vector<std::vector<uint8_t>>>(16));
  for (auto &seg : f.payloads[0]) seg = {std::vector<uint8_t>(400, 0x11), std::vector<uint8_t>(800, 0x22)};
  return buildXll(f).bytes;
}

void BM_XllFrameStart51(benchmark::State &state) {
  zorDebugDisableAllPriorities();
  const std::vector<uint8_t> bytes = fiveOneFrame();
  SegmentBuffer buffer(layoutBytes(bytes, Layout::kWords32), bytes.size() * 8);
  XllHarness harness;
  zorDecoderLossLessContext &ctx = harness.context();
  for (auto _ : state) {
    zorBitstreamSegment seg = buffer.segment();
    ctx.segment = &seg;
    zorUInt32 bands = 0, sets = 0, valid = 0;
    if (!zorDecoderLossLessFrameStart(&ctx, &bands, &sets, nullptr, nullptr, &valid)) {
      state.SkipWithError("frame start failed");
      break;
    }
    benchmark::DoNotOptimize(sets);
  }
}
BENCHMARK(BM_XllFrameStart51);

}  // namespace

// Lossless decode of recorded speech: 24-bit 5.1 at 48 kHz (sets of 2 and
// 4 channels) and 24-bit stereo at 96 kHz, through the frame cycle in the CA
// decoder's order; MB/s of PCM at 3 bytes a sample, and audio seconds per
// second ("x_realtime"). Beside it, `flac -d` of the same PCM (60 s looped,
// encoded by flac at its default level) to /dev/null, timed in the same run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "flac_bench_loop.h"
#include "support/transenc_streams.h"
#include "support/xll_encoder.h"

namespace {

struct SpeechStream {
  std::vector<std::vector<int32_t>> pcm;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::unique_ptr<SegmentBuffer>> buffers;
  uint32_t rate = 48000;
  size_t samples = 0;
};

std::vector<std::vector<int32_t>> speech24(int channels, size_t samples, double ratio) {
  std::vector<std::vector<int32_t>> out;
  uint32_t seed = 11;
  for (const PcmChannel &c : speechChannels(channels, static_cast<size_t>(samples / ratio) + 2)) {
    std::mt19937 rng(seed++);
    std::vector<int32_t> y(samples);
    for (size_t i = 0; i < samples; ++i) {
      const double t = i / ratio;
      const size_t k = static_cast<size_t>(t);
      const double a = c[k], b = c[std::min(k + 1, c.size() - 1)];
      y[i] = static_cast<int32_t>(std::lround(a + (b - a) * (t - k))) + static_cast<int32_t>(rng() & 255u) - 128;
    }
    out.push_back(y);
  }
  return out;
}

// embedded: the 5.1 stream with C Ls Rs LFE1 embedded into L R, codes
// changing every frame (four code sets in turn).
const SpeechStream &stream(bool stereo96, bool embedded = false) {
  static std::unique_ptr<SpeechStream> made[3];
  auto &s = made[embedded ? 2 : stereo96 ? 1 : 0];
  if (s) return *s;
  s = std::make_unique<SpeechStream>();
  s->rate = stereo96 ? 96000 : 48000;
  s->samples = s->rate * 4;
  s->pcm = speech24(stereo96 ? 2 : 6, s->samples, stereo96 ? 2.0 : 1.0);
  if (s->pcm.empty()) return *s;
  XllEncodeLayout l;
  XllEncodeSet a;
  a.sampleRateIndex = stereo96 ? 13 : 12;
  a.pairwise = true;
  l.sets = {a};
  if (!stereo96) {
    XllEncodeSet b = a;
    b.numChannels = 4;
    if (embedded) {
      l.sets[0].channelMask = 0x6;
      b.channelMask = 0x39;
      for (int f = 0; f < 4; ++f) {
        std::vector<uint16_t> codes;
        for (int r = 0; r < 2; ++r) {
          codes.push_back(static_cast<uint16_t>(0x100 | (217 + 6 * f + r)));
          for (int c = 0; c < 4; ++c)
            codes.push_back(static_cast<uint16_t>(((c + f) % 2 ? 0x100 : 0) | (150 + 15 * c + 3 * f)));
        }
        b.embeddedCodes.push_back(codes);
      }
    }
    l.sets.push_back(b);
  }
  l.log2SamplesPerSegment = stereo96 ? 7 : 6;
  l.log2SegmentsPerFrame = 4;
  s->frames = xllEncode(l, XllEncodeInput{s->pcm, {}, {}});
  for (const auto &f : s->frames)
    s->buffers.push_back(std::make_unique<SegmentBuffer>(layoutBytes(f, Layout::kWords32), f.size() * 8));
  return *s;
}

// reverse: the embedded stream's downmix is taken out each sub-sub-frame.
void BM_XllDecode(benchmark::State &state, bool stereo96, bool embedded, bool reverse) {
  zorDebugDisableAllPriorities();
  const SpeechStream &s = stream(stereo96, embedded);
  if (s.frames.empty()) {
    state.SkipWithError("recordings not installed");
    return;
  }
  XllHarness harness;
  zorDecoderLossLessContext &ctx = harness.context();
  static zorInt32 taps[2 * ZOR_XLL_HISTORY_BLOCK_WORDS];
  static zorUInt32 values[ZOR_XLL_HISTORY_VALUES];
  std::vector<std::vector<zorInt32>> core(6, std::vector<zorInt32>(512));
  zorInt32 *coreBuffers[ZOR_PCM_NUM_SLOTS] = {};
  for (int c = 0; c < 6; ++c) coreBuffers[c] = core[c].data();
  int64_t decoded = 0;
  bool started = false;
  for (auto _ : state) {
    for (const auto &buffer : s.buffers) {
      if (started) zorDecoderLossLessFrameEnd(&ctx);
      zorBitstreamSegment seg = buffer->segment();
      ctx.segment = &seg;
      zorUInt32 bands = 0, sets = 0, valid = 0, count = 0;
      // Every set played, as the CA decoder has it for a layout without downmix.
      harness.instance()->invEmbDwnMixNeeded = 1;
      started = zorDecoderLossLessFrameStart(&ctx, &bands, &sets, nullptr, nullptr, &valid) && valid;
      zorDecoderLossLessGetNumSubSubFrames(&ctx, &count);
      for (zorUInt32 ss = 0; ss < count && valid; ++ss) {
        ctx.subFramePosition = static_cast<zorUInt16>((ss / 4) | ((ss % 4) << 8));
        zorPCMDescriptor d{};
        for (zorUInt32 set = 0; set < sets && valid; ++set) {
          ctx.currentChSet = set;
          zorDecoderLossLessDecodePartial(&ctx, &d, &valid, taps, values);
        }
        zorSetupScalableLSBs(&ctx, 1, sets);
        zorDecoderLossLessCombine(&ctx, coreBuffers, &d);
        for (zorUInt32 set = 0; set < sets; ++set) zorXLLMSBLSB(&ctx, 0, set, &d);
        if (reverse)
          zorDecoderInvLLESEmbeddedDownMixing(harness.instance(), d.sampleBuffer, nullptr);
        else if (embedded)  // the values are made ready as the reversal would, without it
          zorDecoderLookUpLLESDownMixCoefArray(&harness.instance()->chSetHeaders[1]);
        decoded += d.numSamples;
      }
      if (!valid) {
        state.SkipWithError("decode failed");
        return;
      }
    }
  }
  const double channels = static_cast<double>(s.pcm.size());
  state.SetBytesProcessed(static_cast<int64_t>(decoded * channels * 3));
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(decoded) / s.rate, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_XllDecode, speech_5_1_48k, false, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XllDecode, speech_stereo_96k, true, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XllDecode, speech_5_1_48k_embedded, false, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_XllDecode, speech_5_1_48k_embedded_kept, false, true, false)->Unit(benchmark::kMillisecond);

// flac -d over 60 s of the same PCM, looped; the encode is set-up.
void BM_FlacDecode(benchmark::State &state, bool stereo96) {
  const SpeechStream &s = stream(stereo96);
  const FlacReference flac(s.pcm, s.rate, 60.0, stereo96 ? "xll96" : "xll48");
  if (!flac.ok()) {
    state.SkipWithError("recordings or flac not installed");
    return;
  }
  runFlacDecodeLoop(state, flac);
}
BENCHMARK_CAPTURE(BM_FlacDecode, speech_5_1_48k, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlacDecode, speech_stereo_96k, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// Embedded-downmix kernels over one 256-sample sub-sub-frame of a 1024-sample
// frame, on a ramp (the slower path); items = samples.
#include "extensions/xll/zor_xll_downmix.h"

namespace {

std::vector<zorInt32> benchSamples(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::vector<zorInt32> v(n);
  for (auto &s : v) s = static_cast<zorInt32>(g() >> 8) - (1 << 23);
  return v;
}

// Args: ramp (1) or constant (0); the vector form chosen at run time (0) or
// the plain twin (1).
void BM_XllInvDownmixKernel(benchmark::State &state) {
  std::vector<zorInt32> target = benchSamples(256, 1), ext = benchSamples(256, 2);
  const bool ramp = state.range(0) != 0, plain = state.range(1) != 0;
  for (auto _ : state) {
    const zorInt32 prev = ramp ? 9000 : 12000;
    zorInt64 s = plain ? zor::xll::plain::invDownmixCore(target.data(), ext.data(), 12000, prev, 0, 10, 256, 0)
                       : zorDecoderInv_LLESDownMixingCore(target.data(), ext.data(), 12000, prev, 0, 10, 256, 0);
    benchmark::DoNotOptimize(s);
    benchmark::DoNotOptimize(target.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_XllInvDownmixKernel)->ArgsProduct({{0, 1}, {0, 1}});

void BM_XllScaleKernel(benchmark::State &state) {
  std::vector<zorInt32> samples = benchSamples(256, 3);
  const bool ramp = state.range(0) != 0, plain = state.range(1) != 0;
  for (auto _ : state) {
    zorInt64 s = 0;
    const zorInt32 prev = ramp ? 8388000 : 8300000;
    if (plain)
      zor::xll::plain::scaleCore(samples.data(), 256, 8300000, prev, &s, 1024);
    else
      zorDecoderLLES_ScalePrmCh(samples.data(), 256, 8300000, prev, &s, 1024);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_XllScaleKernel)->ArgsProduct({{0, 1}, {0, 1}});

void BM_XllInvScaleKernel(benchmark::State &state) {
  std::vector<zorInt32> samples = benchSamples(256, 4);
  const bool ramp = state.range(0) != 0, plain = state.range(1) != 0;
  for (auto _ : state) {
    zorInt64 s = 0;
    const zorInt32 prev = ramp ? 65500 : 65600;
    if (plain)
      zor::xll::plain::invScaleCore(samples.data(), 256, 65600, prev, &s, 1024);
    else
      zorDecoder_InvScalePrmCh(samples.data(), 256, 65600, prev, &s, 1024);
    benchmark::DoNotOptimize(samples.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_XllInvScaleKernel)->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace
