// LBR residual synthesis: one pair's sub-frame at 48 kHz (32 sub-bands),
// streams in every mode. Five channels at 800x real time leave 2.67 us per
// pair and sub-frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_subframe.h"

namespace {

// A zeroed decoder is filled by hand with random coded bytes and one sample stream per channel and
// sub-band, then the pair's sub-frame is decoded repeatedly. Decoding moves the streams' read
// state, so a copy saved after set-up is put back before each pass, and that memcpy is part of the
// time.
void BM_LbrResidualSubframePair(benchmark::State &state) {
  auto d = std::make_unique<LBRDEC_Decoder>();
  std::memset(d.get(), 0, sizeof *d);
  d->rangeIndex = 2;
  d->codedChannels = 2;
  d->lowBand = 20;
  d->grid1Present[0] = 1;
  std::memset(d->compiledScalefactors, 40, sizeof d->compiledScalefactors);
  for (int b = 0; b < 64; ++b) d->residualRandomAmplitude[b] = 1 << 22;
  std::mt19937 rng(7);
  std::vector<uint8_t> bytes(64 * 1024);
  for (auto &v : bytes) v = static_cast<uint8_t>(rng());
  for (int c = 0; c < 2; ++c)
    for (int b = 0; b < 32; ++b) {
      // Cycles through modes 1 to 5, offset by one between the channels: band 4 gets mode 5 in
      // channel 0 and mode 1 in channel 1.
      d->quantMode[c][b][0] = static_cast<zorUInt8>(1 + (b + c) % 5);
      d->subbandProfile[0].matrixCode[b] = static_cast<zorUInt8>(b * 37);
      LBR_SampleStream &r = d->sampleStreams[c][b][0];
      r.position = static_cast<zorUInt32>(1024 * (32 * c + b) + 1);
      r.bitsLeft = 8000;
    }
  d->frameData = bytes.data();
  d->frameEnd = bytes.data() + bytes.size();
  LBR_SampleStream saved[2][64][4];
  std::memcpy(saved, d->sampleStreams, sizeof saved);
  for (auto _ : state) {
    std::memcpy(d->sampleStreams, saved, sizeof saved);
    lbrdec_DecodeResidualSubFrame(d.get(), 0, 1);
    benchmark::DoNotOptimize(d->residualSamples[0][0][0]);
  }
}

}  // namespace

BENCHMARK(BM_LbrResidualSubframePair);
