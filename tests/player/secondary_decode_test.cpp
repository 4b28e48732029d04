// Cadence of the secondary stream: one unit per primary sub-frame, a new
// secondary frame taken when the last one is finished (or, for a component
// spread over N frames, every U / N units), failed frames dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lbr_decoder_api/zor_lbr_decoder_api.h"
#include "player/zor_frame_player_instance.h"
#include "player/zor_secondary_audio.h"
#include "support/lbr_asset_header.h"
#include "support/mixing_streams.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

// A stereo 48 kHz LBR asset of one silent frame (256 samples a unit).
std::vector<uint8_t> lbrSubstreamFrame(bool wrongChecksum = false) {
  LbrSubstream s;
  s.header.activityMask = 0x2;
  s.frame = lbrSilentFrame(wrongChecksum);
  return lbrSubstreamBytes(s);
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
  ~Cadence() { ZORDecFramePlayer_SAPI_Destroy(h); }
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
  Cadence c;
  const auto secondary = lbrSubstreamFrame();
  for (int call = 1; call <= 48; ++call) {
    ASSERT_EQ(c.step(secondary), 0) << call;
    EXPECT_EQ(c.sc().outputThisSubFrame, 1u) << call;
    EXPECT_EQ(c.sc().subSubFrameCount, static_cast<zorUInt32>(call % 16)) << call;
    EXPECT_EQ(c.sc().readyForFrame, call % 16 == 0 ? 1u : 0u) << call;
  }
}

TEST(SecondaryDecode, SpreadComponentLetsTheNextFrameInEveryUOverNUnits) {
  Cadence c;
  const auto secondary = lbrSubstreamFrame();
  ASSERT_EQ(c.step(secondary), 0);
  c.h->player.secondarySegmenter.split[0].nuLastDistance = 2;  // N = 2
  for (int unit = 2; unit <= 16; ++unit) {
    ASSERT_EQ(c.step(secondary), 0) << unit;
    EXPECT_EQ(c.sc().readyForFrame, unit % 8 == 0 ? 1u : 0u) << unit;
  }
}

TEST(SecondaryDecode, FailedSecondaryFrameIsDroppedAndThePrimaryGoesOn) {
  Cadence c;
  // The first unit of a frame with a wrong checksum fails.
  const auto bad = lbrSubstreamFrame(true), good = lbrSubstreamFrame();
  int firstDrop = 0, outputsAfter = 0;
  for (int call = 1; call <= 24; ++call) {
    ASSERT_EQ(c.step(firstDrop ? good : bad), 0) << call;
    if (!firstDrop && c.sc().outputThisSubFrame == 0) {
      firstDrop = call;
      EXPECT_EQ(c.sc().active, 0u);
      EXPECT_EQ(c.sc().readyForFrame, 1u);
      EXPECT_EQ(c.sc().subSubFrameCount, 0u);
    } else if (firstDrop) {
      outputsAfter += c.sc().outputThisSubFrame;
    }
  }
  EXPECT_EQ(firstDrop, 1);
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

/* A hand-made player around a primary block: no secondary frame waits. */
struct Normalise {
  std::unique_ptr<zorPlayer> player = std::make_unique<zorPlayer>();
  std::unique_ptr<ZORDecFramePlayerConfig> config = std::make_unique<ZORDecFramePlayerConfig>();
  std::unique_ptr<zorCADecoderInstance> ca = std::make_unique<zorCADecoderInstance>();
  zorDecoderXLLInstance xll{};
  zorAssetSegments asset{};
  zorPCMDescriptor out{};
  std::vector<zorInt32> samples = std::vector<zorInt32>(256, -1234);
  Normalise() {
    std::memset(player.get(), 0, sizeof *player);
    std::memset(ca.get(), 0, sizeof *ca);
    zorPlayerInitConfig(config.get());
    player->config = config.get();
    player->currentAsset = &asset;
    player->primary.output = &out;
    player->primary.caDecoder = ca.get();
    ca->pLosslessInstance = &xll;
    out.speakerMask = 0x2;
    out.numSamples = 256;
    out.sampleBuffer[1] = samples.data();
    out.bitWidth[1] = 16;
  }
  bool widened() {
    zorUInt32 rate = 0;
    EXPECT_EQ(zorControlSecondaryAudioDecode(player.get(), &rate, 0), 1);
    return out.bitWidth[1] == 24 && samples[0] == -1234 * 256;
  }
};

TEST(SecondaryDecode, PrimaryReachesTheMixerAtTwentyFourBits) {
  {
    Normalise n;
    n.config->secondaryAudioEnabled = 1;
    EXPECT_TRUE(n.widened());
  }
  {
    Normalise n;
    n.config->secondaryAudioEnabled = 0;
    EXPECT_FALSE(n.widened());
    EXPECT_EQ(n.samples[0], -1234);
  }
  /* A lossless primary: one-to-one flag O, embedded downmix in the first
   * frame E, representation R, remap disabled D. */
  struct Case {
    zorUInt32 o, e, r, d;
    bool widened;
  } cases[] = {{1, 0, 1, 0, true}, {0, 1, 0, 0, true}, {0, 1, 1, 0, false}, {1, 1, 0, 1, false},
               {1, 1, 1, 1, true}, {1, 1, 1, 0, false}, {0, 0, 1, 1, true}};
  for (const Case &cs : cases) {
    Normalise n;
    n.config->secondaryAudioEnabled = 1;
    n.asset.bPresent[ZOR_ASSET_XLL] = 1;
    n.xll.one2OneMapChannels2Speakers = cs.o;
    n.xll.embDwnMixFirstFrame = cs.e;
    n.ca->representationType = cs.r;
    n.ca->defaultSpeakerRemapDisabled = cs.d;
    EXPECT_EQ(n.widened(), cs.widened) << cs.o << cs.e << cs.r << cs.d;
  }
}

/* An LBR secondary (whose decoder applies its own downmix) and one not yet
 * known follow a primary of fewer than six channels; a CA secondary keeps
 * its layout and its speaker-out, as nothing would apply its downmix. */
TEST(SecondaryDecode, DownmixerFollowsALayoutOfFewerThanSixChannels) {
  struct Case {
    zorUInt32 decoderType, primaryMask;
    bool follows;
  } cases[] = {{ZOR_PLAYER_DECODER_NONE, 0x6, true},  {ZOR_PLAYER_DECODER_NONE, 0x3F, false},
               {ZOR_PLAYER_DECODER_LBR, 0x6, true},   {ZOR_PLAYER_DECODER_LBR, 0x3F, false},
               {ZOR_PLAYER_DECODER_CA, 0x6, false},   {ZOR_PLAYER_DECODER_CA, 0x3F, false}};
  for (const Case &cs : cases) {
    Normalise n;
    auto lbr = std::make_unique<zorLBRDecoderState>();
    auto secondaryCa = std::make_unique<zorCADecoderInstance>();
    std::memset(secondaryCa.get(), 0, sizeof *secondaryCa);
    zorDecoderConfig &config = n.config->secondaryDecoderConfig;
    zorDecoderConfig initial{};
    ASSERT_EQ(zorLBRDecoderInitialize(lbr.get(), &initial), 1u);
    config.speakerOutMask = 0;
    secondaryCa->config = &config;
    zorDecoderInitCoreDownmixer(secondaryCa.get());
    n.player->secondary.decoderType = cs.decoderType;
    n.player->secondary.sharedArea = lbr.get();
    n.player->secondary.caDecoder = secondaryCa.get();
    n.out.speakerMask = cs.primaryMask;
    UpdateSecondaryDownmixer(n.player.get());
    EXPECT_EQ(config.speakerOutMask, cs.follows ? cs.primaryMask : 0u) << cs.decoderType << " " << cs.primaryMask;
    const bool lbrFollows = cs.follows && cs.decoderType == ZOR_PLAYER_DECODER_LBR;
    EXPECT_EQ(lbr->downmixSettings, lbrFollows ? &config : &initial);
    EXPECT_EQ(lbr->downmixerSettings.speakerOutMask, lbrFollows ? cs.primaryMask : 0u);
    EXPECT_EQ(secondaryCa->coreDownmixer.speakerOutMask, 0u) << cs.decoderType << " " << cs.primaryMask;
  }
}

}  // namespace
