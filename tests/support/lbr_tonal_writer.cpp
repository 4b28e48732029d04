/*
 * Encodes tonal groups as codewords and raw bits, and drives a decoder stage by stage so that
 * tests can look between the stages. The writer walks the slots in order, coding each wave's
 * frequency relative to the one before and ending each slot with a reserved value. The harness
 * initialises a real decoder, overrides some of its fields, then repeats decode, hook, synthesis,
 * capture and delivery for 16 sub-frames per frame; decoder state carries over from one runFrame
 * to the next.
 */
#include "support/lbr_tonal_writer.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "lbr/lbr_huffman.h"
#include "lbr/lbr_subframe.h"
#include "zor_lbr_decoder.h"

namespace zortest::lbr {

// Picks the last class whose first value does not exceed v, then sends the distance from that
// value in cls / 4 raw bits; classes 0 to 3 have none.
void putTonalFrequency(LsbWriter &w, int group, uint32_t v, bool forceEscape) {
  int cls = 0;
  while (cls + 1 < LBR_HUFFMAN_FIRST_NUM_COUNT && lbr_HuffmanFirstNum[cls + 1] <= v) ++cls;
  const uint32_t rest = v - lbr_HuffmanFirstNum[cls];
  if (cls / 4 > 0 && rest >= (1u << (cls / 4))) throw std::invalid_argument("frequency value too large");
  static const CodeBook books[5] = {
      codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[0]), codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[1]),
      codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[2]), codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[3]),
      codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[4])};
  // The tables are stored in reverse group order, so group 0 uses table 4; group must be 0 to 4.
  putValue(w, books[4 - group], static_cast<uint32_t>(cls), forceEscape);
  if (cls / 4 > 0) w.put(rest, cls / 4);
}

void putTonalGroup(LsbWriter &w, int group, int channels, const std::vector<TonalSlotRecord> &slots) {
  static const CodeBook amp = codeBookFromTree(lbr_TonalScalefactorHuffmanTable);
  static const CodeBook ampDiff = codeBookFromTree(lbr_TonalAmplitudeDifferenceHuffmanTable);
  static const CodeBook phaseDiff = codeBookFromTree(lbr_TonalPhaseDifferenceHuffmanTable);
  const int count = 1 << group;
  int k = 1;
  for (size_t i = 0; i < slots.size() && k <= count; ++i) {
    // Lowest position the next wave may take; it restarts at 1 in every slot.
    int f = 1;
    for (const TonalWaveRecord &wave : slots[i].waves) {
      if (wave.f < f) throw std::invalid_argument("waves of a slot must rise");
      // Values 0 and 1 are kept for ending a slot, so waves start at 2: waves at 5 and 9 are
      // written as 5 - 1 + 2 = 6 and 9 - 6 + 2 = 5.
      putTonalFrequency(w, group, static_cast<uint32_t>(wave.f - f + 2));
      if (channels >= 2) w.put(static_cast<uint32_t>(wave.mainChannel), lbr_BitsForChNum[channels - 1]);
      putValue(w, amp, static_cast<uint32_t>(wave.amplitude));
      w.put(static_cast<uint32_t>(wave.phase), 3);
      size_t o = 0;
      for (int c = 0; c < channels; ++c) {
        if (c == wave.mainChannel) continue;
        // Channels without a record are written as absent, so the list may be shorter than the
        // channel count.
        const TonalChannelRecord rec = o < wave.others.size() ? wave.others[o] : TonalChannelRecord{};
        ++o;
        w.put(rec.present ? 1 : 0, 1);
        if (!rec.present) continue;
        putValue(w, ampDiff, static_cast<uint32_t>(rec.amplitudeDrop));
        putValue(w, phaseDiff, static_cast<uint32_t>(rec.phaseDrop));
      }
      f = wave.f + 1;
    }
    putTonalFrequency(w, group, slots[i].skipEight ? 1 : 0);
    // Skipping moves eight positions on: in group 4 a skip in slot 1 puts the next record in slot
    // 9. Records past the last slot are dropped.
    k += slots[i].skipEight ? 8 : 1;
  }
  // Each remaining slot still needs its end value 0. A skip that already passed the end leaves
  // nothing to fill.
  while (k <= count) {
    putTonalFrequency(w, group, 0);
    ++k;
  }
}

SynthesisHarness::SynthesisHarness(const Geometry &g) : g_(g) {
  // The layout keeps every channel, the spatial pair's included, below 10.
  const int pairs = (g.codedChannels + 1) & ~1;
  if (g.codedChannels < 1 || g.codedChannels > LBR_MAX_CHANNELS || (g.spatialMode && pairs + 2 > LBR_MAX_CHANNELS))
    throw std::invalid_argument("channel layout past the channel limit");
  // The block size depends on both the sub-band count and the up-sampling mode; 0 marks a pair
  // that does not go together.
  K_ = lbrdec_FilterbankBlockSize(8 << g.rangeIndex, g.upsampleMode);
  if (K_ == 0) throw std::invalid_argument("geometry without a block size");
  static const uint32_t kCoreRate[4] = {8000, 24000, 48000, 96000};
  const uint32_t core = kCoreRate[g.rangeIndex & 3];
  // The decoder is initialised with the output rate, so the core rate is multiplied up: range
  // index 1 at 1.5x gives 36000.
  uint32_t rate = core;
  switch (g.upsampleMode) {
    case LBR_UPSAMPLE_1_5X: rate = core * 3 / 2; break;
    case LBR_UPSAMPLE_2X: rate = core * 2; break;
    case LBR_UPSAMPLE_3X: rate = core * 3; break;
    case LBR_UPSAMPLE_4X: rate = core * 4; break;
    case LBR_UPSAMPLE_8X: rate = core * 8; break;
    default: break;
  }
  LBRDEC_InitParams p{};
  p.version = 0x0801;
  p.channels = static_cast<zorUInt16>(g.codedChannels);
  p.sampleRate = rate;
  p.bitRate = p.nominalBitRate = 64000u * static_cast<uint32_t>(g.codedChannels);
  p.flags = g.upsampleMode | LBRDEC_FLAG_24BIT | LBRDEC_FLAG_NON_INTERLEAVED |
            (g.spatialMode ? LBRDEC_FLAG_EXTRA_PAIR : 0u);
  if (LBRDEC_Allocate(&d_) != 0) throw std::bad_alloc();
  if (LBRDEC_Initialize(d_, &p) != 0) {
    // The destructor does not run when a constructor throws, so the decoder is freed here.
    LBRDEC_Free(&d_);
    throw std::invalid_argument("geometry the decoder refuses");
  }
  // The geometry's own limits and coded rate, and a fixed noise scale.
  const int n = 8 << g.rangeIndex;
  // These must follow LBRDEC_Initialize, which sets the decoder up from the rate alone; the
  // geometry's values then replace the derived ones.
  d_->rangeIndex = static_cast<zorUInt8>(g.rangeIndex);
  d_->coreSampleRate = g.coreSampleRate;
  d_->nonLfeChannels = static_cast<zorUInt8>(g.nonLfeChannels);
  d_->lowBand = static_cast<zorUInt8>(g.lowBand < 0 ? n : g.lowBand);
  d_->band14k = static_cast<zorUInt8>(g.band14k < 0 ? n : g.band14k);
  d_->highBand = static_cast<zorUInt8>(g.highBand < 0 ? n : g.highBand);
  lbrdec_SetResidualRandomAmplitude(d_, 1 << 20);
  pcm_.assign(static_cast<size_t>(p.channels), std::vector<uint8_t>(size_t{d_->subframeSize} * 3));
  out_.resize(static_cast<size_t>(g.codedChannels));
}

SynthesisHarness::~SynthesisHarness() { LBRDEC_Free(&d_); }

void SynthesisHarness::runFrame(const std::vector<uint8_t> &frame) {
  // The frame is copied into a member, and f points into that copy for all 16 sub-frames.
  bytes_ = frame;
  bytes_.resize(frame.size() + 8, 0);  // zeroed padding after the frame
  LBR_Buffer f{static_cast<zorUInt32>(frame.size()), bytes_.data()};
  std::vector<LBR_Buffer> outputs(pcm_.size());
  for (size_t i = 0; i < pcm_.size(); ++i) outputs[i] = {static_cast<zorUInt32>(pcm_[i].size()), pcm_[i].data()};
  const size_t S = d_->subframeSize;
  for (int sf = 0; sf < 16; ++sf) {
    const zorInt32 r = lbrdec_DecodeSubFrameChannels(d_, &f, nullptr);
    // A result of -10 does not end the run: that sub-frame is still synthesised and captured.
    if (r != 0 && r != -10) throw std::runtime_error("sub-frame refused");
    if (afterResidual) afterResidual(sf);
    lbrdec_SynthResidual(d_);
    // Captured between synthesis and delivery, which is what keeps these samples free of the
    // limiter.
    for (int c = 0; c < g_.codedChannels; ++c)
      out_[static_cast<size_t>(c)].insert(out_[static_cast<size_t>(c)].end(), d_->channelBuffers[c],
                                          d_->channelBuffers[c] + S);
    lbrdec_DeliverSubFrame(d_, outputs.data());
  }
}

}  // namespace zortest::lbr
