// The configuration record and every Config_* setter. A setter either
// refuses its value (-1001, record untouched) or writes its fields; a
// change-marked write stores a field only when the value differs and then
// marks the player for re-initialisation.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/zor_debug.h"
#include "player/zor_frame_player_config.h"
#include "player/zor_frame_player_instance.h"
#include "zor_frame_player.h"

namespace {

using Instance = ZORDecFramePlayerInstance;
using Config = ZORDecFramePlayerConfig;

// Full-convention bits of each compact bit.
constexpr std::array<zorUInt32, 19> kCompactToFull = {
    0x1,     0x6,      0x18,     0x20,      0x40,     0xA000,  0x180,   0x4000,     0x80000, 0x1800,
    0x60000, 0x600,    0x10000,  0x300000,  0x400000, 0x1800000, 0x2000000, 0xC000000, 0x30000000};

// Layouts the decoder can be asked for, compact, with the LFE bit set.
constexpr std::array<zorUInt32, 16> kSpeakerOutLayouts = {9,   10,  11,   14,   15,   26,   27,   31,
                                                          47,  79,  159,  287,  1039, 2123, 8207, 0x40008};

// Layouts of extra downmix output B, compact, without the LFE bit.
constexpr std::array<zorUInt32, 7> kOutputBLayouts = {0x1, 0x2, 0x40000, 0x3, 0x12, 0x13, 0x6};

// Compact bit 3, which kCompactToFull maps to 0x20. The layout checks set or clear it before
// comparing, so a layout is accepted with or without it.
constexpr zorUInt32 kCompactLfe = 0x8;

// Change-marked writes into one instance.
class Mark {
 public:
  // Holds the instance rather than its configuration, because the re-initialisation flag lies
  // outside the record being edited.
  explicit Mark(Instance *inst) : inst_(inst) {}
  template <typename T, typename V>
  void operator()(T &field, V value) {
    // Converting first means the comparison is made on the value that would be stored. A narrower
    // field would otherwise differ from its own setting and mark the player on each call.
    const T v = static_cast<T>(value);
    if (field != v) {
      field = v;
      // The flag is only ever raised here. Writing an equal value neither raises it nor clears a
      // mark left by an earlier setter.
      inst_->reinitialiseRequired = 1;
    }
  }

 private:
  Instance *inst_;
};

// Runs one setter's edit on a non-null handle: 0, or -1001.
template <typename Edit>
zorInt32 configure(Instance *inst, Edit &&edit) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  Mark mark(inst);
  // The edit receives both the record and the marker. A setter that assigns through the record
  // directly, as the gain and audio description setters do, changes the value without asking for
  // re-initialisation.
  edit(inst->config, mark);
  return ZOR_FRAME_PLAYER_OK;
}

// Runs the edit only when the check holds: 0, or -1001 with nothing written.
template <typename Edit>
zorInt32 configureIf(Instance *inst, bool accepted, Edit &&edit) {
  // The edit does not run when the check fails, so conversions that are valid only for accepted
  // values belong inside the edit and not in the arguments.
  if (inst == nullptr || !accepted) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  return configure(inst, edit);
}

zorInt32 unsupported(const Instance *inst) {
  // A null handle is reported as an argument error first, so callers can tell a bad handle from a
  // feature this player does not offer.
  return inst == nullptr ? ZOR_FRAME_PLAYER_ERR_ARGUMENT : ZOR_FRAME_PLAYER_ERR_UNSUPPORTED;
}

// The closed upper end is fine for ratioToQ30, since 1.0 becomes 2^30 = 1073741824, which still
// fits a signed 32-bit integer.
bool validRatio(double ratio) { return ratio >= 0.0 && ratio <= 1.0; }  // false for NaN

// Q30, toward zero; the caller has bounded the ratio to 0..1.
zorInt32 ratioToQ30(double ratio) { return static_cast<zorInt32>(ratio * 1073741824.0); }

// Writes the gain without a change mark, so it does not raise reinitialiseRequired. With
// audioDescription set, storing a gain also switches audio description on. The record index is not
// checked; the callers pass fixed ZOR_GAIN_* values.
zorInt32 setGain(Instance *inst, int record, zorUInt32 code, bool audioDescription) {
  return configure(inst, [&](Config &c, Mark &) {
    if (audioDescription) c.audioDescription.enabled = 1;
    c.gains[record].gainDb = zorPlayerGainCodeToDb(code);
  });
}

}  // namespace

zorInt32 zorPlayerGainCodeToDb(zorUInt32 code) {
  // Only the low byte counts, read as signed: 0x02 is +2 and 0xFF is -1.
  const zorInt32 v = static_cast<zorInt8>(code & 0xFF);
  // The lowest code has a value of its own, far below the scale: code -127 gives -19506, while
  // -128 gives -36864.
  if (v == -128) return -36864;
  // Each code step is worth 19660 / 128, about 153.6 units, rounded to the nearest: 2 gives 39384
  // >> 7 = 307, and -1 gives -19596 >> 7 = -154, as the shift rounds down.
  return (v * 19660 + 64) >> 7;
}

// Unlike the gain code, the byte is unsigned, so a fade can only attenuate: 0 gives 0 and 255
// gives -2506586 >> 7 = -19583.
zorInt32 zorPlayerFadeCodeToDb(zorUInt32 code) {
  return (static_cast<zorInt32>(code & 0xFF) * -9830 + 64) >> 7;
}

zorInt32 checkValidSpkrOut(zorUInt32 compactMask) {
  // Zero means no particular layout is requested. It skips the table, and convertSpkrOut later
  // turns it into a full mask of 0.
  if (compactMask == 0) return 1;
  // Forcing the LFE bit lets one table entry serve both variants: 0x2 becomes 0xA, which is entry
  // 10. The LFE bit alone, 0x8, matches no entry and is refused.
  const zorUInt32 withLfe = compactMask | kCompactLfe;
  // No entry of the table has more than six bits, so this only turns away early what the search
  // would refuse too. A new layout with seven or more bits would need this limit raised.
  if (std::popcount(withLfe) > 6) return 0;
  for (zorUInt32 layout : kSpeakerOutLayouts)
    if (layout == withLfe) return 1;
  return 0;
}

// Replaces the mask in place, and compact bits above 18 are dropped. 0xF becomes 0x1 | 0x6 | 0x18
// | 0x20 = 0x3F. The conversion must run once only: applied again to 0x3F it would give 0xA07F.
void convertSpkrOut(zorUInt32 *mask) {
  ZOR_CHECK_PTR_VOID(mask);
  zorUInt32 full = 0;
  for (size_t b = 0; b < kCompactToFull.size(); ++b)
    if ((*mask >> b) & 1u) full |= kCompactToFull[b];
  *mask = full;
}

zorInt32 zorPlayerConfigSetSpeakerOutMask(Config *config, zorUInt32 compactMask) {
  ZOR_CHECK_PTR(config, 0);
  // Checks before converting, because the layout table holds compact masks. A refusal leaves both
  // decoder masks as they were.
  if (!checkValidSpkrOut(compactMask)) return 0;
  zorUInt32 full = compactMask;
  convertSpkrOut(&full);
  // Both decoders get the same full mask, written without a change mark.
  // ZORDecFramePlayer_SAPI_Config_Init_SpkrOut marks the change through speakerOutRequest instead.
  config->primaryDecoderConfig.speakerOutMask = full;
  config->secondaryDecoderConfig.speakerOutMask = full;
  return 1;
}

void zorPlayerInitConfig(Config *config) {
  ZOR_CHECK_PTR_VOID(config);
  // Whatever is not set below starts as zero or null, which includes the entries of fields that
  // the setters switch on, such as secondaryAudioEnabled and verifyMode.
  std::memset(config, 0, sizeof(*config));
  config->secondaryMixingEnabled = 1;
  config->outputBitWidth = 24;
  for (zorPlayerGainRecord &g : config->gains) {
    g.gainDb = 0;
    g.outputGain = 0;
    g.ramp = zorGainRamp{1, 0, 0, 1, 0};
  }
  config->max6ChannelMode = 1;
  zorDecoderInitConfig(&config->primaryDecoderConfig);
  zorDecoderInitConfig(&config->secondaryDecoderConfig);
  zorMixingInitConfig(&config->mixingConfig);
  config->extraDownmixOutputBEnabled = 0;
  zorDownmixerInitConfig(&config->downmixerConfig2);
  // Has to follow zorDecoderInitConfig for the primary decoder, whose defaults are copied here.
  // These three values are copied once: the setters that later change the source fields do not
  // write downmixerConfig2.
  config->downmixerConfig2.lfeIntoFront = config->primaryDecoderConfig.lfeDownmixedIntoFront;
  // Still 0 from the memset at this point; a layout for output B arrives only through its own
  // setter.
  config->downmixerConfig2.speakerOutMask = config->extraDownmixOutputBSpeakerOut;
  config->downmixerConfig2.analogCompensation = config->primaryDecoderConfig.analogCompensation;
  config->extraDownmixOutputAEnabled = 0;
  zorDownmixerInitConfig(&config->downmixerConfig1);
  zorDialNormInitConfig(&config->dialNormConfig);
  zorDRCInitConfig(&config->drcConfig);
  zorTransEncoderInitConfig(&config->transEncoderConfig);
  config->thirdPartyPostProcessingCallback = nullptr;
  config->thirdPartyPostProcessingUserData = nullptr;
  // Takes no configuration, so its effect is not confined to this record. A call to
  // ZORDecFramePlayer_SAPI_Config_Init_DisableSreenReport has to come after initialisation to
  // last.
  zorDebugEnableAllPriorities();
}

// ---- The setters ----

zorInt32 ZORDecFramePlayer_SAPI_Config_Init(Instance *inst) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  zorPlayerInitConfig(&inst->config);
  // Marked unconditionally, since the whole record is rewritten without comparing fields.
  // digitalRaw lies in the instance, outside the record, and keeps its value.
  inst->reinitialiseRequired = 1;
  return ZOR_FRAME_PLAYER_OK;
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(Instance *inst) {
  // Sets two separate flags. The multiple-asset setter raises only the first of them, so secondary
  // audio can be enabled without secondary decoding.
  return configure(inst, [](Config &c, Mark &m) {
    m(c.secondaryAudioEnabled, 1);
    m(c.secondaryDecodeEnabled, 1);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DecodeOnly96KFrom192(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.primaryDecoderConfig.decodeOnly96kFrom192k, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(Instance *inst) {
  // Core only, core substream only and multiple-asset decoding exclude one another. Each of their
  // setters clears the other two, so the last call wins.
  return configure(inst, [](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.decodeOnlyCore, 1);
    m(c.primaryDecoderConfig.decodeOnlyCoreSubstream, 0);
    m(c.multiAssetDecode, 0);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCoreSubStream(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.decodeOnlyCore, 0);
    m(c.primaryDecoderConfig.decodeOnlyCoreSubstream, 1);
    m(c.multiAssetDecode, 0);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_CoreInterpx2(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.primaryDecoderConfig.coreInterpolationX2, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_MultipleAssetDecode(Instance *inst) {
  // Clearing the two core-only flags keeps the modes exclusive. secondaryAudioEnabled is raised
  // here but not lowered again when a core-only setter later turns multiple-asset decoding off.
  return configure(inst, [](Config &c, Mark &m) {
    m(c.secondaryAudioEnabled, 1);
    m(c.multiAssetDecode, 1);
    m(c.primaryDecoderConfig.decodeOnlyCore, 0);
    m(c.primaryDecoderConfig.decodeOnlyCoreSubstream, 0);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_LFE_DMixIntoFront(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.primaryDecoderConfig.lfeDownmixedIntoFront, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_AudioPresentation(Instance *inst, zorInt32 substreamId,
                                                              zorInt32 presentation) {
  // Stores both values as given, without a range check.
  // ZORDecFramePlayer_SAPI_Config_SetSubstreamID and
  // ZORDecFramePlayer_SAPI_Config_SetAudioPresentationNumber write the same two fields one at a
  // time.
  return configure(inst, [=](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.substreamId, substreamId);
    m(c.primaryDecoderConfig.audioPresentation, presentation);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_ActiveReplacementSet(Instance *inst, zorUInt32 channelSet,
                                                                 zorUInt32 value) {
  // A channel set of 0 must be refused, because groupIndex 0 is what marks an entry as free.
  return configureIf(inst, channelSet >= 1 && channelSet <= 3 && value <= 15, [=](Config &c, Mark &m) {
    for (zorDecoderReplacementPair &pair : c.primaryDecoderConfig.replacement) {
      // Takes the first free entry and stops. Repeating a channel set fills another entry instead
      // of changing the earlier one, and once all entries are taken nothing is written, though the
      // result is still 0.
      if (pair.groupIndex != 0) continue;
      m(pair.groupIndex, channelSet);
      m(pair.channelSetIndex, value);
      return;
    }
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_UpSampleRate(Instance *inst, zorUInt32 rate) {
  return configure(inst, [=](Config &c, Mark &m) { m(c.primaryDecoderConfig.upSampleRate, rate); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(Instance *inst, zorUInt32 flag) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  // Stored beside the configuration, so it neither raises reinitialiseRequired nor is reset by
  // ZORDecFramePlayer_SAPI_Config_Init.
  inst->digitalRaw = flag;
  return ZOR_FRAME_PLAYER_OK;
}

// Above 100 % the per-sample DRC gain update overflows.
zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(Instance *inst, zorUInt32 percent) {
  return configureIf(inst, percent <= 100,
                     [=](Config &c, Mark &m) { m(c.drcConfig.percentage, static_cast<zorInt32>(percent)); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableZORES61Matrix(Instance *inst) { return unsupported(inst); }

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.dialNormConfig.enable, 0); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(Instance *inst) {
  // The same as choosing mode 0 in ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncodeMode, and
  // it overwrites a mode chosen there before.
  return configure(inst, [](Config &c, Mark &m) {
    m(c.transEncoderConfig.enabled, 1);
    m(c.transEncoderConfig.mode, 0);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncodeMode(Instance *inst, zorUInt32 mode) {
  return configureIf(inst, mode <= 1, [=](Config &c, Mark &m) {
    m(c.transEncoderConfig.enabled, 1);
    m(c.transEncoderConfig.mode, mode);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.spdifOutput, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(Instance *inst, zorUInt32 mask) {
  // The null test must come first, since the second operand uses the instance. By the time it
  // succeeds, both decoders already hold the full mask.
  if (inst == nullptr || !zorPlayerConfigSetSpeakerOutMask(&inst->config, mask))
    return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  // Keeps the request in compact form beside the converted one: 0xF is stored here as 0xF while
  // the decoders hold 0x3F. Comparing the requests is what detects a new layout.
  return configure(inst, [=](Config &c, Mark &m) { m(c.speakerOutRequest, mask); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_MixOutMode(Instance *inst, zorUInt32 mode) {
  // A mode above 2 falls back to 0 and still succeeds, unlike the neighbouring setters, which
  // refuse values out of range.
  return configure(inst, [=](Config &c, Mark &m) { m(c.mixOutMode, mode > 2 ? 0 : mode); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_PlayerDecOut(Instance *inst, zorUInt32 value) {
  return configureIf(inst, value <= 2, [=](Config &c, Mark &m) { m(c.playerDecOut, value); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_MixerPeakLimiter(Instance *inst, zorUInt32 type) {
  return configureIf(inst, type <= 2, [=](Config &c, Mark &m) { m(c.mixerPeakLimiter, type); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DisableSreenReport(Instance *inst) {
  if (inst == nullptr) return ZOR_FRAME_PLAYER_ERR_ARGUMENT;
  // Acts on the debug output rather than on this player; the handle is only tested for null.
  zorDebugDisablePriority(ZOR_DEBUG_DETAIL);
  zorDebugDisablePriority(ZOR_DEBUG_INFO);
  return ZOR_FRAME_PLAYER_OK;
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_DisableDecDefaultSpkrRemap(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.primaryDecoderConfig.defaultSpeakerRemapDisabled, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_LimitSecDecodeToStereo(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.limitSecondaryDecodeToStereo, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableAnalogCompensation(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.analogCompensation, 1);
    m(c.secondaryDecoderConfig.analogCompensation, 1);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Auto_Fade_In_Start(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.autoFadeInStart, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Verify_Mode(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.verifyMode, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Force24BitLFESynthesis(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.force24BitLfeSynthesis, 1);
    m(c.secondaryDecoderConfig.force24BitLfeSynthesis, 1);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Disable_Transcode_FadeIn(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.transEncoderConfig.fadeInDisabled, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(Instance *inst) {
  // Also raises the trans-encoder's own flag, so it covers what
  // ZORDecFramePlayer_SAPI_Config_Init_Disable_Transcode_FadeIn does.
  return configure(inst, [](Config &c, Mark &m) {
    m(c.disableAllFadeIn, 1);
    m(c.transEncoderConfig.fadeInDisabled, 1);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_ThirdPartyPostProcessingCallback(
    Instance *inst, ZORDecFramePlayerPostProcessingCallback callback, void *userData) {
  // Both pointers are stored as given, and a null callback is accepted. Whatever userData points
  // to must stay valid while the callback can run. Changing userData alone also marks the player.
  return configure(inst, [=](Config &c, Mark &m) {
    m(c.thirdPartyPostProcessingCallback, callback);
    m(c.thirdPartyPostProcessingUserData, userData);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_StereoToPax6(Instance *inst) { return unsupported(inst); }

zorInt32 ZORDecFramePlayer_SAPI_Config_SetPax6CGAINRatio(Instance *inst, double ratio) {
  (void)ratio;
  return unsupported(inst);
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetPax6Mode(Instance *inst, zorUInt32 mode) {
  (void)mode;
  return unsupported(inst);
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetSubstreamID(Instance *inst, zorInt32 id) {
  return configure(inst, [=](Config &c, Mark &m) { m(c.primaryDecoderConfig.substreamId, id); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioPresentationNumber(Instance *inst, zorInt32 number) {
  return configure(inst, [=](Config &c, Mark &m) { m(c.primaryDecoderConfig.audioPresentation, number); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_EnableLossyMode(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.primaryDecoderConfig.mode, 0); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_EnableLosslessMode(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.primaryDecoderConfig.mode, 1); });
}

// The width becomes a shift count of the output stage.
zorInt32 ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(Instance *inst, zorUInt32 width) {
  // Zero is accepted as well. After the check the value is at most 32, so the 0xFFFF mask leaves
  // it unchanged.
  return configureIf(inst, width <= 32, [=](Config &c, Mark &m) { m(c.outputBitWidth, width & 0xFFFF); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_EnableDownmix(Instance *inst) {
  // Switches both decoders together, as the disabling counterpart does, so that they cannot drift
  // apart through this pair of calls.
  return configure(inst, [](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.downmixEnabled, 1);
    m(c.secondaryDecoderConfig.downmixEnabled, 1);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_DisableDownmix(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.downmixEnabled, 0);
    m(c.secondaryDecoderConfig.downmixEnabled, 0);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetSoundfieldIndex(Instance *inst, zorInt32 index) {
  return configure(inst, [=](Config &c, Mark &m) { m(c.primaryDecoderConfig.soundFieldIndex, index); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SecondaryMixing_EnableHDDVDMixing(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.mixingConfig.hdDvdMixing, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SecondaryMixing_DisableHDDVDMixing(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.mixingConfig.hdDvdMixing, 0); });
}

// A NaN or a ratio of 2 or more has no Q30 value.
zorInt32 ZORDecFramePlayer_SAPI_Config_SecondaryMixing_SetUserMixRatio(Instance *inst, double ratio) {
  // The conversion sits inside the edit, after the check, because converting a NaN or an oversized
  // double to an integer is undefined. 0.25 is stored as 268435456, and 0.1 as 107374182, cut
  // toward zero.
  return configureIf(inst, validRatio(ratio),
                     [=](Config &c, Mark &m) { m(c.mixingConfig.userMixRatio, ratioToQ30(ratio)); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_EnableHDDVDMixing(Instance *inst, double ratio) {
  // All or nothing: a ratio outside 0..1 leaves the mixing switch untouched too.
  return configureIf(inst, validRatio(ratio), [=](Config &c, Mark &m) {
    m(c.mixingConfig.hdDvdMixing, 1);
    m(c.mixingConfig.userMixRatio, ratioToQ30(ratio));
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_Solo_Primary(Instance *inst) {
  // Primary and secondary solo share one field, with values 1 and 2, so the later call replaces
  // the earlier one. Neither setter writes 0.
  return configure(inst, [](Config &c, Mark &m) { m(c.mixingConfig.solo, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_Solo_Secondary(Instance *inst) {
  return configure(inst, [](Config &c, Mark &m) { m(c.mixingConfig.solo, 2); });
}

// The index reads four-entry arrays of the mixer.
zorInt32 ZORDecFramePlayer_SAPI_Config_SetSecondaryMixOutIndex(Instance *inst, zorUInt32 index) {
  return configureIf(inst, index <= 3, [=](Config &c, Mark &m) { m(c.mixingConfig.mixOutConfigIndex, index); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(Instance *inst, zorUInt32 mask) {
  // Zero stands for compact 0x2, which becomes full mask 0x6. The test is on the whole mask, so
  // 0x8 alone is not replaced and is refused below.
  if (mask == 0) mask = 0x2;
  bool known = false;
  // The LFE bit is ignored for the match only. It stays in the mask that is converted: 0xA matches
  // layout 0x2 and is stored as 0x6 | 0x20 = 0x26.
  for (zorUInt32 layout : kOutputBLayouts) known = known || (mask & ~kCompactLfe) == layout;
  zorUInt32 full = mask;
  // Runs before the verdict is applied, which is harmless because it changes only the local copy.
  convertSpkrOut(&full);
  return configureIf(inst, known, [=](Config &c, Mark &m) {
    m(c.extraDownmixOutputBEnabled, 1);
    m(c.extraDownmixOutputBSpeakerOut, full);
    // Output A is switched on together with output B, although the mask describes B alone.
    m(c.extraDownmixOutputAEnabled, 1);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetActivatedPrimaryAssets(Instance *inst, const zorUInt8 *masks) {
  // The caller's array must hold ZOR_DECODER_MAX_SUBSTREAMS entries, as that many are read. They
  // are copied, so the array may be reused afterwards, and a single differing entry is enough to
  // mark the player.
  return configureIf(inst, masks != nullptr, [=](Config &c, Mark &m) {
    m(c.primaryDecoderConfig.activatedAssetsFlag, 1);
    for (int i = 0; i < ZOR_DECODER_MAX_SUBSTREAMS; ++i) m(c.primaryDecoderConfig.activatedAssetMasks[i], masks[i]);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetActivatedSecondaryAssets(Instance *inst, const zorUInt8 *masks) {
  return configureIf(inst, masks != nullptr, [=](Config &c, Mark &m) {
    m(c.secondaryDecoderConfig.activatedAssetsFlag, 1);
    for (int i = 0; i < ZOR_DECODER_MAX_SUBSTREAMS; ++i)
      m(c.secondaryDecoderConfig.activatedAssetMasks[i], masks[i]);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(Instance *inst) {
  // Leaves the secondary audio flags as they are, so both kinds of setting can be on in the record
  // at once.
  return configure(inst, [](Config &c, Mark &m) { m(c.primaryDecodeOnly, 1); });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioUserGain(Instance *inst, zorUInt32 code) {
  return setGain(inst, ZOR_GAIN_CLEAN_AUDIO_USER, code, false);
}
zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioFront(Instance *inst, zorUInt32 code) {
  return setGain(inst, ZOR_GAIN_CLEAN_AUDIO_FRONT, code, false);
}
zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioCenter(Instance *inst, zorUInt32 code) {
  return setGain(inst, ZOR_GAIN_CLEAN_AUDIO_CENTRE, code, false);
}
zorInt32 ZORDecFramePlayer_SAPI_Config_SetCleanAudioSurround(Instance *inst, zorUInt32 code) {
  return setGain(inst, ZOR_GAIN_CLEAN_AUDIO_SURROUND, code, false);
}
zorInt32 ZORDecFramePlayer_SAPI_Config_SetSecondaryUserGain(Instance *inst, zorUInt32 code) {
  return setGain(inst, ZOR_GAIN_SECONDARY_USER, code, false);
}
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFront(Instance *inst, zorUInt32 code) {
  // Passing true makes the three audio description gains enable the feature as a side effect,
  // which the clean audio and secondary user gains do not.
  return setGain(inst, ZOR_GAIN_AD_FRONT, code, true);
}
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionCenter(Instance *inst, zorUInt32 code) {
  return setGain(inst, ZOR_GAIN_AD_CENTRE, code, true);
}
zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionSurround(Instance *inst, zorUInt32 code) {
  return setGain(inst, ZOR_GAIN_AD_SURROUND, code, true);
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFade(Instance *inst, zorUInt32 code) {
  return configure(inst, [=](Config &c, Mark &) {
    c.audioDescription.enabled = 1;
    // Uses the unsigned fade scale rather than the signed gain scale, so code 0xFF is the deepest
    // cut here and not a small one.
    c.gains[ZOR_GAIN_AD_FADE].gainDb = zorPlayerFadeCodeToDb(code);
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan(Instance *inst, zorUInt32 code) {
  return configure(inst, [=](Config &c, Mark &) {
    c.audioDescription.enabled = 1;
    c.audioDescription.panEnabled = 1;
    c.audioDescription.panPresent = 1;
    // Only the low byte is kept, so 0x1FF is stored as 0xFF.
    c.audioDescription.panValue = code & 0xFF;
  });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_EnableAudioDescription(Instance *inst) {
  return configure(inst, [](Config &c, Mark &) { c.audioDescription.enabled = 1; });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_DisableAudioDescription(Instance *inst) {
  // Gains, fade and pan stay stored and apply again after re-enabling. Any later audio description
  // gain, fade or pan setter switches the feature back on.
  return configure(inst, [](Config &c, Mark &) { c.audioDescription.enabled = 0; });
}

zorInt32 ZORDecFramePlayer_SAPI_Config_SetMax6ChannelMode(Instance *inst, zorUInt32 mode) {
  return configure(inst, [=](Config &c, Mark &m) { m(c.max6ChannelMode, mode); });
}

// ---- Queries ----

zorInt32 ZORDecFramePlayer_SAPI_Config_Is_MultipleAssetDecode_Enabled(const Instance *inst) {
  // Returns 0 for a null handle, so the answer can be used directly as a condition.
  return inst == nullptr ? 0 : static_cast<zorInt32>(inst->config.multiAssetDecode);
}

zorInt32 ZORDecFramePlayer_SAPI_Config_IsMultiAssetDecodeEnabled(const Instance *inst) {
  // Reads the same field as the query above but reports a null handle as a negative error. Callers
  // must compare with 1 or test the sign, since the error is nonzero too.
  return inst == nullptr ? ZOR_FRAME_PLAYER_ERR_ARGUMENT : static_cast<zorInt32>(inst->config.multiAssetDecode);
}

zorInt32 ZORDecFramePlayer_SAPI_Config_IsSecondaryAudioEnabled(const Instance *inst) {
  return inst == nullptr ? ZOR_FRAME_PLAYER_ERR_ARGUMENT
                         : static_cast<zorInt32>(inst->config.secondaryAudioEnabled);
}

zorInt32 ZORDecFramePlayer_SAPI_Config_IsForceMonoOutput(const Instance *inst) {
  return inst == nullptr ? 0 : static_cast<zorInt32>(inst->config.forceMonoOutput);
}

zorInt32 ZORDecFramePlayer_SAPI_Config_ArePrimaryDecoderDefaultSpeakersNotRemapped(const Instance *inst) {
  return inst == nullptr ? 0 : static_cast<zorInt32>(inst->config.primaryDecoderConfig.defaultSpeakerRemapDisabled);
}
