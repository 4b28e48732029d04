/*
 * Drives one decoder instance through a list of frames and gathers its PCM per channel. The
 * harness owns the context and the instance; each stage here reads what the stage before it left
 * in them or in the sample descriptor, so the call order matters. Frames share state through
 * previousValid_, the history taps and the feeds.
 */
#include "support/xll_driver.h"

#include "downmixer/zor_downmixer.h"
#include "extensions/xll/zor_xll_downmix.h"

namespace zortest {

XllDriver::XllDriver(bool one2One, uint8_t representationType) : harness_(one2One, representationType) {}

XllDriver::~XllDriver() = default;

XllDecodeResult XllDriver::decode(const std::vector<std::vector<uint8_t>> &frames, uint32_t band) {
  XllDecodeResult out;
  zorDecoderLossLessContext &ctx = harness_.context();
  zorDecoderXLLInstance *x = harness_.instance();
  for (const std::vector<uint8_t> &frame : frames) {
    // Frame end runs only after a frame that decoded fully. The flag is cleared before frame
    // start, so a frame that fails further down gets no frame end.
    if (previousValid_) zorDecoderLossLessFrameEnd(&ctx);
    previousValid_ = false;
    const int ok = harness_.start(frame);
    // These are copies: the partial decode clears the local valid flag, and the loops below stop
    // on it.
    zorUInt32 sets = harness_.sets, valid = harness_.valid;
    out.frameStarts.push_back(ok);
    if (!ok || !valid) {
      ++out.failedFrames;
      continue;
    }
    // Frame start chose whether the decoded sets are all played (their
    // embedded downmixes reversed) or end below a downmix that is played.
    // The caller's refusal is loaded before frame start; the frame's own
    // six-channel refusal still renders (with nothing to render by).
    const bool soundField = ctx.one2OneMapChannels2Speakers == 0 && ctx.representationType == 1;
    const zorUInt32 channels =
        soundField && x->numOutputChannels > x->numChannelsDecoded ? x->numOutputChannels : x->numChannelsDecoded;
    // The list only grows. A channel that first appears in a later frame starts with that frame's
    // samples, with no silence put in for the earlier ones.
    if (out.channels.size() < channels) out.channels.resize(channels);
    // The maps the CA decoder builds after frame start (no core).
    zorUInt8 highest = 0;
    zorDownmixer dm{};
    dm.sourceAmode = zorDecoderXLLGetLLAMODE(x, &highest, 0);
    zorDecoderXLLGetLLChlMap(x, static_cast<zorUInt32>(dm.sourceAmode));
    zorDecoderXLLGetChannelMask(x, ctx.representationType, ctx.soundFieldRejected);
    zorUInt32 extension = 0;
    zorXLLDeriveNumXChannels(x, &extension);
    zorUInt32 subSubFrames = 0;
    zorDecoderLossLessGetNumSubSubFrames(&ctx, &subSubFrames);
    for (zorUInt32 ss = 0; ss < subSubFrames && valid; ++ss) {
      // The low byte holds the sub-frame and the high byte the sub-sub-frame in it, four to each:
      // ss = 6 gives 1 | (2 << 8) = 0x201.
      ctx.subFramePosition = static_cast<zorUInt16>((ss / 4) | ((ss % 4) << 8));
      ctx.currentBand = band;
      zorPCMDescriptor d{};
      // All sets are decoded before the combination, as the LSB set-up and the combination work on
      // the whole group.
      for (zorUInt32 set = 0; set < sets && valid; ++set) {
        ctx.currentChSet = set;
        zorDecoderLossLessDecodePartial(&ctx, &d, &valid, taps_, values_);
      }
      if (!valid) break;
      zorSetupScalableLSBs(&ctx, band + 1, sets);
      // Silent core buffers stand in for the core. They live until the end of the iteration, past
      // the point where the samples are copied out.
      std::vector<std::vector<zorInt32>> core(channels, std::vector<zorInt32>(ZOR_XLL_BUFFER_SAMPLES));
      zorInt32 *coreBuffers[ZOR_PCM_NUM_SLOTS] = {};
      for (zorUInt32 p = 0; p < channels; ++p) coreBuffers[p] = core[p].data();
      zorDecoderLossLessCombine(&ctx, coreBuffers, &d);
      for (zorUInt32 set = 0; set < sets; ++set) zorXLLMSBLSB(&ctx, band, set, &d);
      if (soundField) {
        // Slots past the decoded channels get the driver's own feed buffers, so the renderer has
        // room for more loudspeakers than there are coded channels.
        zorInt32 *buffers[ZOR_PCM_NUM_SLOTS] = {};
        for (zorUInt32 k = 0; k < ZOR_XLL_MAX_CHANNELS; ++k)
          buffers[k] = k < x->numChannelsDecoded ? d.sampleBuffer[k] : feeds_[k];
        zorInt32 *table[ZOR_PCM_NUM_SLOTS] = {};
        zorUInt32 speakerMap[ZOR_PCM_NUM_SLOTS] = {}, state = 0;
        zorDecoderLossLessAmbisonicReconstruct(x, buffers, &d, table, speakerMap, &state);
      }
      // The output stage's reversal (all sets played) or target scaling.
      if (x->invEmbDwnMixNeeded)
        zorDecoderInvLLESEmbeddedDownMixing(x, d.sampleBuffer, nullptr);
      else
        zorDecoderScaleLastDecodedChSet(x, d.sampleBuffer, nullptr);
      zorPCMDescriptor placed{};
      zorDecoderLossLessMapXLLCh(x->numOutputChannels, x->channelSpeaker, d.sampleBuffer, &dm, &d, &placed);
      // Overwritten on each pass, so the last placement's mask is what the caller sees.
      out.speakerMask = placed.speakerMask;
      for (zorUInt32 p = 0; p < channels; ++p)
        if (d.sampleBuffer[p]) out.channels[p].insert(out.channels[p].end(), d.sampleBuffer[p], d.sampleBuffer[p] + d.numSamples);
    }
    // PCM from the sub-sub-frames before the failure stays in the result; the frame still counts
    // as failed.
    if (!valid) {
      ++out.failedFrames;
      continue;
    }
    previousValid_ = true;
  }
  return out;
}

}  // namespace zortest
