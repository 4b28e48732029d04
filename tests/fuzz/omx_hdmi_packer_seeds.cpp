// Writes the HDMI packer fuzz target's starting corpus: the timings of the
// packer tests (one and four lines, both families, long frames, refused
// rates), each with a frame of its size.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  struct Seed {
    bool four;
    uint32_t rate, samples, bytes;
  };
  const Seed seeds[] = {{false, 48000, 512, 4000},  {false, 48000, 512, 8173}, {true, 48000, 512, 4000},
                        {false, 48000, 4096, 10000}, {false, 48000, 4096, 20000}, {true, 44100, 1024, 3000},
                        {false, 96000, 1024, 2032},  {false, 176400, 2048, 4000}, {false, 32000, 512, 100},
                        {true, 192000, 8192, 100},   {true, 48000, 512, 30000}};
  int n = 0;
  for (const Seed &s : seeds) {
    std::vector<uint8_t> in = {static_cast<uint8_t>(s.four ? 1 : 0),
                               static_cast<uint8_t>(s.rate),
                               static_cast<uint8_t>(s.rate >> 8),
                               static_cast<uint8_t>(s.rate >> 16),
                               static_cast<uint8_t>(s.samples),
                               static_cast<uint8_t>(s.samples >> 8),
                               static_cast<uint8_t>(s.bytes),
                               static_cast<uint8_t>(s.bytes >> 8)};
    for (uint32_t k = 0; k < s.bytes; ++k) in.push_back(static_cast<uint8_t>(k * 131 + 7));
    const std::string path = std::string(argv[1]) + "/seed" + std::to_string(n++);
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(in.data(), 1, in.size(), f);
      std::fclose(f);
    }
  }
  return 0;
}
