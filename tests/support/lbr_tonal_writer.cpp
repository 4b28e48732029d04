#include "support/lbr_tonal_writer.h"

#include <cstring>
#include <stdexcept>

#include "lbr/lbr_huffman.h"
#include "lbr/lbr_subframe.h"

namespace zortest::lbr {

void putTonalFrequency(LsbWriter &w, int group, uint32_t v, bool forceEscape) {
  int cls = 0;
  while (cls + 1 < LBR_HUFFMAN_FIRST_NUM_COUNT && lbr_HuffmanFirstNum[cls + 1] <= v) ++cls;
  const uint32_t rest = v - lbr_HuffmanFirstNum[cls];
  if (cls / 4 > 0 && rest >= (1u << (cls / 4))) throw std::invalid_argument("frequency value too large");
  static const CodeBook books[5] = {
      codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[0]), codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[1]),
      codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[2]), codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[3]),
      codeBookFromTree(lbr_TonalFrequencyDifferenceHuffmanTable[4])};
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
    int f = 1;
    for (const TonalWaveRecord &wave : slots[i].waves) {
      if (wave.f < f) throw std::invalid_argument("waves of a slot must rise");
      putTonalFrequency(w, group, static_cast<uint32_t>(wave.f - f + 2));
      if (channels >= 2) w.put(static_cast<uint32_t>(wave.mainChannel), lbr_BitsForChNum[channels - 1]);
      putValue(w, amp, static_cast<uint32_t>(wave.amplitude));
      w.put(static_cast<uint32_t>(wave.phase), 3);
      size_t o = 0;
      for (int c = 0; c < channels; ++c) {
        if (c == wave.mainChannel) continue;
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
    k += slots[i].skipEight ? 8 : 1;
  }
  while (k <= count) {
    putTonalFrequency(w, group, 0);
    ++k;
  }
}

SynthesisHarness::SynthesisHarness(const Geometry &g) : d_(new LBRDEC_Decoder), g_(g), frame_(new LBR_Frame) {
  std::memset(d_.get(), 0, sizeof *d_);
  d_->rangeIndex = static_cast<zorUInt8>(g.rangeIndex);
  d_->upsampleMode = g.upsampleMode;
  d_->codedChannels = static_cast<zorUInt8>(g.codedChannels);
  d_->nonLfeChannels = static_cast<zorUInt8>(g.nonLfeChannels);
  d_->downmixChannelB = -1;
  d_->spatialMode = g.spatialMode ? 1 : 0;
  d_->channelPairsTimesTwo = static_cast<zorUInt8>((g.codedChannels + 1) & ~1);
  // The layout keeps every channel, the spatial pair's included, below 10.
  if (g.codedChannels < 1 || g.codedChannels > LBR_MAX_CHANNELS ||
      (g.spatialMode && d_->channelPairsTimesTwo + 2 > LBR_MAX_CHANNELS))
    throw std::invalid_argument("channel layout past the channel limit");
  d_->downmixChannelBOrder = -1;
  const int n = 8 << g.rangeIndex;
  d_->coreSampleRate = g.coreSampleRate;
  d_->lowBand = static_cast<zorUInt8>(g.lowBand < 0 ? n : g.lowBand);
  d_->band14k = static_cast<zorUInt8>(g.band14k < 0 ? n : g.band14k);
  d_->highBand = static_cast<zorUInt8>(g.highBand < 0 ? n : g.highBand);
  lbrdec_InitializeResidual(d_.get(), 1 << 20);
  d_->randomSeedBase = 1;
  d_->startupCountdown = 16;
  for (auto &set : d_->lpcValid[1])
    for (auto &v : set) v = 1;
  const int up = g.upsampleMode == LBR_UPSAMPLE_2X ? 1 : g.upsampleMode == LBR_UPSAMPLE_4X ? 2
               : g.upsampleMode == LBR_UPSAMPLE_8X ? 3 : 0;
  if (g.upsampleMode != LBR_UPSAMPLE_1_5X && g.upsampleMode != LBR_UPSAMPLE_3X)
    lbrdec_FilterbankInit(d_.get(), &d_->filterbankHistory[0][0], g.rangeIndex + up);
  K_ = lbrdec_FilterbankBlockSize(8 << g.rangeIndex, g.upsampleMode);
  if (K_ == 0) throw std::invalid_argument("geometry without a block size");
  out_.resize(static_cast<size_t>(g.codedChannels));
}

void SynthesisHarness::runFrame(const std::vector<uint8_t> &frame) {
  bytes_ = frame;
  bytes_.resize(frame.size() + 8, 0);  // zeroed padding after the frame
  d_->tonalChunkCount = 0;
  d_->residualChunkCount = 0;
  d_->tonalScalefactorChunk = nullptr;
  d_->frameData = bytes_.data();
  d_->frameEnd = bytes_.data() + frame.size();
  if (!frame.empty()) {
    LBR_BitStream s;
    lbr_OpenBitStream(&s, bytes_.data(), static_cast<zorUInt32>(frame.size()), static_cast<zorUInt32>(frame.size()));
    if (lbr_ReadFrame(&s, frame_.get()) == -8) throw std::invalid_argument("not a frame");
    for (int i = 0; i < frame_->subChunkCount; ++i) {
      LBR_Chunk *c = &frame_->subChunks[i];
      if (c->id >= 16 && c->id <= 27) d_->tonalChunks[d_->tonalChunkCount++] = c;
      if (c->id >= 48 && c->id <= 111) d_->residualChunks[d_->residualChunkCount++] = c;
      if (c->id == 14) d_->tonalScalefactorChunk = c;
    }
  }
  // The sub-frame order of the frame driver: residual frame work at
  // sub-frame 0, tonal at 11; per sub-frame each pair's residual, partial
  // stereo, then the filter bank of every channel.
  if (!frame.empty()) d_->randomSeedBase = frame_->checksum;
  std::vector<std::vector<zorInt32>> buffers(static_cast<size_t>(g_.codedChannels),
                                             std::vector<zorInt32>(static_cast<size_t>(2 * K_)));
  for (int c = 0; c < g_.codedChannels; ++c) d_->channelBuffers[c] = buffers[static_cast<size_t>(c)].data();
  for (int sf = 0; sf < 16; ++sf) {
    d_->subframeIndex = static_cast<zorUInt8>(sf);
    if (sf == 0) {
      if (beforeResidual) beforeResidual();
      lbrdec_DecodeResidual(d_.get());
    }
    if (sf == 11) lbrdec_DecodeTonal(d_.get());
    for (int c1 = 0; c1 < g_.codedChannels; c1 += 2) {
      const int c2 = c1 + 1 < g_.codedChannels ? c1 + 1 : c1;
      lbrdec_DecodeResidualSubFrame(d_.get(), c1, c2);
      if (c2 != c1 && d_->partialStereoEnabled[c1 / 2]) lbrdec_ProcessResidualPartialStereo(d_.get(), c1, c2);
      if (d_->spatialMode && c1 >= 2) {
        lbrdec_ProcessSpatial(d_.get(), 0, c1, d_->spatialEnabled[c1]);
        if (c2 != c1) lbrdec_ProcessSpatial(d_.get(), 1, c2, d_->spatialEnabled[c2]);
      }
    }
    if (afterResidual) afterResidual(sf);
    lbrdec_SynthResidual(d_.get());
    for (int c = 0; c < g_.codedChannels; ++c)
      out_[static_cast<size_t>(c)].insert(out_[static_cast<size_t>(c)].end(), buffers[static_cast<size_t>(c)].begin(),
                                          buffers[static_cast<size_t>(c)].end());
    d_->randomSeedBase += 4099;
    if (d_->startupCountdown > 0) --d_->startupCountdown;
  }
  for (int c = 0; c < g_.codedChannels; ++c) d_->channelBuffers[c] = nullptr;
}

}  // namespace zortest::lbr
