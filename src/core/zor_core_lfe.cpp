#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_core_decoder.h"
#include "zor_fixed.h"
#include "core/zor_core_tables.h"

namespace {

// Samples of a sub-frame for an LFE flag; a flag of 3 carries none.
zorInt32 lfeSampleCount(zorUInt32 flag, zorUInt32 subSubFrames) {
  return (flag == 1 || flag == 2) && subSubFrames <= 4 ? static_cast<zorInt32>(subSubFrames * flag * 2) : 0;
}

}  // namespace

extern "C" {

void updateLFEHistory(zorCoreLFEData *lfe, const zorCoreSideInfo *side) {
  ZOR_CHECK_PTR_VOID(lfe);
  ZOR_CHECK_PTR_VOID(side);
  const zorInt32 n = lfeSampleCount(lfe->lfeFlag, side->subSubFrameCount);
  if (n >= ZOR_CORE_LFE_HISTORY) {
    std::memcpy(lfe->history, lfe->samples + n - ZOR_CORE_LFE_HISTORY, sizeof lfe->history);
  } else if (n > 0) {
    std::memmove(lfe->history, lfe->history + n, (ZOR_CORE_LFE_HISTORY - n) * sizeof(zorInt32));
    std::memcpy(lfe->history + ZOR_CORE_LFE_HISTORY - n, lfe->samples, n * sizeof(zorInt32));
  }
}

zorInt32 decodeLFEChannel(zorCoreLFEData *lfe, const zorCoreFrameHeader *h,
                          const zorCoreSideInfo *side, zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(lfe, 0);
  ZOR_CHECK_PTR(h, 0);
  ZOR_CHECK_PTR(side, 0);
  ZOR_CHECK_PTR(seg, 0);
  lfe->lfeFlag = h->lfeFlag;
  if (lfe->lfeFlag == 3) {
    // Present but carrying no samples: the record is cleared; the synthesis
    // refuses this interpolation type, so such a frame fails there.
    std::memset(lfe->samples, 0, sizeof lfe->samples);
    return 1;
  }
  const zorInt32 n = lfeSampleCount(lfe->lfeFlag, side->subSubFrameCount);
  if (n == 0) return 1;
  for (zorInt32 i = 0; i < n; ++i) lfe->samples[i] = zor::bits::extractSigned(seg, 8);
  zorUInt32 index = zor::bits::extractUnsigned(seg, 8);
  if (index > 127) index = 0;
  const zorInt64 f = zorCoreScaleFactors7Bit[index];
  const zorInt32 g = static_cast<zorInt32>((f * 4697620 + 4194304) >> 23);
  for (zorInt32 i = 0; i < n; ++i)
    lfe->samples[i] = zor::fx::sat24((static_cast<zorInt64>(g) * lfe->samples[i]) >> 4);
  return 1;
}

}  // extern "C"
