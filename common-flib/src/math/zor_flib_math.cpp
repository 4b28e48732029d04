#include "zor_flib_math.h"

#include <algorithm>
#include <bit>

#include "math/zor_flib_math_tables.h"

namespace {

constexpr zorInt32 kLog10Of2Q31 = 646456993;
constexpr zorInt64 kLog2Of10Q29 = 0x6A4D3C26;

constexpr bool validQ(zorInt32 q) { return q >= 0 && q <= 31; }

// Two's-complement truncation to 32 bits: out-of-range results wrap.
constexpr zorInt32 wrap32(zorInt64 v) { return static_cast<zorInt32>(static_cast<zorUInt32>(v)); }

}  // namespace

zorInt32 zor_flib_math_log2_i32(zorInt32 x, zorInt32 qin, zorInt32 qout) {
  if (x < 0) return 0;
  if (x == 0) return INT32_MIN;
  if (!validQ(qin) || !validQ(qout)) return 0;

  // Normalise the mantissa into [2^30, 2^31); e counts the octave.
  const int shift = std::countl_zero(static_cast<zorUInt32>(x)) - 1;
  const zorInt32 m = x << shift;
  const zorInt32 e = 31 - shift;

  const zorInt32 *seg = zor_flib_math_log2_i32_table[(m - (1 << 30)) >> 23];
  const zorInt64 f = m & 0x7FFFFF;
  const zorInt64 y = seg[0] + ((f * seg[1] + (1 << 28)) >> 29);  // log2(m / 2^31), Q31

  const zorUInt32 integer = static_cast<zorUInt32>(e - qin) << qout;
  return wrap32(static_cast<zorInt64>(integer) + (y >> (31 - qout)));
}

zorInt32 zor_flib_math_log10_i32(zorInt32 x, zorInt32 qin, zorInt32 qout) {
  const zorInt64 r = zor_flib_math_log2_i32(x, qin, qout);
  if (x <= 0) return static_cast<zorInt32>(r);
  return wrap32((r * kLog10Of2Q31 + (1 << 30)) >> 31);
}

zorInt32 zor_flib_math_pow2_i32(zorInt32 x, zorInt32 qin, zorInt32 qout) {
  if (!validQ(qin) || !validQ(qout)) return 0;

  // Integer part rounded towards minus infinity, fraction in Q31.
  const zorInt32 k = x >> qin;
  const zorUInt32 mask = (1u << qin) - 1;
  const zorUInt32 f = (static_cast<zorUInt32>(x) & mask) << (31 - qin);

  const zorInt32 *seg = zor_flib_math_pow2_i32_table[f >> 24];
  const zorInt64 r = f & 0xFFFFFF;
  const zorInt64 v = seg[0] + ((r * seg[1] + (1LL << 31)) >> 32);  // 2^(f / 2^31), Q29

  const zorInt64 s = static_cast<zorInt64>(qout) - 29 + k;
  if (s >= 0) {
    // Every bit is shifted out of a 32-bit word from 32 on.
    return s >= 32 ? 0 : wrap32(static_cast<zorInt64>(static_cast<zorUInt32>(v) << s));
  }
  const zorInt64 n = -s;
  if (n > 31) return 0;
  return wrap32((v + (1LL << (n - 1))) >> n);
}

zorInt32 zor_flib_math_pow10_i32(zorInt32 x, zorInt32 qin, zorInt32 qout) {
  if (!validQ(qin) || !validQ(qout)) return 0;
  if (x == 0) return wrap32(1LL << qout);

  // Scale small inputs up so that the product with log2(10) keeps precision:
  // double until |x| exceeds 0x0FFFFFFF or the input Q reaches 31.
  const zorUInt32 magnitude = x < 0 ? 0u - static_cast<zorUInt32>(x) : static_cast<zorUInt32>(x);
  const int doublings =
      std::min(std::max(29 - static_cast<int>(std::bit_width(magnitude)), 0), 31 - qin);
  const zorInt64 v = static_cast<zorInt64>(x) * (1LL << doublings);
  qin += doublings;
  const zorInt32 y = wrap32((v * kLog2Of10Q29 + (1 << 28)) >> 29);
  return zor_flib_math_pow2_i32(y, qin, qout);
}

zor_flib_result_t zor_flib_array_log2_i32(const zorInt32 *in, zorInt32 *out, zorInt32 count,
                                          zorInt32 qin, zorInt32 qout) {
  if (count > 0 && (in == nullptr || out == nullptr)) return k_zor_flib_result_error_bad_arguments;
  for (zorInt32 n = 0; n < count; ++n) out[n] = zor_flib_math_log2_i32(in[n], qin, qout);
  return k_zor_flib_result_okay;
}
