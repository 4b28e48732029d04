// Captured frames through the segmenter, the CA decoder and its downmix
// stage, as the player drives them: nothing may read or write outside the frame, the decoder's
// memory or its channel buffers, whatever the bytes say. The first byte
// picks the configuration; the rest is cut into up to three frames at the
// sync words the input carries, decoded in turn by one decoder.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/zor_debug.h"
#include "core/zor_ca_decoder.h"
#include "player/zor_segmenter.h"
#include "support/fuzz_support.h"

namespace {

struct State {
  std::vector<uint8_t> memory = std::vector<uint8_t>(zorCADecoder_GetSizeOf(nullptr));
  zorCADecoderInstance *inst = nullptr;
  zorDecoderConfig config{};
  zorSegmentedFrame seg{};
  zorPreviousFrame prev{};
};

void decodeOne(State &s, const uint8_t *data, size_t size) {
  std::vector<zorUInt32> words((size + 3) / 4 + 2, 0);
  std::memcpy(words.data(), data, size);
  zorBitstreamSegment frame;
  zorBitstreamInitSegment(words.data(), static_cast<zorUInt32>((size + 3) / 4), &frame);
  const zorBitstreamPosition end{static_cast<zorUInt32>(size / 4), static_cast<zorUInt8>((size % 4) * 8)};
  zorBitstreamSetEndToPosition(&frame, &end);
  zorSegmentFrame(&s.seg, &frame, s.config.activatedAssetsFlag, s.config.activatedAssetMasks);
  if (s.seg.nuSelectedAssets == 0) return;
  zorAssetSegments *asset = &s.seg.assets[0];
  zorUInt32 total = 0;
  s.inst->frameFailed = 0;
  if (!zorCAFrameParser(s.inst, asset, &total, 0, &s.prev, 0)) return;
  if (total > 64) __builtin_trap();
  zorPCMDescriptor *out = nullptr;
  for (zorUInt32 k = 0; k < total; ++k) {
    zorDecodeSubSubFrame(s.inst, &s.prev, asset, 0, &out);
    if (!out || out->numSamples > 512) __builtin_trap();
    // The downmix stage, as the player's downmix control runs it (the
    // lossless output stage with it).
    zorCoreOutputStage stage{};
    zorCoreOutputPrevious previous{};
    zorCADecoderOutputStage(s.inst, &stage);
    zorCADecoderOutputPrevious(&s.prev, &previous);
    zorUInt32 changed = 0;
    zorDecoderPerformDownmix(&stage, &previous, asset, total, out, &changed);
    if (out->numSamples > 512) __builtin_trap();
    for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
      if (!(out->speakerMask & (1u << slot)) || !out->sampleBuffer[slot]) continue;
      volatile zorInt32 sink = out->sampleBuffer[slot][out->numSamples ? out->numSamples - 1 : 0];
      (void)sink;
    }
  }
  zorRecordPreviousFrameDetails(&s.prev, ZOR_DECODER_TYPE_CA, s.inst, asset, out, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zorDebugDisableAllPriorities();
  if (size < 5) return 0;
  static auto state = std::make_unique<State>();
  State &s = *state;
  const uint8_t cfg = data[0];
  zorCADecoder_Create(&s.inst, s.memory.data(), nullptr, nullptr, nullptr);
  std::memset(&s.config, 0, sizeof s.config);
  zorDecoderInitConfig(&s.config);
  s.config.mode = cfg & 1;
  s.config.max6ChannelMode = (cfg >> 1) & 1;
  s.config.coreInterpolationX2 = (cfg >> 2) & 1;
  s.config.force24BitLfeSynthesis = (cfg >> 3) & 1;
  static const zorUInt32 kSpeakerOut[4] = {0, 0x6, 0x3F, 0x1F};
  s.config.speakerOutMask = kSpeakerOut[(cfg >> 4) & 3];
  if (zorInitialiseDecoder(s.inst, &s.config) != 1) return 0;
  std::memset(&s.seg, 0, sizeof s.seg);
  std::memset(&s.prev, 0, sizeof s.prev);
  zorSegmentFrameInit(&s.seg, -1, -1, 0, 0, (cfg >> 6) & 1, s.config.max6ChannelMode);

  zortest::forEachSyncFrame(data + 1, size - 1, 3,
                            [&](const uint8_t *frame, size_t bytes, int) { decodeOne(s, frame, bytes); });
  return 0;
}
