// The vector forms of the subband block scaling against the plain one, bit for
// bit, on random and extreme samples, multipliers and every shift.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "cmfb/zor_flib_cmfb_simd.h"
#include "core/zor_core_scale_blocks.h"

namespace {

using zor::core::ScaledBlock;

// The block lists point into in, plain and vec, so those vectors must not be resized or copied
// apart from the lists. Returning a Case by value is fine, since a moved vector keeps its storage.
struct Case {
  std::vector<int32_t> in, plain, vec;
  std::vector<ScaledBlock> plainBlocks, vecBlocks;
};

Case makeCase() {
  std::mt19937 rng(11);
  const int32_t extremes[] = {INT32_MIN, INT32_MIN + 1, INT32_MAX, -(1 << 23), (1 << 23) - 1, 1 << 23, -1, 0, 1};
  const int32_t multipliers[] = {INT32_MIN, INT32_MAX, -(1 << 23), (1 << 23) - 1, -1, 0, 1, 3, 0x5A827A};
  Case c;
  std::vector<std::pair<int32_t, int32_t>> params;  // m, shift
  // Each shift gets 9 fixed and 8 random multipliers, 32 x 17 = 544 blocks of 8 samples. The seed
  // is fixed, so a failure comes back with the same data.
  for (int shift = 1; shift <= 32; ++shift) {
    for (int32_t m : multipliers) params.push_back({m, shift});
    for (int k = 0; k < 8; ++k) params.push_back({static_cast<int32_t>(rng()) >> (rng() % 24), shift});
  }
  c.in.resize(params.size() * 8);
  for (size_t i = 0; i < c.in.size(); ++i)
    c.in[i] = (i % 3 == 0) ? extremes[rng() % std::size(extremes)] : static_cast<int32_t>(rng()) >> (rng() % 31);
  // 0x55555555 lies outside the 24-bit output range, so a sample one form fails to write differs
  // from the other's result.
  c.plain.assign(c.in.size(), 0x55555555);
  c.vec.assign(c.in.size(), 0x55555555);
  for (size_t i = 0; i < params.size(); ++i) {
    c.plainBlocks.push_back({&c.in[8 * i], &c.plain[8 * i], params[i].first, params[i].second});
    c.vecBlocks.push_back({&c.in[8 * i], &c.vec[8 * i], params[i].first, params[i].second});
  }
  return c;
}

TEST(ScaleBlocks, PlainFormIsTheRoundedSaturatedProduct) {
  const int32_t in[8] = {3, -3, 5, -5, INT32_MAX, INT32_MIN, 0, 1 << 20};
  int32_t out[8];
  // With m = 1 and shift = 1 the result is (x + 1) >> 1: 3 gives 4 >> 1 = 2 and -3 gives -2 >> 1 =
  // -1.
  const ScaledBlock b{in, out, 1, 1};
  zor::core::scaleBlocksPlain(&b, 1);
  // Rounding adds half and shifts down: towards plus infinity at .5.
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], -2);
  EXPECT_EQ(out[4], 8388607);
  EXPECT_EQ(out[5], -8388608);
  EXPECT_EQ(out[6], 0);
  EXPECT_EQ(out[7], 1 << 19);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
TEST(ScaleBlocks, Avx2FormGivesThePlainBits) {
  // The preprocessor guard speaks for the target of the build, not for the processor running the
  // test, so the form is called after this check.
  if (!zor::cmfb::useAvx2()) GTEST_SKIP() << "no AVX2";
  Case c = makeCase();
  zor::core::scaleBlocksPlain(c.plainBlocks.data(), static_cast<int>(c.plainBlocks.size()));
  zor::core::scaleBlocksAvx2(c.vecBlocks.data(), static_cast<int>(c.vecBlocks.size()));
  ASSERT_EQ(c.plain, c.vec);
}

TEST(ScaleBlocks, Avx512FormGivesThePlainBits) {
  if (!zor::cmfb::useAvx512()) GTEST_SKIP() << "no AVX-512";
  Case c = makeCase();
  zor::core::scaleBlocksPlain(c.plainBlocks.data(), static_cast<int>(c.plainBlocks.size()));
  zor::core::scaleBlocksAvx512(c.vecBlocks.data(), static_cast<int>(c.vecBlocks.size()));
  ASSERT_EQ(c.plain, c.vec);
}
#endif

// In place, as inverse quantisation uses it.
TEST(ScaleBlocks, InPlaceMatchesOutOfPlace) {
  Case c = makeCase();
  zor::core::scaleBlocksPlain(c.plainBlocks.data(), static_cast<int>(c.plainBlocks.size()));
  // The plain result is taken from c.in first and the in-place run works on a copy, as it
  // overwrites its own input.
  std::vector<int32_t> work = c.in;
  std::vector<ScaledBlock> blocks = c.plainBlocks;
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i].in = blocks[i].out = &work[8 * i];
  zor::core::scaleBlocks(blocks.data(), static_cast<int>(blocks.size()));
  ASSERT_EQ(work, c.plain);
}

}  // namespace
