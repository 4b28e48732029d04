// Core output stage: sum/difference, 24-bit limiting, channel mapping, the
// AMODE and speaker-count conversions, and the downmix hand-off.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/zor_core_output.h"
#include "support/output_capture.h"

namespace {

// Owns a core, the subband record it points to and six buffers of 16 samples. The core keeps the
// address of sb, so moving a Stage would leave that pointer on the old object.
struct Stage {
  std::unique_ptr<zorDecoderCore> core = std::make_unique<zorDecoderCore>();
  zorCoreSubbandSamples sb{};
  std::vector<std::vector<zorInt32>> buffers = std::vector<std::vector<zorInt32>>(6, std::vector<zorInt32>(16));
  zorInt32 *channels[6];
  Stage(zorUInt8 amode, zorUInt8 front, zorUInt8 surround, zorUInt8 lfe) {
    *core = {};
    core->initialised = 1;
    core->subbandSamples = &sb;
    core->frameHeader.AMODE = amode;
    core->frameHeader.frontSumDiff = front;
    core->frameHeader.surroundSumDiff = surround;
    core->frameHeader.lfeFlag = lfe;
    sb.channels = 5;
    for (int c = 0; c < 6; ++c) {
      channels[c] = buffers[c].data();
      // The value names its place: sample 3 of buffer 2 is 3003. These numbers are also far inside
      // 24 bits, so limiting leaves them as they are.
      for (int i = 0; i < 16; ++i) buffers[c][i] = 1000 * (c + 1) + i;
    }
  }
};

struct SumDiffCase {
  const char *name;
  zorUInt8 amode, front, surround;
  int pair_a, pair_b;  // converted pairs (first buffer), -1 for none
};

}  // namespace

// The pair sits after the centre when the layout has one, so AMODE 5 converts buffers 1 and 2 and
// AMODE 2 buffers 0 and 1. The first of a pair becomes the sum and the second the difference: 1000
// and 2000 give 3000 and -1000.
TEST(CoreOutput, SumDifferenceByAmodeAndFlags) {
  const SumDiffCase cases[] = {
      {"AMODE 3 always converts", 3, 0, 0, 0, -1},
      {"AMODE 2 front", 2, 1, 0, 0, -1},
      {"AMODE 5 front after the centre", 5, 1, 0, 1, -1},
      {"AMODE 9 front and surround", 9, 1, 1, 1, 3},
      {"AMODE 9 surround only", 9, 0, 1, 3, -1},
      {"AMODE 8 surround", 8, 0, 1, 2, -1},
      {"AMODE 0 has no pair", 0, 1, 1, -1, -1},
      {"AMODE 5 has no surround pair", 5, 0, 1, -1, -1},
      {"AMODE 12 carries nothing", 12, 1, 1, -1, -1},
      {"no flags", 8, 0, 0, -1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Stage s(c.amode, c.front, c.surround, 0);
    const auto before = s.buffers;
    zorDecoderProcessSumDiff(s.core.get(), s.channels, 16);
    for (int b = 0; b < 6; ++b) {
      const bool left = b == c.pair_a || b == c.pair_b;
      // Without the test for -1, a missing pair would give -1 + 1 = 0 and mark buffer 0 as a
      // second half. The line for the first half needs no such test, as b is never -1.
      const bool right = (c.pair_a >= 0 && b == c.pair_a + 1) || (c.pair_b >= 0 && b == c.pair_b + 1);
      for (int i = 0; i < 16; ++i) {
        if (left)
          ASSERT_EQ(s.buffers[b][i], before[b][i] + before[b + 1][i]) << b;
        else if (right)
          ASSERT_EQ(s.buffers[b][i], before[b - 1][i] - before[b][i]) << b;
        else
          ASSERT_EQ(s.buffers[b][i], before[b][i]) << b;
      }
    }
  }
}

TEST(CoreOutput, LimitingSaturatesPrimariesAndLfeTo24Bits) {
  Stage s(9, 0, 0, 1);
  // AMODE 9 would suggest five primaries; with 2 here, buffer 2 must keep 9000000, so the limiter
  // has to take its count from the subband record.
  s.sb.channels = 2;
  for (int c = 0; c < 6; ++c) {
    s.buffers[c][0] = 9000000;
    s.buffers[c][1] = -9000000;
  }
  zorDecoderLimitandDither(s.core.get(), s.channels, 16, s.core->limiterState);
  for (int c : {0, 1, 5}) {
    EXPECT_EQ(s.buffers[c][0], 8388607) << c;
    EXPECT_EQ(s.buffers[c][1], -8388608) << c;
    EXPECT_EQ(s.buffers[c][2], 1000 * (c + 1) + 2);
  }
  EXPECT_EQ(s.buffers[2][0], 9000000);  // not one of the record's channels
  EXPECT_EQ(s.sb.bitWidth, 24);

  zortest::OutputCapture out;
  s.channels[5] = nullptr;
  zorDecoderLimitandDither(s.core.get(), s.channels, 16, s.core->limiterState);
  EXPECT_NE(out.text().find("Null pointer detected"), std::string::npos);
  s.buffers[0][3] = 9000000;
  zorDecoderLimitandDither(s.core.get(), s.channels, 0, s.core->limiterState);
  EXPECT_EQ(s.buffers[0][3], 9000000);
}

TEST(CoreOutput, SpeakerOutMaskToAmode) {
  // Bit 0x20 makes no difference: 0x6 and 0x26 both give 2. Masks that match none of the smaller
  // layouts, such as 0, 0x2F and 0x7FF, come out as 9.
  const std::pair<zorUInt32, zorUInt32> cases[] = {
      {0x1, 0},  {0x6, 2},  {0x26, 2}, {0x7, 5},  {0x1E, 8},         {0x1F, 9},          {0x3F, 9},
      {0x46, 6}, {0x47, 7}, {0x2F, 9}, {0x0, 9},  {0x30000000u, 4}, {0x30000020u, 4}, {0x7FF, 9},
  };
  for (auto [mask, amode] : cases) {
    zorUInt32 out = 99;
    zorDecoderDeriveAMODEFromSpeakerOut(mask, &out);
    EXPECT_EQ(out, amode) << std::hex << mask;
  }
}

// The count is the number of set bits below the top three: 0xFFFFFFFF gives 32 - 3 = 29. A second
// argument of 1 leaves bit 0x20 out, taking 0x3F from 6 to 5, while 0x1F lacks the bit and stays
// at 5.
TEST(CoreOutput, SpeakerCount) {
  EXPECT_EQ(zorDecoderGetNumSpkrOutFromSpkrOutMask(0x3F, 0), 6u);
  EXPECT_EQ(zorDecoderGetNumSpkrOutFromSpkrOutMask(0x3F, 1), 5u);
  EXPECT_EQ(zorDecoderGetNumSpkrOutFromSpkrOutMask(0, 0), 0u);
  EXPECT_EQ(zorDecoderGetNumSpkrOutFromSpkrOutMask(0xE0000000u, 0), 0u);
  EXPECT_EQ(zorDecoderGetNumSpkrOutFromSpkrOutMask(0xFFFFFFFFu, 0), 29u);
  EXPECT_EQ(zorDecoderGetNumSpkrOutFromSpkrOutMask(0x1F, 1), 5u);
}

// The slot numbers are the positions of the mask bits: 0x46 has bits 1, 2 and 6, so buffers 0 to 2
// go to slots 1, 2 and 6. The LFE comes from buffer 5 however few primaries are mapped, even none
// as with AMODE 12.
TEST(CoreOutput, CoreChannelsToSpeakerSlots) {
  const struct {
    zorUInt32 amode, lfe, mask;
    std::vector<int> slots;  // slot of buffer 0, 1, ...
  } cases[] = {
      {0, 0, 0x1, {0}},           {2, 1, 0x26, {1, 2}},         {4, 0, 0x6, {1, 2}},
      {5, 0, 0x7, {0, 1, 2}},     {6, 0, 0x46, {1, 2, 6}},      {7, 1, 0x67, {0, 1, 2, 6}},
      {8, 0, 0x1E, {1, 2, 3, 4}}, {9, 1, 0x3F, {0, 1, 2, 3, 4}}, {12, 1, 0x20, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.amode);
    Stage s(static_cast<zorUInt8>(c.amode), 0, 0, 0);
    zorInt32 *slots[ZOR_PCM_NUM_SLOTS];
    // The slots start out non-null, so the count below fails unless the call clears those it does
    // not use.
    for (auto &p : slots) p = s.channels[0];
    zorUInt32 mask = 0xDEAD, flags = 0;
    ASSERT_EQ(zorDecoderCoreMapCoreCh(s.core.get(), slots, s.channels, c.amode, c.lfe, &mask, &flags), 1);
    EXPECT_EQ(mask, c.mask);
    // AMODE 4 has the same two speakers as AMODE 2, so the flag is what tells them apart.
    EXPECT_EQ(flags, c.amode == 4 ? ZOR_PCM_FLAG_LTRT : 0u);
    int mapped = 0;
    for (size_t b = 0; b < c.slots.size(); ++b, ++mapped) EXPECT_EQ(slots[c.slots[b]], s.channels[b]);
    if (c.lfe) {
      EXPECT_EQ(slots[ZOR_PCM_SLOT_LFE1], s.channels[5]);
      ++mapped;
    }
    int set = 0;
    for (auto *p : slots) set += p != nullptr;
    EXPECT_EQ(set, mapped);
  }
  zortest::OutputCapture out;
  Stage s(9, 0, 0, 0);
  // A refused call still resets the mask and clears the slots, so no old pointer is left behind.
  s.core->initialised = 0;
  zorInt32 *slots[ZOR_PCM_NUM_SLOTS];
  for (auto &p : slots) p = s.channels[0];
  zorUInt32 mask = 7, flags = 0;
  EXPECT_EQ(zorDecoderCoreMapCoreCh(s.core.get(), slots, s.channels, 9, 1, &mask, &flags), 0);
  EXPECT_NE(out.text().find("Core not initialised"), std::string::npos);
  EXPECT_EQ(mask, 0u);
  for (auto *p : slots) EXPECT_EQ(p, nullptr);
}

TEST(CoreOutput, PerformDownmixCorePathWithAndWithoutADownmix) {
  // 0x3F is the layout AMODE 9 with LFE already has, so nothing is downmixed; 0x6 folds it to two
  // speakers and must report the change.
  for (zorUInt32 speaker_out : {0x3Fu, 0x6u}) {
    SCOPED_TRACE(speaker_out);
    Stage s(9, 1, 0, 1);
    // With AMODE 9 and the front flag, buffers 1 and 2 are the pair. Both inputs are inside 24
    // bits, so limiting before the sum would let 9000000 through.
    s.buffers[1][0] = 8000000;
    s.buffers[2][0] = 1000000;  // L + R = 9000000 before limiting
    zorDownmixerConfig config;
    zorDownmixerInitConfig(&config);
    config.speakerOutMask = speaker_out;
    auto dm = std::make_unique<zorDownmixer>();
    auto lossless_dm = std::make_unique<zorDownmixer>();
    ASSERT_EQ(zorDownmixerInitialise(dm.get(), &config), 1);
    ASSERT_EQ(zorDownmixerInitialiseDefaultCoefficients(dm.get(), 9, 1), 1);
    zorDownmixerScaleCoefficients(dm.get());
    zorPCMDescriptor own{}, desc{};
    own.numSamples = desc.numSamples = 16;
    for (int i = 0; i < ZOR_PCM_NUM_SLOTS; ++i) {
      desc.bitWidth[i] = 24;
      desc.sampleRate[i] = 48000;
    }
    zorCoreOutputStage stage{};
    stage.core = s.core.get();
    stage.channels = s.channels;
    stage.output = &own;
    stage.coreDownmixer = dm.get();
    stage.losslessDownmixer = lossless_dm.get();
    zorAssetSegments segs{};
    segs.bPresent[ZOR_ASSET_CORE] = 1;
    zorUInt32 changed = 0;
    ASSERT_EQ(zorDecoderPerformDownmix(&stage, nullptr, &segs, 16, &desc, &changed), 1);
    if (speaker_out == 0x3F) {
      EXPECT_EQ(changed, 0u);
      EXPECT_EQ(s.buffers[1][0], 8388607);  // summed, then limited
      EXPECT_EQ(s.buffers[2][0], 7000000);
    } else {
      EXPECT_EQ(changed, 1u);
      EXPECT_EQ(desc.speakerMask & 0x1Fu, 0x6u);
    }
  }
}

TEST(CoreOutput, LosslessPathWithTheStandInLeavesTheCoreAlone) {
  Stage s(2, 0, 0, 0);
  zorDecoderXLLInstance instance{};
  zorDecoderLossLessContext xll{};
  xll.instance = &instance;
  zorDownmixer dm{}, lossless_dm{};
  // The core downmixer is enabled and both assets are present, yet the lossless path must be
  // taken: the core samples stay equal to the copy and changed stays 0.
  dm.enable = 1;
  zorPCMDescriptor own{}, desc{};
  zorCoreOutputStage stage{};
  stage.core = s.core.get();
  stage.channels = s.channels;
  stage.output = &own;
  stage.coreDownmixer = &dm;
  stage.losslessDownmixer = &lossless_dm;
  stage.losslessDecoding = 1;
  stage.lossless = &xll;
  zorAssetSegments segs{};
  segs.bPresent[ZOR_ASSET_XLL] = 1;
  segs.bPresent[ZOR_ASSET_CORE] = 1;
  const auto before = s.buffers;
  zorUInt32 changed = 0;
  EXPECT_EQ(zorDecoderPerformDownmix(&stage, nullptr, &segs, 16, &desc, &changed), 1);
  EXPECT_EQ(s.buffers, before);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(zorDecoderPerformESInverseDownmix(&stage, &segs, 0, 0), 1);
}
