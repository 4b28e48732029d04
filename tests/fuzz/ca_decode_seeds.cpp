// Seeds: builder streams of core audio frames (1, 2 and 5 channels, with and
// without LFE), a core carried in a substream asset, silence, and full-size
// trans-encoder frames of recorded speech (when the recordings are installed).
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
  for (int channels : {1, 2, 5}) {
    for (bool lfe : {false, true}) {
      std::vector<std::vector<uint8_t>> frames;
      for (int i = 0; i < 2; ++i) {
        CoreFrame f = toneFrame(channels, 1 + i, 2, 2, lfe);
        frames.push_back(buildCoreAudioFrame(f, Layout::kBE16));
      }
      write(0x00, concatFrames(frames));
      write(0x3F, concatFrames(frames));
      write(0x00, wrapCoreInSubstream(frames[0], 12));
    }
  }
  struct Speech {
    int channels, lfe, rate;
  };
  for (const Speech &c : {Speech{1, 0, 48000}, Speech{2, 0, 44100}, Speech{2, 1, 48000}, Speech{5, 1, 48000},
                          Speech{5, 0, 44100}}) {
    const auto in = speechChannels(c.channels + c.lfe, 512 * 24);
    if (in.empty()) break;
    const auto frames = encodeCoreFrames(c.channels, c.lfe, c.rate, in, 24);
    // Frames from the middle of the programme, where the speech is.
    for (size_t i = 8; i + 1 < frames.size(); i += 6) {
      write(0x00, concatFrames({frames[i], frames[i + 1]}));
      write(0x00, wrapCoreInSubstream(frames[i], 12));
    }
  }
  return 0;
}
