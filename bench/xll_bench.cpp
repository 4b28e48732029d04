// Lossless frame start: common header, the channel-set headers and the NavI
// table with every CRC, for a 5.1 frame of two sets (stereo primary, then
// four channels) with 16 segments.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "support/bit_writer.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

std::vector<uint8_t> fiveOneFrame() {
  XllFrameRecord f;
  f.log2SegmentsPerFrame = 4;
  f.log2SamplesPerSegment = 6;
  f.bandCrcMode = 1;
  XllChSetRecord front, rest;
  front.channelMask = 0x6;
  front.pairwise = true;
  front.channelOrder = {0, 1};
  front.pairCoeffs = {-8};
  front.adaptiveOrder = {8, 8};
  front.rcIndices = {{90, -40, 20, -10, 5, -3, 2, -1}, {88, -42, 21, -9, 4, -2, 1, 0}};
  rest.numChannels = 4;
  rest.residualEncodeMask = 0xF;
  rest.channelMask = 0x39;
  rest.primary = false;
  rest.adaptiveOrder = {8, 2, 8, 8};
  rest.rcIndices = {{80, -30, 10, -5, 2, -1, 1, 0}, {50, -5}, {80, -30, 10, -5, 2, -1, 1, 0},
                    {80, -30, 10, -5, 2, -1, 1, 0}};
  f.sets = {front, rest};
  // Payloads of a realistic size: 16-bit fields.
  f.segmentSizeBits = 16;
  f.payloads.assign(1, std::vector<std::vector<std::vector<uint8_t>>>(16));
  for (auto &seg : f.payloads[0]) seg = {std::vector<uint8_t>(400, 0x11), std::vector<uint8_t>(800, 0x22)};
  return buildXll(f).bytes;
}

void BM_XllFrameStart51(benchmark::State &state) {
  zorDebugDisableAllPriorities();
  const std::vector<uint8_t> bytes = fiveOneFrame();
  SegmentBuffer buffer(layoutBytes(bytes, Layout::kWords32), bytes.size() * 8);
  std::vector<uint64_t> memory(zorDecoderXLLInstance_GetSizeOf(nullptr) / 8 + 1);
  zorDecoderXLLInstance *x = nullptr;
  zorDecoderXLLInstance_Create(&x, memory.data(), nullptr, nullptr);
  const zorUInt32 init[2] = {0, 0};
  zorDecoderLossLessInitialize(init, x);
  zorDecoderLossLessContext ctx{};
  ctx.instance = x;
  ctx.one2OneMapChannels2Speakers = 1;
  ctx.soundFieldIndex = -1;
  for (auto _ : state) {
    zorBitstreamSegment seg = buffer.segment();
    ctx.segment = &seg;
    zorUInt32 bands = 0, sets = 0, valid = 0;
    if (!zorDecoderLossLessFrameStart(&ctx, &bands, &sets, nullptr, nullptr, &valid)) {
      state.SkipWithError("frame start failed");
      break;
    }
    benchmark::DoNotOptimize(sets);
  }
}
BENCHMARK(BM_XllFrameStart51);

}  // namespace
