// NavI segment table, segment arithmetic and the walks over the frame's
// channel-set records that the downmix and mapping stages use.
#include <cstring>

#include "common/zor_crc16.h"
#include "common/zor_debug.h"
#include "extensions/xll/zor_xll_internal.h"

namespace {

// Does no range check; callers keep i below records().
const zorXLLChSetHeader &record(const zorDecoderXLLInstance *x, zorUInt32 i) { return x->chSetHeaders[i]; }

// A count above the maximum is treated as no records at all rather than clamped, so every walk
// built on it ends at once.
zorUInt32 records(const zorDecoderXLLInstance *x) {
  return x->chSetHeaders && x->numChSetRecords <= ZOR_XLL_MAX_CHANNEL_SETS ? x->numChSetRecords : 0;
}

zorUInt32 decodedRecords(const zorDecoderXLLInstance *x) {
  const zorUInt32 n = records(x);
  return x->numChSetsDecoded < n ? x->numChSetsDecoded : n;
}

// The first of `count` records whose running channel total passes
// `channel`, or -1.
zorInt32 recordOfChannel(const zorDecoderXLLInstance *x, zorUInt32 count, zorUInt32 channel) {
  zorUInt32 total = 0;
  for (zorUInt32 i = 0; i < count; ++i) {
    // With records of two and four channels, channel 1 gives record 0 and channel 2 gives record
    // 1. A record without channels is never returned, since it does not raise the total.
    total += record(x, i).numChannels;
    if (total > channel) return static_cast<zorInt32>(i);
  }
  return -1;
}

}  // namespace

extern "C" {

// Reads the byte size of each band, segment and channel set, in that nesting order, then checks
// the CRC over the whole table. Only a table that passes gets valid set, and calculateNavIOffset
// refuses the others.
zorInt32 initializeNavITable(zorBitstreamSegment *r, zorUInt8 maxFreqBands, const zorUInt8 *setBands,
                             zorUInt32 segmentsPerFrame, zorUInt8 numChSets, zorUInt8 segmentSizeBits,
                             zorXLLNavITable *t) {
  ZOR_CHECK_PTR(r, zorFalse);
  ZOR_CHECK_PTR(setBands, zorFalse);
  ZOR_CHECK_PTR(t, zorFalse);
  // Cleared before the first check, so a failed call cannot leave the previous frame's table in
  // use.
  t->valid = 0;
  t->totalBytes = 0;
  t->numBands = 0;
  if (maxFreqBands > ZOR_XLL_MAX_BANDS || numChSets > ZOR_XLL_MAX_STREAM_SETS) return zorFalse;
  zorBitstreamPosition start;
  zorBitstreamGetCurrentBitPosition(r, &start);
  // The table's size follows from the fields it holds: a set with fewer
  // bands than the frame has no entries in the higher bands.
  zorUInt64 fieldBits = 0;
  for (zorUInt32 b = 0; b < maxFreqBands; ++b)
    for (zorUInt32 c = 0; c < numChSets; ++c)
      if (b < setBands[c]) fieldBits += zorUInt64{segmentsPerFrame} * segmentSizeBits;
  // Rounded up to whole bytes, plus two for the CRC. Two sets with 2 and 1 bands, 8 segments and
  // 10-bit sizes make 3 * 80 = 240 bits, so 30 + 2 = 32 bytes.
  const zorUInt64 naviBytes = (fieldBits + 7) / 8 + 2;
  const zorInt64 available = zorBitstreamBitDistanceBetweenPositions(&start, &r->end);
  // Checked in 64 bits and before any entry is read, so a large segment count can neither wrap the
  // size nor run past the end of the stream.
  if (static_cast<zorInt64>(naviBytes * 8) > available) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll common header is corrupt\n");
    return zorFalse;
  }
  t->naviBytes = static_cast<zorUInt32>(naviBytes);
  t->numBands = maxFreqBands;
  zor::xll::BitCursor cursor(r);
  for (zorUInt32 b = 0; b < maxFreqBands; ++b) {
    zorXLLNavIBand &band = t->bands[b];
    band.bandBytes = 0;
    band.numSegments = segmentsPerFrame;
    for (zorUInt32 s = 0; s < segmentsPerFrame; ++s) {
      // Segments past the table's capacity are reported but not stored, although numSegments keeps
      // the full count; the offset lookup therefore tests both limits.
      if (s >= ZOR_XLL_MAX_SEGMENTS) {
        for (zorUInt32 c = 0; c < numChSets; ++c)
          if (b < setBands[c]) ZOR_DEBUG(ZOR_DEBUG_CRIT, "Too many segments to process\n");
        continue;
      }
      zorXLLNavISegment &seg = band.segments[s];
      seg.segmentBytes = 0;
      seg.numChSets = numChSets;
      for (zorUInt32 c = 0; c < numChSets; ++c) {
        // A set without this band has no field in the stream. Its size is stored as 0, so the
        // offset sums can run over every set.
        seg.chSetBytes[c] = 0;
        if (b >= setBands[c]) continue;
        // The stream holds the size minus one: a stored 0 means one byte.
        const zorUInt32 bytes = cursor.get(segmentSizeBits) + 1;
        seg.chSetBytes[c] = bytes;
        seg.segmentBytes += bytes;
        band.bandBytes += bytes;
        t->totalBytes += bytes;
      }
    }
  }
  // The cursor works on its own position, so it must be written back before r is used directly
  // again.
  cursor.store(r);
  zorBitstreamMoveTo8BitBoundary(r);
  t->storedCrc = zor::bits::extractUnsigned(r, 16);
  // The CRC is run from the start of the table through the stored value itself; an intact table
  // then leaves a remainder of 0, so storedCrc is not compared.
  zorBitstreamMoveToPosition(r, &start);
  zorUInt16 crc = 0xFFFF;
  zorDecoderCrc16UpdateBulk(r, &crc, static_cast<zorInt32>(naviBytes * 8));
  if (crc != 0) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll common header is corrupt\n");
    return zorFalse;
  }
  t->valid = 1;
  return zorTrue;
}

// Byte offset of a set's data from the start of the first band: whole bands, then whole segments,
// then the sets before it. With 100 bytes in band 0, 30 in segment 0 of band 1 and 25 in set 0 of
// the next segment, band 1, segment 1, set 1 starts at 155.
zorInt32 calculateNavIOffset(const zorXLLNavITable *t, zorUInt32 band, zorUInt32 segment, zorUInt32 chSet) {
  ZOR_CHECK_PTR(t, -1);
  if (!t->valid || band >= t->numBands || band >= ZOR_XLL_MAX_BANDS) return -1;
  zorInt64 offset = 0;
  for (zorUInt32 b = 0; b < band; ++b) offset += t->bands[b].bandBytes;
  const zorXLLNavIBand &bd = t->bands[band];
  if (segment >= bd.numSegments || segment >= ZOR_XLL_MAX_SEGMENTS) return -1;
  for (zorUInt32 s = 0; s < segment; ++s) offset += bd.segments[s].segmentBytes;
  const zorXLLNavISegment &seg = bd.segments[segment];
  if (chSet >= seg.numChSets || chSet >= ZOR_XLL_MAX_STREAM_SETS) return -1;
  for (zorUInt32 c = 0; c < chSet; ++c) offset += seg.chSetBytes[c];
  // The sum is kept in 64 bits so that one too large for the return type becomes -1 instead of
  // wrapping.
  return offset > 0x7FFFFFFF ? -1 : static_cast<zorInt32>(offset);
}

// Derives how many segments fill a sub-sub-frame: 128 samples at 48 kHz give 2, and 512 at 96 kHz
// are halved to 256 and give 1. On failure the field stays 0.
zorInt32 calculateSegmentsPerSubSubFrame(zorDecoderXLLInstance *x) {
  ZOR_CHECK_PTR(x, zorFalse);
  x->segPerSSFrame = 0;
  const zorUInt32 sps = x->commonHeader.samplesPerSegment;
  if (!x->initialised || sps == 0) return zorFalse;
  // Only the first record's rate is consulted; without records it counts as 0 and the length is
  // not halved.
  const zorUInt32 rate = records(x) ? record(x, 0).sampleRate : 0;
  const zorUInt32 length = rate > 48000 ? sps / 2 : sps;
  // A segment must divide a sub-sub-frame of 256 samples (512 above 48 kHz).
  if (length == 0 || length > 256) return zorFalse;
  x->segPerSSFrame = static_cast<zorUInt16>(256 / length);
  return zorTrue;
}

// The low byte of position is the subframe and the high byte the sub-sub-frame, four to a
// subframe. Position 0x0102 with 2 segments each gives 2 * (8 + 1) = 18; sample 130 of 128-sample
// segments adds 1, making 19.
zorUInt32 convertFrameToSeg(zorUInt16 position, zorUInt16 segPerSSFrame, zorUInt32 *ssfSamplePosition,
                            zorUInt32 samplesPerSegment) {
  ZOR_CHECK_PTR(ssfSamplePosition, 0);
  const zorUInt32 subFrame = position & 0xFFu, subSubFrame = position >> 8;
  // Resets the caller's own counter once it has passed the end of the sub-sub-frame, so the
  // segment within it stays below segPerSSFrame.
  if (*ssfSamplePosition >= samplesPerSegment * segPerSSFrame) *ssfSamplePosition = 0;
  const zorUInt32 within = samplesPerSegment ? *ssfSamplePosition / samplesPerSegment : 0;
  return zorUInt32{segPerSSFrame} * (4 * subFrame + subSubFrame) + within;
}

// Adds the channels of all earlier records, decoded or not. A set outside the records leaves
// *index unchanged with the result still zorTrue, and channel is not checked against the set's
// size.
zorInt32 zorDecoderGetLLChIndexFromChSet(const zorDecoderXLLInstance *x, zorUInt8 set, zorUInt8 channel,
                                         zorUInt8 *index) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(index, zorFalse);
  if (set >= records(x)) return zorTrue;
  zorUInt32 base = 0;
  for (zorUInt32 i = 0; i < set; ++i) base += record(x, i).numChannels;
  *index = static_cast<zorUInt8>(base + channel);
  return zorTrue;
}

// Searches the decoded sets only, so a channel of a set that was not decoded fails and leaves *set
// unchanged.
zorInt32 zorDecoderGetChSetByChIndex(const zorDecoderXLLInstance *x, zorUInt8 channel, zorUInt8 *set) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(set, zorFalse);
  const zorInt32 i = recordOfChannel(x, decodedRecords(x), channel);
  if (i < 0) return zorFalse;
  *set = static_cast<zorUInt8>(i);
  return zorTrue;
}

// From a primary set the search skips further primary sets; from any other set it takes the very
// next one. In the order primary, primary, other, the successor of 0 is 2.
zorInt32 zorDecoderGetNextChSetIndex(const zorDecoderXLLInstance *x, zorUInt8 set, zorUInt32 decodedOnly,
                                     zorUInt8 *next) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(next, zorFalse);
  const zorUInt32 n = records(x);
  // Compared as signed values, so that with no records the bound is -1 and any set fails. *next is
  // not written in this case, whereas a fruitless search leaves it at 255.
  if (zorInt32{set} >= static_cast<zorInt32>(n) - 1) return zorFalse;
  *next = 255;
  const zorUInt32 limit = decodedOnly ? decodedRecords(x) : n;
  const bool primary = record(x, set).primaryChSet != 0;
  for (zorUInt32 c = set + 1u; c < limit; ++c) {
    if (primary && record(x, c).primaryChSet) continue;
    *next = static_cast<zorUInt8>(c);
    return zorTrue;
  }
  return zorFalse;
}

// Looks for an embedded downmix in the sets after this one, up to the next hierarchical set.
// esCursor follows the walk and rests on the last set examined; the mapping code reads it from
// there.
zorInt32 zorDecoderChSetHasEmbeddedESData(zorDecoderXLLInstance *x, zorUInt8 set) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorUInt8 next = 0;
  if (!zorDecoderGetNextChSetIndex(x, set, 0, &next)) return zorFalse;
  x->esCursor = next;
  // For the direct successor the embedded flag is tested before the hierarchical one, so that set
  // may be both. In the loop the order is reversed and a hierarchical set ends the search.
  if (record(x, next).dmixEmbedded) return zorTrue;
  if (record(x, next).hierChSet) return zorFalse;
  while (zorDecoderGetNextChSetIndex(x, x->esCursor, 1, &next)) {
    x->esCursor = next;
    if (record(x, next).hierChSet) return zorFalse;
    if (record(x, next).dmixEmbedded) return zorTrue;
  }
  return zorFalse;
}

// Looks for downmix coefficients among the decoded sets only, without touching esCursor. Past the
// direct successor it goes on only if that one is hierarchical, and then stops at the next
// hierarchical set.
zorInt32 zorDecoderChSetHasEmbeddedESCoeff(const zorDecoderXLLInstance *x, zorUInt8 set) {
  ZOR_CHECK_PTR(x, zorFalse);
  zorUInt8 next = 0;
  if (!zorDecoderGetNextChSetIndex(x, set, 1, &next)) return zorFalse;
  if (record(x, next).dmixCoeffsPresent) return zorTrue;
  if (!record(x, next).hierChSet) return zorFalse;
  zorUInt8 cur = next;
  while (zorDecoderGetNextChSetIndex(x, cur, 1, &next)) {
    cur = next;
    if (record(x, cur).hierChSet) return zorFalse;
    if (record(x, cur).dmixCoeffsPresent) return zorTrue;
  }
  return zorFalse;
}

// Sets are decoded from record 0 upward, so the answer is 0 and the result only says whether
// anything was decoded.
zorInt32 zorDecoderGetFirstDecodedChSet(const zorDecoderXLLInstance *x, zorUInt8 *set) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(set, zorFalse);
  *set = 0;
  return decodedRecords(x) > 0 ? zorTrue : zorFalse;
}

// Parallel here means neither primary nor hierarchical. The search runs down over all records,
// whether decoded or not.
zorInt32 zorDecoderGetLastParallelChSetIndex(const zorDecoderXLLInstance *x, zorUInt8 *set) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(set, zorFalse);
  for (zorUInt32 i = records(x); i-- > 0;) {
    if (!record(x, i).primaryChSet && !record(x, i).hierChSet) {
      *set = static_cast<zorUInt8>(i);
      return zorTrue;
    }
  }
  return zorFalse;
}

zorInt32 zorDecoderGetPrevParallelChSetIndex(const zorDecoderXLLInstance *x, zorUInt8 *set, zorUInt8 *out) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(set, zorFalse);
  ZOR_CHECK_PTR(out, zorFalse);
  if (*set >= records(x)) return zorFalse;
  for (zorUInt32 i = *set; i-- > 0;) {
    const zorXLLChSetHeader &h = record(x, i);
    if (!h.primaryChSet && !h.dmixEmbedded && !h.hierChSet) {
      *set = *out = static_cast<zorUInt8>(i);
      return zorTrue;
    }
  }
  return zorFalse;
}

// Keeps the last hierarchical set below this one. If there is none, *out is 0 and the call still
// succeeds, so 0 does not prove that set 0 is hierarchical.
zorInt32 zorDecoderGetPrevHierChSetIndex(const zorDecoderXLLInstance *x, zorUInt8 set, zorUInt8 *out) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(out, zorFalse);
  if (set >= records(x) || record(x, set).primaryChSet) return zorFalse;
  *out = 0;
  for (zorUInt32 i = 0; i < set; ++i)
    if (record(x, i).hierChSet) *out = static_cast<zorUInt8>(i);
  return zorTrue;
}

zorInt32 zorDecoderGetHighHierChSetWithESDownMix(const zorDecoderXLLInstance *x, zorUInt8 *set) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(set, zorFalse);
  for (zorUInt32 i = records(x); i-- > 0;) {
    const zorXLLChSetHeader &h = record(x, i);
    // Going down, the first primary set ends the search, so only sets above the highest primary
    // one can be returned.
    if (h.primaryChSet) return zorFalse;
    if (h.hierChSet && h.dmixCoeffsPresent && h.dmixEmbedded) {
      *set = static_cast<zorUInt8>(i);
      return zorTrue;
    }
  }
  return zorFalse;
}

// Searches upward and steps over primary sets instead of stopping at them, returning the lowest
// parallel set that has both coefficients and an embedded downmix.
zorInt32 zorDecoderGetLowParallelChSetWithESDownMix(const zorDecoderXLLInstance *x, zorUInt8 *set) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(set, zorFalse);
  for (zorUInt32 i = 0; i < records(x); ++i) {
    const zorXLLChSetHeader &h = record(x, i);
    if (!h.primaryChSet && h.dmixCoeffsPresent && h.dmixEmbedded && !h.hierChSet) {
      *set = static_cast<zorUInt8>(i);
      return zorTrue;
    }
  }
  return zorFalse;
}

// Searches all records, not just the decoded ones. A channel past the last record leaves *bands as
// the caller set it, and the result is zorTrue either way.
zorInt32 zorDecoderGetNumFreqBandsByChIndex(const zorDecoderXLLInstance *x, zorUInt8 channel, zorUInt8 *bands) {
  ZOR_CHECK_PTR(x, zorFalse);
  ZOR_CHECK_PTR(bands, zorFalse);
  const zorInt32 i = recordOfChannel(x, records(x), channel);
  if (i >= 0) *bands = record(x, static_cast<zorUInt32>(i)).numFreqBands;
  return zorTrue;
}

}  // extern "C"
