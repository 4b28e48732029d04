/* Internal operations of the lossless decoder: header readers, the NavI
 * table and the walks over the frame's channel-set records. Positions are
 * counted in bytes from the start of the frame's XLL data (the reader's
 * start position). */
#ifndef ZOR_XLL_INTERNAL_H
#define ZOR_XLL_INTERNAL_H

#include "extensions/xll/zor_xll_types.h"

ZOR_EXTERN_C_BEGIN

/* Downmix target channels by downmix type 0..7. */
extern const zorUInt32 nLLDownMixType2ChannelNumber[8];

/* ---- common and channel-set headers ---- */

/* Sync, fields and CRC of the common header; the reader then stands at its
 * end. A header smaller than its fields and CRC, or longer than the data,
 * fails as a corrupt one. */
zorInt32 decodeXLLCommonHeader(zorXLLCommonHeader *header, zorBitstreamSegment *reader);
/* Trial pass over the set header at `offset`: CRC, size and counts. The
 * totals are raised by the set's own counts; *skip = 1 for a replacement set
 * that is not selected. The reader ends at the end of the header. */
zorInt32 decodeTryXLLChSetHeader(zorBitstreamSegment *reader, zorUInt32 offset, zorUInt32 one2One,
                                 zorUInt8 channelMaskBits, zorUInt32 chSetIndex,
                                 const zorXLLReplacementEntry *replacementSets, zorUInt32 *headerSize,
                                 zorUInt8 *numChannels, zorUInt32 *hierChannels, zorUInt32 *codeTotal,
                                 zorUInt32 *rowTotal, zorUInt8 *numBands, zorUInt32 *skip);
/* Full decode into the record (its per-channel storage already pointed, or
 * null for a parse-only record, which stops after the band count). 0 for a
 * channel order that is not a permutation, a reflection index of -128 or
 * fields running into the CRC. The reader ends at the end of the header. */
zorInt32 decodeXLLChSetHeader(zorXLLChSetHeader *record, zorBitstreamSegment *reader, zorUInt32 offset,
                              zorUInt32 one2One, zorUInt8 channelMaskBits, zorUInt8 numChSets,
                              zorUInt32 scalableLSBs, zorUInt8 segmentSizeBits, zorUInt32 parseOnly);
zorUInt32 deriveNumDwnMixCodeCoeffs(zorXLLChSetHeader *record);
zorInt32 verifyPrevDwnMixCodeCoeffs(zorXLLChSetHeader *record);
/* Copies last frame's values (from where last frame put them, given by
 * lastValues / lastScales and the record's previous offsets) to this frame's
 * previous-frame stores. */
zorInt32 zorXLLChSetHeaderStorePrevFrameDownMixCoefData(zorXLLChSetHeader *record);
zorInt32 XLLChSetHeaderPostProcessing(zorXLLChSetHeader *record, zorUInt32 *chSetHeaderBytes, zorUInt8 numChSets);
zorInt32 XLLChSetHeaderGetChannelMaskForChannel(const zorXLLChSetHeader *record, zorUInt32 channel,
                                                zorUInt32 *mask);

/* ---- NavI table and segments ---- */

zorInt32 initializeNavITable(zorBitstreamSegment *reader, zorUInt8 maxFreqBands, const zorUInt8 *setBands,
                             zorUInt32 segmentsPerFrame, zorUInt8 numChSets, zorUInt8 segmentSizeBits,
                             zorXLLNavITable *table);
/* Byte offset of (band, segment, set) from the end of the table, -1 when
 * outside the table or the table is not valid. */
zorInt32 calculateNavIOffset(const zorXLLNavITable *table, zorUInt32 band, zorUInt32 segment, zorUInt32 chSet);
zorInt32 calculateSegmentsPerSubSubFrame(zorDecoderXLLInstance *instance);
zorUInt32 convertFrameToSeg(zorUInt16 subFramePosition, zorUInt16 segPerSSFrame, zorUInt32 *ssfSamplePosition,
                            zorUInt32 samplesPerSegment);

/* ---- walks over the frame's records ---- */

zorInt32 zorDecoderGetLLChIndexFromChSet(const zorDecoderXLLInstance *instance, zorUInt8 set, zorUInt8 channel,
                                         zorUInt8 *index);
zorInt32 zorDecoderGetChSetByChIndex(const zorDecoderXLLInstance *instance, zorUInt8 channel, zorUInt8 *set);
zorInt32 zorDecoderGetNextChSetIndex(const zorDecoderXLLInstance *instance, zorUInt8 set, zorUInt32 decodedOnly,
                                     zorUInt8 *next);
zorInt32 zorDecoderChSetHasEmbeddedESData(zorDecoderXLLInstance *instance, zorUInt8 set);
zorInt32 zorDecoderChSetHasEmbeddedESCoeff(const zorDecoderXLLInstance *instance, zorUInt8 set);
zorInt32 zorDecoderGetFirstDecodedChSet(const zorDecoderXLLInstance *instance, zorUInt8 *set);
zorInt32 zorDecoderGetLastParallelChSetIndex(const zorDecoderXLLInstance *instance, zorUInt8 *set);
zorInt32 zorDecoderGetPrevParallelChSetIndex(const zorDecoderXLLInstance *instance, zorUInt8 *set, zorUInt8 *out);
zorInt32 zorDecoderGetPrevHierChSetIndex(const zorDecoderXLLInstance *instance, zorUInt8 set, zorUInt8 *out);
zorInt32 zorDecoderGetHighHierChSetWithESDownMix(const zorDecoderXLLInstance *instance, zorUInt8 *set);
zorInt32 zorDecoderGetLowParallelChSetWithESDownMix(const zorDecoderXLLInstance *instance, zorUInt8 *set);
zorInt32 zorDecoderGetNumFreqBandsByChIndex(const zorDecoderXLLInstance *instance, zorUInt8 channel,
                                            zorUInt8 *bands);

ZOR_EXTERN_C_END

#ifdef __cplusplus
namespace zor::xll {
// Local bit cursor for the hot field and residual loops: a 64-bit buffer of the next bits,
// most significant first, refilled a word at a time while stream bits remain
// (so no word past the data is loaded); the leading-zero count gives a whole
// unary quotient at once.
struct BitCursor {
  const zorUInt32 *base;  // word of the first bit
  zorUInt32 off0;
  zorInt64 left0;
  const zorUInt32 *next;  // next word to load
  zorUInt64 buf = 0;
  zorInt64 have = 0;  // bits in buf (may run past the stream's end)
  zorInt64 left;      // stream bits from the cursor on
  explicit BitCursor(const zorBitstreamSegment *r)
      : base(r->pBitstreamCurrent), off0(r->bitOffset), left0(r->bitsLeft < 0 ? 0 : r->bitsLeft),
        next(r->pBitstreamCurrent), left(left0) {
    if (left > 0) {
      buf = (zorUInt64{*next++} << 32) << off0;
      have = 32 - off0;
    }
  }
  void store(zorBitstreamSegment *r) const {
    const zorUInt64 bit = off0 + static_cast<zorUInt64>(left0 - left);
    r->pBitstreamCurrent = const_cast<zorUInt32 *>(base) + (bit >> 5);
    r->bitOffset = static_cast<zorUInt32>(bit & 31u);
    r->bitsLeft = static_cast<zorInt32>(left);
  }
  void refill() {
    if (have <= 32 && left > have) {
      buf |= zorUInt64{*next++} << (32 - have);
      have += 32;
    }
  }
  void consume(zorUInt32 n) {
    buf = n >= 64 ? 0 : buf << n;
    have -= n;
    left -= n;
  }
  // n (<= 32) bits; the caller checked they are there.
  zorUInt32 bits(zorUInt32 n) {
    if (n == 0) return 0;
    refill();
    const zorUInt32 v = static_cast<zorUInt32>(buf >> (64 - n));
    consume(n);
    return v;
  }
  // min(n, bits left) bits, as the segment's reader gives them.
  zorUInt32 get(zorUInt32 n) {
    if (static_cast<zorInt64>(n) > left) n = static_cast<zorUInt32>(left < 0 ? 0 : left);
    return bits(n);
  }
};
}  // namespace zor::xll
#endif

#ifdef __cplusplus
namespace zor::xll {
/* The frame's channel-set records (0 while the store is missing or the count
 * is past it), and record `set` or null. */
inline zorUInt32 recordCount(const zorDecoderXLLInstance *x) {
  return x->chSetHeaders && x->numChSetRecords <= ZOR_XLL_MAX_CHANNEL_SETS ? x->numChSetRecords : 0;
}
inline zorXLLChSetHeader *recordAt(zorDecoderXLLInstance *x, zorUInt32 set) {
  return set < recordCount(x) ? &x->chSetHeaders[set] : nullptr;
}
/* Folded signed value: u/2 for even u, -(u+1)/2 for odd u. */
constexpr zorInt32 fold(zorUInt32 u) { return (u & 1u) ? -static_cast<zorInt32>((u >> 1) + 1u) : static_cast<zorInt32>(u >> 1); }
/* Bits of a channel-order entry for n channels: ceil(log2 n). */
constexpr zorInt32 orderBits(zorUInt32 n) {
  zorInt32 b = 0;
  while ((1u << b) < n) ++b;
  return b;
}
}  // namespace zor::xll
#endif

#endif
