/*
 * Checks how a player instance is initialised, flushed, reinitialised and torn down, and which
 * fields are derived from the configuration on the way. The fixture places an instance in its own
 * memory, and the tests then act on h_->player and h_->config directly. The magic number in the
 * player ties the steps together: initialisation sets it, deinitialisation and flush remove it,
 * and a second initialisation is refused while it is there. The configuration tests write their
 * settings between deinitialisation and the next initialisation, which is the order reinitialise()
 * follows.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "player/zor_frame_player_instance.h"
#include "player/zor_player.h"
#include "support/output_capture.h"
#include "zor_frame_player.h"

namespace {

using H = ZORDecFramePlayerInstance;

class PlayerLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The vector holds 8-byte words so that the instance starts on an 8-byte boundary. Dividing
    // rounds down, so one word is added to cover a remainder: 20 bytes would give 20 / 8 + 1 = 3
    // words, or 24 bytes.
    mem_.resize(ZORDecFramePlayer_SAPI_GetSizeOf() / 8 + 1);
    // This call reports success as 0, whereas zorInitialisePlayer and zorDeinitialisePlayer report
    // it as 1.
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h_, mem_.data(), nullptr, nullptr), 0);
  }
  void TearDown() override { ZORDecFramePlayer_SAPI_Deinitialize(h_); }
  // Applies the settings to a fresh configuration and initialises again.
  zorInt32 reinitialise(const std::function<void(H *)> &settings) {
    // Initialisation is refused while the magic number is set, so the player has to be taken down
    // first. The defaults are then restored so that no setting of an earlier case remains, and the
    // new settings must follow them or they would be overwritten.
    zorDeinitialisePlayer(&h_->player);
    zorPlayerInitConfig(&h_->config);
    settings(h_);
    return zorInitialisePlayer(&h_->player, &h_->config);
  }
  // Constructed before SetUp runs, so it also collects what the first initialisation prints.
  zortest::OutputCapture capture_;
  std::vector<uint64_t> mem_;
  // Points into mem_, which must not be resized while the handle is in use.
  H *h_ = nullptr;
};

TEST_F(PlayerLifecycle, MagicNumberFollowsTheLifecycle) {
  zorPlayer &p = h_->player;
  EXPECT_EQ(p.playerInitialisedMagicNumber, ZOR_PLAYER_INITIALISED_MAGIC_NUMBER);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&p), 1);
  EXPECT_EQ(p.config, &h_->config);
  EXPECT_EQ(p.streamStates[0], &p.primary);
  EXPECT_EQ(p.streamStates[1], &p.secondary);
  // After initialisation the primary and the secondary each start at asset 0 of their own
  // segmenter; the multiple-assets case further down moves the secondary elsewhere.
  EXPECT_EQ(p.currentAsset, &p.primarySegmenter.assets[0]);
  EXPECT_EQ(p.secondaryControl.currentAsset, &p.secondarySegmenter.assets[0]);
  EXPECT_EQ(p.primary.restart, 1u);
  EXPECT_EQ(p.secondaryControl.readyForFrame, 1u);
  // The pointer tables must lead to the buffers inside this same player, so a player copied byte
  // by byte to another address would still point at the old one.
  for (int c = 0; c < ZOR_MAX_CHANNELS_RUNTIME; ++c) EXPECT_EQ(p.workingBufferPointers[c], p.workingBuffers[c]);
  EXPECT_EQ(p.spdifBufferPointers[1], p.spdifBuffers[1]);
  EXPECT_EQ(zorDeinitialisePlayer(&p), 1);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&p), 0);
  // The configuration is used again as it stands: deinitialising the player does not make it
  // unusable for a new start.
  ASSERT_EQ(zorInitialisePlayer(&p, &h_->config), 1);
  // Flushing succeeds on a running player but also ends its initialised state, because the magic
  // number is among the fields that are zeroed.
  EXPECT_EQ(zorPlayer_Flush(&p), 1);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&p), 0);
}

// A second initialisation is refused and leaves the running context as it was.
TEST_F(PlayerLifecycle, SecondInitialisationIsRefusedUntouched) {
  // A byte copy of the whole player lets the later memcmp notice a change in any field, not just
  // in the ones a test would think of naming.
  std::vector<uint8_t> before(sizeof(zorPlayer));
  std::memcpy(before.data(), &h_->player, sizeof(zorPlayer));
  // Drops what SetUp printed, so the text searched below can come only from the refused call.
  capture_.clear();
  EXPECT_EQ(zorInitialisePlayer(&h_->player, &h_->config), 0);
  EXPECT_EQ(std::memcmp(before.data(), &h_->player, sizeof(zorPlayer)), 0);
  // The expected text holds the failed condition word for word together with its position in the
  // source, so moving or rewording that assertion changes the message and this string with it.
  EXPECT_NE(capture_.text().find("pPlayer->playerInitialisedMagicNumber != ZOR_PLAYER_INITIALISED_MAGIC_NUMBER, "
                                 "at line 487"),
            std::string::npos)
      << capture_.text();
  EXPECT_EQ(zorInitialisePlayer(nullptr, &h_->config), 0);
  EXPECT_EQ(zorInitialisePlayer(&h_->player, nullptr), 0);
}

TEST_F(PlayerLifecycle, FlushKeepsTheFivePointersAndZeroesTheRest) {
  zorPlayer &p = h_->player;
  // The expected result is built as an all-zero player plus the five pointers. They have to be
  // read before the flush; a further field that should survive it must be added here too, or the
  // comparison fails.
  zorPlayer kept{};
  kept.primary.caDecoder = p.primary.caDecoder;
  kept.secondary.caDecoder = p.secondary.caDecoder;
  kept.primary.sharedArea = p.primary.sharedArea;
  kept.secondary.sharedArea = p.secondary.sharedArea;
  kept.transEncoder = p.transEncoder;
  // Fills the memory behind two of the pointers with a non-zero pattern, so the zeros found
  // afterwards must have been written by the flush.
  std::memset(p.primary.sharedArea, 0x77, sizeof(zorLBRDecoderState));
  std::memset(p.transEncoder, 0x77, sizeof(zorTransEncoderState));
  ASSERT_EQ(zorPlayer_Flush(&p), 1);
  // Compares the complete structure, so it covers both halves of the rule: the pointers survive
  // and everything else is zero.
  EXPECT_EQ(std::memcmp(&kept, &p, sizeof(zorPlayer)), 0);
  const auto *shared = reinterpret_cast<const uint8_t *>(p.primary.sharedArea);
  const auto *te = reinterpret_cast<const uint8_t *>(p.transEncoder);
  // The flush keeps the pointers yet clears the states they lead to, so nothing of the old stream
  // is carried over through them.
  for (size_t i = 0; i < sizeof(zorLBRDecoderState); ++i) ASSERT_EQ(shared[i], 0) << i;
  for (size_t i = 0; i < sizeof(zorTransEncoderState); ++i) ASSERT_EQ(te[i], 0) << i;
}

// One row of the table below: settings runs before initialisation on a default configuration, and
// check runs after it on the derived fields.
struct DerivedCase {
  const char *name;
  std::function<void(H *)> settings;
  std::function<void(const ZORDecFramePlayerConfig &, const zorPlayer &)> check;
};

TEST_F(PlayerLifecycle, ConfigurationToDerivedFields) {
  const DerivedCase cases[] = {
      {"mix-out mode 1 over stereo",
       [](H *h) {
         // The stereo request gives way to the mix-out mode: both decoders end up with 0x3F, six
         // speaker bits, and the mix-out downmix becomes active to get back to the requested
         // layout.
         ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x2);
         ZORDecFramePlayer_SAPI_Config_Init_MixOutMode(h, 1);
       },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         EXPECT_EQ(c.primaryDecoderConfig.speakerOutMask, 0x3Fu);
         EXPECT_EQ(c.secondaryDecoderConfig.speakerOutMask, 0x3Fu);
         EXPECT_EQ(c.mixOutDownmixActive, 1u);
       }},
      {"mix-out mode 2",
       [](H *h) { ZORDecFramePlayer_SAPI_Config_Init_MixOutMode(h, 2); },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         EXPECT_EQ(c.primaryDecoderConfig.speakerOutMask, 0x6u);
         EXPECT_EQ(c.mixOutDownmixActive, 1u);
       }},
      {"trans-encode mode 0 forces 5.1",
       [](H *h) {
         // Stereo is requested here as well, but enabling the trans-encoder sets mix-out mode 1 by
         // itself, which leads to the same 0x3F masks as in the first case.
         ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x2);
         ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(h);
       },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         EXPECT_EQ(c.mixOutMode, 1u);
         EXPECT_EQ(c.primaryDecoderConfig.speakerOutMask, 0x3Fu);
         EXPECT_EQ(c.secondaryDecoderConfig.speakerOutMask, 0x3Fu);
         EXPECT_EQ(c.mixOutDownmixActive, 1u);
       }},
      {"S/PDIF with primary only",
       [](H *h) {
         // Core pass-through is expected with both settings together; S/PDIF output also switches
         // the trans-encoder on.
         ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(h);
         ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(h);
       },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         EXPECT_EQ(c.transEncoderConfig.enabled, 1u);
         EXPECT_EQ(c.corePassThroughAllowed, 1u);
       }},
      {"primary only clears the secondary",
       [](H *h) {
         // Secondary audio is switched on first so that the primary-only call has something to
         // clear.
         ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
         ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(h);
       },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         EXPECT_EQ(c.secondaryAudioEnabled, 0u);
         EXPECT_EQ(c.secondaryDecodeEnabled, 0u);
       }},
      {"multiple assets",
       [](H *h) { ZORDecFramePlayer_SAPI_Config_Init_Enable_MultipleAssetDecode(h); },
       [](const ZORDecFramePlayerConfig &, const zorPlayer &p) {
         // The second stream is here the second asset of the primary frame, so the secondary
         // control points into the primary segmenter instead of its own.
         EXPECT_EQ(p.secondaryControl.currentAsset, &p.primarySegmenter.assets[1]);
       }},
      {"secondary over stereo mixes out 5.1",
       [](H *h) {
         ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x2);
         ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
       },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         EXPECT_EQ(c.primaryDecoderConfig.speakerOutMask, 0x3Fu);
         // Compared with the decoder's own flag, not a constant: the first downmixer has to follow
         // whatever was derived there.
         EXPECT_EQ(c.downmixerConfig1.enable, c.primaryDecoderConfig.downmixEnabled);
       }},
      {"secondary limited to stereo",
       [](H *h) {
         ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
         ZORDecFramePlayer_SAPI_Config_Init_LimitSecDecodeToStereo(h);
       },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         // Only the secondary decoder is cut down to two speaker bits.
         EXPECT_EQ(c.secondaryDecoderConfig.speakerOutMask, 0x6u);
         EXPECT_EQ(c.mixOutDownmixActive, 1u);
       }},
      {"output B layout",
       [](H *h) { ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(h, 0x1); },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &p) {
         EXPECT_EQ(c.downmixerConfig2.speakerOutMask, 0x1u);
         // The mask must reach the running downmixer as well as the configuration it came from.
         EXPECT_EQ(p.downmixer2.speakerOutMask, 0x1u);
       }},
      {"max-6 mode into both decoders",
       [](H *h) { ZORDecFramePlayer_SAPI_Config_SetMax6ChannelMode(h, 0); },
       [](const ZORDecFramePlayerConfig &c, const zorPlayer &) {
         EXPECT_EQ(c.primaryDecoderConfig.max6ChannelMode, 0u);
         EXPECT_EQ(c.secondaryDecoderConfig.max6ChannelMode, 0u);
       }},
      {"fade-ins disabled",
       [](H *h) { ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h); },
       [](const ZORDecFramePlayerConfig &, const zorPlayer &p) {
         // These flags are looked up in the player, since the setting must arrive in both fade-in
         // states.
         EXPECT_EQ(p.primaryFadeIn.disabled, 1u);
         EXPECT_EQ(p.secondaryFadeIn.disabled, 1u);
       }},
  };
  for (const DerivedCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A failed initialisation ends the whole table, as the derived fields would then mean nothing;
    // the trace names the case.
    ASSERT_EQ(reinitialise(c.settings), 1);
    c.check(h_->config, h_->player);
  }
}

TEST_F(PlayerLifecycle, SecondaryConfigurationCopiesThePrimary) {
  // Only index 1 is non-zero, so a mask that landed in a wrong slot would show.
  const zorUInt8 masks[4] = {0, 2, 0, 0};
  ASSERT_EQ(reinitialise([&](H *h) {
              ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(h);
              ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(h, 1, 2);
              ZORDecFramePlayer_SAPI_Config_SetActivatedSecondaryAssets(h, masks);
            }),
            1);
  const zorDecoderConfig &s = h_->config.secondaryDecoderConfig;
  EXPECT_EQ(s.substreamId, 1);
  EXPECT_EQ(s.audioPresentation, 2);
  // The one setting that must not carry over: the primary decodes only the core, while the
  // secondary is left at 0.
  EXPECT_EQ(s.decodeOnlyCore, 0u);
  EXPECT_EQ(s.activatedAssetsFlag, 1u);
  EXPECT_EQ(s.activatedAssetMasks[1], 2);
  EXPECT_EQ(h_->config.primaryDecoderConfig.decodeOnlyCore, 1u);
}

TEST_F(PlayerLifecycle, ReinitialiseAndSecondaryFrame) {
  zorPlayer &p = h_->player;
  p.reinitRequired = 1;
  p.subFrameIndex = 3;
  // Unlike zorInitialisePlayer, this call is accepted while the player is running. It must leave
  // the player initialised and the request flag cleared, or the request would still be pending.
  EXPECT_EQ(zorReinitialisePlayer(&p, &h_->config), 1);
  EXPECT_EQ(p.reinitRequired, 0u);
  EXPECT_EQ(zorPlayerHasBeenInitialised(&p), 1);
  zorBitstreamSegment seg{};
  // A leftover inverse scale is planted first, to show that handing over a new secondary frame
  // clears it.
  h_->config.mixingConfig.inverseMainAudioScale[1][2] = 1;
  EXPECT_EQ(zorSetSecondaryFrame(&p, &seg), 1);
  // The player keeps the address and not a copy, so the segment has to outlive its use.
  EXPECT_EQ(p.secondaryFrame, &seg);
  EXPECT_EQ(p.secondaryControl.newFrame, 1u);
  EXPECT_EQ(h_->config.mixingConfig.inverseMainAudioScale[1][2], 0u);
}

}  // namespace
