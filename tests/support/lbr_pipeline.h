// Test support: decode paths of the LBR test encoder's streams and the
// measures tests apply to them. Through the LBR decoder instance (whole
// frames), or as the player runs it: the frames carried one per extension
// substream as an LBR asset (mode 2, or a mode-0 asset whose one component
// is LBR), captured by the frame parser and decoded by the frame player
// sub-frame by sub-frame (segmenter, LBR adapter, downmix and
// post-processing), the PCM gathered per speaker slot from the player's
// buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "support/frame_player_harness.h"
#include "support/lbr_asset_header.h"
#include "support/lbr_encoder.h"

namespace zortest {

struct LbrAssetOptions {
  bool mode0 = false;           // a mode-0 asset with the LBR component alone
  bool output24Bit = true;      // the header's 24-bit flag
  uint32_t nominalBitRate = 0;  // 0: the decoder derives it from each frame
};

// The header fields the layout stands for.
LbrAssetHeader lbrHeaderFor(const lbr::EncoderLayout &layout, const LbrAssetOptions &options);
// The speaker mask of the layout's output channels, in output order
// (front pair, centre, LFE, surrounds): the slot of output channel o.
int lbrOutputSlot(const lbr::EncoderLayout &layout, int output);

// One substream per encoder frame, back to back.
std::vector<uint8_t> lbrStream(const lbr::EncoderLayout &layout, const std::vector<std::vector<uint8_t>> &frames,
                               const LbrAssetOptions &options = {});

// The frames through one LBR decoder instance (LBRDEC_DecodeFrame, 24-bit
// per-channel output, strict values and checksums): the samples of each
// output channel. `flags` adds decoder flags (LBRDEC_FLAG_STEREO_ONLY: the
// first two, the embedded pair's when the layout has one). Throws when the
// decoder refuses the layout; `results` gets each frame's result.
std::vector<std::vector<int32_t>> decodeWithInstance(const lbr::EncoderLayout &layout,
                                                     const std::vector<std::vector<uint8_t>> &frames,
                                                     std::vector<int> *results = nullptr, uint32_t flags = 0);

// Measures.
struct Sinusoid {
  double amplitude = 0, phase = 0;
};
// Least-squares A cos(w n + phase) over samples [from, to).
Sinusoid fitSinusoid(const std::vector<int32_t> &x, double w, size_t from, size_t to);
// The frequency (radians per sample) within span of w whose fit is largest.
double fitFrequency(const std::vector<int32_t> &x, double w, double span, size_t from, size_t to);
// 10 log10 of the reference's energy over that of the difference, [from, to).
double snrDb(const std::vector<double> &reference, const std::vector<int32_t> &out, size_t from, size_t to);
// A signal at rate r evaluated, band-limited, at the times of output
// samples of an up-sampling by `factor` (output n at input time
// (n - (factor - 1) / 2) / factor, where the decoder's longer inverse
// transform puts it).
std::vector<double> upsampleForReference(const std::vector<double> &x, double factor);
// Recorded speech for each non-LFE output channel of the layout at its coded
// rate (the 48 kHz recordings sampled at that rate), times `scale`; the LFE
// silent. Empty when the recordings are not installed.
std::vector<std::vector<double>> speechAtCodedRate(const lbr::EncoderLayout &layout, size_t samples, double scale);

// The SNR of each non-LFE output channel of decoded speech against the coded
// signal (interpolated to the output rate when up-sampled), [from, to) of
// the output; the LFE's entry is left out (channel, SNR pairs).
std::vector<std::pair<int, double>> speechSnrs(const lbr::EncoderLayout &layout,
                                               const std::vector<std::vector<double>> &coded,
                                               const std::vector<std::vector<int32_t>> &out, size_t from, size_t to);

// The layouts the end-to-end tests run: 8 kHz mono, 24 kHz up-sampled to
// 48 kHz stereo, 32 kHz by 1.5 and 16 kHz by 3 to 48 kHz, 48 kHz stereo and
// 5.1, 96 kHz stereo.
struct NamedLayout {
  const char *name;
  lbr::EncoderLayout layout;
  double speechSnrBound;  // dB, a few below the worst channel measured
};
std::vector<NamedLayout> lbrTestLayouts();
// One tone per output channel, each of its own frequency, level and phase
// (45 Hz on the LFE).
std::vector<lbr::Tone> lbrTestTones(const lbr::EncoderLayout &layout);

class LbrPipeline {
 public:
  // speakerOut: the player's speaker-out setting in its compact (speaker-
  // activity) form, 0x2 the front pair; 0 keeps the stream's layout.
  explicit LbrPipeline(uint32_t speakerOut = 0);

  std::vector<PlayerFrameResult> decode(const std::vector<uint8_t> &stream) { return player_.decodeStream(stream); }
  const SlotPcm &pcm() const { return player_.pcm(); }
  // Samples of the layout's output channel o (its speaker slot).
  const std::vector<int32_t> &channel(const lbr::EncoderLayout &layout, int output) const;
  FramePlayerHarness &player() { return player_; }

 private:
  FramePlayerHarness player_;
};

}  // namespace zortest
