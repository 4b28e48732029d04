/*
 * Tests the configuration calls of the frame player and the two speaker-mask helpers. The fixture
 * builds a player in its own memory, keeps a byte copy of the default configuration, and restores
 * it through reset(). Most setters are described as rows of setterCases(), which SetterTable runs
 * through one sequence: call, compare the result and the re-initialisation mark, check the fields,
 * then repeat the call. Separate tests cover what depends on several calls, such as a refusal
 * after a success or a full replacement list. The mask helpers are tested without a player, one
 * against layouts spelled out by speaker name and the other bit by bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "player/zor_frame_player_instance.h"
#include "support/output_capture.h"
#include "zor_frame_player.h"

namespace {

using H = ZORDecFramePlayerInstance;
using Config = ZORDecFramePlayerConfig;

// A player in a block whose configuration each case starts from afresh.
class FramePlayerConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rounds the byte size up to whole 64-bit words, which also gives 8-byte alignment. A size of
    // 20 gives 3 words, or 24 bytes; an exact multiple of 8 gets one spare word.
    mem_.resize(ZORDecFramePlayer_SAPI_GetSizeOf() / 8 + 1);
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h_, mem_.data(), nullptr, nullptr), 0);
    // Copied as bytes, because member-wise assignment need not carry over padding and SetterTable
    // compares whole records with memcmp.
    std::memcpy(&defaults_, &h_->config, sizeof(Config));
  }
  // Runs before the members are destroyed, so mem_ still exists while the player is shut down.
  void TearDown() override { ZORDecFramePlayer_SAPI_Deinitialize(h_); }
  // Brings back the default configuration and clears the two instance fields outside it that the
  // table looks at. Without this, a mark or value left by one case would show up in the next.
  void reset() {
    std::memcpy(&h_->config, &defaults_, sizeof(Config));
    h_->reinitialiseRequired = 0;
    h_->digitalRaw = 0;
  }
  zortest::OutputCapture capture_;
  // The player lives in this memory, so the vector must not be resized between SetUp and TearDown.
  std::vector<uint64_t> mem_;
  H *h_ = nullptr;
  Config defaults_;
};

// One row of the setter table. A row with a nonzero result is a refusal: its check is left empty,
// and the record must come out byte for byte unchanged.
struct SetterCase {
  const char *name;
  std::function<zorInt32(H *)> call;
  zorInt32 result;
  bool marks;                                  // marks re-initialisation
  std::function<void(const H &)> check;        // the fields written
  // Set only for the replacement pairs, which are added to a list: the same pair given again takes
  // the next free entry, so the configuration does change.
  bool repeatMarks = false;                    // a second call stores again
};

// Comparisons with NaN are false, so a range test that only looks for values below 0 or above 1
// would let it through. The ratio setters must refuse it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<SetterCase> setterCases() {
  // The lambda below captures this array by value, so the masks remain valid after this function
  // has returned.
  const zorUInt8 masks[4] = {1, 2, 3, 4};
  return {
      {"SpkrOut 0x2F", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x2F); }, 0, true,
       [](const H &h) {
         // The request is kept as given, while both decoders receive the expanded mask. 0x2F has
         // bits 0, 1, 2, 3 and 5, which expand to 0x1 | 0x6 | 0x18 | 0x20 | 0xA000 = 0xA03F.
         EXPECT_EQ(h.config.speakerOutRequest, 0x2Fu);
         EXPECT_EQ(h.config.primaryDecoderConfig.speakerOutMask, 0xA03Fu);
         EXPECT_EQ(h.config.secondaryDecoderConfig.speakerOutMask, 0xA03Fu);
       }},
      {"SpkrOut 0x27", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x27); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.primaryDecoderConfig.speakerOutMask, 0xA01Fu); }},
      {"SpkrOut 0x12", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x12); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.primaryDecoderConfig.speakerOutMask, 0x46u); }},
      {"SpkrOut 15", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 15); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.primaryDecoderConfig.speakerOutMask, 0x3Fu); }},
      {"SpkrOut 0x40000", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x40000); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.secondaryDecoderConfig.speakerOutMask, 0x30000000u); }},
      {"SpkrOut 0x5", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x5); }, -1001, false, {}},
      {"HDDVD 1.0", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(h, 1.0); }, 0, true,
       [](const H &h) {
         // The ratio is stored as a fraction of 2^30, so 1.0 becomes 0x40000000, and 0.5 in a
         // later row becomes 0x20000000. Setting the ratio here also switches the mixing mode on.
         EXPECT_EQ(h.config.mixingConfig.hdDvdMixing, 1u);
         EXPECT_EQ(h.config.mixingConfig.userMixRatio, 0x40000000);
       }},
      {"HDDVD 1.5", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(h, 1.5); }, -1001, false, {}},
      {"HDDVD NaN", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(h, kNaN); }, -1001, false, {}},
      {"HDDVD -0.1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(h, -0.1); }, -1001, false, {}},
      {"mix ratio 0.5", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SecondaryMixing_SetUserMixRatio(h, 0.5); }, 0,
       true, [](const H &h) { EXPECT_EQ(h.config.mixingConfig.userMixRatio, 0x20000000); }},
      {"mix ratio 2.0", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SecondaryMixing_SetUserMixRatio(h, 2.0); },
       -1001, false, {}},
      {"mix ratio NaN", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SecondaryMixing_SetUserMixRatio(h, kNaN); },
       -1001, false, {}},
      {"AD fade 255", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFade(h, 255); }, 0, false,
       [](const H &h) {
         // A fade value lowers the gain, so the result is negative. The next row passes 0x101 and
         // expects the result for 1, since only the low byte counts.
         EXPECT_EQ(h.config.gains[ZOR_GAIN_AD_FADE].gainDb, -19583);
         EXPECT_EQ(h.config.audioDescription.enabled, 1u);
       }},
      {"AD fade 1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFade(h, 0x101); }, 0, false,
       [](const H &h) { EXPECT_EQ(h.config.gains[ZOR_GAIN_AD_FADE].gainDb, -77); }},
      {"clean centre 0x80", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetCleanAudioCenter(h, 0x80); }, 0, false,
       [](const H &h) {
         // The byte is read as signed, but 0x80 does not follow the scale of the other values. At
         // about 154 per step, -128 would give roughly -19700; the expected -36864 shows that it
         // is a case of its own.
         EXPECT_EQ(h.config.gains[ZOR_GAIN_CLEAN_AUDIO_CENTRE].gainDb, -36864);
         EXPECT_EQ(h.config.audioDescription.enabled, 0u);
       }},
      {"clean front 1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetCleanAudioFront(h, 1); }, 0, false,
       [](const H &h) { EXPECT_EQ(h.config.gains[ZOR_GAIN_CLEAN_AUDIO_FRONT].gainDb, 154); }},
      {"clean surround -1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetCleanAudioSurround(h, 0xFF); }, 0,
       false, [](const H &h) { EXPECT_EQ(h.config.gains[ZOR_GAIN_CLEAN_AUDIO_SURROUND].gainDb, -154); }},
      {"clean user 127", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetCleanAudioUserGain(h, 127); }, 0, false,
       [](const H &h) { EXPECT_EQ(h.config.gains[ZOR_GAIN_CLEAN_AUDIO_USER].gainDb, 19506); }},
      {"secondary gain 0x80", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetSecondaryUserGain(h, 0x80); }, 0,
       false, [](const H &h) { EXPECT_EQ(h.config.gains[ZOR_GAIN_SECONDARY_USER].gainDb, -36864); }},
      {"AD centre 1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionCenter(h, 1); }, 0, false,
       [](const H &h) {
         // Same scale as the clean-audio gains, but this setter also enables audio description,
         // which the clean centre setter leaves off.
         EXPECT_EQ(h.config.gains[ZOR_GAIN_AD_CENTRE].gainDb, 154);
         EXPECT_EQ(h.config.audioDescription.enabled, 1u);
       }},
      {"AD pan 0x1FF", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan(h, 0x1FF); }, 0, false,
       [](const H &h) {
         // Only the low byte of 0x1FF is kept. The two flags below must be set in the same call as
         // the value.
         EXPECT_EQ(h.config.audioDescription.panValue, 0xFFu);
         EXPECT_EQ(h.config.audioDescription.panEnabled, 1u);
         EXPECT_EQ(h.config.audioDescription.panPresent, 1u);
       }},
      {"mix-out index 3", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetSecondaryMixOutIndex(h, 3); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.mixingConfig.mixOutConfigIndex, 3u); }},
      {"mix-out index 4", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetSecondaryMixOutIndex(h, 4); }, -1001,
       false, {}},
      {"bit width 16", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(h, 16); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.outputBitWidth, 16); }},
      {"bit width 33", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(h, 33); }, -1001, false, {}},
      {"bit width 0x10018", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(h, 0x10018); }, -1001,
       false, {}},
      {"DRC 100", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 100); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.drcConfig.percentage, 100); }},
      {"DRC 101", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 101); }, -1001, false, {}},
      {"trans-encode mode 1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncodeMode(h, 1); }, 0,
       true, [](const H &h) {
         // One call has to write both the switch and the mode.
         EXPECT_EQ(h.config.transEncoderConfig.enabled, 1u);
         EXPECT_EQ(h.config.transEncoderConfig.mode, 1u);
       }},
      {"trans-encode mode 2", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncodeMode(h, 2); },
       -1001, false, {}},
      {"player dec out 2", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_PlayerDecOut(h, 2); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.playerDecOut, 2u); }},
      {"player dec out 3", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_PlayerDecOut(h, 3); }, -1001, false, {}},
      {"limiter 2", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_MixerPeakLimiter(h, 2); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.mixerPeakLimiter, 2u); }},
      {"limiter 3", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_MixerPeakLimiter(h, 3); }, -1001, false, {}},
      {"mix-out mode 2", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_MixOutMode(h, 2); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.mixOutMode, 2u); }},
      {"mix-out mode 5 is 0", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_MixOutMode(h, 5); }, 0, false,
       [](const H &h) { EXPECT_EQ(h.config.mixOutMode, 0u); }},
      {"replacement 1/15", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(h, 1, 15); }, 0,
       true, [](const H &h) {
         // The first pair goes to entry 0. The rows that follow probe just outside the accepted
         // numbers: group 0, group 4 and channel set 16.
         EXPECT_EQ(h.config.primaryDecoderConfig.replacement[0].groupIndex, 1);
         EXPECT_EQ(h.config.primaryDecoderConfig.replacement[0].channelSetIndex, 15);
       },
       true},
      {"replacement 0/1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(h, 0, 1); },
       -1001, false, {}},
      {"replacement 4/1", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(h, 4, 1); },
       -1001, false, {}},
      {"replacement 1/16", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(h, 1, 16); },
       -1001, false, {}},
      {"output B 0", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(h, 0); }, 0,
       true, [](const H &h) {
         // A request of 0 stands for stereo here, expanded to 0x6. Enabling output B enables
         // output A as well.
         EXPECT_EQ(h.config.extraDownmixOutputBSpeakerOut, 0x6u);
         EXPECT_EQ(h.config.extraDownmixOutputBEnabled, 1u);
         EXPECT_EQ(h.config.extraDownmixOutputAEnabled, 1u);
       }},
      {"output B 0x9", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(h, 0x9); },
       0, true, [](const H &h) { EXPECT_EQ(h.config.extraDownmixOutputBSpeakerOut, 0x21u); }},
      {"output B 0x4", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(h, 0x4); },
       -1001, false, {}},
      {"ES61 matrix", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableZORES61Matrix(h); }, -1002, false, {}},
      {"Pax6 mode", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetPax6Mode(h, 1); }, -1002, false, {}},
      {"digital raw", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(h, 1); }, 0, false,
       [](const H &h) { EXPECT_EQ(h.digitalRaw, 1u); }},
      {"disable all fade-in", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h); }, 0, true,
       [](const H &h) {
         // The switch has to reach the trans-encoder configuration too, which holds a flag of its
         // own.
         EXPECT_EQ(h.config.disableAllFadeIn, 1u);
         EXPECT_EQ(h.config.transEncoderConfig.fadeInDisabled, 1u);
       }},
      {"decode only core", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(h); }, 0, true,
       [](const H &h) {
         EXPECT_EQ(h.config.primaryDecoderConfig.decodeOnlyCore, 1u);
         EXPECT_EQ(h.config.primaryDecoderConfig.decodeOnlyCoreSubstream, 0u);
       }},
      {"multiple assets", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_Enable_MultipleAssetDecode(h); }, 0,
       true, [](const H &h) {
         // Decoding several assets also turns secondary audio on; the Queries test relies on this
         // link.
         EXPECT_EQ(h.config.multiAssetDecode, 1u);
         EXPECT_EQ(h.config.secondaryAudioEnabled, 1u);
       }},
      {"max-6 mode 0", [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetMax6ChannelMode(h, 0); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.max6ChannelMode, 0u); }},
      {"activated assets", [masks](H *h) { return ZORDecFramePlayer_SAPI_Config_SetActivatedPrimaryAssets(h, masks); },
       0, true, [](const H &h) {
         // The last of the four masks is checked, which a copy that stopped early would miss.
         EXPECT_EQ(h.config.primaryDecoderConfig.activatedAssetsFlag, 1u);
         EXPECT_EQ(h.config.primaryDecoderConfig.activatedAssetMasks[3], 4);
       }},
      {"activated assets null",
       [](H *h) { return ZORDecFramePlayer_SAPI_Config_SetActivatedSecondaryAssets(h, nullptr); }, -1001, false, {}},
      {"presentation", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(h, 2, 3); }, 0, true,
       [](const H &h) {
         EXPECT_EQ(h.config.primaryDecoderConfig.substreamId, 2);
         EXPECT_EQ(h.config.primaryDecoderConfig.audioPresentation, 3);
       }},
      {"lossy", [](H *h) { return ZORDecFramePlayer_SAPI_Config_EnableLossyMode(h); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.primaryDecoderConfig.mode, 0u); }},
      {"secondary audio", [](H *h) { return ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h); }, 0, true,
       [](const H &h) { EXPECT_EQ(h.config.secondaryDecodeEnabled, 1u); }},
  };
}

// Value in, fields out, result and re-initialisation mark; a refusal leaves
// the record as it was; the same value twice marks once.
TEST_F(FramePlayerConfig, SetterTable) {
  // Each case starts from the defaults, so rows can be added or reordered without affecting one
  // another.
  for (const SetterCase &c : setterCases()) {
    SCOPED_TRACE(c.name);
    reset();
    Config before;
    // Taken before the call, so that a refusal can be checked over the whole record, including
    // fields the row does not name.
    std::memcpy(&before, &h_->config, sizeof(Config));
    EXPECT_EQ(c.call(h_), c.result);
    EXPECT_EQ(h_->reinitialiseRequired, c.marks ? 1u : 0u);
    // Refused rows end here; the repeated call and the null-handle check apply only to accepted
    // values.
    if (c.result != 0) {
      EXPECT_EQ(std::memcmp(&before, &h_->config, sizeof(Config)), 0) << "refusal changed the record";
      continue;
    }
    // A row written with {} holds an empty std::function, and calling that would throw.
    if (c.check) c.check(*h_);
    // Cleared by hand, so that a mark seen after the second call can only come from that call. An
    // unchanged value must not cause another re-initialisation.
    h_->reinitialiseRequired = 0;
    EXPECT_EQ(c.call(h_), c.result);
    EXPECT_EQ(h_->reinitialiseRequired, c.repeatMarks ? 1u : 0u) << "the same value marked again";
    // The argument is one just accepted, so the error can only be due to the missing handle.
    EXPECT_EQ(c.call(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  }
}

TEST_F(FramePlayerConfig, RefusedSpeakerOutKeepsThePreviousMask) {
  reset();
  // A valid layout other than the default is stored first, so the checks below tell a kept mask
  // from one reset to a default.
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h_, 0x2), 0);
  // 0x5 is C with LsRs but without LR, which is not among the accepted layouts. Both the raw
  // request and the expanded mask must survive the refusal.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h_, 0x5), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(h_->config.primaryDecoderConfig.speakerOutMask, 0x6u);
  EXPECT_EQ(h_->config.speakerOutRequest, 0x2u);
}

TEST_F(FramePlayerConfig, FourthReplacementPairIsIgnored) {
  reset();
  // Fills the three entries with the pairs 1/5, 2/6 and 3/7.
  for (zorUInt32 k = 1; k <= 3; ++k) EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(h_, k, k + 4), 0);
  Config before;
  std::memcpy(&before, &h_->config, sizeof(Config));
  // The pair itself is valid, so the call reports success, but with the list full nothing may be
  // stored or overwritten.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(h_, 2, 9), 0);
  EXPECT_EQ(std::memcmp(&before, &h_->config, sizeof(Config)), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(h_->config.primaryDecoderConfig.replacement[k].channelSetIndex, k + 5);
}

TEST_F(FramePlayerConfig, DefaultsAndConfigInit) {
  reset();
  const Config &c = h_->config;
  EXPECT_EQ(c.outputBitWidth, 24);
  EXPECT_EQ(c.secondaryMixingEnabled, 1u);
  EXPECT_EQ(c.max6ChannelMode, 1u);
  // 0.9 times 2^30, rounded down: 1073741824 * 0.9 = 966367641.6, and 966367641 is 0x39999999.
  EXPECT_EQ(c.mixingConfig.userMixRatio, 0x39999999);
  // Each gain starts at 0 dB with its ramp at 0 and a target of 1, so the current value still
  // differs from the target.
  for (const zorPlayerGainRecord &g : c.gains) {
    EXPECT_EQ(g.gainDb, 0);
    EXPECT_EQ(g.ramp.targetGain, 1);
    EXPECT_EQ(g.ramp.coefficient, 1);
    EXPECT_EQ(g.ramp.currentGain, 0);
  }
  EXPECT_EQ(c.dialNormConfig.enable, 1u);
  EXPECT_EQ(c.thirdPartyPostProcessingCallback, nullptr);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(h_, 16), 0);
  // Drops the mark left by the bit-width change, so the one checked below belongs to Config_Init
  // alone.
  h_->reinitialiseRequired = 0;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Init(h_), 0);
  EXPECT_EQ(h_->config.outputBitWidth, 24);
  EXPECT_EQ(h_->reinitialiseRequired, 1u);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Init(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
}

TEST_F(FramePlayerConfig, Queries) {
  reset();
  // The queries do not agree on a null handle: the first two return an error code, the other three
  // answer 0. Callers that test for nonzero would take the error as yes.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_IsMultiAssetDecodeEnabled(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_IsSecondaryAudioEnabled(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Is_MultipleAssetDecode_Enabled(nullptr), 0);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_IsForceMonoOutput(nullptr), 0);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_ArePrimaryDecoderDefaultSpeakersNotRemapped(nullptr), 0);
  // This one call has to satisfy three of the queries below, both multi-asset ones and the one for
  // secondary audio.
  ZORDecFramePlayer_SAPI_Config_Init_Enable_MultipleAssetDecode(h_);
  ZORDecFramePlayer_SAPI_Config_Init_DisableDecDefaultSpkrRemap(h_);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_IsMultiAssetDecodeEnabled(h_), 1);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_Is_MultipleAssetDecode_Enabled(h_), 1);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_IsSecondaryAudioEnabled(h_), 1);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_Config_ArePrimaryDecoderDefaultSpeakersNotRemapped(h_), 1);
}

// The layouts by their speakers, independent of the check's own table.
TEST(SpeakerOutMask, CheckAgreesWithTheLayoutsOverEveryCompactMask) {
  // Bit numbers in the compact request mask, where one bit may stand for a pair of speakers. Bit 3
  // is left out, because it is handled separately in the loop over the masks.
  const std::map<std::string, zorUInt32> bit = {
      {"C", 0}, {"LR", 1}, {"LsRs", 2}, {"Cs", 4}, {"LhRh", 5}, {"LsrRsr", 6}, {"Ch", 7},
      {"Oh", 8}, {"LwRw", 10}, {"LssRss", 11}, {"LhsRhs", 13}, {"LtRt", 18}};
  const char *layouts[] = {"C",           "LR",          "C LR",           "LR LsRs",        "C LR LsRs",
                           "LR Cs",       "C LR Cs",     "C LR LsRs Cs",   "C LR LsRs LhRh", "C LR LsRs LsrRsr",
                           "C LR LsRs Cs Ch", "C LR LsRs Cs Oh", "C LR LsRs LwRw", "C LR LsrRsr LssRss",
                           "C LR LsRs LhsRhs", "LtRt"};
  std::vector<zorUInt32> valid;
  for (const char *l : layouts) {
    // Builds the mask from the names: "C LR LsRs" gives 1 + 2 + 4 = 7. A misspelt name makes at()
    // throw instead of silently adding nothing.
    std::istringstream words(l);
    std::string w;
    zorUInt32 m = 0;
    while (words >> w) m |= 1u << bit.at(w);
    valid.push_back(m);
  }
  int accepted = 0;
  // Runs through all 2^19 = 524288 combinations, so a mask accepted by mistake is found as surely
  // as one wrongly refused.
  for (zorUInt32 mask = 0; mask < (1u << 19); ++mask) {
    bool expected = mask == 0;
    // Bit 3 is optional with any layout, so 0x7 and 0xF are both accepted. On its own, 0x8 is
    // refused: clearing the bit leaves 0, which is not in the list.
    for (zorUInt32 v : valid) expected = expected || (mask & ~0x8u) == v;
    ASSERT_EQ(checkValidSpkrOut(mask), expected ? 1 : 0) << std::hex << mask;
    accepted += expected;
  }
  // The zero mask plus 16 layouts, each with and without bit 3, makes 33. A layout listed twice
  // would lower the count and fail here.
  EXPECT_EQ(accepted, 1 + 2 * 16);
}

TEST(SpeakerOutMask, ConvertsBitByBit) {
  // Entry b is the full mask for compact bit b. Pairs expand to two bits, such as 0x6 for bit 1,
  // and the order is not ascending: bit 5 gives 0xA000 but bit 6 only 0x180.
  const zorUInt32 full[19] = {0x1,     0x6,    0x18,     0x20,     0x40,     0xA000,    0x180,
                              0x4000,  0x80000, 0x1800,  0x60000,  0x600,    0x10000,   0x300000,
                              0x400000, 0x1800000, 0x2000000, 0xC000000, 0x30000000};
  for (int b = 0; b < 19; ++b) {
    zorUInt32 m = 1u << b;
    // The mask is converted in place, so it has to be set again before each call.
    convertSpkrOut(&m);
    EXPECT_EQ(m, full[b]) << b;
  }
  // Several bits at once must combine: 0x1 | 0x6 | 0x18 | 0x20 = 0x3F.
  zorUInt32 m = 15;
  convertSpkrOut(&m);
  EXPECT_EQ(m, 0x3Fu);
  // The first bit past the 19 known ones is dropped, not passed through.
  m = 1u << 19;
  convertSpkrOut(&m);
  EXPECT_EQ(m, 0u);
}

}  // namespace
