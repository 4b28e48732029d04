// Synthesis cost: the 32-band lossy filter bank on one channel (ns per
// output sample), the lossless forms, and a whole 5.1 48 kHz sub-sub-frame
// through the core synthesis (x real time).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "core/zor_synthesis.h"
#include "core/zor_synthesis_tables.h"
#include "zor_flib_cmfb.h"

namespace {

// Uniform values from -amplitude to amplitude, both ends included. The fixed seed gives each run
// the same input.
std::vector<zorInt32> subbands(size_t count, zorInt32 amplitude) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<zorInt32> u(-amplitude, amplitude);
  std::vector<zorInt32> v(count);
  for (auto &x : v) x = u(rng);
  return v;
}

// The values double as benchmark arguments, so the report shows them as form:0, form:1 and form:2.
// Reordering them would change what those labels mean.
enum Form { kLossy, kLossless32, kLossless64 };

void BM_Synthesis(benchmark::State &state) {
  const Form form = static_cast<Form>(state.range(0));
  // Raw storage in 64-bit words, which gives the bank 8-byte alignment. The division can lose up
  // to 7 bytes and the two extra words more than make up for it: 100 bytes would give 12 + 2
  // words, or 112 bytes. The size is that for 64 bands, as one bank serves all three forms.
  std::vector<zorUInt64> block(ZOR_FLIB_CMFB_BLOCK_BYTES(64) / 8 + 2);
  auto *bank = reinterpret_cast<zor_flib_cmfb_i32_t *>(block.data());
  zor_flib_cmfb_i32_t_initialize(bank, 64);
  const auto in = subbands(256, form == kLossy ? 1 << 22 : 1 << 16);
  // The divisor behind ns/sample. It must match the output count given to the call below: 512 for
  // the 64-band form, 256 for the other two.
  const int samples = form == kLossless64 ? 512 : 256;
  std::vector<zorInt32> out(512);
  // The bank is initialised once, before the loop, so its filter history runs on from one
  // iteration to the next.
  for (auto _ : state) {
    switch (form) {
      case kLossy:
        zor_flib_cmfb_i32_t_synthesis_32band_i32i32(bank, in.data(), 8, out.data(), 256, 1, 0);
        break;
      case kLossless32:
        zor_flib_cmfb_i32_t_synthesis_lossless_32band_i32i32(bank, in.data(), 8, out.data(), 256, 1);
        break;
      case kLossless64:
        zor_flib_cmfb_i32_t_synthesis_lossless_64band_i32i32(bank, in.data(), 8, out.data(), 512);
        break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * samples,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Synthesis)->Arg(kLossy)->Arg(kLossless32)->Arg(kLossless64)->ArgName("form");

/* The lossy form with the vector kernels switched off: the baseline x86-64 path. */
void BM_SynthesisPlainKernels(benchmark::State &state) {
  // The switch outlives this call, so it is turned back on after the run; otherwise the benchmarks
  // that follow would run on the plain kernels too. It is set to true whatever it was before.
  zor::cmfb::allowVectorKernels(false);
  BM_Synthesis(state);
  zor::cmfb::allowVectorKernels(true);
}
BENCHMARK(BM_SynthesisPlainKernels)->Arg(kLossy)->ArgName("form");

// The reverse direction: 256 time samples with a range of 24-bit full scale go in, and 8 sets of
// 32 band values come out. This bank is sized and initialised for 32 bands, not 64.
void BM_Analysis32(benchmark::State &state) {
  std::vector<zorUInt64> block(ZOR_FLIB_CMFB_BLOCK_BYTES(32) / 8 + 2);
  auto *bank = reinterpret_cast<zor_flib_cmfb_i32_t *>(block.data());
  zor_flib_cmfb_i32_t_initialize(bank, 32);
  const auto in = subbands(256, 1 << 23);
  std::vector<zorInt32> out(256);
  for (auto _ : state) {
    zor_flib_cmfb_i32_t_analysis_32band_i32i32(bank, in.data(), out.data(), 8, 256, 1, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 256,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Analysis32);

/* The LFE IIR interpolation of one sub-sub-frame: 4 samples to 256 (ns per output sample). */
void BM_LfeIir(benchmark::State &state) {
  // The filter memory is cleared once and then carried over, so the iterations act as one
  // continuous signal. Four inputs by a factor of 64 fill the 256 outputs exactly.
  zorInt32 memory[18] = {}, out[256];
  const zorInt32 x[4] = {1200000, -800000, 300000, 50000};
  for (auto _ : state) {
    zorDecoderSynthesisLfeIirInterpolationCore(x, 4, 64, lfeCoeff[2], memory, out);
    benchmark::DoNotOptimize(out);
  }
  state.counters["ns/sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 256,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LfeIir);

/* One 5.1 sub-sub-frame (5 channels of 256 samples and the LFE by 64) at 48 kHz. */
void BM_CoreSynthesis51(benchmark::State &state) {
  // make_unique zeroes a plain struct, and the initialise call then sets it up from the settings.
  // The state is kept across iterations.
  auto syn = std::make_unique<zorDecoderSynthesis>();
  const zorDecoderSynthesisSettings settings = {1, 0};
  zorDecoderSynthesisInitialize(&settings, syn.get());
  auto sb = std::make_unique<zorCoreSubbandSamples>();
  sb->channels = 5;
  // 1280 values, one sub-sub-frame of 256 for each of the 5 channels.
  const auto v = subbands(5 * 256, 1 << 22);
  std::copy(v.begin(), v.end(), &sb->samples[0][0][0]);
  zorCoreLFEData lfe{};
  lfe.lfeFlag = 2;
  // Sixteen samples cover four sub-sub-frames at 4 each, enough for each value that ssf takes
  // below.
  for (int i = 0; i < 16; ++i) lfe.samples[i] = 1000 * i;
  std::vector<std::vector<zorInt32>> buffers(6, std::vector<zorInt32>(512));
  zorInt32 *channels[6];
  // Pointers into the vectors above, which must keep their size while the loop runs.
  for (int c = 0; c < 6; ++c) channels[c] = buffers[c].data();
  zorUInt32 ssf = 0;
  for (auto _ : state) {
    zorDecoderSynthesisProcessSubSubFrame(nullptr, syn.get(), channels, &lfe, sb.get(), 0, 0, ssf);
    // Cycles 0, 1, 2, 3 and back to 0, as (3 + 1) & 3 is 0. The subband samples stay the same
    // while the index moves on.
    ssf = (ssf + 1) & 3;
    benchmark::DoNotOptimize(buffers[0].data());
  }
  // Each iteration is 256 samples of audio at 48 kHz.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * 256 / 48000.0,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreSynthesis51);

}  // namespace
