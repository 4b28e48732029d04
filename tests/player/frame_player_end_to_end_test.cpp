// Trans-encoder frames decoded through the frame player's decode call give,
// bit for bit, the PCM of the CA decoder path on its own (segmenter and CA
// decoder driven directly), with the level stages neutral: fade-in off,
// dial-norm off, DRC 0, signals below full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/frame_player_harness.h"
#include "support/output_capture.h"
#include "support/transenc_streams.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

// One stream layout. The LFE is not included in channels, so 5 with lfe set is a six-channel
// stream.
struct Case {
  int channels;
  bool lfe;
  uint32_t rate;
  bool inSubstream;
};

constexpr int kFrames = 8;

// Synthesises one sine per channel, encodes kFrames frames of 512 samples and returns each frame
// as its own byte vector, wrapped in a substream if the case asks for it.
std::vector<std::vector<uint8_t>> codedFrames(const Case &c) {
  const size_t len = 512 * kFrames;
  // Full-band channels take the entries in order and the LFE takes the last one, 61 Hz, whatever
  // the channel count. Because the tones differ, two swapped channels would not compare equal.
  const double freqs[6] = {997, 1503, 440.5, 2711, 5100, 61};
  std::vector<std::vector<int32_t>> in;
  for (int ch = 0; ch < c.channels + (c.lfe ? 1 : 0); ++ch) {
    std::vector<int32_t> s(len);
    const double f = ch < c.channels ? freqs[ch] : freqs[5];
    // The peak of 2e6 is about a quarter of 24-bit full scale (8388608), so nothing saturates.
    // Adding ch as a phase in radians also makes the channels start at different values.
    for (size_t n = 0; n < len; ++n) s[n] = static_cast<int32_t>(std::lround(2e6 * std::sin(2 * M_PI * f * n / c.rate + ch)));
    in.push_back(s);
  }
  const auto coded = encodeCoreFrames(c.channels, c.lfe, static_cast<int>(c.rate), in, kFrames);
  std::vector<std::vector<uint8_t>> out;
  // The second argument follows the rate: 6 for 44100 and 12 for anything else, so a further rate
  // in allLayouts() needs its own value here.
  for (const auto &f : coded) out.push_back(c.inSubstream ? wrapCoreInSubstream(f, c.rate == 44100 ? 6 : 12) : f);
  return out;
}

// Passed to the harness as its configuration step. Any of these stages left on could scale samples
// and break the exact comparison.
void neutralLevels(ZORDecFramePlayerInstance *h) {
  ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
  ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
  ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
}

class FramePlayerEndToEnd : public testing::TestWithParam<Case> {};

TEST_P(FramePlayerEndToEnd, DecodeSubFrameGivesTheCADecoderPathsPcm) {
  const Case &c = GetParam();
  OutputCapture quiet;
  const auto frames = codedFrames(c);
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  const auto stream = concatFrames(frames);

  CAPipeline reference;
  const auto refResults = reference.decodeStream(stream);
  ASSERT_EQ(refResults.size(), static_cast<size_t>(kFrames));

  FramePlayerHarness player(neutralLevels);
  const auto results = player.decodeStream(stream);
  ASSERT_EQ(results.size(), static_cast<size_t>(kFrames));
  // The reference's per-frame total is the expected sub-frame count, so both paths must split each
  // frame alike, not just agree on the PCM.
  for (size_t f = 0; f < results.size(); ++f) {
    for (int rc : results[f].results) ASSERT_EQ(rc, 0) << "frame " << f;
    EXPECT_EQ(results[f].subFrames, refResults[f].total) << "frame " << f;
  }
  const SlotPcm &want = reference.pcm();
  const SlotPcm &got = player.pcm();
  EXPECT_EQ(got.speakerMask, want.speakerMask);
  EXPECT_EQ(got.sampleRate, c.rate);
  // Two silent outputs would also compare equal; this flag proves that real signal came through.
  bool nonZero = false;
  for (int s = 0; s < ZOR_PCM_NUM_SLOTS; ++s) {
    // Slots outside the layout are compared too, so the player may not fill a slot that the
    // reference leaves empty.
    ASSERT_EQ(got.slots[s].size(), want.slots[s].size()) << "slot " << s;
    EXPECT_TRUE(got.slots[s] == want.slots[s]) << "slot " << s;
    for (int32_t v : got.slots[s]) nonZero |= v != 0;
  }
  EXPECT_TRUE(nonZero);

  zorUInt32 decoded = 0, good = 0;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetFrameCount(player.player(), &decoded, &good), 0);
  EXPECT_EQ(decoded, static_cast<zorUInt32>(kFrames));
  // The good count is held against the reference decoder's own counter instead of kFrames, as the
  // two paths must judge frames alike.
  EXPECT_EQ(good, reference.decoder()->goodFrames);

  // What the getters tell of the stream: 512-sample frames of 2032 bytes.
  const double duration = 512.0 / c.rate;
  ZORDecFramePlayerDecInfo info{};
  // This getter and GetVerifyData below report success as 1, whereas GetFrameCount above reports
  // it as 0.
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetDecInfoData(player.player(), &info), 1);
  EXPECT_EQ(info.sampleRate, c.rate);
  EXPECT_NEAR(info.frameDuration, duration, 1e-9);
  EXPECT_EQ(info.speakerMask, want.speakerMask);
  EXPECT_EQ(info.numSpeakers, static_cast<zorUInt32>(__builtin_popcount(want.speakerMask)));
  // The expected rate counts bare core bytes only: 2032 * 8 = 16256 bits per 512 samples, or about
  // 1400 kbit/s at 44.1 kHz. A substream wrapper changes the frame size, so those cases are left
  // out.
  if (!c.inSubstream) {
    const double kbits = 2032 * 8 / duration / 1000;  // 1524 at 48 kHz
    EXPECT_NEAR(info.coreBitRate, kbits, 1.0);
    EXPECT_NEAR(info.totalBitRate, kbits, 1.0);
  }
  // lossless starts at 9 so that the 0 expected below can only come from the call writing it.
  zorUInt32 channels = 0, rate = 0, count = 0, samples = 0, coreBytes = 0, substreamBytes = 0, lossless = 9;
  double verifyDuration = 0;
  ASSERT_EQ(ZORDecFramePlayer_SAPI_GetVerifyData(player.player(), &channels, &rate, &count, &samples, &coreBytes,
                                                 &substreamBytes, &verifyDuration, &lossless),
            1);
  EXPECT_EQ(channels, info.numSpeakers);
  EXPECT_EQ(count, static_cast<zorUInt32>(kFrames));
  EXPECT_EQ(samples, 512u);
  EXPECT_NEAR(verifyDuration, duration, 1e-9);
  EXPECT_EQ(lossless, 0u);
}

// Full cross product: 3 channel counts, 2 LFE settings, 2 rates and 2 wrappings give 24 cases.
std::vector<Case> allLayouts() {
  std::vector<Case> cases;
  for (int channels : {1, 2, 5})
    for (bool lfe : {false, true})
      for (uint32_t rate : {44100u, 48000u})
        for (bool inSubstream : {false, true}) cases.push_back(Case{channels, lfe, rate, inSubstream});
  return cases;
}

// Names look like 5Lfe_44k1_core. GoogleTest needs them unique and free of punctuation, and every
// rate but 44100 is labelled _48k, so a third rate would collide.
INSTANTIATE_TEST_SUITE_P(Layouts, FramePlayerEndToEnd, testing::ValuesIn(allLayouts()),
                         [](const testing::TestParamInfo<Case> &i) {
                           const Case &c = i.param;
                           return std::to_string(c.channels) + (c.lfe ? "Lfe" : "") +
                                  (c.rate == 44100 ? "_44k1" : "_48k") + (c.inSubstream ? "_inSubstream" : "_core");
                         });

// The core header's dialogue level reaches dial-norm through the driver: a
// programme marked 12 dB above the reference comes out 12 dB down once the
// gain has settled.
TEST(FramePlayerLevels, HeaderDialNormAttenuatesTheOutput) {
  OutputCapture quiet;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 12; ++i) {
    CoreFrame f = toneFrame(2, 2, 2, 3);
    f.header.dialNorm = 12;
    frames.push_back(buildCoreAudioFrame(f, Layout::kBE16));
  }
  const auto stream = concatFrames(frames);
  CAPipeline reference;
  reference.decodeStream(stream);
  // Dial-norm stays on here while fade-in and DRC are neutral, so the level difference from the
  // reference is dial-norm's alone.
  FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
    ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
    ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 0);
  });
  player.decodeStream(stream);
  const auto &want = reference.pcm().slots[ZOR_PCM_SLOT_L];
  const auto &got = player.pcm().slots[ZOR_PCM_SLOT_L];
  ASSERT_EQ(got.size(), want.size());
  // Also keeps the unsigned subtraction below from wrapping.
  ASSERT_GT(got.size(), 2048u);
  double eWant = 0, eGot = 0;
  // Only the last 2048 samples are measured, which leaves out the start, where the gain is still
  // moving.
  for (size_t n = got.size() - 2048; n < got.size(); ++n) {
    eWant += static_cast<double>(want[n]) * want[n];
    eGot += static_cast<double>(got[n]) * got[n];
  }
  ASSERT_GT(eWant, 0);
  // These are energies, hence 10 * log10: -12 dB is an energy ratio of about 0.063, or an
  // amplitude ratio of about 0.25.
  EXPECT_NEAR(10 * std::log10(eGot / eWant), -12.0, 0.3);
}

// The core's broadcast DRC gains reach DRC through the driver: at 100 % the
// settled output is lowered by the gain the core decoder read.
TEST(FramePlayerLevels, BroadcastDrcLowersTheOutputAtFullPercentage) {
  OutputCapture quiet;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 12; ++i) {
    CoreFrame f = toneFrame(2, 2, 2, 3);
    f.rev2.present = true;
    f.rev2.broadcastMetadataPresent = 1;
    f.rev2.broadcastDrcPresent = 1;
    f.rev2.drcVersion = 1;
    // Every code gets the same value, so the gain is constant over the stream and entry [0][0]
    // below can stand for all of them.
    for (auto &row : f.rev2.drcCodes)
      for (auto &code : row) code = 200;
    frames.push_back(buildCoreAudioFrame(f, Layout::kBE16));
  }
  const auto stream = concatFrames(frames);
  CAPipeline reference;
  reference.decodeStream(stream);
  // A reference into the decoder's state, so it shows what the decoder held after the last frame.
  const zorCoreAuxInfo &aux = reference.decoder()->core.auxInfo;
  ASSERT_EQ(aux.broadcastDrcPresent, 1u);
  // The stored gain is in steps of 1/256 dB; a value of -1536 would mean -6 dB.
  const double gainDb = aux.broadcastDrc[0][0] / 256.0;
  // With a gain near 0 dB the final check would pass even if DRC did nothing.
  ASSERT_LT(gainDb, -1.0);
  FramePlayerHarness player([](ZORDecFramePlayerInstance *h) {
    ZORDecFramePlayer_SAPI_Config_Init_Disable_All_FadeIn(h);
    ZORDecFramePlayer_SAPI_Config_Init_DisableDialNorm(h);
    ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 100);
  });
  player.decodeStream(stream);
  const auto &want = reference.pcm().slots[ZOR_PCM_SLOT_L];
  const auto &got = player.pcm().slots[ZOR_PCM_SLOT_L];
  ASSERT_EQ(got.size(), want.size());
  double eWant = 0, eGot = 0;
  for (size_t n = got.size() - 2048; n < got.size(); ++n) {
    eWant += static_cast<double>(want[n]) * want[n];
    eGot += static_cast<double>(got[n]) * got[n];
  }
  ASSERT_GT(eWant, 0);
  EXPECT_NEAR(10 * std::log10(eGot / eWant), gainDb, 0.3);
}

}  // namespace
