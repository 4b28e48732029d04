// Test support: payloads of LBR tonal chunks from wave records (the inverse
// of the tonal reader), and a harness that runs frames through the frame
// driver's stages, sub-frame by sub-frame, showing each coded channel's
// samples before the limiter.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "lbr/lbr_decoder.h"
#include "support/lbr_writer.h"

namespace zortest::lbr {

struct TonalChannelRecord {
  bool present = false;
  int amplitudeDrop = 0;  // 0..5 below the main channel
  int phaseDrop = 0;      // 0..7 below the main channel (phase steps of 1/8 turn)
};

struct TonalWaveRecord {
  int f = 0;            // frequency position (bins times 2^(5 - group))
  int mainChannel = 0;  // relative to the read's first channel
  int amplitude = 0;    // scale-factor code 0..56
  int phase = 0;        // 0..7
  std::vector<TonalChannelRecord> others;  // the read's other channels in order (main skipped)
};

struct TonalSlotRecord {
  std::vector<TonalWaveRecord> waves;  // rising f
  bool skipEight = false;              // ends with code 1
};

// One group of one read: slots 1 to 2^group (fewer: the rest written empty).
void putTonalGroup(LsbWriter &w, int group, int channels, const std::vector<TonalSlotRecord> &slots);
// A raw frequency value v (0, 1, or f - f_prev + 2) as class code and raw bits.
void putTonalFrequency(LsbWriter &w, int group, uint32_t v, bool forceEscape = false);

struct Geometry {
  int rangeIndex = 0;
  uint32_t upsampleMode = LBR_UPSAMPLE_NONE;
  int codedChannels = 1;
  int nonLfeChannels = 1;
  uint32_t coreSampleRate = 48000;
  int lowBand = -1;   // -1: the sub-band count (no joint coding)
  int band14k = -1;   // -1: the sub-band count
  int highBand = -1;  // -1: the sub-band count
  // Two extra channels (the spatial pair, at codedChannels raised to even)
  // whose streams replace coded channels' and which drive spatial
  // prediction; nonLfeChannels then counts them.
  bool spatialMode = false;
};

// A decoder set up through LBRDEC_Initialize for a geometry (a rate of the
// range index, the coded channels, the spatial pair), then given the
// geometry's band limits, coded rate and a fixed noise scale (1/32), and
// driven through the frame driver's stages so that tests see each coded
// channel's samples before the limiter and between the stages.
class SynthesisHarness {
 public:
  explicit SynthesisHarness(const Geometry &g);
  ~SynthesisHarness();
  SynthesisHarness(const SynthesisHarness &) = delete;
  SynthesisHarness &operator=(const SynthesisHarness &) = delete;
  LBRDEC_Decoder &decoder() { return *d_; }
  // Runs one frame (bytes from buildFrame; empty for none) through its 16
  // sub-frames and appends each coded channel's output.
  void runFrame(const std::vector<uint8_t> &frame);
  const std::vector<int32_t> &output(int channel) const { return out_[static_cast<size_t>(channel)]; }
  int blockSize() const { return K_; }
  // Called in every sub-frame after the pairs' residual synthesis, before
  // the filter bank (a test view of residualSamples).
  std::function<void(int subframe)> afterResidual;

 private:
  LBRDEC_Decoder *d_ = nullptr;
  Geometry g_;
  int K_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<std::vector<uint8_t>> pcm_;
  std::vector<std::vector<int32_t>> out_;
};

}  // namespace zortest::lbr
