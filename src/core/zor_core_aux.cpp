/*
 * Reads the optional data that can accompany a core frame and stores it in a shared zorCoreAuxInfo
 * record. One part lies in line with the audio and is read from the caller's own segment, steered
 * by flags of the frame header. The other two are blocks located by sync word: one is searched for
 * backwards from the end of the segment, the other forwards from the current position. Both
 * searches run on a clone, so the caller's read position stays where it was. Their presence flags
 * are cleared before the search, so a frame without a block doesn't show the previous frame's
 * flags.
 */
#include <cstring>

#include "common/zor_crc16.h"
#include "common/zor_debug.h"
#include "common/zor_dmix_tables.h"
#include "common/zor_dynrng_table.h"
#include "core/zor_core_decoder.h"

namespace {

using zor::bits::extractUnsigned;

// Indexed by AMODE 0..9 and excludes the LFE channel, which is added separately where channels are
// counted.
constexpr zorUInt8 kChannelsOfAmode[ZOR_CORE_MAX_AMODE + 1] = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5};
// Type 7 has no rows, so it yields no coefficients.
constexpr zorUInt8 kRowsOfDownmixType[8] = {1, 2, 2, 3, 3, 4, 4, 0};

zorInt32 bitsSince(const zorBitstreamPosition &from, const zorBitstreamSegment &seg) {
  zorBitstreamPosition now;
  zorBitstreamGetCurrentBitPosition(&seg, &now);
  return zorBitstreamBitDistanceBetweenPositions(&from, &now);
}

zorInt32 bitsFromStart(const zorBitstreamSegment &seg) { return bitsSince(seg.start, seg); }

// 1 to 8 bits: a whole byte when already on a byte boundary.
void skipToNextByte(zorBitstreamSegment &seg, const zorBitstreamPosition &from) {
  // After 13 bits the remainder is 5 and 3 bits are skipped; after 16 bits a full 8 are skipped.
  zor::bits::fastForward(&seg, 8 - (bitsSince(from, seg) % 8));
}

}  // namespace

extern "C" {

zorInt32 decodeOptionalInformation(zorCoreAuxInfo *aux, const zorCoreFrameHeader *h,
                                   zorBitstreamSegment *seg) {
  ZOR_CHECK_PTR(aux, 0);
  ZOR_CHECK_PTR(h, 0);
  ZOR_CHECK_PTR(seg, 0);
  zorInt32 ok = 1;
  if (h->timeStampPresent == 1) aux->timeStamp = extractUnsigned(seg, 32);
  aux->AUXCT = 0;
  if (h->auxPresent == 1) {
    // Six bits give at most 63, so the byte loop below stays inside the 64 entries of auxBytes.
    aux->AUXCT = static_cast<zorUInt8>(extractUnsigned(seg, 6));
    if (aux->AUXCT == 0) {
      ZOR_DEBUG(ZOR_DEBUG_CRIT, "AUXCT out of range [1..64] %d\n", aux->AUXCT);
      // Only the result changes here; reading goes on, so the checksum field is still consumed.
      ok = 0;
    }
  }
  // Clears the whole array so that bytes beyond AUXCT don't keep values from an earlier frame.
  std::memset(aux->auxBytes, 0, sizeof aux->auxBytes);
  for (int i = 0; i < aux->AUXCT; ++i) aux->auxBytes[i] = static_cast<zorUInt8>(extractUnsigned(seg, 8));
  aux->optionalCrc = 0;
  // The field takes up bits only under this condition. It is stored here, not compared.
  if (h->crcPresent == 1 && (h->downmixPresent == 1 || h->dynRangePresent == 1))
    aux->optionalCrc = static_cast<zorUInt16>(extractUnsigned(seg, 16));
  return ok;
}

// Returns rows times channels and leaves the row count in aux, even when amode is refused with 0.
// Type 5 with AMODE 9 and LFE gives 4 * (5 + 1) = 24.
zorInt32 DeriveNumDwnMixCodeCoeffs(zorUInt8 downmixType, zorUInt8 amode, zorUInt8 lfeFlag,
                                   zorCoreAuxInfo *aux) {
  ZOR_CHECK_PTR(aux, 0);
  aux->downmixRows = downmixType < 8 ? kRowsOfDownmixType[downmixType] : 0;
  if (amode > ZOR_CORE_MAX_AMODE) return 0;
  const zorInt32 channels = kChannelsOfAmode[amode] + (lfeFlag != 0 ? 1 : 0);
  return aux->downmixRows * channels;
}

zorInt32 unpackAuxInfo(zorBitstreamSegment *seg, zorUInt8 amode, zorUInt8 lfeFlag,
                       zorCoreAuxInfo *aux) {
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(aux, 0);
  aux->auxTimeStampPresent = 0;
  aux->embeddedDownmixPresent = 0;
  aux->downmixCodeCount = 0;
  aux->downmixType = 0;
  aux->downmixRows = 0;

  // The block is found by its sync word, searching back from the frame's end.
  zorBitstreamSegment c;
  zorBitstreamClone(&c, seg);
  zorBitstreamMoveToEnd(&c);
  bool found = false;
  // With fewer than 32 bits in the segment there is no room for a sync word, and the rewind would
  // pass the start.
  if (bitsFromStart(c) >= 32) {
    zorBitstreamRewindBits(&c, 32);
    zorBitstreamMoveTo32BitBoundary(&c);
    for (;;) {
      // The drop in bitsLeft tells how many bits the read really consumed.
      const zorInt32 before = c.bitsLeft;
      if (extractUnsigned(&c, 32) == ZOR_CORE_AUX_SYNC) {
        found = true;
        break;
      }
      // Back to the word before the one just read; the partial last word of
      // a frame that ends inside a word gives fewer than 32 bits.
      const zorInt32 back = before - c.bitsLeft + 32;
      // After a full word, back is 64, which lands on the word before it; after a partial read of
      // 16 bits it is 48, which reaches the same kind of boundary. When less than that lies
      // behind, no earlier word remains.
      if (bitsFromStart(c) < back) break;
      zorBitstreamRewindBits(&c, back);
    }
  }
  if (!found) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Did not find optional information header\n");
    return 0;
  }
  aux->auxTimeStampPresent = extractUnsigned(&c, 1);
  if (aux->auxTimeStampPresent) {
    // Marker nibbles around an 8-bit and a 28-bit field; the 28-bit field is kept.
    extractUnsigned(&c, 4);
    extractUnsigned(&c, 8);
    extractUnsigned(&c, 4);
    aux->auxTimeStamp = extractUnsigned(&c, 28);
    extractUnsigned(&c, 4);
  }
  aux->embeddedDownmixPresent = extractUnsigned(&c, 1);
  if (aux->embeddedDownmixPresent) {
    const zorUInt8 type = static_cast<zorUInt8>(extractUnsigned(&c, 3));
    zorInt32 count = DeriveNumDwnMixCodeCoeffs(type, amode, lfeFlag, aux);
    // Bounds the writes to downmixCodes; the tables above give at most 24.
    if (count > ZOR_CORE_DOWNMIX_CODES) count = ZOR_CORE_DOWNMIX_CODES;
    for (zorInt32 i = 0; i < count; ++i) aux->downmixCodes[i] = extractUnsigned(&c, 9);
    aux->downmixCodeCount = static_cast<zorUInt8>(count);
    aux->downmixType = type;
  }
  return 1;
}

// Returns 1 for a missing block, a failed checksum and a decoded block alike, so callers have to
// look at the presence flags. The dialNorm output is written only together with its flag.
zorInt32 unpackRev2AuxData(zorCoreAuxInfo *aux, zorBitstreamSegment *seg, zorUInt8 subFrameCount,
                           zorUInt8 subSubFrameCount, zorUInt8 *dialNorm,
                           zorUInt32 *dialNormPresent) {
  ZOR_CHECK_PTR(aux, 0);
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(dialNorm, 0);
  ZOR_CHECK_PTR(dialNormPresent, 0);
  aux->esScalePresent = 0;
  aux->broadcastMetadataPresent = 0;
  aux->broadcastDrcPresent = 0;
  aux->dialNormPresent = 0;
  aux->drcVersion = 0;
  *dialNormPresent = 0;

  zorBitstreamSegment c;
  zorBitstreamClone(&c, seg);
  zorBitstreamMoveTo32BitBoundary(&c);
  bool found = false;
  // Steps in whole words, so a sync word is recognised only on a 32-bit boundary.
  while (c.bitsLeft >= 32)
    if (extractUnsigned(&c, 32) == ZOR_CORE_REV2AUX_SYNC) {
      found = true;
      break;
    }
  if (!found) return 1;

  zorBitstreamPosition p0;
  zorBitstreamGetCurrentBitPosition(&c, &p0);
  aux->rev2Size = static_cast<zorUInt8>(extractUnsigned(&c, 7) + 1);
  // Limit, in bits from the size field, at which a further field may still begin. A size of 3
  // bytes gives 1; the position is already 7 after the size field, so nothing more is read.
  const zorInt32 budget = aux->rev2Size * 8 - 23;
  // The checksum covers the size field too, hence the return to p0 before it is computed.
  zorBitstreamMoveToPosition(&c, &p0);
  zorUInt16 crc = 0xFFFF;
  zorDecoderCrc16UpdateBulk(&c, &crc, aux->rev2Size * 8);
  // The checksum is part of the bytes covered, so an intact block leaves a remainder of zero.
  if (crc != 0) {
    ZOR_DEBUG(ZOR_DEBUG_WARN, "Rev2Aux CRC failed\n");
    return 1;
  }
  zorBitstreamMoveToPosition(&c, &p0);
  zor::bits::fastForward(&c, 7);
  auto inBudget = [&]() { return bitsSince(p0, c) <= budget; };

  if (inBudget()) {
    aux->esScalePresent = extractUnsigned(&c, 1);
    if (aux->esScalePresent) {
      const zorUInt32 code = extractUnsigned(&c, 8);
      // A code outside 40..240 is treated as if no scale had been sent, and the table isn't
      // consulted.
      if (code < 40 || code > 240)
        aux->esScalePresent = 0;
      else
        aux->esPrimaryScale = static_cast<zorUInt32>(dmixCoeffTable[code]);
    }
  }
  if (inBudget()) aux->broadcastMetadataPresent = extractUnsigned(&c, 1);
  if (inBudget() && aux->broadcastMetadataPresent) {
    aux->broadcastDrcPresent = extractUnsigned(&c, 1);
    aux->dialNormPresent = extractUnsigned(&c, 1);
  }
  if (inBudget()) {
    if (aux->broadcastDrcPresent) aux->drcVersion = extractUnsigned(&c, 4);
    skipToNextByte(c, p0);
    if (aux->broadcastDrcPresent) {
      // Both counts are capped because broadcastDrc is a 4 by 4 array; each entry takes one byte.
      const int subFrames = subFrameCount > 4 ? 4 : subFrameCount;
      const int subSubFrames = subSubFrameCount > 4 ? 4 : subSubFrameCount;
      for (int s = 0; s < subFrames; ++s)
        for (int k = 0; k < subSubFrames; ++k)
          aux->broadcastDrc[s][k] = zor_dynrng_to_db_table[extractUnsigned(&c, 8) & 255];
    }
  }
  if (inBudget() && aux->dialNormPresent) {
    *dialNorm = static_cast<zorUInt8>(extractUnsigned(&c, 5));
    *dialNormPresent = 1;
  }
  skipToNextByte(c, p0);
  return 1;
}

}  // extern "C"
