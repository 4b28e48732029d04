// LBR LFE: one sub-frame of ADPCM decode and interpolation at 48 kHz (256
// samples through three IIR sections), and one slot's un-scaling gains and
// products during a level ramp.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/lbr_writer.h"

namespace {

// Both benchmarks set the decoder fields they need by hand and call the internal routines
// directly, without LBRDEC_Initialize. The first encodes a square wave once and times its decoding
// sub-frame by sub-frame. The second times the gain computation together with its use on one
// buffer.
void BM_LbrLfeSubframe(benchmark::State &state) {
  auto d = std::make_unique<LBRDEC_Decoder>();
  d->coreSampleRate = 48000;
  d->upsampleMode = LBR_UPSAMPLE_NONE;
  lbrdec_LfeAdpcm_Initialize(d.get());
  zortest::lbr::LfeAdpcmEncoder enc(true);
  std::vector<int32_t> t(64);
  // Period 32: samples 0 to 15 are +60000000 and 16 to 31 are -60000000, so the 64 samples hold
  // two periods.
  for (int i = 0; i < 64; ++i) t[i] = (i % 32 < 16 ? 1 : -1) * 60000000;
  std::vector<uint8_t> p = zortest::lbr::lfePayload(enc.encodeFrame(t));
  std::vector<zorUInt8> bytes(p.begin(), p.end());
  bytes.resize(p.size() + 8, 0);
  LBR_BitStream s;
  lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(p.size()), static_cast<zorUInt32>(bytes.size()));
  std::vector<zorInt32> out(256);
  int sf = 0;
  for (auto _ : state) {
    // The post-increment makes pass 0 set up a frame before any sub-frame is decoded. 64 coded
    // samples over 16 sub-frames are 4 for each 256 outputs.
    if (sf++ % 16 == 0) lbrdec_LfeAdpcm_DecodeFrameInitial(d.get(), &s);
    zorInt32 count;
    lbrdec_LfeAdpcm_DecodeSubFrame(d.get(), out.data(), &count);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LbrLfeSubframe);

void BM_LbrUnScalingRamp(benchmark::State &state) {
  auto d = std::make_unique<LBRDEC_Decoder>();
  d->rangeIndex = 2;
  d->upsampleMode = LBR_UPSAMPLE_NONE;
  d->frameSize = 4096;
  d->subframeSize = 256;
  d->scaleIndex[0] = 7;
  d->prevScaleIndex[0] = 1;
  d->prevPrevScaleIndex[0] = 7;
  std::vector<zorInt32> x(256, 1234567);
  int sf = 0;
  for (auto _ : state) {
    d->subframeIndex = static_cast<zorUInt8>(sf++ & 15);
    // Written again on every pass, so the ramp starts from 1 and 7 whatever the earlier calls left
    // there.
    d->prevScaleIndex[0] = 1;
    d->prevPrevScaleIndex[0] = 7;
    LBRDEC_ComputeUnScaling(d.get(), 0);
    lbrdec_ApplyUnScaling(d.get(), x.data(), 256);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_LbrUnScalingRamp);

}  // namespace
