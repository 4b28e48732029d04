/*
 * Decodes one asset descriptor into a zorSubstreamAsset, using the parsed header of the same
 * substream for field widths, the static-fields flag and the mix-out configurations.
 * zorSubstreamParseAsset clears the presence flags, reads the fields in stream order and hands the
 * variable-length groups to the helpers for speaker mapping, mixing metadata and coding mode. The
 * descriptor has no markers between fields, so a helper must consume the exact bits of a group
 * even when the record has no room for it. At the end the reader is placed by the declared size,
 * which keeps a misread field from affecting the next descriptor.
 */
#include "common/zor_substream_asset.h"

#include <cstring>

#include "common/zor_debug.h"
#include "common/zor_speaker_masks.h"
#include "common/zor_substream_internal.h"

// Three runs of doubling rates: codes 0-4 start at 8000, 5-9 at 22050 and 10-15 at 12000, so code
// 12 gives 48000.
extern "C" const zorUInt32 ZORLL_nFsTbl[16] = {8000,   16000,  32000, 64000, 128000, 22050,
                                                44100,  88200,  176400, 352800, 12000, 24000,
                                                48000,  96000,  192000, 384000};

namespace {

using zor::bits::extractUnsigned;
using zor::bits::fastForward;

// Must equal the speaker dimension of the scale-code arrays in zorSubstreamAsset: readScaleCodes
// takes them by reference to an array of this size, and a mismatch does not compile.
constexpr zorUInt32 kKept = ZOR_SUBSTREAM_MAX_SPEAKERS_KEPT;

zorUInt32 read(zorBitstreamSegment *seg, zorUInt32 bits) {
  return extractUnsigned(seg, static_cast<zorInt32>(bits));
}

// Shifting a 32-bit value by 32 is undefined in C++, so full width is handled apart. Example:
// lowBits(0xFF, 4) is 0xF.
zorUInt32 lowBits(zorUInt32 value, zorUInt32 bits) {
  return bits >= 32 ? value : value & ((zorUInt32{1} << bits) - 1);
}

zorUInt32 popcount(zorUInt32 v) { return static_cast<zorUInt32>(__builtin_popcount(v)); }

// Reads all layout masks first, then for each set a channel count and, per speaker, a channel mask
// followed by one 5-bit code per set bit. With 2 decoded channels, a mask of binary 11 is followed
// by two codes, and binary 10 by one. Kept sets are packed to the front, so their index can differ
// from the stream's.
void readSpeakerMapping(zorBitstreamSegment *seg, zorSubstreamOne2OneMap &map) {
  zorSubstreamSpeakerMapping &m = map.speakerMapping;
  // Without an enabled speaker mask the layouts use the width already held;
  // a stale width is bounded to the widest mask the syntax codes.
  const zorUInt32 maskBits = map.nuBitsPerSpeakerMask > 16 ? 16 : map.nuBitsPerSpeakerMask;
  // At most 7 sets can be coded, so the 8-entry local array and the record both have room.
  const zorUInt32 coded = read(seg, 3);
  zorUInt16 layout[ZOR_SUBSTREAM_ASSET_MAX_SPEAKER_REMAP_SETS];
  for (zorUInt32 s = 0; s < coded; ++s) layout[s] = static_cast<zorUInt16>(read(seg, maskBits));
  zorUInt32 kept = 0;
  for (zorUInt32 s = 0; s < coded; ++s) {
    const zorUInt32 speakers = zorGetNumSpeakersFromSpeakerActMask(layout[s]);
    const zorUInt32 decoded = read(seg, 5) + 1;
    // Both limits matter: the speaker count bounds the second array index and the decoded count
    // bounds the number of codes per mask. A set that fails either is still read to its end,
    // otherwise the fields after it would be misaligned.
    const bool keep = speakers <= kKept && decoded <= kKept;
    for (zorUInt32 spk = 0; spk < speakers; ++spk) {
      const zorUInt32 mask = read(seg, decoded);
      const zorUInt32 codes = popcount(lowBits(mask, decoded));
      for (zorUInt32 i = 0; i < codes; ++i) {
        const zorUInt8 code = static_cast<zorUInt8>(read(seg, 5));
        if (keep) m.nuRemapCodes[kept][spk][i] = code;
      }
      if (keep) m.nuRemapChannelMask[kept][spk] = mask;
    }
    if (keep) {
      m.nuStandardLayoutMask[kept] = layout[s];
      m.nuNumDecodedChannels[kept] = static_cast<zorUInt8>(decoded);
      ++kept;
    }
  }
  m.nuNumSpkrRemapSets = static_cast<zorUInt8>(kept);
}

// Scale codes per coded mix-out configuration; dropped configurations are
// skipped bit for bit.
void readScaleCodes(zorBitstreamSegment *seg, const zorSubstreamMixMetaData &mix, bool perChannel,
                    zorUInt32 (&codes)[ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS][kKept]) {
  const zorUInt32 coded = mix.nuNumCodedMixOutConfigs > ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS
                              ? ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS
                              : mix.nuNumCodedMixOutConfigs;
  zorUInt32 kept = 0;
  for (zorUInt32 c = 0; c < coded; ++c) {
    const zorUInt32 speakers = mix.nuNumCodedMixOutSpeakers[c];
    // Without per-channel scaling one code serves the whole configuration and lands in column 0;
    // the other columns keep their old values.
    const zorUInt32 n = perChannel ? speakers : 1;
    // The same limit as in the header parser, so row numbers here match the header's kept mix-out
    // masks.
    const bool keep = speakers <= kKept;
    for (zorUInt32 i = 0; i < n; ++i) {
      const zorUInt32 code = read(seg, 6);
      if (keep) codes[kept][i] = code;
    }
    if (keep) ++kept;
  }
}

// Reads gain and DRC controls, the main audio scale codes, then the mixing matrix, nested by
// configuration, downmix level and channel. Relies on the channel count and embedded-downmix flags
// of this asset, which must have been read before the call.
void readMixingMetadata(zorBitstreamSegment *seg, const zorSubstreamMixMetaData &mix,
                        zorSubstreamAsset &a) {
  a.bExternalMix = read(seg, 1);
  a.nuPostMixGainAdjCode = static_cast<zorUInt8>(read(seg, 6));
  a.nuMixerDrcControlCode = static_cast<zorUInt8>(read(seg, 2));
  if (a.nuMixerDrcControlCode < 3)
    a.nuLimitForEmbeddedDrc = static_cast<zorUInt8>(read(seg, 3));
  else
    a.nuCustomDrcCode = static_cast<zorUInt8>(read(seg, 8));
  a.bPerChannelMainAudioScale = read(seg, 1);
  // Mirrors the main audio flag here. The separate read in zorSubstreamParseAsset happens just
  // when mixing metadata is absent, so it does not overwrite this value.
  a.bOneToOnePerChannelScale = a.bPerChannelMainAudioScale;
  readScaleCodes(seg, mix, a.bPerChannelMainAudioScale != 0, a.nuMainAudioScaleCodes);

  const zorSubstreamOne2OneMap &map = a.one2OneMapChannels2Speakers;
  // Levels are packed without gaps, so the stereo downmix is level 2 when a 6-channel one exists
  // and level 1 otherwise. Eight channels with both downmixes give 8, 6, 2, that is 16 mask rows
  // per configuration.
  zorUInt32 levelChannels[ZOR_SUBSTREAM_ASSET_MAX_EMBEDDED_DOWNMIXES];
  zorUInt32 levels = 0;
  levelChannels[levels++] = a.nuTotalNumChannels;
  if (map.bEmbedded6Ch) levelChannels[levels++] = 6;
  if (map.bEmbeddedStereo) levelChannels[levels++] = 2;

  const zorUInt32 coded = mix.nuNumCodedMixOutConfigs > ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS
                              ? ZOR_SUBSTREAM_MAX_MIX_OUT_CONFIGS
                              : mix.nuNumCodedMixOutConfigs;
  zorUInt32 kept = 0;
  for (zorUInt32 c = 0; c < coded; ++c) {
    // A parsed header holds at most 25; a record filled otherwise must not
    // ask the reader for more than a word.
    const zorUInt32 speakers =
        mix.nuNumCodedMixOutSpeakers[c] > 32 ? 32 : mix.nuNumCodedMixOutSpeakers[c];
    const bool keep = speakers <= kKept;
    for (zorUInt32 level = 0; level < levels; ++level) {
      for (zorUInt32 ch = 0; ch < levelChannels[level]; ++ch) {
        // Rows past the sixth channel have no room: read and discarded.
        const bool store = keep && ch < kKept;
        const zorUInt32 mask = read(seg, speakers);
        // One 6-bit coefficient follows for each speaker set in the mask: binary 000101 means two
        // codes, stored at positions 0 and 1, not at the speakers' bit numbers.
        const zorUInt32 codes = popcount(lowBits(mask, speakers));
        for (zorUInt32 i = 0; i < codes; ++i) {
          const zorUInt8 code = static_cast<zorUInt8>(read(seg, 6));
          if (store) a.nuMixCoeffCodes[kept][level][ch][i] = code;
        }
        if (store) a.nuMixMapMask[kept][level][ch] = mask;
      }
    }
    if (keep) ++kept;
  }
}

void readXllParams(zorBitstreamSegment *seg, zorUInt32 sizeBits, zorSubstreamXllParams &x) {
  x.bXllSyncPresent = read(seg, 1);
  // The remaining members keep earlier values, so bXllSyncPresent must be tested before they are
  // used.
  if (!x.bXllSyncPresent) return;
  x.nuPeakBitRateBufferKB = static_cast<zorUInt8>(read(seg, 4) * 16);
  // The delay field announces its own width: a 5-bit code of 9 means the next field has 10 bits.
  x.nuBitsInitialDelay = static_cast<zorUInt8>(read(seg, 5) + 1);
  x.nuInitialDelayFrames = read(seg, x.nuBitsInitialDelay);
  x.nuXllSyncOffset = read(seg, sizeBits);
}

// Components lie back to back in the asset data in the order tested here, so each offset is the
// sum of the sizes before it. With a core of 1000 bytes, an XBR part of 200 and XLL, the XBR
// offset is 1000 and the XLL offset 1200. The four mask bits for parts in the core substream code
// no size and add nothing.
void readComponents(zorBitstreamSegment *seg, zorUInt32 sizeBits, zorSubstreamAsset &a) {
  zorSubstreamCodingComponents &c = a.codingComponents;
  c.nuComponentsMask = static_cast<zorUInt16>(read(seg, 12));
  // Sizes and offsets from an earlier descriptor are wiped, so a size of 0 means the component is
  // absent; a coded size is at least 1.
  c.nuCoreSize = c.nuXbrSize = c.nuXxchSize = c.nuX96Size = c.nuLbrSize = 0;
  c.nuXllSize = 0;
  c.nuCoreOffset = c.nuXbrOffset = c.nuXxchOffset = c.nuX96Offset = c.nuLbrOffset = 0;
  c.nuXllOffset = 0;
  zorUInt32 offset = 0;
  const zorUInt32 mask = c.nuComponentsMask;
  if (mask & ZOR_SUBSTREAM_COMP_CORE) {
    c.nuCoreSize = static_cast<zorUInt16>(read(seg, 14) + 1);
    c.bCoreSyncPresent = read(seg, 1);
    // The code is an exponent: 0 to 3 give 1, 2, 4 or 8 frames.
    if (c.bCoreSyncPresent) c.nuCoreSyncDistance = static_cast<zorUInt8>(1u << read(seg, 2));
    offset += c.nuCoreSize;
  }
  if (mask & ZOR_SUBSTREAM_COMP_XBR) {
    c.nuXbrSize = static_cast<zorUInt16>(read(seg, 14) + 1);
    c.nuXbrOffset = offset;
    offset += c.nuXbrSize;
  }
  if (mask & ZOR_SUBSTREAM_COMP_XXCH) {
    c.nuXxchSize = static_cast<zorUInt16>(read(seg, 14) + 1);
    c.nuXxchOffset = offset;
    offset += c.nuXxchSize;
  }
  if (mask & ZOR_SUBSTREAM_COMP_X96) {
    c.nuX96Size = static_cast<zorUInt16>(read(seg, 12) + 1);
    c.nuX96Offset = offset;
    offset += c.nuX96Size;
  }
  if (mask & ZOR_SUBSTREAM_COMP_LBR) {
    c.nuLbrSize = static_cast<zorUInt16>(read(seg, 14) + 1);
    c.bLbrSyncPresent = read(seg, 1);
    c.nuLbrOffset = offset;
    if (c.bLbrSyncPresent) c.nuLbrSyncDistance = static_cast<zorUInt8>(1u << read(seg, 2));
    offset += c.nuLbrSize;
  }
  if (mask & ZOR_SUBSTREAM_COMP_XLL) {
    c.nuXllSize = read(seg, sizeBits) + 1;
    c.nuXllOffset = offset;
    // Points into the asset record itself. A plain copy of the record would still refer to the
    // original's parameters, so the pointer has to be set again in the copy.
    a.pXllParams = &c.xll;
    readXllParams(seg, sizeBits, c.xll);
  }
  // Reserved components carry 16 bits each, which must be passed over to reach the fields after
  // the coding mode.
  if (mask & ZOR_SUBSTREAM_COMP_RESERVED_1) fastForward(seg, 16);
  if (mask & ZOR_SUBSTREAM_COMP_RESERVED_2) fastForward(seg, 16);
}

// The 2-bit mode decides which one of the four coding records is filled; the others keep old
// contents, so readers must go by nuCodingMode. The default branch is mode 3.
void readCodingMode(zorBitstreamSegment *seg, zorUInt32 sizeBits, zorSubstreamAsset &a) {
  a.nuCodingMode = read(seg, 2);
  switch (a.nuCodingMode) {
    case ZOR_SUBSTREAM_CODING_COMPONENTS:
      readComponents(seg, sizeBits, a);
      break;
    case ZOR_SUBSTREAM_CODING_LOSSLESS:
      a.losslessCoding.nuXllSize = read(seg, sizeBits) + 1;
      a.pXllParams = &a.losslessCoding.xll;
      readXllParams(seg, sizeBits, a.losslessCoding.xll);
      break;
    case ZOR_SUBSTREAM_CODING_LBR: {
      zorSubstreamLbrCoding &l = a.lbrCoding;
      l.nuLbrSize = static_cast<zorUInt16>(read(seg, 14) + 1);
      l.bLbrSyncPresent = read(seg, 1);
      if (l.bLbrSyncPresent) l.nuLbrSyncDistance = static_cast<zorUInt8>(1u << read(seg, 2));
      break;
    }
    default: {
      zorSubstreamAuxiliaryCoding &x = a.auxiliaryCoding;
      x.nuAuxSize = static_cast<zorUInt16>(read(seg, 14) + 1);
      x.nuAuxCodecId = static_cast<zorUInt8>(read(seg, 8));
      x.bAuxSyncPresent = read(seg, 1);
      // Unlike the core and LBR distances this one is linear: code 3 means 4 here, but 8 there.
      if (x.bAuxSyncPresent) x.nuAuxSyncDistance = static_cast<zorUInt8>(read(seg, 3) + 1);
      break;
    }
  }
}

// Clears flags, not the values they guard, so a value left from an earlier descriptor is
// meaningful only when its flag is set. Without static fields many flags are never read and stay 0
// from here. nuBitsPerSpeakerMask is left alone because readSpeakerMapping may use the width
// already held.
void clearFlags(zorSubstreamAsset &a) {
  zorSubstreamOne2OneMap &map = a.one2OneMapChannels2Speakers;
  a.bAssetTypePresent = a.bLanguagePresent = a.bInfoTextPresent = 0;
  map.bOne2OneMapping = map.bEmbeddedStereo = map.bEmbedded6Ch = map.bSpeakerMaskEnabled = 0;
  a.bDrcPresent = a.bDialNormPresent = a.bMixMetadataPresent = a.bExternalMix = 0;
  a.bPerChannelMainAudioScale = a.bOneToOnePerChannelScale = 0;
  a.bOneToOneMixing = a.bDecodeInSecondaryDecoder = 0;
  a.pXllParams = nullptr;
}

}  // namespace

extern "C" {

zorInt32 zorSubstreamParseAsset(zorBitstreamSegment *seg, const zorSubstreamHeader *header,
                                zorSubstreamAsset *asset) {
  ZOR_CHECK_PTR(seg, 0);
  ZOR_CHECK_PTR(header, 0);
  ZOR_CHECK_PTR(asset, 0);
  const zorSubstreamHeader &h = *header;
  zorSubstreamAsset &a = *asset;
  zorSubstreamOne2OneMap &map = a.one2OneMapChannels2Speakers;
  const zorUInt32 sizeBits = h.nuFrameSizeBits > 32 ? 32 : h.nuFrameSizeBits;
  const bool isStatic = h.bStaticFieldsPresent != 0;
  const zorSubstreamMixMetaData &mix = h.staticFields.mixMetaData;
  // Mix-out configurations count only if this very header sent them; those held from an earlier
  // header are ignored.
  const bool mixEnabled = isStatic && mix.bMixMetadataEnabled != 0;

  // Saved before the first read, because the declared size counts from the descriptor's first bit.
  zorBitstreamPosition start;
  zorBitstreamGetCurrentBitPosition(seg, &start);
  clearFlags(a);

  a.nuDescriptorSize = read(seg, 9) + 1;
  a.nuAssetIndex = static_cast<zorUInt8>(read(seg, 3));
  if (isStatic) {
    a.bAssetTypePresent = read(seg, 1);
    if (a.bAssetTypePresent) a.nuAssetType = static_cast<zorUInt8>(read(seg, 4));
    a.bLanguagePresent = read(seg, 1);
    if (a.bLanguagePresent) a.nuLanguage = read(seg, 24);
    a.bInfoTextPresent = read(seg, 1);
    if (a.bInfoTextPresent) {
      // The largest length, 1024, fills infoText exactly. No terminator is written, so users must
      // go by the length.
      a.nuInfoTextLength = static_cast<zorUInt16>(read(seg, 10) + 1);
      for (zorUInt32 i = 0; i < a.nuInfoTextLength; ++i)
        a.infoText[i] = static_cast<zorUInt8>(read(seg, 8));
    }
    a.nuBitResolution = static_cast<zorUInt8>(read(seg, 5) + 1);
    a.nuMaxSampleRate = ZORLL_nFsTbl[read(seg, 4) & 15u];
    a.nuTotalNumChannels = static_cast<zorUInt16>(read(seg, 8) + 1);
    map.bOne2OneMapping = read(seg, 1);
    if (map.bOne2OneMapping) {
      // A downmix flag is coded only when the asset has more channels than that downmix. Stereo
      // comes first in the stream, although readMixingMetadata places the 6-channel level before
      // it.
      if (a.nuTotalNumChannels > 2) map.bEmbeddedStereo = read(seg, 1);
      if (a.nuTotalNumChannels > 6) map.bEmbedded6Ch = read(seg, 1);
      map.bSpeakerMaskEnabled = read(seg, 1);
      if (map.bSpeakerMaskEnabled) {
        map.nuBitsPerSpeakerMask = static_cast<zorUInt8>((read(seg, 2) + 1) * 4);
        map.nuSpeakerActivityMask = static_cast<zorUInt16>(read(seg, map.nuBitsPerSpeakerMask));
      }
      readSpeakerMapping(seg, map);
    } else {
      a.nuRepresentationType = static_cast<zorUInt8>(read(seg, 3));
    }
    a.bDrcPresent = read(seg, 1);
    if (a.bDrcPresent) a.nuDrcCode = static_cast<zorUInt8>(read(seg, 8));
    a.bDialNormPresent = read(seg, 1);
    if (a.bDialNormPresent) a.nuDialNormCode = static_cast<zorUInt8>(read(seg, 5));
    if (a.bDrcPresent && map.bEmbeddedStereo)
      a.nuStereoDownmixDrcCode = static_cast<zorUInt8>(read(seg, 8));
    // When the bit is not coded, the 0 set by clearFlags stands and the mixing metadata is
    // skipped.
    if (mixEnabled) a.bMixMetadataPresent = read(seg, 1);
    if (a.bMixMetadataPresent) readMixingMetadata(seg, mix, a);
  }

  // Outside the static block: a descriptor carries its coding mode with or without static fields.
  readCodingMode(seg, sizeBits, a);

  const bool hasXll =
      (a.nuCodingMode == ZOR_SUBSTREAM_CODING_COMPONENTS &&
       (a.codingComponents.nuComponentsMask & ZOR_SUBSTREAM_COMP_XLL)) ||
      a.nuCodingMode == ZOR_SUBSTREAM_CODING_LOSSLESS;
  // The stream ID exists only with XLL data, whether as a component of mode 0 or as mode 1;
  // otherwise nuStreamId keeps its old value.
  if (hasXll) a.nuStreamId = static_cast<zorUInt8>(read(seg, 3));
  // The alternative to full mixing metadata: scale codes alone, for an asset whose channels map
  // one to one to speakers.
  if (map.bOne2OneMapping && mixEnabled && !a.bMixMetadataPresent) {
    a.bOneToOneMixing = read(seg, 1);
    if (a.bOneToOneMixing) {
      a.bOneToOnePerChannelScale = read(seg, 1);
      readScaleCodes(seg, mix, a.bOneToOnePerChannelScale != 0, a.nuOneToOneScaleCodes);
    }
  }
  a.bDecodeInSecondaryDecoder = read(seg, 1);
  a.bRev2DrcPresent = read(seg, 1);
  if (a.bRev2DrcPresent) {
    a.nuRev2DrcVersion = static_cast<zorUInt8>(read(seg, 4));
    // A header without static fields keeps an older duration: bounded by
    // the record's room whatever it holds.
    zorUInt32 count = h.staticFields.nuFrameDuration / 256;
    // One gain per 256 clock periods: a duration of 512 gives 2 gains, and the longest, 4096,
    // gives 16.
    if (count > ZOR_SUBSTREAM_ASSET_MAX_REV2_DRC_GAINS) count = ZOR_SUBSTREAM_ASSET_MAX_REV2_DRC_GAINS;
    a.nuRev2DrcCount = count;
    for (zorUInt32 i = 0; i < count; ++i)
      a.nuRev2DrcGains[i] = static_cast<zorInt8>(zor::bits::extractSigned(seg, 8));
  }

  // Returns to the start and moves on by the declared size, which also passes over trailing bits
  // not read above.
  zorBitstreamMoveToPosition(seg, &start);
  fastForward(seg, static_cast<zorInt32>(a.nuDescriptorSize * 8));
  return 1;
}

}  // extern "C"
