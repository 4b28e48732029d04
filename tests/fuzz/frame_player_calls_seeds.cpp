// Seeds: the frame-player seed streams, each behind a few script bytes.
#include "support/frame_player_seed_streams.h"
#include "support/fuzz_support.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  zortest::SeedWriter seeds(argv[1]);
  for (const auto &[cfg, stream] : zortest::framePlayerSeedStreams()) {
    for (uint8_t script : {0x00, 0x5A, 0xC3}) {
      std::vector<uint8_t> scripted{script};
      scripted.insert(scripted.end(), stream.begin(), stream.end());
      seeds.write(cfg, scripted);
    }
  }
  return 0;
}
