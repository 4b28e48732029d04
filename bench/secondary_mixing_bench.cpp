// A 5.1 48 kHz primary decoded through the frame player's decode call, alone
// and with a stereo commentary mixed in through its mixing metadata (a 5.1
// configuration), and with a mono commentary under audio description with
// clean audio on; reported as x real time (seconds of audio per second).
#include <benchmark/benchmark.h>

#include <vector>

#include "support/mixing_streams.h"
#include "support/output_capture.h"
#include "zor_frame_player.h"

namespace {

using namespace zortest;

// Frames per pass: 16 frames of 512 samples, about 0.171 s of audio at 48 kHz.
constexpr int kFrames = 16;

struct Streams {
  std::vector<std::vector<uint8_t>> primary, stereoCommentary, monoCommentary;
  // Builds all three inputs with the same frame count, so that each primary frame has a commentary
  // frame beside it. The tones differ in pitch: 220 for the primary, 1303 and 700 for the
  // commentaries.
  Streams() {
    primary = capturedFrames(toneCoreFrames(5, 1, 220, 1e6, kFrames));
    CommentaryAsset stereo;
    stereo.mixOutMasks = {0xF};
    AssetMixing mix;
    mix.postMixGainCode = 31;
    mix.drcControl = 0;
    mix.drcLimit = 7;
    // Goes with the six scale codes on the next line, one for each channel of the 5.1 primary.
    mix.perChannelScale = true;
    mix.scaleCodes = {{55, 57, 57, 61, 61, 61}};
    // Each row's mask has two bits set (0x3 and 0x5) and carries two codes; a changed mask needs a
    // matching number of codes.
    mix.mixMaps = {{{MixMapRow{0x3, {50, 58}}, MixMapRow{0x5, {50, 58}}}}};
    stereo.mixing = mix;
    for (const auto &core : toneCoreFrames(2, 0, 1303, 1e6, kFrames))
      stereoCommentary.push_back(wrapCommentaryCore(core, stereo));
    stereoCommentary = capturedFrames(stereoCommentary);
    CommentaryAsset mono;
    mono.totalChannels = 1;
    mono.activityMask = 0x1;
    mono.mixOutMasks = {0x1};
    for (const auto &core : toneCoreFrames(1, 0, 700, 1e6, kFrames)) monoCommentary.push_back(wrapCommentaryCore(core, mono));
    monoCommentary = capturedFrames(monoCommentary);
  }
};

// Built on first use and then shared, read-only, by the three benchmarks. The first call is made
// ahead of the timed loop, so the encoding isn't measured.
const Streams &streams() {
  static const Streams s;
  return s;
}

enum class Mode { PrimaryAlone, MetadataMix, AudioDescription };

void BM_FramePlayerWithCommentary(benchmark::State &state, Mode mode) {
  OutputCapture quiet;
  const Streams &s = streams();
  ZORDecFramePlayerInstance *h = nullptr;
  if (ZORDecFramePlayer_SAPI_Create(&h) != 0) {
    state.SkipWithError("frame player");
    return;
  }
  // The modes add up: audio description needs the secondary enabled here as well as its own
  // settings below. All configuration is done before the first decode.
  if (mode != Mode::PrimaryAlone) ZORDecFramePlayer_SAPI_Config_Init_EnableSecondaryAudio(h);
  if (mode == Mode::AudioDescription) {
    ZORDecFramePlayer_SAPI_Config_EnableAudioDescription(h);
    ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionPan(h, 40);
    ZORDecFramePlayer_SAPI_Config_SetAudioDescriptionFade(h, 30);
    ZORDecFramePlayer_SAPI_Config_SetCleanAudioCenter(h, 5);
    ZORDecFramePlayer_SAPI_Config_SetCleanAudioSurround(h, 0xFB);
  }
  // The last branch is a temporary, so the whole expression yields a copy of the chosen frames,
  // not a reference into s. The const reference keeps that copy alive to the end of the function,
  // and the copying happens before timing starts.
  const auto &secondary = mode == Mode::MetadataMix ? s.stereoCommentary
                          : mode == Mode::AudioDescription ? s.monoCommentary
                                                           : std::vector<std::vector<uint8_t>>{};
  int failures = 0;
  for (auto _ : state) {
    // Each pass replays the same 16 frames, so the streams are reset before the first one comes
    // round again. The reset is part of the measured time.
    ZORDecFramePlayer_SAPI_ResetStreams(h);
    // Failures are added up and reported after the loop, so the player is still destroyed when a
    // decode fails.
    failures += decodeWithSecondary(h, s.primary, secondary, nullptr);
  }
  ZORDecFramePlayer_SAPI_Destroy(h);
  if (failures) state.SkipWithError("decode failed");
  // Seconds of audio decoded, divided by elapsed time through kIsRate: 100 iterations are 17.07 s
  // of audio, so if they take one second the result is about 17.
  state.counters["xRT"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames * 512 / 48000,
                                             benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_FramePlayerWithCommentary, primary_alone, Mode::PrimaryAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePlayerWithCommentary, stereo_metadata_mix, Mode::MetadataMix)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FramePlayerWithCommentary, audio_description_clean_audio, Mode::AudioDescription)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
