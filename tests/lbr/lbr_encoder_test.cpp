// The test encoder's streams through the LBR decoder instance (strict
// values and checksums: every frame decodes with result 0): tones come back
// at their coded frequency, level and phase, recorded speech through the
// residual path with its signal-to-noise ratio, in every layout the encoder
// writes (8 kHz mono, 24 kHz up-sampled to 48 kHz, 48 kHz stereo and
// 5.1, 96 kHz stereo).
#include "support/lbr_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/lbr_pipeline.h"

namespace {

using namespace zortest;
using namespace zortest::lbr;


TEST(LbrEncoder, TonesComeBackAtTheirFrequencyLevelAndPhase) {
  double worstHz = 0, worstDb = 0, worstPhase = 0, worstLeak = -1000, lfeDb = 0;
  for (const NamedLayout &c : lbrTestLayouts()) {
    SCOPED_TRACE(c.name);
    const EncoderLayout &l = c.layout;
    const LbrEncoder enc(l);
    const std::vector<Tone> tones = lbrTestTones(l);
    const int frames = 5;
    std::vector<int> results;
    const auto out = decodeWithInstance(l, enc.encodeTones(tones, frames), &results);
    for (int r : results) EXPECT_EQ(r, 0);
    // Full level from sub-frame 11 of frame 1 to sub-frame 11 of the last.
    const size_t fs = static_cast<size_t>(l.frameSamples()), from = 2 * fs, to = (frames - 1) * fs;
    for (const Tone &t : tones) {
      SCOPED_TRACE(t.channel);
      const auto &x = out[static_cast<size_t>(t.channel)];
      if (l.lfe && t.channel == 3) {
        // The LFE: its frequency, and its level within the interpolator's
        // pass band.
        const double w = 2 * M_PI * t.frequency / l.sampleRate;
        const double wf = fitFrequency(x, w, 2 * M_PI * 2 / l.sampleRate, from, to);
        EXPECT_LT(std::fabs((wf - w) * l.sampleRate / (2 * M_PI)), 0.2);
        lfeDb = 20 * std::log10(fitSinusoid(x, w, from, to).amplitude / t.amplitude);
        EXPECT_LT(std::fabs(lfeDb), 0.5);
        continue;
      }
      const CodedTone ct = codeTone(l, t.frequency, t.amplitude, t.phase);
      const double w = 2 * M_PI * ct.frequency / l.sampleRate;
      const double wf = fitFrequency(x, w, 2 * M_PI * 2 / l.sampleRate, from, to);
      const double hz = (wf - w) * l.sampleRate / (2 * M_PI);
      const Sinusoid s = fitSinusoid(x, w, from, to);
      const double db = 20 * std::log10(s.amplitude / ct.level);
      const double dphi = std::remainder(s.phase - ct.phase, 2 * M_PI);
      EXPECT_LT(std::fabs(hz), 0.05);
      EXPECT_LT(std::fabs(db), 0.2);
      EXPECT_LT(std::fabs(dphi), 0.01);
      // The tone is coded a quantisation step from what was asked.
      EXPECT_LT(std::fabs(ct.frequency - t.frequency), l.coreRate() / (2.0 * l.lines()) / 64 + 1e-9);
      EXPECT_LT(std::fabs(20 * std::log10(ct.level / t.amplitude)), 1.51);
      worstHz = std::max(worstHz, std::fabs(hz));
      worstDb = std::max(worstDb, std::fabs(db));
      worstPhase = std::max(worstPhase, std::fabs(dphi));
      // Nothing of it in the other channels (beyond the fit's own leakage
      // from their tones).
      for (int o = 0; o < l.channels; ++o) {
        if (o == t.channel) continue;
        const double leak =
            20 * std::log10(fitSinusoid(out[static_cast<size_t>(o)], w, from, to).amplitude / s.amplitude + 1e-12);
        EXPECT_LT(leak, -40) << "in channel " << o;
        worstLeak = std::max(worstLeak, leak);
      }
    }
  }
  ::testing::Test::RecordProperty("worst_frequency_error_hz", std::to_string(worstHz));
  ::testing::Test::RecordProperty("worst_level_error_db", std::to_string(worstDb));
  ::testing::Test::RecordProperty("worst_phase_error_rad", std::to_string(worstPhase));
  ::testing::Test::RecordProperty("worst_crosstalk_db", std::to_string(worstLeak));
  ::testing::Test::RecordProperty("lfe_level_db", std::to_string(lfeDb));
}

TEST(LbrEncoder, OneWaveCarriesATonesLevelAndPhaseInSeveralChannels) {
  // The same frequency in both channels of a pair: one wave, the second
  // channel coded as amplitude and phase drops below the first.
  EncoderLayout l;
  l.channels = 2;
  const LbrEncoder enc(l);
  const double f = 1234.5, a = 1.5e6;
  const std::vector<Tone> tones = {{0, f, a, 0.3}, {1, f, a / 2, 0.3 - M_PI / 2}};
  const auto out = decodeWithInstance(l, enc.encodeTones(tones, 4));
  const size_t fs = static_cast<size_t>(l.frameSamples());
  const CodedTone c0 = codeTone(l, f, a, 0.3), c1 = codeTone(l, f, a / 2, 0.3 - M_PI / 2);
  const double w = 2 * M_PI * c0.frequency / l.sampleRate;
  const Sinusoid s0 = fitSinusoid(out[0], w, 2 * fs, 3 * fs), s1 = fitSinusoid(out[1], w, 2 * fs, 3 * fs);
  EXPECT_NEAR(20 * std::log10(s0.amplitude / s1.amplitude), 20 * std::log10(c0.level / c1.level), 0.05);
  EXPECT_NEAR(20 * std::log10(c0.level / c1.level), 6.0, 0.1);  // two steps of 3 dB
  EXPECT_NEAR(std::remainder(s0.phase - s1.phase, 2 * M_PI), std::remainder(c0.phase - c1.phase, 2 * M_PI), 0.01);
  EXPECT_NEAR(std::remainder(c0.phase - c1.phase, 2 * M_PI), M_PI / 2, M_PI / 8 + 1e-9);
}

TEST(LbrEncoder, SpeechThroughTheResidualPathKeepsItsSnr) {
  double worst = 1000;
  for (const NamedLayout &c : lbrTestLayouts()) {
    SCOPED_TRACE(c.name);
    const EncoderLayout &l = c.layout;
    const LbrEncoder enc(l);
    const size_t coded = static_cast<size_t>(l.codedFrameSamples()), frames = 12;
    const auto x = speechAtCodedRate(l, frames * coded, 0.5);
    if (x.empty()) GTEST_SKIP() << "speech recordings not installed";
    const auto stream = enc.encodePcm(x);
    for (const auto &f : stream) EXPECT_LE(f.size(), l.maxFrameBytes());
    std::vector<int> results;
    const auto out = decodeWithInstance(l, stream, &results);
    for (int r : results) EXPECT_EQ(r, 0);
    const size_t fs = static_cast<size_t>(l.frameSamples());
    for (const auto &[o, snr] : speechSnrs(l, x, out, fs, frames * fs)) {
      ::testing::Test::RecordProperty(std::string(c.name) + " ch" + std::to_string(o), std::to_string(snr));
      worst = std::min(worst, snr);
      EXPECT_GT(snr, c.speechSnrBound) << "channel " << o;
    }
  }
  ::testing::Test::RecordProperty("worst_speech_snr_db", std::to_string(worst));
}

}  // namespace

namespace {

TEST(LbrEncoder, TonesOverSpeechAddUp) {
  // Tonal components and the residual coding of speech in the same frames:
  // the output is their sum (the tones as coded plus the speech within its
  // SNR), in a pair and in 5.1.
  for (const NamedLayout &c : lbrTestLayouts()) {
    if (c.layout.channels < 2 || c.layout.factor != 1 || c.layout.sampleRate != 48000) continue;
    SCOPED_TRACE(c.name);
    const EncoderLayout &l = c.layout;
    const size_t fs = static_cast<size_t>(l.frameSamples()), frames = 6;
    const auto x = speechAtCodedRate(l, frames * fs, 0.25);
    if (x.empty()) GTEST_SKIP() << "speech recordings not installed";
    const std::vector<Tone> tones = lbrTestTones(l);
    std::vector<int> results;
    auto out = decodeWithInstance(l, LbrEncoder(l).encode(tones, x, 0), &results);
    for (int r : results) EXPECT_EQ(r, 0);
    // Take each tone as coded out where the tones are at full level
    // (frames 2 to 4): what is left is the speech.
    for (const Tone &t : tones) {
      if (l.lfe && t.channel == 3) continue;
      const CodedTone ct = codeTone(l, t.frequency, t.amplitude, t.phase);
      const double w = 2 * M_PI * ct.frequency / l.sampleRate;
      auto &y = out[static_cast<size_t>(t.channel)];
      for (size_t n = 0; n < y.size(); ++n)
        y[n] -= static_cast<int32_t>(std::lround(ct.level * std::cos(w * static_cast<double>(n) + ct.phase)));
    }
    for (const auto &[o, snr] : speechSnrs(l, x, out, 2 * fs, 5 * fs)) {
      ::testing::Test::RecordProperty(std::string(c.name) + " ch" + std::to_string(o), std::to_string(snr));
      EXPECT_GT(snr, 16.0) << "channel " << o;  // measured 19.6 at worst
    }
  }
}

}  // namespace

namespace {

TEST(LbrEncoder, BurstsOfEveryGroupSitInTheirSlots) {
  // One burst per group (slot lengths of 16 down to 1 sub-frame), each in a
  // slot of its own frame: its energy lies within its two slot lengths (and
  // a block either side) centred on them, its phase is the coded one, its
  // mean amplitude half the coded level (a sine-squared envelope), and the
  // longer ones have the coded frequency.
  EncoderLayout l;
  l.channels = 2;
  const size_t K = static_cast<size_t>(l.lines());
  std::vector<ToneBurst> bursts;
  for (int g = 0; g < 5; ++g)
    bursts.push_back({g % 2, 900.0 + 1000 * g, 2e6, -1.0 + 0.6 * g, g, 1 + 2 * g, (1 << g) / 2 + 1});
  std::vector<int> results;
  const auto out = decodeWithInstance(l, LbrEncoder(l).encodeBursts(bursts, 12), &results);
  for (int r : results) EXPECT_EQ(r, 0);
  auto near = [&](const ToneBurst &b, size_t n) {
    const BurstSpan s = burstSpan(l, b);
    return n + K >= s.start && n < s.start + s.length + K;
  };
  for (const ToneBurst &b : bursts) {
    SCOPED_TRACE(b.group);
    const auto &x = out[static_cast<size_t>(b.channel)];
    const CodedTone c = codeBurst(l, b);
    const BurstSpan span = burstSpan(l, b);
    double inside = 0, outside = 0, centre = 0;
    for (size_t n = 0; n < x.size(); ++n) {
      const double e = std::pow(static_cast<double>(x[n]), 2);
      if (near(b, n)) {
        inside += e;
        centre += e * static_cast<double>(n);
        continue;
      }
      bool other = false;
      for (const ToneBurst &o : bursts) other = other || (&o != &b && o.channel == b.channel && near(o, n));
      if (!other) outside += e;
    }
    centre /= inside;
    const double mid = static_cast<double>(span.start) + static_cast<double>(span.length) / 2;
    const double w = 2 * M_PI * c.frequency / l.sampleRate;
    const Sinusoid s = fitSinusoid(x, w, span.start, span.start + span.length);
    EXPECT_EQ(outside, 0.0);
    EXPECT_LT(std::fabs(centre - mid), 4.0);
    EXPECT_LT(std::fabs(std::remainder(s.phase - c.phase, 2 * M_PI)), 0.01);
    EXPECT_NEAR(s.amplitude / c.level, 0.5, 0.01);
    if (b.group <= 2) {
      const double wf = fitFrequency(x, w, 2 * M_PI * 20 / l.sampleRate, span.start, span.start + span.length);
      EXPECT_LT(std::fabs((wf - w) * l.sampleRate / (2 * M_PI)), 0.3);
    }
  }
}

}  // namespace

namespace {

TEST(LbrEncoder, MatrixedLowBandsKeepAPairsSmallDifference) {
  // A pair of nearly equal channels, L = x + e and R = x - e with x speech
  // and e a quiet 200 Hz tone (inside sub-band 0): coded as sum and
  // difference below lowBand, the decoded half-difference keeps e far
  // better than two independently quantised channels do.
  EncoderLayout l;
  l.channels = 2;
  const size_t fs = static_cast<size_t>(l.frameSamples()), frames = 6;
  const auto speech = speechAtCodedRate(l, frames * fs, 0.5);
  if (speech.empty()) GTEST_SKIP() << "speech recordings not installed";
  std::vector<double> e(frames * fs);
  for (size_t n = 0; n < e.size(); ++n) e[n] = 2e4 * std::cos(2 * M_PI * 200.0 * static_cast<double>(n) / 48000);
  std::vector<std::vector<double>> x(2, std::vector<double>(frames * fs));
  for (size_t n = 0; n < e.size(); ++n) {
    x[0][n] = speech[0][n] + e[n];
    x[1][n] = speech[0][n] - e[n];
  }
  double snr[2];
  for (int on = 0; on < 2; ++on) {
    EncoderLayout m = l;
    m.matrixing = on == 1;
    std::vector<int> results;
    const auto out = decodeWithInstance(m, LbrEncoder(m).encodePcm(x), &results);
    for (int r : results) EXPECT_EQ(r, 0);
    // The half-difference, low-passed by a fit at the tone's frequency.
    std::vector<int32_t> half(out[0].size());
    for (size_t n = 0; n < half.size(); ++n) half[n] = (out[0][n] - out[1][n]) / 2;
    const Sinusoid s = fitSinusoid(half, 2 * M_PI * 200.0 / 48000, fs, frames * fs);
    // The miss of the fitted tone from e (amplitude 2e4, phase 0), in dB below e.
    snr[on] = -20 * std::log10(std::hypot(s.amplitude * std::cos(s.phase) - 2e4, s.amplitude * std::sin(s.phase)) / 2e4);
  }
  // Measured 13.7 and 31.1 dB.
  EXPECT_GT(snr[1], 27.0);
  EXPECT_GT(snr[1], snr[0] + 10);
  ::testing::Test::RecordProperty("independent_db", std::to_string(snr[0]));
  ::testing::Test::RecordProperty("matrixed_db", std::to_string(snr[1]));
}

}  // namespace
