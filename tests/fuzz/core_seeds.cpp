// Seeds: core frames from the audio frame builder covering the code book
// paths, LFE, the auxiliary and Rev2 blocks.
#include <fstream>
#include <functional>
#include <string>

#include "support/core_audio_builder.h"

namespace {

// Builds five frames that differ in code book choice and optional blocks and writes them as core0
// to core4. Each variant first calls the shared filler, which overwrites the settings of all
// channels and sub-frames, and then makes its own changes, so that order must stay. The frame is
// serialised only after its variant has run.
void fill(zortest::CoreFrame &f, int abits, uint32_t select) {
  for (auto &c : f.audio.ch) {
    c.codebookSelect.fill(select);
    c.subbandCount = 24;
    c.vqStartSubband = 16;
  }
  // A fixed start value makes the seeds the same on each run. Adding or moving a draw changes all
  // values drawn after it.
  uint32_t x = 12345;
  auto next = [&]() { return x = x * 1103515245u + 12345u; };
  for (auto &s : f.subFrames) {
    for (int ch = 0; ch < 5; ++ch)
      for (int b = 0; b < 32; ++b) {
        // All 5 channels and 32 subbands are filled, whatever number the frame uses.
        s.abits[ch][b] = abits;
        s.predictionMode[ch][b] = b % 3 == 0;
        s.predictorIndex[ch][b] = static_cast<int32_t>(next() % 4096);
        s.scaleIndex[ch][b][0] = static_cast<int32_t>(next() % 60);
        s.scaleIndex[ch][b][1] = static_cast<int32_t>(next() % 60);
        s.transientMode[ch][b] = static_cast<int32_t>(next() % 2);
        s.vqIndex[ch][b] = static_cast<int32_t>(next() % 1024);
      }
    for (auto &k : s.codes)
      for (auto &ch : k)
        for (auto &b : ch)
          for (auto &v : b) v = static_cast<int32_t>(next() % 3) - 1;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  std::vector<std::function<void(zortest::CoreFrame &)>> variants = {
      [](zortest::CoreFrame &f) { fill(f, 2, 0); },
      [](zortest::CoreFrame &f) { fill(f, 5, 3); },
      [](zortest::CoreFrame &f) {
        fill(f, 9, 4);
        for (auto &c : f.audio.ch) c.shuff = 1, c.bhuff = 6;
      },
      [](zortest::CoreFrame &f) {
        fill(f, 1, 1);
        f.header.lff = 1;
        // The list length follows the sub-frame: 3 sub-sub-frames need 6 codes.
        for (auto &s : f.subFrames) s.lfeCodes.assign(s.subSubFrames * 2, 5);
        f.header.aux = 1;
        f.optional.auxBytes = {1, 2, 3};
        zortest::CoreAuxBlock a;
        a.embeddedDownmixPresent = 1;
        a.downmixType = 3;
        a.downmixCodes.assign(18, 0x1F0);
        f.auxBlocks.push_back(a);
        f.rev2.present = true;
        f.rev2.broadcastMetadataPresent = f.rev2.broadcastDrcPresent = f.rev2.dialNormPresent = 1;
        f.rev2.drcVersion = 1;
      },
      [](zortest::CoreFrame &f) {
        fill(f, 3, 0);
        f.audio.ch[1].jointChannel = 1;
        // Equal to the VQ start below, so no subband lies between the two, unlike the 16 to 24 set
        // by the filler.
        f.audio.ch[1].subbandCount = 10;
        f.audio.ch[1].vqStartSubband = 10;
        f.header.crcPresent = 1;
        f.header.audioSync = 1;
      },
  };
  int k = 0;
  for (auto &v : variants) {
    // The frame shape varies with the index: the arguments are (2, 1, 2), (5, 2, 3), (2, 3, 4),
    // (5, 1, 1) and (2, 2, 2).
    zortest::CoreFrame f = zortest::makeCoreFrame(k % 2 ? 5 : 2, 1 + k % 3, 1 + (k + 1) % 4);
    v(f);
    const auto bytes = zortest::buildCoreAudioFrame(f, zortest::Layout::kBE16);
    std::ofstream(std::string(argv[1]) + "/core" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return 0;
}
