// Seeds: writer LFE payloads (both modes) and levels payloads (both forms)
// behind geometry bytes for a spread of rates and layouts.
#include <fstream>
#include <string>

#include "support/lbr_writer.h"

using namespace zortest::lbr;

// Writes each seed as four head bytes followed by one writer payload, numbering the files from
// seed0 in the directory given as argv[1]. The counter k is shared by all save calls, so
// reordering them renames the seeds.
int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int k = 0;
  auto save = [&](std::vector<uint8_t> head, const std::vector<uint8_t> &bytes) {
    head.insert(head.end(), bytes.begin(), bytes.end());
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary)
        .write(reinterpret_cast<const char *>(head.data()), static_cast<std::streamsize>(head.size()));
  };
  for (const bool wide : {false, true}) {
    LfeAdpcmEncoder enc(wide);
    std::vector<int32_t> t(64);
    // A square wave with a period of 16: samples 0 to 7 are +90000000, 8 to 15 are -90000000, four
    // periods in all.
    for (int i = 0; i < 64; ++i) t[i] = (i % 16 < 8 ? 1 : -1) * 90000000;
    const std::vector<uint8_t> p = lfePayload(enc.encodeFrame(t));
    for (uint8_t g : {0, 8, 19, 22, 38}) save({g, 6, 0, 8}, p);
  }
  EmbedLevelsRecord r;
  r.perChannel = true;
  r.indices = {1, 7, 0, 31, 5, 2};
  save({8, 0x86, 0, 0x38}, embedLevelsPayload(r));
  save({8, 0x8A, 3, 0x08}, embedLevelsPayload(r));
  SpatialReplaceRecord m;
  m.firstBand = 1;
  m.endBand = 9;
  // endBand is exclusive, so bands 1 to 8 get one mark each; b = 5 gives {1, 5, 1, 1}.
  for (int b = 1; b < 9; ++b) m.marks.push_back({b % 4, b, b % 4, b & 1});
  save({8, 4, 0x10, 0}, spatialReplacePayload(m, 32, 4));
  return 0;
}
