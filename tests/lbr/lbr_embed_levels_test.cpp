/*
 * Checks how per-channel levels embedded in a frame's chunk are parsed and turned into per-sample
 * gains. Most tests build a Levels fixture, serialise a record with the test writer, and pass it
 * to read, which runs the chunk reader on a decoder set up by hand. Parsed indices select entries
 * of the lookup tables, and frameGains then steps through sixteen sub-frames to collect the gains.
 * The index history in the decoder carries over between frames, so a level change needs its read
 * and frameGains calls in frame order. Other tests compare the tables with their formulas, query
 * the caller's interface, or read the spatial replacement map.
 */
#include "lbr/lbr_embed_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/lbr_writer.h"

namespace {

using zortest::lbr::EmbedLevelsRecord;

// A decoder with the geometry the driver sets, and the frame's chunk.
struct Levels {
  // make_unique value-initialises the decoder, so tests set only the fields that matter to them.
  std::unique_ptr<LBRDEC_Decoder> d = std::make_unique<LBRDEC_Decoder>();
  std::vector<zorUInt8> bytes;
  LBR_Chunk chunk{};

  // The sizes keep sixteen sub-frames to a frame for any r: r = 2 gives 4096 samples in sub-frames
  // of 256, r = 1 gives 2048 in sub-frames of 128. An LFE counts towards the total but not towards
  // the coded channels.
  Levels(int total, bool lfe, int r = 2) {
    d->totalChannels = static_cast<zorUInt8>(total);
    d->nonLfeChannels = static_cast<zorUInt8>(lfe ? total - 1 : total);
    d->codedChannels = d->nonLfeChannels;
    d->outputChannels = static_cast<zorUInt8>(total);
    d->rangeIndex = static_cast<zorUInt8>(r);
    d->upsampleMode = LBR_UPSAMPLE_NONE;
    d->frameSize = static_cast<zorUInt16>(1024 << r);
    d->subframeSize = static_cast<zorUInt16>(64 << r);
    d->downmixChannelAOrder = 0;
  }
  // The decoder keeps pointers into this object, so the fixture has to outlive their use and must
  // not be copied or moved after a read. A further read replaces the payload but keeps the
  // decoder's level history, which is how successive frames are simulated.
  void read(const std::vector<uint8_t> &payload) {
    bytes.assign(payload.begin(), payload.end());
    const size_t length = bytes.size();
    // Eight zero bytes follow the payload and count towards frameEnd, but not towards the chunk's
    // length, so the reader still sees where the real data stops.
    bytes.resize(length + 8, 0);
    chunk.id = 11;
    chunk.length = static_cast<zorUInt16>(length);
    chunk.payload = bytes.data();
    d->frameEnd = bytes.data() + bytes.size();
    d->embedLevelsChunk = &chunk;
    lbrdec_ReadEmbedLevels(d.get());
  }
  // One frame's gains of a slot, sub-frame by sub-frame.
  std::vector<zorInt32> frameGains(int slot) {
    std::vector<zorInt32> g;
    for (int sf = 0; sf < 16; ++sf) {
      d->subframeIndex = static_cast<zorUInt8>(sf);
      LBRDEC_ComputeUnScaling(d.get(), slot);
      // The decoder holds the gains of one sub-frame at a time, so they are copied out before the
      // next call overwrites them.
      g.insert(g.end(), d->unscaleGains, d->unscaleGains + d->subframeSize);
    }
    return g;
  }
};

// One index shared by every slot, as opposed to records that set perChannel and list an index for
// each channel.
EmbedLevelsRecord common(uint8_t k) {
  EmbedLevelsRecord r;
  r.indices = {k};
  return r;
}

// Gains are fixed point with 2^28 = 268435456 as 1.0. Index 0 means silence, and index n from 1 up
// means -(n - 1) / 2 dB; its inverse scale is 10^((n - 1) / 40), so index 7 stands for -3 dB and a
// gain of about 1.4125.
TEST(LbrEmbedLevels, TablesFromTheirFormulas) {
  EXPECT_EQ(lbr_DMixScaling_IndexToInvScale[0], 0);
  EXPECT_EQ(lbr_DMixScaling_IndexToInvScale[1], 268435456);
  EXPECT_EQ(lbr_DMixScaling_IndexToInvScale[2], 284341256);
  EXPECT_EQ(lbr_DMixScaling_IndexToInvScale[31], 1509523500);
  EXPECT_EQ(lbr_DMixScaling_IndexTodB[0], -200.0f);
  EXPECT_EQ(lbr_DMixContribution_IndexTodB[0], -200.0f);
  for (int n = 1; n < 32; ++n) {
    EXPECT_EQ(lbr_DMixScaling_IndexTodB[n], -(n - 1) * 0.5f);
    // One unit of the fixed-point value is about 3.7e-9, so the tolerance allows roughly n units
    // at index n.
    EXPECT_NEAR(lbr_DMixScaling_IndexToInvScale[n] / 268435456.0, std::pow(10.0, (n - 1) / 40.0), 4e-9 * n);
  }
  // Contribution levels fall by half a decibel down to -20 dB at index 41, then by whole decibels
  // from -21 dB at index 42 to -40 dB at index 61.
  for (int n = 1; n <= 41; ++n) EXPECT_EQ(lbr_DMixContribution_IndexTodB[n], -(n - 1) * 0.5f);
  for (int n = 42; n < 62; ++n) EXPECT_EQ(lbr_DMixContribution_IndexTodB[n], -21.0f - (n - 42));
  struct Step {
    int d, c;
    zorInt32 value;
  };
  // Entries are interleaved as 2 * d + 60 + c, where d is the index difference from -30 to 30 and
  // c picks the ramp length. That puts d = 0 at 60 and 61, and d = 30 with c = 1 at the last
  // entry, 121.
  for (const Step s : {Step{1, 0, 15090}, Step{1, 1, 10060}, Step{-1, 0, -15090}, Step{-1, 1, -10060},
                       Step{30, 0, 452730}, Step{30, 1, 301815}, Step{0, 0, 0}, Step{0, 1, 0}})
    EXPECT_EQ(lbr_DMixScaling_Smoothing[2 * s.d + 60 + s.c], s.value) << s.d << " " << s.c;
  // Every step compounds to its level change over its length.
  for (int d = -30; d <= 30; ++d)
    for (int c = 0; c < 2; ++c) {
      const double L = c ? 24576 : 16384;
      // A step is the relative gain change per sample, scaled by 2^32. For d = 1 and c = 0, 16384
      // steps of 15090 / 2^32 sum to about 0.0576 in the logarithm, which is ln(10) / 40, or half
      // a decibel.
      const double reached = L * std::log1p(lbr_DMixScaling_Smoothing[2 * d + 60 + c] / 4294967296.0);
      EXPECT_NEAR(reached, std::log(10.0) * d / 40.0, 5e-4) << d << " " << c;
    }
}

TEST(LbrEmbedLevels, DecibelLookUps) {
  struct Case {
    float value;
    int isDb;
    zorInt32 scaling, contribution;
  };
  // Values go to the nearest table level: -3.2 dB gives 7 (-3.0) and -3.3 dB gives 8 (-3.5).
  // Linear 0.5 is about -6.02 dB, hence 13. A zero means silence when linear but full level when
  // in decibels. Levels too far below a table's lowest entry become index 0, which happens to
  // scaling long before contribution.
  const Case cases[] = {
      {-3.0f, 1, 7, 7},     {-3.2f, 1, 7, 7},     {-3.3f, 1, 8, 8},   {0.0f, 0, 0, 0},
      {-20.3f, 1, 0, 41},   {-20.6f, 1, 0, 42},   {0.0f, 1, 1, 1},    {1.0f, 0, 1, 1},
      {0.5f, 0, 13, 13},    {-15.2f, 1, 31, 31},  {-40.4f, 1, 0, 61}, {-40.6f, 1, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(lbr_DMixScaling_dBToIndex(c.value, c.isDb), c.scaling) << c.value << " " << c.isDb;
    EXPECT_EQ(lbr_DMixContribution_dBToIndex(c.value, c.isDb), c.contribution) << c.value << " " << c.isDb;
  }
}

TEST(LbrEmbedLevels, UnityIndexLeavesTheOutputUnchanged) {
  Levels l(6, true);
  l.read(zortest::lbr::embedLevelsPayload(common(1)));
  ASSERT_EQ(l.d->embedLevelsRead, 1);
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(l.d->scaleIndex[slot], 1);
    EXPECT_EQ(l.d->levelDb[slot], 0.0f);
    EXPECT_EQ(l.d->targetUnscale[slot], 268435456);
  }
  // The history must already be at index 1; otherwise the gains would ramp from another level and
  // the samples could not come out unchanged.
  l.d->prevScaleIndex[0] = l.d->prevPrevScaleIndex[0] = 1;
  for (int sf = 0; sf < 16; ++sf) {
    l.d->subframeIndex = static_cast<zorUInt8>(sf);
    LBRDEC_ComputeUnScaling(l.d.get(), 0);
    // The samples include both ends of the 32-bit range, where a rounding or saturation error at
    // unity gain would show. The rest of the sub-frame is filled with an ordinary value.
    std::vector<zorInt32> x = {0, 1, -1, 12345678, -8388608, 2147483647, -2147483647 - 1};
    x.resize(l.d->subframeSize, 777);
    std::vector<zorInt32> y = x;
    lbrdec_ApplyUnScaling(l.d.get(), y.data(), static_cast<zorInt32>(y.size()));
    EXPECT_EQ(y, x);
  }
}

TEST(LbrEmbedLevels, FieldsInReadingOrder) {
  Levels l(6, true);
  EmbedLevelsRecord r;
  r.channelA = 1;
  r.channelB = 2;
  r.contributions = {0, 5, 32, 7};
  r.perChannel = true;
  r.indices = {2, 3, 4, 5, 6, 7};
  l.read(zortest::lbr::embedLevelsPayload(r));
  EXPECT_EQ(l.d->downmixChannelA, 1);
  EXPECT_EQ(l.d->downmixChannelB, 2);
  // Contribution indices 0, 5, 32 and 7 translate through the table to -200, -2, -15.5 and -3 dB.
  EXPECT_EQ(l.d->contributionDb[0], -200.0f);
  EXPECT_EQ(l.d->contributionDb[1], -2.0f);
  EXPECT_EQ(l.d->contributionDb[2], -15.5f);
  EXPECT_EQ(l.d->contributionDb[3], -3.0f);
  // The LFE's level, coded last, moves to slot 3; slots 3 and 4 move up.
  const zorUInt8 expected[6] = {2, 3, 4, 7, 5, 6};
  for (int slot = 0; slot < 6; ++slot) {
    EXPECT_EQ(l.d->scaleIndex[slot], expected[slot]) << slot;
    EXPECT_EQ(l.d->levelDb[slot], lbr_DMixScaling_IndexTodB[expected[slot]]) << slot;
    EXPECT_EQ(l.d->invScale[slot], lbr_DMixScaling_IndexToInvScale[expected[slot]]) << slot;
    EXPECT_EQ(l.d->targetUnscale[slot], lbr_DMixScaling_IndexToInvScale[expected[slot]]) << slot;
  }
  // The same without an LFE keeps the coded order; two contributions with
  // the LFE in the extension.
  Levels m(6, false);
  m.d->lfeInExtension = 1;
  r.contributions = {9, 10};
  m.read(zortest::lbr::embedLevelsPayload(r));
  for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(m.d->scaleIndex[slot], slot + 2) << slot;
  EXPECT_EQ(m.d->contributionDb[0], -4.0f);
  EXPECT_EQ(m.d->contributionDb[1], -4.5f);
  EXPECT_EQ(m.d->contributionDb[2], 0.0f);  // not read
}

TEST(LbrEmbedLevels, ChannelsDefaultsAndCodedOrder) {
  struct Case {
    int total;
    bool lfe, extended;
    uint8_t a, b;
    zorInt8 wantA, wantB, orderA, orderB;
  };
  const Case cases[] = {
      // B = codedChannels stays a channel, unless in extended-downmix mode.
      {6, true, false, 2, 5, 2, 5, 0, 0},
      {10, true, true, 1, 8, 1, -1, 1, -1},
      // Out of range: defaults 3 and 4; 4 >= coded + 2 becomes none.
      {2, false, false, 9, 9, 3, -1, 0, 0},
      // nonLfeChannels 8 and 9 look the positions up (row (n - 8) x 2 + lfe).
      {8, false, false, 4, 5, 4, 5, 4, 5},
      {9, true, false, 2, 3, 2, 3, 2, 4},
      {9, false, false, 4, 5, 4, 5, 3, 5},
      {10, true, false, 4, 7, 4, 7, 2, -1},  // column past the table: -1
  };
  for (const Case &c : cases) {
    Levels l(c.total, c.lfe);
    l.d->extendedDownmix = c.extended ? 1 : 0;
    // Extended mode leaves two channels out of the coded count, so ten channels give 8 here, and
    // channel B = 8 then equals codedChannels and turns into -1.
    if (c.extended) l.d->codedChannels = static_cast<zorUInt8>(c.total - 2);
    EmbedLevelsRecord r = common(1);
    r.channelA = c.a;
    r.channelB = c.b;
    l.read(zortest::lbr::embedLevelsPayload(r));
    EXPECT_EQ(l.d->downmixChannelA, c.wantA) << c.total;
    EXPECT_EQ(l.d->downmixChannelB, c.wantB) << c.total;
    EXPECT_EQ(l.d->downmixChannelAOrder, c.orderA) << c.total;
    EXPECT_EQ(l.d->downmixChannelBOrder, c.orderB) << c.total;
  }
}

TEST(LbrEmbedLevels, NoSlotPastTheInstancesIsWritten) {
  Levels l(14, false);  // a layout with more slots than the instance holds
  EmbedLevelsRecord r = common(1);
  r.perChannel = true;
  r.indices.assign(14, 9);
  // The fill marks the history so that a stray index 9 written there would be noticed; reading the
  // chunk is expected to leave it alone.
  memset(l.d->prevScaleIndex, 0x33, sizeof l.d->prevScaleIndex);
  l.read(zortest::lbr::embedLevelsPayload(r));
  for (int slot = 0; slot < LBR_LEVEL_SLOTS; ++slot) EXPECT_EQ(l.d->scaleIndex[slot], 9);
  for (int slot = 0; slot < LBR_LEVEL_SLOTS; ++slot) EXPECT_EQ(l.d->prevScaleIndex[slot], 0x33);
  // The buffer is longer than the slots held, with 5.0 as a marker: entry 9 receives index 9's -4
  // dB, and entry 10 must stay untouched.
  std::vector<float> levels(16, 5.0f);
  EXPECT_EQ(LBRDEC_GetMultichannelDownMixParameters(l.d.get(), nullptr, levels.data(), nullptr, nullptr, 1), 0);
  EXPECT_EQ(levels[9], -4.0f);
  EXPECT_EQ(levels[10], 5.0f);
}

TEST(LbrEmbedLevels, EmptyChunkGivesDefaults) {
  Levels l(2, false);
  // A zero-length payload still counts as read. Its contributions become 0 dB and its scale index
  // 1, so missing data means unity and not silence, while channel B's default of 4 is dropped
  // because only two channels are coded.
  l.read({});
  EXPECT_EQ(l.d->embedLevelsRead, 1);
  EXPECT_EQ(l.d->downmixChannelA, 3);
  EXPECT_EQ(l.d->downmixChannelB, -1);
  EXPECT_EQ(l.d->contributionDb[0], 0.0f);
  EXPECT_EQ(l.d->scaleIndex[0], 1);
}

// Index 1 to 7 (-3 dB) between frames of 4096 samples: gain 1.0 up to the
// change point, then a ramp that reaches 10^(3/20) one frame later.
TEST(LbrEmbedLevels, LevelChangeRampsOverOneFrame) {
  Levels l(2, false, 2);
  l.d->prevScaleIndex[0] = l.d->prevPrevScaleIndex[0] = 1;
  l.read(zortest::lbr::embedLevelsPayload(common(1)));
  std::vector<zorInt32> g = l.frameGains(0);
  for (zorInt32 v : g) ASSERT_EQ(v, 268435456);
  l.read(zortest::lbr::embedLevelsPayload(common(7)));
  std::vector<zorInt32> first = l.frameGains(0);
  l.read(zortest::lbr::embedLevelsPayload(common(7)));
  std::vector<zorInt32> second = l.frameGains(0);
  l.read(zortest::lbr::embedLevelsPayload(common(7)));
  std::vector<zorInt32> third = l.frameGains(0);
  // The change point is sample 3584 of a 4096-sample frame, so a ramp covers the last 512 samples
  // of one frame and the first 3584 of the next.
  const size_t change = 2048 + 2048 - 512;
  for (size_t i = 0; i < change; ++i) ASSERT_EQ(first[i], 268435456) << i;
  // The sample at the change point still has the old gain; the first step shows one sample later.
  EXPECT_EQ(first[change], 268435456);
  EXPECT_GT(first[change + 1], 268435456);
  for (size_t i = change + 1; i < 4096; ++i) ASSERT_GT(first[i], first[i - 1]) << i;
  for (size_t i = 0; i < change; ++i) ASSERT_GT(second[i], i ? second[i - 1] : first[4095]) << i;
  // At the next change point the ramp has covered one frame.
  const double reached = second[change - 1] / 268435456.0;
  // Sample 3583 of the second frame is 4095 steps into the ramp, one short of the full length, so
  // the tolerance has to cover that step and the rounding.
  EXPECT_NEAR(reached, std::pow(10.0, 3.0 / 20.0), 2e-3) << reached;
  // From the change point on, the gain is set to the exact table value for index 7, so rounding
  // errors of the ramp don't carry on into later frames.
  for (size_t i = change; i < 4096; ++i) ASSERT_EQ(second[i], 379175159) << i;
  for (zorInt32 v : third) ASSERT_EQ(v, 379175159);
  // The step is the table's raised to 16384 / 4096 (two squarings).
  int64_t m = lbr_DMixScaling_Smoothing[2 * 6 + 60];
  // Doubling a step s means (1 + s)^2 - 1 = 2s + s^2. The square carries 64 fractional bits, so it
  // is rounded and shifted back to 32 before it is added.
  for (int k = 0; k < 2; ++k) m = 2 * m + ((m * m + (int64_t{1} << 31)) >> 32);
  EXPECT_EQ(l.d->smoothingStep[0], m);
}

TEST(LbrEmbedLevels, StartUpHoldsTheCurrentLevel) {
  Levels l(2, false, 1);
  l.d->prevScaleIndex[0] = l.d->prevPrevScaleIndex[0] = 1;
  // While the countdown runs, a level change takes effect from the first sample without a ramp:
  // index 7's gain fills the frame although the history says 1. The history still moves on,
  // leaving 7 as previous and 1 as the one before.
  l.d->startupCountdown = 2;
  l.read(zortest::lbr::embedLevelsPayload(common(7)));
  for (zorInt32 v : l.frameGains(0)) ASSERT_EQ(v, 379175159);
  EXPECT_EQ(l.d->prevScaleIndex[0], 7);
  EXPECT_EQ(l.d->prevPrevScaleIndex[0], 1);
}

TEST(LbrEmbedLevels, RampsToAndFromSilence) {
  // To index 0: forward from the previous gain, falling.
  Levels l(2, false, 2);
  l.d->prevScaleIndex[0] = l.d->prevPrevScaleIndex[0] = 1;
  l.read(zortest::lbr::embedLevelsPayload(common(0)));
  std::vector<zorInt32> g = l.frameGains(0);
  EXPECT_EQ(g[3584], 268435456);
  EXPECT_LT(g[4095], g[3584]);
  EXPECT_EQ(l.d->smoothingBackward[0], 0u);
  // From index 0: written backwards from the new gain.
  Levels m(2, false, 2);
  // A ramp multiplies the gain sample by sample, so it could never leave a gain of zero. Starting
  // from silence, it is therefore computed from the new gain towards earlier samples, and the
  // backward flag records this.
  m.d->prevScaleIndex[0] = m.d->prevPrevScaleIndex[0] = 0;
  m.read(zortest::lbr::embedLevelsPayload(common(1)));
  g = m.frameGains(0);
  for (size_t i = 0; i < 3584; ++i) ASSERT_EQ(g[i], 0);
  EXPECT_EQ(m.d->smoothingBackward[0], 1u);
  for (size_t i = 3584; i < 4096; ++i) {
    ASSERT_GT(g[i], 0) << i;
    ASSERT_LT(g[i], 268435456) << i;
  }
}

TEST(LbrEmbedLevels, RampFromSilenceIsOneRampAcrossItsSubFrames) {
  // 0 -> 1 at 4096-sample frames: the ramp runs from the change point 3584
  // to the next frame's, and is the one written backwards from its last
  // sample: the new gain stepped once, each earlier sample stepped again.
  Levels m(2, false, 2);
  m.d->prevScaleIndex[0] = m.d->prevPrevScaleIndex[0] = 0;
  m.read(zortest::lbr::embedLevelsPayload(common(1)));
  const std::vector<zorInt32> first = m.frameGains(0);
  m.read(zortest::lbr::embedLevelsPayload(common(1)));
  const std::vector<zorInt32> second = m.frameGains(0);
  const size_t change = 3584;
  // The two parts, 512 samples from the first frame and 3584 from the second, are joined into one
  // 4096-sample ramp so that a jump at a sub-frame or frame border would show.
  std::vector<zorInt32> ramp(first.begin() + change, first.end());
  ramp.insert(ramp.end(), second.begin(), second.begin() + change);
  ASSERT_EQ(ramp.size(), 4096u);

  // Entry 2 is the step for an index difference of -29, so it is negative. It is scaled by
  // 4288935447 / 2^32, about 0.9986, and then squared twice to suit a 4096-sample frame.
  int64_t step = lbr_DMixScaling_Smoothing[1 * 2];
  step = (step * int64_t{4288935447u} + (int64_t{1} << 31)) >> 32;
  for (int k = 0; k < 2; ++k) step = 2 * step + ((step * step + (int64_t{1} << 31)) >> 32);
  std::vector<zorInt32> expected(4096);
  int64_t v = 268435456;
  for (size_t j = expected.size(); j-- > 0;) {
    // With a negative step each earlier sample is a little smaller. The last sample is one step
    // below unity, and the first, 4096 steps back, is about 0.19 of unity, so the gain jumps there
    // from zero.
    v += (v * step + (int64_t{1} << 31)) >> 32;
    expected[j] = static_cast<zorInt32>(v);
  }
  for (size_t j = 0; j < ramp.size(); ++j) ASSERT_EQ(ramp[j], expected[j]) << j;
  for (size_t j = 1; j < ramp.size(); ++j) ASSERT_GE(ramp[j], ramp[j - 1]) << j;
  for (size_t i = change; i < second.size(); ++i) ASSERT_EQ(second[i], 268435456) << i;
}

TEST(LbrEmbedLevels, ChangePointsBySlotAndMode) {
  struct Case {
    bool lfe;
    int slot;
    zorUInt32 mode;
    int r;
    size_t change;  // first sample of the new ramp
  };
  // All four cases end up with 4096-sample frames, since r = 1 is doubled and r = 0 is quadrupled.
  // The change point is 3584 without up-sampling, 3260 for the LFE in slot 3, and 3712 in both
  // up-sampled modes.
  const Case cases[] = {
      {false, 0, LBR_UPSAMPLE_NONE, 2, 3584},
      {true, 3, LBR_UPSAMPLE_NONE, 2, 4096 - 512 - 256 - 68},
      {false, 0, LBR_UPSAMPLE_2X, 1, 4096 / 2 + 2048 - 384},
      {false, 0, LBR_UPSAMPLE_4X, 0, 4096 / 2 + 2048 - 384},
  };
  for (const Case &c : cases) {
    Levels l(6, c.lfe, c.r);
    const int factor = c.mode == LBR_UPSAMPLE_2X ? 2 : c.mode == LBR_UPSAMPLE_4X ? 4 : 1;
    l.d->upsampleMode = c.mode;
    l.d->frameSize = static_cast<zorUInt16>(l.d->frameSize * factor);
    l.d->subframeSize = static_cast<zorUInt16>(l.d->subframeSize * factor);
    l.d->prevScaleIndex[c.slot] = l.d->prevPrevScaleIndex[c.slot] = 1;
    l.read(zortest::lbr::embedLevelsPayload(common(7)));
    const std::vector<zorInt32> g = l.frameGains(c.slot);
    // Counts the leading samples still at unity. As the change point itself keeps the old gain,
    // the first different sample is one later.
    size_t first = 0;
    while (first < g.size() && g[first] == 268435456) ++first;
    EXPECT_EQ(first, c.change + 1) << c.slot << " " << c.mode;
  }
}

TEST(LbrEmbedLevels, CallersView) {
  Levels l(6, true);
  // Before any levels have been read the call returns -2. The output pointers are optional, and
  // later calls pass null for those they don't need.
  EXPECT_EQ(LBRDEC_GetMultichannelDownMixParameters(l.d.get(), nullptr, nullptr, nullptr, nullptr, 0), -2);
  EmbedLevelsRecord r;
  r.channelA = 0;
  r.channelB = 1;
  r.contributions = {1, 13, 32, 0};
  r.perChannel = true;
  // The last index belongs to the LFE and moves to slot 3, pushing the coded 0 up to slot 4, so
  // the slots hold 1, 7, 13, 1, 0, 1.
  r.indices = {1, 7, 13, 0, 1, 1};
  l.read(zortest::lbr::embedLevelsPayload(r));
  float contributions[4], levels[6];
  zorInt32 a = -5, b = -5;
  ASSERT_EQ(LBRDEC_GetMultichannelDownMixParameters(l.d.get(), contributions, levels, &a, &b, 0), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_NEAR(levels[0], 1.0f, 1e-6);
  EXPECT_NEAR(levels[1], std::pow(10.0, -3.0 / 20.0), 1e-6);
  EXPECT_NEAR(levels[2], 0.5011872, 1e-6);
  EXPECT_EQ(levels[4], 0.0f);  // the LFE (slot 3 after the move) was silent
  EXPECT_NEAR(contributions[0], 1.0f, 1e-6);
  EXPECT_NEAR(contributions[1], 0.5011872, 1e-6);
  EXPECT_NEAR(contributions[2], std::pow(10.0, -15.5 / 20.0), 1e-6);
  // A silent contribution comes back as -200 dB converted to linear, 1e-10, whereas a silent level
  // is reported as exactly 0.
  EXPECT_NEAR(contributions[3], 1e-10, 1e-12);
  ASSERT_EQ(LBRDEC_GetMultichannelDownMixParameters(l.d.get(), contributions, levels, nullptr, nullptr, 1), 0);
  EXPECT_EQ(levels[1], -3.0f);
  EXPECT_EQ(levels[3], 0.0f);
  EXPECT_EQ(levels[4], -200.0f);
  EXPECT_EQ(contributions[2], -15.5f);
  // A stereo-only decoder ignores the chunk.
  Levels s(2, false);
  s.d->stereoDownmixOnly = 1;
  s.read(zortest::lbr::embedLevelsPayload(r));
  EXPECT_EQ(s.d->embedLevelsRead, 0);
  EXPECT_EQ(LBRDEC_GetMultichannelDownMixParameters(s.d.get(), contributions, levels, &a, &b, 0), -2);
}

TEST(LbrEmbedLevels, SpatialMapSetsItsBits) {
  using zortest::lbr::SpatialReplaceRecord;
  // Equal first and end band: no flag bits, both sets cleared.
  {
    Levels l(4, false, 1);
    l.d->spatialMode = 1;
    // Both sets start with all bits on, so the test can tell clearing from leaving them alone; the
    // padding after the payload is also ones, so that reading too far would not look like zeros.
    memset(l.d->streamReplaceMask, 0xFF, sizeof l.d->streamReplaceMask);
    memset(l.d->streamReplaceSourceMask, 0xFF, sizeof l.d->streamReplaceSourceMask);
    SpatialReplaceRecord m;
    m.firstBand = 4;
    m.endBand = 4;
    const std::vector<uint8_t> p = zortest::lbr::spatialReplacePayload(m, 16, 4);
    std::vector<zorUInt8> bytes(p.begin(), p.end());
    bytes.resize(p.size() + 8, 0xFF);
    LBR_BitStream s;
    lbr_OpenBitStream(&s, bytes.data(), static_cast<zorUInt32>(p.size()), static_cast<zorUInt32>(p.size()));
    lbrdec_ReadEmbedLevelsSpatial(l.d.get(), &s, l.d->streamReplaceMask, l.d->streamReplaceSourceMask,
                                  sizeof l.d->streamReplaceMask);
    // An empty band range costs only the 14 header bits.
    EXPECT_EQ(s.bitsLeft, static_cast<zorInt32>(p.size() * 8) - 14);
    for (zorUInt8 v : l.d->streamReplaceMask) ASSERT_EQ(v, 0);
    for (zorUInt8 v : l.d->streamReplaceSourceMask) ASSERT_EQ(v, 0);
  }
  // Through the chunk in spatial mode: the bits the writer's record stands for.
  Levels l(4, false, 1);
  l.d->spatialMode = 1;
  l.d->codedChannels = 4;
  SpatialReplaceRecord m;
  m.firstBand = 2;
  m.endBand = 9;
  // Bands run from 2 up to but not including 9, so marks in bands 2 and 8 test both edges of the
  // range.
  m.marks = {{0, 2, 0, 0}, {0, 8, 3, 1}, {1, 5, 2, 1}, {3, 2, 1, 0}, {3, 8, 0, 1}};
  l.read(zortest::lbr::spatialReplacePayload(m, 16, 4));
  EXPECT_EQ(l.d->embedLevelsRead, 1);
  std::vector<zorUInt8> replace(sizeof l.d->streamReplaceMask), source(replace.size());
  zortest::lbr::spatialReplaceMasks(m, 16, replace.data(), source.data(), replace.size());
  EXPECT_EQ(0, memcmp(replace.data(), l.d->streamReplaceMask, replace.size()));
  EXPECT_EQ(0, memcmp(source.data(), l.d->streamReplaceSourceMask, source.size()));
  // In spatial mode the chunk counts as read but carries no downmix levels, so the caller still
  // gets -2.
  EXPECT_EQ(LBRDEC_GetMultichannelDownMixParameters(l.d.get(), nullptr, nullptr, nullptr, nullptr, 0), -2);
  // Sets smaller than the positions: the rest is read and dropped.
  zorUInt8 small[2] = {0, 0}, smallSource[2] = {0, 0};
  LBR_BitStream s;
  lbr_OpenBitStream(&s, l.bytes.data(), l.chunk.length, static_cast<zorUInt32>(l.bytes.size()));
  lbrdec_ReadEmbedLevelsSpatial(l.d.get(), &s, small, smallSource, sizeof small);
  // The full map is consumed whatever the size of the sets: 14 header bits, one flag for each of 4
  // channels, 7 bands and 4 segments (112), and one further bit for each of the 5 marks, 131 in
  // total.
  EXPECT_EQ(s.bitsLeft, static_cast<zorInt32>(l.chunk.length * 8) - (14 + 4 * 7 * 4 + 5));
  EXPECT_EQ(small[0], 0);
  // Positions count four segments to a band, so band 2, segment 0 is 2 * 4 = 8, the lowest bit of
  // the second byte. The other marks lie past the 16 positions that fit.
  EXPECT_EQ(small[1], 1);  // channel 0, band 2, segment 0: bit 8
}

}  // namespace
