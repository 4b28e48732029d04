// The option line of the system properties and the property switches, read
// by the initialiser into the decoder-options record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/omx_client.h"
#include "node_root.h"
#include "player/zor_frame_player_instance.h"
#include "support/output_capture.h"
#include "zor_android_properties.h"
#include "zor_omx_options.h"

namespace {

using Options = OMX_AUDIO_PARAM_ZORDECOPTIONSTYPE;
using Field = OMX_U32 Options::*;

// Sets the line across the three option properties, 91 characters each.
void setOptionLine(const std::string &line) {
  // The order matters: the pieces are joined again in this order, so a token may run across a
  // boundary between two properties.
  const char *names[3] = {"media.libplayer.zordecopt", "media.libplayer.zordecopt_more",
                          "media.libplayer.zordecopt_more1"};
  // A line of 200 characters is split into 91, 91 and 18. A piece that would start at or past the
  // end is passed as null. The three hold 273 characters together, and anything beyond that is not
  // set.
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t at = k * 91;
    zorAndroidPropertySet(names[k], at < line.size() ? line.substr(at, 91).c_str() : nullptr);
  }
}

// What one initialiser run left in the component's context, copied out so that it can be checked
// after the component is gone.
struct Read {
  Options options;
  OMX_U32 cert, sec, timed, applied;
  std::vector<zorOmxTimedSetting> table;
  std::string log;
};

// Runs one component on the given option line and extra properties. The properties are set before
// the component is constructed, because its initialiser is what reads them. They are cleared
// before and after, so that nothing carries over between cases.
Read readWith(const std::string &line, const std::vector<std::pair<const char *, const char *>> &props = {}) {
  zorAndroidPropertiesClear();
  setOptionLine(line);
  for (const auto &p : props) zorAndroidPropertySet(p.first, p.second);
  Read r{};
  // The capture starts before the component exists, so the messages of the initialiser are in the
  // log.
  zortest::OutputCapture capture;
  {
    zortest::Component component;
    EXPECT_EQ(component.initResult(), OMX_ErrorNone);
    r.options = component.ctx()->decoderOptions;
    const omxZORDecContext *ctx = component.ctx();
    r.cert = ctx->dump_wav_flag_cert;
    r.sec = ctx->sec_dec_flag;
    r.timed = ctx->ParaSetNum;
    r.applied = ctx->ParaSetApplied;
    // ParaSetNum is the number of filled entries, so the copy takes just those and not the whole
    // fixed array.
    r.table.assign(ctx->ParaSetDuringDecing, ctx->ParaSetDuringDecing + ctx->ParaSetNum);
  }
  // The inner block has ended by now, so the log also covers the component's destruction.
  r.log = capture.text();
  zorAndroidPropertiesClear();
  return r;
}

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

TEST(OptionLine, CasesTable) {
  // The record for an empty line is the baseline for cases that must not change it, so it must
  // itself come from a run outside certification.
  const Read plain = readWith("");
  ASSERT_EQ(plain.cert, 0u);
  struct Case {
    std::string line;
    OMX_U32 cert, sec;
    // Pointers to members let one table name different fields of the record; each is checked
    // against the number beside it.
    std::vector<std::pair<Field, OMX_U32>> fields;  // empty: the record is the default one
    std::vector<std::string> logged, notLogged;
    // The defaults of 0 are checked too: a case that gives no count or mask expects that nothing
    // was stored there.
    OMX_U32 replaceSets = 0;
    OMX_U32 mask[4] = {0, 0, 0, 0};
  };
  // Start of the warning for a group outside 1 to 3; each case adds the refused number.
  const std::string fade = "WARNING:Invalid replacement group index designated =";
  // Without -log the options are echoed but not applied, as the first two rows show. Numbers are
  // bounded in several ways: channel set text 000000015999 is cut to 000000015 and gives 15, while
  // 16 is refused; asset mask 300 is kept in one byte, so 300 - 256 = 44; bit width 99999999999
  // saturates at 2147483647 and is then ignored, leaving 24. Text before the dash is skipped, so
  // ab-drc7 acts as -drc7, but a dash inside a token does not start a new option, so -drc50-lfe1
  // sets just the percentage.
  const std::vector<Case> cases = {
      {"-drc50 -spkr2", 0, 0, {}, {"dec_opt_prop:-drc50 -spkr2\n", "multipleassetdecodeMenu/0"}, {"argv["}},
      {"-drc50 -spkr2 -log", 1, 0, {{&Options::nDRCPercent, 50}, {&Options::nSpkrOut, 2}, {&Options::nOutputBitWidth, 24}},
       {"Dump mode detect-->start certifation mode setting...", "argv[0]:--DRCPercent50\n", "argv[1]:--SpkrOut2\n",
        "argv[2]:-log\n", "Dump mode detect-->certifation mode setting finished..."},
       {"multipleassetdecodeMenu/"}},
      {"-drc50 -spkr2 -b16 -log", 1, 0, {{&Options::nOutputBitWidth, 16}}, {}, {}},
      {"-ndial0 -log", 1, 0, {{&Options::bDialNorm, 0}}, {}, {}},
      {"-ndial1 -log", 1, 0, {{&Options::bDialNorm, 1}}, {}, {}},
      {"-apst2_5 -log", 1, 0, {{&Options::nSubstreamIndex, 2}, {&Options::nPresentationIndex, 5}}, {}, {}},
      {"-apst0_0 -log", 1, 0, {{&Options::nSubstreamIndex, 0}, {&Options::nPresentationIndex, 0}}, {}, {}},
      {"-rs2_7 -log", 1, 0, {}, {"ReplaceSet Grp/2 ChSet/7"}, {"WARNING"}, 1},
      {"-rs4_7 -log", 1, 0, {}, {fade + "4.\n"}, {"chset", "ReplaceSet Grp"}},
      {"-rs2_16 -log", 1, 0, {}, {"WARNING:Invalid active replacement chset index designated =16.\n"},
       {"group index", "ReplaceSet Grp"}},
      {"-rs0_99 -log", 1, 0, {}, {fade + "0.\n", "chset index designated =99."}, {}},
      // A third accepted pair has no room in the record.
      {"-rs1_1 -rs2_2 -rs3_3 -log", 1, 0, {}, {"only 2 replacement sets, Grp/3 ChSet/3 ignored"}, {}, 2},
      // The channel set reads at most nine characters.
      {"-rs1_000000015999 -log", 1, 0, {}, {"ReplaceSet Grp/1 ChSet/15"}, {}, 1},
      {"-aamk5 -log", 1, 0, {{&Options::bActiveAssetMask, 1}}, {"set --Activeassetmask"}, {}, 0, {5, 0, 0, 0}},
      {"-aamk2/7 -log", 1, 0, {{&Options::bActiveAssetMask, 1}}, {}, {}, 0, {0, 0, 7, 0}},
      {"-aamk3/300 -log", 1, 0, {{&Options::bActiveAssetMask, 1}}, {}, {}, 0, {0, 0, 0, 44}},
      {"-aamk9/1 -log", 1, 0, {{&Options::bActiveAssetMask, 0}}, {"asset mask byte index 9 ignored"}, {}},
      {"-drc50-lfe1 -log", 1, 0, {{&Options::nDRCPercent, 50}, {&Options::bLFEDmixIntoFront, 0}},
       {"argv[0]:--DRCPercent50-lfe1\n"}, {}},
      {"-lfe1 -log", 1, 0, {{&Options::bLFEDmixIntoFront, 1}}, {}, {}},
      {"--SpkrOut2 -log", 1, 0, {{&Options::nSpkrOut, 0}}, {"argv[0]:\n"}, {}},
      {"-b99999999999 -log", 1, 0, {{&Options::nOutputBitWidth, 24}}, {"output bit width 2147483647 ignored"}, {}},
      {"-b1 -log", 1, 0, {{&Options::nOutputBitWidth, 24}}, {"output bit width 1 ignored"}, {}},
      {"-masd -acmp -ndspkrmp -oc -digp -pridec -spdifoutput -log", 1, 0,
       {{&Options::bMultipleAssetDecode, 1}, {&Options::bAnalogComp, 1}, {&Options::bNoDecDefaultSpkrRemap, 1},
        {&Options::bDecodeOnlyCore, 1}, {&Options::bDigDeliveryParser, 1}, {&Options::bPrimaryDecOnly, 1},
        {&Options::bSpdifOutput, 1}},
       {"argv[6]:-spdifoutput\n"}, {}},
      {"-mulmo3 -tranen1 -log", 1, 0,
       {{&Options::bMultDmixOutput, 1}, {&Options::nMultDmixOutputMask, 3}, {&Options::bTransEncode, 1},
        {&Options::nTransEncodeMode, 1}},
       {}, {}},
      {"-sec", 0, 1, {}, {"enable -secondarydecoder"}, {}},
      {"ab-drc7 -log", 1, 0, {{&Options::nDRCPercent, 7}}, {"argv[0]:--DRCPercent7\n"}, {}},
      // More than 128 arguments: the rest are not kept.
      {"-log " + repeat("- ", 134), 1, 0, {}, {"more than 128 options", "argv[127]:\n"}, {"argv[128]"}},
      // A 270-character token spanning the three properties does not fit an argument.
      {"-log -drc" + repeat("5", 261), 1, 0, {{&Options::nDRCPercent, plain.options.nDRCPercent}},
       {"option of 265 characters ignored", "argv[1]:\n"}, {}},
      {"-log -fn" + repeat("n", 200), 1, 0, {}, {"file name of 200 characters ignored"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // Each case gets a component of its own, so settings from one line cannot reach the next.
    const Read r = readWith(c.line);
    EXPECT_EQ(r.cert, c.cert);
    EXPECT_EQ(r.sec, c.sec);
    // These cases compare the whole record byte for byte, which also catches a change to a field
    // that no row names. The -sec row is among them: it raises its own flag and leaves the record
    // alone.
    if (c.cert == 0 && c.fields.empty()) {
      EXPECT_EQ(std::memcmp(&r.options, &plain.options, sizeof r.options), 0);
    }
    for (const auto &f : c.fields) EXPECT_EQ(r.options.*(f.first), f.second);
    EXPECT_EQ(r.options.nReplaceSets, c.replaceSets);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(r.options.activeAssetMask[b], c.mask[b]) << b;
    // On a miss the full log is printed, since the wanted text alone would not show what was
    // written instead.
    for (const std::string &s : c.logged) EXPECT_NE(r.log.find(s), std::string::npos) << s << "\n" << r.log;
    for (const std::string &s : c.notLogged) EXPECT_EQ(r.log.find(s), std::string::npos) << s;
  }
}

TEST(OptionLine, ReplaceSetsKeepTheirPairs) {
  // Group 4 is refused and takes up no entry, so the pair 3 and 15 lands in entry 1. By the time
  // -rs2_2 is read, both entries are taken and it is dropped.
  const Read r = readWith("-rs1_1 -rs4_0 -rs3_15 -rs2_2 -log");
  ASSERT_EQ(r.options.nReplaceSets, 2u);
  EXPECT_EQ(r.options.replaceSets[0].nGroup, 1u);
  EXPECT_EQ(r.options.replaceSets[0].nChSet, 1u);
  EXPECT_EQ(r.options.replaceSets[1].nGroup, 3u);
  EXPECT_EQ(r.options.replaceSets[1].nChSet, 15u);
}

TEST(OptionLine, TimedSettings) {
  struct Case {
    std::string line;
    std::vector<zorOmxTimedSetting> table;
    std::string logged;
  };
  // A -dsmp position belongs to the next entry of the table and does not carry on to later ones:
  // in the second row -3 goes with the -cact entry, and the -casr entry after it is back at 0.
  // Positions and values may be negative. The options -adfd300 and -cafr128 add no entry, so the
  // first row ends with one entry and the second with three.
  const std::vector<Case> cases = {
      {"-dsmp4800 -adct-6 -adfd300 -log",
       {{4800, 1, -6, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionCenter}},
       "] i/0 type/1 val/-6\n"},
      {"-adsp255 -dsmp-3 -cact-128 -cafr128 -casr5 -log",
       {{0, 0, 255, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan},
        {-3, 9, -128, ZORDecFramePlayer_SAPI_Config_SetCleanAudioCenter},
        {0, 8, 5, ZORDecFramePlayer_SAPI_Config_SetCleanAudioSurround}},
       "] i/2 type/8 val/5\n"},
      {"-adsr1 -adsf2 -adus3 -cadu4 -log",
       {{0, 2, 1, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionSurround},
        {0, 3, 2, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFront},
        {0, 5, 3, ZORDecFramePlayer_SAPI_Config_SetSecondaryUserGain},
        {0, 6, 4, ZORDecFramePlayer_SAPI_Config_SetCleanAudioUserGain}},
       ""},
      // The table holds 32; the rest are dropped with a warning.
      {repeat("-adsp1 ", 38) + "-log", std::vector<zorOmxTimedSetting>(32, {0, 0, 1, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan}),
       "more than 32 timed settings"},
      // A position after a full table has no entry to go to.
      {repeat("-adsp1 ", 32) + "-dsmp777 -log",
       std::vector<zorOmxTimedSetting>(32, {0, 0, 1, ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan}),
       "more than 32 timed settings"},
      // Outside certification nothing is read.
      {"-dsmp4800 -adct-6", {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const Read r = readWith(c.line);
    // The sizes must agree before the loop indexes both tables, so a mismatch ends the test here.
    ASSERT_EQ(r.table.size(), c.table.size());
    for (std::size_t k = 0; k < c.table.size(); ++k) {
      EXPECT_EQ(r.table[k].samples, c.table[k].samples) << k;
      EXPECT_EQ(r.table[k].type, c.table[k].type) << k;
      EXPECT_EQ(r.table[k].value, c.table[k].value) << k;
      // Each entry carries the player function that will apply its value, so the type number and
      // the function have to match.
      EXPECT_EQ(r.table[k].setter, c.table[k].setter) << k;
    }
    EXPECT_NE(r.log.find(c.logged), std::string::npos) << r.log;
    EXPECT_EQ(r.applied, 0u);  // nothing written past the table
  }
}

TEST(OptionLine, PropertySwitchesOutsideCertification) {
  using Props = std::vector<std::pair<const char *, const char *>>;
  struct Case {
    Props props;
    // Text for the digital_raw node; null means the node does not exist during the run.
    const char *digitalRaw;
    std::vector<std::pair<Field, OMX_U32>> fields;
    // When true, the context's speaker mask must be 0. When false, the mask is not checked at all.
    bool speakerMaskCleared;
  };
  // The value of persist.sys.zordecopt is one more than the encoder mode: 2 gives mode 1 and 1
  // gives mode 0, with encoding enabled in both. For the asset switch "true" counts as on and
  // "yes" does not. Node values 1 and 2 both turn on the S/PDIF output, and the trailing newline
  // in the node text does no harm to the number.
  const std::vector<Case> cases = {
      {{{"persist.sys.zordecopt", "2"}}, nullptr,
       {{&Options::TransCodeMode_Memu, 2}, {&Options::bTransEncode, 1}, {&Options::nTransEncodeMode, 1}}, false},
      {{{"persist.sys.zordecopt", "1"}}, nullptr,
       {{&Options::TransCodeMode_Memu, 1}, {&Options::bTransEncode, 1}, {&Options::nTransEncodeMode, 0}}, false},
      {{{"persist.sys.zorMulAsset", "true"}}, nullptr, {{&Options::multipleassetdecodeMenu, 1}}, false},
      {{{"persist.sys.zorMulAsset", "yes"}}, nullptr, {{&Options::multipleassetdecodeMenu, 0}}, false},
      {{{"media.multich.support.info", "hdmi8"}}, "0\n",
       {{&Options::MultPCMOutMode, 1}, {&Options::nSpkrOut, 0}, {&Options::nDigitalRaw, 0}}, true},
      {{{"media.multich.support.info", "hdmi6"}}, "1\n",
       {{&Options::MultPCMOutMode, 0}, {&Options::nDigitalRaw, 1}, {&Options::bSpdifOutput, 1}}, false},
      {{{"media.libplayer.zorMulChPcm", "1"}}, "2\n", {{&Options::MultPCMOutMode, 1}, {&Options::bSpdifOutput, 1}},
       true},
      // In certification the switches are not read.
      {{{"media.libplayer.zordecopt", "-log"}, {"persist.sys.zorMulAsset", "1"}}, nullptr,
       {{&Options::multipleassetdecodeMenu, 0}}, false},
  };
  for (const Case &c : cases) {
    // Declared before the component, so the temporary nodes are still in place while the component
    // shuts down.
    zortest::NodeRoot root;
    // The node has to be written before the component is constructed, as the initialiser reads it.
    if (c.digitalRaw) root.write("/sys/class/audiodsp/digital_raw", c.digitalRaw);
    zorAndroidPropertiesClear();
    for (const auto &p : c.props) zorAndroidPropertySet(p.first, p.second);
    {
      zortest::Component component;
      ASSERT_EQ(component.initResult(), OMX_ErrorNone);
      for (const auto &f : c.fields) EXPECT_EQ(component.ctx()->decoderOptions.*(f.first), f.second) << c.props[0].first;
      if (c.speakerMaskCleared) {
        EXPECT_EQ(component.ctx()->speakerMask, 0u);
      }
    }
    // The properties are also cleared at the top of the loop, because a failed ASSERT returns
    // before reaching this line.
    zorAndroidPropertiesClear();
  }
}

TEST(OptionLine, SplitterExpandsAndReportsAllocationFailure) {
  // Calls the splitter directly, without a component. An option it does not expand still takes a
  // place in the list as an empty string, which keeps the argument numbers in step with the line:
  // ab-c and -sec give entries 1 and 2. The last two tokens add one empty entry between them.
  const char line[] = "-fnmovie.wav ab-c -sec -log -spkr10 -upfs48000 -";
  // Not initialised: only the first argc entries hold pointers after the call.
  char *argv[ZOR_OMX_MAX_ARGS];
  int argc = 0;
  OMX_U32 cert = 0, sec = 0;
  ASSERT_EQ(get_argv_argc(line, static_cast<int>(std::strlen(line)), &argc, argv, &cert, &sec), 1);
  // The splitter itself raises both flags while it reads the line, before any argument is
  // interpreted.
  EXPECT_EQ(cert, 1u);
  EXPECT_EQ(sec, 1u);
  const std::vector<std::string> expected = {"-filename=movie.wav", "", "", "-log", "--SpkrOut10", ""};
  ASSERT_EQ(argc, static_cast<int>(expected.size()));
  for (int k = 0; k < argc; ++k) EXPECT_EQ(argv[k], expected[static_cast<std::size_t>(k)]) << k;
  // The strings belong to the caller, who releases each with free, the empty ones included.
  for (int k = 0; k < argc; ++k) std::free(argv[k]);

  // The third allocation fails: the parse keeps what came before it.
  zorOmxFailOptionAllocation(3);
  // The arguments are allocated in order: -log, then -drc50, then -ndial0, which fails. The
  // percentage therefore arrives, while dialogue normalisation stays at 1.
  const Read r = readWith("-log -drc50 -ndial0 -spkr2");
  // Switched off at once, so that later parses allocate normally.
  zorOmxFailOptionAllocation(0);
  EXPECT_EQ(r.cert, 1u);
  EXPECT_EQ(r.options.nDRCPercent, 50u);
  EXPECT_EQ(r.options.bDialNorm, 1u);
  EXPECT_NE(r.log.find("ERR:malloc  failed\n"), std::string::npos);
  // No third argument is listed, so -spkr2 did not move up into the place of the one that failed.
  EXPECT_EQ(r.log.find("argv[2]"), std::string::npos);
}

TEST(OptionLine, FileNameFromProperty) {
  struct Case {
    std::string text;
    int length;
    std::string name;
  };
  // A space or the given length ends the name: in -fnabcdef a length of 6 leaves three characters
  // after the prefix, abc. A name of 127 characters is kept whole, while one of 128 is refused
  // altogether and not cut short.
  const std::vector<Case> cases = {
      {"-log -fnmovie.wav", 17, "movie.wav"},
      {"-fnmovie.wav -drc5", 18, "movie.wav"},
      {"-drc5 -fn", 9, ""},
      {"-drc5", 5, ""},
      {"-fnabcdef", 6, "abc"},  // the length given bounds the name
      {"-fn" + std::string(127, 'n'), 130, std::string(127, 'n')},
      {"-fn" + std::string(128, 'n'), 131, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char name[ZOR_OMX_NAME_BYTES] = {};
    zortest::OutputCapture capture;
    // The return value is the length of the name, so 0 stands both for no name and for one that
    // was refused.
    EXPECT_EQ(Get_Filename_From_prop(c.text.c_str(), c.length, name), static_cast<int>(c.name.size()));
    EXPECT_EQ(std::string(name), c.name);
    if (!c.name.empty()) {
      EXPECT_NE(capture.text().find("INFILE_NAME/" + c.name), std::string::npos);
    }
  }
}

// The record's fields reach a frame player through its setters; the six
// basic settings only when a player is given. With -sec the secondary mask
// leaves the primary mask alone.
TEST(DecoderParam, RecordFieldsReachThePlayer) {
  for (bool secondary : {false, true}) {
    for (bool given : {true, false}) {
      SCOPED_TRACE(testing::Message() << "sec " << secondary << " player given " << given);
      // The context is built by hand here, without the initialiser, so the lock and the frame
      // player must be created before set_decoder_param runs and destroyed at the end of each
      // pass.
      omxZORDecContext ctx{};
      ASSERT_EQ(pthread_mutex_init(&ctx.formatLock, nullptr), 0);
      ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&ctx.framePlayer), 0);
      ctx.sec_dec_flag = secondary ? 1 : 0;
      Options &o = ctx.decoderOptions;
      o.nSpkrOut = 2;
      o.nSubstreamIndex = 1;
      o.nPresentationIndex = 3;
      o.bLFEDmixIntoFront = 1;
      // 0x10018 has a bit set above the low 16; masking gives 0x18, which is the 24 expected
      // below.
      o.nOutputBitWidth = 0x10018;  // the low 16 bits count
      o.nDRCPercent = 40;
      o.bDialNorm = 0;
      o.bAnalogComp = 1;
      o.bNoDecDefaultSpkrRemap = 1;
      o.nReplaceSets = 2;
      o.replaceSets[0] = {2, 7};
      o.replaceSets[1] = {3, 15};
      o.bActiveAssetMask = 1;
      // The two masks share no non-zero byte, so the checks can tell which one ended up in each
      // decoder.
      const OMX_U8 primary[4] = {1, 0, 0, 0}, other[4] = {0, 5, 0, 9};
      std::memcpy(o.activeAssetMask, primary, 4);
      o.bActiveSecondaryAssetMask = 1;
      std::memcpy(o.activeSecondaryAssetMask, other, 4);
      o.bMultDmixOutput = 1;
      o.nMultDmixOutputMask = 2;
      o.bTransEncode = 1;
      o.nTransEncodeMode = 1;
      o.bPrimaryDecOnly = 1;
      o.bSpdifOutput = 1;
      o.bUpSample = 1;
      o.nUpSampleRate = 48000;
      o.nDigitalRaw = 2;
      {
        zortest::OutputCapture quiet;
        // The second argument decides just whether the basic settings are applied. The other
        // fields go to the player held in the context, even when null is passed here.
        set_decoder_param(&ctx, given ? ctx.framePlayer : nullptr);
      }
      const ZORDecFramePlayerConfig &c = ctx.framePlayer->config;
      // An untouched player supplies the defaults that the basic settings must still have when no
      // player was given.
      ZORDecFramePlayerInstance *fresh = nullptr;
      ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&fresh), 0);
      const ZORDecFramePlayerConfig &d = fresh->config;
      if (given) {
        EXPECT_EQ(c.speakerOutRequest, 2u);
        EXPECT_EQ(c.primaryDecoderConfig.substreamId, 1);
        EXPECT_EQ(c.primaryDecoderConfig.audioPresentation, 3);
        EXPECT_EQ(c.primaryDecoderConfig.lfeDownmixedIntoFront, 1u);
        EXPECT_EQ(c.outputBitWidth, 24u);
        EXPECT_EQ(c.drcConfig.percentage, 40);
        EXPECT_EQ(c.dialNormConfig.enable, 0u);
      } else {
        EXPECT_EQ(c.speakerOutRequest, d.speakerOutRequest);
        EXPECT_EQ(c.primaryDecoderConfig.substreamId, d.primaryDecoderConfig.substreamId);
        EXPECT_EQ(c.outputBitWidth, d.outputBitWidth);
        EXPECT_EQ(c.drcConfig.percentage, d.drcConfig.percentage);
        EXPECT_EQ(c.dialNormConfig.enable, d.dialNormConfig.enable);
      }
      // From here on the expectations hold with and without a given player.
      EXPECT_EQ(c.primaryDecoderConfig.analogCompensation, 1u);
      EXPECT_EQ(c.primaryDecoderConfig.defaultSpeakerRemapDisabled, 1u);
      EXPECT_EQ(c.primaryDecoderConfig.replacement[0].groupIndex, 2u);
      EXPECT_EQ(c.primaryDecoderConfig.replacement[0].channelSetIndex, 7u);
      EXPECT_EQ(c.primaryDecoderConfig.replacement[1].groupIndex, 3u);
      EXPECT_EQ(c.primaryDecoderConfig.replacement[1].channelSetIndex, 15u);
      EXPECT_EQ(std::memcmp(c.secondaryDecoderConfig.activatedAssetMasks, other, 4), 0);
      // Without -sec the secondary mask replaces the primary one, so the primary decoder ends with
      // 0, 5, 0, 9. With -sec it keeps 1, 0, 0, 0. The secondary decoder gets the secondary mask
      // in both cases.
      EXPECT_EQ(std::memcmp(c.primaryDecoderConfig.activatedAssetMasks, secondary ? primary : other, 4), 0);
      EXPECT_EQ(c.extraDownmixOutputBEnabled, 1u);
      EXPECT_EQ(c.transEncoderConfig.enabled, 1u);
      EXPECT_EQ(c.transEncoderConfig.mode, 1u);
      EXPECT_EQ(c.primaryDecodeOnly, 1u);
      EXPECT_EQ(c.spdifOutput, 1u);
      EXPECT_EQ(c.primaryDecoderConfig.upSampleRate, 48000u);
      EXPECT_EQ(ctx.framePlayer->digitalRaw, 2u);
      // Secondary audio follows sec_dec_flag and not the presence of a secondary asset mask, which
      // is set in all four passes.
      EXPECT_EQ(c.secondaryAudioEnabled, secondary ? 1u : 0u);
      ZORDecFramePlayer_SAPI_Destroy(fresh);
      // Both players are released before the lock, and in every pass, since each pass creates new
      // ones.
      ZORDecFramePlayer_SAPI_Destroy(ctx.framePlayer);
      pthread_mutex_destroy(&ctx.formatLock);
    }
  }
}

}  // namespace
