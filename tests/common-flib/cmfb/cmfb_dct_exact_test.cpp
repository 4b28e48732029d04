// The lossy fast DCT-IV against a plain recursive form of the same
// arithmetic (64-bit products, rounding, saturation, wrapping sums), bit for
// bit, on random, full-scale and saturating inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cmfb/zor_flib_cmfb_dct_tables.h"
#include "cmfb/zor_flib_cmfb_simd.h"
#include "cmfb_support.h"

namespace {

// Models the lossy transform in scalar code and requires the library's 32-point, 64-point and
// eight-lane forms to equal it. dct4() splits a block into a half-length dct4() and dct2(), dct2()
// splits into two of itself, and both stop at length 1. Sums wrap while products round and
// saturate, so the order of operations matters to the result. The multipliers come from the
// library's own tables, so the comparison covers the arithmetic and not the table values.
int32_t wadd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Subtracts as unsigned because signed overflow is undefined in C++; INT32_MIN minus 1 wraps to
// INT32_MAX.
int32_t wsub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t mulq(int32_t v, int32_t t, int q) {
  // Adding half before the shift sends ties upwards: with t = 1 << 27 and q = 28, v = 3 gives 2
  // and v = -3 gives -1.
  const int64_t r = (static_cast<int64_t>(v) * t + (int64_t{1} << (q - 1))) >> q;
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

/* Multipliers by level log2 N; the last two of a part may use a smaller shift. */
struct Tables {
  // Indexed by level, with n multipliers for a dct4() of length n. Entry 0 is not read, since
  // length 1 returns before the lookup.
  const zorInt32 *s[7];
  int sq[7];
  // The dct2() multipliers, n / 2 for each level.
  const zorInt32 *c[7];
  int cq[7];
};

int level(int n) {
  int l = 0;
  while ((1 << l) < n) ++l;
  return l;
}

std::vector<int32_t> dct2(const std::vector<int32_t> &x, const Tables &t) {
  const int n = static_cast<int>(x.size());
  if (n == 1) return x;
  std::vector<int32_t> ev(n / 2), od(n / 2), y(n);
  for (int k = 0; k < n / 2; ++k) {
    ev[k] = x[2 * k];
    // The first odd input has no left neighbour and goes in alone. For n = 8 the odd half is x1,
    // x3 + x1, x5 + x3, x7 + x5.
    od[k] = k ? wadd(x[2 * k + 1], x[2 * k - 1]) : x[1];
  }
  const auto e = dct2(ev, t), o = dct2(od, t);
  const int l = level(n);
  for (int k = 0; k < n / 2; ++k) {
    // Without the n >= 4 test, n = 2 would count its single multiplier among the last two. In kT64
    // at n = 32, k = 14 and 15 shift by 27 and the rest by 28.
    const int q = (n >= 4 && k >= n / 2 - 2) ? t.cq[l] : 28;
    const int32_t v = mulq(o[k], t.c[l][k], q);
    y[k] = wadd(e[k], v);
    y[n - 1 - k] = wsub(e[k], v);
  }
  return y;
}

std::vector<int32_t> dct4(const std::vector<int32_t> &x, const Tables &t) {
  const int n = static_cast<int>(x.size());
  if (n == 1) return {mulq(x[0], 189812531, 28)};
  std::vector<int32_t> lo(n / 2), hi(n / 2), y(n);
  for (int k = 0; k < n / 2; ++k) {
    lo[k] = wadd(x[2 * k], x[2 * k + 1]);
    // The pairs here are offset by one from those in lo, so x[0] stands alone and x[n - 1] enters
    // only through lo.
    hi[k] = k ? wadd(x[2 * k - 1], x[2 * k]) : x[0];
  }
  const auto l = dct4(lo, t), h = dct2(hi, t);
  const int lv = level(n);
  for (int i = 0; i < n / 2; ++i) {
    y[i] = mulq(wadd(l[i], h[i]), t.s[lv][i], 28);
    // i = 0 and 1 are outputs n - 1 and n - 2, the two whose multipliers may be stored at a
    // smaller scale. The shift has to match the table entry or the output is off by a power of
    // two.
    const int q = (n >= 4 && i < 2) ? t.sq[lv] : 28;
    y[n - 1 - i] = mulq(wsub(h[i], l[i]), t.s[lv][n - 1 - i], q);
  }
  return y;
}

// A 32-point dct4() calls dct2() from length 16 down, so c ends at level 4. Both kinds share an
// array: at level 3 the dct4() multipliers fill the first 8 entries and those of dct2() start at
// index 8.
const Tables kT32 = {
    {nullptr, zor_flib_cmfb_i32_mxx2_coef + 2, zor_flib_cmfb_i32_mtt44_coef, zor_flib_cmfb_i32_mtt48_coef,
     zor_flib_cmfb_i32_mtt416_coef, zor_flib_cmfb_i32_mtt432_coef, nullptr},
    {28, 28, 28, 28, 27, 28, 28},
    {nullptr, zor_flib_cmfb_i32_mxx2_coef + 1, zor_flib_cmfb_i32_mtt44_coef + 4, zor_flib_cmfb_i32_mtt48_coef + 8,
     zor_flib_cmfb_i32_mtt416_coef + 16, nullptr, nullptr},
    {28, 28, 28, 28, 28, 28, 28},
};
// One level deeper than kT32, and scaled differently at level 5: the last two dct4() outputs shift
// by 26 and the last two dct2() multipliers by 27.
const Tables kT64 = {
    {nullptr, zor_flib_cmfb_i32_mxx2b_coef + 1, zor_flib_cmfb_i32_mtt44b_coef, zor_flib_cmfb_i32_mtt48b_coef,
     zor_flib_cmfb_i32_mtt416b_coef, zor_flib_cmfb_i32_mtt432b_coef, zor_flib_cmfb_i32_mtt464_coef},
    {28, 28, 28, 28, 27, 26, 28},
    {nullptr, zor_flib_cmfb_i32_mxx2b_coef, zor_flib_cmfb_i32_mtt44b_coef + 4, zor_flib_cmfb_i32_mtt48b_coef + 8,
     zor_flib_cmfb_i32_mtt416b_coef + 16, zor_flib_cmfb_i32_mtt432b_coef + 32, nullptr},
    {28, 28, 28, 28, 28, 27, 28},
};

struct ExactDctCase {
  const char *name;
  int n;
  double amplitude;
  bool extremes;  // inputs drawn from INT32_MIN, INT32_MAX, 0 and +-1
};

}  // namespace

TEST(CmfbDctExact, LossyMatchesThePlainRecursion) {
  const ExactDctCase cases[] = {
      {"32 small", 32, 3e4, false},     {"32 typical", 32, 5e7, false},  {"32 large", 32, 6e8, false},
      {"32 full-scale", 32, 2.1e9, false}, {"32 extremes", 32, 0, true}, {"64 typical", 64, 5e7, false},
      {"64 full-scale", 64, 2.1e9, false}, {"64 extremes", 64, 0, true},
  };
  const int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, 1, -1, INT32_MIN + 1};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed = 1; seed <= 300; ++seed) {
      auto x = cmfbtest::noise(static_cast<size_t>(c.n), c.amplitude, seed);
      // The seed sets both start and step through the six values: seed 5 starts at index 5 and
      // steps by 1, while seed 1 cycles through indices 1, 3 and 5.
      if (c.extremes)
        for (size_t i = 0; i < x.size(); ++i) x[i] = extremes[(seed * 7 + i * (seed % 5 + 1)) % 6];
      const auto expect = dct4(x, c.n == 32 ? kT32 : kT64);
      std::vector<zorInt32> in = x, out(c.n);
      if (c.n == 32)
        zor_flib_cmfb_i32_fastdct_32(in.data(), out.data());
      else
        zor_flib_cmfb_i32_fastdct_64(in.data(), out.data());
      ASSERT_EQ(out, expect) << "seed " << seed;
    }
  }
}

#if ZOR_CMFB_X86_KERNELS
TEST(CmfbDctExact, EightBlockFormMatchesThePlainRecursionInEveryLane) {
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  const ExactDctCase cases[] = {
      {"typical", 32, 5e7, false}, {"full-scale", 32, 2.1e9, false}, {"extremes", 32, 0, true}};
  const int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, 1, -1, INT32_MIN + 1};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    for (unsigned seed = 1; seed <= 100; ++seed) {
      // Lanes of different sizes side by side: a small block beside a saturating one.
      std::vector<std::vector<int32_t>> blocks;
      for (int l = 0; l < 8; ++l) {
        auto x = cmfbtest::noise(32, l % 2 ? c.amplitude : c.amplitude / 1000, seed * 8 + l);
        if (c.extremes)
          for (size_t i = 0; i < x.size(); ++i) x[i] = extremes[(seed * 7 + l + i * (seed % 5 + 1)) % 6];
        blocks.push_back(x);
      }
      std::vector<zorInt32> in(256), out(256);
      // Lanes are interleaved, sample k of lane l at 8 * k + l, so sample 3 of lane 2 sits at
      // index 26.
      for (int l = 0; l < 8; ++l)
        for (int k = 0; k < 32; ++k) in[8 * k + l] = blocks[l][k];
      zor::cmfb::dct32Lanes8Avx2(in.data(), out.data());
      for (int l = 0; l < 8; ++l) {
        const auto expect = dct4(blocks[l], kT32);
        for (int k = 0; k < 32; ++k) ASSERT_EQ(out[8 * k + l], expect[k]) << "seed " << seed << " lane " << l;
      }
    }
  }
}
#endif
