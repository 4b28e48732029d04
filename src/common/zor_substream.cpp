/*
 * Reads the header at the front of an extension substream into a zorSubstreamHeader and leaves the
 * reader after the whole substream. zorSubstreamParse tests sync word, header size and CRC before
 * it reads the remaining fields, then takes static fields, asset sizes, descriptors and core
 * references in stream order. It calls zorSubstreamPreParseAsset once per asset, which needs
 * bStaticFieldsPresent already set and notes where the descriptor begins so that it can be parsed
 * in full afterwards. Static fields persist in the caller's record between parses, so consecutive
 * substreams that omit them depend on the same record being passed again.
 */
#include "common/zor_substream.h"

#include <cstring>

#include "common/zor_crc16.h"
#include "common/zor_debug.h"
#include "common/zor_speaker_masks.h"
#include "common/zor_substream_internal.h"

namespace {

using zor::bits::extractUnsigned;
using zor::bits::fastForward;

// A position as one 64-bit bit count, so that two positions can be subtracted: dword 2, bit 5
// gives 69.
zorInt64 bitsFrom(const zorBitstreamPosition &p) { return zorInt64{p.dword} * 32 + p.bit; }

zorInt64 bitsAt(const zorBitstreamSegment &seg) {
  return zorInt64{seg.pBitstreamCurrent - seg.pBitstream} * 32 + seg.bitOffset;
}

zorBitstreamPosition positionOf(const zorBitstreamSegment &seg) {
  zorBitstreamPosition p;
  zorBitstreamGetCurrentBitPosition(&seg, &p);
  return p;
}

// Keeps two views of the same list. If the stream codes configurations of 2, 8 and 6 speakers,
// nuNumCodedMixOutSpeakers holds 2, 8, 6, while the kept arrays hold the first and third in slots
// 0 and 1. The asset parser needs the coded view to know how many bits a dropped configuration
// occupies.
void readMixMetaData(zorBitstreamSegment *seg, zorSubstreamMixMetaData &mix) {
  mix.nuMixMetadataAdjLevel = static_cast<zorUInt8>(extractUnsigned(seg, 2));
  mix.nuBitsPerMixOutMask = static_cast<zorUInt8>((extractUnsigned(seg, 2) + 1) * 4);
  const zorUInt32 coded = extractUnsigned(seg, 2) + 1;
  mix.nuNumCodedMixOutConfigs = static_cast<zorUInt8>(coded);
  zorUInt32 kept = 0;
  for (zorUInt32 c = 0; c < coded; ++c) {
    const zorUInt32 mask = extractUnsigned(seg, mix.nuBitsPerMixOutMask) & 0xFFFFu;
    const zorUInt8 speakers = zorGetNumSpeakersFromSpeakerActMask(mask);
    mix.nuNumCodedMixOutSpeakers[c] = speakers;
    // Larger layouts cannot be mixed to within the runtime channel limit.
    if (speakers <= ZOR_SUBSTREAM_MAX_SPEAKERS_KEPT) {
      mix.nuMixOutChMask[kept] = mask;
      mix.nuNumMixOutSpeakers[kept] = speakers;
      ++kept;
    }
  }
  mix.nuNumMixOutConfigs = static_cast<zorUInt8>(kept);
}

void readStaticFields(zorBitstreamSegment *seg, zorSubstreamHeader &h) {
  zorSubstreamStaticFields &s = h.staticFields;
  s.nuRefClockCode = static_cast<zorUInt8>(extractUnsigned(seg, 2));
  s.nuFrameDuration = 512 * (extractUnsigned(seg, 3) + 1);
  s.bTimeStampPresent = extractUnsigned(seg, 1);
  if (s.bTimeStampPresent) {
    // The high part is read in its own statement because C++ does not fix the order in which the
    // operands of + are evaluated, and both reads move the reader.
    const zorUInt64 high = extractUnsigned(seg, 32);
    s.nuTimeStamp = high * 16 + extractUnsigned(seg, 4);
  }
  h.nuNumAudioPresentations = static_cast<zorUInt8>(extractUnsigned(seg, 3) + 1);
  h.nuNumAssets = static_cast<zorUInt8>(extractUnsigned(seg, 3) + 1);
  // The masks survive from earlier parses, so entries that this header does not code must be
  // zeroed first.
  std::memset(s.nuActiveSubstreamMask, 0, sizeof s.nuActiveSubstreamMask);
  std::memset(s.nuActiveAssetMask, 0, sizeof s.nuActiveAssetMask);
  // A substream can refer to itself and to lower indexes: index 2 gives 3-bit masks.
  const zorInt32 maskBits = h.nuSubstreamIndex + 1;
  for (zorUInt32 p = 0; p < h.nuNumAudioPresentations; ++p)
    s.nuActiveSubstreamMask[p] = static_cast<zorUInt8>(extractUnsigned(seg, maskBits));
  // A second pass, because the substream masks of all presentations precede the first asset mask.
  // An asset mask is coded just for the substream bits that are set.
  for (zorUInt32 p = 0; p < h.nuNumAudioPresentations; ++p)
    for (zorInt32 i = 0; i < maskBits; ++i)
      if (s.nuActiveSubstreamMask[p] & (1u << i))
        s.nuActiveAssetMask[p][i] = static_cast<zorUInt8>(extractUnsigned(seg, 8));
  s.mixMetaData.bMixMetadataEnabled = extractUnsigned(seg, 1);
  if (s.mixMetaData.bMixMetadataEnabled) readMixMetaData(seg, s.mixMetaData);
}

}  // namespace

extern "C" {

zorInt32 zorSubstreamParse(zorBitstreamSegment *seg, zorSubstreamHeader *header) {
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(header, 0);
  zorSubstreamHeader &h = *header;
  h.bValid = 1;
  h.nuHeaderSizeType = 0;
  std::memset(h.bBcCorePresent, 0, sizeof h.bBcCorePresent);
  h.bStaticFieldsPresent = 0;
  h.staticFields.mixMetaData.bMixMetadataEnabled = 0;
  h.staticFields.bTimeStampPresent = 0;
  h.substreamStart = positionOf(*seg);
  const zorInt64 start = bitsFrom(h.substreamStart);

  // With fewer than 32 bits left the sync value becomes 0, which fails the comparison below
  // without a read.
  const zorUInt32 sync = seg->bitsLeft >= 32 ? extractUnsigned(seg, 32) : 0;
  if (sync != ZOR_SUBSTREAM_SYNC) {
    h.bValid = 0;
    return 0;
  }
  h.nuUserDefinedBits = static_cast<zorUInt8>(extractUnsigned(seg, 8));
  // The CRC starts here, 40 bits into the header: the sync word and the user-defined byte are not
  // covered.
  const zorBitstreamPosition crcStart = positionOf(*seg);
  h.nuSubstreamIndex = static_cast<zorUInt8>(extractUnsigned(seg, 2));
  h.nuHeaderSizeType = extractUnsigned(seg, 1);
  h.nuHeaderSizeBits = h.nuHeaderSizeType ? 12 : 8;
  h.nuFrameSizeBits = h.nuHeaderSizeType ? 20 : 16;
  h.nuHeaderSize = extractUnsigned(seg, static_cast<zorInt32>(h.nuHeaderSizeBits)) + 1;
  const zorBitstreamPosition afterHeaderSize = positionOf(*seg);

  const zorInt64 headerBits = zorInt64{h.nuHeaderSize} * 8;
  const zorInt64 readSoFar = bitsAt(*seg) - start;
  if (readSoFar + seg->bitsLeft < headerBits) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Out of bits for Extension sub-stream");
    h.bValid = 0;
    return 0;
  }
  // The header must at least hold the fields read so far and its CRC; a
  // smaller size would otherwise send the CRC over a wrapped byte count.
  if (headerBits < readSoFar + 16) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Extension sub-stream header size %u too small",
              static_cast<unsigned>(h.nuHeaderSize));
    h.bValid = 0;
    return 0;
  }
  // The CRC runs from the substream index to the end of the header, stored CRC included, so an
  // intact header leaves 0. The smallest size accepted above is 9 bytes, giving 72 - 40 = 32 bits
  // to check.
  zorBitstreamMoveToPosition(seg, &crcStart);
  zorUInt16 crc = 0xFFFF;
  zorDecoderCrc16UpdateBulk(seg, &crc, static_cast<zorInt32>(headerBits - 40));
  if (crc != 0) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Extension sub-stream CRC error (CRC = 0x%04X)",
              static_cast<unsigned>(crc));
    h.bValid = 0;
    return 0;
  }
  // The frame size directly follows the header size, so reading resumes there after the CRC pass.
  zorBitstreamMoveToPosition(seg, &afterHeaderSize);

  h.nuFrameSize = extractUnsigned(seg, static_cast<zorInt32>(h.nuFrameSizeBits)) + 1;
  // A smaller frame would put the final position inside the header just parsed.
  if (h.nuFrameSize < h.nuHeaderSize) {
    ZOR_DEBUG(ZOR_DEBUG_DETAIL, "Extension sub-stream frame size %u below header size %u",
              static_cast<unsigned>(h.nuFrameSize), static_cast<unsigned>(h.nuHeaderSize));
    h.bValid = 0;
    return 0;
  }
  h.bStaticFieldsPresent = extractUnsigned(seg, 1);
  if (h.bStaticFieldsPresent) {
    readStaticFields(seg, h);
  } else {
    h.nuNumAudioPresentations = 1;
    h.nuNumAssets = 1;
  }

  // The sizes of all assets come before the first descriptor, hence two loops. The count is a
  // 3-bit code plus 1, so k stays below the arrays' 8 entries.
  for (zorUInt32 k = 0; k < h.nuNumAssets; ++k)
    h.nuAssetSize[k] = extractUnsigned(seg, static_cast<zorInt32>(h.nuFrameSizeBits)) + 1;
  for (zorUInt32 k = 0; k < h.nuNumAssets; ++k) zorSubstreamPreParseAsset(seg, &h, k);

  for (zorUInt32 p = 0; p < h.nuNumAudioPresentations; ++p)
    h.bBcCorePresent[p] = extractUnsigned(seg, 1);
  for (zorUInt32 p = 0; p < h.nuNumAudioPresentations; ++p) {
    if (!h.bBcCorePresent[p]) continue;
    h.nuBcCoreSubstreamIndex[p] = static_cast<zorUInt8>(extractUnsigned(seg, 2));
    h.nuBcCoreAssetIndex[p] = static_cast<zorUInt8>(extractUnsigned(seg, 3));
  }

  // The end is computed from the sync word, not from the last field read, so header bits not read
  // here do not shift it. The largest frame, 1048576 bytes, is 8388608 bits and fits the signed
  // argument.
  zorBitstreamMoveToPosition(seg, &h.substreamStart);
  fastForward(seg, static_cast<zorInt32>(h.nuFrameSize * 8));
  return 1;
}

zorInt32 zorSubstreamPreParseAsset(zorBitstreamSegment *seg, zorSubstreamHeader *header,
                                   zorUInt32 k) {
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(header, 0);
  if (k >= ZOR_SUBSTREAM_MAX_AUDIO_ASSETS) {
    ZOR_ASSERT_REPORT(nullptr);
    return 0;
  }
  zorSubstreamHeader &h = *header;
  h.descriptorPosition[k] = positionOf(*seg);
  const zorUInt32 size = extractUnsigned(seg, 9) + 1;
  h.nuAssetIndex[k] = static_cast<zorUInt8>(extractUnsigned(seg, 3));
  if (h.bStaticFieldsPresent) {
    // These skips mirror the start of the static part in zorSubstreamParseAsset: asset type,
    // language, info text, then resolution, sample rate and channel count. A change of layout must
    // be made in both places.
    if (extractUnsigned(seg, 1)) fastForward(seg, 4);
    if (extractUnsigned(seg, 1)) fastForward(seg, 24);
    if (extractUnsigned(seg, 1)) fastForward(seg, static_cast<zorInt32>(extractUnsigned(seg, 10) + 1) * 8);
    fastForward(seg, 5 + 4 + 8);
    h.bReplacesCore[k] = 0;
    // The 3-bit representation type exists only when the one-to-one mapping flag is 0; value 1
    // marks an asset that may replace the core.
    if (!extractUnsigned(seg, 1)) h.bReplacesCore[k] = extractUnsigned(seg, 3) == 1;
  }
  // Steps by the declared size, so the next descriptor is found although most of this one was not
  // read.
  zorBitstreamMoveToPosition(seg, &h.descriptorPosition[k]);
  fastForward(seg, static_cast<zorInt32>(size * 8));
  return 1;
}

}  // extern "C"
