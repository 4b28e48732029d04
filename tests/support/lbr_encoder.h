// Test support: an LBR encoder for the decoder's tests. Tones given by
// frequency, level and phase become tonal components; any other signal goes
// through a forward MDCT and the inverse of the decoder's short transform to
// residual sub-band samples, quantised with grid-1 / grid-3 scale factors and
// the quantisation profile's modes. Frames are written with the LBR frame
// writer (lbr_writer.h); the geometry (rates, bands, coded channel order) is
// derived from the layout by the format's rules, in the encoder's own copy.
#pragma once

#include <cstdint>
#include <vector>

#include "support/lbr_writer.h"

namespace zortest::lbr {

// What the stream header tells the decoder, and what the encoder derives
// from it as the decoder does.
struct EncoderLayout {
  uint32_t sampleRate = 48000;  // output rate (after up-sampling)
  double factor = 1;            // up-sampling: 1, 1.5, 2, 3, 4 or 8
  int channels = 2;             // LFE included
  bool lfe = false;             // an LFE channel (output channel 3), coded by the LFE ADPCM
  uint32_t bitRate = 0;         // 0: one that sizes frames for everything the encoder writes
  // Two channels beyond those counted: an embedded stereo pair (tones only;
  // decoded alone when only a stereo pair is asked for).
  bool embeddedStereo = false;
  // Pairs code sum and difference in the sub-bands below lowBand where the
  // channels are alike.
  bool matrixing = true;

  uint32_t coreRate() const { return static_cast<uint32_t>(sampleRate / factor); }
  int rangeIndex() const;
  int subbands() const { return 8 << rangeIndex(); }         // n
  int lines() const { return 4 * subbands(); }               // M, at the core rate
  int codedFrameSamples() const { return 1024 << rangeIndex(); }        // per channel, coded rate
  int frameSamples() const { return static_cast<int>(codedFrameSamples() * factor); }  // per channel, output rate
  int codedChannels() const { return channels - (lfe ? 1 : 0); }
  uint32_t upsampleFlags() const;                             // 0x1C00 field of the decoder's flags
  uint32_t effectiveBitRate() const;
  uint32_t maxFrameBytes() const;                             // as the decoder computes it
  // Band limits as the decoder's profile step sets them.
  int lowBand() const;
  int band14k() const;
  int highBand() const;
  // Coded channel of each output channel (the decoder's slot mapping
  // inverted); the LFE gives codedChannels().
  int codedOf(int output) const;
};

struct Tone {
  int channel = 0;         // output channel (front pair, centre, LFE, surrounds); channels and
                           // channels + 1: the embedded stereo pair
  double frequency = 1000; // Hz
  double amplitude = 1e6;  // peak, 24-bit scale
  double phase = 0;        // radians at output sample 0: A cos(w n + phase)
};

// A tone as it is coded: the nearest frequency position of group 0 and the
// nearest amplitude step. Its decoded form is what a test compares with.
struct CodedTone {
  int f = 0;            // bin x 32 + sub-position
  int amplitude = 0;    // amplitude code
  double frequency = 0; // Hz of the coded position
  double level = 0;     // peak of the coded amplitude, 24-bit scale
  double phase = 0;     // phase at output sample 0 the coded phase gives (radians, -pi..pi)
};
CodedTone codeTone(const EncoderLayout &layout, double frequency, double amplitude, double phase = 0);
// The 3-bit phase code of a coded tone's wave in `frame` (the same decoded
// phase in every frame).
int tonePhaseCode(const EncoderLayout &layout, int f, double phase, int frame);

// A tone in one slot of a tonal group: group g (0 to 4) has 2^g slots of
// 2^(4 - g) sub-frames in a frame, from sub-frame 11 on; the burst rises
// over one slot length from its slot's start and falls over the next (a
// sine-squared envelope), at a frequency in steps of 2^g / 32 of a bin.
struct ToneBurst {
  int channel = 0;  // output channel (not the LFE)
  double frequency = 1000, amplitude = 1e6, phase = 0;
  int group = 4;
  int frame = 0;
  int slot = 1;  // 1 to 2^group
};
// Its coded form (frequency, level, the phase the code gives back).
CodedTone codeBurst(const EncoderLayout &layout, const ToneBurst &burst);
// Output samples [start, start + length) the burst's envelope spans.
struct BurstSpan {
  size_t start = 0, length = 0;
};
BurstSpan burstSpan(const EncoderLayout &layout, const ToneBurst &burst);

class LbrEncoder {
 public:
  explicit LbrEncoder(const EncoderLayout &layout);

  const EncoderLayout &layout() const { return layout_; }

  // Frames whose tonal chunk carries the tones (group 0, one wave per frame
  // and tone), continuous across frames; the decoded tones reach full level
  // from sub-frame 11 of the second frame on. Tones of the LFE channel go to
  // the LFE chunk (their level is then that of the decoder's interpolator at
  // the tone's frequency).
  std::vector<std::vector<uint8_t>> encodeTones(const std::vector<Tone> &tones, int frames) const;

  // Frames of PCM (per output channel, at the coded rate, 24-bit scale) as
  // residual data, the LFE channel through the LFE ADPCM. The signal is
  // padded with zeros to whole frames. Decoded output sample i corresponds
  // to input sample i (no delay; with up-sampling, output sample i x factor).
  std::vector<std::vector<uint8_t>> encodePcm(const std::vector<std::vector<double>> &pcm) const;

  // Frames whose tonal chunks (one per group used) carry the bursts.
  std::vector<std::vector<uint8_t>> encodeBursts(const std::vector<ToneBurst> &bursts, int frames) const;

  // Both at once: tones as tonal components over the residual coding of the
  // PCM (empty: none), at least `frames` frames. The decoded output is their
  // sum.
  std::vector<std::vector<uint8_t>> encode(const std::vector<Tone> &tones, const std::vector<std::vector<double>> &pcm,
                                           int frames) const;

 private:
  EncoderLayout layout_;
};

}  // namespace zortest::lbr
