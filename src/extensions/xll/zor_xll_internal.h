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
