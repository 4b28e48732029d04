/* LBR residual quantisation profile. */
#include "lbr/lbr_quantization.h"

extern "C" {

// Turns one 8-bit code into a quantisation level per sub-band that falls with frequency, then
// reorders the first eight so the strongest sits at or beside the pivot and the others spread out
// around it.
zorInt32 lbr_AbsValue(zorInt32 x) { return x < 0 ? -x : x; }

void lbr_CalculateQuantization(zorUInt32 code, zorUInt8 *levels, zorInt32 n, zorInt32 F) {
  if (levels == nullptr || n < 8) return;
  const zorInt32 pivot = static_cast<zorInt32>(code & 7u);
  const zorInt32 boost = static_cast<zorInt32>((code >> 3) & 7u);
  const zorInt32 tilt = static_cast<zorInt32>((code >> 6) & 3u);
  for (zorInt32 i = 0; i < n; ++i) {
    const zorInt32 f = static_cast<zorInt32>(static_cast<zorInt64>(F) * i / n);
    const zorInt32 v = 18000 / (f * 12 / 1000 + 100 + 40 * tilt) + 20 * boost;
    levels[i] = v < 96 ? 1 : v < 141 ? 2 : v < 181 ? 3 : v < 231 ? 4 : 5;
  }
  zorUInt8 c[8];
  for (int i = 0; i < 8; ++i) c[i] = levels[i];
  levels[pivot] = c[0];
  zorInt32 k = 1;
  zorInt32 lower = 0;
  if (pivot >= 3) {
    levels[0] = c[1];
    levels[1] = c[2];
    k = 3;
    lower = 2;
  }
  zorInt32 position = pivot;
  zorInt32 step = -1;
  // For pivot 3, c[3] to c[6] go to positions 2, 4, 5 and 6. The swings to 1 and 0 are rejected by
  // lower, since both are already filled.
  while (k < 7) {
    do {
      position += step;
      step = step > 0 ? -(lbr_AbsValue(step) + 1) : lbr_AbsValue(step) + 1;
    } while (position < lower || position > 7);
    levels[position] = c[k++];
  }
  if (pivot == 7) {
    const zorUInt8 t = levels[6];
    levels[6] = levels[7];
    levels[7] = t;
  }
}

}  // extern "C"
