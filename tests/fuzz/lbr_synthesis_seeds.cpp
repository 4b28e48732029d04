// Seeds: tonal chunks written from wave records in several geometries.
#include <fstream>
#include <string>

#include "support/lbr_tonal_writer.h"

using namespace zortest::lbr;

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  int k = 0;
  for (int r = 0; r < 4; ++r)
    for (int group = 0; group < 5; ++group) {
      LsbWriter w;
      std::vector<TonalSlotRecord> slots(static_cast<size_t>(1) << group);
      for (size_t s = 0; s < slots.size(); ++s)
        for (int i = 0; i < 3; ++i)
          slots[s].waves.push_back({(5 + 7 * i) << (5 - group), 0, 20 + i, i, {{true, 1, 2}}});
      putTonalGroup(w, group, 2, slots);
      std::string bytes;
      bytes.push_back(static_cast<char>(r));
      bytes.push_back(1);  // two channels
      bytes.push_back(0);
      bytes.push_back(static_cast<char>(6 - group));  // ids 0x15 .. 0x11
      bytes.push_back(static_cast<char>(w.bytes().size() > 255 ? 255 : w.bytes().size()));
      bytes.append(reinterpret_cast<const char *>(w.bytes().data()), w.bytes().size() > 255 ? 255 : w.bytes().size());
      std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary) << bytes;
    }
  // Residual chunks of a pair (grid 1, high grids, time samples 1 and 2)
  // with envelope-like payloads.
  for (int r = 0; r < 4; ++r) {
    std::string bytes;
    bytes.push_back(static_cast<char>(r));
    bytes.push_back(1);
    bytes.push_back(static_cast<char>(0x40 | 0x08));
    for (int kind = 0; kind < 4; ++kind) {
      bytes.push_back(static_cast<char>(10 + kind));  // ids 0x30, 0x40, 0x50, 0x60 in the fuzzer's list
      bytes.push_back(static_cast<char>(60));
      for (int i = 0; i < 60; ++i) bytes.push_back(static_cast<char>((i * 37 + kind * 11 + r) & 0xFF));
    }
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary) << bytes;
  }
  // Spatial mode: the spatial pair's high grids and time samples (slot 0),
  // a grid-1 chunk of the first pair (slot 1) and a replace map (id 11).
  for (int r = 0; r < 4; ++r) {
    std::string bytes;
    bytes.push_back(static_cast<char>(0x80 | r));
    bytes.push_back(2);  // three coded channels: the spatial pair at 4 and 5
    bytes.push_back(static_cast<char>(0x40 | 0x08));
    const int kinds[] = {11, 12, 13, 14};  // ids 0x40, 0x50, 0x60 of slot 0, 0x31
    for (int kind : kinds) {
      bytes.push_back(static_cast<char>(kind));
      bytes.push_back(static_cast<char>(80));
      for (int i = 0; i < 80; ++i) bytes.push_back(static_cast<char>((i * 53 + kind * 7 + r) & 0xFF));
    }
    bytes.push_back(20);  // id 11: replace bits of channel 0, sources of some
    bytes.push_back(static_cast<char>(200));
    for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(i < 8 << r ? 0x5A : 0));
    std::ofstream(std::string(argv[1]) + "/seed" + std::to_string(k++), std::ios::binary) << bytes;
  }
  return 0;
}
