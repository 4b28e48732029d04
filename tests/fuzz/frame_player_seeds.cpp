// Seeds: the frame-player seed streams, each under its configuration byte.
#include "support/frame_player_seed_streams.h"
#include "support/fuzz_support.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  zortest::SeedWriter seeds(argv[1]);
  for (const auto &[cfg, stream] : zortest::framePlayerSeedStreams()) seeds.write(cfg, stream);
  return 0;
}
