#include <gtest/gtest.h>

#include <vector>

#include "player/zor_output_stages.h"

namespace {

TEST(OutputStages, Round24To16Bit) {
  const struct {
    zorInt32 in, out;
  } cases[] = {{8388607, 32767}, {128, 1}, {127, 0},       {-128, -1}, {-8388608, -32768},
               {0, 0},           {-127, 0}, {383, 1},       {384, 2},   {-384, -2},
               {8388480, 32767}, {8388479, 32767}, {0x7FFFFFFF, 32767}, {INT32_MIN, -32768}};
  for (const auto &c : cases) EXPECT_EQ(zorRound24To16Bit(c.in), c.out) << c.in;
}

TEST(OutputStages, BlockRoundingMatchesTheRuleOverTheWholeRange) {
  // The rule as stated: +-128 away from zero, saturate, divide toward zero.
  auto rule = [](zorInt64 x) -> zorInt32 {
    const zorInt64 v = x > 0 ? x + 128 : x - 128;
    if (v > 0x7FFFFF) return 32767;
    if (v < -8388608) return -32768;
    return static_cast<zorInt32>(v / 256);
  };
  std::vector<zorInt32> x;
  for (zorInt64 v = -(1 << 24) - 4096; v <= (1 << 24) + 4096; v += 3) x.push_back(static_cast<zorInt32>(v));
  for (zorInt32 v : {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 127, -8388608, 8388607, 0, 1, -1}) x.push_back(v);
  std::vector<zorInt32> y = x;
  zorPCMDescriptor d{};
  d.speakerMask = 0x1;
  d.numSamples = static_cast<zorUInt32>(y.size());
  d.sampleBuffer[0] = y.data();
  d.bitWidth[0] = 24;
  zorUInt32 mono = 0;
  ASSERT_EQ(zorConvertPCMBitWidth(&d, 16, &mono), 1);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], rule(x[i])) << x[i];
}

/* A descriptor over caller storage: slot s holds samples s * 1000 + i. */
struct Desc {
  std::vector<std::vector<zorInt32>> storage{ZOR_PCM_NUM_SLOTS};
  zorPCMDescriptor d{};
  Desc(zorUInt32 mask, zorUInt32 n, zorUInt16 width = 24) {
    d.speakerMask = mask;
    d.numSamples = n;
    for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
      if (!(mask >> s & 1u)) continue;
      storage[s].resize(n);
      for (zorUInt32 i = 0; i < n; ++i) storage[s][i] = static_cast<zorInt32>(s * 1000 + i);
      d.sampleBuffer[s] = storage[s].data();
      d.bitWidth[s] = width;
      d.sampleRate[s] = 48000;
    }
  }
};

TEST(OutputStages, BitWidthConversion) {
  {
    Desc a(0x3, 4, 24);
    a.storage[0] = {8388607, 128, 127, -8388608};
    zorUInt32 mono = 0;
    ASSERT_EQ(zorConvertPCMBitWidth(&a.d, 16, &mono), 1);
    EXPECT_EQ(a.storage[0], (std::vector<zorInt32>{32767, 1, 0, -32768}));
    EXPECT_EQ(a.d.bitWidth[0], 16);
    EXPECT_EQ(mono, 0u);
  }
  {
    // 16 -> 24 shifts left; 32 is taken as 24 and shifted right to 20.
    Desc a(0x3, 2, 16);
    a.d.bitWidth[1] = 32;
    a.storage[0] = {-3, 5};
    a.storage[1] = {-1000, 1000};
    zorUInt32 mono = 0;
    ASSERT_EQ(zorConvertPCMBitWidth(&a.d, 24, &mono), 1);
    EXPECT_EQ(a.storage[0], (std::vector<zorInt32>{-3 * 256, 5 * 256}));
    ASSERT_EQ(zorConvertPCMBitWidth(&a.d, 20, &mono), 1);
    EXPECT_EQ(a.storage[1], (std::vector<zorInt32>{-1000 >> 4, 1000 >> 4}));
    EXPECT_EQ(a.d.bitWidth[1], 20);
  }
  {
    // Width 0 with mixed widths only raises the mono flag.
    Desc a(0x7, 3, 24);
    a.d.bitWidth[2] = 16;
    const auto before = a.storage;
    zorUInt32 mono = 0;
    ASSERT_EQ(zorConvertPCMBitWidth(&a.d, 0, &mono), 1);
    EXPECT_EQ(mono, 1u);
    EXPECT_EQ(a.storage, before);
    EXPECT_EQ(a.d.bitWidth[2], 16);
  }
  {
    // A slot to convert without a buffer stops the call; earlier slots are done.
    Desc a(0x3, 2, 24);
    a.d.sampleBuffer[1] = nullptr;
    zorUInt32 mono = 0;
    EXPECT_EQ(zorConvertPCMBitWidth(&a.d, 16, &mono), 0);
    EXPECT_EQ(a.d.bitWidth[0], 16);
  }
}

TEST(OutputStages, SurroundMoves) {
  struct Case {
    const char *name;
    zorUInt32 mask, target, expectedMask;
    std::vector<std::pair<zorUInt32, zorUInt32>> moved;  // destination slot <- source slot
  };
  const Case cases[] = {
      {"7.1 side and rear kept", 0x7BF & ~0x18u, 0x3F, 0x7BF & ~0x18u, {}},
      {"rear only to Ls Rs", 0x1A7, 0x3F, 0x3F, {{3, 7}, {4, 8}}},
      {"side only to Ls Rs", 0x627, 0x3F, 0x3F, {{3, 9}, {4, 10}}},
      {"side only, 5.0 target", 0x607, 0x1F, 0x1F, {{3, 9}, {4, 10}}},
      {"stereo target: nothing", 0x627, 0x6, 0x627, {}},
      {"Ls present: nothing", 0x20F, 0x3F, 0x20F, {}},
      {"left side only", 0x207, 0x3F, 0xF, {{3, 9}}},
  };
  for (const Case &c : cases) {
    Desc a(c.mask, 2);
    zorRemapSurroundSpeakers(&a.d, c.target);
    EXPECT_EQ(a.d.speakerMask, c.expectedMask) << c.name;
    for (auto [dst, src] : c.moved) {
      EXPECT_EQ(a.d.sampleBuffer[dst], a.storage[src].data()) << c.name;
      EXPECT_EQ(a.d.sampleBuffer[src], nullptr) << c.name;
      EXPECT_EQ(a.d.bitWidth[src], 0) << c.name;
      EXPECT_EQ(a.d.bitWidth[dst], 24) << c.name;
    }
    if (c.moved.empty()) {
      for (zorUInt32 s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
        EXPECT_EQ(a.d.sampleBuffer[s], (c.mask >> s & 1u) ? a.storage[s].data() : nullptr) << c.name;
    }
  }
}

}  // namespace
