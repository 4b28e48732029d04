/*
 * Runs the mask conversions and the two mix-out selectors of the secondary-audio mixer on small
 * hand-made configurations and checks the result, index and level they leave. Each selection test
 * walks a table: a row becomes a zorMixingConfig through makeConfig, the selector runs on it, and
 * the fields are compared with the row. Primary masks go in with one bit per speaker, while
 * configurations are matched on activity masks, where a left/right pair shares one bit. A stale
 * index is planted first, so that a chosen one can be told from a leftover.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/zor_speaker_masks.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

namespace {

struct MixOut {
  zorUInt32 activity;
  zorUInt8 channels;
};

zorMixingConfig makeConfig(zorUInt32 primaryMask, zorUInt32 altSurround,
                           const std::vector<MixOut> &outs, zorUInt32 numSec) {
  zorMixingConfig c;
  std::memset(&c, 0, sizeof c);
  zorMixingInitConfig(&c);
  c.primarySpeakerMask = primaryMask;
  c.primaryHasAltSurround = altSurround;
  c.numMixOutConfigs = static_cast<zorUInt32>(outs.size());
  // Nothing here checks outs against the size of the configuration's arrays. The tables use at
  // most four entries, so look that size up before adding a longer row.
  for (size_t i = 0; i < outs.size(); ++i) {
    c.mixOutActivityMask[i] = outs[i].activity;
    c.numMixOutChannels[i] = outs[i].channels;
  }
  c.numSecDecChannels = numSec;
  c.mixOutConfigIndex = 3;  // a stale index the selection must overwrite
  return c;
}

TEST(MixingMasks, ConversionsAgreeWithTheSharedTables) {
  for (zorUInt32 m : {0x0u, 0x1u, 0x2u, 0x3Fu, 0x627u, 0x1FFFFFFu, 0x1E000000u, 0x786u}) {
    zorUInt32 act = 0, back = 0;
    zorMixingConvertChMaskToSpkrActChMask(m, &act);
    EXPECT_EQ(act, zorConvertSpkrMaskToSpkrActMask(m)) << std::hex << m;
    zorMixingConvertSpkrActChMaskToChMask(act, &back);
    EXPECT_EQ(back, zorConvertSpkrActMaskToSpkrMask(act)) << std::hex << m;
  }
  zorUInt32 act = 0;
  zorMixingConvertChMaskToSpkrActChMask(0x2, &act);  // L alone gives the pair
  EXPECT_EQ(act, 0x2u);
}

TEST(MixingMasks, AlternateViewReplacesSidesOrRearsByLsRs) {
  // For 0x7A7 the primary view is 0x84B: bits 0, 1 and 3, plus 6 for the rears and 11 for the
  // sides. The alternate view drops bit 11, sets bit 2 for Ls/Rs and keeps the rears, which gives
  // 0x04F.
  struct Case {
    zorUInt32 mask, alt, wantPrimary, wantAlt;
  } cases[] = {
      {0x627, 1, 0x80B, 0x00F},  // sides instead of Ls/Rs
      {0x1A7, 1, 0x04B, 0x00F},  // rears instead of Ls/Rs
      {0x7A7, 1, 0x84B, 0x04F},  // both: the side pair goes
      {0x627, 0, 0x80B, 0x80B},
  };
  for (const Case &k : cases) {
    zorMixingConfig c = makeConfig(k.mask, k.alt, {}, 0);
    zorMixingSetPrimaryViews(&c);
    EXPECT_EQ(c.primaryActivityMask, k.wantPrimary) << std::hex << k.mask;
    EXPECT_EQ(c.primaryAltActivityMask, k.wantAlt) << std::hex << k.mask;
  }
}

struct OneToOneCase {
  const char *name;
  zorUInt32 primaryMask, alt;
  std::vector<MixOut> outs;
  zorUInt32 numSec;
  zorInt32 result;
  zorUInt32 index;
};

TEST(MixingSelection, OneToOneRules) {
  // Speaker mask 0x3F has activity 0xF. In the third row both entries are subsets of it, but with
  // 3 and 2 speakers they cannot hold six secondary channels, so the fallback decides and takes
  // index 1. Expected indices are positions in outs, so reordering a row's entries changes its
  // answer.
  const OneToOneCase cases[] = {
      {"alternate view matches 5.1 exactly", 0x627, 1, {{0x3, 3}, {0xF, 6}}, 6, 1, 1},
      {"exact 8-channel never chosen; largest subset wins", 0x1BF, 0,
       {{0x2, 2}, {0xF, 6}, {0x4F, 8}}, 2, 1, 1},
      {"subset needs enough speakers, fallback takes the smallest", 0x3F, 0,
       {{0x3, 3}, {0x2, 2}}, 6, 1, 1},
      {"subset ties: the first of the largest", 0x3F, 0, {{0x3, 3}, {0x7, 5}, {0xE, 5}, {0xB, 4}},
       2, 1, 1},
      {"side pair for Ls/Rs passes the subset", 0x3F, 0, {{0x3, 3}, {0x80B, 6}}, 6, 1, 1},
      {"superset: fewest speakers with enough", 0x6, 0, {{0xF, 6}, {0x3, 3}, {0x7, 5}}, 2, 1, 1},
      {"superset below the count falls to overlap", 0x6, 0, {{0x3, 3}}, 4, 1, 0},
      {"overlap: a later smaller one with as many shared bits", 0x1F, 0, {{0x12, 3}, {0x9, 2}}, 2,
       1, 1},
      {"overlap: the first stays when later ones are larger", 0x1F, 0, {{0x9, 2}, {0x12, 3}}, 2, 1,
       0},
      {"no shared bit", 0x1, 0, {{0x2, 2}, {0x400, 2}}, 1, 0, 3},
      {"no configurations", 0x3F, 0, {}, 6, 0, 3},
      {"only an 8-channel configuration", 0x1BF, 0, {{0x4F, 8}}, 8, 0, 3},
  };
  for (const OneToOneCase &k : cases) {
    zorMixingConfig c = makeConfig(k.primaryMask, k.alt, k.outs, k.numSec);
    EXPECT_EQ(zorMixingFindOneToOneMixConfig(&c), k.result) << k.name;
    // Rows with result 0 expect 3, the index planted by makeConfig: a failed search has to leave
    // it alone.
    EXPECT_EQ(c.mixOutConfigIndex, k.index) << k.name;
  }
}

struct NonOneToOneCase {
  const char *name;
  zorUInt32 primaryMask;
  std::vector<MixOut> outs;
  zorUInt32 total, six, stereo, numSec;
  zorInt32 result;
  zorUInt32 index, level;
};

TEST(MixingSelection, NonOneToOneRules) {
  // The level follows numSec: the full total gives 0, six with an embedded six-channel mix gives
  // 1, two with an embedded stereo mix gives 2. Four of six channels fits none of these, so that
  // row falls through to the AMODE search.
  const NonOneToOneCase cases[] = {
      {"exact at the stereo level", 0x3F, {{0x3, 3}, {0xF, 6}}, 8, 1, 1, 2, 1, 1, 2},
      {"exact at the six-channel level", 0x3F, {{0xF, 6}}, 8, 1, 1, 6, 1, 0, 1},
      {"side pair counts as Ls/Rs", 0x3F, {{0x80B, 6}}, 6, 0, 0, 6, 1, 0, 0},
      {"exact without a level is passed over: larger AMODE", 0x3F, {{0x2, 2}, {0xF, 6}, {0xF, 6}},
       6, 0, 0, 4, 1, 1, 0},
      {"larger AMODE than a stereo primary", 0x6, {{0x1, 1}, {0x3, 3}}, 2, 0, 0, 2, 1, 1, 0},
      {"smaller when none is larger", 0x7, {{0x1, 1}, {0x2, 2}}, 2, 0, 0, 2, 1, 0, 0},
      {"8 channels never chosen", 0x1BF, {{0x4F, 8}, {0x1, 1}}, 8, 0, 0, 8, 1, 1, 0},
      {"no configurations", 0x3F, {}, 6, 0, 0, 6, 0, 3, 0},
  };
  for (const NonOneToOneCase &k : cases) {
    zorMixingConfig c = makeConfig(k.primaryMask, 0, k.outs, k.numSec);
    c.totalDecodedChannels = k.total;
    c.embeddedSixChannel = k.six;
    c.embeddedStereo = k.stereo;
    // Starting at 2 shows that rows expecting 0 or 1 had their level written by the selector.
    c.downmixLevelIndex = 2;
    EXPECT_EQ(zorMixingFindNonOneToOneMixConfig(&c), k.result) << k.name;
    EXPECT_EQ(c.mixOutConfigIndex, k.index) << k.name;
    if (k.result) {
      EXPECT_EQ(c.downmixLevelIndex, k.level) << k.name;
    }
  }
}

}  // namespace
