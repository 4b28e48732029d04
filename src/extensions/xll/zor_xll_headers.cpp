// XLL common header and channel-set headers: syntax, CRC checks, the trial
// and full passes over a set header and the frame-to-frame bookkeeping of
// downmix coefficient codes.
#include <algorithm>
#include <cstring>

#include "common/zor_crc16.h"
#include "common/zor_debug.h"
#include "common/zor_substream_asset.h"
#include "extensions/xll/zor_xll_internal.h"

// Indexed by the 3-bit downmix type, this gives how many channels a primary set is mixed down to.
// A 6-channel set with type 2 therefore carries 6 x 2 = 12 codes. Type 7 maps to 0 and so yields
// no codes.
extern "C" const zorUInt32 nLLDownMixType2ChannelNumber[8] = {1, 2, 2, 3, 3, 4, 4, 0};

namespace {

using zor::xll::fold;
using zor::xll::orderBits;

// The same 9 + 9 + 7 split that readPositions consumes. The trial pass skips n x 25 bits on the
// strength of it, so the two must change together.
constexpr zorInt32 kPositionBits = 9 + 9 + 7;
// Added to the trial pass's code total for a two-channel primary set that sends no coefficients;
// no bits are read for it.
constexpr zorUInt32 kStereoReservedCodes = 12;

zorUInt32 get(zorBitstreamSegment *r, zorInt32 n) { return zor::bits::extractUnsigned(r, n); }

zorUInt64 getWide(zorBitstreamSegment *r, zorInt32 n) {
  // Channel masks are up to 16 bits wide; read in two steps all the same.
  if (n <= 32) return get(r, n);
  // The upper part comes first in the stream, so it becomes the high word.
  const zorUInt64 high = get(r, n - 32);
  return (high << 32) | get(r, 32);
}

zorInt64 dataBits(const zorBitstreamSegment *r) {
  return zorBitstreamBitDistanceBetweenPositions(&r->start, &r->end);
}

// Measured from the segment start, not from the current header, so callers compare it with
// absolute offsets.
zorInt64 bitsRead(const zorBitstreamSegment *r) {
  zorBitstreamPosition p;
  zorBitstreamGetCurrentBitPosition(r, &p);
  return zorBitstreamBitDistanceBetweenPositions(&r->start, &p);
}

// An absolute seek: it rewinds first, so the result does not depend on where the reader stood.
void moveToByte(zorBitstreamSegment *r, zorUInt32 offset) {
  zorBitstreamMoveToStart(r);
  zorBitstreamFastForwardBits(r, static_cast<zorInt32>(offset) * 8);
}

// CRC over `bytes` bytes from `offset`; the span lies inside the data.
zorUInt16 crcOver(zorBitstreamSegment *r, zorUInt32 offset, zorUInt32 bytes) {
  moveToByte(r, offset);
  // The span includes the stored CRC bytes at its end, so intact data gives 0, which is what the
  // callers test for. The read position is moved, and a caller that goes on reading has to seek
  // again.
  zorUInt16 crc = 0xFFFF;
  zorDecoderCrc16UpdateBulk(r, &crc, static_cast<zorInt32>(bytes) * 8);
  return crc;
}

// Consumes its 25 bits even when out is null, so dropping a position never shifts the fields that
// follow.
void readPositions(zorBitstreamSegment *r, zorUInt16 *out) {
  const zorUInt16 a = static_cast<zorUInt16>(get(r, 9));
  const zorUInt16 b = static_cast<zorUInt16>(get(r, 9));
  const zorUInt16 c = static_cast<zorUInt16>(get(r, 7));
  if (out) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
  }
}

// The remap branch of either pass; records null in the trial pass. Data for
// configurations beyond the records' room is read and discarded.
void readRemap(zorBitstreamSegment *r, zorUInt8 n, zorUInt8 maskBits, zorXLLChSetHeader *rec) {
  const zorUInt32 present = get(r, 1);
  if (rec) rec->remapPresent = present;
  if (!present) return;
  // Always even, from 6 to 20 bits: a field value of 5 gives (5 + 3) x 2 = 16.
  const zorUInt32 width = (get(r, 3) + 3) * 2;
  const zorUInt32 sets = get(r, 2) + 1;
  if (rec) {
    rec->remapCoeffBits = width;
    rec->numRemapSets = sets;
  }
  for (zorUInt32 c = 0; c < sets; ++c) {
    // Stays null in the trial pass and for a record without remap sets; the bits are still read so
    // that both passes end at the same place.
    zorXLLRemapSet *set = rec && rec->remapSets ? &rec->remapSets[c] : nullptr;
    const zorUInt64 channels = getWide(r, n);
    const zorUInt32 speakers = get(r, 6) + 1;
    const zorUInt32 maskPresent = get(r, 1);
    zorUInt32 mask = 0;
    if (maskPresent) mask = get(r, maskBits);
    // Positions go to the slots from the set's first channel: past the six
    // slots (or for a parse-only record) they are dropped.
    const bool keep = set && speakers <= ZOR_XLL_REMAP_GRID;
    if (set) {
      set->channelsMask = channels;
      set->numSpeakers = static_cast<zorUInt8>(speakers);
      set->speakerMaskPresent = maskPresent;
      set->speakerMask = mask;
      set->remapCoeffsSignExtended = 0;
      // Only ever raised here, so it holds the largest speakers x n this slot has needed, not
      // necessarily this frame's count.
      set->numRemapCoeffs = std::max<zorUInt32>(set->numRemapCoeffs, speakers * n);
      std::memset(set->remapCoeffs, 0, sizeof set->remapCoeffs);
    }
    if (!maskPresent) {
      for (zorUInt32 s = 0; s < speakers; ++s) {
        zorUInt16 *slot = nullptr;
        if (keep && rec->speakerPositions && s < rec->positionSlots) slot = rec->speakerPositions[s][c];
        readPositions(r, slot);
      }
    }
    for (zorUInt32 s = 0; s < speakers; ++s) {
      for (zorUInt32 ch = 0; ch < n; ++ch) {
        // Only channels in the mask have codes in the stream. With n = 3 and channels = 0b101,
        // each speaker reads two codes, and column 1 keeps the zero from the memset above.
        if (!((channels >> ch) & 1u)) continue;
        const zorUInt32 code = get(r, static_cast<zorInt32>(width));
        // Stored as the raw unsigned code; remapCoeffsSignExtended was cleared above to mark that
        // sign extension is still to be done.
        if (keep && ch < ZOR_XLL_REMAP_GRID) set->remapCoeffs[s][ch] = static_cast<zorInt32>(code);
      }
    }
  }
}

// Fields ran into the CRC bytes, or the header does not end inside the data.
bool overruns(const zorBitstreamSegment *r, zorUInt32 offset, zorUInt32 size) {
  // The last two bytes hold the CRC. With offset 100 and size 40 the fields must end by bit (100 +
  // 40 - 2) x 8 = 1104.
  return bitsRead(r) > (static_cast<zorInt64>(offset) + size - 2) * 8;
}

}  // namespace

extern "C" {

// Parses the header at the segment start. A wrong sync leaves h untouched, but the later checks
// run after the fields are stored, so on any failure h must not be used.
zorInt32 decodeXLLCommonHeader(zorXLLCommonHeader *h, zorBitstreamSegment *r) {
  ZOR_CHECK_PTR(h, zorFalse);
  ZOR_CHECK_PTR(r, zorFalse);
  zorBitstreamMoveToStart(r);
  const zorUInt32 sync = get(r, 32);
  if (sync != ZOR_XLL_SYNC) {
    ZOR_DEBUG(ZOR_DEBUG_CRIT, "xll common header sync incorrect SYNC [%x]\n", static_cast<unsigned>(sync));
    return zorFalse;
  }
  h->version = static_cast<zorUInt8>(get(r, 4) + 1);
  h->headerSize = get(r, 8) + 1;
  h->frameSizeBits = static_cast<zorUInt8>(get(r, 5) + 1);
  // The width of this field comes from the field just before it, so the two reads cannot be
  // reordered.
  h->frameSize = get(r, h->frameSizeBits) + 1;
  h->numChSets = static_cast<zorUInt8>(get(r, 4) + 1);
  h->segmentsPerFrame = 1u << get(r, 4);
  h->samplesPerSegment = 1u << get(r, 4);
  h->segmentSizeBits = static_cast<zorUInt8>(get(r, 5) + 1);
  h->bandCrcMode = static_cast<zorUInt8>(get(r, 2));
  h->scalableLSBs = get(r, 1);
  h->channelMaskBits = static_cast<zorUInt8>(get(r, 5) + 1);
  // The 4-bit width is in the stream only when scalable LSBs are on; reading it otherwise would
  // misplace the end of the fields.
  h->fixedLSBWidth = h->scalableLSBs ? get(r, 4) : 0;
  // The CRC covers the header after the sync word: it must hold the fields
  // read and its two CRC bytes, and lie inside the data.
  const zorInt64 fieldsEnd = bitsRead(r);
  // The order matters: the first test guarantees more than 4 bytes, so headerSize - 4 cannot wrap,
  // and the second keeps the CRC inside the data.
  if (static_cast<zorInt64>(h->headerSize) * 8 < fieldsEnd + 16 ||
      static_cast<zorInt64>(h->headerSize) * 8 > dataBits(r) ||
      crcOver(r, 4, h->headerSize - 4) != 0) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll common header is corrupt\n");
    return zorFalse;
  }
  return zorTrue;
}

// Checks a set header's CRC and walks its leading fields without a record, so the caller can learn
// sizes first. hier, codeTotal and rowTotal accumulate over calls, so sets must be tried in stream
// order. headerSize, numChannels and numBands may be null. On success the reader stands at the
// byte after this header.
zorInt32 decodeTryXLLChSetHeader(zorBitstreamSegment *r, zorUInt32 offset, zorUInt32 one2One,
                                 zorUInt8 maskBits, zorUInt32 chSetIndex, const zorXLLReplacementEntry *table,
                                 zorUInt32 *headerSize, zorUInt8 *numChannels, zorUInt32 *hier,
                                 zorUInt32 *codeTotal, zorUInt32 *rowTotal, zorUInt8 *numBands, zorUInt32 *skip) {
  ZOR_CHECK_PTR(r, zorFalse);
  ZOR_CHECK_PTR(hier, zorFalse);
  ZOR_CHECK_PTR(codeTotal, zorFalse);
  ZOR_CHECK_PTR(rowTotal, zorFalse);
  *skip = 0;
  const zorInt64 data = dataBits(r);
  // Two bytes must be present before the 10-bit size can be read.
  if ((static_cast<zorInt64>(offset) + 2) * 8 > data) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll channel set header is corrupt\n");
    return zorFalse;
  }
  moveToByte(r, offset);
  const zorUInt32 size = get(r, 10) + 1;
  // The size is bounded before the CRC runs over that many bytes; anything under 3 leaves no room
  // for fields beside the CRC.
  if (size < 3 || (static_cast<zorInt64>(offset) + size) * 8 > data || crcOver(r, offset, size) != 0) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll channel set header is corrupt\n");
    return zorFalse;
  }
  moveToByte(r, offset);
  zorBitstreamFastForwardBits(r, 10);
  const zorUInt8 n = static_cast<zorUInt8>(get(r, 4) + 1);
  // Passes over the n-bit residual mask, the PCM resolution and the storage width, which the full
  // pass reads.
  zorBitstreamFastForwardBits(r, n + 5 + 5);
  const zorUInt32 rate = ZORLL_nFsTbl[get(r, 4)];
  zorBitstreamFastForwardBits(r, 2);
  const zorUInt32 replacement = get(r, 2);
  if (replacement != 0) {
    const zorUInt32 active = get(r, 1);
    const zorXLLReplacementEntry *found = nullptr;
    for (zorUInt32 i = 0; table && i < ZOR_XLL_REPLACEMENT_PAIRS && !found; ++i)
      if (table[i].group == replacement) found = &table[i];
    // A table entry for the group decides which set is kept; without one, the set's own active
    // flag does. Skipping is only reported: the header is still walked and the totals still grow.
    if (found ? found->chSetIndex != chSetIndex : active == 0) *skip = 1;
  }
  if (one2One) {
    const zorUInt32 primary = get(r, 1);
    const zorUInt32 coeffs = get(r, 1);
    zorUInt32 type = 0;
    if (coeffs) get(r, 1);
    if (coeffs && primary) type = get(r, 3);
    const zorUInt32 hierarchical = get(r, 1);
    zorUInt32 codes = 0;
    if (coeffs) {
      if (primary) {
        codes = n * nLLDownMixType2ChannelNumber[type];
      } else {
        // A dependent set has one row per hierarchical channel of the earlier sets, with n + 1
        // codes in each. With *hier = 6 and n = 2 that is 18 codes and 6 more rows.
        codes = (n + 1u) * *hier;
        *rowTotal += *hier;
      }
      zorBitstreamFastForwardBits(r, static_cast<zorInt32>(codes * 9));
    } else if (primary && n == 2) {
      codes = kStereoReservedCodes;
    }
    *codeTotal += codes;
    if (get(r, 1))
      zorBitstreamFastForwardBits(r, maskBits);
    else
      zorBitstreamFastForwardBits(r, n * kPositionBits);
    // Added only after the code count is taken, because a set's own channels are targets for later
    // sets, not for itself.
    if (hierarchical) *hier += n;
  } else {
    *hier = 0;
    readRemap(r, n, maskBits, nullptr);
  }
  zorUInt8 bands = 1;
  // The band flag exists only above 96 kHz; at or below that there is one band and no bit to read.
  if (rate > 96000) bands = get(r, 1) ? 4 : 2;
  if (overruns(r, offset, size)) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll channel set header is corrupt\n");
    return zorFalse;
  }
  // Jumps over the fields the trial pass did not read, such as the channel order and predictor
  // data.
  moveToByte(r, offset + size);
  if (headerSize) *headerSize = size;
  if (numChannels) *numChannels = n;
  if (numBands) *numBands = bands;
  return zorTrue;
}

// Returns the code count and, as a side effect, sets dmixChannels. The dependent case walks back
// over the linked earlier sets, so their hierChSet and numChannels must already be decoded for
// this frame.
zorUInt32 deriveNumDwnMixCodeCoeffs(zorXLLChSetHeader *rec) {
  ZOR_CHECK_PTR(rec, 0);
  if (rec->primaryChSet) {
    rec->dmixChannels = static_cast<zorUInt8>(nLLDownMixType2ChannelNumber[rec->dmixType & 7u]);
    return zorUInt32{rec->numChannels} * rec->dmixChannels;
  }
  zorUInt32 channels = 0;
  for (const zorXLLChSetHeader *p = rec->prevChSetHeader; p; p = p->prevChSetHeader)
    if (p->hierChSet) channels += p->numChannels;
  rec->dmixChannels = static_cast<zorUInt8>(channels);
  return (zorUInt32{rec->numChannels} + 1) * channels;
}

// Tests whether the stored codes still fit the set's current shape, restoring dmixChannels
// afterwards. The row count is compared too, since equal totals can hide different layouts: 3 x 4
// and 2 x 6 are both 12.
zorInt32 verifyPrevDwnMixCodeCoeffs(zorXLLChSetHeader *rec) {
  ZOR_CHECK_PTR(rec, zorFalse);
  const zorUInt8 storedChannels = rec->dmixChannels;
  const zorUInt32 codes = deriveNumDwnMixCodeCoeffs(rec);
  const bool same = codes == rec->numDmixCodes && rec->dmixChannels == storedChannels;
  rec->dmixChannels = storedChannels;
  return same ? zorTrue : zorFalse;
}

// Saves the last converted values and inverse scales as the previous frame's. It must run before
// the new header overwrites numDmixCodes and dmixChannels, which still describe the old data. With
// nothing converted it succeeds without copying.
zorInt32 zorXLLChSetHeaderStorePrevFrameDownMixCoefData(zorXLLChSetHeader *rec) {
  ZOR_CHECK_PTR(rec, zorFalse);
  if (!rec->dmixCoeffsReady) return zorTrue;
  rec->prevDmixChannels = rec->dmixChannels;
  // Last frame's values, read where last frame left them; never more than
  // either store holds from the two offsets.
  const zorUInt32 values = std::min({rec->numDmixCodes, rec->lastCodeRoom,
                                     ZOR_XLL_MAX_DMIX_CODES - std::min(rec->dmixCodeOffset, ZOR_XLL_MAX_DMIX_CODES)});
  const zorUInt32 scales = std::min({zorUInt32{rec->prevDmixChannels}, rec->lastRowRoom,
                                     ZOR_XLL_MAX_DMIX_ROWS - std::min(rec->dmixRowOffset, ZOR_XLL_MAX_DMIX_ROWS)});
  if (rec->lastCoeffValues && rec->prevDmixCoeffValues && values)
    std::memcpy(rec->prevDmixCoeffValues, rec->lastCoeffValues, values * sizeof(zorInt32));
  if (rec->lastInvScales && rec->prevDmixInvScales && scales)
    std::memcpy(rec->prevDmixInvScales, rec->lastInvScales, scales * sizeof(zorInt32));
  // A shortened copy is not marked valid, since part of the old values would be missing.
  rec->prevDmixValid = values == rec->numDmixCodes ? zorTrue : zorFalse;
  return zorTrue;
}

// The full pass, filling a record that persists between frames. It checks neither the CRC nor the
// size field itself, so decodeTryXLLChSetHeader must have accepted the same header first. A
// failure can leave the record partly updated. With parseOnly, reading stops after the band count.
zorInt32 decodeXLLChSetHeader(zorXLLChSetHeader *rec, zorBitstreamSegment *r, zorUInt32 offset, zorUInt32 one2One,
                              zorUInt8 maskBits, zorUInt8 numChSets, zorUInt32 scalableLSBs, zorUInt8 segmentSizeBits,
                              zorUInt32 parseOnly) {
  (void)numChSets;
  ZOR_CHECK_PTR(rec, zorFalse);
  ZOR_CHECK_PTR(r, zorFalse);
  moveToByte(r, offset);
  rec->headerSize = get(r, 10) + 1;
  const zorUInt8 n = static_cast<zorUInt8>(get(r, 4) + 1);
  rec->numChannels = n;
  rec->residualEncodeMask = getWide(r, n);
  rec->pcmResolution = get(r, 5) + 1;
  rec->storageWidth = static_cast<zorUInt8>(get(r, 5) + 1);
  rec->sampleRate = ZORLL_nFsTbl[get(r, 4)];
  rec->interpolationFactor = 1u << get(r, 2);
  rec->replacementSet = get(r, 2);
  rec->activeReplacementSet = rec->replacementSet ? get(r, 1) : 0;
  if (one2One) {
    rec->primaryChSet = get(r, 1);
    rec->dmixCoeffsPresent = get(r, 1);
    // When no coefficients are sent, dmixEmbedded and dmixType keep their earlier values, which
    // the reuse check further down depends on.
    if (rec->dmixCoeffsPresent) rec->dmixEmbedded = get(r, 1);
    if (rec->dmixCoeffsPresent && rec->primaryChSet) rec->dmixType = static_cast<zorUInt8>(get(r, 3));
    rec->hierChSet = get(r, 1);
    if (rec->dmixCoeffsPresent) {
      zorXLLChSetHeaderStorePrevFrameDownMixCoefData(rec);
      const zorUInt32 lastCodes = rec->numDmixCodes;
      const zorUInt8 lastChannels = rec->prevDmixChannels;
      const zorUInt32 wasReady = rec->dmixCoeffsReady;
      // The codes about to be read are raw, so the set is not ready until they are converted
      // again.
      rec->dmixCoeffsReady = 0;
      rec->numDmixCodes = deriveNumDwnMixCodeCoeffs(rec);
      // Counts n + 1 per row even for a primary set: 6 channels to 2 gives 12 codes but 14
      // entries.
      rec->numDmixEntries = static_cast<zorUInt16>(rec->dmixChannels * (n + 1u));
      // Values of another layout cannot serve as the start of a ramp.
      if (!wasReady || lastCodes != rec->numDmixCodes || lastChannels != rec->dmixChannels) rec->prevDmixValid = 0;
      const zorUInt32 room = ZOR_XLL_MAX_DMIX_CODES - std::min(rec->dmixCodeOffset, ZOR_XLL_MAX_DMIX_CODES);
      for (zorUInt32 i = 0; i < rec->numDmixCodes; ++i) {
        const zorUInt16 code = static_cast<zorUInt16>(get(r, 9));
        // Codes beyond the store are still read, to keep the reader in step, but are not written.
        if (rec->dmixCodes && i < room) rec->dmixCodes[i] = code;
      }
    } else if (rec->dmixCoeffsReady && !verifyPrevDwnMixCodeCoeffs(rec)) {
      // Without new coefficients an earlier frame's converted values stay in use only while the
      // layout matches; otherwise they are dropped here.
      rec->dmixCoeffsReady = 0;
      rec->dmixChannels = 0;
      rec->numDmixCodes = 0;
    }
    rec->channelMaskPresent = get(r, 1);
    if (rec->channelMaskPresent) {
      rec->channelMask = get(r, maskBits);
    } else {
      // One-to-one positions use column 0 of each slot; channels beyond positionSlots are read and
      // discarded.
      for (zorUInt32 k = 0; k < n; ++k)
        readPositions(r, rec->speakerPositions && k < rec->positionSlots ? rec->speakerPositions[k][0] : nullptr);
    }
  } else {
    // Remapped sets carry none of these fields, so they are set explicitly; otherwise values from
    // an earlier frame would survive in the record.
    rec->primaryChSet = 1;
    rec->dmixCoeffsPresent = 0;
    rec->dmixEmbedded = 0;
    rec->hierChSet = 1;
    rec->dmixChannels = 0;
    rec->numDmixCodes = 0;
    readRemap(r, n, maskBits, parseOnly ? nullptr : rec);
  }
  rec->numFreqBands = 1;
  if (rec->sampleRate > 96000) rec->numFreqBands = get(r, 1) ? 4 : 2;
  if (!parseOnly) {
    rec->pairwiseDecorrelation = get(r, 1);
    if (rec->pairwiseDecorrelation) {
      const zorInt32 w = orderBits(n);
      zorUInt32 seen = 0;
      bool permutation = true;
      for (zorUInt32 k = 0; k < n; ++k) {
        const zorUInt32 v = get(r, w);
        rec->channelOrder[k] = static_cast<zorUInt8>(v);
        // n values that are all below n and never repeat form a permutation. For n = 3, the order
        // 2, 0, 2 fails at the third value because bit 2 is already in seen.
        if (v >= n || ((seen >> v) & 1u)) permutation = false;
        seen |= 1u << (v & 31u);
      }
      // One coefficient per pair, so with an odd n the last channel in the order has none; 5
      // channels give 2 pairs. A clear flag means 0.
      for (zorUInt32 p = 0; p < n / 2u; ++p) rec->pairCoeff[p] = get(r, 1) ? fold(get(r, 7)) : 0;
      if (!permutation) {
        ZOR_DEBUG(ZOR_DEBUG_DEBG, "xll channel order is not a permutation\n");
        return zorFalse;
      }
    } else {
      for (zorUInt32 k = 0; k < n; ++k) rec->channelOrder[k] = static_cast<zorUInt8>(k);
      for (zorUInt32 p = 0; p < n / 2u; ++p) rec->pairCoeff[p] = 0;
    }
    // The per-channel fields through a local cursor (most of the header).
    zor::xll::BitCursor c(r);
    rec->maxAdaptiveOrder = 0;
    for (zorUInt32 k = 0; k < n; ++k) {
      rec->adaptiveOrder[k] = static_cast<zorUInt8>(c.get(4));
      rec->maxAdaptiveOrder = std::max(rec->maxAdaptiveOrder, rec->adaptiveOrder[k]);
      // The fixed order is sent only when the adaptive order is 0, so a channel never has both.
      rec->fixedOrder[k] = rec->adaptiveOrder[k] == 0 ? static_cast<zorUInt8>(c.get(2)) : 0;
    }
    // A separate loop because the stream lists every channel's orders before the first
    // coefficient.
    for (zorUInt32 k = 0; k < n; ++k) {
      for (zorUInt32 i = 0; i < rec->adaptiveOrder[k]; ++i) {
        const zorInt32 index = fold(c.get(8));
        // The reflection table has entries for |index| <= 127 only.
        if (index < -127) {
          ZOR_DEBUG(ZOR_DEBUG_DEBG, "xll reflection coefficient index out of range\n");
          return zorFalse;
        }
        rec->rcIndices[k][i] = index;
      }
    }
    // Hands the cursor's position back to the reader; the reads below would otherwise start at the
    // old place.
    c.store(r);
    if (scalableLSBs) {
      rec->lsbSectionSize = get(r, segmentSizeBits);
      for (zorUInt32 k = 0; k < n; ++k) rec->lsbCount[k] = get(r, 4);
      for (zorUInt32 k = 0; k < n; ++k) rec->bitWidthAdjust[k] = get(r, 4);
    } else {
      rec->lsbSectionSize = 0;
      // Cleared explicitly so that counts from an earlier frame do not linger.
      for (zorUInt32 k = 0; k < n; ++k) rec->lsbCount[k] = rec->bitWidthAdjust[k] = 0;
    }
  }
  if (overruns(r, offset, rec->headerSize)) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "xll channel set header is corrupt\n");
    return zorFalse;
  }
  moveToByte(r, offset + rec->headerSize);
  return zorTrue;
}

zorInt32 XLLChSetHeaderPostProcessing(zorXLLChSetHeader *rec, zorUInt32 *chSetHeaderBytes, zorUInt8 numChSets) {
  ZOR_CHECK_PTR(rec, zorFalse);
  ZOR_CHECK_PTR(chSetHeaderBytes, zorFalse);
  *chSetHeaderBytes += rec->headerSize;
  // Starts from the storage width and adds one bit for several sets or a rate above 96 kHz, capped
  // at 5. A 16-bit set in a two-set frame gets 4 + 1 = 5, while a 24-bit set stays at 5.
  zorUInt8 bits = rec->storageWidth <= 8 ? 3 : (rec->storageWidth <= 16 ? 4 : 5);
  if ((numChSets >= 2 || rec->sampleRate > 96000) && bits < 5) ++bits;
  rec->codingParamBits = bits;
  return zorTrue;
}

// Channels map to the set bits of the mask from the lowest up. With mask 0x2B (bits 0, 1, 3 and
// 5), channel 2 gives bit 3, so *mask becomes 8. If the mask has too few bits the result is
// failure with *mask at 0.
zorInt32 XLLChSetHeaderGetChannelMaskForChannel(const zorXLLChSetHeader *rec, zorUInt32 channel, zorUInt32 *mask) {
  ZOR_CHECK_PTR(rec, zorFalse);
  ZOR_CHECK_PTR(mask, zorFalse);
  *mask = 0;
  if (channel >= rec->numChannels || !rec->channelMaskPresent) return zorFalse;
  zorUInt32 seen = 0;
  for (zorUInt32 bit = 0; bit < ZOR_PCM_NUM_SLOTS; ++bit) {
    if (!((rec->channelMask >> bit) & 1u)) continue;
    if (seen++ == channel) {
      *mask = 1u << bit;
      return zorTrue;
    }
  }
  return zorFalse;
}

}  // extern "C"
