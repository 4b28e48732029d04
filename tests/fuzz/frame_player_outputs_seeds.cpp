// Seeds: trans-encoded tone frames (stereo and 5.1, as a core and in a
// substream) under each configuration byte (digital output among them), and
// the builder's 5.1 frames.
#include <cmath>
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"
#include "support/fuzz_support.h"
#include "support/transenc_streams.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  SeedWriter seeds(argv[1]);
  auto write = [&](uint8_t cfg, const std::vector<uint8_t> &stream) { seeds.write(cfg, stream); };
  for (int channels : {2, 5}) {
    const int lfe = channels == 5 ? 1 : 0;
    std::vector<std::vector<int32_t>> in(channels + lfe, std::vector<int32_t>(512 * 3));
    for (size_t c = 0; c < in.size(); ++c)
      for (size_t n = 0; n < in[c].size(); ++n)
        in[c][n] = static_cast<int32_t>(std::lround(2e6 * std::sin(0.05 * (c + 1) * n)));
    const auto frames = encodeCoreFrames(channels, lfe, 48000, in, 3);
    // The last three: S/PDIF pass-through, trans-encoding, and both with
    // primary-only decoding (core pass-through) after a post-process call.
    for (uint8_t cfg : {0x00, 0x01, 0x03, 0x07, 0x0B, 0x10, 0x23, 0xF8})
      write(cfg, concatFrames({frames[0], frames[1]}));
    write(0x03, wrapCoreInSubstream(frames[0], 12));
  }
  for (bool lfe : {false, true}) {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 2; ++i) {
      CoreFrame f = toneFrame(5, 1 + i, 2, 2, lfe);
      frames.push_back(buildCoreAudioFrame(f, Layout::kBE16));
    }
    write(0x03, concatFrames(frames));
  }
  return 0;
}
