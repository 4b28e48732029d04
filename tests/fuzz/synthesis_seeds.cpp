// Seeds for the synthesis fuzz target: each filter type with moderate and
// full-scale subband values.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int n = 0;
  for (uint8_t type = 0; type < 3; ++type)
    for (int32_t amp : {100000, 2147483647}) {
      std::vector<uint8_t> d = {type, 0, 0, 0};
      for (int round = 0; round < 2; ++round) {
        d.push_back(static_cast<uint8_t>(0x24 + round));  // 5 channels, LFE by 64
        for (int i = 0; i < 5 * 256 + 16; ++i) {
          const int32_t v = (i * 7919 % 2001 - 1000) * (amp / 1000);
          for (int b = 0; b < 4; ++b) d.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
      }
      const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
      FILE *f = std::fopen(path.c_str(), "wb");
      if (!f) return 1;
      std::fwrite(d.data(), 1, d.size(), f);
      std::fclose(f);
    }
  return 0;
}
