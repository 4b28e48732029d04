// Lossless channel mapping: speakers to LL channel indexes, the AMODE of the
// decoded channels, embedded stereo and alternate surrounds, the core-to-LL
// map, output speakers and the placement into output slots.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "support/xll_harness.h"
#include "support/xll_writer.h"

namespace {

using namespace zortest;

constexpr uint32_t C = 0x1, L = 0x2, R = 0x4, Ls = 0x8, Rs = 0x10, LFE = 0x20, Cs = 0x40;

// Synthetic decoded records: (channels, mask or no mask, primary).
struct SetSpec {
  int channels;
  uint32_t mask;  // 0: no channel mask
  bool primary = true;
  bool embedded = false;
};

void setUp(zorDecoderXLLInstance *x, const std::vector<SetSpec> &sets) {
  x->numChSetRecords = static_cast<zorUInt8>(sets.size());
  x->numChSetsDecoded = static_cast<zorUInt8>(sets.size());
  x->one2OneMapChannels2Speakers = 1;
  x->representationType = 0;
  int total = 0;
  for (size_t i = 0; i < sets.size(); ++i) {
    zorXLLChSetHeader &r = x->chSetHeaders[i];
    r.numChannels = static_cast<zorUInt8>(sets[i].channels);
    r.channelMaskPresent = sets[i].mask ? 1 : 0;
    r.channelMask = sets[i].mask;
    r.primaryChSet = sets[i].primary ? 1 : 0;
    r.hierChSet = 1;
    r.remapSets = x->remapSets;
    r.dmixCoeffsPresent = r.dmixEmbedded = sets[i].embedded ? 1 : 0;
    total += sets[i].channels;
  }
  x->numChannelsDecoded = x->numOutputChannels = static_cast<zorUInt8>(total);
}

// The stereo-plus-four stream from the writer: L R primary, C Ls Rs LFE1 in a
// dependent set whose downmix is embedded in the pair.
XllFrameRecord stereoPlusFour(bool embedded) {
  XllChSetRecord upper = xllSet(4, C | Ls | Rs | LFE, false, true);
  upper.dmixCoeffsPresent = true;
  upper.dmixEmbedded = embedded;
  upper.dmixCodes.assign(10, 0x100 | 40);  // (4 + 1) x 2
  return xllFrame({xllSet(2, L | R), upper});
}

TEST(XllMapping, StereoPlusFourFromTheWriter) {
  XllHarness h;
  ASSERT_EQ(h.start(buildXll(stereoPlusFour(true)).bytes), 1);
  zorDecoderXLLInstance *x = h.instance();
  ASSERT_EQ(x->numChSetsDecoded, 2);

  const struct {
    uint32_t speaker;
    int index, set;
  } where[] = {{L, 0, 0}, {R, 1, 0}, {C, 2, 1}, {Ls, 3, 1}, {Rs, 4, 1}, {LFE, 5, 1}, {Cs, 255, 2}};
  for (auto w : where) {
    zorUInt8 index = 0, set = 0;
    EXPECT_EQ(zorDecoderGetLLChannelIndex(x, w.speaker, &index, &set), w.index != 255) << w.speaker;
    EXPECT_EQ(index, w.index) << w.speaker;
    EXPECT_EQ(set, w.set) << w.speaker;
  }
  const int setOf[] = {0, 0, 1, 1, 1, 1, 255};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(zorDecoderXLLGetObjectByChIndex(x, static_cast<zorUInt8>(k)), setOf[k]) << k;

  zorUInt8 highest = 9;
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), 9);
  EXPECT_EQ(highest, 0);
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 1), 2);  // only the primary pair counts
  EXPECT_EQ(highest, 0);
  EXPECT_EQ(zorDecoderHaveEmbeddedStereo(x), 1);
  EXPECT_EQ(x->esCursor, 1);

  zorDecoderXLLGetLLChlMap(x, 9);
  EXPECT_EQ(x->lfeLLChannelIndex, 5);
  const zorUInt8 map[6] = {2, 0, 1, 3, 4, 0};  // 6 is not below the runtime limit: the rest stays 0
  EXPECT_EQ(std::memcmp(x->llChannelMap, map, 6), 0);
  for (int k = 6; k < ZOR_PCM_NUM_SLOTS; ++k) EXPECT_EQ(x->llChannelMap[k], 0);

  zorDecoderXLLGetChannelMask(x, 0, 0);
  const zorUInt32 speakers[6] = {L, R, C, Ls, Rs, LFE};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(x->channelSpeaker[k], speakers[k]) << k;
  for (int k = 6; k < ZOR_PCM_NUM_SLOTS; ++k) EXPECT_EQ(x->channelSpeaker[k], 0u);

  zorUInt32 extra = 7;
  zorXLLDeriveNumXChannels(x, &extra);
  EXPECT_EQ(extra, 0u);

  // Without the embedded downmix, or with C moved into the first set, it is
  // no embedded stereo stream.
  ASSERT_EQ(h.start(buildXll(stereoPlusFour(false)).bytes), 1);
  EXPECT_EQ(zorDecoderHaveEmbeddedStereo(x), 0);
  XllFrameRecord moved = stereoPlusFour(true);
  moved.sets[0] = xllSet(3, C | L | R);
  moved.sets[1] = xllSet(3, Ls | Rs | LFE, false, true);
  moved.sets[1].dmixCoeffsPresent = moved.sets[1].dmixEmbedded = true;
  moved.sets[1].dmixCodes.assign(12, 0x100 | 40);  // (3 + 1) x 3
  ASSERT_EQ(h.start(buildXll(moved).bytes), 1);
  EXPECT_EQ(zorDecoderHaveEmbeddedStereo(x), 0);
}

TEST(XllMapping, AmodeOfOneSetByMask) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  const struct {
    uint32_t mask;
    int amode;
  } cases[] = {
      {C, 0},           {L | R, 2},           {C | L | R, 5},      {L | R | Cs, 6},  {C | L | R | Cs, 7},
      {L | R | Ls | Rs, 8}, {C | L | R | Ls | Rs, 9}, {0x3F, 9},     {C | Ls, 2},     {Ls, 6},
      {0x606, 8},  // no Ls, Rs or Cs: the Lss/Rss pair stands in for the surrounds
      {0x607, 9},
      // Three surrounds would be AMODE 10 or 11, past every 10-row table.
      {L | R | Ls | Rs | Cs, 9}, {C | L | R | Ls | Rs | Cs, 9}, {Ls | Rs | Cs, 9},
      {LFE, 0},
  };
  for (auto c : cases) {
    setUp(x, {{std::popcount(c.mask), c.mask}});
    zorUInt8 highest = 5;
    EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), c.amode) << std::hex << c.mask;
    EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 1), c.amode) << std::hex << c.mask;
    EXPECT_EQ(highest, 0);
  }
  // A set without a mask carries no speaker.
  setUp(x, {{2, 0}});
  zorUInt8 highest = 0;
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), 0);

  // Not one-to-one: the remap set's mask counts (its speakers may outnumber
  // the channels), the representation type overrides.
  setUp(x, {{2, 0}});
  x->one2OneMapChannels2Speakers = 0;
  x->chSetHeaders[0].selectedRemapSet = 1;
  x->chSetHeaders[0].remapSets[1].speakerMaskPresent = 1;
  x->chSetHeaders[0].remapSets[1].speakerMask = C | L | R;
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), 5);
  x->representationType = 2;
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), 4);
  x->representationType = 3;
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), 2);
}

TEST(XllMapping, HighestSetAndAmodeUpToASet) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  setUp(x, {{2, L | R}, {1, C}, {2, Ls | Rs, false}});
  zorUInt8 highest = 0;
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 1), 5);  // C L R in two primary sets
  EXPECT_EQ(highest, 1);
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), 9);
  EXPECT_EQ(highest, 0);

  zorUInt8 amode = 77;
  EXPECT_EQ(zorDecoderXLLDeriveLLAMODE(x, 0, &amode), 1);
  EXPECT_EQ(amode, 2);
  EXPECT_EQ(zorDecoderXLLDeriveLLAMODE(x, 1, &amode), 1);
  EXPECT_EQ(amode, 5);
  EXPECT_EQ(zorDecoderXLLDeriveLLAMODE(x, 2, &amode), 1);
  EXPECT_EQ(amode, 9);
  amode = 77;
  EXPECT_EQ(zorDecoderXLLDeriveLLAMODE(x, 3, &amode), 0);  // beyond the decoded sets: untouched
  EXPECT_EQ(amode, 77);
  setUp(x, {{1, LFE}});
  EXPECT_EQ(zorDecoderXLLDeriveLLAMODE(x, 0, &amode), 0);
  EXPECT_EQ(amode, 0);
}

TEST(XllMapping, AlternateSurroundRules) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  const struct {
    uint32_t mask;
    int alt;
  } cases[] = {
      {0x606, 1},        // L R Lss Rss
      {0x186, 1},        // L R Lsr Rsr
      {0x21 | 0x1800, 1}, // C LFE Lc Rc
      {0x61E, 0},        // has Ls and Rs
      {0x600, 0},        // none of C, L, R, LFE1
      {0x206, 0},        // one bit outside C, L, R, LFE1
      {0x46 | 0x80, 1},  // Cs and Lsr: Lsr meets a pair
      {0x46 | 0x100000, 1},
      {0x46 | 0x4000, 0},  // Cs and Ch: no pair met
  };
  for (auto c : cases) {
    setUp(x, {{std::popcount(c.mask), c.mask}});
    EXPECT_EQ(zorDecoderChSetHasAltSrrd(x, 0), c.alt) << std::hex << c.mask;
    EXPECT_EQ(zorDecoderHaveAltSrrd(x, 0), c.alt) << std::hex << c.mask;
  }
  // The walk stops at the first set that is not primary.
  setUp(x, {{2, L | R}, {2, 0x600, false}});
  EXPECT_EQ(zorDecoderHaveAltSrrd(x, 0), 0);
  setUp(x, {{2, L | R}, {3, C | 0x600}});
  EXPECT_EQ(zorDecoderHaveAltSrrd(x, 0), 1);
  // With the embedded-stereo flag the set carrying the embedded downmix counts.
  setUp(x, {{2, L | R}, {4, C | LFE | 0x600, false, true}});
  EXPECT_EQ(zorDecoderHaveEmbeddedStereo(x), 1);
  EXPECT_EQ(zorDecoderHaveAltSrrd(x, 0), 0);
  EXPECT_EQ(zorDecoderHaveAltSrrd(x, 1), 1);
  zorUInt8 highest = 0;
  EXPECT_EQ(zorDecoderXLLGetLLAMODE(x, &highest, 0), 9);  // C L R + Lss Rss
  // The flag is tested on the set's own mask flag even when the mask comes
  // from the remap set.
  setUp(x, {{2, 0}});
  x->one2OneMapChannels2Speakers = 0;
  x->chSetHeaders[0].remapSets[0].speakerMaskPresent = 1;
  x->chSetHeaders[0].remapSets[0].speakerMask = 0x606;
  EXPECT_EQ(zorDecoderChSetHasAltSrrd(x, 0), 0);
}

TEST(XllMapping, MaskBitsPastTheSetsChannelsNameNoChannel) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  setUp(x, {{2, C | L | R}, {1, R}});
  zorUInt8 index = 0, set = 0;
  EXPECT_EQ(zorDecoderGetLLChannelIndex(x, L, &index, &set), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(zorDecoderGetLLChannelIndex(x, R, &index, &set), 1);  // the second set's channel
  EXPECT_EQ(index, 2);
  EXPECT_EQ(set, 1);
  EXPECT_EQ(zorDecoderGetLLChannelIndex(x, Ls, &index, &set), 0);
  EXPECT_EQ(index, 255);
  EXPECT_EQ(set, 2);
  // A set without a mask still takes its place in the numbering.
  setUp(x, {{3, 0}, {1, LFE}});
  EXPECT_EQ(zorDecoderGetLLChannelIndex(x, LFE, &index, &set), 1);
  EXPECT_EQ(index, 3);
}

TEST(XllMapping, CoreToLosslessMapForStereoAndFullCores) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  const struct {
    std::vector<SetSpec> sets;
    uint32_t coreAmode;
    int lfe;
    std::vector<int> map;  // the first six entries
  } cases[] = {
      {{{2, L | R}, {4, C | Ls | Rs | LFE, false}}, 9, 5, {2, 0, 1, 3, 4, 0}},
      {{{2, L | R}, {4, C | Ls | Rs | LFE, false}}, 2, 5, {0, 1, 2, 3, 4, 0}},
      // Core channels without a lossless counterpart keep their places in
      // core order, on indexes past the used ones.
      {{{2, L | R}}, 9, -1, {2, 0, 1, 3, 4, 5}},
      {{{2, L | R}, {1, LFE}}, 9, 2, {3, 0, 1, 4, 5, 0}},
      {{{2, L | R}, {2, Ls | Rs}}, 9, -1, {4, 0, 1, 2, 3, 5}},
      {{{2, L | R}, {2, Ls | Rs}}, 8, -1, {0, 1, 2, 3, 4, 5}},
      // No room past the used indexes: packed.
      {{{4, 0x1E00}, {2, L | R}}, 9, -1, {4, 5, 0, 0, 0, 0}},
      {{{5, 0}, {1, LFE}}, 9, 5, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    setUp(x, c.sets);
    zorDecoderXLLGetLLChlMap(x, c.coreAmode);
    EXPECT_EQ(x->lfeLLChannelIndex, c.lfe);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(x->llChannelMap[k], c.map[k]) << k;
  }
}

// Unset entries (0) and entries at the runtime limit (6) place no buffer:
// the decoded channels they would hide stay where they are.
TEST(XllMapping, CoreBuffersGoOnlyWhereTheMapPointsInsideTheLimit) {
  int32_t core[6][1], lossless[8][1];
  zorInt32 *coreBuffers[6], *ll[ZOR_PCM_NUM_SLOTS] = {};
  for (int k = 0; k < 6; ++k) coreBuffers[k] = core[k];
  auto reset = [&] {
    for (int k = 0; k < 8; ++k) ll[k] = lossless[k];
  };
  const zorUInt8 unset[ZOR_PCM_NUM_SLOTS] = {0};
  reset();
  zorDecoderLossLessMapCoreChXLLCh(6, 5, unset, coreBuffers, ll, 5);
  EXPECT_EQ(ll[0], core[0]);
  for (int k = 1; k < 5; ++k) EXPECT_EQ(ll[k], lossless[k]) << k;
  EXPECT_EQ(ll[5], core[5]);  // the core's LFE

  const zorUInt8 past[ZOR_PCM_NUM_SLOTS] = {0, 1, 3, 4, 5, 6};
  reset();
  zorDecoderLossLessMapCoreChXLLCh(6, -1, past, coreBuffers, ll, 0);
  const int want[8] = {0, 1, -1, 2, 3, 4, -2, -2};
  for (int k = 0; k < 8; ++k) {
    if (want[k] >= 0) EXPECT_EQ(ll[k], core[want[k]]) << k;
    else if (want[k] == -1) EXPECT_EQ(ll[k], lossless[k]) << k;
    else EXPECT_EQ(ll[k], lossless[k]) << k;  // slot 6 and on never written
  }
  // The larger of the core count and the lossless count (LFE aside) bounds the walk.
  const zorUInt8 ordered[ZOR_PCM_NUM_SLOTS] = {2, 0, 1, 3, 4};
  reset();
  zorDecoderLossLessMapCoreChXLLCh(3, 2, ordered, coreBuffers, ll, 0);
  EXPECT_EQ(ll[2], core[5]);
  EXPECT_EQ(ll[0], core[1]);
  EXPECT_EQ(ll[3], lossless[3]);
}

TEST(XllMapping, OutputSpeakersPerRepresentation) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  setUp(x, {{2, 0}, {1, LFE}});
  x->one2OneMapChannels2Speakers = 0;
  zorXLLRemapSet &remap = x->chSetHeaders[0].remapSets[2];
  x->chSetHeaders[0].selectedRemapSet = x->chSetHeaders[1].selectedRemapSet = 2;
  remap.numSpeakers = 3;
  remap.speakerMaskPresent = 1;
  remap.speakerMask = C | L | R | Ls;  // at most numSpeakers bits
  x->numOutputChannels = 4;
  // Remapped sound field: the first set spans its 3 speakers.
  zorDecoderXLLGetChannelMask(x, 1, 0);
  const zorUInt32 remapped[4] = {C, L, R, LFE};  // the LFE set's places start at 3
  for (int k = 0; k < 4; ++k) EXPECT_EQ(x->channelSpeaker[k], remapped[k]) << k;
  // Rejected: each set spans its channels; without a mask only matrix types name speakers.
  zorDecoderXLLGetChannelMask(x, 1, 1);
  const zorUInt32 rejected[4] = {0, 0, LFE, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(x->channelSpeaker[k], rejected[k]) << k;
  zorDecoderXLLGetChannelMask(x, 2, 0);
  const zorUInt32 matrix[4] = {L, R, LFE, 0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(x->channelSpeaker[k], matrix[k]) << k;
}

struct Placement : ::testing::Test {
  zorDownmixer dm{};
  zorPCMDescriptor source{}, out{};
  int32_t storage[6][4] = {};
  zorInt32 *buffers[ZOR_PCM_NUM_SLOTS] = {};
  void SetUp() override {
    for (int k = 0; k < 6; ++k) {
      buffers[k] = storage[k];
      source.bitWidth[k] = static_cast<zorUInt16>(16 + k);
      source.sampleRate[k] = 48000u + static_cast<zorUInt32>(k);
    }
  }
};

TEST_F(Placement, ActiveDownmixFillsTheDestinationLayout) {
  const zorUInt32 speakers[6] = {C, L, R, LFE, Rs, 0};  // no Ls
  dm.enable = 1;
  dm.destinationAmode = 9;
  dm.lfeOutput = 1;
  ASSERT_EQ(zorDecoderLossLessMapXLLCh(6, speakers, buffers, &dm, &source, &out), 1);
  EXPECT_EQ(out.speakerMask, 0x3Fu);
  const int from[6] = {0, 1, 2, -1, 4, 3};
  for (int slot = 0; slot < 6; ++slot) {
    if (from[slot] < 0) {
      EXPECT_EQ(out.sampleBuffer[slot], nullptr);  // a slot without buffer
      EXPECT_EQ(out.bitWidth[slot], 16);
      EXPECT_EQ(out.sampleRate[slot], 48000u);
    } else {
      EXPECT_EQ(out.sampleBuffer[slot], storage[from[slot]]) << slot;
      EXPECT_EQ(out.bitWidth[slot], 16 + from[slot]) << slot;
      EXPECT_EQ(out.sampleRate[slot], 48000u + static_cast<zorUInt32>(from[slot])) << slot;
    }
  }
  EXPECT_EQ(out.flags & ZOR_PCM_FLAG_LTRT, 0u);

  out = {};
  dm.destinationAmode = 4;
  dm.lfeOutput = 0;
  const zorUInt32 stereo[3] = {C, R, L};
  ASSERT_EQ(zorDecoderLossLessMapXLLCh(3, stereo, buffers, &dm, &source, &out), 1);
  EXPECT_EQ(out.speakerMask, 0x6u);
  EXPECT_EQ(out.sampleBuffer[1], storage[2]);
  EXPECT_EQ(out.sampleBuffer[2], storage[1]);
  EXPECT_EQ(out.flags & ZOR_PCM_FLAG_LTRT, ZOR_PCM_FLAG_LTRT);
}

TEST_F(Placement, WithoutADownmixBySpeakerBitOrSourceRow) {
  const zorUInt32 speakers[5] = {0, 0, 0x200, 0x30000000, 0};
  dm.sourceAmode = 9;
  ASSERT_EQ(zorDecoderLossLessMapXLLCh(5, speakers, buffers, &dm, &source, &out), 1);
  // Channels 0, 1, 4 by AMODE 9's row (C, L, Rs), channel 2 in Lss; the
  // two-bit Lt/Rt value is no slot.
  EXPECT_EQ(out.speakerMask, 0x1u | 0x2u | 0x10u | 0x200u);
  EXPECT_EQ(out.sampleBuffer[0], storage[0]);
  EXPECT_EQ(out.sampleBuffer[1], storage[1]);
  EXPECT_EQ(out.sampleBuffer[4], storage[4]);
  EXPECT_EQ(out.sampleBuffer[9], storage[2]);
  EXPECT_EQ(out.bitWidth[9], 18);

  // No row for a channel without a speaker: reported, the rest placed.
  out = {};
  dm.sourceAmode = 12;
  const zorUInt32 mixed[2] = {L, 0};
  EXPECT_EQ(zorDecoderLossLessMapXLLCh(2, mixed, buffers, &dm, &source, &out), 0);
  EXPECT_EQ(out.speakerMask, L);
  dm.enable = 1;
  dm.destinationAmode = 10;
  EXPECT_EQ(zorDecoderLossLessMapXLLCh(2, mixed, buffers, &dm, &source, &out), 0);
}

TEST(XllMapping, ExtraChannelsAboveThePrimarySets) {
  XllHarness h;
  zorDecoderXLLInstance *x = h.instance();
  zorUInt32 n = 9;
  setUp(x, {{2, L | R}, {3, Cs | 0x600, false}});
  zorXLLDeriveNumXChannels(x, &n);
  EXPECT_EQ(n, 3u);
  setUp(x, {{3, L | R | Cs}, {1, 0x200, false}});
  zorXLLDeriveNumXChannels(x, &n);
  EXPECT_EQ(n, 1u);  // Cs sits in the primary set
  // Under embedded stereo the set carrying the embedded downmix is left out.
  setUp(x, {{2, L | R}, {2, C | Cs, false, true}, {2, 0x600, false}});
  ASSERT_EQ(zorDecoderHaveEmbeddedStereo(x), 1);
  zorXLLDeriveNumXChannels(x, &n);
  EXPECT_EQ(n, 2u);
}

}  // namespace
