// The subframe as written after the header, and the false-sync check that
// repacks it when its bits imitate a sync word.
#include "transencoder/transenc1m5_internal.h"

namespace zortransenc {

namespace {

// Repacks allowed per frame; each one adds a 7-bit scale index.
constexpr int kMaxRepacks = 4;
// A repack may lengthen the frame only up to here (15 bits beyond the
// allocation budget): its last five words always stay empty.
constexpr zorInt32 kDataBitsLimit = (kFrameWords - 5) * 32;
constexpr zorInt32 kRepackBits = 7;

// The packer's writes through a 64-bit accumulator: the same words as
// pack_cbits_singleint field by field (a fresh word is assigned, the partial
// word it starts in keeps its bits), with the same 512-word bound.
class BitSink {
 public:
  BitSink(zorUInt32 *words, zorInt32 freeBits, zorInt32 wordIndex)
      : words_(words), index_(wordIndex), pending_(32 - freeBits) {
    if (pending_ > 0 && index_ >= 0 && index_ < kFrameWords) acc_ = words_[index_] >> freeBits;
  }
  void put(zorUInt32 value, zorInt32 width) {
    if (width <= 0) return;
    const zorUInt64 v = width >= 32 ? value : (value & ((1u << width) - 1u));
    acc_ = (acc_ << width) | v;
    pending_ += width;
    if (pending_ >= 32) {
      pending_ -= 32;
      if (index_ >= 0 && index_ < kFrameWords) words_[index_] = static_cast<zorUInt32>(acc_ >> pending_);
      ++index_;
    }
  }
  // put() for a width of 0..32 without a branch on the word boundary: the
  // word at the position is always written, whole when it fills and
  // otherwise as the partial word finish() would write, so the words end up
  // the same as long as a later put() or finish() writes that word again.
  void putCode(zorUInt32 value, zorInt32 width) {
    if (width < 0 || width > 32) return put(value, width);
    const zorUInt64 v = value & ((zorUInt64{1} << width) - 1u);
    acc_ = (acc_ << width) | v;
    const zorInt32 total = pending_ + width;
    const zorInt32 full = total >= 32 ? 1 : 0;
    pending_ = total - 32 * full;
    const zorUInt32 whole = static_cast<zorUInt32>(acc_ >> pending_);
    const zorUInt32 partial = static_cast<zorUInt32>(acc_ << (32 - pending_));
    if (index_ >= 0 && index_ < kFrameWords) words_[index_] = full ? whole : partial;
    index_ += full;
  }
  // Writes the partial word and gives the packer's position.
  void finish(zorInt32 *freeBits, zorInt32 *wordIndex) {
    if (pending_ > 0 && index_ >= 0 && index_ < kFrameWords)
      words_[index_] = static_cast<zorUInt32>(acc_ << (32 - pending_));
    *freeBits = 32 - pending_;
    *wordIndex = index_;
  }

 private:
  zorUInt32 *words_;
  zorInt32 index_;
  zorInt32 pending_;  // bits in acc_ not yet written as a whole word, 0..31
  zorUInt64 acc_ = 0;
};

}  // namespace

zorInt32 PackSubFrames(zorUInt32 *frameWords, zorInt32 *freeBits, zorInt32 *wordIndex,
                       const TransEncSetup *setup, TransEncWork *work, zorInt32 channels,
                       zorUInt64 *random) {
  const zorInt32 start = bitPosition(*freeBits, *wordIndex);
  BitSink sink(frameWords, *freeBits, *wordIndex);
  auto put = [&sink](zorUInt32 v, zorInt32 width) { sink.put(v, width); };
  const zorInt32 vqStart = setup->vqStart;
  const zorInt32 subbands = setup->subbands;

  put(static_cast<zorUInt32>(setup->subsubframes - 1), 2);
  put(0, 3);  // PSC
  for (zorInt32 c = 0; c < channels; ++c)
    for (zorInt32 b = 0; b < subbands; ++b) put(work->predicted[c][b], 1);
  for (zorInt32 c = 0; c < channels; ++c)
    for (zorInt32 b = 0; b < vqStart; ++b)
      if (work->predicted[c][b]) put(static_cast<zorUInt32>(work->pvq[c][b]), 12);
  for (zorInt32 c = 0; c < channels; ++c)
    for (zorInt32 b = 0; b < vqStart; ++b) put(work->abits[c][b], 5);
  for (zorInt32 c = 0; c < channels; ++c)
    for (zorInt32 b = 0; b < vqStart; ++b)
      if (work->abits[c][b] != 0) put(work->transient[c][b] ? 1u : 0u, 2);
  for (zorInt32 c = 0; c < channels; ++c) {
    for (zorInt32 b = 0; b < vqStart; ++b) {
      if (work->abits[c][b] == 0) continue;
      put(work->scaleIndex[c][b][0], 7);
      if (work->transient[c][b]) put(work->scaleIndex[c][b][1], 7);
    }
    for (zorInt32 b = vqStart; b < subbands; ++b) put(work->scaleIndex[c][b][0], 7);
  }
  if (setup->cpf == 1) put(0xFFFF, 16);
  for (zorInt32 c = 0; c < channels; ++c)
    for (zorInt32 b = vqStart; b < subbands; ++b) put(nextVqIndex(random), 10);
  if (setup->lff == 2) {
    for (int i = 0; i < kLfeCodes; ++i) put(static_cast<zorUInt32>(work->lfeSamples[i]), 8);
    put(work->lfeScaleIndex, 8);
  }
  for (zorInt32 s = 0; s < setup->subsubframes; ++s) {
    for (zorInt32 c = 0; c < channels; ++c) {
      const zorInt32 *codes = work->codes[c] + 256 * s;
      const zorInt32 *widths = work->codeWidths[c] + 256 * s;
      for (zorInt32 i = 0; i < 8 * vqStart; ++i)
        if (widths[i] != 0) sink.putCode(static_cast<zorUInt32>(codes[i]), widths[i]);
    }
    put(0xFFFF, 16);  // DSYNC, which also rewrites the last partial word of the codes
  }
  sink.finish(freeBits, wordIndex);
  return bitPosition(*freeBits, *wordIndex) - start;
}

void clearTail(zorUInt32 *frameWords, zorInt32 totalBits) {
  zorInt32 first = (totalBits + 31) / 32;
  if (first < 0) first = 0;
  for (zorInt32 i = first; i < kFrameWords; ++i) frameWords[i] = 0;
}

zorInt32 findFalseSync(const zorUInt32 *frameWords, zorInt32 totalBits) {
  zorInt32 end = totalBits / 32;
  if (end > kFrameWords - 1) end = kFrameWords - 1;
  for (zorInt32 i = 1; i < end; ++i) {
    if (frameWords[i] == kSyncWord) return i;
    if ((frameWords[i] & 0xFFFFu) == (kSyncWord >> 16) && (frameWords[i + 1] >> 16) == (kSyncWord & 0xFFFFu))
      return i;
  }
  return -1;
}

zorInt32 resolveFalseSync(zorUInt32 *frameWords, zorInt32 headerBits, zorInt32 subframeBits,
                          zorInt32 freeBits, zorInt32 wordIndex, const TransEncSetup *setup,
                          TransEncWork *work, zorInt32 channels, zorUInt64 randomBefore,
                          zorUInt64 *random) {
  zorInt32 total = headerBits + subframeBits;
  for (int attempt = 0; attempt < kMaxRepacks; ++attempt) {
    if (findFalseSync(frameWords, total) < 0 || total + kRepackBits > kDataBitsLimit) return total;
    // A subband that sends its scale can send it twice: the decoder applies
    // the same scale to both halves, and every later bit moves by 7.
    zorInt32 chosenC = -1, chosenB = -1;
    for (zorInt32 c = 0; c < channels && chosenC < 0; ++c) {
      for (zorInt32 b = 0; b < setup->vqStart; ++b) {
        if (!work->transient[c][b] && !work->predicted[c][b] && work->abits[c][b] != 0) {
          chosenC = c;
          chosenB = b;
          break;
        }
      }
    }
    if (chosenC < 0) return total;
    work->transient[chosenC][chosenB] = 1;
    work->scaleIndex[chosenC][chosenB][1] = work->scaleIndex[chosenC][chosenB][0];
    zorInt32 fb = freeBits, wi = wordIndex;
    *random = randomBefore;
    total = headerBits + PackSubFrames(frameWords, &fb, &wi, setup, work, channels, random);
    clearTail(frameWords, total);
  }
  return total;
}

}  // namespace zortransenc
