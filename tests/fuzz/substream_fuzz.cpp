// Arbitrary bytes after a substream sync word through the header parse and
// every asset descriptor parse.
//
// Input: one control byte, then the substream after its sync word.
//   bit 0: write a correct header CRC, so that mutations reach the fields
//   bit 1: start from records filled with 0xFF (stale values of an earlier
//          parse) instead of zeroes
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_substream.h"
#include "common/zor_substream_asset.h"
#include "support/bit_writer.h"
#include "support/substream_builder.h"

namespace {

void fixHeaderCrc(std::vector<uint8_t> &bytes) {
  if (bytes.size() < 8) return;
  const bool longHeader = (bytes[5] >> 5) & 1;
  uint32_t size;
  if (longHeader)
    size = ((bytes[5] & 0x1Fu) << 7 | bytes[6] >> 1) + 1;
  else
    size = ((bytes[5] & 0x1Fu) << 3 | bytes[6] >> 5) + 1;
  if (size < 8 || size > bytes.size()) return;
  const uint16_t crc = zortest::referenceCrc16(bytes.data() + 5, size - 7);
  bytes[size - 2] = static_cast<uint8_t>(crc >> 8);
  bytes[size - 1] = static_cast<uint8_t>(crc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  std::vector<uint8_t> bytes = {0x64, 0x58, 0x20, 0x25};
  bytes.insert(bytes.end(), data + 1, data + size);
  if (control & 1) fixHeaderCrc(bytes);

  zortest::SegmentBuffer buf(zortest::layoutBytes(bytes, zortest::Layout::kWords32),
                             bytes.size() * 8);
  const int fill = (control & 2) ? 0xFF : 0x00;
  auto header = std::make_unique<zorSubstreamHeader>();
  auto asset = std::make_unique<zorSubstreamAsset>();
  std::memset(header.get(), fill, sizeof *header);
  std::memset(asset.get(), fill, sizeof *asset);

  zorBitstreamSegment &seg = buf.segment();
  if (!zorSubstreamParse(&seg, header.get())) return 0;
  if (header->nuNumAssets < 1 || header->nuNumAssets > ZOR_SUBSTREAM_MAX_AUDIO_ASSETS) __builtin_trap();
  if (seg.bitsLeft < 0) __builtin_trap();
  for (uint32_t k = 0; k < header->nuNumAssets; ++k) {
    zorBitstreamMoveToPosition(&seg, &header->descriptorPosition[k]);
    zorSubstreamParseAsset(&seg, header.get(), asset.get());
    if (seg.bitsLeft < 0) __builtin_trap();
    const zorSubstreamOne2OneMap &map = asset->one2OneMapChannels2Speakers;
    if (header->bStaticFieldsPresent && map.bOne2OneMapping &&
        map.speakerMapping.nuNumSpkrRemapSets >= ZOR_SUBSTREAM_ASSET_MAX_SPEAKER_REMAP_SETS)
      __builtin_trap();
    if (asset->bRev2DrcPresent && asset->nuRev2DrcCount > ZOR_SUBSTREAM_ASSET_MAX_REV2_DRC_GAINS)
      __builtin_trap();
  }
  return 0;
}
