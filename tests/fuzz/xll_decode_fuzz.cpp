// Arbitrary lossless frames through the whole frame cycle of the test driver
// (frame start, partial decodes, scalable LSBs, combination, downmix reversal,
// placement) and the downmix queries, two frames in a
// row on one instance. Control byte: bit 0 repairs the header and NavI CRCs,
// bit 1 decodes band 1, bit 2 the one-to-one mapping.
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
  static std::unique_ptr<zortest::XllDriver> driver[2];
  auto &d = driver[one2One ? 1 : 0];
  if (!d) d = std::make_unique<zortest::XllDriver>(one2One);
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
