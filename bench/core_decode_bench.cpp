// Core frame decoding without synthesis: header, side information, sample
// codes and reconstruction of a 5-channel 48 kHz frame of 512 samples; and
// the code book decoders on their own.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/zor_core_decoder.h"
#include "core/zor_core_huffman.h"
#include "support/bit_writer.h"
#include "support/core_audio_builder.h"
#include "support/core_decode_driver.h"

namespace {

// Laplacian-like code of magnitude up to m.
int32_t draw(std::mt19937 &rng, int32_t m, double spread) {
  std::geometric_distribution<int> g(1.0 / (1.0 + spread));
  const int32_t v = std::min<int32_t>(g(rng), m);
  return (rng() & 1) ? v : -v;
}

// A 3/2 + LFE frame of one sub-frame with two sub-sub-frames: 32 subbands
// with VQ from band 24, Huffman sample codes in most ADPCM bands, block codes
// for ABITS 3 and 5 and linear codes for ABITS 10 and 11, a quarter of the bands
// predicted.
zortest::CoreFrame fullFrame() {
  std::mt19937 rng(42);
  zortest::CoreFrame f = zortest::makeCoreFrame(5, 1, 2);
  f.header.lff = 1;
  f.header.audioSync = 0;
  for (auto &c : f.audio.ch) {
    c.subbandCount = 32;
    c.vqStartSubband = 24;
    c.bhuff = 2;
    c.shuff = 1;
    c.thuff = 0;
    c.codebookSelect = {0, 1, 3, 2, 3, 4, 5, 2, 1, 7};
  }
  // ABITS by subband: many bits low, few high.
  const int abitsOfBand[24] = {11, 10, 10, 9, 9, 8, 8, 7, 7, 6, 6, 6, 5, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 1};
  auto &s = f.subFrames[0];
  for (int ch = 0; ch < 5; ++ch) {
    for (int b = 0; b < 32; ++b) {
      s.predictionMode[ch][b] = b < 24 && (b % 4 == 0);
      s.predictorIndex[ch][b] = static_cast<int32_t>(rng() % 4096);
      s.scaleIndex[ch][b][0] = 40 - b / 2;
      s.scaleIndex[ch][b][1] = 38 - b / 2;
      s.vqIndex[ch][b] = static_cast<int32_t>(rng() % 1024);
    }
    for (int b = 0; b < 24; ++b) {
      s.abits[ch][b] = abitsOfBand[b];
      s.transientMode[ch][b] = b == 3 ? 1 : 0;
    }
  }
  const int levels[11] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 32, 64};
  for (auto &k : s.codes)
    for (int ch = 0; ch < 5; ++ch)
      for (int b = 0; b < 24; ++b) {
        const int a = s.abits[ch][b];
        const int32_t m = a < 10 ? levels[a] : (1 << (a - 4)) - 1;
        for (auto &v : k[ch][b]) v = draw(rng, m, m / 3.0 + 0.5);
      }
  s.lfeCodes.assign(4, 17);
  s.lfeScaleIndex = 60;
  return f;
}

void BM_CoreDecodeFrame(benchmark::State &state) {
  zortest::CoreFrame f = fullFrame();
  const auto words = zortest::buildCoreAudioFrame(f);
  zortest::SegmentBuffer buffer(words);
  zortest::CoreDecoderRecords rec;
  zorDecoderCore *core = &rec.core;
  const zorBitstreamSegment start = buffer.segment();
  int64_t ok = 0;
  for (auto _ : state) {
    zorBitstreamSegment seg = start;
    zorUInt8 subFrames = 0, dial = 0, subSubFrames = 0, rev2Dial = 0;
    zorUInt32 rev2Present = 0;
    ok += zorDecoderCoreDecodeHeader(core, &seg, &subFrames, &dial);
    for (int sf = 0; sf < subFrames; ++sf) {
      zorCoreLFEData *lfe = nullptr;
      zorDecoderCoreDecodeSubFrame(core, &seg, &lfe, &subSubFrames);
      if (sf == 0) zorDecoderCoreDecodeRev2AuxData(core, &seg, subFrames, subSubFrames, &rev2Dial, &rev2Present);
      for (int k = 0; k < subSubFrames; ++k) {
        zorCoreSubbandSamples *samples = nullptr;
        ok += zorDecoderCoreDecodeSubSubFrame(core, &seg, &samples, static_cast<zorInt8>(k));
        ok += zorDecoderCoreProcessAudioSubband(core, samples, static_cast<zorInt8>(k + 1));
      }
    }
    ok += zorDecoderCoreDecodeOptionalInformation(core, &seg);
    benchmark::DoNotOptimize(rec.subbandSamples.samples[4][31][7]);
  }
  if (ok != static_cast<int64_t>(state.iterations()) * 6) state.SkipWithError("decode failed");
  const double samples = 5.0 * 512;  // channels x samples per channel
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * samples,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["x realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 512 / 48000.0,
                                                    benchmark::Counter::kIsRate);
  state.counters["bytes/frame"] = static_cast<double>(f.header.fsize + 1);
}
BENCHMARK(BM_CoreDecodeFrame);

// A stream of codes of a 129-entry sample book (book 0 narrow, book 4 wide):
// the entry-by-entry walk, the lookup table one code at a time, and the
// eight-sample form of the sample decoder.
enum class HuffmanForm { kWalk, kLut, kLutEight };

template <HuffmanForm kForm>
void BM_CoreHuffman(benchmark::State &state) {
  const int group = 9, book = static_cast<int>(state.range(0));
  const zorUInt32 *entries = zor::core::huffmanBook(group, book);
  std::mt19937 rng(3);
  zortest::BitWriter w;
  const int codes = 4096;
  for (int i = 0; i < codes; ++i) {
    const uint32_t e = zortest::huffmanEntryOf(draw(rng, 64, 4.0));
    w.put(entries[2 * e + 1], static_cast<int>(entries[2 * e]));
  }
  const auto words = zortest::layoutBytes(w.bytes(), zortest::Layout::kWords32);
  zortest::SegmentBuffer buffer(words, w.bitCount());
  const zorBitstreamSegment start = buffer.segment();
  const zorUInt32 id = zor::core::huffmanBookId(group, book);
  int64_t sum = 0;
  zorInt32 out[8];
  for (auto _ : state) {
    zorBitstreamSegment seg = start;
    if (kForm == HuffmanForm::kLutEight) {
      for (int i = 0; i < codes; i += 8) {
        zor::core::huffmanDecodeSamples8(zorCoreHuffmanLuts[id], &seg, out);
        sum += out[7];
      }
    } else {
      for (int i = 0; i < codes; ++i)
        sum += kForm == HuffmanForm::kLut ? zor::core::huffmanDecode(zorCoreHuffmanLuts[id], &seg)
                                          : decoderCommonHuffmanDecode(entries, tHuffmanTables[group].bookWords, &seg);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["ns/code"] = benchmark::Counter(static_cast<double>(state.iterations()) * codes,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_CoreHuffman, HuffmanForm::kWalk)->Arg(0)->Arg(4);
BENCHMARK_TEMPLATE(BM_CoreHuffman, HuffmanForm::kLut)->Arg(0)->Arg(4);
BENCHMARK_TEMPLATE(BM_CoreHuffman, HuffmanForm::kLutEight)->Arg(0)->Arg(4);

}  // namespace
