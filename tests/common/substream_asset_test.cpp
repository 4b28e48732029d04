/*
 * Builds substreams from plain records, parses them with the asset descriptor parser and compares
 * the result with the record. The path is buildSubstream, then zorSubstreamParse for the header,
 * then zorSubstreamParseAsset at each position the header holds. The expect helpers repeat the
 * rules for which fields are present, so a record may carry values that are not written, and the
 * result must then show the field as absent. Some tests start from an already parsed asset, to
 * show which values the parser keeps and which it must clear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zor_substream.h"
#include "common/zor_substream_asset.h"
#include "support/bit_writer.h"
#include "support/output_capture.h"
#include "support/substream_builder.h"

namespace {

using namespace zortest;


// Reader position in bits from the start of the segment: the pointers count 32-bit words, so word
// 3 with bit offset 5 gives 101.
int64_t readerPos(const zorBitstreamSegment &s) {
  return int64_t{s.pBitstreamCurrent - s.pBitstream} * 32 + s.bitOffset;
}

// Rates in Hz by sample rate code, written out here so that the parser's result is checked against
// an independent list; code 15 is 384000.
constexpr uint32_t kRates[16] = {8000,  16000,  32000,  64000, 128000, 22050, 44100, 88200,
                                 176400, 352800, 12000, 24000, 48000, 96000, 192000, 384000};

// Each asset has its own heap object because pXllParams points into the asset that holds it, and
// moving the object would leave that pointer aimed at the old place.
struct ParsedAssets {
  BuiltSubstream built;
  zorSubstreamHeader header{};
  std::vector<std::unique_ptr<zorSubstreamAsset>> assets;
};

// Builds the substream, parses its header and then every descriptor from the
// position the header recorded; each descriptor must leave the reader at its
// declared end.
ParsedAssets parseAll(const SubstreamRecord &desc, zorSubstreamAsset *reuse = nullptr) {
  ParsedAssets out;
  out.built = buildSubstream(desc);
  SegmentBuffer buf(layoutBytes(out.built.bytes, Layout::kWords32), out.built.bytes.size() * 8);
  EXPECT_EQ(zorSubstreamParse(&buf.segment(), &out.header), 1);
  for (uint32_t k = 0; k < out.header.nuNumAssets; ++k) {
    auto asset = std::make_unique<zorSubstreamAsset>();
    // Starts from an earlier result, including its pXllParams, which still points into the earlier
    // asset until the parser replaces it.
    if (reuse) *asset = *reuse;
    zorBitstreamMoveToPosition(&buf.segment(), &out.header.descriptorPosition[k]);
    EXPECT_EQ(zorSubstreamParseAsset(&buf.segment(), &out.header, asset.get()), 1);
    EXPECT_EQ(readerPos(buf.segment()),
              int64_t(out.built.descriptorBitPos[k]) + int64_t{out.built.descriptorSize[k]} * 8)
        << "descriptor " << k;
    out.assets.push_back(std::move(asset));
  }
  return out;
}

// The flag counts when the mapping is one-to-one and there are more than two channels; with two
// channels a set flag in the record is not expected in the result.
bool embeddedStereo(const AssetRecord &a) { return a.one2one && a.totalChannels > 2 && a.embeddedStereo; }
// Exactly six channels do not qualify: the limit is more than six.
bool embedded6Ch(const AssetRecord &a) { return a.one2one && a.totalChannels > 6 && a.embedded6Ch; }

// Configurations with more than six speakers are dropped and the rest are packed, so c walks the
// record while kept walks the result. With masks 0x0006, 0x004F, 0x000F, 0x0001 the second has
// eight speakers, and the third and fourth land in slots 1 and 2.
void expectScaleCodes(const SubstreamRecord &desc, const ScaleCodes &codes,
                      const zorUInt32 (&got)[4][6]) {
  size_t kept = 0;
  for (size_t c = 0; c < desc.mixOutMasks.size(); ++c) {
    if (activityMaskSpeakers(desc.mixOutMasks[c]) > 6) continue;
    for (size_t i = 0; i < codes[c].size(); ++i)
      EXPECT_EQ(got[kept][i], codes[c][i]) << "config " << c << " code " << i;
    ++kept;
  }
}

// Needs s.mixing to be set, as it is dereferenced without a check. It uses the same packing of
// configurations as expectScaleCodes, and the levels inside a kept configuration keep their index.
void expectMixing(const SubstreamRecord &desc, const AssetRecord &s, const zorSubstreamAsset &a) {
  const AssetMixing &m = *s.mixing;
  EXPECT_EQ(a.bMixMetadataPresent, 1u);
  EXPECT_EQ(a.bExternalMix, m.externalMix ? 1u : 0u);
  EXPECT_EQ(a.nuPostMixGainAdjCode, m.postMixGainCode);
  EXPECT_EQ(a.nuMixerDrcControlCode, m.drcControl);
  // Control codes 0 to 2 carry a limit and code 3 carries a custom code, so just one of the two is
  // compared.
  if (m.drcControl < 3) {
    EXPECT_EQ(a.nuLimitForEmbeddedDrc, m.drcLimit);
  } else {
    EXPECT_EQ(a.nuCustomDrcCode, m.customDrc);
  }
  EXPECT_EQ(a.bPerChannelMainAudioScale, m.perChannelScale ? 1u : 0u);
  expectScaleCodes(desc, m.scaleCodes, a.nuMainAudioScaleCodes);
  size_t kept = 0;
  for (size_t c = 0; c < desc.mixOutMasks.size(); ++c) {
    if (activityMaskSpeakers(desc.mixOutMasks[c]) > 6) continue;
    // Rows past the sixth channel are not stored, so the comparison stops there even when the
    // record has more.
    for (size_t level = 0; level < m.mixMaps[c].size(); ++level)
      for (size_t ch = 0; ch < m.mixMaps[c][level].size() && ch < 6; ++ch) {
        const MixMapRow &row = m.mixMaps[c][level][ch];
        SCOPED_TRACE(testing::Message() << "config " << c << " level " << level << " ch " << ch);
        EXPECT_EQ(a.nuMixMapMask[kept][level][ch], row.mask);
        for (size_t i = 0; i < row.codes.size(); ++i)
          EXPECT_EQ(a.nuMixCoeffCodes[kept][level][ch][i], row.codes[i]);
      }
    ++kept;
  }
}

void expectXll(const XllParams &x, const zorSubstreamXllParams &got) {
  EXPECT_EQ(got.bXllSyncPresent, x.sync ? 1u : 0u);
  if (!x.sync) return;
  // The stored code counts units of 16, so code 15 gives 240.
  EXPECT_EQ(got.nuPeakBitRateBufferKB, x.peakBufferCode * 16);
  EXPECT_EQ(got.nuBitsInitialDelay, x.delayBits);
  EXPECT_EQ(got.nuInitialDelayFrames, x.initialDelay);
  EXPECT_EQ(got.nuXllSyncOffset, x.syncOffset);
}

void expectCoding(const AssetRecord &s, const zorSubstreamAsset &a) {
  EXPECT_EQ(a.nuCodingMode, s.codingMode);
  switch (s.codingMode) {
    case 0: {
      const zorSubstreamCodingComponents &c = a.codingComponents;
      const uint16_t m = s.componentsMask;
      EXPECT_EQ(c.nuComponentsMask, m);
      // Running start of the next piece. The expectPiece calls must stay in the order core, XBR,
      // XXCH, X96, LBR, XLL, because each present piece adds its size for those after it. An
      // absent piece adds nothing and must read back as size 0 and offset 0.
      uint32_t offset = 0;
      auto expectPiece = [&](uint16_t bit, uint32_t size, uint32_t gotSize, uint32_t gotOffset) {
        if (m & bit) {
          EXPECT_EQ(gotSize, size) << "component " << bit;
          EXPECT_EQ(gotOffset, offset) << "component " << bit;
          offset += size;
        } else {
          EXPECT_EQ(gotSize, 0u) << "component " << bit;
          EXPECT_EQ(gotOffset, 0u) << "component " << bit;
        }
      };
      expectPiece(0x010, s.coreSize, c.nuCoreSize, c.nuCoreOffset);
      if (m & 0x010) {
        EXPECT_EQ(c.bCoreSyncPresent, s.coreSyncDistanceCode ? 1u : 0u);
        if (s.coreSyncDistanceCode) {
          // The code is an exponent: 3 stands for a distance of 8.
          EXPECT_EQ(c.nuCoreSyncDistance, 1u << *s.coreSyncDistanceCode);
        }
      }
      expectPiece(0x020, s.xbrSize, c.nuXbrSize, c.nuXbrOffset);
      expectPiece(0x040, s.xxchSize, c.nuXxchSize, c.nuXxchOffset);
      expectPiece(0x080, s.x96Size, c.nuX96Size, c.nuX96Offset);
      expectPiece(0x100, s.lbrSize, c.nuLbrSize, c.nuLbrOffset);
      if (m & 0x100) {
        EXPECT_EQ(c.bLbrSyncPresent, s.lbrSyncDistanceCode ? 1u : 0u);
        if (s.lbrSyncDistanceCode) {
          EXPECT_EQ(c.nuLbrSyncDistance, 1u << *s.lbrSyncDistanceCode);
        }
      }
      expectPiece(0x200, s.xllSize, c.nuXllSize, c.nuXllOffset);
      if (m & 0x200) {
        // The pointer must lead to the block of the active coding mode, here the components;
        // without lossless data it must be null.
        EXPECT_EQ(a.pXllParams, &c.xll);
        expectXll(s.xll, c.xll);
      } else {
        EXPECT_EQ(a.pXllParams, nullptr);
      }
      break;
    }
    case 1:
      EXPECT_EQ(a.losslessCoding.nuXllSize, s.xllSize);
      EXPECT_EQ(a.pXllParams, &a.losslessCoding.xll);
      expectXll(s.xll, a.losslessCoding.xll);
      break;
    case 2:
      EXPECT_EQ(a.lbrCoding.nuLbrSize, s.lbrSize);
      EXPECT_EQ(a.lbrCoding.bLbrSyncPresent, s.lbrSyncDistanceCode ? 1u : 0u);
      if (s.lbrSyncDistanceCode) {
        EXPECT_EQ(a.lbrCoding.nuLbrSyncDistance, 1u << *s.lbrSyncDistanceCode);
      }
      EXPECT_EQ(a.pXllParams, nullptr);
      break;
    default:
      EXPECT_EQ(a.auxiliaryCoding.nuAuxSize, s.auxSize);
      EXPECT_EQ(a.auxiliaryCoding.nuAuxCodecId, s.auxCodecId);
      EXPECT_EQ(a.auxiliaryCoding.bAuxSyncPresent, s.auxSyncDistance ? 1u : 0u);
      if (s.auxSyncDistance) {
        // Unlike the core and LBR distances, this one is stored as a plain value, not as an
        // exponent.
        EXPECT_EQ(a.auxiliaryCoding.nuAuxSyncDistance, *s.auxSyncDistance);
      }
      EXPECT_EQ(a.pXllParams, nullptr);
      break;
  }
}

// Compares a parsed descriptor with the record it was built from.
void expectAsset(const SubstreamRecord &desc, const AssetRecord &s, const zorSubstreamAsset &a,
                 uint32_t declaredSize) {
  EXPECT_EQ(a.nuDescriptorSize, declaredSize);
  EXPECT_EQ(a.nuAssetIndex, s.assetIndex);
  const auto &map = a.one2OneMapChannels2Speakers;
  if (desc.staticFields) {
    EXPECT_EQ(a.bAssetTypePresent, s.assetType ? 1u : 0u);
    if (s.assetType) {
      EXPECT_EQ(a.nuAssetType, *s.assetType);
    }
    EXPECT_EQ(a.bLanguagePresent, s.language ? 1u : 0u);
    if (s.language) {
      EXPECT_EQ(a.nuLanguage, *s.language);
    }
    EXPECT_EQ(a.bInfoTextPresent, s.infoText.empty() ? 0u : 1u);
    if (!s.infoText.empty()) {
      // ASSERT leaves the function on a mismatch, so the range below is not built from a wrong
      // length.
      ASSERT_EQ(a.nuInfoTextLength, s.infoText.size());
      EXPECT_EQ(std::vector<uint8_t>(a.infoText, a.infoText + a.nuInfoTextLength), s.infoText);
    }
    EXPECT_EQ(a.nuBitResolution, s.bitResolution);
    EXPECT_EQ(a.nuMaxSampleRate, kRates[s.sampleRateCode]);
    EXPECT_EQ(a.nuTotalNumChannels, s.totalChannels);
    EXPECT_EQ(map.bOne2OneMapping, s.one2one ? 1u : 0u);
    EXPECT_EQ(map.bEmbeddedStereo, embeddedStereo(s) ? 1u : 0u);
    EXPECT_EQ(map.bEmbedded6Ch, embedded6Ch(s) ? 1u : 0u);
    if (s.one2one) {
      EXPECT_EQ(map.bSpeakerMaskEnabled, s.speakerMaskEnabled ? 1u : 0u);
      if (s.speakerMaskEnabled) {
        EXPECT_EQ(map.nuBitsPerSpeakerMask, s.bitsPerSpeakerMask);
        EXPECT_EQ(map.nuSpeakerActivityMask, s.speakerActivityMask);
      }
      size_t kept = 0;
      for (const SpeakerRemapSet &set : s.remapSets) {
        const int speakers = activityMaskSpeakers(set.layoutMask);
        // A set is dropped when its layout has more than six speakers or it has more than six
        // decoded channels. Dropped sets still have to be read, since the fields after them depend
        // on the position.
        if (speakers > 6 || set.decodedChannels > 6) continue;
        SCOPED_TRACE(testing::Message() << "kept remap set " << kept);
        EXPECT_EQ(map.speakerMapping.nuStandardLayoutMask[kept], set.layoutMask);
        EXPECT_EQ(map.speakerMapping.nuNumDecodedChannels[kept], set.decodedChannels);
        for (int spk = 0; spk < speakers; ++spk) {
          EXPECT_EQ(map.speakerMapping.nuRemapChannelMask[kept][spk], set.channelMasks[spk]);
          for (size_t i = 0; i < set.codes[spk].size(); ++i)
            EXPECT_EQ(map.speakerMapping.nuRemapCodes[kept][spk][i], set.codes[spk][i]);
        }
        ++kept;
      }
      EXPECT_EQ(map.speakerMapping.nuNumSpkrRemapSets, kept);
    } else {
      EXPECT_EQ(a.nuRepresentationType, s.representationType);
    }
    EXPECT_EQ(a.bDrcPresent, s.drcCode ? 1u : 0u);
    if (s.drcCode) {
      EXPECT_EQ(a.nuDrcCode, *s.drcCode);
    }
    // The stereo code depends on both the DRC code and the embedded stereo flag; a record can hold
    // one that is not written.
    if (s.drcCode && embeddedStereo(s)) {
      EXPECT_EQ(a.nuStereoDownmixDrcCode, s.stereoDrcCode);
    }
    EXPECT_EQ(a.bDialNormPresent, s.dialNormCode ? 1u : 0u);
    if (s.dialNormCode) {
      EXPECT_EQ(a.nuDialNormCode, *s.dialNormCode);
    }
  } else {
    // Without static fields these parts are absent from the descriptor, so each presence flag must
    // be 0 even when the asset held old values.
    EXPECT_EQ(a.bAssetTypePresent, 0u);
    EXPECT_EQ(a.bLanguagePresent, 0u);
    EXPECT_EQ(a.bInfoTextPresent, 0u);
    EXPECT_EQ(map.bOne2OneMapping, 0u);
    EXPECT_EQ(a.bDrcPresent, 0u);
    EXPECT_EQ(a.bDialNormPresent, 0u);
  }
  // Mixing data needs static fields, the substream's mix metadata and the record's own mixing.
  const bool mixingRead = desc.staticFields && desc.mixMetadata && s.mixing;
  if (mixingRead) {
    expectMixing(desc, s, a);
  } else {
    EXPECT_EQ(a.bMixMetadataPresent, 0u);
  }
  expectCoding(s, a);
  // The stream ID goes with lossless data, in component form (0x200) or as coding mode 1.
  const bool hasXll = (s.codingMode == 0 && (s.componentsMask & 0x200)) || s.codingMode == 1;
  if (hasXll) {
    EXPECT_EQ(a.nuStreamId, s.streamId);
  }
  // One-to-one mixing is the alternative to mixing metadata: it needs the same substream flags, a
  // one-to-one mapping and no s.mixing.
  const bool oneToOneRead = s.one2one && desc.staticFields && desc.mixMetadata && !s.mixing;
  EXPECT_EQ(a.bOneToOneMixing, oneToOneRead && s.oneToOneMixing ? 1u : 0u);
  if (oneToOneRead && s.oneToOneMixing) {
    EXPECT_EQ(a.bOneToOnePerChannelScale, s.oneToOneMixing->perChannelScale ? 1u : 0u);
    expectScaleCodes(desc, s.oneToOneMixing->scaleCodes, a.nuOneToOneScaleCodes);
  }
  EXPECT_EQ(a.bDecodeInSecondaryDecoder, s.decodeInSecondary ? 1u : 0u);
  EXPECT_EQ(a.bRev2DrcPresent, s.rev2Drc ? 1u : 0u);
  if (s.rev2Drc) {
    EXPECT_EQ(a.nuRev2DrcVersion, s.rev2Drc->version);
    ASSERT_EQ(a.nuRev2DrcCount, s.rev2Drc->gains.size());
    for (size_t i = 0; i < s.rev2Drc->gains.size(); ++i)
      EXPECT_EQ(a.nuRev2DrcGains[i], s.rev2Drc->gains[i]) << "gain " << i;
  }
}

void expectRoundTrip(const SubstreamRecord &desc) {
  const ParsedAssets p = parseAll(desc);
  // Without static fields the substream holds one asset, whatever the size of desc.assets.
  ASSERT_EQ(p.assets.size(), desc.staticFields ? desc.assets.size() : 1u);
  for (size_t k = 0; k < p.assets.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "asset " << k);
    expectAsset(desc, desc.assets[k], *p.assets[k], p.built.descriptorSize[k]);
  }
}

// Makes a remap set with one channel mask per speaker and one 5-bit code per set bit. For layout
// 0x03, three decoded channels and seed 3, the masks are 3, 6 and 9 & 7 = 1, and the codes for the
// first are 3 and 4.
SpeakerRemapSet remapSet(uint16_t layout, uint8_t decoded, uint8_t seed) {
  SpeakerRemapSet set;
  set.layoutMask = layout;
  set.decodedChannels = decoded;
  const int speakers = activityMaskSpeakers(layout);
  for (int spk = 0; spk < speakers; ++spk) {
    // For 32 channels the shift is avoided, as shifting a 32-bit value by 32 is undefined; 0u - 1u
    // then gives all ones.
    const uint32_t mask = (seed + 3u * spk) & ((decoded >= 32 ? 0u : (1u << decoded)) - 1u);
    set.channelMasks.push_back(mask);
    std::vector<uint8_t> codes;
    for (int i = 0; i < std::popcount(mask); ++i) codes.push_back(static_cast<uint8_t>((seed + i) & 31));
    set.codes.push_back(codes);
  }
  return set;
}

// Call this once the output masks and the channel fields are set, because the scale codes and mix
// maps are built from them. Both drcLimit and customDrc are filled, though drcControl decides
// which one is compared.
AssetRecord withMixing(const SubstreamRecord &desc, AssetRecord a, bool perChannel, uint8_t drcControl) {
  AssetMixing m;
  m.externalMix = true;
  m.postMixGainCode = 0x2A;
  m.drcControl = drcControl;
  m.drcLimit = 5;
  m.customDrc = 0xC3;
  m.perChannelScale = perChannel;
  m.scaleCodes = simpleScaleCodes(desc, perChannel, 7);
  m.mixMaps = simpleMixMaps(desc, a, 0x15);
  a.mixing = m;
  return a;
}

struct AssetCase {
  const char *name;
  SubstreamRecord desc;
};

std::vector<AssetCase> assetCases() {
  std::vector<AssetCase> cases;
  {
    SubstreamRecord s;
    s.staticFields = false;
    AssetRecord &a = s.assets[0];
    a.assetIndex = 3;
    a.codingMode = 2;
    a.lbrSize = 1234;
    a.lbrSyncDistanceCode = 2;
    a.decodeInSecondary = true;
    cases.push_back({"no_static_fields_lbr", s});
  }
  {
    SubstreamRecord s;
    s.longHeader = true;  // a long text needs the long header size field
    AssetRecord &a = s.assets[0];
    a.assetType = 9;
    a.language = 0x656E67;
    a.infoText.assign(480, 0);
    // Multiples of 7 wrap at 256, so entry 37 is 259 - 256 = 3, and the text contains zero and
    // non-ASCII bytes.
    for (size_t i = 0; i < a.infoText.size(); ++i) a.infoText[i] = static_cast<uint8_t>(i * 7);
    a.bitResolution = 32;
    a.sampleRateCode = 15;
    a.totalChannels = 2;
    a.speakerMaskEnabled = false;
    a.bitsPerSpeakerMask = 4;  // only a remap-free asset can rely on a stale width
    a.drcCode = 0x81;
    a.dialNormCode = 0x1F;
    a.stereoDrcCode = 0x55;  // not written: two channels have no embedded stereo
    cases.push_back({"descriptive_fields_long_text", s});
  }
  {
    SubstreamRecord s;
    AssetRecord &a = s.assets[0];
    a.infoText = {'x'};
    a.totalChannels = 6;
    a.embeddedStereo = true;
    a.embedded6Ch = true;  // not written for 6 channels
    a.speakerActivityMask = 0x000F;
    a.bitsPerSpeakerMask = 8;
    a.drcCode = 0x10;
    a.stereoDrcCode = 0xEE;
    // The second set is dropped for its eight speakers and the third for its seven decoded
    // channels, so the fourth ends up in slot 1.
    a.remapSets = {remapSet(0x0F, 6, 0x21), remapSet(0x4F, 6, 0x05), remapSet(0x06, 7, 0x7F),
                   remapSet(0x03, 3, 0x03)};
    cases.push_back({"six_channels_remap_sets_some_dropped", s});
  }
  {
    SubstreamRecord s;
    AssetRecord &a = s.assets[0];
    a.totalChannels = 8;
    a.embeddedStereo = true;
    a.embedded6Ch = true;
    a.speakerActivityMask = 0x004F;
    a.bitsPerSpeakerMask = 12;
    a.remapSets = {remapSet(0x04F, 32, 0x11), remapSet(0x001, 1, 0x01)};
    a.codingMode = 1;
    a.xllSize = 65536;
    a.assetSizeOverride = 100;
    a.xll = {true, 15, 32, 0xFFFFFFFFu, 0xFFFF};
    a.streamId = 5;
    cases.push_back({"eight_channels_lossless", s});
  }
  {
    SubstreamRecord s;
    s.longHeader = true;
    AssetRecord &a = s.assets[0];
    a.one2one = false;
    a.representationType = 1;
    a.totalChannels = 8;  // neither embedded flag is read without one-to-one mapping
    a.codingMode = 1;
    a.xllSize = 1 << 20;
    a.assetSizeOverride = 1 << 20;
    a.xll = {true, 3, 5, 17, (1 << 20) - 1};
    a.streamId = 7;
    cases.push_back({"not_one_to_one_long_lossless", s});
  }
  {
    SubstreamRecord s;
    s.assets.resize(4);
    for (uint8_t k = 0; k < 4; ++k) s.assets[k].assetIndex = k;
    s.assets[0].componentsMask = 0x210;
    s.assets[0].coreSize = 1000;
    s.assets[0].coreSyncDistanceCode = 3;
    s.assets[0].xllSize = 5000;
    s.assets[0].streamId = 2;
    // No core here, so XBR starts at 0 and X96 at 300.
    s.assets[1].componentsMask = 0x0A0;
    s.assets[1].xbrSize = 300;
    s.assets[1].x96Size = 4096;
    // All twelve bits are set, the two reserved ones included. The pieces start at 0, 16384,
    // 16386, 16389, 16393 and 16398.
    s.assets[2].componentsMask = 0xFFF;
    s.assets[2].coreSize = 16384;
    s.assets[2].xbrSize = 2;
    s.assets[2].xxchSize = 3;
    s.assets[2].x96Size = 4;
    s.assets[2].lbrSize = 5;
    s.assets[2].lbrSyncDistanceCode = 1;
    s.assets[2].xllSize = 65536;
    s.assets[2].assetSizeOverride = 65536;
    s.assets[2].xll = {true, 1, 8, 200, 77};
    s.assets[2].reserved400 = 0xFFFF;
    s.assets[2].reserved800 = 0x1234;
    s.assets[3].codingMode = 3;
    s.assets[3].auxSize = 99;
    s.assets[3].auxCodecId = 0xA7;
    s.assets[3].auxSyncDistance = 8;
    cases.push_back({"coding_components_and_auxiliary", s});
  }
  {
    SubstreamRecord s;
    s.mixMetadata = true;
    s.mixOutMasks = {0x0006, 0x004F, 0x000F, 0x0001};  // 2, 8 (dropped), 6, 1 speakers
    AssetRecord a;
    a.totalChannels = 8;
    a.embeddedStereo = true;
    a.embedded6Ch = true;
    a.speakerActivityMask = 0x004F;
    a.drcCode = 0x44;
    a.stereoDrcCode = 0x45;
    // Control 3 selects the custom DRC code; the next asset uses 1 and so gets the limit.
    s.assets = {withMixing(s, a, true, 3)};
    AssetRecord b;
    b.assetIndex = 1;
    b.totalChannels = 6;
    b.embeddedStereo = true;
    b.speakerActivityMask = 0x000F;
    s.assets.push_back(withMixing(s, b, false, 1));
    AssetRecord c;  // one-to-one mixing instead of mixing metadata
    c.assetIndex = 2;
    c.oneToOneMixing = AssetOneToOneMixing{true, simpleScaleCodes(s, true, 40)};
    s.assets.push_back(c);
    AssetRecord d;
    d.assetIndex = 3;
    d.oneToOneMixing = AssetOneToOneMixing{false, simpleScaleCodes(s, false, 60)};
    s.assets.push_back(d);
    cases.push_back({"mixing_metadata_four_configs_one_dropped", s});
  }
  {
    SubstreamRecord s;
    s.mixMetadata = true;
    s.bitsPerMixOutMask = 4;
    s.mixOutMasks = {0x0002};
    AssetRecord a;
    a.one2one = false;  // mixing metadata of a one-level asset, no one-to-one mixing
    a.totalChannels = 1;
    s.assets = {withMixing(s, a, true, 0)};
    AssetRecord b;
    b.assetIndex = 4;
    b.one2one = false;
    b.oneToOneMixing = AssetOneToOneMixing{true, simpleScaleCodes(s, true, 1)};  // not written
    s.assets.push_back(b);
    cases.push_back({"mixing_metadata_single_config", s});
  }
  for (uint8_t duration : {0, 1, 7}) {
    SubstreamRecord s;
    s.frameDurationCode = duration;
    AssetRecord &a = s.assets[0];
    AssetRev2Drc drc;
    drc.version = 0xA;
    // One gain per 256 units of frame duration. The values run 127, -127, 125, -125 and so on,
    // which covers both signs near the limits of int8_t.
    for (int i = 0; i < substreamFrameDuration(s) / 256; ++i)
      drc.gains.push_back(static_cast<int8_t>(i % 2 ? -128 + i : 127 - i));
    a.rev2Drc = drc;
    a.codingMode = 2;
    cases.push_back({"rev2_drc", s});
  }
  return cases;
}

TEST(SubstreamAsset, RoundTripsBuilderRecords) {
  for (const AssetCase &c : assetCases()) {
    SCOPED_TRACE(testing::Message() << c.name << " duration " << substreamFrameDuration(c.desc));
    expectRoundTrip(c.desc);
  }
}

// Offsets count present pieces alone. For mask 0x3F0, X96 starts at 100 + 20 + 30 = 150, LBR at
// 190 and XLL at 240; for 0x0A0, X96 follows XBR directly at 20.
TEST(SubstreamAsset, ComponentOffsetsFollowPresentComponents) {
  struct Case {
    uint16_t mask;
    uint32_t xllOffset, x96Offset, lbrOffset;
  };
  // core 100, XBR 20, XXCH 30, X96 40, LBR 50
  const Case cases[] = {{0x210, 100, 0, 0}, {0x0A0, 0, 20, 0}, {0x3F0, 240, 150, 190},
                        {0x300, 50, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mask);
    SubstreamRecord s;
    AssetRecord &a = s.assets[0];
    a.componentsMask = c.mask;
    a.coreSize = 100;
    a.xbrSize = 20;
    a.xxchSize = 30;
    a.x96Size = 40;
    a.lbrSize = 50;
    const ParsedAssets p = parseAll(s);
    const zorSubstreamCodingComponents &got = p.assets[0]->codingComponents;
    EXPECT_EQ(got.nuXllOffset, c.xllOffset);
    EXPECT_EQ(got.nuX96Offset, c.x96Offset);
    EXPECT_EQ(got.nuLbrOffset, c.lbrOffset);
    EXPECT_EQ(got.nuCoreOffset, 0u);
  }
}

// The width of a layout mask normally comes with the speaker mask. When that is switched off, the
// parser uses the width already in the asset, so parsing the second substream starts from the
// first result, and both records use 8 bits.
TEST(SubstreamAsset, LayoutMasksUseTheHeldWidthWithoutASpeakerMask) {
  SubstreamRecord s;
  AssetRecord a;
  a.bitsPerSpeakerMask = 8;
  a.speakerActivityMask = 0x0F;
  a.totalChannels = 6;
  s.assets = {a};
  AssetRecord b = a;
  b.speakerMaskEnabled = false;
  b.remapSets = {remapSet(0x0F, 6, 9), remapSet(0x06, 2, 1)};
  SubstreamRecord t = s;
  t.assets = {b};
  // The record holds the width of the first descriptor when the second is read.
  const ParsedAssets first = parseAll(s);
  const ParsedAssets second = parseAll(t, first.assets[0].get());
  expectAsset(t, b, *second.assets[0], second.built.descriptorSize[0]);
  EXPECT_EQ(second.assets[0]->one2OneMapChannels2Speakers.speakerMapping.nuNumSpkrRemapSets, 2);
}

// More than six decoded channels under mixing metadata: the rows past the
// sixth are read and dropped; everything after them still parses.
TEST(SubstreamAsset, MixingRowsBeyondSixChannelsAreReadAndDropped) {
  for (uint16_t channels : {7, 8, 32}) {
    SCOPED_TRACE(channels);
    SubstreamRecord s;
    s.longHeader = true;  // room for a 32-channel descriptor
    s.mixMetadata = true;
    // The first configuration has six speakers and is kept; the second has 25 and is dropped
    // whole.
    s.mixOutMasks = {0x000F, 0xFFFF};
    AssetRecord a;
    a.totalChannels = channels;
    a.embedded6Ch = true;
    a.embeddedStereo = true;
    a.speakerActivityMask = 0xFFFF;
    a = withMixing(s, a, true, 2);
    // The fields set from here on are read after the mixing rows, so a wrong number of bits taken
    // there would shift them and show up.
    a.componentsMask = 0x210;
    a.coreSize = 777;
    a.xllSize = 4321;
    a.xll = {true, 2, 3, 5, 99};
    a.streamId = 6;
    a.decodeInSecondary = true;
    a.rev2Drc = AssetRev2Drc{3, {-1, 1}};
    AssetRecord next;
    next.assetIndex = 1;
    next.codingMode = 3;
    next.auxSize = 12;
    s.assets = {a, next};
    expectRoundTrip(s);
  }
}

TEST(SubstreamAsset, DescriptorSizeDecidesWhereTheReaderEnds) {
  struct Case {
    const char *name;
    uint32_t padding;
    int sizeDelta;  // declared minus natural size
  };
  const Case cases[] = {{"exact", 0, 0},
                        {"reserved_bits", 13, 0},
                        {"oversized", 0, 40},
                        {"undersized", 0, -3},
                        {"one_byte", 0, -1000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SubstreamRecord s;
    s.mixMetadata = true;
    s.mixOutMasks = {0x0007};
    AssetRecord a;
    a.totalChannels = 6;
    a.speakerActivityMask = 0x0F;
    a.infoText.assign(30, 'a');
    a = withMixing(s, a, true, 1);
    a.paddingBits = c.padding;
    a.rev2Drc = AssetRev2Drc{1, {5, 6}};
    // Writes the descriptor once to a scratch writer to learn its natural size, from which the
    // declared size is set.
    AssetRecord probe = a;
    BitWriter w;
    writeAssetDescriptor(w, s, probe);
    const int natural = static_cast<int>(w.byteCount());
    // The lower bound of 1 turns the delta of -1000 into a one-byte descriptor.
    if (c.sizeDelta) a.sizeOverride = static_cast<uint32_t>(std::max(1, natural + c.sizeDelta));
    AssetRecord next;
    next.assetIndex = 6;
    next.codingMode = 1;
    next.xllSize = 999;
    next.streamId = 4;
    s.assets = {a, next};
    const ParsedAssets p = parseAll(s);  // checks both readers end at the declared ends
    EXPECT_EQ(p.assets[0]->nuDescriptorSize, p.built.descriptorSize[0]);
    // A descriptor cut short has fields with no dependable content, so just its size and end
    // position are checked; the next asset must still match in full.
    if (c.sizeDelta >= 0) expectAsset(s, a, *p.assets[0], p.built.descriptorSize[0]);
    expectAsset(s, next, *p.assets[1], p.built.descriptorSize[1]);
  }
}

TEST(SubstreamAsset, Rev2GainCountIsBoundedWithAStaleDuration) {
  SubstreamRecord s;
  s.staticFields = false;
  AssetRecord &a = s.assets[0];
  a.codingMode = 2;
  AssetRev2Drc drc;
  for (int i = 0; i < 40; ++i) drc.gains.push_back(static_cast<int8_t>(i - 20));
  a.rev2Drc = drc;
  const BuiltSubstream built = buildSubstream(s);
  SegmentBuffer buf(layoutBytes(built.bytes, Layout::kWords32), built.bytes.size() * 8);
  zorSubstreamHeader h{};
  // At one gain per 256 this stale duration asks for 16777215 gains. With static fields off the
  // substream carries no duration to replace it, so the asset parser itself must limit the count.
  h.staticFields.nuFrameDuration = 0xFFFFFF00u;  // left by something earlier
  ASSERT_EQ(zorSubstreamParse(&buf.segment(), &h), 1);
  zorBitstreamMoveToPosition(&buf.segment(), &h.descriptorPosition[0]);
  auto asset = std::make_unique<zorSubstreamAsset>();
  // Nonzero filler means a field the parser forgets to set cannot pass as zero.
  std::memset(asset.get(), 0x5A, sizeof *asset);
  ASSERT_EQ(zorSubstreamParseAsset(&buf.segment(), &h, asset.get()), 1);
  // Of the 40 gains written, 16 are kept, -20 to -5; the reader still moves past the rest to the
  // declared end.
  EXPECT_EQ(asset->nuRev2DrcCount, 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(asset->nuRev2DrcGains[i], i - 20);
  EXPECT_EQ(readerPos(buf.segment()),
            int64_t(built.descriptorBitPos[0]) + int64_t{built.descriptorSize[0]} * 8);
}

TEST(SubstreamAsset, FlagsOfAnEarlierDescriptorDoNotLinger) {
  SubstreamRecord rich;
  rich.mixMetadata = true;
  rich.mixOutMasks = {0x0F};
  AssetRecord a;
  a.assetType = 1;
  a.language = 2;
  a.infoText = {'a'};
  a.totalChannels = 6;
  a.embeddedStereo = true;
  a.drcCode = 1;
  a.dialNormCode = 2;
  a.componentsMask = 0x200;
  a = withMixing(rich, a, true, 3);
  a.decodeInSecondary = true;
  rich.assets = {a};
  const ParsedAssets first = parseAll(rich);

  SubstreamRecord plain;
  plain.staticFields = false;
  plain.assets[0].codingMode = 3;
  // The plain descriptor is parsed over a copy of the rich one, so a flag it does not carry must
  // be cleared by the parser.
  const ParsedAssets second = parseAll(plain, first.assets[0].get());
  expectAsset(plain, plain.assets[0], *second.assets[0], second.built.descriptorSize[0]);
  // A leftover pointer would lead into the first asset.
  EXPECT_EQ(second.assets[0]->pXllParams, nullptr);
  EXPECT_EQ(second.assets[0]->one2OneMapChannels2Speakers.bEmbeddedStereo, 0u);
  EXPECT_EQ(second.assets[0]->bPerChannelMainAudioScale, 0u);
}

TEST(SubstreamAsset, NullArgumentsAreReported) {
  OutputCapture out;
  zorBitstreamSegment seg{};
  zorSubstreamHeader h{};
  zorSubstreamAsset a{};
  EXPECT_EQ(zorSubstreamParseAsset(nullptr, &h, &a), 0);
  EXPECT_EQ(zorSubstreamParseAsset(&seg, nullptr, &a), 0);
  EXPECT_EQ(zorSubstreamParseAsset(&seg, &h, nullptr), 0);
  // The captured text is searched once after all three calls, so the return values are what cover
  // each null argument.
  EXPECT_NE(out.text().find("Assertion failed, reason"), std::string::npos);
}

}  // namespace
