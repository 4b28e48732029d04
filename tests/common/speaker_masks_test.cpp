#include "common/zor_speaker_masks.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

TEST(SpeakerMasks, TableRowsAreDisjointAndCountTheirSpeakers) {
  zorUInt32 seen = 0;
  for (int n = 0; n < NUM_ELEMENTS_IN_SPEAKER_ACT_TABLE; ++n) {
    EXPECT_EQ(SPEAKER_ACT_TABLE[n], 1u << n);
    EXPECT_EQ(SPEAKER_ACT_CH_MASK_TABLE[n] & seen, 0u) << n;
    EXPECT_EQ(std::popcount(SPEAKER_ACT_CH_MASK_TABLE[n]), SPKRACTNUMCH_TABLE[n]) << n;
    seen |= SPEAKER_ACT_CH_MASK_TABLE[n];
  }
  // Every slot below 25 has an activity bit; Clf, Llf, Rlf and slot 28 have none.
  EXPECT_EQ(seen, (1u << 25) - 1);
}

TEST(SpeakerMasks, KnownValues) {
  struct Case {
    zorUInt32 activity;
    zorUInt8 count;
    zorUInt32 speakerMask;
  };
  const Case cases[] = {
      {0x0000, 0, 0x0},
      {0x0001, 1, 0x1},
      {0x000F, 6, 0x3F},           // C, L, R, Ls, Rs, LFE1
      {0x0800, 2, 0x600},          // Lss, Rss
      {0x0020, 2, 0xA000},         // Lh, Rh: not adjacent slots
      {0x1008, 2, 0x10020},        // both LFEs
      {0x8000, 2, 0x1800000},
      {0xFFFF, 25, 0x1FFFFFF},
      {0xFFFF0000, 0, 0x0},        // bits above 15 are ignored
      {0x7FFFF, 25, 0x1FFFFFF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.activity);
    EXPECT_EQ(zorGetNumSpeakersFromSpeakerActMask(c.activity), c.count);
    EXPECT_EQ(zorConvertSpkrActMaskToSpkrMask(c.activity), c.speakerMask);
  }
}

TEST(SpeakerMasks, SpeakerMaskToActivityMask) {
  struct Case {
    zorUInt32 speakerMask;
    zorUInt32 activity;
  };
  const Case cases[] = {
      {0x3F, 0x000F},
      {0x2, 0x0002},          // L alone gives the L/R pair
      {0x4, 0x0002},
      {0x2000, 0x0020},       // Lh alone
      {0x1E000000, 0x0},      // slots 25..28 have no activity bit
      {0x1FFFFFFF, 0xFFFF},
      {0x0, 0x0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(zorConvertSpkrMaskToSpkrActMask(c.speakerMask), c.activity) << c.speakerMask;
}

TEST(SpeakerMasks, RoundTrips) {
  // Activity -> speaker -> activity is exact for every 16-bit mask; speaker
  // -> activity -> speaker completes pairs and drops slots 25..28.
  for (zorUInt32 act = 0; act <= 0xFFFF; ++act) {
    const zorUInt32 spk = zorConvertSpkrActMaskToSpkrMask(act);
    ASSERT_EQ(zorConvertSpkrMaskToSpkrActMask(spk), act) << act;
    ASSERT_EQ(zorGetNumSpeakersFromSpeakerActMask(act), std::popcount(spk)) << act;
  }
  EXPECT_EQ(zorConvertSpkrActMaskToSpkrMask(zorConvertSpkrMaskToSpkrActMask(0x2)), 0x6u);
  EXPECT_EQ(zorConvertSpkrActMaskToSpkrMask(zorConvertSpkrMaskToSpkrActMask(0x12000201)),
            0x601u);  // C, Lss -> C, Lss + Rss; slots 25, 28 dropped
}

}  // namespace
