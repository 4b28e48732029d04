/*
 * Checks the lookups that turn an asset's mixing metadata into gains, DRC values, configuration
 * indices and mix tables. Most tests state the header and descriptor by hand in an Asset and pass
 * its descriptor or its record to a lookup; one test gets both from a built and parsed bit stream.
 * The searches yield the configuration index, and for the non-one-to-one case the level, that the
 * table lookups take; the embedded lookups go from channel count and output mask to the table in
 * one call. Many outputs are preset to odd values, so that a written zero differs from an
 * untouched word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_substream.h"
#include "common/zor_substream_asset.h"
#include "player/zor_player_queries.h"
#include "player/zor_segmenter.h"
#include "support/bit_writer.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"

namespace {

using namespace zortest;

// Speaker-activity bits and speaker-mask bits used below.
constexpr zorUInt32 aC = 0x1, aLR = 0x2, aLsRs = 0x4, aLFE = 0x8, aLsrRsr = 0x40, aLssRss = 0x800;
// A speaker-mask bit stands for one speaker, while an activity bit may stand for a pair: aLR (0x2)
// corresponds to mL | mR (0x6). The two kinds of mask are not interchangeable: configurations are
// given as activity masks, outputs and table rows as speaker masks.
constexpr zorUInt32 mC = 0x1, mL = 0x2, mR = 0x4, mLs = 0x8, mRs = 0x10, mLFE = 0x20, mLsr = 0x80,
                    mRsr = 0x100, mLss = 0x200, mRss = 0x400;

// An asset record over a header and descriptor stated field by field.
struct Asset {
  // The record holds raw pointers to these two objects, so the Asset has to stay alive for as long
  // as its record is looked at.
  std::unique_ptr<zorSubstreamHeader> header = std::make_unique<zorSubstreamHeader>();
  std::unique_ptr<zorSubstreamAsset> desc = std::make_unique<zorSubstreamAsset>();
  zorAssetSegments rec{};
  Asset() {
    // Fields that a test does not set read as zero, which is itself a meaningful code in several
    // lookups, so tests set the codes they depend on.
    std::memset(header.get(), 0, sizeof *header);
    std::memset(desc.get(), 0, sizeof *desc);
    header->bValid = 1;
    header->staticFields.mixMetaData.bMixMetadataEnabled = 1;
    desc->bMixMetadataPresent = 1;
    rec.pHeader = header.get();
    rec.pAsset = desc.get();
  }
  // Replaces the header's list of output configurations; a position in the list is the index the
  // searches return. The speaker count is derived from the activity mask so that the two agree: aC
  // | aLR | aLFE gives 4, one for each row the scale table test reads.
  void configs(std::vector<zorUInt32> masks) {
    auto &mix = header->staticFields.mixMetaData;
    mix.nuNumMixOutConfigs = static_cast<zorUInt8>(masks.size());
    for (size_t k = 0; k < masks.size(); ++k) {
      mix.nuMixOutChMask[k] = masks[k];
      mix.nuNumMixOutSpeakers[k] = static_cast<zorUInt8>(activityMaskSpeakers(masks[k]));
    }
  }
};

// The control code decides which of the two values exists: 3 gives the custom DRC gain, 0 to 2 the
// limit for the embedded DRC. The lookup that does not apply returns 0 and still writes 0.0. The
// two custom codes tested fit quarter-dB steps below code 127: (0 - 127) / 4 = -31.75 dB.
TEST(MixLookups, CustomDrcAndEmbeddedDrcLimit) {
  Asset a;
  float v = 5.0f;
  a.desc->nuMixerDrcControlCode = 3;
  a.desc->nuCustomDrcCode = 127;
  EXPECT_EQ(zorGetCustomDRCdB(a.desc.get(), &v), 1);
  EXPECT_EQ(v, 0.0f);
  a.desc->nuCustomDrcCode = 0;
  EXPECT_EQ(zorGetCustomDRCdB(a.desc.get(), &v), 1);
  EXPECT_EQ(v, -31.75f);
  v = 5.0f;
  EXPECT_EQ(zorGetLimitEmbededDRCRatio(a.desc.get(), &v), 0);
  EXPECT_EQ(v, 0.0f);
  for (zorUInt8 control = 0; control < 3; ++control) {
    a.desc->nuMixerDrcControlCode = control;
    a.desc->nuLimitForEmbeddedDrc = 7;
    v = 5.0f;
    EXPECT_EQ(zorGetCustomDRCdB(a.desc.get(), &v), 0);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(zorGetLimitEmbededDRCRatio(a.desc.get(), &v), 1);
    EXPECT_EQ(v, 1.0f);
  }
  a.desc->nuLimitForEmbeddedDrc = 2;
  EXPECT_EQ(zorGetLimitEmbededDRCRatio(a.desc.get(), &v), 1);
  // EXPECT_EQ compares floats exactly, and in single precision 30.0f * 0.01f rounds one step below
  // 0.3f, so the expected value has to be written as this product.
  EXPECT_EQ(v, 30.0f * 0.01f);
  // The same codes gave a ratio just above; clearing the metadata flag alone makes the lookup
  // fail.
  a.desc->bMixMetadataPresent = 0;
  EXPECT_EQ(zorGetLimitEmbededDRCRatio(a.desc.get(), &v), 0);
}

// Code 0 is a valid code meaning silence, so it returns 1 with gain 0, whereas 61 to 63 return 0
// with the same gain. The return value is what tells them apart. The other gains are compared as
// exact integers and lie near the ideal dB values without being their rounding: -0.5 dB computes
// to about 989920, code 29 gives 990146.
TEST(MixLookups, PostMixGain) {
  Asset a;
  struct Case {
    zorUInt8 code;
    zorInt32 result;
    zorUInt32 gain;
  };
  // Codes 1..60: -14.5 dB .. +15 dB in Q20; code 30 exactly 1.0.
  const Case cases[] = {{29, 1, 990146}, {30, 1, 0x100000}, {31, 1, 1109646}, {60, 1, 5895352},
                        {0, 1, 0},       {61, 0, 0},        {62, 0, 0},       {63, 0, 0}};
  for (const Case &c : cases) {
    a.desc->nuPostMixGainAdjCode = c.code;
    // No case expects 77, so a lookup that left the gain alone would show up even where it fails.
    zorUInt32 gain = 77;
    EXPECT_EQ(zorGetPostMixGainAdjustCoeff(a.desc.get(), &gain), c.result) << int(c.code);
    EXPECT_EQ(gain, c.gain) << int(c.code);
  }
}

// The cases fix the order of preference. An exact match wins, also when side or rear surrounds
// stand in for Ls/Rs. Next comes the largest configuration inside the output that has the minimum
// number of speakers, then the smallest one covering the output, and last the smallest one inside.
// With 2 and 6 speakers inside a 7.1 output, a minimum of 3 picks the 6 and a minimum of 7 falls
// back to the 2.
TEST(MixLookups, OneToOneConfigurationSearch) {
  struct Case {
    const char *name;
    std::vector<zorUInt32> configs;
    zorUInt32 output, minSpeakers;
    zorInt32 result;
    zorUInt32 index;
  };
  // s51 is an activity mask for the configuration lists and s71 a speaker mask for the output, so
  // their bits must not be mixed.
  const zorUInt32 s51 = aC | aLR | aLsRs | aLFE;
  const zorUInt32 s71 = mC | mL | mR | mLFE | mLs | mRs | mLsr | mRsr;
  const Case cases[] = {
      {"exact through act", {aLR, s51}, mC | mL | mR | mLs | mRs | mLFE, 1, 1, 1},
      {"exact through alt: side surrounds read as Ls/Rs", {aLR, s51}, mC | mL | mR | mLFE | mLss | mRss, 1, 1, 1},
      {"exact through alt: rear surrounds read as Ls/Rs", {s51}, mC | mL | mR | mLFE | mLsr | mRsr, 1, 1, 0},
      {"inside: the largest with enough speakers", {s51, aLR}, s71, 3, 1, 0},
      {"inside: none large enough, none covering: the smallest", {s51, aLR}, s71, 7, 1, 1},
      {"inside: first of equals", {aLR, aC | aLR | aLsRs, aLR | aLsRs | aLFE}, s71, 5, 1, 1},
      {"covering: the smallest with enough speakers", {s51, aC | aLR | aLsRs}, mC | mL | mR, 1, 1, 1},
      {"side-only inside an Ls/Rs output", {aC | aLR | aLssRss, aLR}, mC | mL | mR | mLs | mRs, 2, 1, 0},
      {"side-only covering may lack Ls/Rs", {aLR | aLssRss | aLsrRsr}, mL | mR | mLsr | mRsr, 6, 1, 0},
      {"nothing kept", {}, mL | mR, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Asset a;
    a.configs(c.configs);
    zorUInt32 index = 99;
    EXPECT_EQ(zorFindOneToOneMixConfigIndex(&a.rec, c.minSpeakers, c.output, &index), c.result);
    // The index is compared on success alone; nothing is expected of it when the search finds no
    // configuration.
    if (c.result) {
      EXPECT_EQ(index, c.index);
    }
  }
}

// Unlike the one-to-one search, which takes the first of equals, this one takes the last match:
// with {s51, aLR, aLR} and a stereo output the index is 2. Without a match it settles for a
// configuration by AMODE, and it fails just for the empty list.
TEST(MixLookups, NonOneToOneConfigurationSearch) {
  struct Case {
    const char *name;
    std::vector<zorUInt32> configs;
    bool emb6, embStereo;
    zorUInt32 totalChannels, decoded, output;
    zorInt32 result;
    zorUInt32 level, index;
  };
  const zorUInt32 s51 = aC | aLR | aLsRs | aLFE;
  const Case cases[] = {
      {"match: the last level with the decoded count", {aLR, s51}, true, true, 8, 2, mL | mR, 1, 2, 0},
      {"match: the last configuration", {s51, aLR, aLR}, false, true, 6, 2, mL | mR, 1, 1, 2},
      {"match through the adjusted side-only mask", {aC | aLR | aLssRss | aLFE}, false, false, 6, 6,
       mC | mL | mR | mLFE | mLsr | mRsr, 1, 0, 0},
      {"no match: the last with AMODE at least the output's", {s51, aC | aLR | aLsRs, aLR}, false, false, 6, 5,
       mC | mL | mR, 1, 0, 1},
      {"no match: else the last with AMODE at most", {aC, aLR}, false, false, 6, 5, mC | mL | mR | mLs | mRs, 1, 0,
       1},
      {"nothing kept", {}, false, false, 2, 2, mL | mR, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Asset a;
    a.configs(c.configs);
    // The total and the two embedded flags define the levels. With 8 channels and both flags set,
    // level 0 has 8 channels, level 1 has 6 and level 2 has 2, so a decoded count of 2 gives level
    // 2; without the 6-channel downmix, stereo is level 1.
    a.desc->nuTotalNumChannels = static_cast<zorUInt16>(c.totalChannels);
    a.desc->one2OneMapChannels2Speakers.bEmbedded6Ch = c.emb6;
    a.desc->one2OneMapChannels2Speakers.bEmbeddedStereo = c.embStereo;
    zorUInt32 level = 99, index = 99;
    EXPECT_EQ(zorFindNonOneToOneMixConfigIndex(&a.rec, c.decoded, c.output, &level, &index), c.result);
    if (c.result) {
      EXPECT_EQ(level, c.level);
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST(MixLookups, MainAudioScaleTable) {
  Asset a;
  a.configs({aLR, aC | aLR | aLFE});
  zorMainAudioScale t[ZOR_MIX_TABLE_ROWS + 1];
  // Refills the whole array, including one row more than the lookup may use, so that a write past
  // the table is visible in that last row.
  auto reset = [&] { std::memset(t, 0xEE, sizeof t); };

  // One code for all speakers: 61 is unity, 16 is -30 dB.
  for (auto [code, scale] : {std::pair<zorUInt32, zorUInt32>{61, 32768}, {16, 1036}, {1, 0}}) {
    // Scales are in units of 1/32768: code 16 at -30 dB is 32768 x 0.0316 = 1036.
    reset();
    a.desc->nuMainAudioScaleCodes[1][0] = code;
    ASSERT_EQ(zorGetMainAudioScaleTable(&a.rec, 1, t), 1);
    const zorUInt32 speakers[4] = {mC, mL, mR, mLFE};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(t[i].speaker, speakers[i]);
      EXPECT_EQ(t[i].scale, scale);
    }
    EXPECT_EQ(t[4].speaker, 0u);
    EXPECT_EQ(t[4].scale, 0xEEEEEEEEu);  // only the speaker words are cleared
    EXPECT_EQ(t[ZOR_MIX_TABLE_ROWS].speaker, 0xEEEEEEEEu);
  }
  // As the single code for all speakers, 0 is refused like 62 and 63, and no scale is written; in
  // the per-channel form below, 0 is accepted as silence.
  for (zorUInt32 bad : {0u, 62u, 63u}) {
    reset();
    a.desc->nuMainAudioScaleCodes[1][0] = bad;
    EXPECT_EQ(zorGetMainAudioScaleTable(&a.rec, 1, t), 0);
    EXPECT_EQ(t[0].scale, 0xEEEEEEEEu);
  }

  // Per channel: code 0 counts as silence, 62 stops, leaving what was written.
  a.desc->bOneToOnePerChannelScale = 1;
  const zorUInt32 codes[4] = {0, 61, 62, 61};
  std::copy(codes, codes + 4, a.desc->nuMainAudioScaleCodes[1]);
  reset();
  EXPECT_EQ(zorGetMainAudioScaleTable(&a.rec, 1, t), 0);
  EXPECT_EQ(t[0].scale, 0u);
  EXPECT_EQ(t[1].scale, 32768u);
  EXPECT_EQ(t[2].scale, 0xEEEEEEEEu);

  // Without mix metadata the one-to-one mixing codes are used.
  a.desc->bMixMetadataPresent = 0;
  // Configuration 0 has zeros in its main audio codes, as the tests above filled in configuration
  // 1 alone. The scales 1036 and 32768 can therefore come from nowhere but these codes.
  a.desc->nuOneToOneScaleCodes[0][0] = 16;
  a.desc->nuOneToOneScaleCodes[0][1] = 61;
  reset();
  EXPECT_EQ(zorGetMainAudioScaleTable(&a.rec, 0, t), 1);
  EXPECT_EQ(t[0].scale, 1036u);
  EXPECT_EQ(t[1].scale, 32768u);
  EXPECT_EQ(zorGetMainAudioScaleTable(&a.rec, 2, t), 0);  // not a kept configuration
}

TEST(MixLookups, CoefficientTableLeavesTheSixthColumnOut) {
  Asset a;
  const zorUInt32 s51 = aC | aLR | aLsRs | aLFE;
  a.configs({s51});
  a.desc->nuTotalNumChannels = 6;
  // Channel c feeds row c with code 61 (unity) and row (c + 1) % 6 with 16.
  for (int c = 0; c < 6; ++c) {
    const int r1 = c, r2 = (c + 1) % 6;
    // Bit r of a channel's mask selects row r, and the codes are stored in ascending order of the
    // set bits, not in the order r1, r2. Channel 5 feeds rows 5 and 0, so its first code is row
    // 0's 16 and its second row 5's 61.
    a.desc->nuMixMapMask[0][0][c] = (1u << r1) | (1u << r2);
    a.desc->nuMixCoeffCodes[0][0][c][0] = r1 < r2 ? 61 : 16;
    a.desc->nuMixCoeffCodes[0][0][c][1] = r1 < r2 ? 16 : 61;
  }
  zorUInt32 t[ZOR_MIX_TABLE_ROWS + 1][ZOR_MIX_COEFF_ROW_WORDS];
  std::memset(t, 0xEE, sizeof t);
  zorUInt32 columns = 0;
  ASSERT_EQ(zorGetMixCoeffTable(&a.rec, 0, 0, &columns, t), 1);
  EXPECT_EQ(columns, 5u);
  const zorUInt32 speakers[6] = {mC, mL, mR, mLs, mRs, mLFE};
  for (int r = 0; r < 6; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(t[r][0], speakers[r]);
    for (int c = 0; c < 5; ++c) {
      // Word 0 of a row is its speaker, so channel c sits in word c + 1. Row 5 keeps just the 1036
      // from channel 4, since its unity entry belongs to the omitted sixth channel.
      const zorUInt32 expected = c == r ? 32768u : (c + 1) % 6 == r ? 1036u : 0u;
      EXPECT_EQ(t[r][c + 1], expected);
    }
  }
  for (zorUInt32 w : t[ZOR_MIX_TABLE_ROWS]) EXPECT_EQ(w, 0xEEEEEEEEu);  // nothing past the table

  // A bad code fails at once; level 1 does not exist.
  a.desc->nuMixCoeffCodes[0][0][2][0] = 0;
  EXPECT_EQ(zorGetMixCoeffTable(&a.rec, 0, 0, &columns, t), 0);
  EXPECT_EQ(zorGetMixCoeffTable(&a.rec, 1, 0, &columns, t), 0);
  a.desc->bMixMetadataPresent = 0;
  EXPECT_EQ(zorGetMixCoeffTable(&a.rec, 0, 0, &columns, t), 0);
}

// Round trip: mixing metadata written by the builder, parsed by the
// substream parser, looked up for a stereo output.
TEST(MixLookups, EmbeddedTablesFromAParsedDescriptor) {
  SubstreamRecord s;
  s.mixMetadata = true;
  s.mixOutMasks = {0x000F, 0x0002};  // 5.1 and stereo
  AssetRecord asset;
  asset.totalChannels = 2;
  asset.speakerActivityMask = 0x2;
  AssetMixing mix;
  mix.postMixGainCode = 30;
  mix.perChannelScale = true;
  mix.scaleCodes = simpleScaleCodes(s, true, 40);
  mix.mixMaps = simpleMixMaps(s, asset, 50);
  asset.mixing = mix;
  s.assets = {asset};
  const BuiltSubstream built = buildSubstream(s);
  SegmentBuffer buf(layoutBytes(built.bytes, Layout::kWords32), built.bytes.size() * 8);
  auto header = std::make_unique<zorSubstreamHeader>();
  auto desc = std::make_unique<zorSubstreamAsset>();
  std::memset(header.get(), 0, sizeof *header);
  std::memset(desc.get(), 0, sizeof *desc);
  ASSERT_EQ(zorSubstreamParse(&buf.segment(), header.get()), 1);
  // The header has to be parsed first: it supplies the descriptor's position, and the asset parser
  // reads the header as well.
  zorBitstreamMoveToPosition(&buf.segment(), &header->descriptorPosition[0]);
  ASSERT_EQ(zorSubstreamParseAsset(&buf.segment(), header.get(), desc.get()), 1);
  zorAssetSegments rec{};
  rec.pHeader = header.get();
  rec.pAsset = desc.get();

  // Stereo output: the non-one-to-one search matches configuration 1 at level 0.
  zorUInt32 t[ZOR_MIX_TABLE_ROWS][ZOR_MIX_COEFF_ROW_WORDS] = {};
  zorUInt32 columns = 0;
  ASSERT_EQ(zorGetEmbeddedMixCoeffTable(&rec, 2, mL | mR, &columns, t), 1);
  EXPECT_EQ(columns, 2u);
  // simpleMixMaps sets mask bit N - 1 - c % N for channel c (bit r is row
  // r), with code 50: -5.5 dB.
  const double g = 32768 * std::pow(10.0, -5.5 / 20);
  EXPECT_EQ(t[0][0], mL);
  EXPECT_EQ(t[1][0], mR);
  // Channel 0 has bit 1 set and channel 1 bit 0, so the pair comes out crossed: L takes the second
  // channel and R the first, each at about 17396.
  EXPECT_EQ(t[0][1], 0u);
  EXPECT_NEAR(t[0][2], g, 1);
  EXPECT_NEAR(t[1][1], g, 1);
  EXPECT_EQ(t[1][2], 0u);
  zorMainAudioScale scales[ZOR_MIX_TABLE_ROWS] = {};
  ASSERT_EQ(zorGetEmbeddedMixMainAudioScale(&rec, 2, mL | mR, scales), 1);
  EXPECT_EQ(scales[0].speaker, mL);
  EXPECT_EQ(scales[1].speaker, mR);
  EXPECT_GT(scales[0].scale, 0u);
  zorUInt32 post = 0;
  EXPECT_EQ(zorGetPostMixGainAdjustCoeff(desc.get(), &post), 1);
  EXPECT_EQ(post, 0x100000u);
}

// A null output makes the lookup return 0 and print an assertion message instead of ending the
// program. The capture is set up before the calls so that it holds their text.
TEST(MixLookups, NullOutputsAreReported) {
  OutputCapture capture;
  Asset a;
  EXPECT_EQ(zorGetCustomDRCdB(a.desc.get(), nullptr), 0);
  EXPECT_EQ(zorGetMainAudioScaleTable(&a.rec, 0, nullptr), 0);
  EXPECT_NE(capture.text().find("Assertion failed, reason"), std::string::npos);
}

}  // namespace
