/*
 * Runs the lossless decoder's frame start on frames given as bytes. The constructor creates the
 * instance inside memory the harness owns and prepares both downmixers; speakerOut can set them up
 * again before a start, and each start points the shared context at a segment. repairXllCrcs uses
 * such a harness to find where a frame's NavI table lies.
 */
#include "support/xll_harness.h"

#include <stdexcept>

#include "common/zor_debug.h"
#include "support/xll_writer.h"

namespace zortest {

XllHarness::XllHarness(bool one2One, uint8_t representationType) {
  // Rounded up to whole 64-bit words: a size of 17 bytes gives three.
  memory_.assign(zorDecoderXLLInstance_GetSizeOf(nullptr) / 8 + 1, 0);
  if (!zorDecoderXLLInstance_Create(&instance_, memory_.data(), nullptr, nullptr))
    throw std::runtime_error("lossless instance not created");
  const zorUInt32 init[2] = {0, 0};
  zorDecoderLossLessInitialize(init, instance_);
  context_.instance = instance_;
  context_.one2OneMapChannels2Speakers = one2One ? 1 : 0;
  context_.representationType = representationType;
  context_.soundFieldIndex = -1;
  zorDownmixerInitConfig(&config_);
  zorDownmixerInitialise(&coreDm_, &config_);
  zorDownmixerInitialise(&xllDm_, &config_);
}

void XllHarness::speakerOut(uint32_t mask) {
  config_.speakerOutMask = mask;
  zorDownmixerInitialise(&coreDm_, &config_);
  zorDownmixerInitialise(&xllDm_, &config_);
  playAll_ = coreDm_.destinationSupported != 1;
}

int XllHarness::start(const std::vector<uint8_t> &xll) {
  // Kept as a member because context_ still points to its segment after this call returns.
  buffer_ = std::make_unique<SegmentBuffer>(layoutBytes(xll, Layout::kWords32), xll.size() * 8);
  return start(&buffer_->segment());
}

int XllHarness::start(zorBitstreamSegment *segment) {
  context_.segment = segment;
  valid = bands = sets = 0;
  // As the CA decoder does before each frame start.
  instance_->invEmbDwnMixNeeded = playAll_ ? 1 : 0;
  return zorDecoderLossLessFrameStart(&context_, &bands, &sets, &xllDm_, &coreDm_, &valid);
}

bool repairXllCrcs(std::vector<uint8_t> &frame, bool one2One) {
  // Headers go first: the NavI span starts where they end, and its length is read from the
  // instance after frame start has parsed them.
  fixXllHeaderCrcs(frame);
  XllHarness h(one2One);
  if (h.start(frame)) return true;
  const zorDecoderXLLInstance *x = h.instance();
  if (!x->naviTable->naviBytes) return false;
  const size_t from = x->commonHeader.headerSize + x->chSetHeaderBytes;
  if (!fixXllCrcSpan(frame, from, x->naviTable->naviBytes)) return false;
  return h.start(frame) == 1;
}

}  // namespace zortest
