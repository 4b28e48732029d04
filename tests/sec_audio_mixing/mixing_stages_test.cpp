#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sec_audio_mixing/mixing_blocks.h"
#include "sec_audio_mixing/zor_mixing_coeffs.h"
#include "sec_audio_mixing/zor_sec_audio_mixing.h"

namespace {

using namespace mixtest;

constexpr zorUInt32 kRate = 48000, kBlock = 256, kFrame = 512;

/* (a x ga + b x gb + 2^14) >> 15, the one-to-one kernel's exact result. */
zorInt32 mix(zorInt32 a, zorInt64 ga, zorInt32 b, zorInt64 gb) {
  return static_cast<zorInt32>((a * ga + b * gb + (1 << 14)) >> 15);
}

/* One mix-out configuration of `channels` positions on `activity`, all
 * scale codes 61 (unity). */
struct Mixer {
  zorMixingConfig c;
  Mixer(zorUInt32 activity, zorUInt8 channels, zorUInt32 primaryMask, zorUInt32 secondaryMask,
        zorUInt32 secondaryChannels) {
    std::memset(&c, 0, sizeof c);
    zorMixingInitConfig(&c);
    c.numMixOutConfigs = 1;
    c.mixOutActivityMask[0] = activity;
    c.numMixOutChannels[0] = channels;
    c.primarySpeakerMask = primaryMask;
    c.secondarySpeakerMask = secondaryMask;
    c.perChannelMainAudioScale = 1;
    for (auto &code : c.mainAudioScaleCodes[0]) code = 61;
    c.totalDecodedChannels = secondaryChannels;
    c.numSecDecChannels = secondaryChannels;
    c.nuPostMixGainAdjCode = 30;
    c.primarySourceAMODE = c.primaryDestinationAMODE = 9;
  }
  /* One-to-one mode without metadata, the secondary at unity. */
  void oneToOne() {
    c.oneToOneMode = 1;
    c.decodeInSecondary = 1;
  }
  /* Secondary channel n reaches mix-out position o with `code`. */
  void route(zorUInt32 n, zorUInt32 o, zorUInt8 code) {
    zorUInt32 &mask = c.mixMapMasks[0][0][n];
    const zorUInt32 k = static_cast<zorUInt32>(std::popcount(mask & ((1u << o) - 1)));
    mask |= 1u << o;
    c.mixCoeffCodes[0][0][n][k] = code;
  }
  /* A sub-sub-frame as the player's set-up marks it. */
  zorInt32 run(Block &p, const Block &s, zorUInt32 subSubFrame) {
    c.primarySubSubFrameIndex = subSubFrame;
    if (subSubFrame == 0) c.prevStored = 0;
    return zorMixingMixPrimaryAndSecondary(&c, 0, &p.d, &s.d, 0);
  }
};

/* The Part's mono-into-stereo case: a stereo primary and configuration
 * leave free positions that no unnamed channel fills. */
TEST(MixingOneToOne, MonoCommentaryReachesBothFrontsAtMinus3dB) {
  Mixer m(0x2, 2, L | R, C, 1);
  m.oneToOne();
  Block p(L | R, kBlock, kRate, 1), s(C, kBlock, kRate, 2);
  const Block in = p;
  ASSERT_EQ(m.run(p, s, 0), 1);
  for (zorUInt32 k = 0; k < kBlock; ++k) {
    EXPECT_EQ(p.at(L)[k], mix(in.at(L)[k], 32768, s.at(C)[k], 23170)) << k;
    EXPECT_EQ(p.at(R)[k], mix(in.at(R)[k], 32768, s.at(C)[k], 23170)) << k;
  }
  EXPECT_EQ(m.c.framePosition, kBlock);
  ASSERT_EQ(m.run(p, s, 1), 1);
  EXPECT_EQ(m.c.framePosition, 0u);
}

/* C, Ls, Rs and LFE of a 5.1 primary under a stereo configuration are
 * scaled once by the mean of the configuration's scales and get nothing of
 * the secondary; a secondary that cannot be mixed leaves the named
 * channels scaled only. */
TEST(MixingOneToOne, UnnamedChannelsTakeTheAverageScale) {
  struct Case {
    const char *name;
    zorUInt32 secondaryRate, secondarySamples;
    bool mixed;
  } cases[] = {{"same rate", kRate, kBlock, true},
               {"other rate", 96000, kBlock, false},
               {"shorter block", kRate, kBlock / 2, false}};
  for (const Case &cs : cases) {
    Mixer m(0x2, 2, 0x3F, L | R, 2);
    m.oneToOne();
    m.c.mainAudioScaleCodes[0][0] = 49;  // 16423
    Block p(0x3F, kBlock, kRate, 3), s(L | R, cs.secondarySamples, cs.secondaryRate, 4);
    const Block in = p;
    ASSERT_EQ(m.run(p, s, 0), 1) << cs.name;
    const zorInt32 average = (16423 + 32768) / 2;
    for (zorUInt32 k = 0; k < kBlock; ++k) {
      const zorInt32 sl = cs.mixed ? s.at(L)[k] : 0, sr = cs.mixed ? s.at(R)[k] : 0;
      ASSERT_EQ(p.at(L)[k], mix(in.at(L)[k], 16423, sl, 32768)) << cs.name << k;
      ASSERT_EQ(p.at(R)[k], mix(in.at(R)[k], 32768, sr, 32768)) << cs.name << k;
      for (zorUInt32 sp : {C, Ls, Rs, LFE})
        ASSERT_EQ(p.at(sp)[k], mix(in.at(sp)[k], average, 0, 0)) << cs.name << sp << " " << k;
    }
  }
}

/* 5.1 commentary under a 7.1 primary with side and rear pairs and a 5.1
 * configuration: the primary's sides take the configuration's Ls/Rs, where
 * the secondary's surrounds arrive at -3 dB; the rears are unnamed. */
TEST(MixingOneToOne, SurroundsOfFiveOneReachTheSidesOfSevenOne) {
  Mixer m(0xF, 6, 0x7A7, 0x3F, 6);
  m.oneToOne();
  m.c.primaryHasAltSurround = 1;
  Block p(0x7A7, kBlock, kRate, 5), s(0x3F, kBlock, kRate, 6);
  const Block in = p;
  ASSERT_EQ(m.run(p, s, 0), 1);
  for (zorUInt32 k = 0; k < kBlock; ++k) {
    for (zorUInt32 sp : {C, L, R, LFE}) ASSERT_EQ(p.at(sp)[k], mix(in.at(sp)[k], 32768, s.at(sp)[k], 32768));
    ASSERT_EQ(p.at(Lss)[k], mix(in.at(Lss)[k], 32768, s.at(Ls)[k], 23170)) << k;
    ASSERT_EQ(p.at(Rss)[k], mix(in.at(Rss)[k], 32768, s.at(Rs)[k], 23170)) << k;
    ASSERT_EQ(p.at(Lsr)[k], in.at(Lsr)[k]);
    ASSERT_EQ(p.at(Rsr)[k], in.at(Rsr)[k]);
  }
}

/* A scale that changes between frames moves on a line from the previous
 * frame's value over the whole frame, block after block, for named and
 * unnamed channels alike. */
TEST(MixingOneToOne, ScaleChangeRampsAcrossTheFrame) {
  Mixer m(0x2, 2, 0x3F, L | R, 2);
  m.oneToOne();
  for (zorUInt32 sub = 0; sub < 2; ++sub) {
    Block p(0x3F, kBlock, kRate, 7), s(L | R, kBlock, kRate, 8);
    ASSERT_EQ(m.run(p, s, sub), 1);
  }
  m.c.mainAudioScaleCodes[0][0] = 49;
  for (zorUInt32 sub = 0; sub < 2; ++sub) {
    Block p(0x3F, kBlock, kRate, 9 + sub), s(L | R, kBlock, kRate, 11 + sub);
    const Block in = p;
    ASSERT_EQ(m.run(p, s, sub), 1);
    for (zorUInt32 k = 0; k < kBlock; ++k) {
      const zorUInt32 at = sub * kBlock + k;
      const double gl = line(16423, 32768, at, kFrame);
      const double gc = line((16423 + 32768) / 2, 32768, at, kFrame);
      const double x = in.at(L)[k], y = in.at(C)[k];
      EXPECT_NEAR(p.at(L)[k], (x * gl + s.at(L)[k] * 32768.0) / 32768, 2 + std::abs(x) * 2 / 32768) << at;
      EXPECT_NEAR(p.at(C)[k], y * gc / 32768, 2 + std::abs(y) * 2 / 32768) << at;
    }
  }
  /* The next frame holds the new value. */
  Block p(0x3F, kBlock, kRate, 13), s(L | R, kBlock, kRate, 14);
  const Block in = p;
  ASSERT_EQ(m.run(p, s, 0), 1);
  for (zorUInt32 k = 0; k < kBlock; ++k)
    EXPECT_EQ(p.at(L)[k], mix(in.at(L)[k], 16423, s.at(L)[k], 32768));
}

/* Stereo commentary into a 5.1 programme by its metadata: both secondary
 * channels into C, each also into its own side, the programme's centre
 * ducked, then the post-mix gain; against a real-number model. */
TEST(MixingNonOneToOne, MetadataMixMatchesTheModel) {
  struct Case {
    const char *name;
    zorUInt8 postMixCode;
    double postMix;
    zorUInt32 secondaryChannels, secondaryRate;
  } cases[] = {{"post-mix 29", 29, 990146, 2, kRate},
               {"post-mix 30", 30, 1048576, 2, kRate},
               {"post-mix 42", 42, 2094102, 2, kRate},
               {"no secondary channels", 29, 990146, 0, kRate},
               {"other rate", 29, 990146, 2, 96000}};
  for (const Case &cs : cases) {
    Mixer m(0xF, 6, 0x3F, L | R, 2);
    m.c.mixMetadataPresent = 1;
    m.c.numSecDecChannels = cs.secondaryChannels;
    m.c.nuPostMixGainAdjCode = cs.postMixCode;
    const zorUInt32 scaleCodes[6] = {55, 57, 57, 61, 61, 61};
    for (zorUInt32 i = 0; i < 6; ++i) m.c.mainAudioScaleCodes[0][i] = scaleCodes[i];
    m.route(0, 0, 50);
    m.route(0, 1, 58);
    m.route(1, 0, 50);
    m.route(1, 2, 58);
    Block p(0x3F, kBlock, kRate, 20, 1000000), s(L | R, kBlock, cs.secondaryRate, 21, 1000000);
    const Block in = p;
    ASSERT_EQ(m.run(p, s, 0), 1) << cs.name;
    const bool mixes = cs.secondaryChannels > 0 && cs.secondaryRate == kRate;
    const bool scales = cs.secondaryRate == kRate;
    const zorUInt32 order[6] = {C, L, R, Ls, Rs, LFE};
    for (zorUInt32 i = 0; i < 6; ++i) {
      for (zorUInt32 k = 0; k < kBlock; ++k) {
        double x = in.at(order[i])[k] * (scales ? codeGain(scaleCodes[i]) / 32768 : 1.0);
        if (mixes && i == 0) x += (s.at(L)[k] + s.at(R)[k]) * codeGain(50) / 32768;
        if (mixes && i == 1) x += s.at(L)[k] * codeGain(58) / 32768;
        if (mixes && i == 2) x += s.at(R)[k] * codeGain(58) / 32768;
        x *= cs.postMix / 1048576;
        ASSERT_NEAR(p.d.sampleBuffer[std::countr_zero(order[i])][k], x, 3) << cs.name << " " << i << " " << k;
      }
      EXPECT_EQ(p.d.bitWidth[std::countr_zero(order[i])], 24);
    }
  }
}

/* A coefficient that drops to 0 ramps its channel out over the frame; one
 * that is 0 in both frames adds nothing. */
TEST(MixingNonOneToOne, CoefficientFallingToZeroRampsOut) {
  Mixer m(0x2, 2, L | R, L | R, 2);
  m.c.mixMetadataPresent = 1;
  m.c.totalDecodedChannels = m.c.numSecDecChannels = 2;
  m.route(0, 0, 61);
  m.route(1, 1, 61);
  for (zorUInt32 sub = 0; sub < 2; ++sub) {
    Block p(L | R, kBlock, kRate, 30), s(L | R, kBlock, kRate, 31);
    ASSERT_EQ(m.run(p, s, sub), 1);
  }
  m.c.mixCoeffCodes[0][0][0][0] = 1;  // L's coefficient becomes 0
  for (zorUInt32 sub = 0; sub < 2; ++sub) {
    Block p(L | R, kBlock, kRate, 32 + sub), s(L | R, kBlock, kRate, 34 + sub);
    const Block in = p;
    ASSERT_EQ(m.run(p, s, sub), 1);
    for (zorUInt32 k = 0; k < kBlock; ++k) {
      const double g = line(0, 32768, sub * kBlock + k, kFrame);
      EXPECT_NEAR(p.at(L)[k], in.at(L)[k] + s.at(L)[k] * g / 32768, 2 + std::abs(s.at(L)[k]) * 2.0 / 32768);
      EXPECT_EQ(p.at(R)[k], in.at(R)[k] + s.at(R)[k]);
    }
  }
}

/* More secondary channels than the matrix has rows: only six are read. */
TEST(MixingNonOneToOne, SecondaryChannelsBeyondTheMatrixAreNotRead) {
  Mixer m(0xF, 6, 0x3F, 0x7BF, 6);
  m.c.mixMetadataPresent = 1;
  m.c.numSecDecChannels = 9;
  for (zorUInt32 n = 0; n < 6; ++n) m.route(n, n, 61);
  Block p(0x3F, kBlock, kRate, 40), s(0x7BF, kBlock, kRate, 41, 500000);
  const Block in = p;
  ASSERT_EQ(m.run(p, s, 0), 1);
  const zorUInt32 order[6] = {C, L, R, Ls, Rs, LFE};
  for (zorUInt32 i = 0; i < 6; ++i)
    for (zorUInt32 k = 0; k < kBlock; ++k)
      ASSERT_EQ(p.at(order[i])[k], in.at(order[i])[k] + s.at(order[i])[k]);
}

TEST(MixingDispatch, NothingToMixWithoutMetadataOrOneToOneMode) {
  for (zorUInt32 multiple : {0u, 1u}) {
    Mixer m(0x2, 2, L | R, L | R, 2);
    Block p(L | R, kBlock, kRate, 50), s(L | R, kBlock, kRate, 51);
    const Block in = p;
    EXPECT_EQ(zorMixingMixPrimaryAndSecondary(&m.c, 0, &p.d, &s.d, multiple),
              static_cast<zorInt32>(multiple));
    EXPECT_EQ(p.buffers, in.buffers);
  }
}

/* A failed build mixes nothing and reports 0; an unknown limiter type
 * reports 0 after the mix. */
TEST(MixingDispatch, FailedBuildAndUnknownLimiter) {
  Mixer m(0x2, 2, L | R, L | R, 2);
  m.c.mixMetadataPresent = 1;
  m.route(0, 0, 62);  // outside the table
  Block p(L | R, kBlock, kRate, 52), s(L | R, kBlock, kRate, 53);
  const Block in = p;
  EXPECT_EQ(zorMixingMixPrimaryAndSecondary(&m.c, 0, &p.d, &s.d, 0), 0);
  EXPECT_EQ(p.buffers, in.buffers);
  m.c.mixCoeffCodes[0][0][0][0] = 61;
  EXPECT_EQ(zorMixingMixPrimaryAndSecondary(&m.c, 7, &p.d, &s.d, 0), 0);
  EXPECT_NE(p.buffers, in.buffers);
}

}  // namespace
