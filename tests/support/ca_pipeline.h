// Test support: the decode path of one stream as the player runs it, from
// stream bytes through the frame parser, the segmenter and the CA decoder to
// PCM per speaker slot, and a reference that synthesises the core decoder's
// own subband samples directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/zor_ca_decoder.h"
#include "player/zor_segmenter.h"
#include "support/core_audio_builder.h"

namespace zortest {

// PCM of one stream: per slot of the speaker mask, the samples of every
// decoded sub-sub-frame in order.
struct SlotPcm {
  uint32_t speakerMask = 0;
  uint32_t sampleRate = 0;
  std::array<std::vector<int32_t>, ZOR_PCM_NUM_SLOTS> slots;
};

// Appends the samples of every present slot of the descriptor.
void appendSlotPcm(SlotPcm &pcm, const zorPCMDescriptor &d);

struct FrameResult {
  int segmentResult = 0;
  int parseResult = 0;
  uint32_t total = 0;
  std::vector<int> subSubFrameResults;
};

class CAPipeline {
 public:
  explicit CAPipeline(uint32_t mode = 0, uint32_t speakerOut = 0, uint32_t max6ChannelMode = 0);
  ~CAPipeline();
  CAPipeline(const CAPipeline &) = delete;
  CAPipeline &operator=(const CAPipeline &) = delete;

  // Captures every frame of the stream with the frame parser and decodes it.
  std::vector<FrameResult> decodeStream(const std::vector<uint8_t> &stream);
  // Decodes one captured frame (bytes as captured).
  FrameResult decodeFrame(const std::vector<uint8_t> &frame);

  const SlotPcm &pcm() const { return pcm_; }
  zorCADecoderInstance *decoder() { return inst_; }
  zorSegmentedFrame *segmenter() { return seg_.get(); }
  zorPreviousFrame &previousFrame() { return prev_; }
  zorDecoderConfig &config() { return config_; }
  // Called with the CA decoder's output of each sub-sub-frame before the
  // downmix stage runs on it.
  void onBeforeDownmix(std::function<void(const zorPCMDescriptor &)> f) { beforeDownmix_ = std::move(f); }

 private:
  std::vector<uint8_t> memory_;
  zorCADecoderInstance *inst_ = nullptr;
  zorDecoderConfig config_{};
  std::unique_ptr<zorSegmentedFrame> seg_;
  zorPreviousFrame prev_{};
  SlotPcm pcm_;
  std::function<void(const zorPCMDescriptor &)> beforeDownmix_;
};

// A core frame whose only non-zero subband samples are those of `band` in
// channel 0 (block-coded ABITS 1, the pattern -1, 0, 1, ...), with LFE
// samples when `lfe` (decimation by 64); `silent` leaves every code 0.
CoreFrame toneFrame(int channels, int subFrames, int subSubFrames, int band, bool lfe = false,
                    bool silent = false);

// Slots of the channels of an AMODE, in the order the frame codes them
// (empty for a mode without a speaker layout).
std::vector<int> slotsOfAmode(uint32_t amode);

// Core frames and their bytes in a stream.
std::vector<uint8_t> concatFrames(const std::vector<std::vector<uint8_t>> &frames);
// A substream (index 0, one mode-0 asset) carrying the core frame as its
// extension-substream core: the frame's sync word becomes the substream
// core's.
std::vector<uint8_t> wrapCoreInSubstream(const std::vector<uint8_t> &coreFrame, uint8_t sampleRateCode);

// Reference: the core decoder's own rebuilt subband samples of each frame,
// synthesised with a fresh lossy synthesis, mapped to slots by AMODE.
SlotPcm referencePcm(const std::vector<CoreFrame> &frames);
// The same over frames given as 32-bit words in host order (layoutBytes
// kWords32), as any encoder writes them.
SlotPcm referencePcm(const std::vector<std::vector<uint8_t>> &frameWords);

}  // namespace zortest
