// Peak limiters over one 256-sample block, reported as ns per sample. Each
// iteration restores the block first (the limiters work in place); the Copy
// benchmark gives that cost alone.
//   typical: a downmix sum, one sample in twenty beyond the 0.8 FS knee
//   hot:     every sample between 0.7 and 1.5 FS, so every block bends
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "player/zor_peak_limiter.h"

namespace {

constexpr size_t kBlock = 256;
// 2 to the power 23, full scale for 24-bit samples. Held in 32 bits, a sample can go beyond it:
// 1.5 FS is 12582912.
constexpr zorInt32 kFS = 8388608;

// The seed is fixed, so each run limits the same samples. In the typical signal the standard
// deviation is 0.4 FS, which puts the 0.8 FS knee at two deviations; that is where the one sample
// in twenty comes from.
std::vector<zorInt32> makeSignal(bool hot) {
  std::mt19937 rng(17);
  std::normal_distribution<double> typical(0.0, 0.4 * kFS);
  std::uniform_real_distribution<double> loud(0.7 * kFS, 1.5 * kFS);
  std::vector<zorInt32> x(kBlock);
  for (auto &v : x) {
    // The hot signal draws a magnitude and a sign separately, so both polarities are limited while
    // no sample falls below 0.7 FS in size.
    const double s = hot ? loud(rng) * (rng() & 1 ? 1 : -1) : typical(rng);
    v = static_cast<zorInt32>(s);
  }
  return x;
}

// The rate is samples per second, and kInvert turns it into seconds per sample. With 1000
// iterations in 1 ms, 256000 samples give 3.9e-9 s, which the console prints with an n suffix.
void setNsPerSample(benchmark::State &state) {
  state.counters["ns/sample"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PeakLimit(benchmark::State &state, zorInt32 type, bool hot) {
  const std::vector<zorInt32> source = makeSignal(hot);
  std::vector<zorInt32> x(kBlock);
  for (auto _ : state) {
    // Without this copy the second iteration would limit the output of the first, and the hot case
    // would no longer be hot.
    std::memcpy(x.data(), source.data(), kBlock * sizeof(zorInt32));
    zorPeakLimitMixOut(x.data(), kBlock, type);
    // This and the clobber below make the compiler treat the block as read, so the limiter's
    // writes can't be dropped.
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  setNsPerSample(state);
}

void BM_PeakLimitHeadroom(benchmark::State &state, zorInt32 type) {
  std::vector<zorInt32> source = makeSignal(false);
  // Makes the two bits of headroom that the last argument of the limiter call names: full scale,
  // 8388608, becomes 2097152. The shift and that argument must change together.
  for (auto &v : source) v >>= 2;
  std::vector<zorInt32> x(kBlock);
  for (auto _ : state) {
    std::memcpy(x.data(), source.data(), kBlock * sizeof(zorInt32));
    zorPeakLimitMixOut24b(x.data(), kBlock, type, 2);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  setNsPerSample(state);
}

void BM_PeakLimitCopy(benchmark::State &state) {
  const std::vector<zorInt32> source = makeSignal(false);
  std::vector<zorInt32> x(kBlock);
  for (auto _ : state) {
    std::memcpy(x.data(), source.data(), kBlock * sizeof(zorInt32));
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
  setNsPerSample(state);
}

}  // namespace

BENCHMARK(BM_PeakLimitCopy);
BENCHMARK_CAPTURE(BM_PeakLimit, hard_typical, ZOR_PEAK_LIMITER_HARD, false);
BENCHMARK_CAPTURE(BM_PeakLimit, soft_linear_typical, ZOR_PEAK_LIMITER_SOFT_LINEAR, false);
BENCHMARK_CAPTURE(BM_PeakLimit, cspline_typical, ZOR_PEAK_LIMITER_SOFT_CSPLINE, false);
BENCHMARK_CAPTURE(BM_PeakLimit, hard_hot, ZOR_PEAK_LIMITER_HARD, true);
BENCHMARK_CAPTURE(BM_PeakLimit, soft_linear_hot, ZOR_PEAK_LIMITER_SOFT_LINEAR, true);
BENCHMARK_CAPTURE(BM_PeakLimit, cspline_hot, ZOR_PEAK_LIMITER_SOFT_CSPLINE, true);
BENCHMARK_CAPTURE(BM_PeakLimitHeadroom, hard_h2, ZOR_PEAK_LIMITER_HARD);
BENCHMARK_CAPTURE(BM_PeakLimitHeadroom, soft_linear_h2, ZOR_PEAK_LIMITER_SOFT_LINEAR);
BENCHMARK_CAPTURE(BM_PeakLimitHeadroom, cspline_h2, ZOR_PEAK_LIMITER_SOFT_CSPLINE);
