// Test support: writes extension-substream headers and asset descriptors from
// field records, so that a test states a substream as data.
//
// Values are given as the parser stores them (sizes in bytes, counts, widths
// in bits); the builder writes the coded form (value - 1 where the syntax
// stores a value plus one). Sizes, the header CRC and the asset sizes are
// computed unless a test overrides them to build a broken substream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/bit_writer.h"

namespace zortest {

inline constexpr uint32_t kSubstreamSync = 0x64582025u;
// Sync word of a core frame carried inside an extension substream asset.
inline constexpr uint32_t kSubstreamCoreSync = 0x02B09261u;

// Speaker count of a 16-bit speaker-activity mask (builder's own table).
int activityMaskSpeakers(uint32_t mask);

struct SubstreamPresentation {
  uint8_t activeSubstreamMask = 1;         // substream index + 1 bits
  std::array<uint8_t, 4> activeAssetMask{1, 0, 0, 0};  // per substream index
  bool bcCore = false;                     // backward-compatible core present
  uint8_t bcCoreSubstreamIndex = 0;        // 2 bits
  uint8_t bcCoreAssetIndex = 0;            // 3 bits
};

struct SpeakerRemapSet {
  uint16_t layoutMask = 0;        // speaker-activity mask of the set
  uint8_t decodedChannels = 1;    // 1..32
  // One entry per speaker of the layout (activityMaskSpeakers(layoutMask)):
  // the mask of decoded channels feeding it (decodedChannels bits) and one
  // 5-bit code per set bit among those bits.
  std::vector<uint32_t> channelMasks;
  std::vector<std::vector<uint8_t>> codes;
};

struct MixMapRow {
  uint32_t mask = 0;           // as many bits as the mix-out configuration has speakers
  std::vector<uint8_t> codes;  // one 6-bit code per set bit
};

// Per coded mix-out configuration of the header, in stream order: one code
// (not per channel) or one per speaker of the configuration.
using ScaleCodes = std::vector<std::vector<uint8_t>>;

struct AssetMixing {
  bool externalMix = false;
  uint8_t postMixGainCode = 0;  // 6 bits
  uint8_t drcControl = 0;       // 2 bits
  uint8_t drcLimit = 0;         // 3 bits, written for control 0..2
  uint8_t customDrc = 0;        // 8 bits, written for control 3
  bool perChannelScale = false;
  ScaleCodes scaleCodes;
  // [coded configuration][downmix level][decoded channel]
  std::vector<std::vector<std::vector<MixMapRow>>> mixMaps;
};

struct XllParams {
  bool sync = false;
  uint8_t peakBufferCode = 0;  // 4 bits (stored x 16)
  uint8_t delayBits = 1;       // 1..32
  uint32_t initialDelay = 0;   // delayBits bits
  uint32_t syncOffset = 0;     // frame-size field width
};

struct AssetOneToOneMixing {
  bool perChannelScale = false;
  ScaleCodes scaleCodes;
};

struct AssetRev2Drc {
  uint8_t version = 0;         // 4 bits
  std::vector<int8_t> gains;   // written as given (frame duration / 256 of them)
};

struct AssetRecord {
  uint8_t assetIndex = 0;  // 3 bits
  // Static fields (written only when the header has them).
  std::optional<uint8_t> assetType;     // 4 bits
  std::optional<uint32_t> language;     // 24 bits
  std::vector<uint8_t> infoText;        // 1..1024 bytes, absent when empty
  uint8_t bitResolution = 24;           // 1..32
  uint8_t sampleRateCode = 12;          // 4 bits
  uint16_t totalChannels = 2;           // 1..256
  bool one2one = true;
  bool embeddedStereo = false;          // written for one-to-one, > 2 channels
  bool embedded6Ch = false;             // written for one-to-one, > 6 channels
  bool speakerMaskEnabled = true;
  uint8_t bitsPerSpeakerMask = 16;      // 4, 8, 12, 16; also the remap layout width
  uint16_t speakerActivityMask = 0x2;
  std::vector<SpeakerRemapSet> remapSets;  // 0..7
  uint8_t representationType = 0;      // 3 bits, not one-to-one
  std::optional<uint8_t> drcCode;
  std::optional<uint8_t> dialNormCode;  // 5 bits
  uint8_t stereoDrcCode = 0;            // written with DRC and embedded stereo
  std::optional<AssetMixing> mixing;    // written when the header enables mix metadata

  uint8_t codingMode = 0;
  // Mode 0.
  uint16_t componentsMask = 0x010;  // 12 bits
  uint16_t coreSize = 1;            // 1..16384
  std::optional<uint8_t> coreSyncDistanceCode;  // 2 bits, present when set
  uint16_t xbrSize = 1, xxchSize = 1;  // 1..16384
  uint16_t x96Size = 1;                // 1..4096
  uint16_t lbrSize = 1;                // modes 0 and 2
  std::optional<uint8_t> lbrSyncDistanceCode;
  uint32_t xllSize = 1;                // modes 0 and 1, frame-size field width
  XllParams xll;
  uint16_t reserved400 = 0, reserved800 = 0;
  // Mode 3.
  uint16_t auxSize = 1;
  uint8_t auxCodecId = 0;
  std::optional<uint8_t> auxSyncDistance;  // 1..8 frames, present when set

  uint8_t streamId = 0;  // written with XLL data
  std::optional<AssetOneToOneMixing> oneToOneMixing;
  bool decodeInSecondary = false;
  std::optional<AssetRev2Drc> rev2Drc;

  // Descriptor layout control: extra zero bits after the fields (an
  // oversized body) and a size to declare instead of the computed one.
  uint32_t paddingBits = 0;
  std::optional<uint32_t> sizeOverride;  // bytes, 1..512

  // The asset's data bytes. Left empty, zero bytes of the size the coding
  // mode's sizes add up to (at least 1) are written.
  std::vector<uint8_t> data;
  // Declared size instead of the data's; the data is then written as given.
  std::optional<uint32_t> assetSizeOverride;
};

struct SubstreamRecord {
  uint8_t userBits = 0;
  uint8_t substreamIndex = 0;
  bool longHeader = false;  // header size type 1: 12/20-bit fields
  bool staticFields = true;
  uint8_t refClockCode = 2;
  uint8_t frameDurationCode = 0;  // duration 512 x (code + 1)
  std::optional<uint64_t> timeStamp;  // 36 bits
  std::vector<SubstreamPresentation> presentations{SubstreamPresentation{}};  // 1..8
  bool mixMetadata = false;
  uint8_t mixAdjLevel = 0;           // 2 bits
  uint8_t bitsPerMixOutMask = 16;    // 4, 8, 12, 16
  std::vector<uint16_t> mixOutMasks{0x2};  // 1..4 coded configurations
  std::vector<AssetRecord> assets{AssetRecord{}};  // 1..8

  uint32_t reservedHeaderBits = 0;  // zero bits before the header's byte alignment
  std::optional<uint32_t> headerSizeOverride;  // bytes
  std::optional<uint32_t> frameSizeOverride;   // bytes
  bool corruptCrc = false;                     // flips the CRC's last bit
  std::vector<uint8_t> trailing;               // bytes after the asset data, inside the frame
};

struct BuiltSubstream {
  std::vector<uint8_t> bytes;  // stream order; header, asset data, trailing bytes
  uint32_t headerSize = 0;
  uint32_t frameSize = 0;
  std::vector<size_t> descriptorBitPos;  // first bit of each descriptor
  std::vector<uint32_t> descriptorSize;  // declared bytes of each descriptor
  std::vector<uint32_t> assetOffset;     // byte offset of each asset's data
  std::vector<uint32_t> assetSize;       // declared size of each asset's data
};

int substreamFrameDuration(const SubstreamRecord &desc);
// Bits per frame-size field: 16 short, 20 long.
int substreamSizeBits(const SubstreamRecord &desc);

// Writes one asset descriptor (its fields, padding and declared size) at the
// writer's position.
void writeAssetDescriptor(BitWriter &w, const SubstreamRecord &desc, const AssetRecord &asset);

BuiltSubstream buildSubstream(const SubstreamRecord &desc);

// A frame of substreams back to back. With wordAligned, each substream gets
// zero trailing bytes (inside its frame size) up to a multiple of 4 bytes,
// so that every substream and the next frame start on a word.
std::vector<uint8_t> buildSubstreamFrame(std::vector<SubstreamRecord> specs, bool wordAligned);

// Helpers for consistent records.
// Mix map rows for every level of an asset and every coded configuration of
// the header, each channel feeding speaker (channel % speakers) with code
// `code`.
std::vector<std::vector<std::vector<MixMapRow>>> simpleMixMaps(const SubstreamRecord &desc,
                                                               const AssetRecord &asset,
                                                               uint8_t code);
// Scale codes for every coded configuration: one code, or one per speaker.
ScaleCodes simpleScaleCodes(const SubstreamRecord &desc, bool perChannel, uint8_t firstCode);
// Number of downmix levels of an asset's mixing metadata.
int assetMixLevels(const AssetRecord &asset);
int assetLevelChannels(const AssetRecord &asset, int level);

// A core frame header with the substream-core sync and a 14-bit frame size,
// padded to `bytes` (at least 8): the backward-compatible core data of an asset.
std::vector<uint8_t> substreamCorePayload(uint32_t bytes);

// The builder's own CRC-16 (polynomial 0x1021, MSB first), bit by bit.
uint16_t referenceCrc16(const uint8_t *data, size_t length, uint16_t crc = 0xFFFF);

}  // namespace zortest
