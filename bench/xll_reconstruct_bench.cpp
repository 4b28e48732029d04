// Two-band synthesis of one channel: 512 samples per band into 1024 output
// samples, carrying the taps, with the vector kernels (arg 1) and the plain
// forms (arg 0). "ns_per_sample" is per output sample.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "extensions/xll/zor_xll_reconstruct192.h"

namespace {

void BM_XllReconstruct192(benchmark::State &state) {
  zor::cmfb::allowVectorKernels(state.range(0) != 0);
  constexpr zorUInt32 n = 512;
  std::mt19937 rng(1);
  std::vector<zorInt32> a(n), b(n), out(2 * n);
  for (zorUInt32 i = 0; i < n; ++i) {
    a[i] = static_cast<zorInt32>(rng() % 16777216) - 8388608;
    b[i] = static_cast<zorInt32>(rng() % 65536) - 32768;
  }
  zorInt32 taps[7] = {};
  // The bands are synthesised again in place each time: the kernels' time
  // does not depend on the values.
  for (auto _ : state) {
    zorXLLSynthesisContext ctx{n, taps};
    zorDecoderReconstruct_192(&ctx, a.data(), b.data(), out.data(), 2);
    benchmark::DoNotOptimize(out.data());
  }
  zor::cmfb::allowVectorKernels(true);
  state.counters["ns_per_sample"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2 * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_XllReconstruct192)->Arg(1)->Arg(0);

}  // namespace
