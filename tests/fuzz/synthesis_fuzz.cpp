// Arbitrary subband and LFE values, filter types and flags through the core
// synthesis, sub-sub-frame after sub-sub-frame: every sample stays inside its
// buffer and within 24 bits, and no arithmetic overflows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_debug.h"
#include "core/zor_synthesis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 4) return 0;
  const zorDecoderSynthesisSettings settings = {static_cast<zorUInt32>(data[0] % 4), static_cast<zorUInt32>(data[1] & 1)};
  // The state is new for each input but shared by its rounds, so filter history carries from one
  // round to the next and a crash can be replayed from one input.
  auto syn = std::make_unique<zorDecoderSynthesis>();
  zorDecoderSynthesisInitialize(&settings, syn.get());
  auto sb = std::make_unique<zorCoreSubbandSamples>();
  zorCoreLFEData lfe{};
  std::vector<std::vector<zorInt32>> buffers(6, std::vector<zorInt32>(512));
  zorInt32 *channels[6];
  for (int c = 0; c < 6; ++c) channels[c] = buffers[c].data();
  size_t pos = 4;
  for (int round = 0; round < 6 && pos < size; ++round) {
    // One byte drives the whole round, so its fields overlap: 0xD4 gives 1 + 212 % 5 = 3 channels,
    // filterSelect 0, lfeFlag 1, x96 1 and, with the top bit set, sub-sub-frame 3.
    const uint8_t ctl = data[pos++];
    sb->channels = static_cast<zorUInt8>(1 + ctl % 5);
    sb->filterSelect = (ctl >> 3) & 1;
    lfe.lfeFlag = static_cast<zorUInt8>((ctl >> 4) & 3);
    const zorUInt32 x96 = (ctl >> 6) & 1;
    const zorUInt32 ssf = (ctl >> 7) ? 3 : static_cast<zorUInt32>(round & 3);
    zorInt32 *words = &sb->samples[0][0][0];
    for (size_t i = 0; i < sizeof(sb->samples) / 4; ++i) {
      // Words past the end of the input become 0. A tail of one to three bytes is not used here
      // and serves as control bytes for later rounds.
      zorInt32 v = 0;
      if (pos + 4 <= size) {
        std::memcpy(&v, data + pos, 4);
        pos += 4;
      }
      words[i] = v;
    }
    // Unlike the subband words, LFE values keep their previous contents once the input runs out.
    for (auto &v : lfe.samples) {
      if (pos + 4 <= size) {
        std::memcpy(&v, data + pos, 4);
        pos += 4;
      }
    }
    // Samples are checked only when the call reports success, and then over all six buffers in
    // full, including channels this round did not select.
    if (zorDecoderSynthesisProcessSubSubFrame(nullptr, syn.get(), channels, &lfe, sb.get(), x96, 0, ssf)) {
      for (const auto &b : buffers)
        for (zorInt32 v : b)
          if (v > 8388607 || v < -8388608) std::abort();
    }
  }
  return 0;
}
