#include "support/xll_driver.h"

#include <stdexcept>

#include "support/bit_writer.h"

namespace zortest {

XllDriver::XllDriver(bool one2One) {
  memory_.assign(zorDecoderXLLInstance_GetSizeOf(nullptr) / 8 + 1, 0);
  if (!zorDecoderXLLInstance_Create(&instance_, memory_.data(), nullptr, nullptr))
    throw std::runtime_error("lossless instance not created");
  const zorUInt32 init[2] = {0, 0};
  zorDecoderLossLessInitialize(init, instance_);
  context_.instance = instance_;
  context_.one2OneMapChannels2Speakers = one2One ? 1 : 0;
  context_.soundFieldIndex = -1;
}

XllDriver::~XllDriver() = default;

XllDecodeResult XllDriver::decode(const std::vector<std::vector<uint8_t>> &frames, uint32_t band) {
  XllDecodeResult out;
  for (const std::vector<uint8_t> &frame : frames) {
    if (previousValid_) zorDecoderLossLessFrameEnd(&context_);
    previousValid_ = false;
    SegmentBuffer buffer(layoutBytes(frame, Layout::kWords32), frame.size() * 8);
    context_.segment = &buffer.segment();
    zorUInt32 bands = 0, sets = 0, valid = 0;
    const int ok = zorDecoderLossLessFrameStart(&context_, &bands, &sets, nullptr, nullptr, &valid);
    context_.segment = nullptr;
    out.frameStarts.push_back(ok);
    if (!ok || !valid) {
      ++out.failedFrames;
      continue;
    }
    const zorUInt32 channels = instance_->numChannelsDecoded;
    if (out.channels.size() < channels) out.channels.resize(channels);
    zorUInt32 subSubFrames = 0;
    zorDecoderLossLessGetNumSubSubFrames(&context_, &subSubFrames);
    for (zorUInt32 ss = 0; ss < subSubFrames && valid; ++ss) {
      context_.subFramePosition = static_cast<zorUInt16>((ss / 4) | ((ss % 4) << 8));
      context_.currentBand = band;
      zorPCMDescriptor d{};
      for (zorUInt32 set = 0; set < sets && valid; ++set) {
        context_.currentChSet = set;
        zorDecoderLossLessDecodePartial(&context_, &d, &valid, taps_, values_);
      }
      if (!valid) break;
      zorSetupScalableLSBs(&context_, band + 1, sets);
      std::vector<std::vector<zorInt32>> core(channels, std::vector<zorInt32>(ZOR_XLL_BUFFER_SAMPLES));
      zorInt32 *coreBuffers[ZOR_PCM_NUM_SLOTS] = {};
      for (zorUInt32 p = 0; p < channels; ++p) coreBuffers[p] = core[p].data();
      zorDecoderLossLessCombine(&context_, coreBuffers, &d);
      for (zorUInt32 set = 0; set < sets; ++set) zorXLLMSBLSB(&context_, band, set, &d);
      for (zorUInt32 p = 0; p < channels; ++p)
        out.channels[p].insert(out.channels[p].end(), d.sampleBuffer[p], d.sampleBuffer[p] + d.numSamples);
    }
    if (!valid) {
      ++out.failedFrames;
      continue;
    }
    previousValid_ = true;
  }
  return out;
}

}  // namespace zortest
