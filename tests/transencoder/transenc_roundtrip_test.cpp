// Encode-decode round trip: PCM into the trans-encoder, its frames through
// the frame parser, the segmenter and the CA decoder, PCM out of the
// decoder's speaker slots (the LFE interpolated to the coded rate), compared
// with the input after the codec delay. Thresholds sit a few dB below the
// figures measured when they were set (noted beside each).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <fstream>
#include <numeric>

#include "support/ca_pipeline.h"
#include "support/parser_harness.h"
#include "support/transenc_streams.h"
#include "transenc_test_util.h"
#include "zor_parser.h"

namespace {

using transenc_test::Encoder;
using transenc_test::noise;
using transenc_test::tone;
using transenc_test::delayOf;
using transenc_test::lowPassNoise;
using transenc_test::snrDb;

using Signal = std::vector<int32_t>;

struct Decoded {
  std::vector<Signal> main;  // at the coded rate
  Signal lfe;                // decimated LFE samples as the core read them, 8 per frame
  Signal lfeFull;            // the LFE interpolated to the coded rate
  std::vector<std::vector<uint8_t>> frameWords;  // captured frames as 32-bit host words
  int frames = 0;
  int predicted = 0;   // predicted subbands over all frames and channels
  int transients = 0;  // subbands with a second scale
  bool ok = true;
  std::string failure;
};

// AMODE of each main channel count the encoder takes.
constexpr uint32_t kAmode[6] = {0, 0, 2, 5, 8, 9};

uint32_t expectedMask(int channels, int lfe) {
  static const uint32_t kMasks[6] = {0, 0x1, 0x6, 0x7, 0x1E, 0x1F};
  return kMasks[channels] | (lfe ? 0x20u : 0u);
}

// Runs the whole chain over `frames` frames of input (each channel at least
// frames x frame length long): encoder, frame parser (in random chunks),
// segmenter and CA decoder, PCM out of the decoder's speaker slots.
// `firLfe` asks the decoder for its FIR LFE interpolator instead of the
// recursive one.
Decoded roundTrip(int channels, int lfe, int rate, const std::vector<Signal> &input, int frames,
                  bool firLfe = false) {
  Decoded out;
  Encoder enc;
  if (!enc.init(channels, lfe, rate)) {
    out.ok = false;
    out.failure = "init";
    return out;
  }
  const size_t len = rate > 48000 ? 1024 : 512;
  std::vector<uint8_t> stream;
  for (int f = 0; f < frames; ++f) {
    if (enc.encode(input, len * static_cast<size_t>(f)) <= 0) {
      out.ok = false;
      out.failure = "encode";
      return out;
    }
    const auto bytes = enc.streamBytes();
    stream.insert(stream.end(), bytes.begin(), bytes.begin() + 2032);
  }

  const uint32_t codedRate = rate > 48000 ? static_cast<uint32_t>(rate / 2) : static_cast<uint32_t>(rate);
  zortest::ParserHarness harness;
  int described = 0;
  const auto events = harness.run(stream, zortest::randomChunks(stream.size(), 5), [&](ZORDecParserInstance *p) {
    ZORDecParserBitstreamInfo *info = nullptr;
    if (ZORDecParser_SAPI_GetBitstreamInfo(p, &info) != 0 || info == nullptr) return;
    if (info->frameBytes == 2032 && info->coreBytes == 2032 && info->streamSampleRate == codedRate &&
        info->samplesPerFrame == 512 && info->numChannels == static_cast<uint32_t>(channels + lfe) &&
        info->channelMask == expectedMask(channels, lfe))
      ++described;
  });
  const auto captured = zortest::framesOf(events);
  if (static_cast<int>(captured.size()) != frames || described != frames) {
    out.ok = false;
    out.failure = "parser delivered " + std::to_string(captured.size()) + " frames, " +
                  std::to_string(described) + " as expected";
    return out;
  }

  zortest::CAPipeline pipeline;
  pipeline.config().force24BitLfeSynthesis = firLfe ? 1 : 0;
  for (const auto &frame : captured) {
    const zortest::FrameResult r = pipeline.decodeFrame(frame);
    out.frameWords.push_back(zortest::layoutBytes(frame, zortest::Layout::kWords32));
    bool decoded = r.segmentResult == 1 && r.parseResult == 1 && r.total == 2 && r.subSubFrameResults.size() == 2;
    for (int k : r.subSubFrameResults) decoded = decoded && k == 1;
    if (!decoded) {
      out.ok = false;
      out.failure = "CA decoder refused frame " + std::to_string(out.frames) + " (segment " +
                    std::to_string(r.segmentResult) + ", parse " + std::to_string(r.parseResult) + ", " +
                    std::to_string(r.total) + " sub-sub-frames)";
      return out;
    }
    // The decoder's reading of the header and the coding header.
    const zorCADecoderInstance *dec = pipeline.decoder();
    const zorCoreFrameHeader &h = dec->core.frameHeader;
    const zorCorePrimaryAudioHeader &pah = dec->primaryAudioHeader;
    bool headerOk = h.frameType == 1 && h.deficitSamples == 31 && h.crcPresent == 0 && h.NBLKS == 15 &&
                    h.FSIZE == 2031 && h.AMODE == kAmode[channels] && h.SFREQ == (codedRate == 44100 ? 8 : 13) &&
                    h.rateCode == (codedRate == 44100 ? 22 : 24) && h.audioSyncInserted == 1 &&
                    h.lfeFlag == (lfe ? 2 : 0) && h.predictorHistory == 1 && h.filterSelect == 0 &&
                    h.VERNUM == 7 && h.pcmResolution == 6 && pah.numSubFrames == 1 &&
                    pah.primaryChannels == channels && dec->coreAMODE == kAmode[channels] &&
                    dec->coreLFEPresent == static_cast<uint32_t>(lfe);
    for (int c = 0; c < channels; ++c)
      headerOk = headerOk && pah.subbandCount[c] == 32 && pah.vqStartSubband[c] == 30 && pah.jointChannel[c] == 0;
    if (!headerOk) {
      out.ok = false;
      out.failure = "header of frame " + std::to_string(out.frames) + " read back wrong";
      return out;
    }
    // One sub-frame per frame: the side information is still that of this frame.
    const zorCoreSideInfo &side = dec->sideInfo;
    for (int c = 0; c < channels; ++c)
      for (int b = 0; b < 30; ++b) {
        out.predicted += side.predictionMode[c][b] ? 1 : 0;
        out.transients += side.transientMode[c][b] > 0 ? 1 : 0;
      }
    if (lfe) {
      if (dec->lfeData == nullptr) {
        out.ok = false;
        out.failure = "no LFE record in frame " + std::to_string(out.frames);
        return out;
      }
      out.lfe.insert(out.lfe.end(), dec->lfeData->samples, dec->lfeData->samples + 8);
    }
    ++out.frames;
  }

  const zortest::SlotPcm &pcm = pipeline.pcm();
  const size_t samples = 512 * static_cast<size_t>(frames);
  const std::vector<int> slots = zortest::slotsOfAmode(kAmode[channels]);
  bool layoutOk = pcm.speakerMask == expectedMask(channels, lfe) && pcm.sampleRate == codedRate &&
                  static_cast<int>(slots.size()) == channels;
  for (int s : slots) layoutOk = layoutOk && pcm.slots[static_cast<size_t>(s)].size() == samples;
  if (lfe) layoutOk = layoutOk && pcm.slots[ZOR_PCM_SLOT_LFE1].size() == samples;
  if (!layoutOk) {
    out.ok = false;
    out.failure = "PCM layout: mask " + std::to_string(pcm.speakerMask) + ", rate " + std::to_string(pcm.sampleRate);
    return out;
  }
  for (int s : slots) out.main.push_back(pcm.slots[static_cast<size_t>(s)]);
  if (lfe) out.lfeFull = pcm.slots[ZOR_PCM_SLOT_LFE1];
  return out;
}

// Least-squares fit of a sin(w n) + b cos(w n) at exactly f Hz; `explained`
// is the energy of y the fit accounts for.
struct SineFit {
  double a, b, explained;
};
SineFit fitSine(const Signal &y, size_t from, size_t count, double rate, double f) {
  double ss = 0, sc = 0, s2 = 0, c2 = 0, scx = 0;
  for (size_t i = from; i < from + count; ++i) {
    const double w = 2 * M_PI * f * static_cast<double>(i) / rate;
    const double sn = std::sin(w), cs = std::cos(w);
    ss += y[i] * sn;
    sc += y[i] * cs;
    s2 += sn * sn;
    c2 += cs * cs;
    scx += sn * cs;
  }
  const double det = s2 * c2 - scx * scx;
  const double a = (ss * c2 - sc * scx) / det, b = (sc * s2 - ss * scx) / det;
  return {a, b, a * ss + b * sc};
}

// Amplitude and frequency of the strongest tone near `guess` Hz, by a
// least-squares sine fit over a fine frequency grid, and the ratio of the
// tone to everything else (noise and distortion) in dB. The frequency is the
// one of the least residual: the largest fitted amplitude lands a grid step
// off on a few periods of a low tone beside a small offset.
struct ToneFit {
  double amplitude, frequency, sinad;
};
ToneFit fitTone(const Signal &y, size_t from, size_t count, double rate, double guess) {
  SineFit best{0, 0, -1};
  double bestF = guess;
  for (double f = guess - 10; f <= guess + 10; f += 0.125) {
    const SineFit fit = fitSine(y, from, count, rate, f);
    if (fit.explained > best.explained) {
      best = fit;
      bestF = f;
    }
  }
  double sig = 0, res = 0;
  for (size_t i = from; i < from + count; ++i) {
    const double w = 2 * M_PI * bestF * static_cast<double>(i) / rate;
    const double t = best.a * std::sin(w) + best.b * std::cos(w);
    sig += t * t;
    res += (y[i] - t) * (y[i] - t);
  }
  return {std::hypot(best.a, best.b), bestF, 10 * std::log10(sig / std::max(res, 1e-9))};
}

// Delay in samples (0 up to one period) of y against amplitude x sin(2 pi f n
// / rate), from the phase of the fit at exactly f.
double toneDelay(const Signal &y, size_t from, size_t count, double rate, double f) {
  const SineFit fit = fitSine(y, from, count, rate, f);
  const double period = rate / f;
  const double d = -std::atan2(fit.b, fit.a) / (2 * M_PI) * period;
  return d < 0 ? d + period : d;
}

// The LFE tone after interpolation to the coded rate: level, frequency,
// SINAD and delay, the tone starting at the first input sample.
void expectLfeTone(const Decoded &d, double coded, double freq, double amplitude, double minSinad,
                   double delay, const char *what) {
  ASSERT_FALSE(d.lfeFull.empty());
  const size_t from = 4096, count = d.lfeFull.size() - from - 512;
  const ToneFit fit = fitTone(d.lfeFull, from, count, coded, freq);
  const double level = 20 * std::log10(fit.amplitude / amplitude);
  const double lag = toneDelay(d.lfeFull, from, count, coded, freq);
  std::printf("%s LFE %.0f Hz at %.0f Hz: sinad %.1f dB level %+.3f dB freq %.3f Hz delay %.1f\n", what, freq, coded,
              fit.sinad, level, fit.frequency, lag);
  EXPECT_GT(fit.sinad, minSinad);
  EXPECT_NEAR(level, 0, 0.5);
  EXPECT_NEAR(fit.frequency, freq, 0.25);
  EXPECT_NEAR(lag, delay, 1.0);
}

constexpr int kMaxDelay = 1500;
// Analysis and synthesis windows of 512 taps each, less one block.
constexpr int kCodecDelay = 480;

struct ToneCase {
  int channels, lfe, rate;
  double minSnr, minLfeSnr;
  // The LFE at the coded rate, through the recursive and the FIR
  // interpolator: least SINAD and the phase delay of its tone.
  double minLfeFullSnr, lfeDelay, minFirLfeSnr, firLfeDelay;
};

// Tones of different frequencies in every channel, a 50 Hz tone in the LFE.
TEST(TransEncRoundTrip, TonesKeepLevelFrequencyAndSnr) {
  const ToneCase cases[] = {
      // Measured: SINAD 79.9..86.8 dB, LFE 38.8..39.7 dB at the decimated
      // rate, levels within 0.04 dB, frequencies exact to the 0.125 Hz grid.
      // LFE at the coded rate, recursive interpolator: SINAD 43.6 dB
      // (44.1 kHz), 45.0 dB (48 kHz), 47.7 dB (96 kHz input), phase delay
      // at 50 Hz 438.3, 435.6 and 439.7 samples; FIR interpolator: 41.5,
      // 40.7 and 43.5 dB, 443.2, 442.0 and 446.1 samples. Levels within
      // 0.04 dB. The LFE delay is that of its own filters, not the main
      // channels' 480.
      {1, 0, 48000, 76, 36, 0, 0, 0, 0},
      {1, 1, 44100, 76, 36, 40, 438.3, 38, 443.2},
      {2, 0, 48000, 76, 36, 0, 0, 0, 0},
      {2, 1, 44100, 76, 36, 40, 438.3, 38, 443.2},
      {5, 0, 44100, 76, 36, 0, 0, 0, 0},
      {5, 1, 48000, 76, 36, 42, 435.6, 37, 442.0},
      {2, 0, 96000, 76, 36, 0, 0, 0, 0},
      {5, 1, 96000, 76, 36, 44, 439.7, 40, 446.1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, lfe " << c.lfe << ", " << c.rate << " Hz");
    const int frames = 24;
    const size_t len = (c.rate > 48000 ? 1024 : 512) * static_cast<size_t>(frames);
    const double coded = c.rate > 48000 ? c.rate / 2.0 : c.rate;
    std::vector<Signal> in;
    std::vector<double> freqs;
    for (int ch = 0; ch < c.channels; ++ch) {
      freqs.push_back(330.0 + 1270.0 * ch);
      in.push_back(tone(len, freqs.back(), c.rate, 3e6 / (ch + 1)));
    }
    if (c.lfe) in.push_back(tone(len, 50, c.rate, 4e6));
    const Decoded d = roundTrip(c.channels, c.lfe, c.rate, in, frames);
    ASSERT_TRUE(d.ok) << d.failure;
    for (int ch = 0; ch < c.channels; ++ch) {
      const Signal &y = d.main[static_cast<size_t>(ch)];
      const double amp = 3e6 / (ch + 1);
      const ToneFit fit = fitTone(y, 4096, 4096, coded, freqs[static_cast<size_t>(ch)]);
      const double level = 20 * std::log10(fit.amplitude / amp);
      const double lag = toneDelay(y, 4096, 4096, coded, freqs[static_cast<size_t>(ch)]);
      std::printf("tone %dch lfe%d %d Hz ch%d %.0f Hz: sinad %.1f dB level %+.3f dB freq %.3f Hz delay %.2f\n",
                  c.channels, c.lfe, c.rate, ch, freqs[static_cast<size_t>(ch)], fit.sinad, level, fit.frequency, lag);
      EXPECT_GT(fit.sinad, c.minSnr) << ch;
      EXPECT_NEAR(level, 0, 0.2) << ch;
      EXPECT_NEAR(fit.frequency, freqs[static_cast<size_t>(ch)], 0.25) << ch;
      // The phase delay of a tone, modulo its period.
      const double period = coded / freqs[static_cast<size_t>(ch)];
      EXPECT_NEAR(std::remainder(lag - (c.rate > 48000 ? kCodecDelay - 0.25 : kCodecDelay), period), 0, 0.1) << ch;
    }
    if (c.lfe) {
      const ToneFit fit = fitTone(d.lfe, 32, d.lfe.size() - 64, coded / 64, 50);
      std::printf("tone %dch lfe1 %d Hz LFE 50 Hz: sinad %.1f dB level %+.3f dB freq %.3f Hz\n", c.channels,
                  c.rate, fit.sinad, 20 * std::log10(fit.amplitude / 4e6), fit.frequency);
      EXPECT_GT(fit.sinad, c.minLfeSnr);
      EXPECT_NEAR(20 * std::log10(fit.amplitude / 4e6), 0, 0.5);
      EXPECT_NEAR(fit.frequency, 50, 0.5);
      const std::string what = "tone " + std::to_string(c.channels) + "ch lfe1 " + std::to_string(c.rate) + " Hz";
      expectLfeTone(d, coded, 50, 4e6, c.minLfeFullSnr, c.lfeDelay, what.c_str());
      const Decoded fir = roundTrip(c.channels, c.lfe, c.rate, in, frames, true);
      ASSERT_TRUE(fir.ok) << fir.failure;
      expectLfeTone(fir, coded, 50, 4e6, c.minFirLfeSnr, c.firLfeDelay, (what + " FIR").c_str());
    }
  }
}

struct WaveCase {
  int channels, lfe, rate;
  double minSnr;
};

// SNR of every main channel against its input after the codec delay, which
// must be the same for every channel.
void expectWaveforms(const WaveCase &c, const std::vector<Signal> &in, const Decoded &d, size_t length,
                     const char *what) {
  ASSERT_TRUE(d.ok) << d.failure;
  const size_t from = 2048, count = length - 4096;
  const int lag = delayOf(in[0], d.main[0], kMaxDelay, from, count);
  std::printf("%s %dch lfe%d %d Hz: %d predicted and %d transient subbands in %d frames\n", what, c.channels,
              c.lfe, c.rate, d.predicted, d.transients, d.frames);
  if (std::string(what) == "speech") {
    EXPECT_GT(d.predicted, 0);
  }
  for (int ch = 0; ch < c.channels; ++ch) {
    const int chLag = delayOf(in[static_cast<size_t>(ch)], d.main[static_cast<size_t>(ch)], kMaxDelay, from, count);
    const double snr = snrDb(in[static_cast<size_t>(ch)], d.main[static_cast<size_t>(ch)], lag, from, count);
    std::printf("%s %dch lfe%d %d Hz ch%d: delay %d snr %.1f dB\n", what, c.channels, c.lfe, c.rate, ch, chLag, snr);
    EXPECT_EQ(chLag, kCodecDelay) << ch;
    EXPECT_GT(snr, c.minSnr) << ch;
  }
}

TEST(TransEncRoundTrip, LowPassNoise) {
  // Measured: 57.1 dB for one and two channels, 35.8..36.1 dB for five. The
  // LFE carries a 40 Hz tone.
  const WaveCase cases[] = {{1, 0, 48000, 54}, {1, 1, 44100, 54}, {2, 0, 44100, 54},
                            {2, 1, 48000, 54}, {5, 0, 48000, 33}, {5, 1, 44100, 33}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, lfe " << c.lfe << ", " << c.rate << " Hz");
    const int frames = 40;
    const size_t len = 512 * static_cast<size_t>(frames);
    std::vector<Signal> in;
    for (int ch = 0; ch < c.channels; ++ch) in.push_back(lowPassNoise(len, 1e6, 0.3, 40u + static_cast<unsigned>(ch)));
    if (c.lfe) in.push_back(tone(len, 40, c.rate, 2e6));
    const Decoded d = roundTrip(c.channels, c.lfe, c.rate, in, frames);
    expectWaveforms(c, in, d, len, "noise");
    if (c.lfe) {
      const std::string what = "noise " + std::to_string(c.channels) + "ch lfe1 " + std::to_string(c.rate) + " Hz";
      // Measured: SINAD 43.7 dB and delay 431.6 at 44.1 kHz, 44.9 dB and
      // 429.7 at 48 kHz.
      const bool is441 = c.rate == 44100;
      expectLfeTone(d, c.rate, 40, 2e6, is441 ? 40 : 41, is441 ? 431.6 : 429.7, what.c_str());
    }
  }
}

// Speech recordings of a Debian package (alsa-utils); skipped without them.
TEST(TransEncRoundTrip, RecordedSpeech) {
  const char *files[5] = {"Front_Center.wav", "Front_Left.wav", "Front_Right.wav", "Rear_Left.wav", "Rear_Right.wav"};
  std::vector<Signal> speech;
  for (const char *f : files) {
    Signal s = zortest::readMonoWav16(std::string("/usr/share/sounds/alsa/") + f);
    if (s.size() < 512 * 120) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
    speech.push_back(s);
  }
  // Measured: 57.4..60.0 dB.
  const WaveCase cases[] = {{1, 0, 48000, 54}, {2, 1, 44100, 54}, {5, 0, 44100, 54}, {5, 1, 48000, 54}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, lfe " << c.lfe << ", " << c.rate << " Hz");
    const int frames = 120;
    const size_t len = 512 * static_cast<size_t>(frames);
    std::vector<Signal> in;
    for (int ch = 0; ch < c.channels; ++ch) in.push_back(Signal(speech[static_cast<size_t>(ch)].begin(), speech[static_cast<size_t>(ch)].begin() + static_cast<long>(len)));
    // The LFE gets a full-band recording: its waveform is not compared, as
    // its recursive decimation and interpolation delay each frequency
    // differently (the LFE is measured on tones above).
    if (c.lfe) in.push_back(speech[4]);
    expectWaveforms(c, in, roundTrip(c.channels, c.lfe, c.rate, in, frames), len, "speech");
  }
}

// Doubles the rate with a windowed-sinc interpolator: the even samples are
// the input, the odd ones lie halfway.
Signal upsample2(const Signal &x) {
  constexpr int kHalf = 64;
  std::vector<double> h(2 * kHalf);
  for (int k = 0; k < 2 * kHalf; ++k) {
    const double m = k - kHalf + 0.5;  // offset of input sample k from the new point
    const double w = 0.42 + 0.5 * std::cos(M_PI * m / kHalf) + 0.08 * std::cos(2 * M_PI * m / kHalf);
    h[static_cast<size_t>(k)] = std::sin(M_PI * m) / (M_PI * m) * w;
  }
  Signal y(2 * x.size(), 0);
  for (size_t n = 0; n < x.size(); ++n) {
    y[2 * n] = x[n];
    double acc = 0;
    for (int k = 0; k < 2 * kHalf; ++k) {
      const long i = static_cast<long>(n) + k - kHalf + 1;
      if (i >= 0 && i < static_cast<long>(x.size())) acc += h[static_cast<size_t>(k)] * x[static_cast<size_t>(i)];
    }
    y[2 * n + 1] = static_cast<int32_t>(std::lround(acc));
  }
  return y;
}

// Speech at 96 kHz: the coded stream keeps the lower band at 48 kHz. The
// delay of the 96 kHz analysis with the 48 kHz synthesis is not a whole
// number of output samples, so the reference is the input on a 192 kHz grid
// at the matching phase.
TEST(TransEncRoundTrip, RecordedSpeechAt96k) {
  std::vector<Signal> in, fine;
  for (const char *f : {"Front_Center.wav", "Rear_Right.wav"}) {
    Signal s = zortest::readMonoWav16(std::string("/usr/share/sounds/alsa/") + f);
    if (s.size() < 512 * 120) GTEST_SKIP() << "speech recordings not installed (/usr/share/sounds/alsa)";
    in.push_back(upsample2(Signal(s.begin(), s.begin() + 512 * 120)));
    fine.push_back(upsample2(in.back()));
  }
  in.push_back(tone(in[0].size(), 45, 96000, 3e6));
  const int frames = 60;
  const Decoded d = roundTrip(2, 1, 96000, in, frames);
  ASSERT_TRUE(d.ok) << d.failure;
  const size_t from = 2048, count = d.main[0].size() - 4096;
  int bestDelay = 0;
  double bestC = -1e300;
  for (int delay = 0; delay <= 6000; ++delay) {
    double c = 0;
    for (size_t n = from; n < from + count; n += 5) c += double(fine[0][4 * n - static_cast<size_t>(delay)]) * d.main[0][n];
    if (c > bestC) {
      bestC = c;
      bestDelay = delay;
    }
  }
  // Measured: 59.1 and 60.9 dB, with the delay at 1919 samples of 192 kHz
  // (479.75 output samples).
  const double minSnr[2] = {56, 56};
  for (int ch = 0; ch < 2; ++ch) {
    double sig = 0, err = 0;
    for (size_t n = from; n < from + count; ++n) {
      const double x = fine[static_cast<size_t>(ch)][4 * n - static_cast<size_t>(bestDelay)];
      const double y = d.main[static_cast<size_t>(ch)][n];
      sig += x * x;
      err += (x - y) * (x - y);
    }
    const double snr = 10 * std::log10(sig / std::max(err, 1e-9));
    std::printf("speech 2ch lfe1 96000 Hz ch%d: delay %d samples at 192 kHz, snr %.1f dB\n", ch, bestDelay, snr);
    EXPECT_GT(snr, minSnr[ch]) << ch;
  }
}

// The CA decoder's PCM, LFE included, is exactly the core decoder's own
// subband samples through the synthesis, on encoder frames that use
// prediction and transient scales.
TEST(TransEncRoundTrip, DecoderPcmIsTheSynthesisOfTheCoreSamples) {
  struct Case {
    int channels, lfe, rate;
  };
  const Case cases[] = {{5, 1, 48000}, {2, 0, 44100}, {1, 1, 96000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, lfe " << c.lfe << ", " << c.rate << " Hz");
    const int frames = 16;
    const size_t len = (c.rate > 48000 ? 1024 : 512) * static_cast<size_t>(frames);
    std::vector<Signal> in;
    for (int ch = 0; ch < c.channels; ++ch) {
      // A tone (predicted) that stops and restarts, beside low-pass noise:
      // the stops give transient scales.
      Signal s = tone(len, 440.0 + 700 * ch, c.rate, 2e6);
      const Signal n = lowPassNoise(len, 3e5, 0.2, 7u + static_cast<unsigned>(ch));
      for (size_t i = 0; i < len; ++i) s[i] = ((i / 3000) % 3 == 2 ? 0 : s[i]) + n[i];
      in.push_back(s);
    }
    if (c.lfe) in.push_back(tone(len, 60, c.rate, 3e6));
    const Decoded d = roundTrip(c.channels, c.lfe, c.rate, in, frames);
    ASSERT_TRUE(d.ok) << d.failure;
    std::printf("exactness %dch lfe%d %d Hz: %d predicted and %d transient subbands\n", c.channels, c.lfe, c.rate,
                d.predicted, d.transients);
    EXPECT_GT(d.predicted, 0);
    EXPECT_GT(d.transients, 0);
    const zortest::SlotPcm ref = zortest::referencePcm(d.frameWords);
    const std::vector<int> slots = zortest::slotsOfAmode(kAmode[c.channels]);
    for (int ch = 0; ch < c.channels; ++ch)
      EXPECT_EQ(d.main[static_cast<size_t>(ch)], ref.slots[static_cast<size_t>(slots[static_cast<size_t>(ch)])]) << ch;
    if (c.lfe) {
      EXPECT_EQ(d.lfeFull, ref.slots[ZOR_PCM_SLOT_LFE1]);
    }
  }
}

TEST(TransEncRoundTrip, SilenceAndFullScale) {
  const int frames = 12;
  const size_t len = 512 * frames;
  for (int lfe = 0; lfe <= 1; ++lfe) {
    const std::vector<Signal> quiet(static_cast<size_t>(5 + lfe), Signal(len, 0));
    const Decoded d = roundTrip(5, lfe, 48000, quiet, frames);
    ASSERT_TRUE(d.ok) << d.failure;
    int32_t peak = 0;
    for (const auto &ch : d.main)
      for (int32_t v : ch) peak = std::max(peak, std::abs(v));
    for (int32_t v : d.lfe) peak = std::max(peak, std::abs(v));
    for (int32_t v : d.lfeFull) peak = std::max(peak, std::abs(v));
    std::printf("silence lfe%d: peak %d\n", lfe, peak);
    EXPECT_EQ(peak, 0);
  }
  // Full-scale square waves and a clipped sine: the output saturates, never
  // wraps to the other sign.
  std::vector<Signal> loud;
  for (int ch = 0; ch < 5; ++ch) {
    Signal s(len);
    for (size_t i = 0; i < len; ++i) {
      const double v = 1.5 * 8388607 * std::sin(2 * M_PI * (200.0 + 300 * ch) * i / 48000);
      s[i] = ch % 2 ? ((i / (40 + 7 * ch)) % 2 ? 8388607 : -8388608)
                    : static_cast<int32_t>(std::clamp(v, -8388608.0, 8388607.0));
    }
    loud.push_back(s);
  }
  loud.push_back(Signal(len, 8388607));
  const Decoded d = roundTrip(5, 1, 48000, loud, frames);
  ASSERT_TRUE(d.ok) << d.failure;
  for (int ch = 0; ch < 5; ++ch) {
    const Signal &y = d.main[static_cast<size_t>(ch)];
    const int lag = kCodecDelay;
    int64_t worst = 0;
    for (size_t i = 2048; i + 2048 < len; ++i) {
      const int64_t x = loud[static_cast<size_t>(ch)][i], v = y[i + static_cast<size_t>(lag)];
      ASSERT_LE(std::abs(v), 8388608);
      if ((x > 4000000 && v < -4000000) || (x < -4000000 && v > 4000000)) worst = std::max(worst, std::abs(x - v));
    }
    EXPECT_EQ(worst, 0) << ch;
    const double snr = snrDb(loud[static_cast<size_t>(ch)], y, lag, 2048, len - 4096);
    std::printf("full scale ch%d: snr %.1f dB\n", ch, snr);
    EXPECT_GT(snr, 15) << ch;
  }
  for (size_t i = 16; i < d.lfe.size(); ++i) EXPECT_GT(d.lfe[i], 7000000) << i;
  // The interpolated LFE settles on the full-scale level and stays positive.
  int32_t lfeLow = INT32_MAX, lfeHigh = INT32_MIN;
  for (size_t i = 2048; i < d.lfeFull.size(); ++i) {
    lfeLow = std::min(lfeLow, d.lfeFull[i]);
    lfeHigh = std::max(lfeHigh, d.lfeFull[i]);
  }
  std::printf("full scale LFE at 48 kHz: %d..%d\n", lfeLow, lfeHigh);
  EXPECT_GT(lfeLow, 8000000);
  EXPECT_LE(lfeHigh, 8388607);
}

}  // namespace
