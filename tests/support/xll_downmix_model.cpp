/*
 * Turns 9-bit downmix codes into fixed-point gains and mixes extension channels into their targets
 * with them. Codes become row values and signed inverse scales, xllPreparedValues adapts a lower
 * set's values with those of a set above it, and xllEmbed applies the result sample by sample.
 * Each value table is row-major, with the row scale in column 0. No state is kept between calls.
 */
#include "support/xll_downmix_model.h"

#include "common/zor_dmix_tables.h"

namespace zortest {

// A set bit 8 means a positive gain: 0x101 gives +dmixCoeffTable[0] and 0x001 gives
// -dmixCoeffTable[0]. A low byte of 0 means no contribution, whatever the sign bit says.
int32_t xllDmixGain(uint16_t code) {
  const int index = (code & 0xFF) - 1;
  if (index < 0) return 0;
  return (code & 0x100) ? dmixCoeffTable[index] : -dmixCoeffTable[index];
}

std::vector<int32_t> xllEmbeddedValues(const std::vector<uint16_t> &codes, int rows, int channels) {
  std::vector<int32_t> v(static_cast<size_t>(rows * (channels + 1)));
  for (int r = 0; r < rows; ++r) {
    const uint16_t scaleCode = codes[static_cast<size_t>(r * (channels + 1))];
    const int scaleIndex = (scaleCode & 0xFF) - 1;
    // A scale index below 40 leaves the inverse at 0, so every coefficient of that row comes out
    // as 0.
    const int64_t inverse = scaleIndex >= 40 ? invDmixCoeffTable[scaleIndex - 40] : 0;
    v[static_cast<size_t>(r * (channels + 1))] = xllDmixGain(scaleCode);
    for (int c = 1; c <= channels; ++c) {
      const uint16_t code = codes[static_cast<size_t>(r * (channels + 1) + c)];
      const int32_t g = xllDmixGain(code);
      // The magnitude is rounded and the sign put back afterwards, so g and -g give values that
      // differ only in sign.
      const int64_t magnitude = ((g < 0 ? -int64_t{g} : g) * inverse + 32768) >> 16;
      v[static_cast<size_t>(r * (channels + 1) + c)] = static_cast<int32_t>(g < 0 ? -magnitude : magnitude);
    }
  }
  return v;
}

std::vector<int32_t> xllEmbeddedInverseScales(const std::vector<uint16_t> &codes, int rows, int channels) {
  std::vector<int32_t> inv(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const uint16_t scaleCode = codes[static_cast<size_t>(r * (channels + 1))];
    const int index = (scaleCode & 0xFF) - 1;
    if (index < 40) continue;
    const int32_t q16 = static_cast<int32_t>(invDmixCoeffTable[index - 40]);
    inv[static_cast<size_t>(r)] = (scaleCode & 0x100) ? q16 : -q16;
  }
  return inv;
}

std::vector<int32_t> xllPreparedValues(const std::vector<int32_t> &a, int aRows, int aChannels,
                                       const std::vector<int32_t> &b, const std::vector<int32_t> &bInverse,
                                       int bRows, int bChannels) {
  std::vector<int32_t> out = a;
  // The scale lives across rows and channels, since a channel for which B has no row takes the
  // last one found, or 0 before any was found.
  int64_t scale = 0;
  for (int r = 0; r < aRows; ++r) {
    for (int c = 0; c < aChannels; ++c) {
      int64_t v = a[static_cast<size_t>(r * (aChannels + 1) + c + 1)];
      // A zero coefficient is skipped before the scale look-up, so it does not change the scale
      // that later coefficients may inherit.
      if (v == 0) continue;
      v = (v * (r < bRows ? bInverse[static_cast<size_t>(r)] : -1) + 32768) >> 16;
      // B's row of A's channel c, when B has it; else the last scale found.
      const int row = aRows + c;
      if (row < bRows) scale = b[static_cast<size_t>(row * (bChannels + 1))];
      v = (v * scale + 16384) >> 15;
      out[static_cast<size_t>(r * (aChannels + 1) + c + 1)] = static_cast<int32_t>(v);
    }
  }
  return out;
}

void xllEmbed(const std::vector<int32_t *> &targets, const std::vector<const int32_t *> &extensions,
              const std::vector<int32_t> &cur, const std::vector<int32_t> &prev, uint32_t rampBits,
              uint32_t position, uint32_t n, uint32_t shift) {
  const size_t channels = extensions.size();
  // The rounding half of the ramp's shift. With rampBits 2, prev 0 and cur 1000 the four samples
  // use 0, 250, 500 and 750; cur itself is first reached at the start of the next frame.
  const int64_t half = rampBits ? int64_t{1} << (rampBits - 1) : 0;
  for (size_t r = 0; r < targets.size(); ++r) {
    for (size_t c = 0; c < channels; ++c) {
      const size_t p = r * (channels + 1) + c + 1;
      for (uint32_t i = 0; i < n; ++i) {
        // Where the linear move from prev to cur stands at this sample of the frame.
        const int64_t k = cur[p] == prev[p]
                              ? cur[p]
                              : prev[p] + ((half + int64_t{position + i} * (int64_t{cur[p]} - prev[p])) >> rampBits);
        const int64_t e = static_cast<int32_t>(static_cast<uint32_t>(extensions[c][i]) << shift);
        const int64_t d = (e * k + 16384) >> 15;
        // The sum wraps modulo 2^32, so subtracting the same d restores the target exactly even
        // after an overflow.
        targets[r][i] = static_cast<int32_t>(static_cast<uint32_t>(targets[r][i]) + static_cast<uint32_t>(d));
      }
    }
  }
}

}  // namespace zortest
