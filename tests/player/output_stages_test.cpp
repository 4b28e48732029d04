/*
 * Checks the single output stages on small hand-made descriptors, without a player around them:
 * rounding and width conversion, surround moves, the post-processing callback, input validation,
 * widening and the combined downmix. Most stages work in place, so a test saves the samples or the
 * descriptor first, runs the stage and compares both the data and the fields that describe it.
 * Slots hold distinct values, which lets a moved channel be told from its neighbours. The expected
 * downmix comes from a second downmixer driven by hand, whose coefficients must be set and then
 * scaled before it mixes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "downmixer/zor_downmixer.h"

#include "player/zor_output_stages.h"

namespace {

TEST(OutputStages, Round24To16Bit) {
  // The cases sit on the edges of the rule: 383 + 128 = 511 gives 1, while 384 + 128 = 512 gives
  // 2. 8388479 reaches 32767 by division and 8388480 by saturation. The 32-bit extremes check that
  // adding the offset does not wrap.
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
    // The 64-bit argument keeps INT32_MIN - 128 from wrapping. Zero takes the second branch and
    // still gives 0, as -128 / 256 truncates toward zero.
    const zorInt64 v = x > 0 ? x + 128 : x - 128;
    if (v > 0x7FFFFF) return 32767;
    if (v < -8388608) return -32768;
    return static_cast<zorInt32>(v / 256);
  };
  std::vector<zorInt32> x;
  // Runs to twice the 24-bit range and a little beyond. A step of 3 shares no factor with 256, so
  // every remainder modulo 256 is met on both sides of zero.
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
  // ASSERT stops at the first mismatch; the list holds about eleven million values.
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], rule(x[i])) << x[i];
}

/* A descriptor over caller storage: slot s holds samples s * 1000 + i. */
struct Desc {
  // The descriptor points into these vectors, so they must not be resized after construction. A
  // copy of a Desc would still point at the first object's samples.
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
    // The list has as many values as the slot was built with, so the vector keeps its buffer and
    // d.sampleBuffer[0] stays valid. A longer list could move it.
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
    // The shift rounds down, not toward zero: -1000 gives -63 and 1000 gives 62. The 24-bit call
    // before it left these samples as they were.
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
    // Slots are converted in order and nothing is rolled back, so a caller that gets 0 holds a
    // partly converted descriptor.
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
  // For the rear-only case, 0x1A7 has bits 0, 1, 2, 5, 7 and 8; 7 goes to 3 and 8 to 4, giving
  // 0x3F. A single side surround moves alone: 0x207 becomes 0xF. With side and rear both present,
  // nothing moves.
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
    // A move passes on the buffer pointer and width and clears the source slot, so no two slots
    // share a buffer.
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

// Compares pointers and fields byte for byte, not the samples behind the pointers.
bool sameDescriptor(const zorPCMDescriptor &a, const zorPCMDescriptor &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(OutputStages, PostProcessingCallbacks) {
  Desc a(0x3F, 8);
  const zorPCMDescriptor before = a.d;
  zorUInt32 modified = 0;

  // No callback: nothing, not even the modified flag.
  zorRunPostProcessingCallback(nullptr, nullptr, &a.d, &modified);
  EXPECT_EQ(modified, 0u);
  EXPECT_TRUE(sameDescriptor(a.d, before));

  // An identity callback and one writing nothing leave the output unchanged.
  auto identity = [](zorPCMDescriptor *in, zorPCMDescriptor *out, void *) -> zorInt32 {
    *out = *in;
    return 0;
  };
  auto nothing = [](zorPCMDescriptor *, zorPCMDescriptor *, void *) -> zorInt32 { return 7; };
  // The plus sign turns each lambda into a function pointer so both fit one list. The second
  // returns 7 and writes nothing, yet the flag is raised and the output kept: the result is not
  // treated as a failure, and the output descriptor starts out filled from the input.
  for (zorPostProcessingCallback cb : {+identity, +nothing}) {
    modified = 0;
    zorRunPostProcessingCallback(cb, nullptr, &a.d, &modified);
    EXPECT_EQ(modified, 1u);
    EXPECT_TRUE(sameDescriptor(a.d, before));
  }

  // A callback that drops the LFE and points L elsewhere replaces the output
  // with what it wrote, the rest kept.
  struct User {
    zorInt32 other[8];
  } user{};
  auto partial = [](zorPCMDescriptor *, zorPCMDescriptor *out, void *u) -> zorInt32 {
    out->speakerMask &= ~0x20u;
    out->sampleBuffer[1] = static_cast<User *>(u)->other;
    return 0;
  };
  zorRunPostProcessingCallback(+partial, &user, &a.d, &modified);
  // Clearing bit 5 turns 0x3F into 0x1F. Slot 2 and the sample count, which the callback did not
  // write, keep their values.
  EXPECT_EQ(a.d.speakerMask, 0x1Fu);
  EXPECT_EQ(a.d.sampleBuffer[1], user.other);
  EXPECT_EQ(a.d.sampleBuffer[2], before.sampleBuffer[2]);
  EXPECT_EQ(a.d.numSamples, 8u);
}

TEST(OutputStages, PostProcessInputRefusals) {
  struct Case {
    const char *name;
    void (*edit)(zorPCMDescriptor &);
    zorInt32 valid;
  };
  // Both sides of each limit are covered: 512 samples pass and 513 do not, width 32 passes and 33
  // does not, 384000 Hz passes and 384001 does not. Zero is refused for each of the three.
  const Case cases[] = {
      {"5.1 of 256", [](zorPCMDescriptor &) {}, 1},
      {"one sample", [](zorPCMDescriptor &d) { d.numSamples = 1; }, 1},
      {"512 samples", [](zorPCMDescriptor &d) { d.numSamples = 512; }, 1},
      {"16 and 32 bits", [](zorPCMDescriptor &d) { d.bitWidth[0] = 16; d.bitWidth[1] = 32; }, 1},
      {"1 bit, 384 kHz", [](zorPCMDescriptor &d) { d.bitWidth[2] = 1; d.sampleRate[2] = 384000; }, 1},
      {"absent slot without buffer", [](zorPCMDescriptor &d) { d.bitWidth[9] = 0; d.sampleBuffer[9] = nullptr; }, 1},
      {"no samples", [](zorPCMDescriptor &d) { d.numSamples = 0; }, 0},
      {"513 samples", [](zorPCMDescriptor &d) { d.numSamples = 513; }, 0},
      {"present slot without buffer", [](zorPCMDescriptor &d) { d.sampleBuffer[4] = nullptr; }, 0},
      {"width 0", [](zorPCMDescriptor &d) { d.bitWidth[5] = 0; }, 0},
      {"width 33", [](zorPCMDescriptor &d) { d.bitWidth[0] = 33; }, 0},
      {"rate 0", [](zorPCMDescriptor &d) { d.sampleRate[1] = 0; }, 0},
      {"rate 384001", [](zorPCMDescriptor &d) { d.sampleRate[3] = 384001; }, 0},
  };
  for (const Case &c : cases) {
    Desc a(0x3F, 512);
    a.d.numSamples = 256;
    c.edit(a.d);
    EXPECT_EQ(zorPostProcessInputIsValid(&a.d), c.valid) << c.name;
  }
}

TEST(OutputStages, WidenTo24Bits) {
  Desc a(0x7, 3, 16);
  a.storage[0] = {-32768, 32767, -1};
  a.d.bitWidth[1] = 24;
  // Widths of 24 and above are left alone, so 28 stays 28 and its samples are not shifted. Only
  // the 16-bit slot is multiplied by 256: 32767 becomes 8388352.
  a.d.bitWidth[2] = 28;
  const auto l = a.storage[1], r = a.storage[2];
  zorWidenTo24Bits(&a.d);
  EXPECT_EQ(a.storage[0], (std::vector<zorInt32>{-8388608, 8388352, -256}));
  EXPECT_EQ(a.d.bitWidth[0], 24);
  EXPECT_EQ(a.storage[1], l);
  EXPECT_EQ(a.storage[2], r);
  EXPECT_EQ(a.d.bitWidth[2], 28);
}

TEST(OutputStages, PostProcessComboDownmix) {
  zorDownmixerConfig config{};
  zorDownmixerInitConfig(&config);
  config.speakerOutMask = 0x6;

  // Stereo in: the layout is left alone.
  {
    zorDownmixer dm{};
    ASSERT_EQ(zorDownmixerInitialise(&dm, &config), 1);
    Desc a(0x6, 64);
    const auto before = a.storage;
    const zorPCMDescriptor d = a.d;
    EXPECT_EQ(zorPostProcessComboDownmixBlock(&dm, &a.d, 1), 1);
    EXPECT_TRUE(sameDescriptor(a.d, d));
    EXPECT_EQ(a.storage, before);
  }
  // 5.1 in: in place to stereo, equal to the downmixer run directly.
  {
    // Only ref is given coefficients by hand. The block call receives dm straight after
    // initialisation, so it has to set up its own and still match.
    zorDownmixer dm{}, ref{};
    ASSERT_EQ(zorDownmixerInitialise(&dm, &config), 1);
    ASSERT_EQ(zorDownmixerInitialise(&ref, &config), 1);
    Desc a(0x3F, 64);
    // Copied before the block call, which replaces the 5.1 samples in place.
    auto copy = a.storage;
    zorInt32 *in[6] = {copy[0].data(), copy[1].data(), copy[2].data(),
                       copy[3].data(), copy[4].data(), copy[5].data()};
    zorInt32 out[2][64];
    zorInt32 *outs[6] = {out[0], out[1], nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(zorDownmixerInitialiseDefaultCoefficients(&ref, 9, 1), 1);
    ASSERT_EQ(zorDownmixerScaleCoefficients(&ref), 1);
    ASSERT_EQ(zorDownmixerPerformDownmix(&ref, in, outs, 64, 64), 1);

    EXPECT_EQ(zorPostProcessComboDownmixBlock(&dm, &a.d, 1), 1);
    EXPECT_EQ(a.d.speakerMask, 0x6u);
    // ASSERT, not EXPECT, because the comparisons below read through these pointers.
    ASSERT_NE(a.d.sampleBuffer[1], nullptr);
    ASSERT_NE(a.d.sampleBuffer[2], nullptr);
    EXPECT_TRUE(std::equal(out[0], out[0] + 64, a.d.sampleBuffer[1]));
    EXPECT_TRUE(std::equal(out[1], out[1] + 64, a.d.sampleBuffer[2]));
  }
}

}  // namespace
