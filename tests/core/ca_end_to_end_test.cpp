#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/output_capture.h"

namespace {

using namespace zortest;

CoreFrame audioFrame(int channels, bool lfe, uint32_t sfreq, int band, int subFrames = 1, int subSubFrames = 4,
                     bool silent = false) {
  CoreFrame f = toneFrame(channels, subFrames, subSubFrames, band, lfe, silent);
  f.header.sfreq = sfreq;
  return f;
}

struct Case {
  int channels;
  bool lfe;
  uint32_t sfreq, rate;
  bool inSubstream;
};

std::string caseName(const Case &c);

class CAEndToEnd : public testing::TestWithParam<Case> {};

TEST_P(CAEndToEnd, PcmIsTheSynthesisOfTheSubbandSamples) {
  const Case &c = GetParam();
  OutputCapture quiet;
  std::vector<CoreFrame> frames;
  std::vector<std::vector<uint8_t>> bytes;
  for (int i = 0; i < 3; ++i) {
    frames.push_back(audioFrame(c.channels, c.lfe, c.sfreq, 3 + i));
    CoreFrame copy = frames.back();
    auto core = buildCoreAudioFrame(copy, Layout::kBE16);
    bytes.push_back(c.inSubstream ? wrapCoreInSubstream(core, c.rate == 44100 ? 6 : 12) : core);
  }
  CAPipeline p;
  const auto results = p.decodeStream(concatFrames(bytes));
  ASSERT_EQ(results.size(), 3u);
  for (const FrameResult &r : results) {
    EXPECT_EQ(r.segmentResult, 1);
    ASSERT_EQ(r.parseResult, 1);
    EXPECT_EQ(r.total, 4u);
    for (int ok : r.subSubFrameResults) EXPECT_EQ(ok, 1);
  }
  const SlotPcm ref = referencePcm(frames);
  const SlotPcm &got = p.pcm();
  EXPECT_EQ(got.speakerMask, ref.speakerMask);
  EXPECT_EQ(got.sampleRate, c.rate);
  EXPECT_EQ(p.decoder()->goodFrames, 3u);
  bool nonZero = false;
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    ASSERT_EQ(got.slots[s].size(), ref.slots[s].size()) << "slot " << s;
    EXPECT_EQ(got.slots[s], ref.slots[s]) << "slot " << s;
    for (int32_t v : got.slots[s]) nonZero |= v != 0;
  }
  EXPECT_TRUE(nonZero);
  EXPECT_EQ(got.slots[ZOR_PCM_SLOT_LFE1].empty(), !c.lfe);
}

std::vector<Case> allLayouts() {
  std::vector<Case> cases;
  for (int channels : {1, 2, 5})
    for (bool lfe : {false, true})
      for (bool is441 : {false, true})
        for (bool inSubstream : {false, true})
          cases.push_back(Case{channels, lfe, is441 ? 8u : 13u, is441 ? 44100u : 48000u, inSubstream});
  return cases;
}

std::string caseName(const Case &c) {
  return std::to_string(c.channels) + (c.lfe ? "Lfe" : "") + (c.rate == 44100 ? "_44k1" : "_48k") +
         (c.inSubstream ? "_inSubstream" : "_core");
}

INSTANTIATE_TEST_SUITE_P(Layouts, CAEndToEnd, testing::ValuesIn(allLayouts()),
                         [](const testing::TestParamInfo<Case> &i) { return caseName(i.param); });

TEST(CAEndToEndSilence, ZeroSamplesDecodeToSilence) {
  OutputCapture quiet;
  std::vector<std::vector<uint8_t>> bytes;
  for (int i = 0; i < 3; ++i) {
    CoreFrame f = audioFrame(5, true, 13, 0, 2, 2, true);
    bytes.push_back(buildCoreAudioFrame(f, Layout::kBE16));
  }
  CAPipeline p;
  const auto results = p.decodeStream(concatFrames(bytes));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].total, 4u);  // 2 sub-frames of 2 sub-sub-frames
  EXPECT_EQ(p.pcm().speakerMask, 0x3Fu);
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    if (!(p.pcm().speakerMask & (1u << s))) continue;
    EXPECT_EQ(p.pcm().slots[s].size(), 3u * 4u * 256u);
    for (int32_t v : p.pcm().slots[s]) ASSERT_EQ(v, 0) << "slot " << s;
  }
}

}  // namespace
