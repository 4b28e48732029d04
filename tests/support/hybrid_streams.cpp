/*
 * Builds streams whose frames are a core frame followed by a lossless substream, along with the
 * PCM expected from them. buildHybrid encodes the cores and passes them to buildHybridOver, which
 * maps each lossless channel to an input channel. Without residual coding the input is encoded
 * directly in one pass. Otherwise the stream is built twice: first with zero residuals, to capture
 * the core from a decoder, then with the difference between input and core.
 */
#include "support/hybrid_streams.h"

#include <stdexcept>

#include "support/ca_pipeline.h"
#include "support/substream_builder.h"
#include "support/xll_writer.h"

namespace zortest {

namespace {

// Any rate other than 44100 and 96000 gets the index used for 48000.
uint8_t rateIndexOf(int rate) { return rate == 44100 ? 6 : rate == 96000 ? 13 : 12; }

// The position of the lowest set bit, so 0x20 gives 5. The mask must not be zero, for which the
// builtin is undefined.
uint32_t slotOf(uint32_t mask) { return static_cast<uint32_t>(__builtin_ctz(mask)); }

// Lossless frames of the recipe's layout over `pcm` (per lossless channel), every
// channel coded as the core plus a residual unless the recipe says otherwise.
std::vector<std::vector<uint8_t>> losslessFrames(const HybridRecipe &recipe, const std::vector<PcmChannel> &pcm,
                                                 bool final = true) {
  XllEncodeLayout layout;
  layout.log2SamplesPerSegment = 6;
  // Segments hold 64 samples, so a 512-sample frame gives 9 - 6 = 3, that is 8 segments.
  layout.log2SegmentsPerFrame = static_cast<uint8_t>(__builtin_ctz(static_cast<unsigned>(recipe.frameLength)) - 6);
  layout.scalableLSBs = recipe.scalableLSBs;
  layout.bandCrcMode = recipe.bandCrcMode;
  for (size_t set = 0; set < recipe.setMasks.size(); ++set) {
    const auto &masks = recipe.setMasks[set];
    XllEncodeSet s;
    s.numChannels = static_cast<uint8_t>(masks.size());
    s.pcmResolution = s.storageWidth = 24;
    s.sampleRateIndex = rateIndexOf(recipe.rate);
    s.channelMask = 0;
    for (uint32_t m : masks) s.channelMask |= m;
    if (recipe.residualOnCore) s.residualEncodeMask = 0;
    // The zero-residual pass sets final to false and so ignores these masks: every channel must
    // then come out as the core alone.
    if (final && set < recipe.residualMasks.size()) s.residualEncodeMask = recipe.residualMasks[set];
    if (set < recipe.channelOrders.size() && !recipe.channelOrders[set].empty()) {
      s.pairwise = true;
      s.channelOrder = recipe.channelOrders[set];
    }
    if (recipe.scalableLSBs) {
      s.lsbCount.assign(masks.size(), 4);
      s.bitWidthAdjust.assign(masks.size(), 0);
    }
    layout.sets.push_back(s);
  }
  XllEncodeInput in;
  in.pcm = pcm;
  return xllEncode(layout, in);
}

std::vector<std::vector<uint8_t>> hybridFrames(const HybridRecipe &recipe, const std::vector<std::vector<uint8_t>> &cores,
                                               const std::vector<std::vector<uint8_t>> &xll, uint16_t channels) {
  std::vector<std::vector<uint8_t>> frames;
  // Stops at the shorter list, so each frame has both parts.
  for (size_t f = 0; f < cores.size() && f < xll.size(); ++f) {
    std::vector<uint8_t> frame = cores[f];
    const std::vector<uint8_t> ss = alignedXllSubstream(xll[f], 0, rateIndexOf(recipe.rate), channels);
    frame.insert(frame.end(), ss.begin(), ss.end());
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace

std::vector<uint8_t> alignedXllSubstream(std::vector<uint8_t> xll, int mode, uint8_t rateCode, uint16_t channels) {
  // Rebuilds the whole substream after each added zero byte, because its headers carry the payload
  // size. Up to 7 bytes are tried.
  for (int pad = 0; pad < 8; ++pad) {
    // A mode-0 asset without a core of its own: the core is the core substream's.
    std::vector<uint8_t> ss;
    if (mode == 0) {
      SubstreamRecord desc;
      AssetRecord a;
      a.sampleRateCode = rateCode;
      a.totalChannels = channels;
      a.codingMode = 0;
      a.componentsMask = 0x201;
      a.xllSize = static_cast<uint32_t>(xll.size());
      a.data = xll;
      desc.assets = {a};
      ss = buildSubstream(desc).bytes;
    } else {
      ss = xllInSubstream(xll, mode, {}, rateCode, channels);
    }
    if (ss.size() % 4 == 0) return ss;
    xll.push_back(0);
  }
  throw std::runtime_error("substream frame cannot be word aligned");
}

std::vector<uint32_t> transEncoderSlots(int channels, int lfe) {
  std::vector<uint32_t> slots;
  // The slots come in the channel order of the core's AMODE, which is also the order of the input
  // channels.
  for (int s : slotsOfAmode(channels == 5 ? 9 : 2)) slots.push_back(static_cast<uint32_t>(s));
  if (lfe) slots.push_back(ZOR_PCM_SLOT_LFE1);
  return slots;
}

HybridStream buildHybrid(const HybridRecipe &recipe, const std::vector<PcmChannel> &input, int frames) {
  const std::vector<std::vector<uint8_t>> cores = encodeCoreFrames(recipe.channels, recipe.lfe, recipe.rate, input, frames);
  // Anything but the requested number of core frames counts as a refusal and gives an empty
  // stream.
  if (cores.size() != static_cast<size_t>(frames)) return {};
  return buildHybridOver(recipe, cores, input);
}

HybridStream buildHybridOver(const HybridRecipe &recipe, const std::vector<std::vector<uint8_t>> &cores,
                             const std::vector<PcmChannel> &input) {
  HybridStream out;
  const std::vector<uint32_t> slots = transEncoderSlots(recipe.channels, recipe.lfe);
  const size_t samples = cores.size() * static_cast<size_t>(recipe.frameLength);
  // The input channel of each lossless channel, by its speaker bit.
  std::vector<size_t> source;
  // Channels missing from the core take the inputs after the core's own, in the order met: over a
  // 5-channel core with LFE the first of them reads input 6.
  size_t extra = slots.size();
  for (const auto &masks : recipe.setMasks)
    for (uint32_t m : masks) {
      size_t i = 0;
      while (i < slots.size() && slots[i] != slotOf(m)) ++i;
      // A residual needs a core channel to be subtracted from. The check also keeps source[k] a
      // valid index into slots in the residual path below.
      if (i == slots.size() && recipe.residualOnCore) throw std::runtime_error("lossless channel without a core channel");
      source.push_back(i == slots.size() ? extra++ : i);
    }
  const uint16_t channels = static_cast<uint16_t>(source.size());
  if (!recipe.residualOnCore) {
    std::vector<PcmChannel> own;
    for (const auto &masks : recipe.setMasks)
      for (uint32_t m : masks) {
        const size_t k = own.size();
        // Cut to the length the cores cover, as the input may be longer.
        own.emplace_back(input[source[k]].begin(), input[source[k]].begin() + static_cast<std::ptrdiff_t>(samples));
        out.expected.emplace_back(slotOf(m), own.back());
        out.speakerMask |= m;
      }
    out.frames = hybridFrames(recipe, cores, losslessFrames(recipe, own), channels);
    out.cores = cores;
    return out;
  }

  // First decode, zero residuals: the core as the lossless path sees it.
  std::vector<PcmChannel> zeros(source.size(), PcmChannel(samples, 0));
  CAPipeline first(1);
  std::vector<std::vector<int32_t>> core(ZOR_PCM_NUM_SLOTS);
  // Collects the PCM per speaker slot across frames while decodeFrame runs below. It is taken
  // before the downmix stage, since that stage could alter the channels the residual is added to.
  first.onBeforeDownmix([&](const zorPCMDescriptor &d) {
    for (uint32_t s = 0; s < ZOR_PCM_NUM_SLOTS; ++s)
      if ((d.speakerMask & (1u << s)) && d.sampleBuffer[s])
        core[s].insert(core[s].end(), d.sampleBuffer[s], d.sampleBuffer[s] + d.numSamples);
  });
  for (const auto &f : hybridFrames(recipe, cores, losslessFrames(recipe, zeros, false), channels))
    first.decodeFrame(f);
  // Residual-encode bit of each lossless channel.
  std::vector<bool> own;
  // Flattens the masks in the same set and channel order as source, so own[k] and source[k]
  // describe the same channel. Sets without a mask count as 0 and code a residual.
  for (size_t set = 0; set < recipe.setMasks.size(); ++set)
    for (size_t i = 0; i < recipe.setMasks[set].size(); ++i)
      own.push_back(set < recipe.residualMasks.size() && ((recipe.residualMasks[set] >> i) & 1u));

  std::vector<PcmChannel> residual(source.size(), PcmChannel(samples));
  for (size_t k = 0; k < source.size(); ++k) {
    const uint32_t slot = slots[source[k]];
    // Catches frames that failed to decode or a slot that gave no output, before the loop indexes
    // the core by sample.
    if (core[slot].size() != samples) throw std::runtime_error("core decode gave another length");
    // An input of 1000 over a core sample of 990 stores 10, while a channel with its own bit set
    // stores 1000. The subtraction is done unsigned so that it wraps instead of overflowing a
    // signed integer.
    for (size_t i = 0; i < samples; ++i)
      residual[k][i] = own[k] ? input[source[k]][i]
                              : static_cast<int32_t>(static_cast<uint32_t>(input[source[k]][i]) -
                                                     static_cast<uint32_t>(core[slot][i]));
    out.expected.emplace_back(slot, PcmChannel(input[source[k]].begin(), input[source[k]].begin() + samples));
    out.speakerMask |= 1u << slot;
  }
  // This pass leaves final at true, so the recipe's residual masks now apply and match the choice
  // made per channel above.
  out.frames = hybridFrames(recipe, cores, losslessFrames(recipe, residual), channels);
  out.core = std::move(core);
  out.cores = cores;
  return out;
}

}  // namespace zortest
