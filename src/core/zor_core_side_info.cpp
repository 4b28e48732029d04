/*
 * Parses the core's primary audio header and then the side information that tells how the subbands
 * are coded. The header's per-channel counts and selectors decide which code book or fixed-width
 * form decodeAudioSideInformation uses for a channel. Nothing marks where a field starts, so reads
 * must keep the stream's order and widths or all later fields shift. Each pass also steers the
 * next: bit allocation decides which subbands have transient modes and scale factors, and a
 * transient mode adds a second scale factor.
 */
#include <cstring>

#include "common/zor_debug.h"
#include "core/zor_core_decoder.h"
#include "core/zor_core_huffman.h"
#include "core/zor_core_tables.h"

namespace {

using zor::bits::extractUnsigned;

constexpr zorInt32 kAdjustOne = CORE_ADJ_FACTOR_ONE_Q22;

zor::core::HuffmanReader readerOf(zorUInt32 group) {
  return {zor::core::huffmanBook(group, 0), tHuffmanTables[group].bookWords};
}

// Escape value of a codebookSelect slot: selects below it name a Huffman book.
constexpr zorUInt8 escapeOfSlot(int slot) { return slot == 0 ? 1 : (slot < 5 ? 3 : 7); }
// The escape is the all-ones value of the field: 1 in one bit, 3 in two, 7 in three. Change this
// only together with escapeOfSlot.
constexpr int bitsOfSlot(int slot) { return slot == 0 ? 1 : (slot < 5 ? 2 : 3); }

// Scale factor from the running index of the Huffman form; an index outside
// the table gives silence.
zorInt32 scaleOfIndex(zorInt32 r) { return (r >= 0 && r < 64) ? zorCoreScaleFactors6Bit[r] : 0; }

bool validChannel(const zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p,
                  const zorBitstreamSegment *seg, zorInt32 ch) {
  ZOR_CHECK_PTR(s, false);
  ZOR_CHECK_PTR(p, false);
  ZOR_CHECK_PTR(seg, false);
  if (ch < 0 || ch >= ZOR_CORE_EXT_PRM_CHANNELS) {
    ZOR_ASSERT_REPORT(nullptr);
    return false;
  }
  return true;
}

// Both scale forms visit the same subbands in the same order: the ADPCM
// subbands with bits (a second value from their transient on), then the VQ
// subbands.
template <typename Next>
void readScales(zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p, int ch, Next next) {
  const int vq = p->vqStartSubband[ch], n = p->subbandCount[ch];
  for (int b = 0; b < vq; ++b) {
    // A subband without bits has no scale factor in the stream; calling next() for it would take
    // the following subband's value.
    if (s->ABITS[ch][b] <= 0) continue;
    s->scaleFactors[ch][b][0] = next();
    if (s->transientMode[ch][b] > 0) s->scaleFactors[ch][b][1] = next();
  }
  // VQ subbands are read whatever their ABITS, one value each. With a VQ start at or past the
  // subband count there are none.
  for (int b = vq; b < n; ++b) s->scaleFactors[ch][b][0] = next();
}

}  // namespace

extern "C" {

zorInt32 decodePrimaryAudioHeader(zorCorePrimaryAudioHeader *p, const zorCoreFrameHeader *h,
                                  zorCoreAuxInfo *aux, zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(h, 0);
  ZOR_CHECK_PTR(aux, 0);
  ZOR_CHECK_PTR(seg, 0);
  // Entries of channels that are not sent stay 0, and so does the CRC when the frame has none.
  std::memset(p, 0, sizeof *p);
  p->numSubFrames = static_cast<zorUInt8>(extractUnsigned(seg, 4) + 1);
  if (p->numSubFrames > 4) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Illegal value for Audio Coding Header number of sub-frames");
    p->numSubFrames = 4;
  }
  p->primaryChannels = static_cast<zorUInt8>(extractUnsigned(seg, 3) + 1);
  if (p->primaryChannels > ZOR_CORE_EXT_PRM_CHANNELS) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "Illegal value for Audio Coding Header primary channel");
    p->primaryChannels = ZOR_CORE_EXT_PRM_CHANNELS;
  }
  // Each field is sent for all channels before the next field starts, hence one loop per field and
  // not one per channel.
  const int nch = p->primaryChannels;
  for (int ch = 0; ch < nch; ++ch) {
    // 33 can be sent; there are 32 subbands.
    const zorUInt32 n = extractUnsigned(seg, 5) + 2;
    p->subbandCount[ch] = static_cast<zorUInt8>(n > ZOR_CORE_SUBBANDS ? ZOR_CORE_SUBBANDS : n);
  }
  for (int ch = 0; ch < nch; ++ch) p->vqStartSubband[ch] = static_cast<zorUInt8>(extractUnsigned(seg, 5) + 1);
  for (int ch = 0; ch < nch; ++ch) {
    // 0 means no joint coding; otherwise the value is the source channel plus one, so 1 names
    // channel 0.
    p->jointChannel[ch] = static_cast<zorUInt8>(extractUnsigned(seg, 3));
    // A source that is not decoded cannot be copied: no joint intensity.
    if (p->jointChannel[ch] > nch) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "joint intensity source %d of channel %d is not decoded",
                p->jointChannel[ch] - 1, ch);
      p->jointChannel[ch] = 0;
    }
  }
  for (int ch = 0; ch < nch; ++ch) p->THUFF[ch] = static_cast<zorUInt8>(extractUnsigned(seg, 2));
  for (int ch = 0; ch < nch; ++ch) p->SHUFF[ch] = static_cast<zorUInt8>(extractUnsigned(seg, 3));
  for (int ch = 0; ch < nch; ++ch) p->BHUFF[ch] = static_cast<zorUInt8>(extractUnsigned(seg, 3));
  for (int slot = 0; slot < ZOR_CORE_CODEBOOK_SLOTS_SENT; ++slot)
    for (int ch = 0; ch < nch; ++ch)
      p->codebookSelect[ch][slot] = static_cast<zorUInt8>(extractUnsigned(seg, bitsOfSlot(slot)));
  // The defaults go in first because slots with an escape select, and slots that are not sent, get
  // no value from the loop below.
  for (int ch = 0; ch < ZOR_CORE_EXT_PRM_CHANNELS; ++ch)
    for (int slot = 0; slot < ZOR_CORE_ABITS_SLOTS; ++slot) p->scaleAdjust[ch][slot] = kAdjustOne;
  // An adjustment is sent only for a select that names a Huffman book: in slot 0, select 0 has one
  // and select 1 has none.
  for (int slot = 0; slot < ZOR_CORE_CODEBOOK_SLOTS_SENT; ++slot)
    for (int ch = 0; ch < nch; ++ch)
      if (p->codebookSelect[ch][slot] < escapeOfSlot(slot))
        p->scaleAdjust[ch][slot] = CORE_ADJ_FACTOR[extractUnsigned(seg, 2)] >> 8;
  if (h->crcPresent) p->audioHeaderCrc = static_cast<zorUInt16>(extractUnsigned(seg, 16));
  if (h->auxPresent) return unpackAuxInfo(seg, h->AMODE, h->lfeFlag, aux);
  // A frame without auxiliary data carries no downmix coefficients.
  aux->auxTimeStampPresent = 0;
  // aux is the caller's record and the memset above does not reach it, so an earlier frame's
  // values would otherwise remain.
  aux->embeddedDownmixPresent = 0;
  aux->downmixCodeCount = 0;
  aux->downmixType = 0;
  aux->downmixRows = 0;
  return 1;
}

void decodeSideInformationGetABits(zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p,
                                   const zorUInt32 *book, zorInt16 bookWords, zorInt32 ch,
                                   zorBitstreamSegment *seg) {
  if (!validChannel(s, p, seg, ch)) return;
  const int vq = p->vqStartSubband[ch];
  if (book == nullptr) {
    const int bits = p->BHUFF[ch] == 6 ? 5 : 4;
    for (int b = 0; b < vq; ++b) s->ABITS[ch][b] = static_cast<zorInt8>(extractUnsigned(seg, bits));
    return;
  }
  const zor::core::HuffmanReader r(book, bookWords);
  // The reader's entry index + 1 is the allocation itself, so the first symbol means 1. A miss
  // stores 0, and the subband then counts as having no bits.
  for (int b = 0; b < vq; ++b) s->ABITS[ch][b] = static_cast<zorInt8>(r.decode(seg));
}

void decodeSideInformationGetTMode(zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p,
                                   const zorUInt32 *book, zorInt16 bookWords, zorInt32 ch,
                                   zorBitstreamSegment *seg) {
  if (!validChannel(s, p, seg, ch)) return;
  ZOR_CHECK_PTR_VOID(book);
  const zor::core::HuffmanReader r(book, bookWords);
  // ABITS must be decoded already. Modes count from 0, hence the - 1; a miss stores -1, which
  // readScales treats like 0: no second scale factor.
  for (int b = 0; b < p->vqStartSubband[ch]; ++b)
    if (s->ABITS[ch][b] > 0) s->transientMode[ch][b] = static_cast<zorInt8>(r.decode(seg) - 1);
}

void decodeSideInformationGetScales(zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p,
                                    const zorUInt32 *book, zorInt16 bookWords, zorInt32 ch,
                                    zorBitstreamSegment *seg) {
  if (!validChannel(s, p, seg, ch)) return;
  ZOR_CHECK_PTR_VOID(book);
  const zor::core::HuffmanReader r(book, bookWords);
  // The codes are differences, so the index runs on through the whole channel, second values and
  // VQ subbands included. Decode results 12 and 3 stand for +6 and -1, giving indices 6 and 5.
  zorInt32 index = 0;
  readScales(s, p, ch, [&]() -> zorInt32 {
    const zorInt32 e = r.decode(seg);
    // A miss silences this one value and leaves the index as it was. The index is not clamped
    // either: past 63 it yields 0 until a later difference brings it back.
    if (e == 0) return 0;
    index += zor::core::huffmanSymbolValue(e - 1);
    return scaleOfIndex(index);
  });
}

void decodeSideInformationGetLinearScales(zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p,
                                          const zorInt32 *scaleTable, zorInt32 ch,
                                          zorBitstreamSegment *seg) {
  if (!validChannel(s, p, seg, ch)) return;
  ZOR_CHECK_PTR_VOID(scaleTable);
  const int bits = p->SHUFF[ch] == 6 ? 7 : 6;
  // Only the 7-bit table has room for a 7-bit index.
  const zorUInt32 mask = scaleTable == zorCoreScaleFactors7Bit ? 127u : 63u;
  // The mask matters when SHUFF is 6 but a 6-bit table is passed: index 70 becomes 6, with seven
  // bits still consumed.
  readScales(s, p, ch, [&]() { return scaleTable[extractUnsigned(seg, bits) & mask]; });
}

void decodeSideInformationGetJoinScales(zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p,
                                        const zorUInt32 *book, zorInt16 bookWords, zorInt32 ch,
                                        zorBitstreamSegment *seg) {
  if (!validChannel(s, p, seg, ch)) return;
  const int j = p->jointChannel[ch];
  if (j == 0 || j > ZOR_CORE_EXT_PRM_CHANNELS) return;
  // Joint subbands are those the source has beyond this channel's own: counts of 20 and 28 give
  // subbands 20 to 27. A source with no more subbands reads nothing.
  const int from = p->subbandCount[ch], to = p->subbandCount[j - 1];
  if (book == nullptr) {
    const int bits = s->JOIN_SHUFF[ch] == 6 ? 7 : 6;
    for (int b = from; b < to; ++b) s->jointScales[ch][b] = jointScalesScaleFactorTables[extractUnsigned(seg, bits)];
    return;
  }
  const zor::core::HuffmanReader r(book, bookWords);
  for (int b = from; b < to; ++b) {
    const zorInt32 e = r.decode(seg);
    // Unlike scale factors, these are not accumulated: each symbol is an offset from entry 64, so
    // decode results 1, 2 and 3 select entries 64, 65 and 63.
    s->jointScales[ch][b] = e ? jointScalesScaleFactorTables[64 + zor::core::huffmanSymbolValue(e - 1)] : 0;
  }
}

zorInt32 decodeAudioSideInformation(zorCoreSideInfo *s, const zorCorePrimaryAudioHeader *p,
                                    zorBitstreamSegment *seg, zorInt32 extensionFlag,
                                    zorInt32 firstChannel, zorInt8 endChannel,
                                    const zorCoreFrameHeader *h) {
  ZOR_CHECK_PTR(s, 0);
  ZOR_CHECK_PTR(p, 0);
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(h, 0);
  const int first = firstChannel < 0 ? 0 : firstChannel;
  const int end = endChannel > ZOR_CORE_EXT_PRM_CHANNELS ? ZOR_CORE_EXT_PRM_CHANNELS : endChannel;
  // With extensionFlag set these fields are not read, and the transient test further down uses the
  // subSubFrameCount already in s.
  if (extensionFlag == 0) {
    s->subSubFrameCount = static_cast<zorUInt8>(extractUnsigned(seg, 2) + 1);
    s->partialSamples = static_cast<zorUInt8>(extractUnsigned(seg, 3));
  }
  // The passes below skip subbands without data, so old values must be cleared first. Only the
  // rows of this call's channels are touched.
  for (int ch = first; ch < end; ++ch) {
    std::memset(s->predictionMode[ch], 0, sizeof s->predictionMode[ch]);
    std::memset(s->predictorIndex[ch], 0, sizeof s->predictorIndex[ch]);
    std::memset(s->ABITS[ch], 0, sizeof s->ABITS[ch]);
    std::memset(s->transientMode[ch], 0, sizeof s->transientMode[ch]);
    std::memset(s->scaleFactors[ch], 0, sizeof s->scaleFactors[ch]);
    std::memset(s->jointScales[ch], 0, sizeof s->jointScales[ch]);
  }
  for (int ch = first; ch < end; ++ch)
    for (int b = 0; b < p->subbandCount[ch]; ++b)
      s->predictionMode[ch][b] = static_cast<zorInt32>(extractUnsigned(seg, 1));
  // The indices start only after the modes of all channels, so the two loops cannot be merged.
  for (int ch = first; ch < end; ++ch)
    for (int b = 0; b < p->subbandCount[ch]; ++b)
      if (s->predictionMode[ch][b] == 1)
        s->predictorIndex[ch][b] = static_cast<zorInt16>(extractUnsigned(seg, 12));

  for (int ch = first; ch < end; ++ch) {
    const int bhuff = p->BHUFF[ch];
    if (bhuff < 5) {
      const zor::core::HuffmanReader r = readerOf(ZOR_HUFF_ABITS + bhuff);
      decodeSideInformationGetABits(s, p, r.book, r.bookWords, ch, seg);
    } else if (bhuff < 7) {
      decodeSideInformationGetABits(s, p, nullptr, 0, ch, seg);
    } else {
      // BHUFF 7 reads nothing: ABITS stays 0, so the channel gets no transient modes and no scale
      // factors below its VQ start.
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unknown BHUFF %d\n", bhuff);
    }
  }
  if (s->subSubFrameCount > 1) {
    for (int ch = first; ch < end; ++ch) {
      const zor::core::HuffmanReader r = readerOf(ZOR_HUFF_TMODE + (p->THUFF[ch] & 3));
      decodeSideInformationGetTMode(s, p, r.book, r.bookWords, ch, seg);
    }
  }
  for (int ch = first; ch < end; ++ch) {
    const int shuff = p->SHUFF[ch];
    if (shuff < 5) {
      const zor::core::HuffmanReader r = readerOf(ZOR_HUFF_SCALES + shuff);
      decodeSideInformationGetScales(s, p, r.book, r.bookWords, ch, seg);
    } else if (shuff < 7) {
      // The callee derives the index width from SHUFF by itself, so the table chosen here has to
      // agree: 5 means 6 bits, 6 means 7.
      decodeSideInformationGetLinearScales(s, p, shuff == 5 ? zorCoreScaleFactors6Bit : zorCoreScaleFactors7Bit, ch, seg);
    } else {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unknown SHUFF %d\n", shuff);
    }
  }
  for (int ch = first; ch < end; ++ch)
    if (p->jointChannel[ch] > 0) s->JOIN_SHUFF[ch] = static_cast<zorUInt8>(extractUnsigned(seg, 3));
  for (int ch = first; ch < end; ++ch) {
    if (p->jointChannel[ch] == 0) continue;
    const int js = s->JOIN_SHUFF[ch];
    if (js < 5) {
      const zor::core::HuffmanReader r = readerOf(ZOR_HUFF_SCALES + js);
      decodeSideInformationGetJoinScales(s, p, r.book, r.bookWords, ch, seg);
    } else if (js < 7) {
      decodeSideInformationGetJoinScales(s, p, nullptr, 0, ch, seg);
    } else {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "Unknown JOIN_SHUFF %d\n", js);
    }
  }

  if (extensionFlag == 0) {
    if (h->downmixPresent == 1 && p->primaryChannels > 2)
      for (int ch = 0; ch < p->primaryChannels && ch < ZOR_CORE_EXT_PRM_CHANNELS; ++ch)
        for (int k = 0; k < 2; ++k) s->downmixCodes[ch][k] = static_cast<zorInt32>(extractUnsigned(seg, 7));
    // The 8 bits are skipped unread, which keeps the position right for the CRC. That CRC is
    // stored here, not compared.
    if (h->dynRangePresent == 1) zor::bits::fastForward(seg, 8);
  }
  if (h->crcPresent == 1) s->sideInfoCrc = static_cast<zorUInt16>(extractUnsigned(seg, 16));
  return 1;
}

}  // extern "C"
