// Seeds: a configuration byte pair followed by frames from the builders: core
// only, core plus substream, substream only with several assets.
#include <fstream>
#include <string>
#include <vector>

#include "support/core_frame_builder.h"
#include "support/substream_builder.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  CoreFrameHeader h;
  h.fsize = 127;
  const auto core = buildCoreFrame(h);
  SubstreamRecord mode0;
  // 0x201 sets bits 0 and 9, so this asset announces two components; it follows a separate core
  // frame in the combined seed.
  mode0.assets[0].componentsMask = 0x201;
  mode0.assets[0].xllSize = 24;
  SubstreamRecord several;
  // Mask 0x07 activates assets 0 to 2, matching the three records below; each takes its index as
  // its coding mode, so one frame covers modes 0, 1 and 2.
  several.presentations[0].activeAssetMask = {0x07, 0, 0, 0};
  several.assets.resize(3);
  for (int k = 0; k < 3; ++k) {
    several.assets[k].assetIndex = static_cast<uint8_t>(k);
    several.assets[k].codingMode = static_cast<uint8_t>(k);
    several.assets[k].lbrSyncDistanceCode = 1;
  }
  std::vector<std::vector<uint8_t>> frames = {core, buildSubstream(several).bytes};
  auto both = core;
  const auto ss = buildSubstream(mode0).bytes;
  both.insert(both.end(), ss.begin(), ss.end());
  frames.push_back(both);
  int k = 0;
  for (const auto &f : frames) {
    // The target reads 0x01 as -1 for both selection arguments and 0x00 as explicit zeros; 0xA1 is
    // like 0x01 but also sets the flags in bits 5 and 7. Three frames by three values give seed0
    // to seed8, so seed4 is the several-asset frame with 0x00.
    for (uint8_t cfg : {uint8_t{0x01}, uint8_t{0x00}, uint8_t{0xA1}}) {
      std::vector<uint8_t> seed = {cfg, 0x03};
      seed.insert(seed.end(), f.begin(), f.end());
      std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
          .write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
  }
  return 0;
}
