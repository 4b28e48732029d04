// The test encoder's streams decoded: tones come back at their coded
// frequency, level and phase; PCM through the residual path comes back with
// a signal-to-noise ratio, in every layout the encoder writes.
#include "support/lbr_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/lbr_tonal_writer.h"
#include "support/transenc_streams.h"

namespace {

using namespace zortest::lbr;

struct Case {
  const char *name;
  uint32_t rate;  // output rate
  int factor;
  int channels;
  bool lfe;
};
// 8 kHz mono, 24 kHz coded and up-sampled to 48 kHz, 48 kHz stereo and 5.1,
// 96 kHz stereo.
const Case kCases[] = {{"8k mono", 8000, 1, 1, false},
                       {"24k to 48k stereo", 48000, 2, 2, false},
                       {"48k stereo", 48000, 1, 2, false},
                       {"48k 5.1", 48000, 1, 6, true},
                       {"96k stereo", 96000, 1, 2, false}};

EncoderLayout layoutOf(const Case &c) {
  EncoderLayout l;
  l.sampleRate = c.rate;
  l.factor = c.factor;
  l.channels = c.channels;
  l.lfe = c.lfe;
  return l;
}

// Output channels (front pair, centre, LFE, surrounds) of the decoded frames.
std::vector<std::vector<int32_t>> decode(const EncoderLayout &l, const std::vector<std::vector<uint8_t>> &frames) {
  Geometry g;
  g.rangeIndex = l.rangeIndex();
  g.upsampleMode = l.upsampleFlags();
  g.codedChannels = g.nonLfeChannels = l.codedChannels();
  g.coreSampleRate = l.coreRate();
  g.lowBand = l.lowBand();
  g.band14k = l.band14k();
  g.highBand = l.highBand();
  SynthesisHarness h(g);
  for (const auto &f : frames) h.runFrame(f);
  std::vector<std::vector<int32_t>> out(static_cast<size_t>(l.channels));
  for (int o = 0; o < l.channels; ++o) {
    const int c = l.codedOf(o);
    if (c < l.codedChannels()) out[static_cast<size_t>(o)] = h.output(c);
    else out[static_cast<size_t>(o)].assign(h.output(0).size(), 0);
  }
  return out;
}

struct Sinusoid {
  double amplitude, phase;
};
// Least-squares A cos(w n + phase) over [from, to).
Sinusoid fitAt(const std::vector<int32_t> &x, double w, size_t from, size_t to) {
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
  for (size_t n = from; n < to && n < x.size(); ++n) {
    const double c = std::cos(w * static_cast<double>(n)), s = std::sin(w * static_cast<double>(n));
    cc += c * c;
    ss += s * s;
    cs += c * s;
    xc += x[n] * c;
    xs += x[n] * s;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;  // x = a cos + b sin
  return {std::hypot(a, b), std::atan2(-b, a)};
}
// The frequency (radians per sample) that fits best near w, by golden
// section on the fitted amplitude.
double fitFrequency(const std::vector<int32_t> &x, double w, double span, size_t from, size_t to) {
  double lo = w - span, hi = w + span;
  for (int it = 0; it < 60; ++it) {
    const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
    if (fitAt(x, a, from, to).amplitude > fitAt(x, b, from, to).amplitude) hi = b;
    else lo = a;
  }
  return (lo + hi) / 2;
}

double snrDb(const std::vector<double> &ref, const std::vector<int32_t> &out, size_t from, size_t to) {
  double s = 0, e = 0;
  for (size_t i = from; i < to && i < ref.size() && i < out.size(); ++i) {
    s += ref[i] * ref[i];
    e += (out[i] - ref[i]) * (out[i] - ref[i]);
  }
  return 10 * std::log10(s / std::max(e, 1e-9));
}

TEST(LbrEncoder, TonesComeBackAtTheirFrequencyLevelAndPhase) {
  double worstHz = 0, worstDb = 0, worstPhase = 0, worstLeak = -1000;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const EncoderLayout l = layoutOf(c);
    const LbrEncoder enc(l);
    // One tone per channel but the LFE: its own frequency, level and phase.
    std::vector<Tone> tones;
    const double top = l.coreRate() / 2.0;
    for (int o = 0; o < l.channels; ++o) {
      if (l.lfe && o == 3) continue;
      tones.push_back({o, top * (0.07 + 0.11 * o), 2e6 / (1 + o), -2.5 + 0.9 * o});
    }
    const int frames = 5;
    const auto out = decode(l, enc.encodeTones(tones, frames));
    // Full level from sub-frame 11 of frame 1 to sub-frame 11 of the last.
    const size_t fs = static_cast<size_t>(l.frameSamples()), from = 2 * fs, to = (frames - 1) * fs;
    for (const Tone &t : tones) {
      SCOPED_TRACE(t.channel);
      const CodedTone ct = codeTone(l, t.frequency, t.amplitude, t.phase);
      const auto &x = out[static_cast<size_t>(t.channel)];
      const double w = 2 * M_PI * ct.frequency / l.sampleRate;
      const double wf = fitFrequency(x, w, 2 * M_PI * 2 / l.sampleRate, from, to);
      const double hz = (wf - w) * l.sampleRate / (2 * M_PI);
      const Sinusoid s = fitAt(x, w, from, to);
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
      // Nothing of it in the other channels.
      for (int o = 0; o < l.channels; ++o) {
        if (o == t.channel) continue;
        const double leak = 20 * std::log10(fitAt(out[static_cast<size_t>(o)], w, from, to).amplitude / s.amplitude + 1e-12);
        EXPECT_LT(leak, -40) << "in channel " << o;
        worstLeak = std::max(worstLeak, leak);
      }
    }
  }
  ::testing::Test::RecordProperty("worst_frequency_error_hz", std::to_string(worstHz));
  ::testing::Test::RecordProperty("worst_level_error_db", std::to_string(worstDb));
  ::testing::Test::RecordProperty("worst_phase_error_rad", std::to_string(worstPhase));
  ::testing::Test::RecordProperty("worst_crosstalk_db", std::to_string(worstLeak));
}

TEST(LbrEncoder, OneWaveCarriesATonesLevelAndPhaseInSeveralChannels) {
  // The same frequency in both channels of a pair: one wave, the second
  // channel coded as amplitude and phase drops below the first.
  EncoderLayout l;
  l.channels = 2;
  const LbrEncoder enc(l);
  const double f = 1234.5, a = 1.5e6;
  const std::vector<Tone> tones = {{0, f, a, 0.3}, {1, f, a / 2, 0.3 - M_PI / 2}};
  const auto out = decode(l, enc.encodeTones(tones, 4));
  const size_t fs = static_cast<size_t>(l.frameSamples());
  const CodedTone c0 = codeTone(l, f, a, 0.3), c1 = codeTone(l, f, a / 2, 0.3 - M_PI / 2);
  const double w = 2 * M_PI * c0.frequency / l.sampleRate;
  const Sinusoid s0 = fitAt(out[0], w, 2 * fs, 3 * fs), s1 = fitAt(out[1], w, 2 * fs, 3 * fs);
  EXPECT_NEAR(20 * std::log10(s0.amplitude / s1.amplitude), 20 * std::log10(c0.level / c1.level), 0.05);
  EXPECT_NEAR(20 * std::log10(c0.level / c1.level), 6.0, 0.1);  // two steps of 3 dB
  EXPECT_NEAR(std::remainder(s0.phase - s1.phase, 2 * M_PI), std::remainder(c0.phase - c1.phase, 2 * M_PI), 0.01);
  EXPECT_NEAR(std::remainder(c0.phase - c1.phase, 2 * M_PI), M_PI / 2, M_PI / 8 + 1e-9);
}

// Recorded speech for each non-LFE channel, at the layout's core rate
// (48 kHz recordings taken every 6th sample for 8 kHz, every other for
// 24 kHz, repeated for 96 kHz), at half scale.
std::vector<std::vector<double>> speechAtCoreRate(const EncoderLayout &l, size_t samples) {
  const double step = 48000.0 / l.coreRate();
  const auto voices = zortest::speechChannels(l.channels, static_cast<size_t>(static_cast<double>(samples) * step) + 1);
  std::vector<std::vector<double>> x(static_cast<size_t>(l.channels), std::vector<double>(samples, 0.0));
  if (voices.empty()) return {};
  for (int o = 0; o < l.channels; ++o) {
    if (l.lfe && o == 3) continue;
    const auto &v = voices[static_cast<size_t>(o)];
    for (size_t i = 0; i < samples; ++i) {
      const size_t at = static_cast<size_t>(static_cast<double>(i) * step);
      x[static_cast<size_t>(o)][i] = 0.5 * v[at];
    }
  }
  return x;
}

TEST(LbrEncoder, SpeechThroughTheResidualPathKeepsItsSnr) {
  double worst = 1000;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const EncoderLayout l = layoutOf(c);
    if (l.factor != 1) continue;  // the residual path codes the output rate's signal here
    const LbrEncoder enc(l);
    const size_t fs = static_cast<size_t>(l.frameSamples());
    const auto x = speechAtCoreRate(l, 12 * fs);
    if (x.empty()) GTEST_SKIP() << "speech recordings not installed";
    const auto frames = enc.encodePcm(x);
    for (const auto &f : frames) EXPECT_LE(f.size(), l.maxFrameBytes());
    const auto out = decode(l, frames);
    for (int o = 0; o < l.channels; ++o) {
      if (l.lfe && o == 3) continue;
      const double snr = snrDb(x[static_cast<size_t>(o)], out[static_cast<size_t>(o)], fs, 12 * fs);
      ::testing::Test::RecordProperty(std::string(c.name) + " ch" + std::to_string(o), std::to_string(snr));
      worst = std::min(worst, snr);
      EXPECT_GT(snr, 13.0) << "channel " << o;
    }
  }
  ::testing::Test::RecordProperty("worst_speech_snr_db", std::to_string(worst));
}

}  // namespace
