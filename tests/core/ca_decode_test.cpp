#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"

namespace {

using namespace zortest;

CoreFrame codedFrame(int channels, int subFrames, int subSubFrames) {
  return toneFrame(channels, subFrames, subSubFrames, 1);
}

std::vector<uint8_t> bytesOf(CoreFrame f) { return buildCoreAudioFrame(f, Layout::kBE16); }

// A lossless component that the lossless decoder cannot use, with its sync
// parameters (peak bit-rate buffer code) when `sync`.
AssetRecord losslessAsset(uint16_t mask, bool sync = false, uint8_t peakBufferCode = 0) {
  AssetRecord a;
  a.codingMode = mask ? 0 : 1;
  a.componentsMask = mask;
  a.xllSize = 64;
  a.xll.sync = sync;
  a.xll.peakBufferCode = peakBufferCode;
  a.data.assign(64, 0x3C);
  return a;
}

std::vector<uint8_t> substreamWith(const AssetRecord &a) {
  SubstreamRecord desc;
  desc.assets = {a};
  return buildSubstream(desc).bytes;
}

// A core frame followed by a substream whose asset carries the core frame's
// core and a lossless component.
std::vector<uint8_t> coreWithLossless(const CoreFrame &f, bool sync = false, uint8_t peakBufferCode = 0) {
  std::vector<uint8_t> out = bytesOf(f);
  const auto ss = substreamWith(losslessAsset(0x201, sync, peakBufferCode));
  out.insert(out.end(), ss.begin(), ss.end());
  return out;
}

TEST(CADecode, SubFrameAndSubSubFrameIndexes) {
  OutputCapture quiet;
  CAPipeline p;
  const FrameResult r = p.decodeFrame(bytesOf(codedFrame(2, 2, 2)));
  ASSERT_EQ(r.parseResult, 1);
  EXPECT_EQ(r.total, 4u);
  EXPECT_EQ(r.subSubFrameResults, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(p.decoder()->subFrameIndex, 1);
  EXPECT_EQ(p.decoder()->subSubFrameIndex, 1);
  EXPECT_EQ(p.decoder()->frameNumber, 1u);
  EXPECT_EQ(p.decoder()->goodFrames, 1u);
  // Calls beyond the frame's total decode nothing.
  zorPCMDescriptor *out = nullptr;
  EXPECT_EQ(zorDecodeSubSubFrame(p.decoder(), &p.previousFrame(), &p.segmenter()->assets[0], 0, &out), 0);
  EXPECT_EQ(p.decoder()->frameNumber, 1u);
}

// Which path produces the output, frame by frame.
TEST(CADecode, PathSelection) {
  OutputCapture quiet;
  struct Case {
    const char *name;
    uint32_t mode;
    std::vector<std::vector<uint8_t>> frames;
    uint32_t filterType;  // fixed by the first frame
    uint32_t losslessValid;
  } cases[] = {
      {"core only", 0, {bytesOf(codedFrame(2, 1, 2)), bytesOf(codedFrame(2, 1, 2))}, 1, 0},
      {"lossless configured but absent", 1, {bytesOf(codedFrame(2, 1, 2)), bytesOf(codedFrame(2, 1, 2))}, 1, 0},
      {"first frame with lossless data", 1, {coreWithLossless(codedFrame(2, 1, 2)), bytesOf(codedFrame(2, 1, 2))}, 0, 0},
      {"first frame without lossless data", 1, {bytesOf(codedFrame(2, 1, 2)), coreWithLossless(codedFrame(2, 1, 2))}, 1, 0},
  };
  for (const Case &c : cases) {
    CAPipeline p(c.mode);
    for (const auto &frame : c.frames) {
      const FrameResult r = p.decodeFrame(frame);
      ASSERT_EQ(r.parseResult, 1) << c.name;
      EXPECT_EQ(p.decoder()->synthesisSettings.filterType, c.filterType) << c.name;
      EXPECT_EQ(p.decoder()->losslessValid, c.losslessValid) << c.name;
      // The core is output in every case: the lossless data cannot be used.
      EXPECT_EQ(p.decoder()->output.speakerMask, 0x6u) << c.name;
    }
  }
}

// A configuration that asks for doubled output gets the 64-band synthesis
// of the core: 512 samples per sub-sub-frame at twice the rate.
TEST(CADecode, DoubledOutputUsesTheSixtyFourBandSynthesis) {
  OutputCapture quiet;
  CAPipeline p(0);
  p.config().coreInterpolationX2 = 1;
  ASSERT_EQ(zorInitialiseDecoder(p.decoder(), &p.config()), 1);
  CoreFrame f = toneFrame(2, 1, 2, 3, true);
  const FrameResult r = p.decodeFrame(bytesOf(f));
  ASSERT_EQ(r.parseResult, 1);
  EXPECT_EQ(r.subSubFrameResults, (std::vector<int>{1, 1}));
  EXPECT_EQ(p.decoder()->synthesisSettings.filterType, 0u);
  EXPECT_EQ(p.decoder()->output.numSamples, 512u);
  EXPECT_EQ(p.pcm().sampleRate, 96000u);
  const auto &left = p.pcm().slots[ZOR_PCM_SLOT_L];
  ASSERT_EQ(left.size(), 2u * 512u);
  EXPECT_NE(std::count(left.begin(), left.end(), 0), static_cast<std::ptrdiff_t>(left.size()));
  EXPECT_EQ(p.pcm().slots[ZOR_PCM_SLOT_LFE1].size(), 2u * 512u);
}

TEST(CADecode, LosslessOnlyAssetHasOneSubFrame) {
  OutputCapture quiet;
  CAPipeline p(1);
  const FrameResult r = p.decodeFrame(substreamWith(losslessAsset(0)));
  EXPECT_EQ(r.parseResult, 1);
  EXPECT_EQ(p.decoder()->subFramesPerFrame, 1u);
  // The lossless decoder gives no sub-sub-frames for data it cannot use.
  EXPECT_EQ(r.total, 0u);
}

TEST(CADecode, SmoothingBufferFallsBackToTheCore) {
  OutputCapture capture;
  zorDebugEnableAllPriorities();
  CAPipeline p(1);
  const FrameResult r = p.decodeFrame(coreWithLossless(codedFrame(2, 1, 2), true, 1));
  ASSERT_EQ(r.parseResult, 1);
  EXPECT_EQ(r.subSubFrameResults, (std::vector<int>{1, 1}));
  EXPECT_EQ(p.segmenter()->assets[0].bPresent[ZOR_ASSET_XLL], 0u);
  EXPECT_EQ(p.decoder()->frameFailed, 0u);
  EXPECT_EQ(capture.text().find("is corrupt"), std::string::npos);
  // Without a core there is nothing to fall back to.
  CAPipeline q(1);
  q.config().max6ChannelMode = 1;
  ASSERT_EQ(zorInitialiseDecoder(q.decoder(), &q.config()), 1);
  const FrameResult s = q.decodeFrame(substreamWith(losslessAsset(0, true, 1)));
  EXPECT_EQ(s.total, 0u);
  EXPECT_NE(capture.text().find("frame contains pbr and there is no core to fall back to"), std::string::npos);
}

TEST(CADecode, CorruptLosslessHeaderDecodesTheCoreAndCountsTheError) {
  OutputCapture capture;
  zorDebugEnableAllPriorities();
  CAPipeline p(1);
  p.previousFrame().bValid = 1;
  p.previousFrame().bPresent[ZOR_PREV_XLL] = 1;
  p.previousFrame().sampleRate = 96000;
  const FrameResult r = p.decodeFrame(coreWithLossless(codedFrame(2, 1, 2), true));
  ASSERT_EQ(r.parseResult, 1);
  EXPECT_EQ(r.subSubFrameResults, (std::vector<int>{1, 1}));
  EXPECT_NE(capture.text().find("lossless frame 0 is corrupt"), std::string::npos);
  EXPECT_EQ(p.decoder()->frameFailed, 1u);
  EXPECT_EQ(p.decoder()->goodFrames, 0u);
  EXPECT_EQ(p.decoder()->erroredLosslessFrames, 1u);
  EXPECT_EQ(p.decoder()->output.speakerMask, 0x6u);
  EXPECT_NE(std::count(p.pcm().slots[ZOR_PCM_SLOT_L].begin(), p.pcm().slots[ZOR_PCM_SLOT_L].end(), 0), 512);
}

TEST(CADecode, DiscontinuityResetsTheDecimatorHistory) {
  OutputCapture quiet;
  for (zorUInt32 discontinuity : {0u, 1u}) {
    CAPipeline p;
    p.decoder()->decimator.taps[0][3] = 1234;      // channel 0, current
    p.decoder()->decimator.taps[0][42 + 3] = 1234;  // channel 0, saved
    std::vector<uint8_t> frame = bytesOf(codedFrame(2, 1, 2));
    SegmentBuffer buf(frame);
    ASSERT_EQ(zorSegmentFrame(p.segmenter(), &buf.segment(), 0, nullptr), 1);
    zorUInt32 total = 0;
    ASSERT_EQ(zorCAFrameParser(p.decoder(), &p.segmenter()->assets[0], &total, 0, &p.previousFrame(),
                               discontinuity),
              1);
    EXPECT_EQ(p.decoder()->decimator.taps[0][3], discontinuity ? 0 : 1234);
    EXPECT_EQ(p.decoder()->decimator.taps[0][42 + 3], discontinuity ? 0 : 1234);
  }
}

TEST(CADecode, FlushRepeatsTheFirstFrameSetUp) {
  OutputCapture quiet;
  CAPipeline p;
  ASSERT_EQ(p.decodeFrame(bytesOf(codedFrame(2, 1, 2))).parseResult, 1);
  EXPECT_EQ(p.decoder()->initialised, 1u);
  ASSERT_EQ(zorCADecoder_Flush(p.decoder()), 1);
  EXPECT_EQ(p.decoder()->initialised, 0u);
  ASSERT_EQ(zorInitialiseDecoder(p.decoder(), &p.config()), 1);
  ASSERT_EQ(p.decodeFrame(bytesOf(codedFrame(2, 1, 2))).parseResult, 1);
  EXPECT_EQ(p.decoder()->initialised, 1u);
}

// The total is fixed when the frame is parsed: a later sub-frame that
// announces another sub-sub-frame count fails the frame instead of dropping
// blocks or indexing the core past its count.
TEST(CADecode, SubSubFrameCountChangeFailsTheFrame) {
  OutputCapture capture;
  zorDebugEnableAllPriorities();
  CoreFrame f = codedFrame(2, 2, 2);
  f.subFrames[1].subSubFrames = 3;
  f.subFrames[1].codes.resize(3);
  CAPipeline p;
  const FrameResult r = p.decodeFrame(bytesOf(f));
  ASSERT_EQ(r.parseResult, 1);
  ASSERT_EQ(r.total, 4u);
  EXPECT_EQ(r.subSubFrameResults, (std::vector<int>{1, 1, 0, 0}));
  EXPECT_NE(capture.text().find("SubSubFrame count differs between sub frames"), std::string::npos);
  EXPECT_EQ(p.decoder()->frameFailed, 1u);
  EXPECT_EQ(p.decoder()->failureLatched, 1u);
  EXPECT_EQ(p.decoder()->goodFrames, 0u);
  // The blocks of the broken sub-frame are silent.
  const auto &left = p.pcm().slots[ZOR_PCM_SLOT_L];
  ASSERT_EQ(left.size(), 4u * 256u);
  EXPECT_NE(std::count(left.begin(), left.begin() + 512, 0), 512);
  EXPECT_EQ(std::count(left.begin() + 512, left.end(), 0), 512);
}

// A failure in any sub-sub-frame, not only the last, fails the frame.
TEST(CADecode, MiddleSubSubFrameFailureFailsTheFrame) {
  OutputCapture capture;
  zorDebugEnableAllPriorities();
  CoreFrame f = codedFrame(2, 1, 4);
  f.header.audioSync = 1;  // a sync word after every sub-sub-frame
  f.subFrames[0].dsync = {0xFFFF, 0x1234, 0xFFFF, 0xFFFF};
  CAPipeline p;
  const FrameResult r = p.decodeFrame(bytesOf(f));
  ASSERT_EQ(r.parseResult, 1);
  ASSERT_EQ(r.subSubFrameResults.size(), 4u);
  EXPECT_EQ(r.subSubFrameResults[1], 0);
  EXPECT_EQ(r.subSubFrameResults[3], 1);
  EXPECT_EQ(p.decoder()->frameFailed, 1u);
  EXPECT_EQ(p.decoder()->goodFrames, 0u);
  EXPECT_NE(capture.text().find("Decode sub frame 0 of frame 0 failed"), std::string::npos);
  EXPECT_NE(capture.text().find("Decode frame 1 failed"), std::string::npos);
  // The next good frame is decoded but the failure stays latched.
  const FrameResult next = p.decodeFrame(bytesOf(codedFrame(2, 1, 4)));
  EXPECT_EQ(next.subSubFrameResults, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(p.decoder()->goodFrames, 0u);
  EXPECT_EQ(p.decoder()->frameNumber, 2u);
}

}  // namespace

namespace {

using namespace zortest;

// A substream asset that carries a core (and, with `lossless`, a lossless
// component the lossless decoder cannot use) with the given speaker mapping.
std::vector<uint8_t> substreamCore(bool one2one, uint8_t representationType, bool lossless = false) {
  CoreFrame f = toneFrame(2, 1, 2, 1);
  std::vector<uint8_t> core = buildCoreAudioFrame(f, Layout::kBE16);
  for (int i = 0; i < 4; ++i) core[i] = static_cast<uint8_t>(kSubstreamCoreSync >> (24 - 8 * i));
  AssetRecord a;
  a.one2one = one2one;
  a.representationType = representationType;
  a.componentsMask = lossless ? 0x210 : 0x010;
  a.coreSize = static_cast<uint16_t>(core.size());
  a.coreSyncDistanceCode = 0;
  a.data = core;
  if (lossless) {
    a.xllSize = 64;
    a.data.resize(core.size() + 64, 0x3C);
  }
  SubstreamRecord desc;
  desc.assets = {a};
  return buildSubstream(desc).bytes;
}

// On the core path the representation comes from the asset being decoded,
// not from what an earlier frame's lossless header left behind.
TEST(CADecode, CorePathRepresentationFollowsTheAsset) {
  OutputCapture quiet;
  struct Case {
    const char *name;
    std::vector<std::vector<uint8_t>> frames;
    uint32_t indicator;
  } cases[] = {
      {"not one-to-one, type 3", {substreamCore(false, 3)}, 4},
      {"not one-to-one, type 2", {substreamCore(false, 2)}, 0},
      {"one-to-one", {substreamCore(true, 0)}, 0},
      {"with unusable lossless data", {substreamCore(false, 3, true)}, 4},
      {"one-to-one after a type 3 lossless asset", {substreamCore(false, 3, true), substreamCore(true, 0)}, 0},
      {"core frame after a type 3 lossless asset", {substreamCore(false, 3, true), bytesOf(codedFrame(2, 1, 2))}, 0},
  };
  for (const Case &c : cases) {
    CAPipeline p(1);
    for (const auto &frame : c.frames) {
      const FrameResult r = p.decodeFrame(frame);
      ASSERT_EQ(r.parseResult, 1) << c.name;
      ASSERT_EQ(r.subSubFrameResults, (std::vector<int>{1, 1})) << c.name;
    }
    EXPECT_EQ(p.decoder()->representationIndicator, c.indicator) << c.name;
  }
}

}  // namespace
