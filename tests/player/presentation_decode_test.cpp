// The platform's presentation choice through the frame player's decode call:
// the driver reads the node once per primary frame and a new selection comes
// back as a reconfiguration request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/zor_driver_node.h"
#include "player/zor_frame_player_instance.h"
#include "support/ca_pipeline.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"
#include "support/transenc_streams.h"
#include "zor_frame_player.h"

namespace {

using zortest::OutputCapture;

// A substream whose core asset belongs to two presentations.
std::vector<uint8_t> substreamFrame() {
  std::vector<std::vector<int32_t>> in(2, std::vector<int32_t>(512));
  for (size_t n = 0; n < 512; ++n) in[0][n] = in[1][n] = static_cast<int32_t>(1e5 * std::sin(n * 0.05));
  const auto coded = zortest::encodeCoreFrames(2, 0, 48000, in, 1);
  if (coded.empty()) return {};
  std::vector<uint8_t> core = coded[0];
  for (int i = 0; i < 4; ++i) core[i] = static_cast<uint8_t>(zortest::kSubstreamCoreSync >> (24 - 8 * i));
  zortest::SubstreamRecord desc;
  desc.presentations = {zortest::SubstreamPresentation{}, zortest::SubstreamPresentation{}};
  zortest::AssetRecord a;
  a.sampleRateCode = 12;
  a.componentsMask = 0x010;
  a.coreSize = static_cast<uint16_t>(core.size());
  a.coreSyncDistanceCode = 0;
  a.data = core;
  desc.assets = {a};
  return zortest::buildSubstream(desc).bytes;
}

struct Selection {
  zorInt32 substreamId = -1, presentation = -1;
  zorUInt8 masks[4] = {0, 0, 0, 0};
  zorUInt32 masksChanged = 0;
};

// Decodes every sub-frame of the frame; the first call's result.
int decodeFrame(ZORDecFramePlayerInstance *h, const std::vector<uint8_t> &f, Selection &s) {
  int first = 1;
  for (int call = 0; call < 64; ++call) {
    zorUInt32 flags = 0;
    zorPCMDescriptor *pcm = nullptr;
    const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        h, f.data(), static_cast<zorUInt32>(f.size()), &flags, nullptr, 0, nullptr, &pcm, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, &s.substreamId, &s.presentation, nullptr, nullptr, nullptr,
        nullptr, s.masks, &s.masksChanged);
    if (first == 1) first = rc;
    if (rc != 0 || !(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
  }
  return first;
}

class PresentationDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = std::make_unique<zorDriverMemoryNode>();
    std::memset(node_.get(), 0, sizeof *node_);
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h_), 0);
    frame_ = substreamFrame();
    ASSERT_FALSE(frame_.empty());
  }
  void TearDown() override {
    zorDriverNodeSetRoot(nullptr);
    ZORDecFramePlayer_SAPI_Destroy(h_);
  }
  void serve(const std::string &text) {
    std::memcpy(node_->text, text.data(), text.size());
    node_->textBytes = static_cast<zorUInt32>(text.size());
    zorDriverNodeUseMemory(node_.get());
  }
  std::unique_ptr<zorDriverMemoryNode> node_;
  ZORDecFramePlayerInstance *h_ = nullptr;
  std::vector<uint8_t> frame_;
  OutputCapture capture_;
};

TEST_F(PresentationDecode, OffNodeSelectsNothing) {
  Selection s;
  EXPECT_EQ(decodeFrame(h_, frame_, s), 0);
  EXPECT_EQ(s.substreamId, -1);
  EXPECT_EQ(s.presentation, -1);
  EXPECT_EQ(capture_.text().find("ApreSel  Update"), std::string::npos);
}

TEST_F(PresentationDecode, PlatformSelectionBecomesARequestOnce) {
  serve("StreamType0 ApreCnt2 ApreSel1 ApreAssetSel0 MulAssetHint0");
  Selection s;
  EXPECT_EQ(decodeFrame(h_, frame_, s), ZOR_FRAME_PLAYER_ERR_DECODE);
  EXPECT_EQ(s.substreamId, 0);
  EXPECT_EQ(s.presentation, 1);
  EXPECT_EQ(s.masksChanged, 0u);
  const std::string log = capture_.text();
  EXPECT_NE(log.find("SoftZorK5: |  [StreamID/0]bStaticField/"), std::string::npos) << log;
  EXPECT_NE(log.find("SoftZorK5: |  ApreSel  Update:0->1(SSID/0  APID/1)"), std::string::npos) << log;
  EXPECT_NE(log.find("AudioPresentIndexSelect(-1->1) SSID(-1->0),need reset configure.."), std::string::npos) << log;
  // Unchanged stream type and count: nothing told to the platform.
  EXPECT_EQ(node_->writeCount, 0u);
  // The same selection again changes nothing.
  capture_.clear();
  EXPECT_EQ(decodeFrame(h_, frame_, s), 0);
  EXPECT_EQ(capture_.text().find("Update"), std::string::npos) << capture_.text();
}

TEST_F(PresentationDecode, ChangedStreamTypeIsToldToThePlatform) {
  serve("StreamType2 ApreCnt2");
  Selection s;
  decodeFrame(h_, frame_, s);
  ASSERT_EQ(node_->writeCount, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(node_->writes[0]), node_->writeBytes[0]),
            "zork3_stream_type_set0");
  // Without multiple-asset decoding the count told is 0.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(node_->writes[1]), node_->writeBytes[1]),
            "zork3_apre_cnt_set0");
}

}  // namespace
