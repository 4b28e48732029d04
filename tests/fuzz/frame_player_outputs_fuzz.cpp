// The frame player's output stages: frames through the decode call, and PCM
// through the post-process call: nothing may read or write outside the frame, the
// player's memory or the buffers its outputs describe, whatever the bytes
// say. The first byte picks the configuration (bit 0: extra downmix outputs
// A and B in stereo, bit 1: 16-bit output, bit 2: fade-in at the start,
// bit 3: the post-process call on a descriptor made from the next bytes,
// bits 4 to 7: S/PDIF output, trans-encoding, primary-only decoding and the
// six-channel mode, so that core pass-through is reached as well); the rest
// is cut into up to three frames at the sync words it carries.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/zor_debug.h"
#include "spdif_output/zor_spdif_output.h"
#include "support/fuzz_support.h"
#include "zor_flib_print.h"
#include "zor_frame_player.h"

namespace {

void discard(const char *, size_t, void *) {}

/* Touches the last word of both digital-output channels. */
void touchDigital(const zorPCMDescriptor *d) {
  if (d == nullptr || d->numSamples == 0) return;
  if (d->numSamples > ZOR_SPDIF_BUFFER_WORDS) __builtin_trap();
  for (int slot = ZOR_PCM_SLOT_L; slot <= ZOR_PCM_SLOT_R; ++slot) {
    if (d->sampleBuffer[slot] == nullptr) continue;
    volatile zorInt32 sink = d->sampleBuffer[slot][d->numSamples - 1];
    (void)sink;
  }
}

/* Touches the last sample of every present slot the descriptor describes. */
void touch(const zorPCMDescriptor *d) {
  if (d == nullptr) return;
  if (d->numSamples > 512) __builtin_trap();
  for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (!(d->speakerMask >> slot & 1u) || d->sampleBuffer[slot] == nullptr || d->numSamples == 0) continue;
    volatile zorInt32 sink = d->sampleBuffer[slot][d->numSamples - 1];
    (void)sink;
  }
}

void decodeOne(ZORDecFramePlayerInstance *player, const uint8_t *data, size_t size) {
  std::vector<uint8_t> frame(data, data + size);
  zorUInt32 flags = 0;
  for (int call = 0; call < 64; ++call) {
    zorPCMDescriptor *out = nullptr, *a = nullptr, *b = nullptr, *digital = nullptr;
    const zorInt32 rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        player, frame.data(), static_cast<zorUInt32>(frame.size()), &flags, nullptr, 0, nullptr, &out, &a, &b,
        &digital, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr);
    if (rc != 0) return;
    touch(out);
    touch(a);
    touch(b);
    touchDigital(digital);
    if (!(flags & ZOR_FRAME_PLAYER_FLAG_MORE)) return;
    flags = 0;
  }
}

/* A 5.1-sized descriptor whose count, widths and rates come from the bytes. */
void postProcess(ZORDecFramePlayerInstance *player, const uint8_t *data, size_t size) {
  static zorInt32 buffers[8][600];
  zorPCMDescriptor d{};
  if (size < 12) return;
  d.speakerMask = (uint32_t{data[0]} | uint32_t{data[1]} << 8) & 0x7FF;
  d.numSamples = (uint32_t{data[2]} | uint32_t{data[3]} << 8) % 640;
  int k = 0;
  for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS && k < 8; ++slot) {
    if (!(d.speakerMask >> slot & 1u)) continue;
    d.sampleBuffer[slot] = buffers[k];
    d.bitWidth[slot] = data[4 + k % 8] % 40;
    d.sampleRate[slot] = 48000u * (1 + data[5 + k % 7] % 9);
    for (int i = 0; i < 600; ++i) buffers[k][i] = static_cast<zorInt32>(uint32_t{data[i % size]} * 0x10101u);
    ++k;
  }
  if (k < 8 && data[11] & 1) d.speakerMask |= 1u << 12;  // a present slot without a buffer
  zorPCMDescriptor *out = nullptr, *a = nullptr, *b = nullptr, *digital = nullptr;
  if (ZORDecFramePlayer_SAPI_PostProcessPCM(player, &d, &out, &a, &b, &digital) == 0) {
    touch(out);
    touch(a);
    touch(b);
    touchDigital(digital);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zor_flib_set_output_sink(&discard, nullptr);
  if (size < 5) return 0;
  ZORDecFramePlayerInstance *player = nullptr;
  if (ZORDecFramePlayer_SAPI_Create(&player) != 0) return 0;
  // The player's configuration turns every debug priority on.
  zorDebugDisableAllPriorities();
  const uint8_t cfg = data[0];
  if (cfg & 1) ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(player, 0x2);
  if (cfg & 2) ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(player, 16);
  if (cfg & 4) ZORDecFramePlayer_SAPI_Config_Init_Auto_Fade_In_Start(player);
  if (cfg & 16) ZORDecFramePlayer_SAPI_Config_Init_EnableSPDIFOutput(player);
  if (cfg & 32) ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(player);
  if (cfg & 64) ZORDecFramePlayer_SAPI_Config_Enable_Primary_Decode_Only(player);
  if (cfg & 128) ZORDecFramePlayer_SAPI_Config_SetMax6ChannelMode(player, 1);
  data += 1;
  size -= 1;
  if (cfg & 8) postProcess(player, data, size);
  zortest::forEachSyncFrame(data, size, 3,
                            [&](const uint8_t *frame, size_t bytes, int) { decodeOne(player, frame, bytes); });
  ZORDecFramePlayer_SAPI_Destroy(player);
  zor_flib_set_output_sink(nullptr, nullptr);
  return 0;
}
