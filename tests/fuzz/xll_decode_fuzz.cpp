// Arbitrary lossless frames through the whole frame cycle of the test driver
// (frame start with its choice of decoded sets, partial decodes, scalable
// LSBs, combination, sound-field rendering, downmix reversal or scaling,
// placement) and the downmix queries, two frames in a row on one instance.
// Control byte: bit 0 repairs the header and NavI CRCs, bit 1 decodes band 1,
// bit 2 clears the one-to-one mapping, bit 3 makes the representation a
// sound field, bits 4..5 pick the requested speaker layout (none, stereo,
// 5.1, 5.0).
#include <cstdint>
#include <memory>
#include <vector>

#include "common/zor_debug.h"
#include "support/xll_driver.h"
#include "support/xll_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const bool one2One = (control & 4u) == 0;
  std::vector<uint8_t> frame(data + 1, data + size);
  if (control & 1u) zortest::repairXllCrcs(frame, one2One);
  const uint8_t representation = (control & 8u) ? 1 : 0;
  const unsigned layout = (control >> 4) & 3u;
  static constexpr uint32_t kSpeakerOut[4] = {0, 0x6, 0x3F, 0x1F};
  static std::unique_ptr<zortest::XllDriver> driver[2][2][4];
  auto &d = driver[one2One ? 1 : 0][representation][layout];
  if (!d) {
    d = std::make_unique<zortest::XllDriver>(one2One, representation);
    if (layout) d->harness().speakerOut(kSpeakerOut[layout]);
  }
  const zortest::XllDecodeResult r = d->decode({frame, frame}, (control >> 1) & 1u);
  for (const auto &c : r.channels)
    if (c.size() > 2 * 512 * 128) __builtin_trap();
  // The core side's downmix queries over what the frames left.
  zorDecoderXLLInstance *x = d->instance();
  zorInt32 rows[36] = {}, matrix[90] = {}, scale = 0;
  zorXLLGetDownMixFlag(x);
  zorXLLGetDownMixType(x);
  zorXLLHasEmbeddedCoeffs(x);
  zorXLLGetDownMixCoeffs(x, rows);
  zorXLLGetESDownMixCoefArray(x, matrix);
  zorXLLGetAvgESDownMixScaleCoeff(x, &scale);
  return 0;
}
