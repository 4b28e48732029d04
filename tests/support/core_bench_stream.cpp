/*
 * Generates eight random frames from a fixed seed, so repeated runs of one build get the same
 * stream. The frames are kept as field records and built twice: once at their natural sizes to
 * find the largest, then again at that common size in the 16-bit big-endian layout.
 */
#include "support/core_bench_stream.h"

#include <algorithm>
#include <random>

#include "support/core_audio_builder.h"

namespace zortest {

constexpr int kFrames = 8;

std::vector<uint8_t> fiveOneBenchStream() {
  std::mt19937 rng(7);
  auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<CoreFrame> frames;
  for (int i = 0; i < kFrames; ++i) {
    CoreFrame f = makeCoreFrame(5, 2, 2);
    f.header.sfreq = 13;
    f.header.rate = 24;
    f.header.lff = 2;
    for (auto &c : f.audio.ch) {
      c.subbandCount = 32;
      c.vqStartSubband = 20;
      c.codebookSelect = {1, 3, 3, 3, 3, 7, 7, 7, 7, 7};
    }
    for (CoreSubFrame &s : f.subFrames) {
      for (int ch = 0; ch < 5; ++ch) {
        for (int b = 0; b < 20; ++b) {
          s.abits[ch][b] = rnd(1, 6);
          s.scaleIndex[ch][b][0] = rnd(20, 50);
        }
        for (int b = 20; b < 32; ++b) {
          s.scaleIndex[ch][b][0] = rnd(10, 30);
          s.vqIndex[ch][b] = rnd(0, 1023);
        }
      }
      // Four codes per sub-sub-frame: lff 2 times 2, so 8 for each sub-frame here.
      s.lfeCodes.resize(s.subSubFrames * 4);
      for (auto &v : s.lfeCodes) v = rnd(-100, 100);
      s.lfeScaleIndex = 120;
      for (auto &k : s.codes)
        for (int ch = 0; ch < 5; ++ch)
          for (int b = 0; b < 20; ++b) {
            const int a = s.abits[ch][b];
            static const int kBlockLevels[7] = {0, 3, 5, 7, 9, 13, 17};
            // Keeps codes inside the level count of the allocation: a = 5 has 13 levels, so m = 6
            // and codes run from -6 to 6.
            const int m = (kBlockLevels[a] - 1) / 2;
            for (int n = 0; n < 8; ++n) k[ch][b][n] = rnd(-m, m);
          }
    }
    frames.push_back(f);
  }
  // A stream has one frame size: pad every frame to the largest.
  uint32_t largest = 0;
  // Iterates over copies, because building a frame also rewrites its header's fsize.
  for (CoreFrame f : frames) largest = std::max<uint32_t>(largest, static_cast<uint32_t>(buildCoreAudioFrame(f).size()));
  std::vector<uint8_t> stream;
  for (CoreFrame &f : frames) {
    f.autoSize = false;
    f.header.fsize = (largest + 3) / 4 * 4 - 1;
    const auto bytes = buildCoreAudioFrame(f, Layout::kBE16);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  return stream;
}

}  // namespace zortest
