// Writes the layered fuzz target's starting corpus: frames split over a
// plain or layered base and one to seven enhancement layers.
#include <cstdio>
#include <string>
#include <vector>

#include "support/layer_builder.h"

// Splits three frames of growing size into layers and appends each layer's pieces to its own byte
// string, then packs those strings into one input. Four enhancement counts with a plain and a
// layered base, less the pair without enhancements, give seven files, seed0 to seed6. The second
// input byte is 1, which turns the target's CRC flag on.
int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int seed = 0;
  for (int enhancements : {0, 1, 3, 7})
    for (bool layered : {false, true}) {
      if (layered && enhancements == 0) continue;
      std::vector<std::vector<uint8_t>> files(static_cast<size_t>(enhancements) + 1);
      for (int k = 0; k < 3; ++k) {
        zortest::LayerSplit s;
        s.base = zortest::plainSubstreamFrame(120 + 16 * k, static_cast<uint8_t>(k));
        s.layeredBase = layered;
        s.enhancements = enhancements;
        s.commandsInEveryLayer = enhancements == 3;
        const auto layers = zortest::splitFrame(zortest::plainSubstreamFrame(400 + 100 * k, 7), s);
        for (size_t n = 0; n < layers.size(); ++n) files[n].insert(files[n].end(), layers[n].begin(), layers[n].end());
      }
      std::vector<uint8_t> input = {static_cast<uint8_t>(files.size()), 1};
      for (size_t n = 0; n < files.size(); ++n) {
        // Lengths go high byte first, so 300 is written as 1, 44; the last layer has none because
        // the target gives it the remaining bytes.
        if (n + 1 < files.size()) {
          input.push_back(static_cast<uint8_t>(files[n].size() >> 8));
          input.push_back(static_cast<uint8_t>(files[n].size()));
        }
        input.insert(input.end(), files[n].begin(), files[n].end());
      }
      const std::string path = std::string(argv[1]) + "/seed" + std::to_string(seed++);
      if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
      }
    }
  return 0;
}
