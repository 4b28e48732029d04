// Mixing kernels over one 256-sample block (ns per sample), with a constant
// and a ramped gain, and one coefficient build with its fold-downs (a 7.1
// side-and-rear mix-out of a stereo secondary into a stereo primary).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_mixing_kernels.h"

namespace {

// Each kernel benchmark prepares its signals and gains before the loop, then runs one kernel over
// the same block and reports time per sample. The ramped flag changes only the previous gain: when
// it is false, previous and current gain are equal. The first buffer is handed back on every pass
// without a refill, so later passes work on what earlier ones left in it. The coefficient
// benchmark restores its whole configuration each time instead.
constexpr zorUInt32 kBlock = 256;

// Callers pass different seeds, so a primary and its secondary are not the same signal.
std::vector<zorInt32> signal(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<zorInt32> d(-4000000, 4000000);
  std::vector<zorInt32> x(kBlock);
  for (auto &v : x) v = d(rng);
  return x;
}

// kInvert turns samples per second into seconds per sample: 1000 passes in 256 us are 256000
// samples, shown as 1 ns.
void setNsPerSample(benchmark::State &state) {
  state.counters["ns/sample"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBlock,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The shift, start and step returned belong to one pair of gains, so a caller must pass the kernel
// the same current and previous gain it gave here.
zorMixingGainRamp ramp(bool ramped, zorInt32 to, zorInt32 from) {
  zorMixingGainRamp r{};
  zorMixingSetupGainRamp(to, ramped ? from : to, 512, 256, &r);
  return r;
}

void BM_MixScale(benchmark::State &state, bool ramped) {
  std::vector<zorInt32> x = signal(1);
  const zorMixingGainRamp r = ramp(ramped, 23170, 32768);
  for (auto _ : state) {
    zorMixingMixOneToOnePrimaryAndSecondaryCoreScale(x.data(), 23170, ramped ? 32768 : 23170, kBlock,
                                                     r.shift, r.startAccumulator, r.step);
    benchmark::ClobberMemory();
  }
  setNsPerSample(state);
}

void BM_MixOneToOne(benchmark::State &state, bool ramped) {
  std::vector<zorInt32> p = signal(2);
  const std::vector<zorInt32> s = signal(3);
  const zorMixingGainRamp r = ramp(ramped, 23170, 32768);
  for (auto _ : state) {
    zorMixingMixOneToOnePrimaryAndSecondaryCoreMix(p.data(), s.data(), 23170,
                                                   ramped ? 32768 : 23170, 16384, kBlock, r.shift,
                                                   r.startAccumulator, r.step);
    benchmark::ClobberMemory();
  }
  setNsPerSample(state);
}

void BM_MixNonOneToOne(benchmark::State &state, bool ramped) {
  std::vector<zorInt32> d = signal(4);
  const std::vector<zorInt32> s = signal(5);
  const zorMixingGainRamp r = ramp(ramped, 16384, 8192);
  for (auto _ : state) {
    zorMixingMixNonOneToOnePrimaryAndSecondaryCoreMix(d.data(), s.data(), 16384,
                                                      ramped ? 8192 : 16384, kBlock, r.shift,
                                                      r.startAccumulator, r.step);
    benchmark::ClobberMemory();
  }
  setNsPerSample(state);
}

void BM_PostMix(benchmark::State &state, bool ramped) {
  std::vector<zorInt32> x = signal(6);
  const zorInt32 to = 1109646, from = ramped ? 0x100000 : to;
  for (auto _ : state) {
    // The difference is widened to 64 bits before the product. Ramped, it is 1109646 - 1048576 =
    // 61070, and times 256 gives 15633920; with a constant gain it is 0.
    zorMixingPostMixGainAdjustPrmAndSecMixCore(x.data(), to, from, kBlock, 9,
                                               zorInt64{to - from} * 256);
    benchmark::ClobberMemory();
  }
  setNsPerSample(state);
}

void BM_CoefficientBuildWithFoldDown(benchmark::State &state) {
  zorMixingConfig base;
  std::memset(&base, 0, sizeof base);
  // Runs before the fields are set, since an initialiser may overwrite them.
  zorMixingInitConfig(&base);
  base.mixMetadataPresent = 1;
  base.numMixOutConfigs = 1;
  // Each of the three bits stands for a pair, hence the six channels on the next line, the six
  // bits of map mask 0x3F and the six codes per row below; change them together.
  base.mixOutActivityMask[0] = 0x2 | 0x40 | 0x800;  // L R, Lsr Rsr, Lss Rss
  base.numMixOutChannels[0] = 6;
  base.primarySpeakerMask = 0x6;
  base.primaryDestinationAMODE = 2;
  base.primarySourceAMODE = 2;
  base.totalDecodedChannels = 2;
  base.numSecDecChannels = 2;
  base.nuPostMixGainAdjCode = 31;
  base.perChannelMainAudioScale = 1;
  for (auto &code : base.mainAudioScaleCodes[0]) code = 55;
  for (zorUInt32 n = 0; n < 2; ++n) {
    base.mixMapMasks[0][0][n] = 0x3F;
    for (zorUInt32 k = 0; k < 6; ++k) base.mixCoeffCodes[0][0][n][k] = static_cast<zorUInt8>(40 + 3 * k + n);
  }
  zorMixingConfig c;
  for (auto _ : state) {
    // The build gets a writable configuration, so each pass starts from a new copy of base and
    // meets the same codes. The copy is included in the time.
    std::memcpy(&c, &base, sizeof c);
    benchmark::DoNotOptimize(zorMixingLookUpAssetMixCoefArray(&c));
    benchmark::ClobberMemory();
  }
}

// The captured name becomes part of the benchmark's name, as in BM_MixScale/constant, and the last
// argument is passed on as ramped.
BENCHMARK_CAPTURE(BM_MixScale, constant, false);
BENCHMARK_CAPTURE(BM_MixScale, ramped, true);
BENCHMARK_CAPTURE(BM_MixOneToOne, constant, false);
BENCHMARK_CAPTURE(BM_MixOneToOne, ramped, true);
BENCHMARK_CAPTURE(BM_MixNonOneToOne, constant, false);
BENCHMARK_CAPTURE(BM_MixNonOneToOne, ramped, true);
BENCHMARK_CAPTURE(BM_PostMix, constant, false);
BENCHMARK_CAPTURE(BM_PostMix, ramped, true);
BENCHMARK(BM_CoefficientBuildWithFoldDown);

}  // namespace
