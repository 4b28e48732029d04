// LBR streams of the test encoder through the player: parser, segmenter,
// LBR adapter, post-processing, as mode-2 and mode-0 assets. The player's
// PCM is the decoder instance's (the same samples at the same scale) once
// the fade-in is over; tones keep their coded frequency, level and phase,
// speech its signal-to-noise ratio; a 5.1 stream mixed to stereo carries
// every channel's tone into the pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/lbr_encoder.h"
#include "support/lbr_pipeline.h"
#include "zor_lbr_decoder.h"

namespace {

using namespace zortest;
using namespace zortest::lbr;


// Frames from the third on: the player's fade-in has ended by then.
constexpr size_t kSettled = 2;

struct Decoded {
  std::vector<PlayerFrameResult> results;
  std::vector<std::vector<int32_t>> channels;  // output order
  uint32_t speakerMask = 0, sampleRate = 0;
};
Decoded throughPlayer(const EncoderLayout &l, const std::vector<std::vector<uint8_t>> &frames, bool mode0) {
  LbrAssetOptions o;
  o.mode0 = mode0;
  LbrPipeline p;
  Decoded d;
  d.results = p.decode(lbrStream(l, frames, o));
  d.speakerMask = p.pcm().speakerMask;
  d.sampleRate = p.pcm().sampleRate;
  for (int c = 0; c < l.channels; ++c) d.channels.push_back(p.channel(l, c));
  return d;
}

class LbrEndToEnd : public ::testing::TestWithParam<bool> {};  // mode 0?

TEST_P(LbrEndToEnd, TonesThroughThePlayerAreTheDecodersSamples) {
  const bool mode0 = GetParam();
  for (const NamedLayout &c : lbrTestLayouts()) {
    SCOPED_TRACE(c.name);
    const EncoderLayout &l = c.layout;
    const LbrEncoder enc(l);
    const std::vector<Tone> tones = lbrTestTones(l);
    const int frames = 5;
    const auto stream = enc.encodeTones(tones, frames);
    const Decoded d = throughPlayer(l, stream, mode0);
    ASSERT_EQ(d.results.size(), static_cast<size_t>(frames));
    for (const auto &r : d.results) {
      EXPECT_EQ(r.subFrames, 16u);
      for (int rc : r.results) EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(d.sampleRate, l.sampleRate);
    const auto ref = decodeWithInstance(l, stream);
    const size_t fs = static_cast<size_t>(l.frameSamples()), from = kSettled * fs, to = (frames - 1) * fs;
    for (const Tone &t : tones) {
      SCOPED_TRACE(t.channel);
      const auto &x = d.channels[static_cast<size_t>(t.channel)];
      ASSERT_EQ(x.size(), static_cast<size_t>(frames) * fs);
      EXPECT_TRUE(std::equal(x.begin() + static_cast<long>(from), x.end(),
                             ref[static_cast<size_t>(t.channel)].begin() + static_cast<long>(from)));
      if (l.lfe && t.channel == 3) continue;
      const CodedTone ct = codeTone(l, t.frequency, t.amplitude, t.phase);
      const double w = 2 * M_PI * ct.frequency / l.sampleRate;
      const double hz = (fitFrequency(x, w, 2 * M_PI * 2 / l.sampleRate, from, to) - w) * l.sampleRate / (2 * M_PI);
      const Sinusoid s = fitSinusoid(x, w, from, to);
      EXPECT_LT(std::fabs(hz), 0.05);
      EXPECT_LT(std::fabs(20 * std::log10(s.amplitude / ct.level)), 0.2);
      EXPECT_LT(std::fabs(std::remainder(s.phase - ct.phase, 2 * M_PI)), 0.01);
    }
  }
}

TEST_P(LbrEndToEnd, SpeechThroughThePlayerKeepsItsSnr) {
  const bool mode0 = GetParam();
  double worst = 1000;
  for (const NamedLayout &c : lbrTestLayouts()) {
    SCOPED_TRACE(c.name);
    const EncoderLayout &l = c.layout;
    const LbrEncoder enc(l);
    const size_t coded = static_cast<size_t>(l.codedFrameSamples()), frames = 8;
    const auto x = speechAtCodedRate(l, frames * coded, 0.5);
    if (x.empty()) GTEST_SKIP() << "speech recordings not installed";
    const Decoded d = throughPlayer(l, enc.encodePcm(x), mode0);
    ASSERT_EQ(d.results.size(), frames);
    for (const auto &r : d.results)
      for (int rc : r.results) EXPECT_EQ(rc, 0);
    const size_t fs = static_cast<size_t>(l.frameSamples());
    for (const auto &[o, snr] : speechSnrs(l, x, d.channels, kSettled * fs, frames * fs)) {
      ::testing::Test::RecordProperty(std::string(c.name) + " ch" + std::to_string(o), std::to_string(snr));
      worst = std::min(worst, snr);
      EXPECT_GT(snr, c.speechSnrBound) << "channel " << o;
    }
  }
  ::testing::Test::RecordProperty("worst_speech_snr_db", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Modes, LbrEndToEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Mode0" : "Mode2"; });

TEST(LbrEndToEndDownmix, FiveOneMixedToStereoCarriesEveryChannel) {
  // Each channel's tone reaches the stereo pair: the fronts on their own
  // side, the centre on both, the surrounds on their side.
  EncoderLayout l;
  l.channels = 6;
  l.lfe = true;
  const LbrEncoder enc(l);
  const std::vector<Tone> tones = lbrTestTones(l);
  const int frames = 5;
  LbrPipeline p(0x2);  // the front pair (speaker-activity form)
  const auto results = p.decode(lbrStream(l, enc.encodeTones(tones, frames)));
  ASSERT_EQ(results.size(), static_cast<size_t>(frames));
  EXPECT_EQ(p.pcm().speakerMask, 0x6u);
  const auto &L = p.pcm().slots[ZOR_PCM_SLOT_L], &R = p.pcm().slots[ZOR_PCM_SLOT_R];
  const size_t fs = static_cast<size_t>(l.frameSamples()), from = kSettled * fs, to = (frames - 1) * fs;
  ASSERT_GE(L.size(), to);
  // Expected sides: L, R, C (both), LFE (skipped), Ls, Rs.
  const int side[6] = {0, 1, 2, -1, 0, 1};
  for (const Tone &t : tones) {
    if (side[t.channel] < 0) continue;
    SCOPED_TRACE(t.channel);
    const CodedTone ct = codeTone(l, t.frequency, t.amplitude, t.phase);
    const double w = 2 * M_PI * ct.frequency / l.sampleRate;
    const double inL = fitSinusoid(L, w, from, to).amplitude / ct.level;
    const double inR = fitSinusoid(R, w, from, to).amplitude / ct.level;
    ::testing::Test::RecordProperty("ch" + std::to_string(t.channel) + "_L", std::to_string(inL));
    ::testing::Test::RecordProperty("ch" + std::to_string(t.channel) + "_R", std::to_string(inR));
    // The fronts at -3 dB on their side, centre and surrounds at -6 dB
    // (measured 0.7055 and 0.4993 of the tones' levels).
    const double level = t.channel < 2 ? 0.7055 : 0.4993;
    const double near = side[t.channel] == 1 ? inR : inL, far = side[t.channel] == 1 ? inL : inR;
    EXPECT_NEAR(near, level, 0.01);
    if (side[t.channel] == 2) EXPECT_NEAR(far, level, 0.01);
    else EXPECT_LT(far, 1e-4);
  }
}

TEST(LbrEndToEndDownmix, AStereoRequestGetsTheEmbeddedStereoPair) {
  // A 5.1 stream carrying its own stereo pair (two channels beyond the six):
  // played at 5.1 it gives the six channels' tones, asked for stereo the
  // pair's own tones, and neither shows the other's.
  EncoderLayout l;
  l.channels = 6;
  l.lfe = true;
  l.embeddedStereo = true;
  std::vector<Tone> tones = lbrTestTones(l);
  const std::vector<Tone> pair = {{6, 700.0, 1.5e6, 0.4}, {7, 1900.0, 1.2e6, -1.1}};
  tones.insert(tones.end(), pair.begin(), pair.end());
  const int frames = 5;
  const auto stream = LbrEncoder(l).encodeTones(tones, frames);
  const size_t fs = static_cast<size_t>(l.frameSamples()), from = kSettled * fs, to = (frames - 1) * fs;
  auto level = [&](const std::vector<int32_t> &x, const Tone &t) {
    const CodedTone ct = codeTone(l, t.frequency, t.amplitude, t.phase);
    return fitSinusoid(x, 2 * M_PI * ct.frequency / l.sampleRate, from, to).amplitude / ct.level;
  };
  const auto full = decodeWithInstance(l, stream);
  const auto stereo = decodeWithInstance(l, stream, nullptr, LBRDEC_FLAG_STEREO_ONLY);
  ASSERT_EQ(full.size(), 6u);
  ASSERT_EQ(stereo.size(), 2u);
  for (const Tone &t : pair) {
    const auto &x = stereo[static_cast<size_t>(t.channel - 6)];
    const CodedTone ct = codeTone(l, t.frequency, t.amplitude, t.phase);
    const Sinusoid s = fitSinusoid(x, 2 * M_PI * ct.frequency / l.sampleRate, from, to);
    EXPECT_NEAR(20 * std::log10(s.amplitude / ct.level), 0.0, 0.2);
    EXPECT_LT(std::fabs(std::remainder(s.phase - ct.phase, 2 * M_PI)), 0.01);
    for (const auto &c : full) EXPECT_LT(level(c, t), 0.01);
  }
  for (const Tone &t : lbrTestTones(l)) {
    if (t.channel == 3) continue;
    EXPECT_NEAR(level(full[static_cast<size_t>(t.channel)], t), 1.0, 0.03) << t.channel;
    for (const auto &c : stereo) EXPECT_LT(level(c, t), 0.01) << t.channel;
  }
  // The player: the pair for a stereo request, the six channels otherwise,
  // each the instance's samples once the fade-in is over.
  LbrPipeline asked(0x2), native;
  ASSERT_EQ(asked.decode(lbrStream(l, stream)).size(), static_cast<size_t>(frames));
  ASSERT_EQ(native.decode(lbrStream(l, stream)).size(), static_cast<size_t>(frames));
  EXPECT_EQ(asked.pcm().speakerMask, 0x6u);
  for (int c = 0; c < 2; ++c) {
    const auto &x = asked.pcm().slots[c == 0 ? ZOR_PCM_SLOT_L : ZOR_PCM_SLOT_R];
    ASSERT_EQ(x.size(), frames * fs);
    EXPECT_TRUE(std::equal(x.begin() + static_cast<long>(from), x.end(),
                           stereo[static_cast<size_t>(c)].begin() + static_cast<long>(from)));
  }
  for (int c = 0; c < 6; ++c) {
    const auto &x = native.channel(l, c);
    ASSERT_EQ(x.size(), frames * fs);
    EXPECT_TRUE(std::equal(x.begin() + static_cast<long>(from), x.end(),
                           full[static_cast<size_t>(c)].begin() + static_cast<long>(from)));
  }
}

TEST(LbrEndToEndFormat, BitRateChangeMidStreamKeepsTheTonesGoing) {
  // The header's bit rate halves from frame 3 on: the adapter retunes the
  // decoder in place, so the tones go on as one decoder gives them (the
  // tonal path does not depend on the bit rate).
  EncoderLayout a;
  a.channels = 2;
  EncoderLayout b = a;
  b.bitRate = a.effectiveBitRate() / 2;
  const int frames = 6;
  const auto stream = LbrEncoder(a).encodeTones(lbrTestTones(a), frames);
  std::vector<uint8_t> bytes = lbrStream(a, {stream.begin(), stream.begin() + 3});
  const std::vector<uint8_t> rest = lbrStream(b, {stream.begin() + 3, stream.end()});
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  LbrPipeline p;
  const auto results = p.decode(bytes);
  ASSERT_EQ(results.size(), static_cast<size_t>(frames));
  for (const auto &r : results) {
    EXPECT_EQ(r.subFrames, 16u);
    for (int rc : r.results) EXPECT_EQ(rc, 0);
  }
  const auto ref = decodeWithInstance(a, stream);
  const size_t fs = static_cast<size_t>(a.frameSamples());
  for (int c = 0; c < 2; ++c) {
    const auto &x = p.channel(a, c);
    ASSERT_EQ(x.size(), frames * fs);
    EXPECT_TRUE(std::equal(x.begin() + static_cast<long>(kSettled * fs), x.end(),
                           ref[static_cast<size_t>(c)].begin() + static_cast<long>(kSettled * fs)));
  }
}

TEST(LbrEndToEndFormat, SixteenBitStreamIsTheDecodersSamplesRounded) {
  // A header without the 24-bit flag: the decoder packs 16-bit samples
  // ((y + 128) >> 8 of its 24-bit ones) and the player widens them to its
  // 24-bit scale.
  EncoderLayout l;
  l.channels = 2;
  const auto frames = LbrEncoder(l).encodeTones(lbrTestTones(l), 4);
  LbrAssetOptions o;
  o.output24Bit = false;
  LbrPipeline p;
  const auto results = p.decode(lbrStream(l, frames, o));
  ASSERT_EQ(results.size(), frames.size());
  const auto ref = decodeWithInstance(l, frames);
  const size_t fs = static_cast<size_t>(l.frameSamples());
  for (int c = 0; c < 2; ++c) {
    const auto &x = p.channel(l, c);
    ASSERT_EQ(x.size(), 4 * fs);
    size_t same = 0;
    for (size_t i = kSettled * fs; i < x.size(); ++i)
      same += x[i] == ((ref[static_cast<size_t>(c)][i] + 128) >> 8) * 256 ? 1 : 0;
    EXPECT_EQ(same, x.size() - kSettled * fs) << "channel " << c;
  }
}

// A frame the adapter refuses (its frame runs past the component) costs that
// frame only: the next one decodes all its sub-frames.
TEST(LbrEndToEndErrors, ARefusedFrameCostsOnlyItself) {
  for (size_t refused : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(refused);
    EncoderLayout l;
    l.channels = 1;
    const auto frames = LbrEncoder(l).encodeTones({{0, 4800, 2e6, 0}}, 6);
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < frames.size(); ++i) {
      std::vector<uint8_t> f = frames[i];
      if (i == refused) {
        f.resize(200, 0);
        f[1] = 199;  // the frame reads 202 bytes, the component holds 200
      }
      const std::vector<uint8_t> s = lbrStream(l, {f});
      stream.insert(stream.end(), s.begin(), s.end());
    }
    LbrPipeline p;
    const auto results = p.decode(stream);
    ASSERT_EQ(results.size(), frames.size());
    for (size_t i = 0; i < results.size(); ++i) {
      SCOPED_TRACE(i);
      if (i == refused) {
        EXPECT_NE(results[i].results.back(), 0);
        continue;
      }
      EXPECT_EQ(results[i].subFrames, 16u);
      for (int rc : results[i].results) EXPECT_EQ(rc, 0);
    }
  }
}

}  // namespace
