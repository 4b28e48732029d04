/*
 * Turns frames of the LBR test encoder into player input, decodes them, and measures the result.
 * On the player path, lbrStream wraps each frame in a substream whose header comes from
 * lbrHeaderFor, and LbrPipeline hands back PCM by speaker slot. decodeWithInstance skips the
 * wrapping and feeds the same frames straight to a decoder instance. The measures (sinusoid fit,
 * frequency search, SNR) then compare that PCM with tones or with speech resampled to the output
 * rate. With an LFE present, output 3 is the LFE throughout.
 */
#include "support/lbr_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "support/substream_builder.h"
#include "support/transenc_streams.h"
#include "zor_lbr_decoder.h"

namespace zortest {

namespace {

// Rate codes of the LBR header for the rates the encoder writes.
uint8_t rateCode(uint32_t rate) {
  // The position in the table is the code: 48000 stands at index 12, so 48 kHz is written as 12.
  static const uint32_t kRates[16] = {8000,  16000,  32000,  64000, 128000, 22050, 44100,  88200,
                                      176400, 352800, 12000, 24000, 48000,  96000, 192000, 384000};
  for (uint8_t i = 0; i < 16; ++i)
    if (kRates[i] == rate) return i;
  throw std::invalid_argument("no rate code for the layout's rate");
}

// Activity mask (centre, front pair, surround pair, LFE) of a layout.
uint16_t activityMask(const lbr::EncoderLayout &l) {
  // The LFE is taken off the count first, so 5.1 (6 channels) lands on case 5 and gives 0x7 | 0x8
  // = 0xF. Four main channels mean front and surround pairs without a centre.
  switch (l.channels - (l.lfe ? 1 : 0)) {
    case 1: return static_cast<uint16_t>(0x1 | (l.lfe ? 0x8 : 0));
    case 2: return static_cast<uint16_t>(0x2 | (l.lfe ? 0x8 : 0));
    case 3: return static_cast<uint16_t>(0x3 | (l.lfe ? 0x8 : 0));
    case 4: return static_cast<uint16_t>(0x6 | (l.lfe ? 0x8 : 0));
    case 5: return static_cast<uint16_t>(0x7 | (l.lfe ? 0x8 : 0));
    default: throw std::invalid_argument("no activity mask for the layout");
  }
}

// In bytes: 16 words of 4 bytes.
constexpr size_t kMinComponentFrame = 64;

}  // namespace

LbrAssetHeader lbrHeaderFor(const lbr::EncoderLayout &l, const LbrAssetOptions &o) {
  LbrAssetHeader h;
  h.rateCode = rateCode(l.sampleRate);
  h.activityMask = activityMask(l);
  // Bit 0 is 24-bit output, bit 1 the LFE and bit 5 the embedded pair. Bits 10 to 12 of the
  // decoder's up-sampling flags move down to bits 2 to 4.
  h.flags = static_cast<uint8_t>((o.output24Bit ? 1 : 0) | (l.lfe ? 2 : 0) | ((l.upsampleFlags() >> 8) & 0x1C) |
                                 (l.embeddedStereo ? 0x20 : 0));
  h.bitRate = l.effectiveBitRate();
  h.nominalBitRate = o.nominalBitRate;
  return h;
}

int lbrOutputSlot(const lbr::EncoderLayout &l, int output) {
  const int front = l.channels - (l.lfe ? 1 : 0);
  // A mono layout has no front pair, so its first output is the centre and the other one the LFE;
  // the table below does not fit it.
  if (front == 1) return output == 0 ? ZOR_PCM_SLOT_C : ZOR_PCM_SLOT_LFE1;
  static const int kSlots[6] = {ZOR_PCM_SLOT_L, ZOR_PCM_SLOT_R, ZOR_PCM_SLOT_C, ZOR_PCM_SLOT_LFE1, ZOR_PCM_SLOT_LS,
                                ZOR_PCM_SLOT_RS};
  // Without an LFE the surrounds follow the centre (or the pair).
  if (!l.lfe && output >= 3) return kSlots[output + 1];
  if (!l.lfe && front == 4 && output >= 2) return kSlots[output + 2];
  return kSlots[output];
}

std::vector<uint8_t> lbrStream(const lbr::EncoderLayout &l, const std::vector<std::vector<uint8_t>> &frames,
                               const LbrAssetOptions &o) {
  std::vector<uint8_t> out;
  // The substream's duration in periods of the 48 kHz reference clock
  // (512 x (code + 1), at most 4096).
  const int periods = static_cast<int>(static_cast<int64_t>(l.frameSamples()) * 48000 / l.sampleRate);
  // 4096 samples at 48 kHz are 4096 periods, code 7. Longer frames are clamped to 7 and those
  // under 512 periods to 0, so the code then no longer gives the true duration.
  const uint8_t durationCode = static_cast<uint8_t>(std::clamp(periods / 512 - 1, 0, 7));
  for (const auto &f : frames) {
    LbrSubstream s;
    s.header = lbrHeaderFor(l, o);
    // The adapter takes a frame only with 16 words left in the component.
    s.frame = f;
    // Only short frames grow, by zeros after their last byte; frames of 64 bytes or more go in
    // unchanged.
    if (s.frame.size() < kMinComponentFrame) s.frame.resize(kMinComponentFrame, 0);
    s.mode0 = o.mode0;
    s.sampleRateCode = s.header.rateCode;
    SubstreamRecord desc;
    desc.frameDurationCode = durationCode;
    desc.assets = {lbrAssetRecord(s)};
    // Each substream padded to whole words, so that every frame starts on one.
    const std::vector<uint8_t> b = buildSubstreamFrame({desc}, true);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// The setting is captured by value, so the callback holds its own copy whenever the harness runs
// it. With 0 the configuration call is left out altogether.
LbrPipeline::LbrPipeline(uint32_t speakerOut)
    : player_([speakerOut](ZORDecFramePlayerInstance *p) {
        if (speakerOut != 0) ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(p, speakerOut);
      }) {}

// The reference points into the pipeline's own PCM, so it must not outlive the pipeline.
const std::vector<int32_t> &LbrPipeline::channel(const lbr::EncoderLayout &layout, int output) const {
  return pcm().slots[static_cast<size_t>(lbrOutputSlot(layout, output))];
}

}  // namespace zortest

namespace zortest {

std::vector<std::vector<int32_t>> decodeWithInstance(const lbr::EncoderLayout &l,
                                                     const std::vector<std::vector<uint8_t>> &frames,
                                                     std::vector<int> *results, uint32_t flags) {
  LBRDEC_Decoder *d = nullptr;
  if (LBRDEC_Allocate(&d) != 0) throw std::runtime_error("LBR decoder allocation failed");
  LBRDEC_InitParams p{};
  p.version = 0x0801;
  p.channels = static_cast<zorUInt16>(l.channels);
  p.sampleRate = l.sampleRate;
  p.bitRate = l.effectiveBitRate();
  // Strict: an out-of-range value the encoder wrote, or a wrong checksum,
  // shows in the frame's result.
  p.flags = LBRDEC_FLAG_24BIT | LBRDEC_FLAG_NON_INTERLEAVED | LBRDEC_FLAG_STRICT_VALUES | LBRDEC_FLAG_STRICT_CHECKSUM |
            l.upsampleFlags() | (l.lfe ? LBRDEC_FLAG_LFE : 0u) | (l.embeddedStereo ? LBRDEC_FLAG_EXTRA_PAIR : 0u) | flags;
  const int rc = LBRDEC_Initialize(d, &p);
  if (rc != 0) {
    // The instance is released before the throw, since no owner object would do it.
    LBRDEC_Free(&d);
    throw std::runtime_error("LBR decoder refused the layout: " + std::to_string(rc));
  }
  const size_t n = static_cast<size_t>(l.frameSamples());
  // One frame of 3-byte samples per channel, reused for every frame. A buffer the decoder leaves
  // untouched therefore keeps its earlier content, zeros at first.
  std::vector<std::vector<uint8_t>> bytes(static_cast<size_t>(p.channels), std::vector<uint8_t>(3 * n));
  std::vector<LBR_Buffer> outs(bytes.size());
  std::vector<std::vector<int32_t>> pcm(bytes.size());
  for (const auto &f : frames) {
    for (size_t c = 0; c < bytes.size(); ++c) outs[c] = {static_cast<zorUInt32>(bytes[c].size()), bytes[c].data()};
    std::vector<uint8_t> padded = f;
    padded.resize(f.size() + 8, 0);  // zeroed padding after the frame
    // The size given is the frame's own, without the padding.
    LBR_Buffer in{static_cast<zorUInt32>(f.size()), padded.data()};
    const int r = LBRDEC_DecodeFrame(d, &in, outs.data(), nullptr);
    // A failing frame does not stop the loop: its n samples are still appended, so sample
    // positions in the output stay aligned with frame numbers and the caller judges by the
    // results.
    if (results != nullptr) results->push_back(r);
    for (size_t c = 0; c < bytes.size(); ++c)
      for (size_t j = 0; j < n; ++j) {
        const uint8_t *b = &bytes[c][3 * j];
        // Little-endian 24-bit to int: FF FF FF gives 0xFFFFFF, and taking off 2^24 because bit 23
        // is set leaves -1.
        int32_t v = b[0] | b[1] << 8 | b[2] << 16;
        if (v & 0x800000) v -= 1 << 24;
        pcm[c].push_back(v);
      }
  }
  LBRDEC_Free(&d);
  return pcm;
}

std::vector<std::pair<int, double>> speechSnrs(const lbr::EncoderLayout &l,
                                               const std::vector<std::vector<double>> &coded,
                                               const std::vector<std::vector<int32_t>> &out, size_t from, size_t to) {
  std::vector<std::pair<int, double>> r;
  for (int o = 0; o < l.channels && static_cast<size_t>(o) < out.size(); ++o) {
    if (l.lfe && o == 3) continue;
    const auto &x = coded[static_cast<size_t>(o)];
    // The reference is brought to the output rate because from and to count output samples.
    const std::vector<double> ref = l.factor == 1 ? x : upsampleForReference(x, l.factor);
    r.emplace_back(o, snrDb(ref, out[static_cast<size_t>(o)], from, to));
  }
  return r;
}

std::vector<NamedLayout> lbrTestLayouts() {
  // The rate is the output rate; the coded rate is that divided by the factor, so 48000 with 1.5
  // codes at 32 kHz.
  auto make = [](uint32_t rate, double factor, int channels, bool lfe) {
    lbr::EncoderLayout l;
    l.sampleRate = rate;
    l.factor = factor;
    l.channels = channels;
    l.lfe = lfe;
    return l;
  };
  // Speech SNR measured (worst channel, decoder instance and player):
  // 20.9, 20.9, 22.4, 12.9 (every third sample of the recordings at 16 kHz
  // keeps their aliased highs), 21.7, 17.2, 21.5 dB.
  return {{"8k mono", make(8000, 1, 1, false), 17},
          {"24k to 48k stereo", make(48000, 2, 2, false), 17},
          {"32k to 48k stereo", make(48000, 1.5, 2, false), 19},
          {"16k to 48k mono", make(48000, 3, 1, false), 10},
          {"48k stereo", make(48000, 1, 2, false), 18},
          {"48k 5.1", make(48000, 1, 6, true), 14},
          {"96k stereo", make(96000, 1, 2, false), 18}};
}

std::vector<lbr::Tone> lbrTestTones(const lbr::EncoderLayout &l) {
  std::vector<lbr::Tone> tones;
  // Tones sit at fixed fractions of half the coded rate, so they stay in band for every layout: at
  // 48 kHz output 0 gets 1680 Hz and output 1 gets 4320 Hz, and a sixth channel reaches only 0.62
  // of the top.
  const double top = l.coreRate() / 2.0;
  for (int o = 0; o < l.channels; ++o) {
    if (l.lfe && o == 3) tones.push_back({o, 45.0, 1e6, 0});
    else tones.push_back({o, top * (0.07 + 0.11 * o), 2e6 / (1 + o), -2.5 + 0.9 * o});
  }
  return tones;
}

// Solves the 2x2 normal equations for a cos(wn) + b sin(wn). The angle uses the absolute index n,
// so the phase refers to sample 0 and not to `from`.
Sinusoid fitSinusoid(const std::vector<int32_t> &x, double w, size_t from, size_t to) {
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
  // An empty range or w = 0 makes the system singular; the result is then amplitude 0.
  if (det <= 0) return {};
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;  // x = a cos + b sin
  // A cos(wn + p) = A cos p cos(wn) - A sin p sin(wn), so b carries the opposite sign of sin p.
  return {std::hypot(a, b), std::atan2(-b, a)};
}

// Golden-section search: each step keeps about 0.618 of the interval, and 60 steps shrink it by a
// factor near 3e-13. It needs a single amplitude peak within the span; with several it may settle
// on a lesser one.
double fitFrequency(const std::vector<int32_t> &x, double w, double span, size_t from, size_t to) {
  double lo = w - span, hi = w + span;
  for (int it = 0; it < 60; ++it) {
    const double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
    if (fitSinusoid(x, a, from, to).amplitude > fitSinusoid(x, b, from, to).amplitude) hi = b;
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
  // The floor keeps an exact match finite. A silent reference or an empty range gives minus
  // infinity, which fails any lower bound.
  return 10 * std::log10(s / std::max(e, 1e-9));
}

std::vector<double> upsampleForReference(const std::vector<double> &x, double factor) {
  // Windowed sinc (Blackman, 64 taps a side): flat well past the speech band.
  constexpr int kHalf = 64;
  std::vector<double> y(static_cast<size_t>(static_cast<double>(x.size()) * factor), 0.0);
  for (size_t n = 0; n < y.size(); ++n) {
    // With factor 2, outputs 0 and 1 fall at input times -0.25 and 0.25, symmetric about input
    // sample 0.
    const double t = (static_cast<double>(n) - (factor - 1) / 2.0) / factor;
    const long k0 = static_cast<long>(std::floor(t));
    double acc = 0;
    for (long k = k0 - kHalf + 1; k <= k0 + kHalf; ++k) {
      // Input beyond either end counts as zero, so values within 64 input samples of the ends are
      // less exact and are best kept out of a measured range.
      if (k < 0 || k >= static_cast<long>(x.size())) continue;
      const double d = t - static_cast<double>(k);
      const double sinc = d == 0 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
      const double u = (d + kHalf) / (2.0 * kHalf);
      // u runs from 0 to 1 across the taps; the window peaks at 0.42 + 0.5 + 0.08 = 1 where d is
      // 0.
      const double win = 0.42 - 0.5 * std::cos(2 * M_PI * u) + 0.08 * std::cos(4 * M_PI * u);
      acc += x[static_cast<size_t>(k)] * sinc * win;
    }
    y[n] = acc;
  }
  return y;
}

std::vector<std::vector<double>> speechAtCodedRate(const lbr::EncoderLayout &l, size_t samples, double scale) {
  // Recording samples per coded sample: 1.5 at 32 kHz picks samples 0, 1, 3, 4 and so on, and 0.5
  // at 96 kHz takes each one twice. No filter is applied, so content above half the coded rate
  // aliases into the signal.
  const double step = 48000.0 / l.coreRate();
  const auto voices = speechChannels(l.channels, static_cast<size_t>(static_cast<double>(samples) * step) + 1);
  if (voices.empty()) return {};
  std::vector<std::vector<double>> x(static_cast<size_t>(l.channels), std::vector<double>(samples, 0.0));
  for (int o = 0; o < l.channels; ++o) {
    if (l.lfe && o == 3) continue;
    const auto &v = voices[static_cast<size_t>(o)];
    for (size_t i = 0; i < samples; ++i)
      x[static_cast<size_t>(o)][i] = scale * v[static_cast<size_t>(static_cast<double>(i) * step)];
  }
  return x;
}

}  // namespace zortest
