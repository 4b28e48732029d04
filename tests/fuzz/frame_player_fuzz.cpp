// Captured frames through the frame player's decode call, every sub-frame,
// with secondary audio on (the same bytes also handed in as the secondary
// frame): nothing may read or write outside the caller's frame or the
// player, no call may loop, whatever the bytes say. The first byte picks the
// configuration; the rest is cut into up to three frames at the sync words
// the input carries, decoded in turn by one player.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zor_debug.h"
#include "support/fuzz_support.h"
#include "zor_flib_print.h"
#include "zor_frame_player.h"

namespace {

void discard(const char *, size_t, void *) {}

void readOutput(const zorPCMDescriptor *out) {
  if (out == nullptr) return;
  if (out->numSamples > 512) __builtin_trap();
  for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (!(out->speakerMask & (1u << slot)) || !out->sampleBuffer[slot] || out->numSamples == 0) continue;
    volatile zorInt32 sink = out->sampleBuffer[slot][out->numSamples - 1];
    (void)sink;
  }
}

void decodeOne(ZORDecFramePlayerInstance *h, const uint8_t *data, size_t size, uint32_t inFlags,
               std::vector<std::vector<uint8_t>> &frames) {
  // The caller's frame holds exactly its bytes: the player must copy it. A
  // secondary frame the player parks stays the caller's until it is taken,
  // so every frame of the input lives until the player is destroyed.
  frames.emplace_back(data, data + size);
  std::vector<uint8_t> &frame = frames.back();
  zorUInt32 flags = inFlags;
  zorUInt32 secondaryFlags = 0;
  // A frame has at most 64 sub-frames; more calls would mean it never ends.
  for (int call = 0; call < 64; ++call) {
    zorPCMDescriptor *pcm = nullptr, *a = nullptr, *b = nullptr, *digital = nullptr;
    zorUInt8 lossless = 0, masks[4] = {0, 0, 0, 0};
    zorUInt32 reconfigure = 0, companion = 0, multiple = 0, upSample = 0, upRate = 0, detect = 1, detected = 0,
              changed = 0;
    zorInt32 substreamId = -1, presentation = -1;
    const bool secondary = secondaryFlags == 0;
    const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        h, frame.data(), static_cast<zorUInt32>(frame.size()), &flags, secondary ? frame.data() : nullptr,
        secondary ? static_cast<zorUInt32>(frame.size()) : 0, &secondaryFlags, &pcm, &a, &b, &digital, &lossless,
        &reconfigure, &companion, &multiple, &substreamId, &presentation, &upSample, &upRate, &detect, &detected,
        masks, &changed);
    if (rc != 0) return;
    readOutput(pcm);
    readOutput(a);
    readOutput(b);
    readOutput(digital);
    if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) return;
    flags = 0;
  }
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zor_flib_set_output_sink(&discard, nullptr);
  if (size < 5) return 0;
  const uint8_t cfg = data[0];
  ZORDecFramePlayerInstance *h = nullptr;
  if (ZORDecFramePlayer_SAPI_Create(&h) != 0) {
    ZORDecFramePlayer_SAPI_Destroy(h);
    return 0;
  }
  zorDebugDisableAllPriorities();
  ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
  if (cfg & 0x01) ZORDecFramePlayer_SAPI_Config_EnableLossyMode(h);
  if (cfg & 0x02) ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(h, 1);
  ZORDecFramePlayer_SAPI_Config_Init_PlayerDecOut(h, (cfg >> 2) & 3);
  if (cfg & 0x10) ZORDecFramePlayer_SAPI_Config_Init_DecodeOnlyCore(h);
  if (cfg & 0x20) ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, 100);
  static const zorUInt32 kSpeakerOut[4] = {0, 0x2, 0xF, 0x7};
  ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, kSpeakerOut[(cfg >> 6) & 3]);

  std::vector<std::vector<uint8_t>> kept;
  kept.reserve(3);
  zortest::forEachSyncFrame(data + 1, size - 1, 3, [&](const uint8_t *frame, size_t bytes, int index) {
    decodeOne(h, frame, bytes, index == 1 ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0, kept);
  });
  ZORDecFramePlayer_SAPI_Destroy(h);
  zor_flib_set_output_sink(nullptr, nullptr);
  return 0;
}
