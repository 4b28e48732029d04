// Seeds: builder streams of core audio frames (1, 2 and 5 channels, with and
// without LFE), a core carried in a substream asset, and silence.
#include <fstream>
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_audio_builder.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  int k = 0;
  auto write = [&](uint8_t cfg, const std::vector<uint8_t> &stream) {
    std::vector<uint8_t> seed = {cfg};
    seed.insert(seed.end(), stream.begin(), stream.end());
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
  };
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
  return 0;
}
