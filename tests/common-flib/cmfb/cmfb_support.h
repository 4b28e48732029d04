// Helpers of the filter-bank tests: banks in aligned caller blocks, test
// signals, error measurement and the tap map of the window tables.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "zor_flib_cmfb.h"

namespace cmfbtest {

/* A bank in a heap block whose address is `misalign` bytes past a 16-byte boundary. */
class Bank {
 public:
  explicit Bank(int bands, size_t misalign = 0)
      : storage_(static_cast<size_t>(zor_flib_cmfb_i32_t_sizeof(bands)) / 8 + 4) {
    auto base = reinterpret_cast<uintptr_t>(storage_.data());
    base = (base + 15) & ~uintptr_t{15};
    bank_ = reinterpret_cast<zor_flib_cmfb_i32_t *>(base + misalign);
    result_ = zor_flib_cmfb_i32_t_initialize(bank_, bands);
  }
  zor_flib_cmfb_i32_t *get() { return bank_; }
  zor_flib_cmfb_i32_t *operator->() { return bank_; }
  int result() const { return result_; }
  const char *blockEnd(int bands) const {
    return reinterpret_cast<const char *>(bank_) + zor_flib_cmfb_i32_t_sizeof(bands);
  }

 private:
  std::vector<uint64_t> storage_;
  zor_flib_cmfb_i32_t *bank_;
  int result_;
};

inline std::vector<zorInt32> noise(size_t count, double amplitude, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<zorInt32> x(count);
  for (auto &v : x) v = static_cast<zorInt32>(std::lround(amplitude * u(rng)));
  return x;
}

inline std::vector<zorInt32> tones(size_t count, double amplitude) {
  const double f[] = {0.0101, 0.0737, 0.2213, 0.4119};
  const double ph[] = {0.3, 1.1, 2.0, 0.7};
  std::vector<zorInt32> x(count);
  for (size_t n = 0; n < count; ++n) {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += std::sin(2 * M_PI * f[i] * static_cast<double>(n) + ph[i]);
    x[n] = static_cast<zorInt32>(std::lround(amplitude / 4 * s));
  }
  return x;
}

/* Error power of y[n + delay] against x[n] over [from, to), in dB relative
 * to `reference` power (the signal's own power when reference is 0). */
inline double errorDb(const std::vector<zorInt32> &x, const std::vector<zorInt32> &y, size_t delay, size_t from,
                      size_t to, double reference = 0) {
  double e = 0, s = 0;
  for (size_t n = from; n < to; ++n) {
    const double d = static_cast<double>(y[n + delay]) - x[n];
    e += d * d;
    s += static_cast<double>(x[n]) * x[n];
  }
  const double count = static_cast<double>(to - from);
  return 10 * std::log10((e / count) / (reference > 0 ? reference : s / count));
}

/* Prototype tap (0..16N-1) of word i of one period of an N-band synthesis table. */
inline int synthesisTap(int bands, int i) {
  const int period = 2 * bands;
  const int m = i / period, rest = i % period;
  const int odd_block = rest >= bands ? 1 : 0;
  const int within = rest - odd_block * bands;
  const int n = within / 2;
  const int pos = (within & 1) ? bands - 1 - n : n;
  return bands * (2 * m + odd_block) + pos;
}

}  // namespace cmfbtest
