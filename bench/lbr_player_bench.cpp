// An LBR 5.1 48 kHz stream (tones on the five main channels, from the frame
// builder) captured and decoded through the frame player's decode call,
// mixed to stereo: x real time on one core.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "frame_player_bench_loop.h"
#include "support/core_bench_stream.h"
#include "support/lbr_asset_header.h"
#include "support/lbr_frame_builder.h"
#include "zor_flib_print.h"
#include "zor_frame_player.h"
#include "zor_parser.h"

namespace {

// The stream is built once, outside the timed loop. Each pass captures it through the parser, and
// the capture callback hands every frame to the player. The parser is initialised again after each
// pass, while the player is kept as it is. Frames that fail still count towards x_realtime, so
// read that figure together with the failures counter.
constexpr int kFrames = 8;
constexpr double kSamplesPerFrame = 4096;

std::vector<uint8_t> fiveOneLbrStream() {
  zortest::lbr::LbrLayout layout;
  layout.channels = 6;
  layout.bitRate = 384000;
  layout.flags = LBRDEC_FLAG_LFE;
  std::vector<uint8_t> stream;
  for (int f = 0; f < kFrames; ++f) {
    zortest::lbr::LbrFrameContent content;
    auto tones = zortest::lbr::tonalTone(20 + f, 30, 0, 5);
    // Channel 0 is already in tones; channels 1 to 4 join the same slot with 37, 44, 51 and 58,
    // clear of the 20 to 27 that channel 0 takes over the eight frames.
    for (int c = 1; c < 5; ++c) {
      auto more = zortest::lbr::tonalTone(30 + 7 * c, 28, c, 5);
      tones.slots[0].waves.push_back(more.slots[0].waves[0]);
    }
    content.tonal = {tones};
    content.padTo = 256;
    zortest::LbrSubstream s;
    s.header.activityMask = 0xF;
    s.header.flags = 0x02;
    s.header.bitRate = layout.bitRate;
    s.totalChannels = 6;
    s.frame = zortest::lbr::buildLbrFrame(layout, content);
    zortest::SubstreamRecord desc;
    desc.assets = {zortest::lbrAssetRecord(s)};
    // Word-aligned inside the frame: the parser locks on aligned sync words.
    const auto bytes = zortest::buildSubstreamFrame({desc}, true);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  return stream;
}

void discard(const char *, size_t, void *) {}

void BM_LbrPlayerDecode51ToStereo(benchmark::State &state) {
  const std::vector<uint8_t> stream = fiveOneLbrStream();
  zor_flib_set_output_sink(discard, nullptr);
  ZORDecFramePlayerInstance *h = nullptr;
  ZORDecFramePlayer_SAPI_Create(&h);
  ZORDecFramePlayer_SAPI_Config_Init_SpkrOut(h, 0x2);
  ZORDecParserInstance *parser = nullptr;
  ZORDecParser_SAPI_Create(&parser);
  int64_t frames = 0, failures = 0;
  for (auto _ : state) {
    zortest::captureStream(parser, stream, [&](zorUInt8 *frame, zorUInt32 bytes) {
      if (!decodeCapturedFrame(h, frame, bytes, 0, [](zorPCMDescriptor *out) {
            // Only a front-pair result passes, so output left at 5.1 is not accepted as a stereo
            // timing.
            if (out->speakerMask != 0x6) return false;
            benchmark::DoNotOptimize(out->sampleBuffer[1][17]);
            return true;
          }))
        ++failures;
      ++frames;
    });
    // A fresh start for the next pass, so that nothing the parser holds from the end of this one
    // runs into the stream's first frame.
    ZORDecParser_SAPI_Initialize(parser);
  }
  ZORDecParser_SAPI_Destroy(parser);
  ZORDecFramePlayer_SAPI_Destroy(h);
  zor_flib_set_output_sink(nullptr, nullptr);
  // One pass is 8 * 4096 = 32768 samples, about 0.683 s of programme; a pass that takes 1 ms
  // therefore reads as about 683.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) * kSamplesPerFrame / 48000.0,
                                                    benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_LbrPlayerDecode51ToStereo);

}  // namespace
