// Output stage of a lossless block on hand-made instance records: the core
// added under core-plus-residual channels, the copy, the 24-bit alignment,
// the core-order downmix inputs and the limiter.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/zor_debug.h"
#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_decoder.h"
#include "support/output_capture.h"

namespace {

constexpr zorUInt32 kSamples = 256;

// One decoded set of `channels` channels, band-0 buffers, output buffers and
// core buffers, downmixers passing the layout through.
struct Stage {
  std::unique_ptr<zorDecoderXLLInstance> x = std::make_unique<zorDecoderXLLInstance>();
  std::array<zorXLLChSetHeader, ZOR_XLL_MAX_CHANNEL_SETS> records{};
  zorDecoderLossLessContext ctx{};
  std::vector<std::vector<zorInt32>> band0, out, core;
  zorInt32 *outPtr[ZOR_PCM_NUM_SLOTS] = {};
  zorInt32 *corePtr[ZOR_PCM_NUM_SLOTS] = {};
  zorInt32 *table[ZOR_PCM_NUM_SLOTS] = {};
  zorPCMDescriptor decoded{}, output{};
  zorDownmixerConfig config{};
  zorDownmixer xllDm{}, coreDm{};

  Stage(zorUInt32 channels, zorUInt8 width, zorUInt32 amode, zorUInt32 speakerOut)
      : band0(6, std::vector<zorInt32>(kSamples)), out(6, std::vector<zorInt32>(kSamples)),
        core(6, std::vector<zorInt32>(kSamples)) {
    *x = zorDecoderXLLInstance{};
    x->chSetHeaders = records.data();
    x->numChSetRecords = x->numChSetsDecoded = 1;
    x->numChannelsDecoded = x->numOutputChannels = static_cast<zorUInt8>(channels);
    x->one2OneMapChannels2Speakers = 1;
    x->samplesPerSSFrame[0] = kSamples;
    x->commonHeader.samplesPerSegment = 64;
    x->commonHeader.segmentsPerFrame = 8;
    x->lfeLLChannelIndex = -1;
    records[0].numChannels = static_cast<zorUInt8>(channels);
    records[0].storageWidth = width;
    records[0].numFreqBands = 1;
    for (zorUInt32 k = 0; k < 6; ++k) {
      x->residualEncode[k] = 1;
      x->llChannelMap[k] = static_cast<zorUInt8>(k);
      outPtr[k] = out[k].data();
      corePtr[k] = core[k].data();
    }
    for (zorUInt32 k = 0; k < channels; ++k) {
      decoded.sampleBuffer[k] = band0[k].data();
      decoded.bitWidth[k] = width;
      // Output slot k carries LL channel k.
      output.sampleBuffer[k] = outPtr[k];
      output.speakerMask |= 1u << k;
    }
    decoded.numSamples = output.numSamples = kSamples;
    ctx.instance = x.get();
    ctx.one2OneMapChannels2Speakers = 1;
    zorDownmixerInitConfig(&config);
    config.speakerOutMask = speakerOut;
    zorDownmixerInitialise(&xllDm, &config);
    zorDownmixerInitialise(&coreDm, &config);
    coreDm.sourceAmode = static_cast<zorInt32>(amode);
  }
  int run() {
    return zorDecoderControlLossLessDownMix(&ctx, outPtr, &decoded, &output, outPtr, table, &xllDm, &coreDm,
                                            corePtr, 6);
  }
};

TEST(XllOutput, SixteenBitChannelsAreRaisedByEightInBothBuffersAndEverySlotReports24Bits) {
  Stage s(2, 16, 2, 0x6);
  for (zorUInt32 i = 0; i < kSamples; ++i) {
    s.band0[0][i] = static_cast<zorInt32>(i) - 128;
    s.band0[1][i] = -32768 + static_cast<zorInt32>(i);
  }
  s.output.speakerMask |= 1u << 9;  // a slot the stage did not fill
  ASSERT_EQ(s.run(), 1);
  for (zorUInt32 i = 0; i < kSamples; ++i) {
    EXPECT_EQ(s.band0[0][i], (static_cast<zorInt32>(i) - 128) * 256);
    EXPECT_EQ(s.out[0][i], (static_cast<zorInt32>(i) - 128) * 256);
    EXPECT_EQ(s.out[1][i], (-32768 + static_cast<zorInt32>(i)) * 256);
  }
  EXPECT_EQ(s.decoded.bitWidth[0], 24);
  for (int slot : {0, 1, 9}) EXPECT_EQ(s.output.bitWidth[slot], 24) << slot;
}

TEST(XllOutput, LimiterClampsOnlySetsOf24BitsOrLess) {
  for (zorUInt8 width : {24, 32}) {
    Stage s(1, width, 0, 0x1);
    s.band0[0][0] = 9000000;
    s.band0[0][1] = -9000000;
    s.band0[0][2] = 8388607;
    ASSERT_EQ(s.run(), 1);
    EXPECT_EQ(s.out[0][0], width == 24 ? 8388607 : 9000000);
    EXPECT_EQ(s.out[0][1], width == 24 ? -8388608 : -9000000);
    EXPECT_EQ(s.out[0][2], 8388607);
  }
  std::vector<zorInt32> v = {INT32_MIN, -8388609, -8388608, 0, 8388607, 8388608, INT32_MAX};
  zorDecoderLimitLossLessOutputCore(v.data(), static_cast<zorUInt32>(v.size()));
  EXPECT_EQ(v, (std::vector<zorInt32>{-8388608, -8388608, -8388608, 0, 8388607, 8388607, 8388607}));
}

TEST(XllOutput, CorePlusResidualChannelsGetTheCoreAddedBeforeTheCopy) {
  Stage s(2, 24, 2, 0x6);
  s.ctx.corePresent = 1;
  s.x->residualEncode[0] = 0;  // channel 0 rides on the core
  for (zorUInt32 i = 0; i < kSamples; ++i) {
    s.band0[0][i] = 5;
    s.band0[1][i] = 7;
    s.out[0][i] = 1000 + static_cast<zorInt32>(i);  // the core left in place
    s.out[1][i] = 99;
  }
  s.band0[0][3] = INT32_MAX;  // the add wraps
  s.out[0][3] = 1;
  ASSERT_EQ(s.run(), 1);
  EXPECT_EQ(s.out[0][0], 1005);
  EXPECT_EQ(s.out[0][255], 1260);
  EXPECT_EQ(s.band0[0][3], INT32_MIN);
  EXPECT_EQ(s.out[0][3], -8388608);  // then limited
  EXPECT_EQ(s.out[1][0], 7);         // the residual-coded channel is the lossless one
  // Without a core nothing is added.
  Stage t(1, 24, 0, 0x1);
  t.x->residualEncode[0] = 0;
  t.band0[0][0] = 5;
  t.out[0][0] = 1000;
  ASSERT_EQ(t.run(), 1);
  EXPECT_EQ(t.out[0][0], 5);
}

TEST(XllOutput, EmbeddedDownmixFirstFrameCopiesNothingAndUsesTheCoreDownmixer) {
  Stage s(2, 16, 2, 0x6);
  s.x->embDwnMixFirstFrame = 1;
  s.x->embDwnMixPrepNeeded = 1;
  s.band0[0][0] = 5;
  s.out[0][0] = 77;
  s.xllDm.sourceAmode = 7;
  ASSERT_EQ(s.run(), 1);
  EXPECT_EQ(s.out[0][0], 77);
  EXPECT_EQ(s.band0[0][0], 5);        // no alignment either
  EXPECT_EQ(s.xllDm.sourceAmode, 7);  // the XLL downmixer is left alone
  EXPECT_EQ(s.x->embDwnMixPrepNeeded, 0u);
}

TEST(XllOutput, AmodeNineInputsAreTheLLChannelsOfCLRLsRsWithTheLfeLast) {
  // LL order L R C Ls Rs LFE1 (set order); the map gives core order.
  Stage s(6, 24, 9, 0x3F);
  const zorUInt8 map[5] = {2, 0, 1, 3, 4};
  for (int j = 0; j < 5; ++j) s.x->llChannelMap[j] = map[j];
  s.x->lfeLLChannelIndex = 5;
  s.coreDm.sourceLfe = 1;
  s.coreDm.enable = 1;
  zorDownmixerInitialiseDefaultCoefficients(&s.xllDm, 9, 1);
  ASSERT_EQ(s.run(), 1);
  // The pass-through layout places input j at core slot j: the inputs' order shows.
  EXPECT_EQ(s.output.sampleBuffer[0], s.outPtr[2]);
  EXPECT_EQ(s.output.sampleBuffer[1], s.outPtr[0]);
  EXPECT_EQ(s.output.sampleBuffer[2], s.outPtr[1]);
  EXPECT_EQ(s.output.sampleBuffer[3], s.outPtr[3]);
  EXPECT_EQ(s.output.sampleBuffer[4], s.outPtr[4]);
  EXPECT_EQ(s.output.sampleBuffer[5], s.outPtr[5]);
  EXPECT_EQ(s.output.speakerMask, 0x3Fu);
  EXPECT_EQ(s.xllDm.sourceAmode, 9);
  EXPECT_EQ(s.xllDm.sourceLfe, 1);
}

// Map entries reach 6 (and the LFE index may too): such an input has no
// buffer instead of reading past the six output buffers.
TEST(XllOutput, MapEntriesPastTheSixBuffersGiveNoInput) {
  Stage s(2, 24, 9, 0x3F);
  for (int j = 0; j < 5; ++j) s.x->llChannelMap[j] = 6;
  s.x->llChannelMap[1] = 0;
  s.x->lfeLLChannelIndex = 6;
  s.coreDm.sourceLfe = 1;
  s.coreDm.enable = 1;
  s.outPtr[6] = s.core[0].data();  // whatever lies past the six
  zorDownmixerInitialiseDefaultCoefficients(&s.xllDm, 9, 1);
  ASSERT_EQ(s.run(), 1);
  EXPECT_EQ(s.output.sampleBuffer[0], nullptr);
  EXPECT_EQ(s.output.sampleBuffer[5], nullptr);
  EXPECT_EQ(s.output.sampleBuffer[1], s.outPtr[0]);
  EXPECT_EQ(s.output.speakerMask, 0x2u);
}

TEST(XllOutput, MissingBuffersAreReportedAndSkipped) {
  Stage s(2, 24, 2, 0x6);
  s.decoded.sampleBuffer[0] = nullptr;
  s.band0[1][0] = 42;
  zortest::OutputCapture capture;
  zorDebugEnableAllPriorities();
  ASSERT_EQ(s.run(), 1);
  EXPECT_NE(capture.text().find("Null pointer detected"), std::string::npos);
  EXPECT_EQ(s.out[1][0], 42);
  // A null further buffer record is an assertion, still 1.
  EXPECT_EQ(zorDecoderControlLossLessDownMix(&s.ctx, s.outPtr, &s.decoded, &s.output, nullptr, s.table, &s.xllDm,
                                             &s.coreDm, s.corePtr, 6),
            1);
  EXPECT_NE(capture.text().find("Assertion failed"), std::string::npos);
}

}  // namespace
