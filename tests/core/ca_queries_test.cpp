/*
 * Fills the decoder's state by hand and asks the query functions about it, so no bitstream is
 * decoded here. Tests that need an instance build a Decoder, which creates and initialises one in
 * its own buffer, then write core fields, the asset record or the previous-frame record and
 * compare the answers. Several tests ask again after changing one field, so the order of writes
 * and checks inside a test matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_dmix_tables.h"
#include "core/zor_ca_decoder.h"
#include "support/output_capture.h"

namespace {

// Create is handed mem as storage, so mem has to live as long as inst is used. The checks in the
// constructor are EXPECT because gtest's ASSERT macros return from the function, which a
// constructor does not allow; a failed creation therefore does not stop the lines after it.
struct Decoder {
  std::vector<uint8_t> mem = std::vector<uint8_t>(zorCADecoder_GetSizeOf(nullptr));
  zorCADecoderInstance *inst = nullptr;
  zorDecoderConfig config{};
  zorAssetSegments asset{};
  zorPreviousFrame prev{};
  Decoder() {
    EXPECT_NE(zorCADecoder_Create(&inst, mem.data(), nullptr, nullptr, nullptr), 0);
    zorDecoderInitConfig(&config);
    // Set after the defaults, which could overwrite it, and before the instance gets the config.
    // ExtensionErrorFlag changes this same config after initialisation and expects the answer to
    // follow, so config must stay alive and in place.
    config.mode = 0;
    EXPECT_EQ(zorInitialiseDecoder(inst, &config), 1);
    SetupSegmentPtrs(&asset);
    asset.bPresent[ZOR_ASSET_CORE] = 1;
  }
};

TEST(CAQueries, AlternativeSurroundMasks) {
  struct Case {
    // The rows show bits 7 to 10 (0x80 to 0x400) counting as alternative surrounds, unless a bit
    // of 0x18 is there too: 0x88 gives 0 because of bit 3. Rear-only also needs bits 9 and 10
    // clear, so 0x180 gives 1 but 0x280 gives 0.
    zorUInt32 mask, alt, rearOnly;
  } cases[] = {
      {0x0, 0, 0},   {0x18, 0, 0},  {0x218, 0, 0}, {0x200, 1, 0}, {0x400, 1, 0},
      {0x80, 1, 1},  {0x100, 1, 1}, {0x180, 1, 1}, {0x280, 1, 0}, {0x88, 0, 0},
      {0x6, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(zorDecoderHasAltSrrd(c.mask), c.alt) << std::hex << c.mask;
    EXPECT_EQ(zorDecoderHasAltSrrdRearOnly(c.mask), c.rearOnly) << std::hex << c.mask;
  }
}

TEST(CAQueries, EmbeddedCoreDownmixCodes) {
  Decoder d;
  zorDecoderCore &core = d.inst->core;
  // Set by hand, since no header is decoded that could do it.
  core.initialised = 1;
  core.frameHeader.AMODE = 2;  // L, R
  core.frameHeader.lfeFlag = 0;
  core.auxInfo.embeddedDownmixPresent = 1;
  core.auxInfo.downmixType = 0;
  core.auxInfo.downmixRows = 1;
  // Bit 8 is the sign, set for plus, and the low eight bits are a table index plus one. 0x101 thus
  // gives +dmixCoeffTable[0] and 0x001 gives the same gain negated.
  const zorUInt32 codes[2] = {0x101, 0x001};
  std::memcpy(core.auxInfo.downmixCodes, codes, sizeof codes);
  zorInt32 m[36];
  std::fill_n(m, 36, 99);
  ASSERT_EQ(zorDecoderGetEmbedPrmDownMixCoeffs(d.inst, &d.asset, m), 1);
  EXPECT_EQ(m[0], dmixCoeffTable[0]);
  EXPECT_EQ(m[1], -dmixCoeffTable[0]);
  EXPECT_EQ(m[2], 99);  // rows are six words wide; only the source columns are written
  EXPECT_EQ(zorGetEmbedPrmDownMixCoeffFlag(d.inst, &d.asset), 1u);
}

// A code that indexes past the gain table fails the query instead of
// handing on a partial matrix as a success.
TEST(CAQueries, BadEmbeddedCodeFailsTheQuery) {
  zortest::OutputCapture capture;
  zorDebugEnableAllPriorities();
  Decoder d;
  zorDecoderCore &core = d.inst->core;
  core.initialised = 1;
  core.frameHeader.AMODE = 2;
  core.auxInfo.embeddedDownmixPresent = 1;
  core.auxInfo.downmixRows = 1;
  // The low eight bits of 0x1FF are 255, which is index 254. The second code is valid, so the
  // first alone must fail the query.
  const zorUInt32 codes[2] = {0x1FF, 0x101};
  std::memcpy(core.auxInfo.downmixCodes, codes, sizeof codes);
  zorInt32 m[36] = {};
  EXPECT_EQ(zorDecoderGetEmbedPrmDownMixCoeffs(d.inst, &d.asset, m), 0);
  EXPECT_NE(capture.text().find("Error reading dmixCoeffTable table"), std::string::npos);
  // More rows than the matrix holds fail the same way.
  core.auxInfo.downmixCodes[0] = 0x101;
  // Code 0 is valid again by now, so the row count alone decides: nine rows of six words need 54
  // words and m has 36.
  core.auxInfo.downmixRows = 9;
  EXPECT_EQ(zorDecoderGetEmbedPrmDownMixCoeffs(d.inst, &d.asset, m), 0);
  // Without an embedded downmix there is nothing to give.
  core.auxInfo.embeddedDownmixPresent = 0;
  EXPECT_EQ(zorDecoderGetEmbedPrmDownMixCoeffs(d.inst, &d.asset, m), 0);
  EXPECT_EQ(zorGetEmbedPrmDownMixType(d.inst, &d.asset), 0u);
}

TEST(CAQueries, ExtensionErrorFlag) {
  struct Case {
    const char *name;
    // The two records number their presence flags separately, so each case names the same
    // extension twice. Both are -1 or neither is, as only lostPrev is tested before lostNow is
    // used as an index.
    int lostPrev, lostNow;  // presence indexes (previous record, asset record), -1 none
    zorUInt32 checkAll, expect;
  } cases[] = {
      {"nothing lost", -1, -1, 0, 0},
      {"XXCH lost", ZOR_PREV_XXCH, ZOR_ASSET_XXCH, 0, 1},
      {"XCh lost", ZOR_PREV_XCH, ZOR_ASSET_XCH, 0, 1},
      {"substream XXCH lost", ZOR_PREV_EXSS_XXCH, ZOR_ASSET_EXSS_XXCH, 0, 1},
      {"X96 lost, not checked", ZOR_PREV_X96, ZOR_ASSET_X96, 0, 0},
      {"X96 lost, check all", ZOR_PREV_X96, ZOR_ASSET_X96, 1, 1},
      {"XBR lost, check all", ZOR_PREV_XBR, ZOR_ASSET_XBR, 1, 1},
  };
  for (const Case &c : cases) {
    // A new instance for each case keeps presence flags from adding up across rows.
    Decoder d;
    d.prev.bValid = 1;
    if (c.lostPrev >= 0) d.prev.bPresent[c.lostPrev] = 1;
    EXPECT_EQ(zorDecoderGetExtErrorFlag(d.inst, &d.prev, &d.asset, c.checkAll), c.expect) << c.name;
    if (c.lostPrev >= 0) {
      // With the extension present in both records nothing is lost, so the same query must drop to
      // 0.
      d.asset.bPresent[c.lostNow] = 1;
      EXPECT_EQ(zorDecoderGetExtErrorFlag(d.inst, &d.prev, &d.asset, c.checkAll), 0u) << c.name << " kept";
    }
  }
  Decoder d;
  d.prev.bValid = 1;
  // No presence flag is set here: the extension noted in the previous record is enough to raise
  // the error, until decoding is limited to the core.
  d.prev.extAudioPresent = 1;
  EXPECT_EQ(zorDecoderGetExtErrorFlag(d.inst, &d.prev, &d.asset, 0), 1u);
  d.config.decodeOnlyCore = 1;
  EXPECT_EQ(zorDecoderGetExtErrorFlag(d.inst, &d.prev, &d.asset, 0), 0u);
  d.config.decodeOnlyCore = 0;
  d.prev.extAudioPresent = 0;
  // The two earlier causes are back at 0, so the stopped lossless decoding has to raise the flag
  // by itself.
  d.inst->losslessStopped = 1;
  EXPECT_EQ(zorDecoderGetExtErrorFlag(d.inst, &d.prev, &d.asset, 0), 1u);
}

TEST(CAQueries, SampleRateAndChannelChanges) {
  zortest::OutputCapture capture;
  zorDebugEnableAllPriorities();
  zorPreviousFrame p{};
  p.sampleRate = 48000;
  p.numChannels = 6;
  zorPCMDescriptor out{};
  // Mask 0x6 has bits 1 and 2 set. Slot 2 keeps rate 0, and the first query still expects no
  // change, so a zero there must not count as a new rate.
  out.speakerMask = 0x6;
  out.sampleRate[1] = 48000;
  out.sampleRate[0] = 44100;  // slot 0 is not present: ignored
  EXPECT_EQ(zorCheckDecodeForSampleRateChange(&p, nullptr, &out, 6, 1), 0u);
  // The last argument turns the channel count check on: 2 channels against the recorded 6 pass
  // with 0 and are reported with 1.
  EXPECT_EQ(zorCheckDecodeForSampleRateChange(&p, nullptr, &out, 2, 0), 0u);
  EXPECT_EQ(zorCheckDecodeForSampleRateChange(&p, nullptr, &out, 2, 1), 1u);
  EXPECT_NE(capture.text().find("ERROR: Total num of channels decoded changed from [6] to [2]"), std::string::npos);
  out.sampleRate[1] = 44100;
  // The channel count matches again, leaving the rate in slot 1, 44100 against 48000, as the
  // cause.
  EXPECT_EQ(zorCheckDecodeForSampleRateChange(&p, nullptr, &out, 6, 1), 1u);
  EXPECT_NE(capture.text().find("ERROR: Sampling rate changed"), std::string::npos);
}

TEST(CAQueries, PreviousFrameRecordKeepsTheFirstFrame) {
  Decoder d;
  zorDecoderCore &core = d.inst->core;
  core.initialised = 1;
  core.frameHeader.extAudioPresent = 1;
  core.frameHeader.extAudioId = 2;
  core.frameHeader.AMODE = 9;
  core.frameHeader.NBLKS = 15;
  d.asset.bPresent[ZOR_ASSET_XXCH] = 1;
  zorPCMDescriptor out{};
  out.speakerMask = 0x3F;
  out.sampleRate[0] = 48000;
  out.numSamples = 256;
  // bValid is still 0, which makes this call take the full record. It also sets bValid, and the
  // calls below then keep what was stored.
  zorRecordPreviousFrameDetails(&d.prev, ZOR_DECODER_TYPE_CA, d.inst, &d.asset, &out, 6);
  EXPECT_EQ(d.prev.bValid, 1u);
  EXPECT_EQ(d.prev.bPresent[ZOR_PREV_XXCH], 1u);
  EXPECT_EQ(d.prev.extAudioId, 2u);
  EXPECT_EQ(d.prev.amode, 9u);
  EXPECT_EQ(d.prev.sampleRate, 48000u);
  EXPECT_EQ(d.prev.numChannels, 6u);
  EXPECT_EQ(d.prev.decoderType, ZOR_DECODER_TYPE_CA);
  // Later frames refresh only the block count and the sample count.
  d.asset.bPresent[ZOR_ASSET_XXCH] = 0;
  core.frameHeader.NBLKS = 7;
  core.frameHeader.AMODE = 2;
  out.numSamples = 512;
  out.sampleRate[0] = 44100;
  zorRecordPreviousFrameDetails(&d.prev, ZOR_DECODER_TYPE_CA, d.inst, &d.asset, &out, 2);
  EXPECT_EQ(d.prev.bPresent[ZOR_PREV_XXCH], 1u);
  EXPECT_EQ(d.prev.amode, 9u);
  EXPECT_EQ(d.prev.nblks, 7u);
  EXPECT_EQ(d.prev.numSamples, 512u);
  EXPECT_EQ(d.prev.sampleRate, 48000u);
  // Without a descriptor the sample count becomes 0 and does not keep the earlier 512.
  zorRecordPreviousFrameDetails(&d.prev, ZOR_DECODER_TYPE_CA, d.inst, &d.asset, nullptr, 2);
  EXPECT_EQ(d.prev.numSamples, 0u);
}

TEST(CAQueries, DescriptorReadersOfNothingGiveZero) {
  EXPECT_EQ(zorGetMixMetadataPresent(nullptr), 0u);
  EXPECT_EQ(zorGetAssetDecodedInSecondary(nullptr), 0u);
  EXPECT_EQ(zorGetEnblPerChMainAudioScale(nullptr), 0u);
  EXPECT_EQ(zorGetOne2OneMixingFlag(nullptr), 0u);
  EXPECT_EQ(zorGetEmbeddedSixChFlag(nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(zorGetEmbeddedStereoFlag(nullptr), 0u);
  EXPECT_EQ(zorGetTotalDecodedChannels(nullptr), 0u);
  EXPECT_EQ(zorGetPostMixGainAdjCode(nullptr), 0u);
  EXPECT_EQ(zorGetEmbeddedSixChCoeffFlag(nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(zorGetEmbeddedStereoCoeffFlag(nullptr, nullptr, nullptr), 0u);
}

TEST(CAQueries, DescriptorFieldsAndScales) {
  Decoder d;
  auto desc = std::make_unique<zorSubstreamAsset>();
  std::memset(desc.get(), 0, sizeof *desc);
  desc->one2OneMapChannels2Speakers.bOne2OneMapping = 1;
  desc->one2OneMapChannels2Speakers.bEmbeddedStereo = 1;
  desc->nuTotalNumChannels = 6;
  desc->bMixMetadataPresent = 0;
  // The two tables hold different values in the same cell, so the result tells which one was read:
  // 33 without mix metadata, 44 with it.
  desc->nuOneToOneScaleCodes[1][2] = 33;
  desc->nuMainAudioScaleCodes[1][2] = 44;
  // The asset record only borrows the descriptor. desc is destroyed before d, and Decoder has no
  // destructor of its own that would follow the pointer.
  d.asset.pAsset = desc.get();
  EXPECT_EQ(zorGetEmbeddedStereoCoeffFlag(d.inst, &d.asset, desc.get()), 1u);
  EXPECT_EQ(zorGetTotalDecodedChannels(desc.get()), 6u);
  zorUInt32 scales[4][6] = {};
  zorDecoderGetMainAudioScaleCodes(desc.get(), scales);
  EXPECT_EQ(scales[1][2], 33u);
  desc->bMixMetadataPresent = 1;
  zorDecoderGetMainAudioScaleCodes(desc.get(), scales);
  EXPECT_EQ(scales[1][2], 44u);
  zorSubstreamAsset *got = nullptr;
  zorGetPrimAssetPtr(&d.asset, &got);
  EXPECT_EQ(got, desc.get());
  // Without lossless data the one-to-one answer is 1 whatever was kept.
  d.inst->bOne2OneMapping = 0;
  EXPECT_EQ(zorGetCAOne2OneMapChannels2Speakers(d.inst, &d.asset), 1u);
  zorInt32 scale = 0;
  EXPECT_EQ(zorDecoderGetESDownMixScaleCoeff(d.inst, &d.asset, 1, &scale), 1);
  // Scales are fixed point with 32768 standing for 1.0, so this is unity gain.
  EXPECT_EQ(scale, 32768);
  // The stereo scale is 1/sqrt 2 only with destination AMODE 6.
  d.inst->coreDownmixer.destinationAmode = 6;
  d.inst->coreDownmixer.enable = 0;
  EXPECT_EQ(zorDecoderGetStereoPrmDownMixScaleCoeff(d.inst, &d.asset, 1, nullptr, &scale, 1), 1);
  // 32768 divided by the square root of 2 is 23170.47, kept as 23170.
  EXPECT_EQ(scale, 23170);
  d.inst->coreDownmixer.destinationAmode = 2;
  EXPECT_EQ(zorDecoderGetStereoPrmDownMixScaleCoeff(d.inst, &d.asset, 1, nullptr, &scale, 1), 1);
  EXPECT_EQ(scale, 32768);
}

}  // namespace
