// Cadence of the secondary stream: one unit per primary sub-frame, a new
// secondary frame taken when the last one is finished (or, for a component
// spread over N frames, every U / N units), failed frames dropped.
#include <gtest/gtest.h>

#include <vector>

#include "lbr_decoder_api/zor_lbr_adapter.h"
#include "player/zor_frame_player_instance.h"
#include "support/mixing_streams.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

std::vector<uint8_t> lbrSubstreamFrame() {
  SubstreamRecord desc;
  AssetRecord a;
  a.codingMode = 2;
  a.sampleRateCode = 12;
  a.lbrSize = 64;
  a.lbrSyncDistanceCode = 0;
  a.data = std::vector<uint8_t>(64, 0x11);
  desc.assets = {a};
  return buildSubstream(desc).bytes;
}

/* The player with secondary audio on, fed one primary sub-frame per step;
 * a secondary frame is offered whenever the last flags allow one. */
struct Cadence {
  OutputCapture quiet;
  ZORDecFramePlayerInstance *h = nullptr;
  std::vector<std::vector<uint8_t>> primary = capturedFrames(toneCoreFrames(2, 0, 441, 1e6, 24));
  size_t frame = 0;
  zorUInt32 flags = 0, secondaryFlags = 0;
  int offered = 0;
  Cadence() {
    EXPECT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
    ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
  }
  ~Cadence() {
    ZORDecFramePlayer_SAPI_Destroy(h);
    zorLBRStandInSetSource(nullptr);
  }
  zorPlayerSecondaryControl &sc() { return h->player.secondaryControl; }
  /* One primary sub-frame; returns the call's result. */
  int step(const std::vector<uint8_t> &secondary) {
    const bool offer = !(secondaryFlags & ZOR_FRAME_PLAYER_FLAG_MORE);
    if (offer) ++offered;
    const auto &f = primary[frame % primary.size()];
    zorPCMDescriptor *out = nullptr;
    const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        h, f.data(), static_cast<zorUInt32>(f.size()), &flags, offer ? secondary.data() : nullptr,
        offer ? static_cast<zorUInt32>(secondary.size()) : 0, &secondaryFlags, &out, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) {
      ++frame;
      flags = 0;
    }
    return rc;
  }
};

TEST(SecondaryDecode, LbrFrameSpansSixteenPrimarySubFrames) {
  const zorLBRStandInSource src{48000, 0x6, 256, 0};
  Cadence c;
  zorLBRStandInSetSource(&src);
  const auto secondary = lbrSubstreamFrame();
  for (int call = 1; call <= 48; ++call) {
    ASSERT_EQ(c.step(secondary), 0) << call;
    EXPECT_EQ(c.sc().outputThisSubFrame, 1u) << call;
    EXPECT_EQ(c.sc().subSubFrameCount, static_cast<zorUInt32>(call % 16)) << call;
    EXPECT_EQ(c.sc().readyForFrame, call % 16 == 0 ? 1u : 0u) << call;
  }
}

TEST(SecondaryDecode, SpreadComponentLetsTheNextFrameInEveryUOverNUnits) {
  const zorLBRStandInSource src{48000, 0x6, 256, 0};
  Cadence c;
  zorLBRStandInSetSource(&src);
  const auto secondary = lbrSubstreamFrame();
  ASSERT_EQ(c.step(secondary), 0);
  c.h->player.secondarySegmenter.split[0].nuLastDistance = 2;  // N = 2
  for (int unit = 2; unit <= 16; ++unit) {
    ASSERT_EQ(c.step(secondary), 0) << unit;
    EXPECT_EQ(c.sc().readyForFrame, unit % 8 == 0 ? 1u : 0u) << unit;
  }
}

TEST(SecondaryDecode, FailedSecondaryFrameIsDroppedAndThePrimaryGoesOn) {
  const zorLBRStandInSource src{48000, 0x6, 256, 3};  // unit 3 of every frame fails
  Cadence c;
  zorLBRStandInSetSource(&src);
  const auto secondary = lbrSubstreamFrame();
  int firstDrop = 0, outputsAfter = 0;
  for (int call = 1; call <= 24; ++call) {
    ASSERT_EQ(c.step(secondary), 0) << call;
    if (!firstDrop && c.sc().outputThisSubFrame == 0) {
      firstDrop = call;
      EXPECT_EQ(c.sc().active, 0u);
      EXPECT_EQ(c.sc().readyForFrame, 1u);
      EXPECT_EQ(c.sc().subSubFrameCount, 0u);
    } else if (firstDrop) {
      outputsAfter += c.sc().outputThisSubFrame;
    }
  }
  EXPECT_EQ(firstDrop, 3);
  EXPECT_GT(outputsAfter, 0);  // the next secondary frame was taken and decodes
}

TEST(SecondaryDecode, CaFrameOfTwoUnitsIsReadyEverySecondCall) {
  Cadence c;
  const auto secondary = c.primary[0];
  for (int call = 1; call <= 8; ++call) {
    ASSERT_EQ(c.step(secondary), 0) << call;
    EXPECT_EQ(c.sc().outputThisSubFrame, 1u) << call;
    EXPECT_EQ(c.sc().readyForFrame, call % 2 == 0 ? 1u : 0u) << call;
  }
}

}  // namespace
