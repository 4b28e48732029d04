// Seeds: a parts byte and an asset-mask byte before frames from the builders
// (cores of every burst kind, 14-bit, in a substream) and from the
// trans-encoder.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "support/ca_pipeline.h"
#include "support/core_frame_builder.h"
#include "support/transenc_streams.h"

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  using namespace zortest;
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t nblks : {15u, 31u, 63u, 127u, 7u}) {
    CoreFrameHeader h;
    h.nblks = nblks;
    // Each block count also gets its own frame size, FSIZE + 1 bytes: 1016 for nblks 15, 1128 for
    // nblks 127.
    h.fsize = 1000 + nblks;
    frames.push_back(buildCoreFrame(h));
  }
  CoreFrameHeader h;
  h.fsize = 2039;
  frames.push_back(buildCoreFrame(h));
  frames.push_back(buildCoreFrame(h, Layout::kBE14));
  frames.push_back(wrapCoreInSubstream(buildCoreFrame(h), 12));
  std::vector<PcmChannel> pcm(2, PcmChannel(512));
  // The peak of 1e6 stays well inside the 24-bit limit of 8388607, and 512 samples hold about four
  // periods.
  for (size_t i = 0; i < 512; ++i) pcm[0][i] = pcm[1][i] = static_cast<int32_t>(1e6 * std::sin(0.05 * i));
  for (const auto &f : encodeCoreFrames(2, 0, 48000, pcm, 1)) frames.push_back(f);
  int k = 0;
  for (const auto &f : frames) {
    // The low four bits plus one are the parts and bit 4 is the preamble flag: 0x00 means 1 part,
    // 0x13 means 4 parts with preamble, 0x0F means 16 parts.
    for (uint8_t cfg : {uint8_t{0x00}, uint8_t{0x13}, uint8_t{0x0F}}) {
      std::vector<uint8_t> seed = {cfg, 0x01};
      seed.insert(seed.end(), f.begin(), f.end());
      // Pads the frame, without the two control bytes, to whole 32-bit words: a 10-byte frame
      // makes a 12-byte seed, which grows to 14.
      seed.resize((seed.size() - 2 + 3) / 4 * 4 + 2, 0);
      std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
          .write(reinterpret_cast<const char *>(seed.data()), static_cast<std::streamsize>(seed.size()));
    }
  }
  return 0;
}
