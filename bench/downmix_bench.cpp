// Per-sample cost of the output gain stages: downmix of 5.1 to stereo with
// coefficient ramps and limiting, and dial-norm plus DRC over six channels.
// Counters give time per sample per channel ("n" = nanoseconds).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "downmixer/zor_dialnorm.h"
#include "downmixer/zor_downmixer.h"
#include "downmixer/zor_drc.h"

namespace {

constexpr zorUInt32 kBlock = 256;
constexpr zorUInt32 kBlocksPerFrame = 4;
constexpr zorUInt32 kFrame = kBlock * kBlocksPerFrame;
constexpr int kChannels = 6;

struct Channels {
  std::vector<std::vector<zorInt32>> source, work;  // work starts as a copy of source
  zorInt32 *ptr[kChannels] = {};
  Channels() {
    std::mt19937 rng(1);
    std::uniform_int_distribution<zorInt32> dist(-(1 << 23), (1 << 23) - 1);
    source.assign(kChannels, std::vector<zorInt32>(kBlock));
    for (auto &c : source)
      for (auto &x : c) x = dist(rng);
    work = source;
    for (int c = 0; c < kChannels; ++c) ptr[c] = work[c].data();
  }
};

void setPerSampleChannel(benchmark::State &state, int64_t samples) {
  state.counters["per_sample_ch"] =
      benchmark::Counter(static_cast<double>(samples) * kChannels,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// New coefficients at every frame start, so every block ramps.
void startFrame(zorDownmixer *dm, int frame) {
  zorDownmixerInitialiseDefaultCoefficients(dm, 9, 1);
  zorDownmixerScaleCoefficients(dm);
  const zorInt32 delta = (frame & 1) ? 1500 : -1500;
  for (auto &row : dm->coefficients)
    for (auto &k : row)
      if (k != 0) k += delta;
}

void downmix51ToStereo(benchmark::State &state, bool inPlace) {
  zorDownmixerConfig config;
  zorDownmixerInitConfig(&config);
  config.speakerOutMask = 0x6;
  config.lfeIntoFront = 1;
  zorDownmixer dm;
  zorDownmixerInitialise(&dm, &config);
  Channels ch;
  std::vector<zorInt32> outL(kBlock), outR(kBlock);
  zorInt32 *out[kChannels] = {outL.data(), outR.data(), nullptr, nullptr, nullptr, nullptr};
  int64_t samples = 0;
  int frame = 0;
  zorUInt32 block = 0;
  for (auto _ : state) {
    if (block == 0) startFrame(&dm, frame++);
    // The data are not refreshed: the arithmetic does not depend on them.
    zorDownmixerPerformDownmix(&dm, ch.ptr, inPlace ? ch.ptr : out, kBlock, kFrame);
    benchmark::DoNotOptimize(ch.work[0].data());
    block = (block + 1) % kBlocksPerFrame;
    samples += kBlock;
  }
  setPerSampleChannel(state, samples);
}

void BM_Downmix51ToStereoInPlace(benchmark::State &state) { downmix51ToStereo(state, true); }
void BM_Downmix51ToStereoSeparateOutput(benchmark::State &state) {
  downmix51ToStereo(state, false);
}
BENCHMARK(BM_Downmix51ToStereoInPlace);
BENCHMARK(BM_Downmix51ToStereoSeparateOutput);

// Dial-norm and DRC on every block, with values that keep both gains moving.
void BM_DialNormAndDrc6Ch(benchmark::State &state) {
  zorDialNormConfig dnConfig;
  zorDialNormInitConfig(&dnConfig);
  zorDialNorm dn;
  zorInitialiseDialNorm(&dn, &dnConfig);
  zorDRCConfig drcConfig;
  zorDRCInitConfig(&drcConfig);
  drcConfig.percentage = 100;
  zorDRC drc;
  zorInitialiseDRC(&drc, &drcConfig);
  zorSubstreamAsset asset{};
  asset.bDialNormPresent = 1;
  asset.bDrcPresent = 1;
  zorLevelSources sources{nullptr, &asset, 0, 0, 0, 1};

  Channels ch;
  zorPCMDescriptor desc{};
  desc.speakerMask = 0x3F;
  desc.numSamples = kBlock;
  for (int c = 0; c < kChannels; ++c) {
    desc.sampleBuffer[c] = ch.ptr[c];
    desc.bitWidth[c] = 24;
    desc.sampleRate[c] = 48000;
  }
  int64_t samples = 0;
  zorUInt32 block = 0;
  for (auto _ : state) {
    asset.nuDialNormCode = static_cast<zorUInt8>((block / 8) % 2 ? 31 : 10);
    asset.nuDrcCode = static_cast<zorUInt8>((block / 4) % 2 ? 100 : 140);
    zorUInt32 changed = 0;
    zorDecoderControlDialNorm(&dn, &sources, &desc, &changed);
    zorDecoderControlDRC(&sources, &drc, 1, kBlocksPerFrame, block % kBlocksPerFrame, &desc,
                         &changed);
    benchmark::DoNotOptimize(ch.work[0].data());
    ++block;
    samples += kBlock;
  }
  setPerSampleChannel(state, samples);
}
BENCHMARK(BM_DialNormAndDrc6Ch);

}  // namespace
