/*
 * Checks the player's query functions and run-time controls against streams whose content is known
 * in advance. Tones are encoded to core frames and decoded by the fixture's own pipeline, and
 * decode() then wires the resulting decoder state into a player, so the getters can be asked
 * without running the player's decode call. Tests may change that shared decoder state or the
 * configuration before a query to reach a special case. The last test takes the other route and
 * feeds the frames through the player's own decode call. Most calls return 1 when they answer and
 * 0 when they refuse, and the tests also check what a refusal leaves in the output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "player/zor_frame_player_instance.h"
#include "player/zor_player.h"
#include "player/zor_player_queries.h"
#include "support/ca_pipeline.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"
#include "zor_frame_player.h"

namespace {

using zortest::CAPipeline;
using zortest::OutputCapture;
using H = ZORDecFramePlayerInstance;

// Sets the length of the input as well as the frame counts expected from the getters.
constexpr int kFrames = 4;

// Each channel gets a tone of its own, 500 Hz for the first, 800 Hz for the second and so on, at a
// peak of 1e6, well inside the 24-bit range of 8388607. One frame takes 512 samples per channel,
// so four frames need 2048.
std::vector<std::vector<uint8_t>> encodedTone(int channels, int lfe, int rate) {
  const size_t len = 512 * kFrames;
  std::vector<std::vector<int32_t>> in;
  for (int ch = 0; ch < channels; ++ch) {
    std::vector<int32_t> s(len);
    for (size_t n = 0; n < len; ++n)
      s[n] = static_cast<int32_t>(std::lround(1e6 * std::sin(2 * M_PI * (500.0 + 300 * ch) * n / rate)));
    in.push_back(s);
  }
  // The LFE plane is silent and comes last, after all main channels.
  if (lfe) in.push_back(std::vector<int32_t>(len, 0));
  return zortest::encodeCoreFrames(channels, lfe, rate, in, kFrames);
}

// A frame player whose primary stream state is wired to a CA decode run of
// the test's own pipeline, as the driver leaves it after a frame.
class PlayerQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whole 8-byte words keep the instance aligned; the extra word covers a size that is not a
    // multiple of 8.
    mem_.resize(ZORDecFramePlayer_SAPI_GetSizeOf() / 8 + 1);
    ASSERT_EQ(ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h_, mem_.data(), nullptr, nullptr), 0);
    // Remembered because decode() replaces this pointer with the pipeline's decoder.
    ownDecoder_ = h_->player.primary.caDecoder;
  }
  void TearDown() override {
    // Must come before Deinitialize, so that the player is taken down with its own decoder and not
    // with the one that belongs to pipeline_.
    h_->player.primary.caDecoder = ownDecoder_;
    ZORDecFramePlayer_SAPI_Deinitialize(h_);
  }
  zorPlayer &player() { return h_->player; }

  // Decodes the stream and hands its state to the player.
  void decode(const std::vector<std::vector<uint8_t>> &frames) {
    const auto results = pipeline_.decodeStream(zortest::concatFrames(frames));
    // One result per frame is needed. A failure here returns from this helper only, not from the
    // test that called it.
    ASSERT_EQ(results.size(), frames.size());
    zorPlayer &p = player();
    zorCADecoderInstance *ca = pipeline_.decoder();
    // The getters go by this type; with ZOR_PLAYER_DECODER_NONE they refuse, as a later test
    // shows.
    p.primary.decoderType = ZOR_PLAYER_DECODER_CA;
    p.primary.caDecoder = ca;
    // The player refers to the decoder's output and does not copy it, so a test that edits
    // pipeline_.decoder()->output afterwards changes what the getters report.
    p.primary.output = &ca->output;
    p.currentAsset = &pipeline_.segmenter()->assets[0];
    p.primarySegmenter.nuCoreSize = pipeline_.segmenter()->nuCoreSize;
    // The player's sub-frame is the decoder's sub-sub-frame, hence the product. Multiplied by
    // samplesPerSubFrame it must give the 512 samples of a frame.
    p.subFramesPerFrame = ca->subFramesPerFrame * ca->subSubFramesPerSubFrame;
    p.samplesPerSubFrame = ca->output.numSamples;
  }

  OutputCapture quiet_;
  std::vector<uint64_t> mem_;
  H *h_ = nullptr;
  zorCADecoderInstance *ownDecoder_ = nullptr;
  // Owns the decoder the player borrows, so it has to stay alive until TearDown has put the
  // player's own pointer back.
  CAPipeline pipeline_;
};

// ---- The stream-information record and the verification data ----

struct InfoCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char *name;
  int channels, lfe, rate;
  bool inSubstream;
  // The expected answers. Speakers count the LFE too, so 5 channels and an LFE give 6.
  uint32_t speakers, coreKbps, streamType;
};

// Adds the parameter to the player fixture, so each InfoCase runs with a fresh player and
// pipeline.
class DecInfo : public PlayerQueries, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(DecInfo, RecordAndVerifyDataDescribeTheDecodedStream) {
  const InfoCase &c = GetParam();
  auto frames = encodedTone(c.channels, c.lfe, c.rate);
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  if (c.inSubstream)
    for (auto &f : frames) f = zortest::wrapCoreInSubstream(f, c.rate == 44100 ? 6 : 12);
  decode(frames);
  // A wrapped frame consists of the substream alone, so its full size is the substream size; a
  // plain core stream has none. The first frame stands for all of them.
  const uint32_t substreamBytes = c.inSubstream ? static_cast<uint32_t>(frames[0].size()) : 0;

  ZORDecFramePlayerDecInfo info;
  // A pattern instead of zeros, so that the fields expected to be 0 below, flags and the reserved
  // ones, must really have been written.
  std::memset(&info, 0xA5, sizeof info);
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(h_, &info), 1);
  // In seconds: 512 / 48000 is about 0.010667, and 512 / 44100 about 0.011610.
  const double duration = 512.0 / c.rate;
  EXPECT_EQ(info.numSpeakers, c.speakers);
  EXPECT_EQ(info.sampleRate, static_cast<uint32_t>(c.rate));
  EXPECT_EQ(info.bitWidth, 24u);
  EXPECT_DOUBLE_EQ(info.frameDuration, duration);
  // The rate follows from the 2032-byte core frame: 2032 x 8 bits over 512 samples at 48000 Hz is
  // 1524 kbit/s, and at 44100 Hz 1400.175, reported as 1400. A core inside a substream is reported
  // as 0 here.
  EXPECT_EQ(info.coreBitRate, c.coreKbps);
  // Bytes times 0.008 are kilobits, divided by the duration and rounded to the nearest whole
  // number. For example, 2048 bytes at 48 kHz give 16.384 / 0.010667 = 1536 kbit/s.
  const uint32_t total =
      c.inSubstream ? static_cast<uint32_t>(substreamBytes * 0.008 / duration + 0.5) : c.coreKbps;
  EXPECT_EQ(info.totalBitRate, total);
  EXPECT_EQ(info.totalBitRate2, total);
  EXPECT_EQ(info.totalBitRate3, total);
  EXPECT_EQ(info.speakerMask, pipeline_.decoder()->output.speakerMask);
  EXPECT_EQ(info.flags, 0u);
  EXPECT_EQ(info.streamType, c.streamType);
  // Must be at least as long as reserved1, since memcmp reads that many bytes from it.
  const std::vector<uint8_t> zeros(36, 0);
  EXPECT_EQ(std::memcmp(info.reserved1, zeros.data(), sizeof info.reserved1), 0);
  EXPECT_EQ(info.reserved3, 0u);

  zorUInt32 channels, rate, count, samples, coreBytes, ssBytes, lossless;
  double d;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetVerifyData(h_, &channels, &rate, &count, &samples, &coreBytes,
                                                 &ssBytes, &d, &lossless),
            1);
  EXPECT_EQ(channels, c.speakers);
  EXPECT_EQ(rate, static_cast<uint32_t>(c.rate));
  EXPECT_EQ(count, static_cast<uint32_t>(kFrames));
  EXPECT_EQ(samples, 512u);
  // Holds for the wrapped stream too, although its core bit rate in the record is 0: this size
  // comes from the core header and not from where the core lies.
  EXPECT_EQ(coreBytes, 2032u);  // the core header's frame size, FSIZE + 1
  EXPECT_EQ(ssBytes, substreamBytes);
  EXPECT_DOUBLE_EQ(d, duration);
  EXPECT_EQ(lossless, 0u);
}

// Covers one rate other than 48 kHz, an LFE channel, a single channel and a wrapped core; the last
// argument turns the name field into the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Streams, DecInfo,
    ::testing::Values(InfoCase{"Mono48k", 1, 0, 48000, false, 1, 1524, 1},
                      InfoCase{"FivePointOne48k", 5, 1, 48000, false, 6, 1524, 1},
                      InfoCase{"Stereo44k", 2, 0, 44100, false, 2, 1400, 1},
                      // A core inside a substream is not a core in the core substream.
                      InfoCase{"StereoInSubstream48k", 2, 0, 48000, true, 2, 0, 0}),
    [](const ::testing::TestParamInfo<InfoCase> &i) { return std::string(i.param.name); });

TEST_F(PlayerQueries, NoRateGivesNoDurationAndNoBitRates) {
  decode(encodedTone(2, 0, 48000));
  zorPCMDescriptor &out = pipeline_.decoder()->output;
  // The player points at this same output, so the getters now meet a rate of 0 and must not divide
  // by it.
  for (auto &r : out.sampleRate) r = 0;
  ZORDecFramePlayerDecInfo info{};
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(h_, &info), 1);
  EXPECT_EQ(info.frameDuration, 0.0);
  EXPECT_EQ(info.coreBitRate, 0u);
  EXPECT_EQ(info.totalBitRate, 0u);
  zorUInt32 v[7];
  // Starts at -1 so that the 0.0 expected below must have been written by the call.
  double d = -1;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetVerifyData(h_, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &d, &v[6]), 1);
  EXPECT_EQ(d, 0.0);
}

TEST_F(PlayerQueries, DialNormIsRoundedToWholeNegativeDecibels) {
  decode(encodedTone(2, 0, 48000));
  pipeline_.decoder()->dialNormCode = 31;
  pipeline_.decoder()->rev2DialNormPresent = 0;
  zorUInt16 dB = 0;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetDialNormdB(h_, &dB), 1);
  // A code of 31 stands for -31 dB, stored as a 16-bit two's complement number: 65536 - 31 = 65505
  // = 0xFFE1.
  EXPECT_EQ(dB, 0xFFE1);
  ZORDecFramePlayerDecInfo info{};
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(h_, &info), 1);
  EXPECT_EQ(info.dialNormdB, 0xFFE1);
}

TEST_F(PlayerQueries, FrameGeometryOfACoreStream) {
  decode(encodedTone(2, 0, 48000));
  const zorCADecoderInstance *ca = pipeline_.decoder();
  zorUInt32 n = 0;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetPrmNumberSubFrames(h_, &n), 1);
  EXPECT_EQ(n, ca->core.subFrameCount);
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetPrmNumberSubSubFrames(h_, &n), 1);
  EXPECT_EQ(n, player().subFramesPerFrame);
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetNumberOfSamplesPerSubSubFrame(h_, &n), 1);
  // Ties two getters together: samples per sub-sub-frame times the number of them must make one
  // frame of 512.
  EXPECT_EQ(n * player().subFramesPerFrame, 512u);
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetCoreESFlag(h_, &n), 1);
  EXPECT_EQ(n, 0u);
  // Without an asset carrying mix metadata the mixing getters have nothing.
  zorUInt32 code = 7, coefficient = 7;
  float f = 7;
  // Here the refusal also sets the output to 0. On a player that is not initialised the same
  // getter leaves it alone, so the initialisation check has to come before the clearing.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetPrmControlMixerDRC(h_, &code), 0);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetPrmCustomDRCdB(h_, &f), 0);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetPrmPostMixGainAdjustCoeff(h_, &coefficient), 0);
  EXPECT_EQ(coefficient, 0u);
}

// ---- The player not initialised ----

TEST_F(PlayerQueries, BeforeInitialisationNothingIsAnsweredOrWritten) {
  // Everything a query needs is put in place first, so that the missing magic number is the only
  // reason left to refuse.
  decode(encodedTone(2, 0, 48000));
  // Without this the secondary getters could refuse because secondary audio is off, and the test
  // would not show that they look at the magic number.
  player().config->secondaryAudioEnabled = 1;
  player().playerInitialisedMagicNumber = 0;
  constexpr uint32_t kMark = 0x5A5A5A5A;
  // One marked buffer serves as the output of all the calls, so a single scan finds a write of any
  // type at any place. The typed pointers below lead into it; the double sits at word 102, an even
  // index, which keeps it on an 8-byte step.
  std::vector<uint32_t> words(128, kMark);
  auto *u = words.data();
  auto *i = reinterpret_cast<zorInt32 *>(u);
  auto *f = reinterpret_cast<float *>(u + 100);
  auto *d = reinterpret_cast<double *>(u + 102);
  auto *u16 = reinterpret_cast<zorUInt16 *>(u + 104);
  // Each entry wraps one call with its arguments, so that functions of different signatures can
  // run through the same loop.
  const std::vector<std::pair<const char *, std::function<zorInt32()>>> calls = {
      {"CoreESFlag", [&] { return ZORDecFramePlayer_SAPI_GetCoreESFlag(h_, u); }},
      {"DRCdB", [&] { return ZORDecFramePlayer_SAPI_GetDRCdB(h_, f, 0, 0, 0); }},
      {"DialNormdB", [&] { return ZORDecFramePlayer_SAPI_GetDialNormdB(h_, u16); }},
      {"EmbeddedPrm", [&] { return ZORDecPlayer_GetEmbeddedPrmDownMixMatrix(&player(), u, u + 1, i + 2); }},
      {"ESScale", [&] { return ZORDecFramePlayer_SAPI_GetESDownMixPrmScaleCoeff(h_, i); }},
      {"SubFrames", [&] { return ZORDecFramePlayer_SAPI_GetPrmNumberSubFrames(h_, u); }},
      {"SubSubFrames", [&] { return ZORDecFramePlayer_SAPI_GetPrmNumberSubSubFrames(h_, u); }},
      {"Samples", [&] { return ZORDecFramePlayer_SAPI_GetNumberOfSamplesPerSubSubFrame(h_, u); }},
      {"ScaleTable", [&] { return ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixMainAudioScaleTable(h_, 0x3, u); }},
      {"CoeffTable", [&] { return ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixCoeffTable(h_, 0x3, u + 40, u); }},
      {"MixerDRC", [&] { return ZORDecFramePlayer_SAPI_GetPrmControlMixerDRC(h_, u); }},
      {"Limit", [&] { return ZORDecFramePlayer_SAPI_GetPrmLimitEmbededDRCRatio(h_, f); }},
      {"Custom", [&] { return ZORDecFramePlayer_SAPI_GetPrmCustomDRCdB(h_, f); }},
      {"PostMix", [&] { return ZORDecFramePlayer_SAPI_GetPrmPostMixGainAdjustCoeff(h_, u); }},
      {"SecDRC", [&] { return ZORDecFramePlayer_SAPI_GetSecDRCdB(h_, f, 1, 0, 0); }},
      {"SecMixerDRC", [&] { return ZORDecFramePlayer_SAPI_GetSecControlMixerDRC(h_, u); }},
      {"SecLimit", [&] { return ZORDecFramePlayer_SAPI_GetSecLimitEmbededDRCRatio(h_, f); }},
      {"SecCustom", [&] { return ZORDecFramePlayer_SAPI_GetSecCustomDRCdB(h_, f); }},
      {"SecScale", [&] { return ZORDecFramePlayer_SAPI_GetSecEmbeddedMixMainAudioScaleTable(h_, 0x3, u); }},
      {"SecCoeff", [&] { return ZORDecFramePlayer_SAPI_GetSecEmbeddedMixCoeffTable(h_, 0x3, u + 40, u); }},
      {"SecGain", [&] { return ZORDecFramePlayer_SAPI_GetSecGainControl(h_, 1, f, i); }},
      {"Verify", [&] {
         return ZORDecFramePlayer_SAPI_GetVerifyData(h_, u, u + 1, u + 2, u + 3, u + 4, u + 5, d, u + 6);
       }},
      {"DecInfo", [&] {
         // The record is laid over the marked words, so it has to fit into the 128 words of the
         // buffer.
         return ZORDecFramePlayer_SAPI_GetDecInfoData(h_, reinterpret_cast<ZORDecFramePlayerDecInfo *>(u));
       }},
      {"SpkrOut", [&] { return ZORDecPlayer_Reset_SpkrOut_Config(&player(), 0x2); }},
      {"DMix", [&] { return ZORDecPlayer_Reset_DMix_Config(&player(), "-d2/0"); }},
      {"Core", [&] { return ZORDecPlayer_DecStream_Core(&player()); }},
      {"Ratio", [&] { return ZORDecPlayer_SetUserMixRatio(&player(), 0.5); }},
      {"Mixing", [&] { return ZORDecPlayer_DisableSecAudioMixing(&player(), 1); }},
      {"Solo", [&] { return ZORDecPlayer_Reset_Solo_Setting(&player()); }},
  };
  // The controls at the end of the list have no output argument; what they could change is the
  // configuration, so it is copied here and compared after the loop.
  const ZORDecFramePlayerConfig before = h_->config;
  for (const auto &[name, call] : calls) {
    // Marked afresh before each call, so that a write is blamed on the call that made it.
    std::fill(words.begin(), words.end(), kMark);
    EXPECT_EQ(call(), 0) << name;
    for (size_t w = 0; w < words.size(); ++w) ASSERT_EQ(words[w], kMark) << name << " word " << w;
  }
  EXPECT_EQ(std::memcmp(&before, &h_->config, sizeof before), 0);
  // These clear their output before the test.
  zorUInt16 dB = 7;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetSecDialNormdB(h_, &dB), 0);
  EXPECT_EQ(dB, 0);
  zorUInt32 coefficient = 7;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetSecPostMixGainAdjustCoeff(h_, &coefficient), 0);
  EXPECT_EQ(coefficient, 0u);
  std::fill(words.begin(), words.end(), kMark);
  // This one clears a fixed number of words even when it refuses. The word just after them must
  // keep its mark, which shows that the clearing stops at the end of the matrix.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetESDownMixMatrix(h_, i), 0);
  for (size_t w = 0; w < ZOR_FRAME_PLAYER_ES_DOWNMIX_WORDS; ++w) ASSERT_EQ(words[w], 0u);
  EXPECT_EQ(words[ZOR_FRAME_PLAYER_ES_DOWNMIX_WORDS], kMark);
}

TEST_F(PlayerQueries, NullHandlesAndVersions) {
  zorUInt32 u = 0;
  ZORDecFramePlayerDecInfo info{};
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetCoreESFlag(nullptr, &u), 0);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetCoreESFlag(h_, nullptr), 0);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(nullptr, &info), 0);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(h_, nullptr), 0);
  // The version functions follow the other convention, 0 for success and an error code for a null
  // argument, while the queries above return 0 for a refusal.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetLibVersion(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetPkgVersion(nullptr), ZOR_FRAME_PLAYER_ERR_ARGUMENT);
  const char *text = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetLibVersion(&text), 0);
  EXPECT_STREQ(text, "3.80.09.0.00000");
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetPkgVersion(&text), 0);
  // Copied so that the comparison after the second call would notice if the text itself had been
  // changed in place.
  const std::string description = text;
  EXPECT_NE(description.find("3.80.09.0.00000"), std::string::npos);
  EXPECT_NE(description.find("Foundation lib 1.0.0.3"), std::string::npos);
  // Built once: a second call hands back the same, whole text.
  const char *again = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetPkgVersion(&again), 0);
  // Both are plain char pointers, so this compares addresses; the next check compares the
  // characters.
  EXPECT_EQ(again, text);
  EXPECT_EQ(description, again);
}

// A player without a CA or LBR primary answers none of the D queries.
TEST_F(PlayerQueries, UnknownDecoderTypeRefusesTheRecord) {
  decode(encodedTone(2, 0, 48000));
  // The decoded state stays in place, so only the decoder type can cause the refusals below.
  player().primary.decoderType = ZOR_PLAYER_DECODER_NONE;
  ZORDecFramePlayerDecInfo info;
  std::memset(&info, 0x11, sizeof info);
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(h_, &info), 0);
  // Still the fill pattern: a refused query must leave the caller's record as it was.
  EXPECT_EQ(info.numSpeakers, 0x11111111u);
  zorUInt16 dB = 5;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetDialNormdB(h_, &dB), 0);
  EXPECT_EQ(dB, 5);
}

// ---- Run-time controls ----

TEST_F(PlayerQueries, DownmixTextsRetargetTheSpeakerLayout) {
  decode(encodedTone(5, 1, 48000));
  struct Row {
    const char *text;
    zorInt32 result;
    zorUInt32 compactMask; /* 0: unchanged */
    zorUInt32 lfeIntoFront;
    // Null means that no message is expected: for a refused text the test then checks that nothing
    // with "Invalid" was printed.
    const char *message;
  };
  // Without an -l option the LFE setting falls back to 0, though it is set to 1 before each row;
  // only "-l1" keeps it at 1.
  const Row rows[] = {
      {"-d3/2/1", 1, 0xF, 0, nullptr},
      {"-d2/t", 1, 0x40000, 0, nullptr},
      {"-l1 -d2/2", 1, 0x6, 1, nullptr},
      {"-d1", 1, 0x1, 0, nullptr},
      {"-d3/3", 0, 0, 0, "Invalid channel configuration (AMODE=11)."},
      {"-d0", 0, 0, 0, "Invalid down-mix channel configuration !"},
      {"-x", 0, 0, 0, nullptr},
      {"-lx", 0, 0, 0, "Invalid downmix configuration (-lx)."},
      // An option cut at the twentieth character ends inside the buffer.
      {"                  -d3/2", 0, 0, 0, "Invalid down-mix channel configuration !"},
  };
  for (const Row &r : rows) {
    ZORDecFramePlayerConfig &c = h_->config;
    // Each row starts from the same layout, so an earlier row cannot make a later one pass.
    ASSERT_EQ(ZORDecPlayer_Reset_SpkrOut_Config(&player(), 0x7), 1);
    c.primaryDecoderConfig.lfeDownmixedIntoFront = 1;
    c.secondaryDecoderConfig.lfeDownmixedIntoFront = 1;
    const ZORDecFramePlayerConfig before = c;
    // Created for each row, so that a message can only come from that row's text.
    OutputCapture capture;
    EXPECT_EQ(ZORDecPlayer_Reset_DMix_Config(&player(), r.text), r.result) << r.text;
    if (r.result == 1) {
      // The expected speaker mask is obtained by running the compact mask through the normal
      // setter on a copy, which keeps the conversion out of the table. Both decoders and the first
      // downmixer must then agree on it.
      ZORDecFramePlayerConfig expected = before;
      zorPlayerConfigSetSpeakerOutMask(&expected, r.compactMask);
      EXPECT_EQ(c.primaryDecoderConfig.speakerOutMask, expected.primaryDecoderConfig.speakerOutMask) << r.text;
      EXPECT_EQ(c.secondaryDecoderConfig.speakerOutMask, expected.primaryDecoderConfig.speakerOutMask);
      EXPECT_EQ(c.downmixerConfig1.speakerOutMask, expected.primaryDecoderConfig.speakerOutMask);
      EXPECT_EQ(c.primaryDecoderConfig.lfeDownmixedIntoFront, r.lfeIntoFront) << r.text;
      EXPECT_EQ(c.secondaryDecoderConfig.lfeDownmixedIntoFront, r.lfeIntoFront) << r.text;
    } else {
      // A refused text must not be applied in part, so the configuration is compared byte for
      // byte.
      EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0) << r.text;
    }
    if (r.message) {
      EXPECT_NE(capture.text().find(r.message), std::string::npos) << r.text << ": " << capture.text();
    } else if (r.result == 0) {
      EXPECT_EQ(capture.text().find("Invalid"), std::string::npos) << capture.text();
    }
  }
}

TEST_F(PlayerQueries, ControlsOfMixingAndSegmenting) {
  decode(encodedTone(2, 0, 48000));
  zorMixingConfig &m = h_->config.mixingConfig;
  ASSERT_EQ(ZORDecPlayer_SetUserMixRatio(&player(), 0.5), 1);
  // The ratio is stored as a fixed-point number with 1.0 at 0x40000000, or 2^30, so 0.5 becomes
  // 2^29 = 0x20000000.
  EXPECT_EQ(m.userMixRatio, 0x20000000);
  // Values on both sides of the range are refused and the earlier ratio stays. NaN needs its own
  // case because each ordered comparison with it is false, so a test for "below 0 or above 1"
  // would let it through.
  for (double bad : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(ZORDecPlayer_SetUserMixRatio(&player(), bad), 0);
    EXPECT_EQ(m.userMixRatio, 0x20000000);
  }
  ASSERT_EQ(ZORDecPlayer_SetUserMixRatio(&player(), 1.0), 1);
  EXPECT_EQ(m.userMixRatio, 0x40000000);

  ASSERT_EQ(ZORDecPlayer_DisableSecAudioMixing(&player(), 1), 1);
  // The argument says disable while the field says enabled, so 1 is stored as 0.
  EXPECT_EQ(h_->config.secondaryMixingEnabled, 0u);
  ASSERT_EQ(ZORDecPlayer_DisableSecAudioMixing(&player(), 0), 1);
  EXPECT_EQ(h_->config.secondaryMixingEnabled, 1u);
  m.solo = 2;
  ASSERT_EQ(ZORDecPlayer_Reset_Solo_Setting(&player()), 1);
  EXPECT_EQ(m.solo, 0u);

  // A reference to the live segmenter, so each check below sees the state left by the call just
  // before it.
  const zorSegmentedFrame &s = player().primarySegmenter;
  ASSERT_EQ(ZORDecPlayer_DecStream_Core(&player()), 1);
  EXPECT_EQ(s.bDecodeOnlyCore, 1u);
  EXPECT_EQ(s.bDecodeOnlyCoreSubstream, 0u);
  // The modes exclude each other: choosing the core substream has to clear the core-only flag set
  // by the call before, and Native clears both.
  ASSERT_EQ(ZORDecPlayer_DecStream_CoreSubStream(&player()), 1);
  EXPECT_EQ(s.bDecodeOnlyCore, 0u);
  EXPECT_EQ(s.bDecodeOnlyCoreSubstream, 1u);
  EXPECT_EQ(h_->config.primaryDecoderConfig.decodeOnlyCoreSubstream, 1u);
  ASSERT_EQ(ZORDecPlayer_DecStream_Native(&player()), 1);
  EXPECT_EQ(s.bDecodeOnlyCore, 0u);
  EXPECT_EQ(s.bDecodeOnlyCoreSubstream, 0u);
}

TEST_F(PlayerQueries, SecondaryQueriesNeedSecondaryAudio) {
  decode(encodedTone(2, 0, 48000));
  // With secondary audio off the query must refuse before it touches the mixing configuration, so
  // oneToOneMode stays 0.
  h_->config.secondaryAudioEnabled = 0;
  float f = 3;
  zorInt32 gain = 3;
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetSecGainControl(h_, 1, &f, &gain), 0);
  EXPECT_EQ(h_->config.mixingConfig.oneToOneMode, 0u);
  h_->config.secondaryAudioEnabled = 1;
  h_->config.mixingConfig.secondaryGain = 16384;
  // A primary dial-norm of -10 dB and no ES downmix level: the primary is
  // brought down by its dial-norm, the secondary stays at unity.
  pipeline_.decoder()->dialNormCode = 10;
  // This query is not read-only: besides the two outputs it stores oneToOneMode and esDownmixScale
  // in the mixing configuration.
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetSecGainControl(h_, 1, &f, &gain), 1);
  EXPECT_EQ(h_->config.mixingConfig.oneToOneMode, 1u);
  EXPECT_EQ(f, -10.0f);
  // Unity is 32768 here, so the result is not the 16384 stored as secondaryGain above.
  EXPECT_EQ(gain, 32768);
  EXPECT_EQ(h_->config.mixingConfig.esDownmixScale, 32768);  // unity without ES metadata
}

}  // namespace

namespace {

// The getters after real decode calls: the record, the verification data and
// the frame count agree with the stream.
TEST(PlayerGettersAfterDecoding, RecordVerifyDataAndFrameCountAgree) {
  OutputCapture quiet;
  const auto frames = encodedTone(5, 1, 48000);
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  ZORDecFramePlayerInstance *h = nullptr;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_Create(&h), 0);
  ZORDecFramePlayerDecInfo info;
  // A pattern that the refused call before the first decode must leave untouched.
  std::memset(&info, 0x5A, sizeof info);
  // Before the first decode the player answers nothing.
  EXPECT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(h, &info), 0);
  EXPECT_EQ(info.numSpeakers, 0x5A5A5A5Au);
  for (const auto &f : frames) {
    // The same frame is passed again until the MORE flag is gone, as one call may deliver only
    // part of it. The limit of 64 keeps the test from hanging if the flag never clears.
    for (int call = 0; call < 64; ++call) {
      zorUInt32 flags = 0;
      zorPCMDescriptor *pcm = nullptr;
      ASSERT_EQ(ZORDecFramePlayer_SAPI_DecodeSubFrame(h, f.data(), static_cast<zorUInt32>(f.size()), &flags, nullptr,
                                                      0, nullptr, &pcm, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr),
                0);
      if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) break;
    }
  }
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(h, &info), 1);
  EXPECT_EQ(info.numSpeakers, 6u);
  EXPECT_EQ(info.sampleRate, 48000u);
  // 512 samples at 48000 Hz last 0.0106667 s; the tolerance covers the digits left out of the
  // constant.
  EXPECT_NEAR(info.frameDuration, 0.0106667, 1e-7);
  EXPECT_EQ(info.coreBitRate, 1524u);
  EXPECT_EQ(info.totalBitRate, 1524u);
  EXPECT_EQ(info.streamType, 1u);
  zorUInt32 channels, rate, count, samples, coreBytes, ssBytes, lossless;
  double d;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetVerifyData(h, &channels, &rate, &count, &samples, &coreBytes, &ssBytes, &d,
                                                 &lossless),
            1);
  zorUInt32 decoded = 0, good = 0;
  // Reports success as 0, unlike the two queries before it.
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetFrameCount(h, &decoded, &good), 0);
  EXPECT_EQ(count, static_cast<zorUInt32>(kFrames));
  // Three counters kept for different callers must give the same number, the four frames fed in,
  // however many calls each frame took.
  EXPECT_EQ(decoded, count);
  EXPECT_EQ(good, count);
  EXPECT_EQ(channels, 6u);
  EXPECT_EQ(samples, 512u);
  EXPECT_EQ(coreBytes, 2032u);
  // Both functions must report the same duration for the same stream.
  EXPECT_DOUBLE_EQ(d, info.frameDuration);
  ZORDecFramePlayer_SAPI_Destroy(h);
}

}  // namespace
