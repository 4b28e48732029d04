// LBR synthesis filter bank: one channel's half sub-frame (K = 128, 32
// sub-bands, the 48 kHz geometry; the real-time budget for five channels at
// 1,000x is 533 ns), without and with 20 tonal waves, and the inverse MDCTs
// alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "lbr/lbr_filterbank.h"
#include "lbr/lbr_mdct.h"

namespace {

// Fixed-seed noise drives the filter bank and two inverse transforms. The filter bank's history is
// initialised once and then carried from pass to pass. The transforms work in place, so their
// input is copied back before each call, inside the timing. Values run from -amplitude to
// +amplitude inclusive, and 2 * amplitude + 1 must fit in zorInt32.
std::vector<zorInt32> noise(size_t n, zorInt32 amplitude) {
  std::mt19937 rng(3);
  std::vector<zorInt32> x(n);
  for (auto &v : x) v = static_cast<zorInt32>(rng() % static_cast<unsigned>(2 * amplitude + 1)) - amplitude;
  return x;
}

void BM_LbrFilterBank128(benchmark::State &state) {
  const int rangeIndex = static_cast<int>(state.range(0));
  const int waves = static_cast<int>(state.range(1));
  auto d = std::make_unique<LBRDEC_Decoder>();
  std::memset(d.get(), 0, sizeof *d);
  d->rangeIndex = static_cast<zorUInt8>(rangeIndex);
  d->upsampleMode = LBR_UPSAMPLE_NONE;
  d->codedChannels = d->nonLfeChannels = 1;
  d->subframeIndex = 3;
  // Waves in the group-0 slot that is active at this sub-frame.
  d->tonalWaveCount[0] = static_cast<zorInt16>(waves);
  // The range covers exactly the waves filled in below; with a count of 0 it is empty.
  d->tonalSlotStart[0][0][1] = 0;
  d->tonalSlotEnd[0][0][1] = static_cast<zorInt16>(waves);
  for (int i = 0; i < waves; ++i) {
    LBR_TonalWave &w = d->tonalWaves[0][i];
    // Keeps bins between 3 and (32 << rangeIndex) - 6. At range index 2 the modulus is 120: wave
    // 17 gets bin 122, and wave 18 wraps to bin 9.
    w.bin = static_cast<zorUInt16>(3 + (7 * i) % ((32 << rangeIndex) - 8));
    w.subPosition = static_cast<zorUInt8>((5 * i) & 31);
    w.phaseStep = static_cast<zorUInt8>(37 * i);
    w.amplitude[0] = static_cast<zorUInt8>(30 + i % 20);
  }
  lbrdec_FilterbankInit(d.get(), &d->filterbankHistory[0][0], rangeIndex);
  // At range index 2, n is 32, its log2 is the 5 passed to the call, and the block holds 4 * 32 =
  // 128 values.
  const int n = 8 << rangeIndex;
  const std::vector<zorInt32> block = noise(static_cast<size_t>(4 * n), 1 << 20);
  std::vector<zorInt32> out(static_cast<size_t>(4 * n));
  for (auto _ : state) {
    lbrdec_FilterBank128(d.get(), 0, block.data(), out.data(), 0, 3 + rangeIndex);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_LbrIMDCT(benchmark::State &state) {
  const int log2N = static_cast<int>(state.range(0));
  LBR_MDCTTables t;
  LBR_FFTState fft;
  lbr_InitializeMDCT(&t, &fft, log2N);
  // Half as many coefficients as the buffer has room for: log2N = 9 gives 256 in a buffer of 512.
  const std::vector<zorInt32> X = noise(size_t{1} << (log2N - 1), 1 << 22);
  std::vector<zorInt32> buf(size_t{1} << log2N);
  for (auto _ : state) {
    std::copy(X.begin(), X.end(), buf.begin());
    lbr_IMDCT(&t, &fft, buf.data(), log2N, 1);
    benchmark::DoNotOptimize(buf.data());
  }
}

void BM_LbrIMDCT8(benchmark::State &state) {
  const std::vector<zorInt32> X = noise(128, 1 << 22);
  std::vector<zorInt32> buf(256);
  for (auto _ : state) {
    std::copy(X.begin(), X.end(), buf.begin());
    lbr_IMDCT8(buf.data(), 1);
    benchmark::DoNotOptimize(buf.data());
  }
}

}  // namespace

// Arguments are the range index and the wave count; {2, 0} and {2, 20} differ only in the waves,
// so their difference is the cost of 20 waves.
BENCHMARK(BM_LbrFilterBank128)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 20})->Args({3, 0});
BENCHMARK(BM_LbrIMDCT)->Arg(6)->Arg(7)->Arg(9);
BENCHMARK(BM_LbrIMDCT8);
