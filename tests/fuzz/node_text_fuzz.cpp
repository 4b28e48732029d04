// Arbitrary driver-node texts and substream header records through the
// node read, the presentation table build, the node write and the platform
// selection.
//
// Input: 1 control byte (bit 0 multi-asset decode, bits 1-2 the asset's LBR
// and XLL presence, bits 3-7 the number of selected assets), then 4 x 12
// bytes of header records (valid, substream index, presentations, static
// fields, mixing metadata, then per presentation pairs of substream mask and
// asset mask bytes, bc core fields), then the node text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "player/zor_driver_node.h"
#include "player/zor_presentation.h"
#include "player/zor_segmenter.h"
#include "zor_flib_print.h"

namespace {

constexpr size_t kHeaderBytes = 12;

void discard(const char *, size_t, void *) {}

void fillHeader(zorSubstreamHeader &h, const uint8_t *b) {
  h.bValid = b[0] & 1;
  h.nuSubstreamIndex = b[1] & 3;
  h.nuNumAudioPresentations = b[2];  // unchecked: the step must bound it
  h.bStaticFieldsPresent = b[3] & 1;
  h.staticFields.mixMetaData.bMixMetadataEnabled = b[4] & 1;
  for (int p = 0; p < ZOR_SUBSTREAM_MAX_AUDIO_PRESENTATIONS; ++p) {
    h.staticFields.nuActiveSubstreamMask[p] = b[5 + (p % 3)];
    for (int i = 0; i < 4; ++i) h.staticFields.nuActiveAssetMask[p][i] = b[5 + ((p + i) % 5)];
    h.bBcCorePresent[p] = b[10] >> (p % 8) & 1;
    h.nuBcCoreSubstreamIndex[p] = b[11] & 3;
    h.nuBcCoreAssetIndex[p] = b[11] >> 2 & 7;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  constexpr size_t kPrefix = 1 + 4 * kHeaderBytes;
  if (size < kPrefix) return 0;
  zor_flib_set_output_sink(discard, nullptr);

  static auto seg = std::make_unique<zorSegmentedFrame>();
  static auto node = std::make_unique<zorDriverMemoryNode>();
  std::memset(node.get(), 0, sizeof *node);
  const size_t textBytes = size - kPrefix < sizeof node->text ? size - kPrefix : sizeof node->text;
  std::memcpy(node->text, data + kPrefix, textBytes);
  node->textBytes = static_cast<zorUInt32>(textBytes);
  zorDriverNodeUseMemory(node.get());

  std::memset(seg->substreams, 0, sizeof seg->substreams);
  for (int s = 0; s < 4; ++s) fillHeader(seg->substreams[s], data + 1 + s * kHeaderBytes);
  seg->nuSelectedAssets = data[0] >> 3;
  zorAssetSegments asset{};
  asset.bPresent[ZOR_ASSET_LBR] = data[0] >> 1 & 1;
  asset.bPresent[ZOR_ASSET_XLL] = data[0] >> 2 & 1;

  zorPresentationState state;
  std::memset(&state, 0, sizeof state);
  zorUInt32 ssid = 0, apid = 0;
  zorUInt8 masks[4] = {};
  // Twice: the second pass meets a built table and a remembered selection.
  for (int pass = 0; pass < 2; ++pass) {
    zorPresentationExchange(&state, seg.get(), &asset, data[0] & 1, &ssid, &apid, masks);
    if (state.numEntries > ZOR_PRESENTATION_MAX_ENTRIES || ssid > 3 || apid > 7) __builtin_trap();
    for (zorUInt32 i = 0; i < node->writeCount && i < ZOR_DRIVER_MEMORY_NODE_WRITES; ++i)
      if (node->writeBytes[i] > ZOR_EXCHANGE_WRITE_BYTES) __builtin_trap();
  }
  zorInt32 count = -1;
  zork3_get_exchange_info(nullptr, &count, nullptr, nullptr, nullptr, nullptr);
  if (count < 0 || count > ZOR_PRESENTATION_MAX_ENTRIES) __builtin_trap();
  zorDriverNodeUseMemory(nullptr);
  zor_flib_set_output_sink(nullptr, nullptr);
  return 0;
}
