// The frame player's other calls interleaved with its decode calls: resets,
// flush and re-initialisation, post-processing of its own output, setters,
// getters and the downmix text, between and inside frames, on a player built
// on the heap, in an unaligned caller block or through allocator callbacks.
// Nothing may read or write outside a buffer, no call may loop, every block
// the allocator gave must come back. The first byte picks the configuration
// and the way the player is built, the second seeds the call script; the
// rest is cut into up to eight frames at the sync words the input carries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "common/zor_debug.h"
#include "support/fuzz_support.h"
#include "zor_flib_print.h"
#include "zor_frame_player.h"

namespace {

void discard(const char *, size_t, void *) {}

// Counts the allocator's blocks so a leak or a double free traps.
struct Allocations {
  std::set<void *> live;
};

void *allocate(zorUInt32 size, zorUInt32, void *user) {
  void *p = std::malloc(size ? size : 1);
  if (p) static_cast<Allocations *>(user)->live.insert(p);
  return p;
}

void release(void *p, void *user) {
  auto &live = static_cast<Allocations *>(user)->live;
  if (p == nullptr || live.erase(p) != 1) __builtin_trap();
  std::free(p);
}

void readOutput(const zorPCMDescriptor *out) {
  if (out == nullptr) return;
  if (out->numSamples > 4096) __builtin_trap();
  for (int slot = 0; slot < ZOR_PCM_NUM_SLOTS; ++slot) {
    if (!(out->speakerMask & (1u << slot)) || !out->sampleBuffer[slot] || out->numSamples == 0) continue;
    volatile zorInt32 sink = out->sampleBuffer[slot][out->numSamples - 1];
    (void)sink;
  }
}

// Every getter once; results are not checked, only that they stay inside.
void askEverything(ZORDecFramePlayerInstance *h) {
  ZORDecFramePlayerDecInfo info;
  ZORDecFramePlayer_SAPI_GetDecInfoData(h, &info);
  zorUInt32 v[8];
  double duration = 0;
  ZORDecFramePlayer_SAPI_GetVerifyData(h, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &duration, &v[6]);
  zorUInt32 table[ZOR_FRAME_PLAYER_MIX_COEFF_WORDS + ZOR_FRAME_PLAYER_MIX_SCALE_WORDS], columns = 0;
  for (zorUInt32 mask : {0x2u, 0x6u, 0x3Fu, 0x1FFFFFFFu}) {
    ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixCoeffTable(h, mask, &columns, table);
    ZORDecFramePlayer_SAPI_GetSecEmbeddedMixCoeffTable(h, mask, &columns, table);
    ZORDecFramePlayer_SAPI_GetPrmEmbeddedMixMainAudioScaleTable(h, mask, table);
    ZORDecFramePlayer_SAPI_GetSecEmbeddedMixMainAudioScaleTable(h, mask, table);
  }
  float dB = 0;
  zorInt32 gain = 0;
  ZORDecFramePlayer_SAPI_GetSecGainControl(h, 1, &dB, &gain);
  for (zorUInt32 sub : {0u, 1u, 15u, 40u}) {
    ZORDecFramePlayer_SAPI_GetDRCdB(h, &dB, sub & 1, sub, sub + 1);
    ZORDecFramePlayer_SAPI_GetSecDRCdB(h, &dB, sub & 1, sub, sub + 1);
  }
  zorInt32 matrix[ZOR_FRAME_PLAYER_ES_DOWNMIX_WORDS];
  ZORDecFramePlayer_SAPI_GetESDownMixMatrix(h, matrix);
  zorUInt32 amode = 0, type = 0;
  ZORDecFramePlayer_SAPI_GetEmbeddedPrmDownMixMatrix(h, &amode, &type, matrix);
  zorUInt16 dial = 0;
  ZORDecFramePlayer_SAPI_GetDialNormdB(h, &dial);
  zorUInt32 count = 0, frames = 0, good = 0;
  ZORDecFramePlayer_SAPI_GetPrmNumberSubFrames(h, &count);
  ZORDecFramePlayer_SAPI_GetPrmNumberSubSubFrames(h, &count);
  ZORDecFramePlayer_SAPI_GetNumberOfSamplesPerSubSubFrame(h, &count);
  ZORDecFramePlayer_SAPI_GetFrameCount(h, &frames, &good);
}

struct Script {
  Script(ZORDecFramePlayerInstance *player, unsigned seed) : h(player), rng(seed) {}
  ZORDecFramePlayerInstance *h;
  std::minstd_rand rng;
  zorPCMDescriptor *lastOutput = nullptr;
  std::vector<std::vector<uint8_t>> kept;  // secondary frames stay the caller's until taken

  unsigned pick(unsigned n) { return static_cast<unsigned>(rng() % n); }

  // One decode call; false when the frame is finished or refused.
  bool decodeCall(std::vector<uint8_t> &frame, zorUInt32 *flags, bool secondary) {
    zorPCMDescriptor *pcm = nullptr, *a = nullptr, *b = nullptr, *digital = nullptr;
    zorUInt8 lossless = 0, masks[4] = {0, 0, 0, 0};
    zorUInt32 reconfigure = 0, companion = 0, multiple = 0, upSample = 0, upRate = 0, detect = 1, detected = 0,
              changed = 0, secondaryFlags = 0;
    zorInt32 substreamId = -1, presentation = -1;
    const std::vector<uint8_t> *sec = secondary && !kept.empty() ? &kept[pick(static_cast<unsigned>(kept.size()))] : nullptr;
    const int rc = ZORDecFramePlayer_SAPI_DecodeSubFrame(
        h, frame.data(), static_cast<zorUInt32>(frame.size()), flags, sec ? sec->data() : nullptr,
        sec ? static_cast<zorUInt32>(sec->size()) : 0, &secondaryFlags, &pcm, &a, &b, &digital, &lossless,
        &reconfigure, &companion, &multiple, &substreamId, &presentation, &upSample, &upRate, &detect, &detected,
        masks, &changed);
    for (const zorPCMDescriptor *o : {pcm, a, b, digital}) readOutput(o);
    if (pcm) lastOutput = pcm;
    return rc == 0 && (*flags & ZOR_FRAME_PLAYER_FLAG_MORE);
  }

  void otherCall() {
    zorPCMDescriptor *pcm = nullptr, *a = nullptr, *b = nullptr, *digital = nullptr;
    switch (pick(10)) {
      case 0: ZORDecFramePlayer_SAPI_ResetStreams(h); break;
      case 1: ZORDecFramePlayer_SAPI_ResetFadeIn(h, pick(2) ? 0xFFFFFFFFu : 0x3u); break;
      case 2:
        // A flush leaves no configuration: the script restores the defaults.
        ZORDecFramePlayer_SAPI_Flush(h);
        ZORDecFramePlayer_SAPI_Config_Init(h);
        lastOutput = nullptr;
        break;
      case 3: ZORDecFramePlayer_SAPI_InitialisePlayer(h); break;
      case 4: askEverything(h); break;
      case 5: {
        static const zorUInt32 kSpeakerOut[4] = {0x2, 0xF, 0x7, 0x3F};
        ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, kSpeakerOut[pick(4)]);
        break;
      }
      case 6:
        // Post-processing the player's own last output, as a caller would.
        if (lastOutput != nullptr && lastOutput->numSamples <= 512)
          ZORDecFramePlayer_SAPI_PostProcessPCM(h, lastOutput, &pcm, &a, &b, &digital);
        for (const zorPCMDescriptor *o : {pcm, a, b, digital}) readOutput(o);
        break;
      case 7: ZORDecFramePlayer_SAPI_Config_Init_DRC_Percent(h, pick(2) ? 100 : 0); break;
      case 8: ZORDecFramePlayer_SAPI_Config_SetOutputBitwidth(h, pick(2) ? 16 : 24); break;
      default: ZORDecFramePlayer_SAPI_Config_Init_Enable_Multiple_Dmix_Output(h, pick(2) ? 0x2u : 0u); break;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  zor_flib_set_output_sink(&discard, nullptr);
  if (size < 6) return 0;
  const uint8_t cfg = data[0];
  Allocations allocations;
  ZORDecMemoryCallbacks callbacks{};
  callbacks.alloc = &allocate;
  callbacks.free = &release;
  callbacks.userData = &allocations;
  std::vector<uint8_t> block;
  ZORDecFramePlayerInstance *h = nullptr;
  const int build = cfg & 3;
  int rc = -1;
  if (build == 0 || build == 3) {
    rc = ZORDecFramePlayer_SAPI_Create(&h);
  } else if (build == 1) {
    block.resize(ZORDecFramePlayer_SAPI_GetSizeOf_Dynamic(nullptr) + 16);
    rc = ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, block.data() + 1 + (cfg >> 5), nullptr, nullptr);
  } else {
    rc = ZORDecFramePlayer_SAPI_Initialize_Dynamic(&h, nullptr, &callbacks, nullptr);
  }
  if (rc == 0 && h != nullptr) {
    zorDebugDisableAllPriorities();
    if (cfg & 0x04) ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
    if (cfg & 0x08) ZORDecFramePlayer_SAPI_Config_Init_DigitalRaw(h, 1);
    if (cfg & 0x10) ZORDecFramePlayer_SAPI_Config_Init_EnableTransEncode(h);

    Script script(h, data[1] + 1u);
    std::vector<std::vector<uint8_t>> frames;
    zortest::forEachSyncFrame(data + 2, size - 2, 8, [&](const uint8_t *frame, size_t bytes, int) {
      frames.emplace_back(frame, frame + bytes);
    });
    script.kept = frames;
    for (std::vector<uint8_t> &frame : frames) {
      zorUInt32 flags = script.pick(5) == 0 ? ZOR_FRAME_PLAYER_FLAG_DISCONTINUITY : 0;
      // A frame has at most 64 sub-frames; more calls would mean it never ends.
      for (int call = 0; call < 64; ++call) {
        if (script.pick(4) == 0) script.otherCall();
        if (!script.decodeCall(frame, &flags, script.pick(2) == 0)) break;
        flags = 0;
        if (call == 63) __builtin_trap();
      }
      if (script.pick(3) == 0) script.otherCall();
    }
  }
  if (build == 1) {
    if (h) ZORDecFramePlayer_SAPI_Deinitialize(h);
  } else if (build == 2) {
    if (h) ZORDecFramePlayer_SAPI_Deinitialize_Dynamic(h, &callbacks);
    if (!allocations.live.empty()) __builtin_trap();
  } else {
    ZORDecFramePlayer_SAPI_Destroy(h);
  }
  zor_flib_set_output_sink(nullptr, nullptr);
  return 0;
}
