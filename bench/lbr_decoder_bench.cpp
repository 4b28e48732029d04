// Whole LBR frames through LBRDEC_DecodeFrame: a 5.1 stream at 48 kHz and
// 256 kbit/s, its residual streams from the test encoder (noise-like PCM on
// every main channel, a low tone on the LFE) and tonal waves added on every
// main channel. Reported as x real time on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "lbr/lbr_bitstream.h"
#include "support/lbr_encoder.h"
#include "support/lbr_frame_builder.h"
#include "zor_lbr_decoder.h"

namespace {

using namespace zortest::lbr;

constexpr int kFrames = 8;

// The encoder's frames with two tonal chunks (group 0: one wave on every
// main channel) added to each.
std::vector<std::vector<uint8_t>> fiveOneFrames(const LbrLayout &layout) {
  EncoderLayout el;
  el.sampleRate = 48000;
  el.channels = 6;
  el.lfe = true;
  el.bitRate = layout.bitRate;
  const LbrEncoder enc(el);
  const size_t n = static_cast<size_t>(el.frameSamples()) * kFrames;
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<std::vector<double>> pcm(6, std::vector<double>(n));
  for (int o = 0; o < 6; ++o)
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / 48000.0;
      pcm[o][i] = o == 3 ? 2e6 * std::sin(2 * M_PI * 60 * t)
                         : 3e5 * noise(rng) + 1e6 * std::sin(2 * M_PI * (300 + 170 * o) * t);
    }
  std::vector<std::vector<uint8_t>> frames;
  for (std::vector<uint8_t> f : enc.encodePcm(pcm)) {
    // Take the encoder's chunks back out and add the tonal ones.
    f.resize(f.size() + 8, 0);
    LBR_BitStream s;
    lbr_OpenBitStream(&s, f.data(), static_cast<zorUInt32>(f.size() - 8), static_cast<zorUInt32>(f.size() - 8));
    LBR_Frame parsed;
    lbr_ReadFrame(&s, &parsed);
    FrameRecord rec;
    rec.id = 4;
    for (int i = 0; i < parsed.subChunkCount; ++i) {
      const LBR_Chunk &c = parsed.subChunks[i];
      rec.chunks.push_back(ChunkRecord{c.id, std::vector<uint8_t>(c.payload, c.payload + c.length)});
    }
    LbrFrameContent tones;
    TonalChunkRecord t = tonalTone(12, 40, 0, 5);
    for (int c = 1; c < 5; ++c) t.slots[0].waves.push_back(tonalTone(12 + 9 * c, 40, c, 5).slots[0].waves[0]);
    tones.tonal.push_back(t);
    for (const ChunkRecord &c : lbrFrameChunks(layout, tones)) rec.chunks.push_back(c);
    frames.push_back(buildFrame(rec));
  }
  return frames;
}

void BM_LbrDecodeFrame51(benchmark::State &state) {
  LbrLayout layout;
  layout.channels = 6;
  layout.flags = LBRDEC_FLAG_LFE;
  layout.bitRate = layout.nominalBitRate = 256000;
  std::vector<std::vector<uint8_t>> frames = fiveOneFrames(layout);
  LBRDEC_Decoder *d = nullptr;
  LBRDEC_Allocate(&d);
  LBRDEC_InitParams p = layout.params();
  if (LBRDEC_Initialize(d, &p) != 0) {
    state.SkipWithError("initialisation failed");
    LBRDEC_Free(&d);
    return;
  }
  size_t bytes = 0;
  for (const auto &f : frames) bytes += f.size();
  for (auto &f : frames) f.resize(f.size() + 8, 0);
  std::vector<zorUInt8> pcm(p.pcmBytesPerFrame);
  LBR_Buffer out{static_cast<zorUInt32>(pcm.size()), pcm.data()};
  size_t k = 0;
  int errors = 0;
  for (auto _ : state) {
    std::vector<uint8_t> &f = frames[k++ % frames.size()];
    LBR_Buffer fb{static_cast<zorUInt32>(f.size() - 8), f.data()};
    if (LBRDEC_DecodeFrame(d, &fb, &out, nullptr) != 0) ++errors;
    benchmark::DoNotOptimize(pcm.data());
  }
  if (errors != 0) state.SkipWithError("a frame failed to decode");
  const double seconds = 4096.0 / 48000.0;
  state.counters["x_real_time"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["frame_bytes"] = static_cast<double>(bytes) / static_cast<double>(frames.size());
  LBRDEC_Free(&d);
}
BENCHMARK(BM_LbrDecodeFrame51)->Unit(benchmark::kMicrosecond);

}  // namespace
