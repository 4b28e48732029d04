/*
 * Exercises the build that turns metadata codes into the gains used for mixing secondary audio
 * into the primary. Fixture supplies a valid configuration and route() adds matrix entries; a call
 * to zorMixingLookUpAssetMixCoefArray then looks up the matrix, the main audio scales and the
 * post-mix gain, and keeps the previous values for ramping. Matrix and scales are Q15 with 32768
 * as unity, while the post-mix gain is Q20. Tests change one input at a time and look at the
 * return value together with the stored results, because a failed build can leave partial results
 * behind.
 */
#include "sec_audio_mixing/zor_mixing_coeffs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/zor_dmix_tables.h"
#include "support/output_capture.h"

namespace {

/* One mix-out configuration with metadata; the primary has the same
 * layout, so no fold-down runs unless a case changes it. */
struct Fixture {
  // Zeroed before zorMixingInitConfig, which sets a part of the fields and leaves the others as
  // they were.
  zorMixingConfig c;
  explicit Fixture(zorUInt32 activity = 0xF, zorUInt8 channels = 6, zorUInt32 primaryMask = 0x3F) {
    std::memset(&c, 0, sizeof c);
    zorMixingInitConfig(&c);
    c.numMixOutConfigs = 1;
    c.mixOutActivityMask[0] = activity;
    c.numMixOutChannels[0] = channels;
    c.primarySpeakerMask = primaryMask;
    c.mixMetadataPresent = 1;
    // Code 30 is unity post-mix gain, and code 61 below is unity for the main audio scales.
    c.nuPostMixGainAdjCode = 30;
    c.perChannelMainAudioScale = 1;
    for (auto &code : c.mainAudioScaleCodes[0]) code = 61;
    c.totalDecodedChannels = 2;
    c.numSecDecChannels = 2;
  }
  /* Secondary channel n reaches mix-out position o with code `code`. */
  void route(zorUInt32 level, zorUInt32 n, zorUInt32 o, zorUInt8 code) {
    // Codes are packed: the k-th code belongs to the k-th set bit of the mask. Routing to position
    // 1 and then 3 stores codes at k = 0 and k = 1. Call it with rising positions for a channel; 3
    // followed by 1 would write both codes at k = 0.
    zorUInt32 &mask = c.mixMapMasks[0][level][n];
    zorUInt32 k = static_cast<zorUInt32>(__builtin_popcount(mask & ((1u << o) - 1)));
    mask |= 1u << o;
    c.mixCoeffCodes[0][level][n][k] = code;
  }
};

// Codes 1 to 61 are accepted, with 1 meaning silence; 0 and anything above 61 fail the build. A
// valid route to position 1 comes first, so the case's code is the second one looked up.
TEST(MixingCoeffs, MixingCoefficientCodesAndTheirBounds) {
  struct Case {
    zorUInt8 code;
    zorInt32 result, gain;
  } cases[] = {{1, 1, 0}, {2, 1, dmixCoeffTable[4]}, {49, 1, 16423}, {61, 1, 32768},
               {0, 0, 0}, {62, 0, 0},  {63, 0, 0}, {255, 0, 0}};
  for (const Case &k : cases) {
    Fixture f;
    f.route(0, 0, 1, 61);
    f.route(0, 0, 3, k.code);
    EXPECT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), k.result) << int(k.code);
    // Nothing was built before in this fresh configuration, so validity follows the result here.
    // After an earlier success a failure leaves it set.
    EXPECT_EQ(f.c.coeffsValid, static_cast<zorUInt32>(k.result)) << int(k.code);
    if (k.result) {
      EXPECT_EQ(f.c.mixCoeff[0][1], 32768);
      EXPECT_EQ(f.c.mixCoeff[0][3], k.gain) << int(k.code);
      EXPECT_EQ(f.c.mixCoeff[0][0], 0);
      // Bits 1 and 3, the two positions routed above.
      EXPECT_EQ(f.c.channelMapMask[0], 0xAu);
    }
  }
}

// An inverted scale is 2^30 / gain in Q15, so code 49 with gain 16423 becomes 65380. Silence stays
// zero even when the inverse flag is set, which avoids dividing by zero.
TEST(MixingCoeffs, MainAudioScales) {
  struct Case {
    zorUInt32 perChannel, code0, code1, inverse1;
    zorInt32 result, scale0, scale1;
  } cases[] = {
      {1, 0, 61, 0, 1, 0, 32768},       // code 0 acts as 1: silence
      {1, 1, 49, 1, 1, 0, 65380},       // inverse of -6 dB
      {1, 61, 62, 0, 0, 0, 0},          // past the table
      {0, 49, 3, 1, 1, 16423, 65380},   // one code, each position's own flag
      {0, 1, 61, 1, 1, 0, 0},           // one code of silence, no division
      {0, 62, 61, 0, 0, 0, 0},
  };
  for (const Case &k : cases) {
    Fixture f;
    // With the flag at zero, code 0 of the list serves every position, but the inverse flag is
    // still read per position. In the fourth case code 3 is ignored, and 49 yields 16423 for
    // position 0 and 65380 for position 1.
    f.c.perChannelMainAudioScale = k.perChannel;
    f.c.mainAudioScaleCodes[0][0] = k.code0;
    f.c.mainAudioScaleCodes[0][1] = k.code1;
    f.c.inverseMainAudioScale[0][1] = k.inverse1;
    EXPECT_EQ(zorMixingLookupMainAudioScale(&f.c), k.result) << k.code0 << " " << k.code1;
    if (k.result) {
      EXPECT_EQ(f.c.mainAudioScale[0], k.scale0);
      EXPECT_EQ(f.c.mainAudioScale[1], k.scale1);
    }
  }
  // Subtracting a half before rounding gives the floor: 2^30 / 16423 is about 65380.37, so the
  // division truncates.
  EXPECT_EQ(65380, std::lround(std::ldexp(1.0, 30) / 16423 - 0.5));
}

// The valid codes run from 1 to 60. Code 42 lies 12 steps above unity, which is 6 dB: 2094102 /
// 1048576 is about 1.997.
TEST(MixingCoeffs, PostMixGainCodes) {
  struct Case {
    zorUInt8 code;
    zorInt32 result, gain;
  } cases[] = {{1, 1, 199167},   {29, 1, 990146},  {30, 1, 0x100000}, {31, 1, 1109646},
               {42, 1, 2094102}, {43, 1, 2213602}, {60, 1, 5895352},  {0, 0, 0},
               {61, 0, 0},       {255, 0, 0}};
  for (const Case &k : cases) {
    Fixture f;
    f.c.nuPostMixGainAdjCode = k.code;
    zortest::OutputCapture out;
    // A marker value; a rejected code must leave the caller's variable as it was.
    zorInt32 gain = -7;
    EXPECT_EQ(zorMixingGetPostMixGainCoeff(&f.c, &gain), k.result) << int(k.code);
    if (k.result) {
      EXPECT_EQ(gain, k.gain) << int(k.code);
      // 0.5 dB per code around unity.
      EXPECT_NEAR(20 * std::log10(gain / 1048576.0), (k.code - 30) * 0.5, 0.08) << int(k.code);
      EXPECT_EQ(out.text(), "");
    } else {
      EXPECT_EQ(gain, -7);
      EXPECT_NE(out.text().find("Invalid nuPostMixGainAdjCode: " + std::to_string(k.code)),
                std::string::npos);
      // A bad post-mix gain fails the whole build, even though the route itself is valid.
      f.route(0, 0, 0, 61);
      EXPECT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 0);
    }
  }
  Fixture none;
  // The gain code is still the valid 30, but without metadata there is no gain to return.
  none.c.mixMetadataPresent = 0;
  zorInt32 gain = 0;
  EXPECT_EQ(zorMixingGetPostMixGainCoeff(&none.c, &gain), 0);
}

// The matrix is stored per downmix level, and the build picks a level from the secondary's channel
// count. With forced speaker output, six channels select level 1 and two select level 2; the other
// cases use level 0.
TEST(MixingCoeffs, DownmixLevelOfTheSecondary) {
  struct Case {
    zorUInt32 forced, numSec;
    zorUInt32 level;
  } cases[] = {{1, 6, 1}, {0, 6, 0}, {1, 2, 2}, {1, 4, 0}};
  for (const Case &k : cases) {
    Fixture f;
    f.c.totalDecodedChannels = 6;
    f.c.embeddedSixChannel = 1;
    f.c.embeddedStereo = 1;
    f.c.forcedSpeakerOut = k.forced;
    f.c.numSecDecChannels = k.numSec;
    // Routes each level to a different position, so the position holding the gain reveals which
    // level's matrix was read.
    for (zorUInt32 level = 0; level < 3; ++level) f.route(level, 0, level, 61);
    ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
    EXPECT_EQ(f.c.downmixLevelIndex, k.level) << k.forced << " " << k.numSec;
    EXPECT_EQ(f.c.mixCoeff[0][k.level], 32768);
  }
}

// Follows the values kept for ramping over four successful builds on one configuration, so the
// order of the steps matters.
TEST(MixingCoeffs, SnapshotFollowsSubSubFramesAndLayoutChanges) {
  Fixture f;
  f.route(0, 0, 0, 61);
  f.c.nuPostMixGainAdjCode = 42;
  ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
  EXPECT_EQ(f.c.prevValid, 0u);  // the first build has nothing to ramp from

  // The new route is in the current matrix after the next build, while the snapshot still shows
  // the matrix from before it, with zero at position 1.
  f.route(0, 0, 1, 61);
  ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
  EXPECT_EQ(f.c.prevValid, 1u);
  EXPECT_EQ(f.c.prevMixCoeff[0][0], 32768);
  EXPECT_EQ(f.c.prevMixCoeff[0][1], 0);
  EXPECT_EQ(f.c.prevPostMixGain, 2094102);
  EXPECT_EQ(f.c.prevMainAudioScale[2], 32768);

  // Later sub-sub-frames keep the first one's scales and matrix.
  f.c.primarySubSubFrameIndex = 1;
  // The current gain at position 1 has been 32768 since the last build. Taking a new snapshot now
  // would copy it and end the ramp after the first sub-sub-frame.
  ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
  EXPECT_EQ(f.c.prevMixCoeff[0][1], 0);

  // A new folded layout drops the snapshot: the new values apply at once.
  f.c.primarySubSubFrameIndex = 0;
  // A stereo primary makes the build fold the six-channel mix-out down, so old columns no longer
  // stand for the same speakers and cannot be ramped from.
  f.c.primarySpeakerMask = 0x6;
  ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
  EXPECT_EQ(f.c.mixOutSpeakerMask, 0x6u);
  EXPECT_EQ(f.c.prevValid, 0u);
  EXPECT_EQ(f.c.prevPostMixGain, 0);
  EXPECT_EQ(f.c.prevMixCoeff[0][0], 0);
  EXPECT_EQ(f.c.prevMainAudioScale[2], 0);
}

// Channel 1 has a valid code, an invalid one and another valid one. The gain before the failure is
// stored, the one after it is not reached, and coeffsValid keeps the 1 of the earlier build. A
// caller must therefore look at the return value.
TEST(MixingCoeffs, FailedBuildKeepsValidityAndSkipsTheRestOfTheChannel) {
  Fixture f;
  f.route(0, 0, 0, 61);
  ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
  f.route(0, 1, 0, 61);
  f.route(0, 1, 2, 0);
  f.route(0, 1, 4, 61);
  EXPECT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 0);
  EXPECT_EQ(f.c.coeffsValid, 1u);
  EXPECT_EQ(f.c.mixCoeff[1][0], 32768);
  EXPECT_EQ(f.c.mixCoeff[1][4], 0);

  Fixture stale;
  stale.c.mixOutConfigIndex = 4;  // past the metadata arrays
  EXPECT_EQ(zorMixingLookUpAssetMixCoefArray(&stale.c), 0);
}

// Without metadata the matrix is a diagonal: secondary channel n goes to position n. The test
// moves through the scaled and unity forms on one configuration, so later steps depend on fields
// set earlier.
TEST(MixingCoeffs, OneToOneDiagonals) {
  // Scaled: needs the primary's layout and channel count.
  Fixture f(0x2, 2, 0x6);
  f.c.mixMetadataPresent = 0;
  f.c.oneToOneMode = 1;
  f.c.primaryActivityMask = 0x2;
  f.c.mainAudioScaleCodes[0][0] = 49;
  f.c.mainAudioScaleCodes[0][1] = 1;
  ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
  EXPECT_EQ(f.c.coeffsValid, 1u);
  EXPECT_EQ(f.c.mixCoeff[0][0], 16423);
  EXPECT_EQ(f.c.mixCoeff[1][1], 0);
  EXPECT_EQ(f.c.mixCoeff[0][1], 0);
  // The codes went into the secondary's diagonal here, so the primary stays at unity.
  EXPECT_EQ(f.c.mainAudioScale[0], 32768);
  // The map holds speaker bits and not positions: positions 0 and 1 of layout 0x6 are bits 0x2 and
  // 0x4.
  EXPECT_EQ(f.c.channelMapMask[0], 0x2u);
  EXPECT_EQ(f.c.channelMapMask[1], 0x4u);

  // One shared scale: position 0's code and inverse flag for the diagonal.
  f.c.perChannelMainAudioScale = 0;
  // Position 1 has no inverse flag of its own, yet both diagonal entries become 65380.
  f.c.inverseMainAudioScale[0][0] = 1;
  ASSERT_EQ(zorMixingInitScaledOneToOneMixCoeffs(&f.c), 1);
  EXPECT_EQ(f.c.mixCoeff[0][0], 65380);
  EXPECT_EQ(f.c.mixCoeff[1][1], 65380);
  // With one shared scale a code past the table still reports success and keeps the old values;
  // with per-channel scales the same code is an error.
  f.c.mainAudioScaleCodes[0][0] = 62;  // past the table: the matrix stays
  ASSERT_EQ(zorMixingInitScaledOneToOneMixCoeffs(&f.c), 1);
  EXPECT_EQ(f.c.mixCoeff[1][1], 65380);
  f.c.perChannelMainAudioScale = 1;
  EXPECT_EQ(zorMixingInitScaledOneToOneMixCoeffs(&f.c), 0);

  // Three decoded channels no longer match the two mix-out channels, so the call fails although
  // the code is valid again.
  f.c.totalDecodedChannels = 3;
  f.c.mainAudioScaleCodes[0][0] = 61;
  EXPECT_EQ(zorMixingInitScaledOneToOneMixCoeffs(&f.c), 0);

  // Unity, with the primary's scales from the codes.
  f.c.totalDecodedChannels = 2;
  // The roles change: the secondary's diagonal is unity and the codes now scale the primary,
  // giving 16423 for code 49.
  f.c.decodeInSecondary = 1;
  f.c.mainAudioScaleCodes[0][0] = 49;
  f.c.mainAudioScaleCodes[0][1] = 61;
  f.c.inverseMainAudioScale[0][0] = 0;
  ASSERT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 1);
  EXPECT_EQ(f.c.mixCoeff[0][0], 32768);
  EXPECT_EQ(f.c.mixCoeff[1][1], 32768);
  EXPECT_EQ(f.c.mainAudioScale[0], 16423);

  // With neither metadata nor one-to-one mode there is no source for a matrix, so the build fails.
  f.c.oneToOneMode = 0;
  EXPECT_EQ(zorMixingLookUpAssetMixCoefArray(&f.c), 0);
}

// The first values refused are configuration 4, level 3, channel 6 and position 6. Failed reads
// must leave the output variable at its marker of 99.
TEST(MixingCoeffs, AccessorsRefuseIndexesOutsideTheirArrays) {
  Fixture f;
  zorUInt32 v = 99;
  EXPECT_EQ(zorMixingGetMixMapMask(&f.c, 4, 0, 0, &v), 0);
  EXPECT_EQ(zorMixingGetMixMapMask(&f.c, 0, 3, 0, &v), 0);
  EXPECT_EQ(zorMixingGetMixMapMask(&f.c, 0, 0, 6, &v), 0);
  EXPECT_EQ(zorMixingGetMixCoeff(&f.c, 0, 6, &v), 0);
  EXPECT_EQ(zorMixingGetMainAudioScaleCode(&f.c, 6, &v), 0);
  f.c.mixOutConfigIndex = 1;  // not below numMixOutConfigs
  EXPECT_EQ(zorMixingGetMainAudioScaleCode(&f.c, 0, &v), 0);
  EXPECT_EQ(v, 99u);
  EXPECT_EQ(zorMixingSetMixCoeff(&f.c, 6, 0, 5), 0);
  EXPECT_EQ(zorMixingSetMixCoeff(&f.c, 0, 6, 5), 0);
  // The position comes before the secondary channel in the arguments, while the array is indexed
  // by channel first.
  EXPECT_EQ(zorMixingSetMixCoeff(&f.c, 5, 4, 5), 1);
  EXPECT_EQ(f.c.mixCoeff[4][5], 5);
}

}  // namespace
