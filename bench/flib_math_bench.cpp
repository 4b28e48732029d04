// Cost of one call of each fixed-point log/pow function and of one smoother
// step; reported as ns per call.
#include <benchmark/benchmark.h>

#include <vector>

#include "math/zor_smooth.h"
#include "zor_flib_math.h"

namespace {

// Times fixed-point log and power functions over 1024 evenly spaced inputs, prepared before timing
// starts, and a gain smoother whose ramp record lives through the whole loop. benchMath takes the
// function as a template argument and inverts the call rate into time per call.
template <zorInt32 (*Fn)(zorInt32, zorInt32, zorInt32)>
void benchMath(benchmark::State &state, zorInt32 first, zorInt32 step, zorInt32 qin,
               zorInt32 qout) {
  std::vector<zorInt32> xs(1024);
  for (size_t n = 0; n < xs.size(); ++n) xs[n] = first + static_cast<zorInt32>(n) * step;
  for (auto _ : state) {
    for (zorInt32 x : xs) benchmark::DoNotOptimize(Fn(x, qin, qout));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(xs.size()));
  state.counters["ns/call"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(xs.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The largest input is 1 + 1023 * 2097143 = 2145377290, just inside 32 bits; a larger step would
// overflow.
void BM_Log2(benchmark::State &s) { benchMath<zor_flib_math_log2_i32>(s, 1, 2097143, 16, 24); }
void BM_Log10(benchmark::State &s) { benchMath<zor_flib_math_log10_i32>(s, 1, 2097143, 16, 24); }
void BM_Pow2(benchmark::State &s) {
  // Exponents run from -8 to about 0.99 in Q24, so results stay below 2.
  benchMath<zor_flib_math_pow2_i32>(s, -8 << 24, 147451, 24, 29);
}
void BM_Pow10(benchmark::State &s) { benchMath<zor_flib_math_pow10_i32>(s, -335544, 655, 20, 23); }

void BM_SmoothUpdate(benchmark::State &state) {
  zorGainRamp ramp = {0x800000, 0, 0, 0x40000000, 0};
  zorInt32 out = 0, dB = 0;
  for (auto _ : state) {
    // The mask wraps the level into 0..8191: 0 is followed by 8155, then 8118.
    dB = (dB - 37) & 0x1FFF;
    zorSmoothCoefficients(-dB, &ramp, 100, 1, &out, 23);
    benchmark::DoNotOptimize(out);
  }
  state.counters["ns/call"] = benchmark::Counter(
      static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Log2);
BENCHMARK(BM_Log10);
BENCHMARK(BM_Pow2);
BENCHMARK(BM_Pow10);
BENCHMARK(BM_SmoothUpdate);
