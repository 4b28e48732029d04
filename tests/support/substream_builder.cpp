/*
 * Serialises a SubstreamRecord into one substream: header with asset descriptors, CRC, asset data
 * and trailing bytes. buildSubstream drives it and calls writeAssetDescriptor per asset, which
 * takes the bits from descriptorFields and fits them to the declared size. Sizes are known only
 * after their content, so their fields start as zero and are patched later. Input that fails a
 * check throws std::invalid_argument, but the override fields let a record declare sizes that
 * disagree with its content. The mix and scale helpers make maps in the shape the writer expects.
 */
#include "support/substream_builder.h"

#include <bit>
#include <stdexcept>
#include <string>

namespace zortest {

namespace {

void require(bool ok, const char *what) {
  if (!ok) throw std::invalid_argument(std::string("substream builder: ") + what);
}

// Coded value of a field stored as value + 1.
uint32_t minusOne(uint32_t value, int bits, const char *what) {
  // Zero is refused before the subtraction could wrap, and the 64-bit shift stays defined for a
  // width of 32. Five bits take 1 to 32, with 32 stored as 31.
  require(value >= 1 && value - 1 < (uint64_t{1} << bits), what);
  return value - 1;
}

void putFlag(BitWriter &w, bool flag) { w.put(flag ? 1 : 0, 1); }

void putScaleCodes(BitWriter &w, const ScaleCodes &codes) {
  for (const auto &config : codes)
    for (uint8_t c : config) w.put(c, 6);
}

void putXllParams(BitWriter &w, const XllParams &x, int sizeBits) {
  putFlag(w, x.sync);
  if (!x.sync) return;
  w.put(x.peakBufferCode, 4);
  w.put(minusOne(x.delayBits, 5, "XLL delay bits"), 5);
  // delayBits, just written, tells a reader how wide this value is: 10 is stored as 9 and ten bits
  // follow.
  w.put(x.initialDelay, x.delayBits);
  w.put(x.syncOffset, sizeBits);
}

void putSyncDistance(BitWriter &w, const std::optional<uint8_t> &code, int bits) {
  putFlag(w, code.has_value());
  if (code) w.put(*code, bits);
}

// The parts follow in ascending order of their mask bit with nothing else to mark them, so order
// and widths must stay. A mask of 0x210 gives the core size with its sync distance, then the XLL
// size and parameters. Bits below 0x010 bring no field.
void putCodingMode(BitWriter &w, const SubstreamRecord &desc, const AssetRecord &a) {
  const int sizeBits = substreamSizeBits(desc);
  w.put(a.codingMode, 2);
  switch (a.codingMode) {
    case 0:
      w.put(a.componentsMask, 12);
      if (a.componentsMask & 0x010) {
        w.put(minusOne(a.coreSize, 14, "core size"), 14);
        putSyncDistance(w, a.coreSyncDistanceCode, 2);
      }
      if (a.componentsMask & 0x020) w.put(minusOne(a.xbrSize, 14, "XBR size"), 14);
      if (a.componentsMask & 0x040) w.put(minusOne(a.xxchSize, 14, "XXCH size"), 14);
      if (a.componentsMask & 0x080) w.put(minusOne(a.x96Size, 12, "X96 size"), 12);
      if (a.componentsMask & 0x100) {
        w.put(minusOne(a.lbrSize, 14, "LBR size"), 14);
        putSyncDistance(w, a.lbrSyncDistanceCode, 2);
      }
      if (a.componentsMask & 0x200) {
        w.put(minusOne(a.xllSize, sizeBits, "XLL size"), sizeBits);
        putXllParams(w, a.xll, sizeBits);
      }
      if (a.componentsMask & 0x400) w.put(a.reserved400, 16);
      if (a.componentsMask & 0x800) w.put(a.reserved800, 16);
      break;
    case 1:
      w.put(minusOne(a.xllSize, sizeBits, "XLL size"), sizeBits);
      putXllParams(w, a.xll, sizeBits);
      break;
    case 2:
      w.put(minusOne(a.lbrSize, 14, "LBR size"), 14);
      putSyncDistance(w, a.lbrSyncDistanceCode, 2);
      break;
    case 3:
      w.put(minusOne(a.auxSize, 14, "aux size"), 14);
      w.put(a.auxCodecId, 8);
      putFlag(w, a.auxSyncDistance.has_value());
      if (a.auxSyncDistance) w.put(minusOne(*a.auxSyncDistance, 3, "aux sync distance"), 3);
      break;
    default:
      require(false, "coding mode");
  }
}

// A set flag counts only where descriptorFields writes its bit, so that on a two-channel asset it
// adds neither a stereo DRC code nor a mix level.
bool effectiveEmbeddedStereo(const AssetRecord &a) {
  return a.one2one && a.totalChannels > 2 && a.embeddedStereo;
}
bool effectiveEmbedded6Ch(const AssetRecord &a) {
  return a.one2one && a.totalChannels > 6 && a.embedded6Ch;
}

// The descriptor's fields, from the size field on, with a zero size field.
BitWriter descriptorFields(const SubstreamRecord &desc, const AssetRecord &a) {
  BitWriter w;
  w.put(0, 9);
  w.put(a.assetIndex, 3);
  // Without static fields the index is followed directly by the coding mode, and values such as
  // the channel count, remap sets and mixing are not written.
  if (desc.staticFields) {
    putFlag(w, a.assetType.has_value());
    if (a.assetType) w.put(*a.assetType, 4);
    putFlag(w, a.language.has_value());
    if (a.language) w.put(*a.language, 24);
    putFlag(w, !a.infoText.empty());
    if (!a.infoText.empty()) {
      w.put(minusOne(static_cast<uint32_t>(a.infoText.size()), 10, "info text length"), 10);
      w.putBytes(a.infoText);
    }
    w.put(minusOne(a.bitResolution, 5, "bit resolution"), 5);
    w.put(a.sampleRateCode, 4);
    w.put(minusOne(a.totalChannels, 8, "channel count"), 8);
    putFlag(w, a.one2one);
    if (a.one2one) {
      if (a.totalChannels > 2) putFlag(w, a.embeddedStereo);
      if (a.totalChannels > 6) putFlag(w, a.embedded6Ch);
      putFlag(w, a.speakerMaskEnabled);
      const int maskBits = a.bitsPerSpeakerMask;
      // Checked even with the speaker mask off, because the remap layout masks below use the same
      // width. Widths 4 to 16 are stored as 0 to 3.
      require(maskBits % 4 == 0 && maskBits >= 4 && maskBits <= 16, "bits per speaker mask");
      if (a.speakerMaskEnabled) {
        w.put(static_cast<uint32_t>(maskBits / 4 - 1), 2);
        w.put(a.speakerActivityMask, maskBits);
      }
      require(a.remapSets.size() <= 7, "remap set count");
      w.put(static_cast<uint32_t>(a.remapSets.size()), 3);
      for (const auto &set : a.remapSets) w.put(set.layoutMask, maskBits);
      for (const auto &set : a.remapSets) {
        const int speakers = activityMaskSpeakers(set.layoutMask);
        require(set.channelMasks.size() == static_cast<size_t>(speakers) &&
                    set.codes.size() == static_cast<size_t>(speakers),
                "remap set rows");
        w.put(minusOne(set.decodedChannels, 5, "decoded channels"), 5);
        for (int s = 0; s < speakers; ++s) {
          const uint32_t mask = set.channelMasks[s];
          w.put(mask, set.decodedChannels);
          // Codes belong only to mask bits inside the written width, so higher ones are cut before
          // counting: with 3 decoded channels 0b1101 becomes 0b101 and needs two codes. Width 32
          // is split off because shifting a 32-bit value by 32 is undefined.
          const uint32_t low =
              set.decodedChannels >= 32 ? mask : mask & ((uint32_t{1} << set.decodedChannels) - 1);
          require(set.codes[s].size() == static_cast<size_t>(std::popcount(low)), "remap codes");
          for (uint8_t c : set.codes[s]) w.put(c, 5);
        }
      }
    } else {
      w.put(a.representationType, 3);
    }
    putFlag(w, a.drcCode.has_value());
    if (a.drcCode) w.put(*a.drcCode, 8);
    putFlag(w, a.dialNormCode.has_value());
    if (a.dialNormCode) w.put(*a.dialNormCode, 5);
    if (a.drcCode && effectiveEmbeddedStereo(a)) w.put(a.stereoDrcCode, 8);
    if (desc.mixMetadata) {
      putFlag(w, a.mixing.has_value());
      if (a.mixing) {
        const AssetMixing &m = *a.mixing;
        putFlag(w, m.externalMix);
        w.put(m.postMixGainCode, 6);
        w.put(m.drcControl, 2);
        if (m.drcControl < 3)
          w.put(m.drcLimit, 3);
        else
          w.put(m.customDrc, 8);
        putFlag(w, m.perChannelScale);
        // The number of codes is not checked here: simpleScaleCodes gives the shape, one per
        // configuration or one per speaker of its mask.
        putScaleCodes(w, m.scaleCodes);
        require(m.mixMaps.size() == desc.mixOutMasks.size(), "mix map configurations");
        for (size_t c = 0; c < m.mixMaps.size(); ++c) {
          const int speakers = activityMaskSpeakers(desc.mixOutMasks[c]);
          for (const auto &level : m.mixMaps[c])
            for (const auto &row : level) {
              w.put(row.mask, speakers);
              for (uint8_t code : row.codes) w.put(code, 6);
            }
        }
      }
    }
  }
  putCodingMode(w, desc, a);
  const bool hasXll = (a.codingMode == 0 && (a.componentsMask & 0x200)) || a.codingMode == 1;
  if (hasXll) w.put(a.streamId, 3);
  // An alternative to the mixing block above, written only for a one2one asset that lacks it.
  if (a.one2one && desc.staticFields && desc.mixMetadata && !a.mixing) {
    putFlag(w, a.oneToOneMixing.has_value());
    if (a.oneToOneMixing) {
      putFlag(w, a.oneToOneMixing->perChannelScale);
      putScaleCodes(w, a.oneToOneMixing->scaleCodes);
    }
  }
  putFlag(w, a.decodeInSecondary);
  putFlag(w, a.rev2Drc.has_value());
  if (a.rev2Drc) {
    w.put(a.rev2Drc->version, 4);
    for (int8_t g : a.rev2Drc->gains) w.putSigned(g, 8);
  }
  for (uint32_t i = 0; i < a.paddingBits; ++i) w.put(0, 1);
  w.align(8);
  return w;
}

// Bytes the coding-mode sizes add up to (at least 1).
uint32_t impliedDataSize(const AssetRecord &a) {
  uint32_t n = 0;
  switch (a.codingMode) {
    case 0:
      if (a.componentsMask & 0x010) n += a.coreSize;
      if (a.componentsMask & 0x020) n += a.xbrSize;
      if (a.componentsMask & 0x040) n += a.xxchSize;
      if (a.componentsMask & 0x080) n += a.x96Size;
      if (a.componentsMask & 0x100) n += a.lbrSize;
      if (a.componentsMask & 0x200) n += a.xllSize;
      break;
    case 1: n = a.xllSize; break;
    case 2: n = a.lbrSize; break;
    default: n = a.auxSize; break;
  }
  // A mask may name no sized part, but a size of 0 can't be stored as size - 1.
  return n ? n : 1;
}

std::vector<uint8_t> assetData(const AssetRecord &a) {
  // With an override the data stays as given, even empty: an override of 500 without data declares
  // 500 bytes and appends none.
  if (!a.data.empty() || a.assetSizeOverride) return a.data;
  return std::vector<uint8_t>(impliedDataSize(a), 0);
}

uint32_t assetSize(const AssetRecord &a) {
  return a.assetSizeOverride ? *a.assetSizeOverride : static_cast<uint32_t>(assetData(a).size());
}

// Without static fields the header carries no counts, so one presentation and one asset are
// written even if the record lists more.
size_t presentationCount(const SubstreamRecord &s) { return s.staticFields ? s.presentations.size() : 1; }
size_t assetCount(const SubstreamRecord &s) { return s.staticFields ? s.assets.size() : 1; }

}  // namespace

// A bit can stand for one speaker or two: mask 0x0F counts 1 + 2 + 2 + 1 = 6. Bits above 15 are
// ignored.
int activityMaskSpeakers(uint32_t mask) {
  static constexpr int kSpeakers[16] = {1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1, 2, 1, 2};
  int n = 0;
  for (int b = 0; b < 16; ++b)
    if (mask & (1u << b)) n += kSpeakers[b];
  return n;
}

int substreamFrameDuration(const SubstreamRecord &desc) { return 512 * (desc.frameDurationCode + 1); }
int substreamSizeBits(const SubstreamRecord &desc) { return desc.longHeader ? 20 : 16; }

// The fields are built in a separate writer because their size, which stands first, is known only
// at the end. The caller's writer may stand inside a byte; whole bytes are then put at that bit
// position.
void writeAssetDescriptor(BitWriter &w, const SubstreamRecord &desc, const AssetRecord &asset) {
  BitWriter fields = descriptorFields(desc, asset);
  const uint32_t natural = static_cast<uint32_t>(fields.byteCount());
  const uint32_t declared = asset.sizeOverride ? *asset.sizeOverride : natural;
  // A natural size of 20 with an override of 12 stores 11 and emits 12 bytes; an override of 24
  // stores 23 and adds four zeros.
  fields.patch(0, minusOne(declared, 9, "descriptor size"), 9);
  // Exactly `declared` bytes: an undersized descriptor is cut, an oversized
  // one zero-filled.
  for (uint32_t i = 0; i < declared; ++i)
    w.put(i < natural ? fields.bytes()[i] : 0, 8);
}

BuiltSubstream buildSubstream(const SubstreamRecord &desc) {
  require(desc.substreamIndex < 4, "substream index");
  const size_t nPres = presentationCount(desc), nAssets = assetCount(desc);
  require(nPres >= 1 && nPres <= 8 && nPres <= desc.presentations.size(), "presentation count");
  require(nAssets >= 1 && nAssets <= 8 && nAssets <= desc.assets.size(), "asset count");
  const int hdrBits = desc.longHeader ? 12 : 8;
  const int sizeBits = substreamSizeBits(desc);

  BuiltSubstream out;
  BitWriter w;
  w.put(kSubstreamSync, 32);
  w.put(desc.userBits, 8);
  w.put(desc.substreamIndex, 2);
  putFlag(w, desc.longHeader);
  const size_t headerSizePos = w.bitCount();
  w.put(0, hdrBits);
  const size_t frameSizePos = w.bitCount();
  w.put(0, sizeBits);
  putFlag(w, desc.staticFields);
  if (desc.staticFields) {
    w.put(desc.refClockCode, 2);
    w.put(desc.frameDurationCode, 3);
    putFlag(w, desc.timeStamp.has_value());
    if (desc.timeStamp) {
      w.put(static_cast<uint32_t>(*desc.timeStamp >> 4), 32);
      w.put(static_cast<uint32_t>(*desc.timeStamp & 0xF), 4);
    }
    w.put(static_cast<uint32_t>(nPres - 1), 3);
    w.put(static_cast<uint32_t>(nAssets - 1), 3);
    for (size_t p = 0; p < nPres; ++p)
      w.put(desc.presentations[p].activeSubstreamMask, desc.substreamIndex + 1);
    // Asset masks follow only for the substreams selected: index 2 with mask 0b101 writes entries
    // 0 and 2.
    for (size_t p = 0; p < nPres; ++p)
      for (int s = 0; s <= desc.substreamIndex; ++s)
        if (desc.presentations[p].activeSubstreamMask & (1u << s))
          w.put(desc.presentations[p].activeAssetMask[s], 8);
    putFlag(w, desc.mixMetadata);
    if (desc.mixMetadata) {
      require(desc.bitsPerMixOutMask % 4 == 0 && desc.bitsPerMixOutMask >= 4 &&
                  desc.bitsPerMixOutMask <= 16,
              "bits per mix-out mask");
      require(!desc.mixOutMasks.empty() && desc.mixOutMasks.size() <= 4, "mix-out configurations");
      w.put(desc.mixAdjLevel, 2);
      w.put(static_cast<uint32_t>(desc.bitsPerMixOutMask / 4 - 1), 2);
      w.put(static_cast<uint32_t>(desc.mixOutMasks.size() - 1), 2);
      for (uint16_t m : desc.mixOutMasks) w.put(m, desc.bitsPerMixOutMask);
    }
  }
  for (size_t k = 0; k < nAssets; ++k)
    w.put(minusOne(assetSize(desc.assets[k]), sizeBits, "asset size"), sizeBits);
  for (size_t k = 0; k < nAssets; ++k) {
    out.descriptorBitPos.push_back(w.bitCount());
    writeAssetDescriptor(w, desc, desc.assets[k]);
    // Descriptors are written in whole bytes, so the difference divides by 8 even when the start
    // lies inside a byte.
    out.descriptorSize.push_back(static_cast<uint32_t>(w.bitCount() - out.descriptorBitPos.back()) / 8);
  }
  for (size_t p = 0; p < nPres; ++p) putFlag(w, desc.presentations[p].bcCore);
  for (size_t p = 0; p < nPres; ++p)
    if (desc.presentations[p].bcCore) {
      w.put(desc.presentations[p].bcCoreSubstreamIndex, 2);
      w.put(desc.presentations[p].bcCoreAssetIndex, 3);
    }
  for (uint32_t i = 0; i < desc.reservedHeaderBits; ++i) w.put(0, 1);
  w.align(8);
  // The two extra bytes are the CRC, which is not written yet.
  const uint32_t naturalHeader = static_cast<uint32_t>(w.byteCount()) + 2;
  const uint32_t headerSize = desc.headerSizeOverride ? *desc.headerSizeOverride : naturalHeader;
  require(desc.headerSizeOverride || naturalHeader <= (1u << hdrBits), "header too large");
  // Masking instead of minusOne lets an override take any value: in the 8-bit field 0 wraps to
  // 0xFF and 257 is stored as 0.
  w.patch(headerSizePos, (headerSize - 1) & ((1u << hdrBits) - 1), hdrBits);

  std::vector<std::vector<uint8_t>> data;
  uint32_t payload = 0;
  for (size_t k = 0; k < nAssets; ++k) {
    data.push_back(assetData(desc.assets[k]));
    // Counts the bytes that are really appended, so assetSizeOverride does not change the frame
    // size.
    payload += static_cast<uint32_t>(data.back().size());
  }
  const uint32_t naturalFrame =
      naturalHeader + payload + static_cast<uint32_t>(desc.trailing.size());
  const uint32_t frameSize = desc.frameSizeOverride ? *desc.frameSizeOverride : naturalFrame;
  require(desc.frameSizeOverride || naturalFrame <= (1u << sizeBits), "frame too large");
  // Both sizes must be patched before the CRC is taken, as they lie in the bytes it covers.
  w.patch(frameSizePos, (frameSize - 1) & ((1u << sizeBits) - 1), sizeBits);

  // The CRC covers the header from its sixth byte, so that the register over
  // the header including the CRC ends at zero.
  uint16_t crc = referenceCrc16(w.bytes().data() + 5, w.byteCount() - 5);
  if (desc.corruptCrc) crc ^= 1;
  w.put(crc, 16);

  out.bytes = w.bytes();
  // Offsets start from the real header length, so they point at the data in `bytes` even when
  // headerSizeOverride declares another.
  uint32_t offset = naturalHeader;
  for (size_t k = 0; k < nAssets; ++k) {
    out.assetOffset.push_back(offset);
    out.assetSize.push_back(assetSize(desc.assets[k]));
    out.bytes.insert(out.bytes.end(), data[k].begin(), data[k].end());
    offset += static_cast<uint32_t>(data[k].size());
  }
  out.bytes.insert(out.bytes.end(), desc.trailing.begin(), desc.trailing.end());
  out.headerSize = headerSize;
  out.frameSize = frameSize;
  return out;
}

std::vector<uint8_t> buildSubstreamFrame(std::vector<SubstreamRecord> specs, bool wordAligned) {
  std::vector<uint8_t> frame;
  for (SubstreamRecord &s : specs) {
    if (wordAligned) {
      // Built once to measure, then again, because the padding goes into trailing and so changes
      // the frame size and the CRC. 1030 bytes leave 2 over and get 2 more; 1032 get none.
      const size_t pad = (4 - buildSubstream(s).bytes.size() % 4) % 4;
      s.trailing.resize(s.trailing.size() + pad, 0);
    }
    const BuiltSubstream b = buildSubstream(s);
    frame.insert(frame.end(), b.bytes.begin(), b.bytes.end());
  }
  return frame;
}

// An 8-channel asset with both embedded mixes has three levels, of 8, 6 and 2 channels.
int assetMixLevels(const AssetRecord &a) {
  return 1 + (effectiveEmbedded6Ch(a) ? 1 : 0) + (effectiveEmbeddedStereo(a) ? 1 : 0);
}

int assetLevelChannels(const AssetRecord &a, int level) {
  if (level == 0) return a.totalChannels;
  if (level == 1 && effectiveEmbedded6Ch(a)) return 6;
  return 2;
}

std::vector<std::vector<std::vector<MixMapRow>>> simpleMixMaps(const SubstreamRecord &desc,
                                                               const AssetRecord &asset,
                                                               uint8_t code) {
  std::vector<std::vector<std::vector<MixMapRow>>> maps;
  for (uint16_t mask : desc.mixOutMasks) {
    const int speakers = activityMaskSpeakers(mask);
    auto &config = maps.emplace_back();
    for (int level = 0; level < assetMixLevels(asset); ++level) {
      auto &rows = config.emplace_back();
      for (int ch = 0; ch < assetLevelChannels(asset, level); ++ch) {
        MixMapRow row;
        if (speakers > 0) {
          // Channels take speakers from the highest bit down and wrap: with 6 speakers channel 0
          // gets bit 5, channel 5 bit 0 and channel 6 bit 5 again. The guard above avoids a
          // remainder by zero for an empty mask.
          row.mask = 1u << (speakers - 1 - ch % speakers);
          row.codes = {code};
        }
        rows.push_back(row);
      }
    }
  }
  return maps;
}

ScaleCodes simpleScaleCodes(const SubstreamRecord &desc, bool perChannel, uint8_t firstCode) {
  ScaleCodes codes;
  uint8_t next = firstCode;
  for (uint16_t mask : desc.mixOutMasks) {
    auto &config = codes.emplace_back();
    const int n = perChannel ? activityMaskSpeakers(mask) : 1;
    // The counter runs on across configurations and wraps within six bits: 62 is followed by 63,
    // then 0.
    for (int i = 0; i < n; ++i) config.push_back(static_cast<uint8_t>(next++ & 0x3F));
  }
  return codes;
}

std::vector<uint8_t> substreamCorePayload(uint32_t bytes) {
  // The three fields take 60 bits, aligned to 8 bytes, which sets the minimum; 16384 is the most
  // that 14 bits hold as bytes - 1.
  require(bytes >= 8 && bytes <= 16384, "core payload size");
  BitWriter w;
  w.put(kSubstreamCoreSync, 32);
  w.put(0, 14);
  w.put(bytes - 1, 14);
  w.align(8);
  std::vector<uint8_t> out = w.bytes();
  out.resize(bytes, 0);
  return out;
}

// Takes the data highest bit first and applies the polynomial when a bit differs from the
// register's top. Feeding the register's own value back, high byte first, makes the two equal each
// time, so a header followed by its CRC ends at zero.
uint16_t referenceCrc16(const uint8_t *data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i)
    for (int b = 7; b >= 0; --b) {
      const bool in = (data[i] >> b) & 1, top = (crc >> 15) & 1;
      crc = static_cast<uint16_t>(crc << 1);
      if (in != top) crc ^= 0x1021;
    }
  return crc;
}

}  // namespace zortest
